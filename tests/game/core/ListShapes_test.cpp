// Lists with values of the wrong kind: a reader finds such a value missing, and the log names the
// file and the key once, however many readers load the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Tables.h"
#include "engine/content/FileUtils.h"
#include "tests/support/TestFiles.h"

using testing_support::LogCapture;
using testing_support::ScratchFolder;

namespace {

// Points the resource paths at a scratch folder for one test, and back after it.
class ScratchContent {
 public:
  // The old root is saved before it is replaced. With "Images" as search path,
  // "Lists/Storys.plist" is found at Images/Lists/Storys.plist in the scratch folder.
  ScratchContent() : previous_(engine::fileUtils().dataRoot()) {
    std::filesystem::create_directories(data_ / "Images/Lists");
    engine::fileUtils().setDataRoot(data_.path());
    engine::fileUtils().setSearchPaths({"Images"});
  }
  // The body of a destructor runs before the members go, so the resource paths have left the
  // scratch folder by the time data_ is destroyed.
  ~ScratchContent() { engine::fileUtils().setDataRoot(previous_); }
  std::filesystem::path operator/(const std::string& name) const { return data_ / "Images" / name; }

 private:
  ScratchFolder data_;
  std::filesystem::path previous_;
};

// Wraps a body in the header and root element, so each case spells out only the part that is
// wrong.
std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body +
         "\n</plist>\n";
}

struct Case {
  const char* what;
  const char* list;
  std::string text;
  // What the reader looks up: a key of the root's record "5" (or of the root when empty).
  const char* record;
  // Need not be the value at fault. One case asks for "Title" while the log names "5/Bgm", and
  // another asks for "DefName", which its list does not hold.
  const char* key;
  // Named in the log line.
  const char* path;
};

// Paths join the keys with slashes and count array items from 0, so "Push3s/1" is the second item,
// the number 2. An empty record means that the key is looked up in the root.
std::vector<Case> cases() {
  return {
      {"a picture name written as a number", "Lists/Storys.plist",
       plist("<dict><key>5</key><dict><key>Background</key><integer>5</integer>"
             "<key>Exp</key><integer>40</integer></dict></dict>"),
       "5", "Background", "5/Background"},
      {"every text written as a number", "Lists/Storys.plist",
       plist("<dict><key>5</key><dict><key>Title</key><integer>1</integer>"
             "<key>Bgm</key><integer>2</integer></dict></dict>"),
       "5", "Title", "5/Bgm"},
      {"a goal written as a word", "Lists/Storys.plist",
       plist("<dict><key>5</key><dict><key>Exp</key><string>lots</string></dict></dict>"), "5",
       "Exp", "5/Exp"},
      {"a gain written as a truth value", "Lists/Storys.plist",
       plist("<dict><key>5</key><dict><key>Small</key><true/></dict></dict>"), "5", "Small",
       "5/Small"},
      {"a stage record that is a text", "Lists/Storys.plist",
       plist("<dict><key>5</key><string>stage</string></dict>"), "", "5", "5"},
      {"an ending list whose root is a text", "Lists/Endings.plist",
       plist("<string>Endings</string>"), "", "9", "(the root)"},
      {"a narration far too long", "Lists/Narrations.plist",
       plist("<dict><key>5</key><dict><key>Text</key><string>" + std::string(100'000, 'a') +
             "</string></dict></dict>"),
       "5", "Text", "5/Text"},
      {"a reminder list holding a number", "Lists/Words.plist",
       plist("<dict><key>Push3s</key><array><string>a</string><integer>2</integer></array>"
             "</dict>"),
       "", "DefName", "Push3s/1"},
  };
}

}  // namespace

TEST(ListShapes, AValueOfTheWrongKindReadsAsMissingAndIsLoggedOncePerFile) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    ScratchContent data;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the first load.
    std::ofstream(data / c.list) << c.text;

    LogCapture logs;
    // Three loads of the same file must give one warning in all. Five cases use the name
    // Lists/Storys.plist, each in a fresh folder, and each still has to log its own.
    for (int load = 0; load < 3; ++load) {
      const engine::PlistValue list = Tables::loadList(c.list);
      const engine::PlistValue* record = *c.record ? list.find(c.record) : &list;
      ASSERT_NE(record, nullptr);
      // The three lookups agree on what missing means: find() gives null, a number reads as 0 and
      // a text as "".
      EXPECT_EQ(record->find(c.key), nullptr) << "read as missing";
      EXPECT_EQ(Tables::intOf(*record, c.key), 0);
      EXPECT_EQ(Tables::textOf(*record, c.key), "");
    }
    EXPECT_EQ(logs.count(engine::LogLevel::Warning), 1u) << logs.text();
    EXPECT_TRUE(logs.has(engine::LogLevel::Warning, {c.list, c.path, "read as missing"}))
        << logs.text();
  }
}

TEST(ListShapes, NumbersMayBeWrittenAsTextAndValuesOfTheRightKindStay) {
  ScratchContent data;
  // " 40 " has to read as 40 in spite of its spaces. "Extra" holds a truth value, which is refused
  // under "Small" in the cases above but stays here and brings no warning.
  std::ofstream(data / "Lists/Storys.plist") << plist(
      "<dict><key>5</key><dict><key>Exp</key><string> 40 </string>"
      "<key>Small</key><real>1.5</real><key>Next</key><integer>2</integer>"
      "<key>Background</key><string>haikei5.jpg</string>"
      "<key>Extra</key><true/></dict></dict>");
  LogCapture logs;
  const engine::PlistValue table = Tables::loadStageTable();
  const engine::PlistValue& stage = Tables::stageRecord(table, 5);
  EXPECT_EQ(Tables::intOf(stage, "Exp"), 40);
  EXPECT_FLOAT_EQ(Tables::floatOf(stage, "Small"), 1.5f);
  EXPECT_EQ(Tables::intOf(stage, "Next"), 2);
  EXPECT_EQ(Tables::textOf(stage, "Background"), "haikei5.jpg");
  EXPECT_NE(stage.find("Extra"), nullptr) << "a key no reader knows is left alone";
  EXPECT_EQ(logs.count(engine::LogLevel::Warning), 0u) << logs.text();
}

TEST(ListShapes, AListTooLargeToBeOursIsRefusedUnread) {
  ScratchContent data;
  {
    // The inner block closes the file before it is loaded; otherwise its end could still sit in
    // the stream's buffer.
    std::ofstream out(data / "Lists/Storys.plist");
    out << "<plist><dict><key>1</key><string>";
    // One block of 1 MiB written 100 times makes a text of 104,857,600 bytes. The tags are closed
    // properly, so the size is what sets this list apart, not a document cut short.
    const std::string block(1 << 20, 'a');
    for (int n = 0; n < 100; ++n) out << block;
    out << "</string></dict></plist>";
  }
  LogCapture logs;
  const engine::PlistValue table = Tables::loadStageTable();
  // A refused list comes back as an empty dictionary, so readers can go on looking up keys in it
  // and find each one missing.
  EXPECT_TRUE(table.isDict());
  EXPECT_TRUE(table.asDict().empty());
  EXPECT_TRUE(logs.has(engine::LogLevel::Error, {"Storys.plist", "more than a list"}))
      << logs.text();
}
