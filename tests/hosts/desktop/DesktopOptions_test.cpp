/*
 * Checks how a list of arguments turns into either a set of options or a text with an exit code.
 * The parser is called directly, so no game starts. A good command line fills the options; help
 * and version leave them empty with exit code 0, and bad input leaves them empty with code 2 and a
 * usage text.
 */
#include "hosts/desktop/DesktopOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using desktop::parseCommandLine;

TEST(DesktopOptions, DefaultsAreAWindowedGameAtThePortraitSize) {
  const auto parsed = parseCommandLine({});
  ASSERT_TRUE(parsed.options);
  // 639 x 852 is exactly 3:4, since both sides are multiples of 213.
  EXPECT_EQ(parsed.options->windowWidth, 639);
  EXPECT_EQ(parsed.options->windowHeight, 852);
  EXPECT_FALSE(parsed.options->headless);
  EXPECT_FALSE(parsed.options->mute);
  // 0 can only mean that the flag was left out, because "--frames 0" is refused as a usage error.
  EXPECT_EQ(parsed.options->frames, 0u);
  EXPECT_TRUE(parsed.options->screenshot.empty());
  EXPECT_TRUE(parsed.options->dataDir.empty());
  EXPECT_TRUE(parsed.options->saveDir.empty());
  EXPECT_EQ(parsed.options->renderer, "auto");
}

// Each value differs from its default, so a flag that was accepted but ignored would show up here.
TEST(DesktopOptions, EveryFlagIsRead) {
  const auto parsed =
      parseCommandLine({"--headless", "--frames", "60", "--screenshot", "out.png", "--window",
                        "800x1066", "--data-dir", "/d", "--save-dir", "/s", "--mute"});
  ASSERT_TRUE(parsed.options);
  const auto& o = *parsed.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 60u);
  EXPECT_EQ(o.screenshot, "out.png");
  EXPECT_EQ(o.windowWidth, 800);
  EXPECT_EQ(o.windowHeight, 1066);
  EXPECT_EQ(o.dataDir, "/d");
  EXPECT_EQ(o.saveDir, "/s");
  EXPECT_TRUE(o.mute);
}

TEST(DesktopOptions, TheRendererIsChosenByName) {
  for (const char* name : {"auto", "gpu", "software"}) {
    const auto parsed = parseCommandLine({"--renderer", name});
    ASSERT_TRUE(parsed.options) << name;
    EXPECT_EQ(parsed.options->renderer, name);
  }
  EXPECT_NE(parseCommandLine({"--help"}).output.find("--renderer"), std::string::npos);
}

TEST(DesktopOptions, HelpAndVersionPrintAndExitCleanly) {
  for (const char* flag : {"--help", "--version"}) {
    // The flag comes second to show that an ordinary option before it does not stop the help or
    // version text.
    const auto parsed = parseCommandLine({"--headless", flag});
    EXPECT_FALSE(parsed.options) << flag;
    EXPECT_EQ(parsed.exitCode, 0) << flag;
    EXPECT_NE(parsed.output.find("lumetide"), std::string::npos) << flag;
  }
  EXPECT_NE(parseCommandLine({"--help"}).output.find("--screenshot"), std::string::npos);
}

// The rows cover missing and empty values, numbers that are zero, negative or followed by letters,
// window sizes with a side missing, too small or too large, and names that are not known.
TEST(DesktopOptions, BadArgumentsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"},          {"--frames"},          {"--frames", "0"},
      {"--frames", "-3"},        {"--frames", "12abc"}, {"--window", "639"},
      {"--window", "639x"},      {"--window", "x852"},  {"--window", "10x10"},
      {"--window", "639x99999"}, {"--screenshot"},      {"--data-dir"},
      {"--save-dir", ""},        {"--renderer"},        {"--renderer", "vulkan"},
  };
  for (const auto& args : cases) {
    const auto parsed = parseCommandLine(args);
    // Puts the flag and its first value into a failure message, such as "--frames 12abc".
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.exitCode, 2);
    EXPECT_NE(parsed.output.find("usage:"), std::string::npos);
  }
}

TEST(DesktopOptions, TheCoinServerAndTheStoreAreSettings) {
  const auto parsed = parseCommandLine({"--server", "http://127.0.0.1:40123/", "--store-key",
                                        "/keys/store.pem", "--interrupt-purchase"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->server, "http://127.0.0.1:40123/");
  EXPECT_EQ(parsed.options->storeKey, "/keys/store.pem");
  EXPECT_TRUE(parsed.options->interruptPurchase);
  // In order: no scheme, a scheme other than HTTP, no host, a query, and a line break inside the
  // address.
  for (const char* bad :
       {"127.0.0.1:8610", "ftp://host", "http://", "http://h/path?x=1", "http://h\r\nX: y"}) {
    EXPECT_EQ(parseCommandLine({"--server", bad}).exitCode, 2) << bad;
  }
}

TEST(DesktopOptions, TheRewardedVideoCanBeSwitchedOff) {
  EXPECT_FALSE(parseCommandLine({}).options->noVideo);
  const auto parsed = parseCommandLine({"--no-video"});
  ASSERT_TRUE(parsed.options);
  EXPECT_TRUE(parsed.options->noVideo);
}
