// Runs a command beside a fresh real coin server on loopback: every "@SERVER@" in the command's
// arguments becomes the server's address. Exits with the command's status; the server and its
// folder go when the command ends.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/coin-server/CoinServerProcess.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: coin_server_beside COMMAND [ARGUMENT...] (@SERVER@: its address)\n");
    return 2;
  }
  coin::testing::CoinServerProcess server;
  if (!server.start()) {
    std::fprintf(stderr, "the coin server did not start:\n%s\n", server.log().c_str());
    return 1;
  }
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port());
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::string& arg : args) {
    for (auto at = arg.find("@SERVER@"); at != std::string::npos; at = arg.find("@SERVER@", at)) {
      arg.replace(at, 8, address);
      at += address.size();
    }
  }
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    execvp(pointers[0], pointers.data());
    std::perror("coin_server_beside: exec");
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 1;
  if (server.terminate() != 0) {
    std::fprintf(stderr, "the coin server did not stop cleanly:\n%s\n", server.log().c_str());
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "the command ended by signal %d\n", WTERMSIG(status));
  return 1;
}
