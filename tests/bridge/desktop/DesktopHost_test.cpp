/*
 * Drives the desktop host through the bridge calls the game makes, and checks what its dialogs
 * show, what they answer and which commands they would start. The main fixture replaces the
 * launcher, notifier, clipboard and text input switch with functions that record, then attaches a
 * host and resets the shared bridge. A test opens something through the bridge, finds labels and
 * buttons by their text in the host's overlay, taps them, and advances a frame so that the answer
 * arrives. Countdowns, notices and notifications are reached by moving the harness's time.
 */
#include "hosts/desktop/host/DesktopHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/CallbackSlots.h"
#include "bridge/HostCallbacks.h"
#include "bridge/NativeBridge.h"
#include "engine/base/MessageBox.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/ImageDecoder.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/text/Label.h"
#include "engine/text/Utf8.h"
#include "engine/touch/TouchDispatcher.h"
#include "hosts/desktop/host/AdvertAreas.h"
#include "hosts/desktop/host/AdvertView.h"
#include "hosts/desktop/host/BusyIndicatorView.h"
#include "hosts/desktop/host/HostPanel.h"
#include "hosts/desktop/host/HostWidgets.h"
#include "hosts/desktop/host/NameInputView.h"
#include "tests/bridge/BridgeTestSupport.h"
#include "tests/support/GameHarness.h"
#include "tests/support/TestFiles.h"

namespace {

using AppBase::IapPayload;
using AppBase::NativeBridge;
using desktop::DesktopHost;

// Walks the tree depth first, a parent before its children, and appends each node that is a T or
// derives from it, the starting node included. The vector isn't cleared first, and its raw
// pointers hold only as long as the nodes do.
template <class T>
void collect(engine::Node& node, std::vector<T*>& out) {
  if (auto* match = dynamic_cast<T*>(&node)) out.push_back(match);
  for (const auto& child : node.getChildren()) collect(*child, out);
}

// A taps-anywhere layer of the game, under the host's dialogs.
class TouchCounter : public engine::Layer {
 public:
  // Registration happens on entry, so the layer counts taps only once its scene is running.
  void onEnter() override {
    engine::Layer::onEnter();
    registerTouchHandler(engine::TouchPriority::kScreen, true);
  }
  bool onTouchBegan(const engine::Touch&) override {
    ++touches;
    return true;
  }
  int touches = 0;
};

// Shared ground for the dialog tests: a fresh engine, host and bridge for each test, and lists
// that record what the host would have done to the system.
class DesktopHostTest : public ::testing::Test {
 protected:
  // The stubs capture `this` and write into the fixture's lists, so they may be called only while
  // the fixture lives. The bridge is reset after the host is attached, to keep a bridge from an
  // earlier test out of this one.
  DesktopHostTest() {
    DesktopHost::Options options;
    options.launcher = [this](const std::vector<std::string>& argv) {
      launched.push_back(argv);
      return true;
    };
    // A fixed client makes the expected command line independent of the tools installed on the
    // machine.
    options.notificationClient = [] { return DesktopHost::NotificationClient::NotifySend; };
    // Notifications go into the same list as launched commands, so a test that counts `launched`
    // counts both.
    options.notifier = [this](const std::vector<std::string>& argv) {
      launched.push_back(argv);
      return std::make_shared<std::atomic<int>>(0);
    };
    options.copyText = [this](const std::string& text) { copied.push_back(text); };
    options.textInputControl = [this](bool active, engine::Rect) {
      textInputSwitches.push_back(active);
    };
    host.emplace(game.engine(), std::move(options));
    host->attach();
    AppBase::clearOneShotCallbackSlots();
    NativeBridge::resetSharedInstance();
  }
  // Callback slots may still hold lambdas that refer to locals of the finished test, so they are
  // emptied first. The host goes last, after the bridge that was used with it.
  ~DesktopHostTest() override {
    AppBase::clearOneShotCallbackSlots();
    NativeBridge::resetSharedInstance();
    host.reset();
  }

  NativeBridge& bridge() { return *NativeBridge::sharedInstance(); }

  // Hidden labels are left out, and a label under a hidden parent counts as hidden too. The order
  // is that of the node tree, not of the screen.
  std::vector<std::string> texts() {
    std::vector<engine::Label*> labels;
    collect(host->overlay(), labels);
    std::vector<std::string> shown;
    for (engine::Label* label : labels) {
      if (label->isVisibleInHierarchy()) shown.push_back(label->getString());
    }
    return shown;
  }
  bool showsText(const std::string& text) {
    for (const auto& shown : texts()) {
      if (shown == text) return true;
    }
    return false;
  }
  // Gives the first visible button with exactly this caption, or null. Tests also use the null to
  // prove that a button is absent or not yet offered.
  engine::MenuItem* button(const std::string& caption) {
    std::vector<engine::MenuItem*> items;
    collect(host->overlay(), items);
    for (engine::MenuItem* item : items) {
      if (desktop::buttonCaption(*item) == caption && item->isVisibleInHierarchy()) return item;
    }
    return nullptr;
  }
  // Taps the button and runs the frame that delivers the host's answer.
  void press(const std::string& caption) {
    engine::MenuItem* item = button(caption);
    // A failed assertion here leaves only this helper: the calling test is marked as failed but
    // runs on with its next line.
    ASSERT_NE(item, nullptr) << "no button " << caption;
    const engine::Rect box = item->getWorldBoundingBox();
    game.tap({box.midX(), box.midY()});
    game.advanceFrames(1);
  }

  testing_support::GameHarness game;
  std::vector<std::vector<std::string>> launched;
  std::vector<bool> textInputSwitches;
  std::vector<std::string> copied;
  // Declared after the lists its stubs write to and after the engine it is built on, so it would
  // be destroyed before them even without the explicit reset.
  std::optional<DesktopHost> host;
  bridge_tests::GameShareBonusRule shareBonusRule;
};

TEST_F(DesktopHostTest, DeviceDataAreFixedTexts) {
  EXPECT_EQ(bridge().appVersion, "1.0.0");
  EXPECT_EQ(bridge().deviceIdentifier, "lumetide-desktop-0001");
  EXPECT_EQ(bridge().deviceLocale, "ja_JP");
  std::string sha;
  bridge().createSHA1String("abc", sha);
  // This is the published SHA-1 test value for the text "abc".
  EXPECT_EQ(sha, "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The starting text has 9 characters, so the check for 19 can't pass if the call writes nothing.
  // A text such as "2024-01-31 12:34:56" has 19.
  std::string date = "unchanged";
  bridge().GetCurrentDate(date);
  EXPECT_EQ(date.size(), 19u);
  std::string encrypted = "unchanged";
  bridge().GetEncryptDate("2024", encrypted);
  // With no time texts set on the host, the output keeps what the caller put in.
  EXPECT_EQ(encrypted, "unchanged");
  EXPECT_EQ(bridge().GetActivity(), nullptr);
}

// Two scratch folders stand for two installs: their ids must differ, and asking again with the
// same file must give the same id.
TEST(DesktopDeviceId, EachInstallMakesItsOwnAtTheFirstStartAndKeepsIt) {
  testing_support::ScratchFolder one, two;
  testing_support::LogCapture logs;
  const auto fileOf = [](const testing_support::ScratchFolder& f) {
    return f.path() / "save" / DesktopHost::kDeviceIdFileName;
  };
  const std::string first = DesktopHost::installDeviceId(fileOf(one));
  const std::string other = DesktopHost::installDeviceId(fileOf(two));
  EXPECT_NE(first, other);
  EXPECT_NE(first, DesktopHost::kDeviceIdentifier);
  // The prefix "lumetide-desktop-" has 17 characters, so a whole id has 17 + 32 = 49.
  EXPECT_EQ(first.size(), std::string("lumetide-desktop-").size() + 32) << first;
  EXPECT_EQ(DesktopHost::installDeviceId(fileOf(one)), first) << "kept for the next start";
  const auto perms = std::filesystem::status(fileOf(one)).permissions();
  // Group and others must have no rights at all on the file: the mask keeps just their bits, and
  // none may remain.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  // A damaged file gives a new id rather than a foreign or empty one.
  std::ofstream(fileOf(two)) << "someone-else\n";
  const std::string fresh = DesktopHost::installDeviceId(fileOf(two));
  EXPECT_NE(fresh, "someone-else");
  EXPECT_NE(fresh, other);
  for (const auto& line : logs.lines()) {
    for (const std::string& id : {first, other, fresh}) {
      // Cutting off the 17 characters of the common prefix leaves the part that is unique to an
      // install. That part must not turn up in a log line, while the prefix alone may.
      EXPECT_EQ(line.message.find(id.substr(17)), std::string::npos) << line.message;
    }
  }
  // Without a path there is nowhere to keep an id, so the fixed one is given.
  EXPECT_EQ(DesktopHost::installDeviceId({}), DesktopHost::kDeviceIdentifier);
}

TEST_F(DesktopHostTest, TimeTextsCanComeFromTheGame) {
  // The second function answers GetEncBaseDate and the third gets the text passed to
  // GetEncryptDate: "T" comes back as "T!".
  host->setTimeTexts({[] { return std::string("A"); }, [] { return std::string("B"); },
                      [](const char* text) { return std::string(text) + "!"; }});
  std::string out;
  bridge().GetEncBaseDate(out);
  EXPECT_EQ(out, "B");
  bridge().GetEncryptDate("T", out);
  EXPECT_EQ(out, "T!");
}

struct AlertCase {
  const char* caption;
  int answer;
};

class AlertTest : public DesktopHostTest, public ::testing::WithParamInterface<AlertCase> {};

// Taps by hand rather than through press, because press also runs the frame. That leaves room to
// check that nothing is heard between the tap and the next frame, so the game isn't called back
// from inside its own touch handling.
TEST_P(AlertTest, AConfirmationAnswersWithTheButtonOnTheNextFrame) {
  std::vector<int> heard;
  bridge().ShowConfirmAlert("100coin", "購入しますか？",
                            [&](int result) { heard.push_back(result); });
  EXPECT_TRUE(showsText("100coin"));
  EXPECT_TRUE(showsText("購入しますか？"));
  engine::MenuItem* item = button(GetParam().caption);
  ASSERT_NE(item, nullptr);
  const engine::Rect box = item->getWorldBoundingBox();
  game.tap({box.midX(), box.midY()});
  EXPECT_TRUE(heard.empty());
  game.advanceFrames(1);
  EXPECT_EQ(heard, std::vector<int>{GetParam().answer});
  EXPECT_EQ(host->dialogCount(), 0u);
}

// OK answers 1 and キャンセル answers 0, each tried on a fresh fixture.
INSTANTIATE_TEST_SUITE_P(Buttons, AlertTest,
                         ::testing::Values(AlertCase{"OK", 1}, AlertCase{"キャンセル", 0}));

TEST_F(DesktopHostTest, ANewAlertReplacesTheOneOnScreen) {
  int confirmed = 0;
  int notified = 0;
  bridge().ShowConfirmAlert("一", "最初", [&](int) { ++confirmed; });
  bridge().ShowNotifyAlert(nullptr, "二番目", [&] { ++notified; });
  EXPECT_EQ(host->dialogCount(), 1u);
  EXPECT_FALSE(showsText("最初"));
  EXPECT_EQ(button("キャンセル"), nullptr);
  press("OK");
  // The replaced alert's callback is dropped, not answered: only the second alert's callback runs,
  // and it runs once.
  EXPECT_EQ(confirmed, 0);
  EXPECT_EQ(notified, 1);
}

// The counter goes 1, 2, 2, 3: it rises before the indicator is asked for and during its delay,
// stands still while the indicator shows, and rises again as soon as it is hidden.
TEST_F(DesktopHostTest, DialogsKeepTouchesFromTheGame) {
  auto scene = engine::Scene::create();
  auto counter = std::make_shared<TouchCounter>();
  scene->addChild(counter);
  game.runScene(scene);
  game.tap({40, 40});
  EXPECT_EQ(counter->touches, 1);
  bridge().ShowBusyIndicator(nullptr, nullptr);
  // Until the busy indicator shows, the game still has the taps: a quick exchange never eats one.
  game.tap({40, 40});
  EXPECT_EQ(counter->touches, 2);
  // The extra 0.05 seconds carries the time clearly past the delay, so the check doesn't hang on
  // the exact frame.
  game.advanceSeconds(desktop::BusyIndicatorView::kShowDelay + 0.05);
  game.tap({40, 40});
  EXPECT_EQ(counter->touches, 2);
  bridge().HideBusyIndicator();
  game.tap({40, 40});
  EXPECT_EQ(counter->touches, 3);
}

TEST_F(DesktopHostTest, TheBusyIndicatorShowsTheGamesTexts) {
  bridge().ShowBusyIndicator("処理中", "お待ち下さい");
  game.advanceSeconds(desktop::BusyIndicatorView::kShowDelay + 0.05);
  EXPECT_TRUE(showsText("処理中"));
  EXPECT_TRUE(showsText("お待ち下さい"));
  game.advanceSeconds(1);
  bridge().HideBusyIndicator();
  // Hiding takes effect within the call, with no frame needed.
  EXPECT_EQ(host->dialogCount(), 0u);
}

TEST_F(DesktopHostTest, TheNameInputTakesTextFromTheInputMethod) {
  std::vector<std::optional<std::string>> names;
  bridge().ShowNameInputView("ルミ", "名前を入力してください", [&](const char* text) {
    // An optional keeps a null answer, which means cancelled, apart from an empty name.
    names.push_back(text ? std::optional<std::string>(text) : std::nullopt);
  });
  ASSERT_NE(host->nameInput(), nullptr);
  EXPECT_TRUE(host->isTextInputActive());
  EXPECT_EQ(textInputSwitches, std::vector<bool>{true});
  EXPECT_TRUE(showsText("名前を入力してください"));
  EXPECT_EQ(host->nameInput()->text(), "ルミ");

  // Backspace removes one whole character, not one byte: "ルミ" becomes "ル", although "ミ" takes
  // three bytes in UTF-8.
  host->keyPressed(DesktopHost::Key::Backspace);
  host->textEditing("な");
  // Text still being composed is shown between full-width brackets after the accepted text, and
  // isn't part of the name yet.
  EXPECT_TRUE(showsText("ル［な］"));
  EXPECT_TRUE(host->nameInput()->isCaretShown());
  host->keyPressed(DesktopHost::Key::Return);  // the input method still composes: not an answer
  host->textInput("ナ");
  // The line break and the tab are dropped and only "オ" is added, so "ル", "ナ" and "オ" make up the
  // name.
  host->textInput("\n\tオ");
  EXPECT_EQ(host->nameInput()->text(), "ルナオ");
  press("OK");

  EXPECT_EQ(names, (std::vector<std::optional<std::string>>{"ルナオ"}));
  EXPECT_FALSE(host->isTextInputActive());
  // The text input was switched on once when the view opened and off once when it closed, with no
  // extra switches between.
  EXPECT_EQ(textInputSwitches, (std::vector<bool>{true, false}));
}

TEST_F(DesktopHostTest, CancellingTheNameInputAnswersNull) {
  std::vector<std::optional<std::string>> names;
  // Null for both texts is allowed, and Escape then gives the same null answer as a cancel.
  bridge().ShowNameInputView(nullptr, nullptr, [&](const char* text) {
    names.push_back(text ? std::optional<std::string>(text) : std::nullopt);
  });
  EXPECT_TRUE(host->keyPressed(DesktopHost::Key::Escape));
  game.advanceFrames(1);
  EXPECT_EQ(names, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(DesktopHostTest, TheNameIsCutAtItsLength) {
  bridge().ShowNameInputView("", "名前", {});
  // The text is decoded before it is counted because the limit is in characters: each "あ" is one
  // character but three bytes. What goes beyond the limit is ignored without closing the view.
  for (int i = 0; i < 30; ++i) host->textInput("あ");
  EXPECT_EQ(engine::decodeUtf8(host->nameInput()->text()).size(),
            desktop::NameInputView::kMaxCharacters);
}

// An address that can't be opened is still shown, but without the button that would open it. One
// that can be opened reaches the launcher as a single element of the argument list, so nothing in
// it can turn into a second argument.
TEST_F(DesktopHostTest, TheBrowserViewOpensOnlyWebAddressesAsOneArgument) {
  std::vector<std::string> answers;
  bridge().ShowBrowserView("https://example.com/a?b=1;rm -rf", 2,
                           [&](const char* text) { answers.push_back(text ? text : "null"); });
  EXPECT_TRUE(showsText("https://example.com/a?b=1;rm -rf"));
  EXPECT_EQ(button("ブラウザで開く"), nullptr);  // a space: not an address to open
  press("閉じる");
  EXPECT_EQ(answers, std::vector<std::string>{"null"});

  bridge().ShowBrowserView("https://example.com/inquiry/index.php", 2, {});
  EXPECT_TRUE(showsText("お問い合わせ"));
  EXPECT_TRUE(showsText("https://example.com/inquiry/index.php"));
  press("ブラウザで開く");
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0],
            (std::vector<std::string>{"xdg-open", "https://example.com/inquiry/index.php"}));

  // A file address, a text that looks like an option and a null must each leave the launch count
  // at the 1 from before.
  bridge().OpenUrl("file:///etc/passwd");
  bridge().OpenUrl("--help");
  bridge().OpenUrl(nullptr);
  EXPECT_EQ(launched.size(), 1u);
  bridge().OpenUrl("http://example.com/review");
  EXPECT_EQ(launched.size(), 1u) << "the page shows in the browser view first";
  EXPECT_TRUE(showsText("http://example.com/review"));
  press("ブラウザで開く");
  EXPECT_EQ(launched.back(), (std::vector<std::string>{"xdg-open", "http://example.com/review"}));
  // Opening the system browser doesn't close the view, so it still has to be closed here.
  press("閉じる");
  EXPECT_EQ(host->dialogCount(), 0u);
}

TEST_F(DesktopHostTest, EachBrowserModeHasItsTitleAndModeOneGoesStraightToTheBrowser) {
  // One row for each mode: its number and the title its dialog must have.
  struct Case {
    int mode;
    const char* title;  // null: no dialog, the system browser opened at once
  };
  for (const Case& c : {Case{0, "ページを開く"}, Case{1, nullptr}, Case{2, "お問い合わせ"}}) {
    SCOPED_TRACE(c.mode);
    launched.clear();
    std::vector<std::string> answers;
    bridge().ShowBrowserView("https://www.example.org/shop/", c.mode,
                             [&](const char* text) { answers.push_back(text ? text : "null"); });
    if (c.title) {
      EXPECT_TRUE(showsText(c.title));
      EXPECT_TRUE(launched.empty());
      press("閉じる");
    } else {
      EXPECT_EQ(host->dialogCount(), 0u);
      EXPECT_EQ(
          launched,
          (std::vector<std::vector<std::string>>{{"xdg-open", "https://www.example.org/shop/"}}));
      EXPECT_TRUE(showsText("ブラウザでページを開きました"));
      // No button is pressed in mode 1, so the frame that delivers the answer is run by hand.
      game.advanceFrames(1);
    }
    EXPECT_EQ(answers, std::vector<std::string>{"null"}) << "the game hears the view closed";
    for (const std::string& shown : texts()) {
      // The word for "mode" must not reach the screen: the player sees a title, not the number
      // behind it.
      EXPECT_EQ(shown.find("モード"), std::string::npos) << shown;
    }
  }
}

// A known pack gives Result 1 and an unknown one 0. Price is the text to show, with the yen sign,
// while PriceVal has the digits alone.
TEST_F(DesktopHostTest, TheStoreSellsThePacksInYen) {
  IapPayload record;
  bridge().GetProduct("com.quorvane.lumetide.basicpack", &record);
  EXPECT_EQ(record.Result, 1);
  EXPECT_EQ(record.Name, "100coin");
  EXPECT_EQ(record.Price, "¥120");
  EXPECT_EQ(record.PriceVal, "120");
  bridge().GetProduct("com.quorvane.lumetide.megapack", &record);
  EXPECT_EQ(record.Price, "¥980");
  IapPayload unknown;
  bridge().GetProduct("com.example.other", &unknown);
  EXPECT_EQ(unknown.Result, 0);

  int queried = 0;
  // The product query answers through its callback on a later frame, unlike GetProduct, which
  // fills the record before it returns.
  bridge().QueryProducts({"pkey", "phash"}, [&](int) { ++queried; });
  game.advanceFrames(1);
  EXPECT_EQ(queried, 1);
}

// Follows one purchase through its states. GetProduct gives 2 once the pack is charged and 1 again
// after CompletePurchase has been given the receipt and its Verifire text.
TEST_F(DesktopHostTest, APurchaseIsConfirmedChargedAndCompleted) {
  std::vector<IapPayload> reports;
  // The payload is copied inside the callback, so the checks don't depend on the pointer
  // afterwards.
  bridge().SetPurchaseCallBack([&](IapPayload* r) { reports.push_back(*r); });
  bridge().BeginPurchase("com.quorvane.lumetide.economypack", "seq-7");
  EXPECT_TRUE(showsText("購入の確認"));
  press("購入する");
  ASSERT_EQ(reports.size(), 1u);
  const IapPayload bought = reports[0];
  EXPECT_EQ(bought.Result, 0);
  EXPECT_EQ(bought.ProductId, "com.quorvane.lumetide.economypack");
  EXPECT_EQ(bought.SeqId, "seq-7");
  EXPECT_EQ(bought.Error, "zzz");
  EXPECT_FALSE(bought.Receipt.empty());
  EXPECT_FALSE(bought.Verifire.empty());

  // Charged but not completed: the store says so, and a restore brings it back.
  IapPayload state;
  bridge().GetProduct("com.quorvane.lumetide.economypack", &state);
  EXPECT_EQ(state.Result, 2);
  IapPayload pending;
  bridge().GetPurchase("com.quorvane.lumetide.economypack", &pending);
  EXPECT_EQ(pending.Receipt, bought.Receipt);
  bridge().BeginRestore();
  game.advanceFrames(1);
  // One purchase report plus two from the restore: the open purchase with Result 3 and the same
  // TransId, then a closing report with Result 4.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1].Result, 3);
  EXPECT_EQ(reports[1].TransId, bought.TransId);
  EXPECT_EQ(reports[2].Result, 4);

  bridge().CompletePurchase(bought.Receipt.c_str(), bought.Verifire.c_str());
  bridge().GetProduct("com.quorvane.lumetide.economypack", &state);
  EXPECT_EQ(state.Result, 1);
}

TEST_F(DesktopHostTest, ACancelledOrUnknownPurchaseReportsAFailure) {
  std::vector<IapPayload> reports;
  bridge().SetPurchaseCallBack([&](IapPayload* r) { reports.push_back(*r); });
  bridge().BeginPurchase("com.quorvane.lumetide.basicpack", "seq-1");
  press("キャンセル");
  // An unknown product has no confirmation to press, so its report needs a frame of its own. It
  // gives Result 2, where a cancel gives 1.
  bridge().BeginPurchase("com.example.none", "seq-2");
  game.advanceFrames(1);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].Result, 1);
  EXPECT_EQ(reports[0].SeqId, "seq-1");
  EXPECT_FALSE(reports[0].Error.empty());
  // A successful purchase carries "zzz" in Error, so a failure must have some other text there.
  EXPECT_NE(reports[0].Error, "zzz");
  EXPECT_EQ(reports[1].Result, 2);
}

struct ShareCase {
  const char* name;
  // A pointer to a member function lets one test body run for each of the services, whose share
  // calls take the same arguments.
  void (NativeBridge::*share)(const char*, int, bool);
  const char* title;
  const char* caption;
  bool bonus;
};

class ShareTest : public DesktopHostTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ShareTest, AShareIsAConfirmationThatReportsItsOutcome) {
  const ShareCase& c = GetParam();
  (bridge().*c.share)("ルミが大きくなったよ", 3, true);
  EXPECT_TRUE(showsText(c.title));
  EXPECT_TRUE(showsText("ルミが大きくなったよ"));
  press(c.caption);
  // The stored OEDS flag shows the outcome: it is set after a post and stays unset after a cancel.
  EXPECT_EQ(game.settings().getBool("OEDS", false), c.bonus);
}

INSTANTIATE_TEST_SUITE_P(Services, ShareTest,
                         ::testing::Values(ShareCase{"LinePosted", &NativeBridge::ShareToLine,
                                                     "LINEに投稿", "投稿する", true},
                                           ShareCase{"TwitterPosted", &NativeBridge::ShareToTwitter,
                                                     "Twitterに投稿", "投稿する", true},
                                           ShareCase{"FacebookCancelled",
                                                     &NativeBridge::ShareToFacebook,
                                                     "Facebookに投稿", "キャンセル", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// The shipped content for one test, as the game finds it.
struct ShippedContent {
  // The file paths are shared by the whole process, so a copy is taken before they are changed and
  // put back by the destructor. Without that, later tests would search the shipped content as
  // well.
  explicit ShippedContent(engine::Engine& engine) : saved(engine::fileUtils()) {
    engine::fileUtils().setDataRoot(LUMETIDE_DATA_ROOT);
    engine::fileUtils().setSearchPaths({"Images"});
    engine::installImageLoader(engine.textureCache(), engine::fileUtils());
  }
  ~ShippedContent() { engine::fileUtils() = saved; }
  engine::ResourcePaths saved;
};

TEST_F(DesktopHostTest, AShareShowsTheStagesPictureAndItsTextCanBeCopiedWithoutPosting) {
  ShippedContent content{game.engine()};
  bridge().ShareToTwitter("ルミが大きくなったよ", 5, true);
  engine::Node* dialog = host->topDialog();
  ASSERT_NE(dialog, nullptr);
  // The cast has no check at run time: it relies on the share confirmation being a HostPanel.
  engine::Node* body =
      static_cast<desktop::HostPanel*>(dialog)->card()->getChildByTag(desktop::HostPanel::kBodyTag);
  ASSERT_NE(body, nullptr);
  std::vector<engine::Sprite*> pictures;
  collect(*body, pictures);
  ASSERT_EQ(pictures.size(), 1u);
  ASSERT_TRUE(pictures[0]->getTexture());
  // The stage number passed to the share picks the file: 5 gives sns_5.jpg.
  EXPECT_EQ(pictures[0]->getTexture()->key(), "sns/sns_5.jpg");
  // Half a unit is allowed for rounding when the picture is scaled to the panel's width.
  EXPECT_LE(body->getContentSize().width, desktop::HostPanel::contentWidth() + 0.5f);

  press("コピー");
  EXPECT_EQ(copied, std::vector<std::string>{"ルミが大きくなったよ"});
  EXPECT_TRUE(showsText("コピーしました"));
  EXPECT_EQ(host->topDialog(), dialog) << "copying leaves the confirmation up";
  // Copying alone must not earn the bonus: the flag is still unset here and is set only by the
  // post below.
  EXPECT_FALSE(game.settings().getBool("OEDS", false));
  press("投稿する");
  EXPECT_TRUE(game.settings().getBool("OEDS", false)) << "posted, as the phone's host reports";
  EXPECT_TRUE(showsText("Twitterへのシェアを受けつけました\n（文章をコピーしました）"));
  // One copy came from the copy button and one from the post itself.
  EXPECT_EQ(copied.size(), 2u) << "ready to paste into a post by hand";
  EXPECT_FALSE(showsText("コピーしました")) << "one notice at a time";
  // Waiting half a second beyond the notice's lifetime must leave no text at all in the overlay.
  game.advanceSeconds(DesktopHost::kToastSeconds + 0.5);
  EXPECT_EQ(texts(), std::vector<std::string>{});
}

TEST_F(DesktopHostTest, AShareOfAStageWithoutAPictureShowsItsTextAlone) {
  ShippedContent content{game.engine()};
  // There is no picture for stage 99, so the panel is built without a body node and the text
  // stands alone.
  bridge().ShareToLine("ルミが大きくなったよ", 99, false);
  auto* panel = static_cast<desktop::HostPanel*>(host->topDialog());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->card()->getChildByTag(desktop::HostPanel::kBodyTag), nullptr);
  EXPECT_TRUE(showsText("ルミが大きくなったよ"));
}

// The close button is there from the start, and what it reports depends on the time played: closed
// after 2 seconds, the video counts as not watched.
TEST_F(DesktopHostTest, AVideoClosedEarlyIsNotWatchedAndTheGameResumes) {
  bridge().ShowMovie();
  EXPECT_TRUE(game.director().isPaused());
  EXPECT_TRUE(game.director().isAnimating());  // the window keeps drawing the video
  game.advanceSeconds(2);
  press("閉じる");
  EXPECT_EQ(*game.posted().last("AppBaseMovieAdCompleted"), engine::NotificationObject(false));
  EXPECT_FALSE(game.director().isPaused());
}

TEST_F(DesktopHostTest, AVideoRunToTheEndIsWatched) {
  bridge().ShowMovie();
  EXPECT_TRUE(showsText("あと 5 秒"));
  // The countdown starts at 5 seconds, and 5.1 goes just past its end.
  game.advanceSeconds(5.1);
  EXPECT_TRUE(showsText("視聴完了"));
  press("閉じる");
  EXPECT_EQ(*game.posted().last("AppBaseMovieAdCompleted"), engine::NotificationObject(true));
  EXPECT_FALSE(game.director().isPaused());
  EXPECT_TRUE(game.director().isAnimating());
}

TEST_F(DesktopHostTest, TheVideoPlaysAClipAndCanBeSwitchedOff) {
  {
    ShippedContent content{game.engine()};
    bridge().ShowMovie();
    engine::Node* card = host->topDialog()->getChildByTag(desktop::AdvertView::kCardTag);
    ASSERT_NE(card, nullptr);
    engine::Node* clip = card->getChildByTag(desktop::AdvertView::kClipTag);
    ASSERT_NE(clip, nullptr);
    const float start = clip->getScale();
    game.advanceSeconds(0.5);
    EXPECT_GT(clip->getScale(), start) << "the clip moves while the game is paused";
    press("閉じる");
  }

  DesktopHost::Options options;
  options.videoAvailable = false;
  host.reset();
  host.emplace(game.engine(), std::move(options));
  host->attach();
  // The bridge is reset again because the host behind it is a new one.
  NativeBridge::resetSharedInstance();
  bridge().CheckMovieReady();
  game.advanceFrames(1);
  EXPECT_EQ(*game.posted().last("AppBaseMovieAdEnabled"), engine::NotificationObject(false));
  EXPECT_EQ(host->isMovieReady(), 0);
}

TEST_F(DesktopHostTest, ThePromotionOpensTheMakersPageInTheBrowserView) {
  DesktopHost::Options options;
  options.promotionUrl = "https://www.example.org";
  // Fresh options don't carry over the fixture's stubs, so the launcher is set again to record the
  // command instead of starting a browser.
  options.launcher = [this](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return true;
  };
  host.reset();
  host.emplace(game.engine(), std::move(options));
  host->attach();
  NativeBridge::resetSharedInstance();
  std::vector<int> closed;
  bridge().ShowCrossPromotion([&](int r) { closed.push_back(r); });
  EXPECT_TRUE(showsText("おすすめアプリ"));
  EXPECT_TRUE(showsText("ほかのゲームは公式サイトで紹介しています\n\nhttps://www.example.org"));
  press("ブラウザで開く");
  EXPECT_EQ(launched.back(), (std::vector<std::string>{"xdg-open", "https://www.example.org"}));
  press("閉じる");
  EXPECT_EQ(closed, std::vector<int>{1});
}

TEST_F(DesktopHostTest, AnInterstitialCanBeClosedOnlyAfterItsCountdown) {
  int closed = 0;
  bridge().ShowInterstitial([&] { ++closed; });
  // During the countdown the button isn't offered at all, so there is nothing to press until about
  // 3 seconds have passed.
  EXPECT_EQ(button("閉じる"), nullptr);
  game.advanceSeconds(3.1);
  press("閉じる");
  EXPECT_EQ(closed, 1);
}

TEST_F(DesktopHostTest, EscapeClosesTheTopDialogAsItsCloseButtonWould) {
  // One row for each kind of dialog: how to open it, how long to wait, and the answers expected
  // after Escape. An empty list means that Escape comes too early and the dialog must stay.
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>& answers)> open;
    double wait;  // seconds before Escape
    std::vector<std::string> answered;
  };
  auto text = [](std::vector<std::string>& a, const char* t) { a.push_back(t ? t : "null"); };
  const Case cases[] = {
      {"the ad page",
       [&](auto& a) {
         // The callback keeps a reference to the answers of one round of the loop, so its dialog
         // has to be gone before the round ends.
         bridge().ShowCrossPromotion([&a](int r) { a.push_back(std::to_string(r)); });
       },
       0,
       {"1"}},
      {"an interstitial run to its end",
       [&](auto& a) { bridge().ShowInterstitial([&a] { a.push_back("closed"); }); },
       3.1,
       {"closed"}},
      {"an interstitial still counting",
       [&](auto& a) { bridge().ShowInterstitial([&a] { a.push_back("closed"); }); },
       1,
       {}},
      {"the browser view",
       [&](auto& a) {
         bridge().ShowBrowserView("https://example.com/", 0,
                                  [&a, text](const char* t) { text(a, t); });
       },
       0,
       {"null"}},
      {"the store",
       [&](auto& a) {
         bridge().BeginPurchase("com.quorvane.lumetide.basicpack", "s1");
         // The purchase has no callback of its own here, so the row adds an answer itself. This
         // marks it as a dialog that Escape closes.
         a.push_back("asked");
       },
       0,
       {"asked"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> answers;
    c.open(answers);
    game.advanceSeconds(c.wait);
    // Escape is reported as handled even when the dialog refuses to close, which keeps the key
    // from the game beneath.
    EXPECT_TRUE(host->keyPressed(DesktopHost::Key::Escape));
    game.advanceFrames(2);
    EXPECT_EQ(answers, c.answered);
    EXPECT_EQ(host->dialogCount(), c.answered.empty() ? 1u : 0u);
    EXPECT_FALSE(showsText("ゲームを終了しますか？")) << "a dialog was open";
    if (!c.answered.empty()) continue;
    // With the first second already gone, 3 more take the interstitial past its countdown, and the
    // same key now closes it.
    game.advanceSeconds(3);
    EXPECT_TRUE(host->keyPressed(DesktopHost::Key::Escape));
    game.advanceFrames(2);
    EXPECT_EQ(host->dialogCount(), 0u);
  }
  // A cancelled purchase reports the cancel, as its button does.
  EXPECT_EQ(game.posted().count("UPDATESHOP"), 0u);
  // The video closed early is not watched.
  bridge().ShowMovie();
  host->keyPressed(DesktopHost::Key::Escape);
  game.advanceFrames(1);
  EXPECT_EQ(*game.posted().last("AppBaseMovieAdCompleted"), engine::NotificationObject(false));
  // The quit question itself goes away on Escape, as its cancel would.
  engine::messageBox("EXIT", "command");
  ASSERT_TRUE(showsText("ゲームを終了しますか？"));
  host->keyPressed(DesktopHost::Key::Escape);
  EXPECT_FALSE(showsText("ゲームを終了しますか？"));
  EXPECT_EQ(host->dialogCount(), 0u);
}

TEST_F(DesktopHostTest, VideoReadinessAndPromotionsAnswer) {
  bridge().CheckMovieReady();
  game.advanceFrames(1);
  EXPECT_EQ(*game.posted().last("AppBaseMovieAdEnabled"), engine::NotificationObject(true));
  std::vector<int> cross;
  bridge().ShowCrossPromotion([&](int r) { cross.push_back(r); });
  press("閉じる");
  EXPECT_EQ(cross, std::vector<int>{1});
}

// Each area is switched on its own: hiding the banner and showing the rectangle are two separate
// calls.
TEST_F(DesktopHostTest, AdvertAreasFollowTheGame) {
  bridge().CreateAds();
  bridge().ShowBanner(true);
  bridge().ShowNative(true);
  EXPECT_TRUE(host->adverts().isBannerShown());
  EXPECT_TRUE(host->adverts().isNativeShown());
  EXPECT_FALSE(host->adverts().isRectangleShown());
  bridge().ShowBanner(false);
  bridge().ShowRectangle(true);
  EXPECT_FALSE(host->adverts().isBannerShown());
  EXPECT_TRUE(host->adverts().isRectangleShown());
}

TEST_F(DesktopHostTest, LocalNotificationsAreLoggedAndShownWhenDue) {
  bridge().ShowLocalNotification("チャージが回復しました", 60, 2);
  bridge().ShowLocalNotification("-n また遊んでね", 120, 3);
  bridge().ShowLocalNotification("また遊んでね", 180, 3);
  // Three were asked for but two have id 3, and the later one replaces the earlier, so ids 2 and 3
  // remain.
  EXPECT_EQ(host->localNotifications().pending().size(), 2u);
  game.advanceWallClock(61);
  // Moving the wall clock only makes the notification due. The frames run here give the host the
  // chance to notice it.
  game.advanceSeconds(1.1);
  ASSERT_EQ(host->localNotifications().delivered().size(), 1u);
  EXPECT_EQ(host->localNotifications().delivered()[0].id, 2);
  ASSERT_EQ(launched.size(), 1u);
  // The "--" ends the options, so a message that begins with a dash is taken as text.
  EXPECT_EQ(launched[0], (std::vector<std::string>{"notify-send", "--app-name=Lumetide", "--",
                                                   "Lumetide", "チャージが回復しました"}));
  bridge().CancelLocalNotification(3);
  // This goes well past the 180 seconds of the notification with id 3, so only the cancel explains
  // why the count stays at 1.
  game.advanceWallClock(600);
  game.advanceSeconds(1.1);
  EXPECT_EQ(host->localNotifications().delivered().size(), 1u);
}

TEST_F(DesktopHostTest, TheExitMessageBoxAsksAndFinishesTheApplication) {
  int finished = 0;
  // The handler is shared by the process and this one refers to a local, so the previous one is
  // put back at the end.
  auto previous = AppBase::HostCallbacks::setAppFinishedHandler([&] { ++finished; });
  engine::messageBox("EXIT", "command");
  EXPECT_TRUE(showsText("ゲームを終了しますか？"));
  press("キャンセル");
  EXPECT_EQ(finished, 0);
  engine::messageBox("EXIT", "command");
  press("終了する");
  EXPECT_EQ(finished, 1);
  // After the quit is confirmed the director stops animating, besides the finished handler being
  // called.
  EXPECT_FALSE(game.director().isAnimating());
  AppBase::HostCallbacks::setAppFinishedHandler(std::move(previous));
}

// An alert must not be answered by Escape, since the game is waiting for its button. The quit
// question comes up over it instead, and cancelling that leaves the alert as it was, with
// `notified` still 0.
TEST_F(DesktopHostTest, EscapeOnAnAlertOrTheBusyWheelOffersToQuit) {
  int finished = 0;
  auto previous = AppBase::HostCallbacks::setAppFinishedHandler([&] { ++finished; });
  int notified = 0;
  bridge().ShowNotifyAlert(nullptr, "サーバーに接続できませんでした", [&] { ++notified; });
  EXPECT_TRUE(host->keyPressed(DesktopHost::Key::Escape));
  EXPECT_TRUE(showsText("ゲームを終了しますか？"));
  press("キャンセル");  // back to the alert, still waiting for its answer
  EXPECT_TRUE(showsText("サーバーに接続できませんでした"));
  EXPECT_EQ(notified, 0);
  bridge().ShowBusyIndicator(nullptr, nullptr);
  // Escape is pressed at once, without waiting for the indicator's delay, so the quit question is
  // available even before the indicator shows.
  EXPECT_TRUE(host->keyPressed(DesktopHost::Key::Escape));
  press("終了する");
  EXPECT_EQ(finished, 1);
  AppBase::HostCallbacks::setAppFinishedHandler(std::move(previous));
}

TEST_F(DesktopHostTest, OtherMessageBoxesAreOneButtonAlerts) {
  engine::messageBox("現在、動画広告を利用できません", "");
  EXPECT_TRUE(showsText("現在、動画広告を利用できません"));
  EXPECT_TRUE(host->keyPressed(DesktopHost::Key::Escape));  // kept from the game's back key
  press("OK");
  EXPECT_EQ(host->dialogCount(), 0u);
  // The key counts as handled even with no dialog open.
  EXPECT_TRUE(host->keyPressed(DesktopHost::Key::Escape)) << "the scene's own Escape then";
}

TEST_F(DesktopHostTest, EveryDemoDialogOpens) {
  for (const char* which :
       {"alert", "confirm", "name", "busy", "browser", "store", "share", "interstitial", "video"}) {
    EXPECT_TRUE(DesktopHost::showDemo(which)) << which;
    EXPECT_NE(host->topDialog(), nullptr) << which;
  }
  // The banner is tried outside the loop because it is an advert area and not a dialog, so no top
  // dialog is expected from it. A name the host doesn't know must give false.
  EXPECT_TRUE(DesktopHost::showDemo("banner"));
  EXPECT_FALSE(DesktopHost::showDemo("nothing"));
  game.advanceFrames(2);
}

}  // namespace
