/*
 * Helpers for tests that touch the disk or check log output. Both types tie their effect to an
 * object's lifetime: the constructor makes a folder or takes over the engine's log sink, and the
 * destructor removes the folder or puts the former sink back. The sink collects lines under a
 * mutex, and the queries work on a copy of them.
 */
#pragma once

// Scratch folders and log capture for tests.

#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/base/Log.h"

namespace testing_support {

// A fresh folder under the temporary directory, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lumetide-test-XXXXXX").string();
    // mkdtemp creates the folder and overwrites the six X characters in place, so `pattern` holds
    // the real name only after this call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    // The error_code overloads keep file system errors from throwing out of the destructor.
    std::error_code ec;
    // A test may have made parts read-only.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      // Rights are added before the iterator advances, because advancing is what opens a subfolder
      // and needs them.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Records every log line while it lives (from any thread).
class LogCapture {
 public:
  struct Line {
    engine::LogLevel level;
    std::string tag;
    std::string message;
  };

  LogCapture() {
    // The sink captures `this`, so the object must stay where it is. Captures that overlap must
    // end in reverse order, or an older sink comes back too early.
    previous_ = engine::setLogSink(
        [this](engine::LogLevel level, std::string_view tag, std::string_view message) {
          std::lock_guard lock(mutex_);
          lines_.push_back({level, std::string(tag), std::string(message)});
        });
  }
  ~LogCapture() { engine::setLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Returns a copy, so callers can loop over it without the lock while other threads go on
  // logging.
  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Whether a line at `level` mentions every one of `parts`.
  bool has(engine::LogLevel level, std::initializer_list<std::string_view> parts) const {
    for (const Line& line : lines()) {
      if (line.level != level) continue;
      // The parts must all occur in one message, in any order; the tag is not searched. With no
      // parts, a line at the level is enough.
      bool all = true;
      for (std::string_view part : parts) all = all && line.message.find(part) != std::string::npos;
      if (all) return true;
    }
    return false;
  }
  // Whether any line mentions the text.
  bool mentions(std::string_view text) const {
    for (const Line& line : lines()) {
      if (line.message.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Lines at exactly this level.
  std::size_t count(engine::LogLevel level) const {
    std::size_t n = 0;
    for (const Line& line : lines()) n += line.level == level ? 1 : 0;
    return n;
  }
  std::size_t countAtLeast(engine::LogLevel level) const {
    std::size_t n = 0;
    // Relies on LogLevel values rising with severity.
    for (const Line& line : lines()) n += line.level >= level ? 1 : 0;
    return n;
  }
  std::string text() const {
    std::string out;
    for (const Line& line : lines()) out += line.tag + ": " + line.message + "\n";
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  engine::LogSink previous_;
};

}  // namespace testing_support
