// The lists beside the stage table: words, story episodes, questions, endings and narrations.
#include <regex>

#include "tools/content/ContentValidator.h"

namespace content {
namespace {

constexpr int kStageCount = 12;
constexpr std::string_view kNamePlaceholder = "[name]";
// The opening scrolls for 30 s; with fewer lines the screen stands mostly empty.
constexpr std::size_t kMinOpeningLines = 20;

const std::string kStorys = "Lists/Storys.plist";
const std::string kWords = "Lists/Words.plist";
const std::string kNews = "Lists/News.plist";
const std::string kSelects = "Lists/Selects.plist";
const std::string kQuestions = "Lists/Questions.plist";
const std::string kEndings = "Lists/Endings.plist";
const std::string kNarrations = "Lists/Narrations.plist";

std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "/" + std::string(key);
}

// Text boxes of the layouts, in full-width columns at their font sizes.
// Story page beside an icon: 27 pt from 152 left of the centre to the frame's right edge,
// centred 60 below the centre; from two lines on, its last line reaches down beside the next
// button, which starts 95 right of the centre, so that line must end before it.
constexpr TextBox kStoryIconPage{3, 15, 9, 2};
// Story page without an icon: 29 pt, 300 high from 90 above the centre; only a fifth line
// reaches down to the button.
constexpr TextBox kStoryWidePage{5, 16, 10, 5};
// Question pages: 27 pt in 400 (icon) or 33 pt in 490 (wide), four lines above the button.
constexpr TextBox kSelectIconPage{4, 14, 0, 1};
constexpr TextBox kSelectWidePage{4, 14, 0};
constexpr TextBox kQuestion{2, 15, 0};
constexpr TextBox kAnswer{1, 15, 0};
// Narrations: 30 pt across 0.8 of the narrowest supported screen (about 510 points).
constexpr TextBox kNarration{200, 17, 0};

struct WordRule {
  const char* key;
  TextBox box;
};

// Words whose boxes are small enough to overflow: captions and popup messages.
constexpr WordRule kWordBoxes[] = {
    {"Diary", {1, 5, 0}},         // 28 pt on the 170-wide small button
    {"review_btn", {1, 10, 0}},   // 35 pt on the 400-wide large button
    {"review_btn2", {1, 10, 0}},  //
    {"Evolution", {3, 19, 0}},    // 25 pt in 480 x 110
    {"Share", {6, 12, 0}},        // 25 pt in 304 x 200 inside the bubble
    {"review_and", {6, 10, 0}},   // 28 pt in 304 x 300, the bubble 260 high
    {"InputName", {1, 12, 0}},    // 28 pt on one line of the name input's prompt, 400 wide on
                                  // the narrowest screen
    {"Push1", {1, 36, 0}},        // a reminder: one line, about what a notification shows
};

// The come-back reminders, as "Push1".
constexpr TextBox kReminder{1, 36, 0};

// The name input takes at most this many characters, and the story boxes leave room for a
// name of kNameColumns.
constexpr std::size_t kMaxNameCharacters = 20;
constexpr double kNameColumns = 4;

// What keeps a pre-filled name from being one the name input would take as it is: empty when
// it would.
std::string nameProblem(const std::string& name) {
  std::size_t characters = 0;
  bool blank = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return "must be one line without control characters";
    if ((byte & 0xC0) != 0x80) ++characters;
    // ASCII space and the ideographic space (E3 80 80).
    const bool space = byte == ' ' || (byte == 0xE3 && name.compare(i, 3, "\xE3\x80\x80") == 0);
    if (space) {
      if (byte == 0xE3) i += 2;
      continue;
    }
    if ((byte & 0xC0) != 0x80) blank = false;
  }
  if (blank) return "must not be empty or only spaces: the name input refuses such a name";
  if (characters > kMaxNameCharacters) return "is longer than the name input's 20 characters";
  if (columns(name) > kNameColumns) {
    return "is wider than the " + std::to_string(int(kNameColumns)) +
           " columns the story boxes leave for a name";
  }
  return {};
}

}  // namespace

void ContentValidator::checkWords() {
  const auto* root = loadList(kWords);
  if (!root) return;
  for (const char* key : {"DefName", "InputName", "Push1", "Share", "Line", "Twitter", "Facebook",
                          "Diary", "Evolution", "review_and", "review_btn", "review_btn2"}) {
    stringAt(kWords, *root, "", key, true);
  }
  for (const auto& rule : kWordBoxes) {
    if (const auto* v = root->find(rule.key); v && v->isString()) {
      requireFit(kWords, rule.key, v->asString(), rule.box);
    }
  }
  if (const auto* name = root->find("DefName"); name && name->isString()) {
    if (const std::string problem = nameProblem(name->asString()); !problem.empty()) {
      report_.add(kWords, "DefName", problem);
    }
  }
  // The evolution popup and the diary post these texts exactly as written.
  for (const char* key : {"Line", "Twitter", "Facebook"}) {
    if (const auto* v = root->find(key);
        v && v->isString() && v->asString().find(kNamePlaceholder) != std::string::npos) {
      report_.add(kWords, key,
                  "must not contain [name]: the evolution popup and the diary post it unreplaced");
    }
  }
  if (const auto* push = arrayAt(kWords, *root, "", "Push3s")) {
    if (push->empty()) report_.add(kWords, "Push3s", "needs at least one reminder text");
    for (std::size_t k = 0; k < push->size(); ++k) {
      const auto at = join("Push3s", std::to_string(k));
      const auto& v = (*push)[k];
      if (!v.isString() || v.asString().empty()) {
        report_.add(kWords, at, "must be a non-empty text");
      } else if (v.asString().find(kNamePlaceholder) != std::string::npos) {
        report_.add(kWords, at, "must not contain [name]: the reminder is posted unreplaced");
      } else {
        requireFit(kWords, at, v.asString(), kReminder);
      }
    }
  }
}

void ContentValidator::checkNews() {
  const auto* root = loadList(kNews);
  if (!root) return;
  for (int n = 1; n <= kStageCount; ++n) {
    const auto at = std::to_string(n);
    if (!dictAt(kNews, *root, "", at)) continue;
    const auto* pages = arrayAt(kNews, *root->find(at), at, "Texts");
    if (!pages) continue;
    if (pages->empty()) report_.add(kNews, join(at, "Texts"), "needs at least one page");
    const auto stage = stages_.find(n);
    const bool icon = stage != stages_.end() && !stage->second.icon.empty();
    for (std::size_t k = 0; k < pages->size(); ++k) {
      const auto pageAt = join(join(at, "Texts"), std::to_string(k));
      const auto& page = (*pages)[k];
      if (!page.isString() || page.asString().empty()) {
        report_.add(kNews, pageAt, "must be a non-empty text");
        continue;
      }
      requireFit(kNews, pageAt, page.asString(), icon ? kStoryIconPage : kStoryWidePage);
    }
  }
}

void ContentValidator::checkQuestions() {
  static const std::regex kStageNumber("[1-9][0-9]*");
  for (const auto& [n, stage] : stages_) {
    if (stage.next != 2) continue;
    const auto at = std::to_string(n);
    if (const auto* selects = loadList(kSelects); selects && dictAt(kSelects, *selects, "", at)) {
      const auto& record = *selects->find(at);
      const auto* icon = stringAt(kSelects, record, at, "Icon", false);
      if (icon && !icon->empty()) requireIcon(kSelects, join(at, "Icon"), "icon/" + *icon);
      const bool withIcon = icon && !icon->empty();
      if (const auto* pages = arrayAt(kSelects, record, at, "Texts")) {
        if (pages->empty()) report_.add(kSelects, join(at, "Texts"), "needs at least one page");
        for (std::size_t k = 0; k < pages->size(); ++k) {
          const auto pageAt = join(join(at, "Texts"), std::to_string(k));
          const auto& page = (*pages)[k];
          if (!page.isString() || page.asString().empty()) {
            report_.add(kSelects, pageAt, "must be a non-empty text");
            continue;
          }
          requireFit(kSelects, pageAt, page.asString(),
                     withIcon ? kSelectIconPage : kSelectWidePage);
        }
      }
    }
    const auto* questions = loadList(kQuestions);
    if (!questions || !dictAt(kQuestions, *questions, "", at)) continue;
    const auto& record = *questions->find(at);
    if (const auto* q = stringAt(kQuestions, record, at, "Question", true)) {
      requireFit(kQuestions, join(at, "Question"), *q, kQuestion);
    }
    if (!dictAt(kQuestions, record, at, "Answers")) continue;
    const auto& answers = *record.find("Answers");
    const auto answersAt = join(at, "Answers");
    auto& to = answers_[n];
    for (const char* slot : {"1", "2"}) {
      if (!dictAt(kQuestions, answers, answersAt, slot)) continue;
      const auto& answer = *answers.find(slot);
      const auto answerAt = join(answersAt, slot);
      if (const auto* caption = stringAt(kQuestions, answer, answerAt, "Answer", true)) {
        requireFit(kQuestions, join(answerAt, "Answer"), *caption, kAnswer);
      }
      const auto* story = stringAt(kQuestions, answer, answerAt, "Story", true);
      if (!story) continue;
      // The text becomes part of the key "OTYR_"+text, so "05" or " 5" would name no stage.
      if (!std::regex_match(*story, kStageNumber) || std::stoi(*story) > kStageCount) {
        report_.add(kQuestions, join(answerAt, "Story"),
                    "must name a stage 1 to 12 in plain digits (is \"" + *story + "\")");
        continue;
      }
      to.push_back(std::stoi(*story));
    }
  }
}

void ContentValidator::checkEndings() {
  for (const auto& [n, stage] : stages_) {
    if (stage.next >= 0 && stage.next <= 2) continue;
    if (n == kStageCount) {
      endingKeys_.push_back("12-1");
      endingKeys_.push_back("12-2");
    } else {
      endingKeys_.push_back(std::to_string(n));
    }
  }
  if (endingKeys_.empty()) {
    report_.add(kStorys, "", "no stage ends a life (every Next is 0, 1 or 2)");
    return;
  }
  const auto* root = loadList(kEndings);
  if (!root) return;
  for (const auto& key : endingKeys_) {
    if (!dictAt(kEndings, *root, "", key)) continue;
    const auto& record = *root->find(key);
    if (const auto* first = stringAt(kEndings, record, key, "Background1", true)) {
      requirePicture(kEndings, join(key, "Background1"), "ending_scene/" + *first);
    }
    if (const auto* second = stringAt(kEndings, record, key, "Background2", false)) {
      if (!second->empty()) {
        requirePicture(kEndings, join(key, "Background2"), "ending_scene/" + *second);
      }
    }
  }
}

void ContentValidator::checkNarrations() {
  const auto* root = loadList(kNarrations);
  if (!root) return;
  std::vector<std::string> keys{"Opening"};
  for (int n = 2; n <= kStageCount; ++n) keys.push_back("Evolute_" + std::to_string(n));
  for (const auto& e : endingKeys_) keys.push_back("Ending_" + e);
  for (const auto& key : keys) {
    if (!dictAt(kNarrations, *root, "", key)) continue;
    const auto& record = *root->find(key);
    if (const auto* text = stringAt(kNarrations, record, key, "Text", true)) {
      requireFit(kNarrations, join(key, "Text"), *text, kNarration);
      if (key == "Opening" && splitLines(*text).size() < kMinOpeningLines) {
        report_.add(kNarrations, join(key, "Text"),
                    "has " + std::to_string(splitLines(*text).size()) +
                        " lines; the opening needs at least " + std::to_string(kMinOpeningLines) +
                        " to fill its 30 s of scrolling");
      }
    }
    if (const auto* bgm = stringAt(kNarrations, record, key, "Bgm", false)) {
      if (!bgm->empty()) requireSound(kNarrations, join(key, "Bgm"), "Sounds/bgm/" + *bgm);
    }
  }
}

}  // namespace content
