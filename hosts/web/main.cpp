// game.js: the game in a web page (see WebGame).
#include <memory>

#include "hosts/web/WebApplication.h"
#include "hosts/web/WebGame.h"

int main() {
  // The frame loop belongs to the browser from here on; main returns and the page keeps running.
  const bool started = web::WebGame::start(
      [](shell::GameShell& shell) { return std::make_unique<web::WebApplication>(shell); });
  return started ? 0 : 1;
}
