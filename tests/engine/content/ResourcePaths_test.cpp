/*
 * Checks how resource names turn into files on disk. Names are tried under the search paths in
 * order, below a data root, and find is silent on a miss while readText, readBytes and fullPath
 * log an error and return an empty result. The tests build their files in a scratch folder, except
 * the last, which checks the default root against the executable's own folder.
 */
#include "engine/content/ResourcePaths.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/storage/TestHelpers.h"

namespace engine {
namespace {

using testing::LogCapture;
using testing::ScratchFolder;

// Opening a file for writing does not create its folders, so they are made first.
void put(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(ResourcePathsTest, NamesResolveUnderTheFirstSearchPathThatHasThem) {
  ScratchFolder root;
  put(root / "Images/Lists/Storys.plist", "stages");
  // The same name lies in two folders, so the path found shows which one was searched first.
  put(root / "Images/Sounds/se/btn.mp3", "A");
  put(root / "Extra/Sounds/se/btn.mp3", "B");
  put(root / "Extra/only.txt", "C");
  put(root / "top.txt", "D");
  std::filesystem::create_directories(root / "Images/background");

  struct Case {
    std::vector<std::string> searchPaths;
    std::string name;
    std::filesystem::path expected;  // empty: not found
  };
  // With search paths set, the root itself is not searched: top.txt is missed under Images but
  // found when the list is empty. An absolute name or an absolute search path is used as it
  // stands.
  const Case cases[] = {
      {{"Images"}, "Lists/Storys.plist", root / "Images/Lists/Storys.plist"},
      {{"Images", "Extra"}, "Sounds/se/btn.mp3", root / "Images/Sounds/se/btn.mp3"},
      {{"Extra", "Images"}, "Sounds/se/btn.mp3", root / "Extra/Sounds/se/btn.mp3"},
      {{"Images", "Extra"}, "only.txt", root / "Extra/only.txt"},
      {{"Images"}, "only.txt", {}},
      {{"Images"}, "top.txt", {}},
      {{}, "top.txt", root / "top.txt"},
      {{"Images"}, "background", {}},  // a folder is not a file
      {{"Images"}, "", {}},
      {{"Images"}, (root / "top.txt").string(), root / "top.txt"},
      {{(root / "Extra").string()}, "only.txt", root / "Extra/only.txt"},
  };
  for (const Case& c : cases) {
    ResourcePaths paths(root.path());
    paths.setSearchPaths(c.searchPaths);
    EXPECT_EQ(paths.find(c.name), c.expected) << c.name;
    EXPECT_EQ(paths.exists(c.name), !c.expected.empty()) << c.name;
  }
}

TEST(ResourcePathsTest, FilesReadWholeAndExactly) {
  ScratchFolder root;
  // The length is given because the bytes contain zeros; without it the string would end after the
  // first 8.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  put(root / "Images/image.png", bytes);
  put(root / "Images/Lists/Words.plist", "<plist>言葉</plist>");
  ResourcePaths paths(root.path());
  paths.setSearchPaths({"Images"});
  EXPECT_EQ(paths.readBytes("image.png"), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(paths.readText("Lists/Words.plist"), "<plist>言葉</plist>");
}

TEST(ResourcePathsTest, AMissingFileIsLoggedAndReadsEmpty) {
  ScratchFolder root;
  ResourcePaths paths(root.path());
  paths.setSearchPaths({"Images"});
  {
    LogCapture logs;
    EXPECT_TRUE(paths.find("Lists/News.plist").empty());
    EXPECT_TRUE(logs.lines().empty()) << "find is for files that may be missing";
  }
  LogCapture logs;
  EXPECT_EQ(paths.readText("Lists/News.plist"), "");
  EXPECT_TRUE(paths.readBytes("character/character_01_1.png").empty());
  EXPECT_TRUE(paths.fullPath("Sounds/bgm/none.mp3").empty());
  // The message also names the folder searched, here Images under the root.
  EXPECT_TRUE(
      logs.has(LogLevel::Error, {"missing file 'Lists/News.plist'", (root / "Images").string()}))
      << logs.text();
  EXPECT_TRUE(logs.has(LogLevel::Error, {"missing file 'character/character_01_1.png'"}));
  EXPECT_TRUE(logs.has(LogLevel::Error, {"missing file 'Sounds/bgm/none.mp3'"}));
}

TEST(ResourcePathsTest, TheDefaultDataRootIsTheDataFolderBesideTheExecutable) {
  // Linux only: /proc/self/exe is a link to the running program.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(ResourcePaths::executableFolder(), exe.parent_path());
  EXPECT_EQ(ResourcePaths::defaultDataRoot(), exe.parent_path() / "data");
  EXPECT_EQ(ResourcePaths().dataRoot(), exe.parent_path() / "data");
  ResourcePaths paths;
  paths.setDataRoot("/elsewhere");
  EXPECT_EQ(paths.dataRoot(), "/elsewhere");
}

}  // namespace
}  // namespace engine
