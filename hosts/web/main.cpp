// game.js: the game in a web page (see WebGame).
#include <memory>

#include "engine/text/Font.h"
#include "hosts/web/WebApplication.h"
#include "hosts/web/WebGame.h"
#include "hosts/web/WebLateFiles.h"

int main() {
  // The page's first font holds the game's own characters; the wide one (startup.js) brings
  // the rest of what a name may hold once it has been fetched.
  engine::Font::setFallbackFile("/data/Images/fonts/HanaMinA-wide.ttf");
  // Most pictures come after the first frame; the game's content check and scenes wait for them.
  web::expectLateFiles();
  // The start and the frame loop belong to the browser from here on; main returns and the page
  // keeps running.
  const bool started = web::WebGame::start(
      [](shell::GameShell& shell) { return std::make_unique<web::WebApplication>(shell); });
  return started ? 0 : 1;
}
