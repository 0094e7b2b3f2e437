/*
 * Turns the program's arguments into a DesktopOptions, or into a text to show in its place.
 * parseCommandLine walks the arguments once, left to right, and the helpers above it check the
 * values that have a format: numbers, window sizes and the server address. The first argument it
 * can't accept ends the walk through usageError, and options gathered so far are dropped. Nothing
 * here opens a file or a window, so a folder or file name is only checked for being non-empty.
 */
#include "hosts/desktop/DesktopOptions.h"

#include <charconv>
#include <string_view>

namespace desktop {
namespace {

constexpr int kSmallestWindow = 64;
constexpr int kLargestWindow = 16384;

// The whole text must be one decimal number: from_chars takes no leading space or plus sign, and
// the ptr check refuses leftovers, so "12px" fails. A minus sign is accepted, so callers check the
// range themselves. A number too big for long long fails through ec.
bool parseInt(std::string_view text, long long& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Scheme, host and optionally a port: "http://127.0.0.1:8610". Nothing after the authority.
bool isServerAddress(std::string_view url) {
  std::size_t rest;
  if (url.rfind("http://", 0) == 0) {
    // The length of the prefix just matched, so that substr starts at the host.
    rest = 7;
  } else if (url.rfind("https://", 0) == 0) {
    rest = 8;
  } else {
    return false;
  }
  // Trailing slashes are dropped from this view only; the caller's string keeps them.
  std::string_view authority = url.substr(rest);
  while (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
  if (authority.empty()) return false;
  // A slash still left here starts a path and is refused, as are "?", "@" and spaces. Brackets and
  // colons let an IPv6 address with a port through, such as "[::1]:8610".
  for (char c : authority) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

bool parseWindow(std::string_view text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  long long w = 0;
  long long h = 0;
  // The split is at the first "x", so "640x480x2" fails on its second half, "480x2", and "x480" on
  // its empty first half.
  if (!parseInt(text.substr(0, x), w) || !parseInt(text.substr(x + 1), h)) return false;
  // Checked while still long long, so the casts below can't lose digits. The outputs are written
  // only once both sides pass.
  if (w < kSmallestWindow || h < kSmallestWindow || w > kLargestWindow || h > kLargestWindow) {
    return false;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// A result without options, with 2 where --help and --version give 0. The usage text ends in its
// own newline.
ParsedCommandLine usageError(const std::string& message) {
  return {std::nullopt, 2, "lumetide: " + message + "\n" + usageText()};
}

}  // namespace

// Written by hand apart from the parser: an option added to parseCommandLine needs its line here
// too.
std::string usageText() {
  return "usage: lumetide [options]\n"
         "  --help              show this text\n"
         "  --version           show the version\n"
         "  --data-dir DIR      the folder holding Images/ (default: data/ beside the program,\n"
         "                      else the installed ../share/lumetide/)\n"
         "  --save-dir DIR      where the saved game lives (default: $XDG_DATA_HOME/lumetide)\n"
         "  --window WxH        window size in screen points (default: as the last run left it;\n"
         "                      at first the largest 3:4 window in 85% of the screen's height,\n"
         "                      at least 639x852)\n"
         "  --headless          no window and no sound device; the same game\n"
         "  --frames N          quit after N frames\n"
         "  --screenshot PATH   write a PNG of the last frame drawn before quitting\n"
         "  --mute              no sound\n"
         "  --renderer NAME     auto (default: the GPU unless its driver draws on the CPU),\n"
         "                      gpu or software\n"
         "  --host-demo NAME    open a host dialog over the game at start (alert, confirm, name,\n"
         "                      busy, browser, store, share, video, interstitial, banner,\n"
         "                      offerwall, promotion, sound), or \"purchase\": buy the smallest\n"
         "                      coin pack once the game has started\n"
         "  --server URL        the coin server (default: an installed game starts its own on\n"
         "                      loopback; else the address built in)\n"
         "  --store-key FILE    the desktop store's receipt signing key (PEM)\n"
         "  --interrupt-purchase  the store closes the game right after charging a purchase\n"
         "  --tapjoy-offline    every connection to Tapjoy fails\n"
         "  --no-video          no rewarded video is ever available\n";
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  DesktopOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves the loop's own index past the value, so it isn't read as an option next. The following
    // argument is taken as it stands, even one that starts with dashes.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string text;
    // Answers at once: arguments after it are never looked at, while a bad one before it has
    // already returned an error.
    if (arg == "--help") return {std::nullopt, 0, usageText()};
    if (arg == "--version") return {std::nullopt, 0, std::string("lumetide ") + kVersion + "\n"};
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--mute") {
      options.mute = true;
    } else if (arg == "--tapjoy-offline") {
      options.tapjoyOffline = true;
    } else if (arg == "--no-video") {
      options.noVideo = true;
    } else if (arg == "--data-dir") {
      // The empty check catches an argument that is present but blank, as a quoted unset shell
      // variable gives.
      if (!value(options.dataDir) || options.dataDir.empty()) {
        return usageError("--data-dir wants a folder");
      }
    } else if (arg == "--save-dir") {
      if (!value(options.saveDir) || options.saveDir.empty()) {
        return usageError("--save-dir wants a folder");
      }
    } else if (arg == "--screenshot") {
      if (!value(options.screenshot) || options.screenshot.empty()) {
        return usageError("--screenshot wants a file name");
      }
    } else if (arg == "--host-demo") {
      if (!value(options.hostDemo) || options.hostDemo.empty()) {
        return usageError("--host-demo wants the name of a dialog");
      }
    } else if (arg == "--server") {
      if (!value(options.server) || !isServerAddress(options.server)) {
        return usageError("--server wants an address like http://127.0.0.1:8610");
      }
    } else if (arg == "--store-key") {
      if (!value(options.storeKey) || options.storeKey.empty()) {
        return usageError("--store-key wants a file");
      }
    } else if (arg == "--interrupt-purchase") {
      options.interruptPurchase = true;
    } else if (arg == "--renderer") {
      if (!value(options.renderer) || (options.renderer != "auto" && options.renderer != "gpu" &&
                                       options.renderer != "software")) {
        return usageError("--renderer wants auto, gpu or software");
      }
    } else if (arg == "--window") {
      if (!value(text) || !parseWindow(text, options.windowWidth, options.windowHeight)) {
        return usageError("--window wants WIDTHxHEIGHT, each " + std::to_string(kSmallestWindow) +
                          " to " + std::to_string(kLargestWindow) + ", like 639x852");
      }
      options.windowGiven = true;
    } else if (arg == "--frames") {
      long long n = 0;
      if (!value(text) || !parseInt(text, n) || n < 1) {
        return usageError("--frames wants a whole number of frames, at least 1");
      }
      // n is at least 1 here, so the change to unsigned keeps its value.
      options.frames = static_cast<std::uint64_t>(n);
    } else {
      return usageError("unknown option \"" + arg + "\"");
    }
  }
  return {options, 0, {}};
}

}  // namespace desktop
