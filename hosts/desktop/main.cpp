// lumetide: the desktop game.
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/desktop/DesktopGame.h"
#include "hosts/desktop/DesktopOptions.h"
#include "hosts/desktop/DesktopShell.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const desktop::ParsedCommandLine parsed = desktop::parseCommandLine(args);
  if (!parsed.options) {
    std::fputs(parsed.output.c_str(), parsed.exitCode == 0 ? stdout : stderr);
    return parsed.exitCode;
  }
  return desktop::runDesktop(*parsed.options, [](desktop::DesktopContext& context) {
    return std::make_unique<desktop::DesktopGame>(context);
  });
}
