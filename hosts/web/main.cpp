// game.js: the game in a web page (see WebGame).
#include "hosts/web/WebGame.h"

int main() {
  // The frame loop belongs to the browser from here on; main returns and the page keeps running.
  return web::WebGame::start() ? 0 : 1;
}
