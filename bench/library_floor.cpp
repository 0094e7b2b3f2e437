// Does nothing, linked against every library the game is: the time the loader alone takes to
// start and end a process of the game's, the floor under the headless start-up.
int main() {
  return 0;
}
