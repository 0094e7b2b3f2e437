/*
 * Checks where engine::messageBox sends its text: to the installed box, or to the log when none is
 * installed. Installing returns the previous box, so each test saves that pointer and puts it
 * back, since the installed box is shared state and the test's own boxes die with it.
 */
#include "engine/base/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Log.h"

namespace {

struct RecordingBox : engine::MessageBox {
  std::vector<std::string> shown;
  void showMessageBox(std::string_view message, std::string_view title) override {
    // Title comes first here: messageBox("EXIT", "command") is kept as "command|EXIT".
    shown.push_back(std::string(title) + "|" + std::string(message));
  }
};

TEST(MessageBox, TheInstalledBoxShowsTheMessageAndTheOneBeforeComesBack) {
  RecordingBox first, second;
  engine::MessageBox* outer = engine::installMessageBox(&first);
  EXPECT_EQ(engine::installMessageBox(&second), &first);
  engine::messageBox("EXIT", "command");
  EXPECT_EQ(engine::installMessageBox(&first), &second);
  engine::messageBox("現在、動画広告を利用できません", "");
  engine::installMessageBox(outer);
  EXPECT_EQ(second.shown, std::vector<std::string>{"command|EXIT"});
  EXPECT_EQ(first.shown, std::vector<std::string>{"|現在、動画広告を利用できません"});
}

TEST(MessageBox, WithoutABoxTheMessageIsLogged) {
  engine::MessageBox* outer = engine::installMessageBox(nullptr);
  std::vector<std::string> lines;
  engine::LogSink previous =
      engine::setLogSink([&](engine::LogLevel, std::string_view tag, std::string_view message) {
        lines.push_back(std::string(tag) + ": " + std::string(message));
      });
  engine::messageBox("EXIT", "command");
  // The sink writes to the local lines, so it must be gone before they are.
  engine::setLogSink(std::move(previous));
  engine::installMessageBox(outer);
  EXPECT_EQ(lines, std::vector<std::string>{"MessageBox: command: EXIT"});
}

}  // namespace
