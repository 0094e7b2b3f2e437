/*
 * Plays the part of the Tapjoy SDK on the desktop: it answers connections and content requests
 * after a delay and draws the promotion, the offer wall and its videos on the host's overlay.
 * attach puts it in place as the SDK, and detach restores the one before. An offer moves from open
 * to pending in completeOffer and leaves pending in rewardAnswered, as done when paid or open
 * again when refused. These moves are written to the log file, from which the constructor rebuilds
 * both sets. Views and placements are held weakly, so each use checks that they still exist.
 */
#include "hosts/desktop/tapjoy/DesktopTapjoy.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <utility>

#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Scene.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/touch/TouchDispatcher.h"
#include "hosts/desktop/host/AdvertView.h"
#include "hosts/desktop/host/HostPanel.h"
#include "hosts/desktop/host/HostWidgets.h"
#include "protocol/Earnings.h"
#include "tapjoy/TapjoyCtrl.h"

namespace desktop {
namespace {

constexpr const char* kTag = "DesktopTapjoy";
constexpr float kCardWidth = 720;
constexpr float kPadding = 32;
constexpr float kRowHeight = 120;
constexpr engine::Size kOfferButton{190, 72};
constexpr engine::Size kCloseButton{250, 84};
constexpr engine::Color3B kDoneText{120, 120, 128};
constexpr engine::Color3B kReward{214, 120, 20};

const char* const kPromotionTitle = "お知らせ";
const char* const kPromotionMessage =
    "いつも遊んでくれてありがとう！\n"
    "オファーを達成するとコインがもらえます。\nメイン画面右上のボタンからどうぞ。";

// Uses the engine's wall clock, shown in the machine's time zone.
std::string localTime() {
  const std::time_t now = static_cast<std::time_t>(engine::wallClockSeconds());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

DesktopTapjoy::DesktopTapjoy(engine::Engine& engine, Options options)
    : engine_(engine), options_(std::move(options)) {
  // Must come before the first wall is built, since the offers' buttons depend on these sets.
  readDoneOffers();
}

DesktopTapjoy::~DesktopTapjoy() {
  *alive_ = false;
  // By now the alive flag is false, so a delayed task that still fires does nothing.
  if (auto view = view_.lock()) view->removeFromParent();
  detach();
}

void DesktopTapjoy::attach() {
  // A second attach would store this object as its own predecessor, and detach would then put it
  // back instead of the earlier SDK.
  if (attached_) return;
  previous_ = tapjoy::installSdk(this);
  attached_ = true;
}

void DesktopTapjoy::detach() {
  if (!attached_) return;
  tapjoy::installSdk(previous_);
  attached_ = false;
}

// Built on the first call and unchanged after it, so references and iterators into the list stay
// valid.
const std::vector<DesktopTapjoy::Offer>& DesktopTapjoy::offers() {
  // The coin server pays these items, at these quantities, once per device.
  static const std::vector<Offer> list = [] {
    std::vector<Offer> out;
    for (const protocol::OfferWallItem& o : protocol::kOfferWallItems) {
      out.push_back(
          {std::string(o.item), std::string(o.description), static_cast<int>(o.quantity), o.video});
    }
    return out;
  }();
  return list;
}

// Replays the log from the top, so the later lines decide an offer's state: "completed" then
// "refused" leaves it open, "completed" then "paid" makes it done, and "completed" alone leaves it
// pending. Lines with none of the three marks are passed over.
void DesktopTapjoy::readDoneOffers() {
  // An offer is paid once per device: those paid on earlier runs stay done, and those whose
  // payment was never confirmed are asked for again.
  if (options_.logFile.empty()) return;
  std::ifstream in(options_.logFile);
  const std::string completed = "\toffer completed\t";
  const std::string paid = "\toffer paid\t";
  const std::string refused = "\toffer refused\t";
  // Returns what follows the mark up to the end of the line, or an empty string when the mark is
  // absent, which the callers take as no match.
  auto itemAfter = [](const std::string& line, const std::string& mark) {
    const auto at = line.find(mark);
    return at == std::string::npos ? std::string() : line.substr(at + mark.size());
  };
  for (std::string line; std::getline(in, line);) {
    if (auto item = itemAfter(line, completed); !item.empty()) {
      // Once paid, an offer does not go back to pending, even if a later line says it was
      // completed again.
      if (!done_.count(item)) pending_.insert(item);
    } else if (item = itemAfter(line, paid); !item.empty()) {
      pending_.erase(item);
      done_.insert(item);
    } else if (item = itemAfter(line, refused); !item.empty()) {
      pending_.erase(item);
    }
  }
}

// Null once the view is gone, as view_ does not keep it alive.
engine::Node* DesktopTapjoy::view() const {
  return view_.lock().get();
}

engine::Node* DesktopTapjoy::videoView() const {
  return video_.lock().get();
}

// Runs a task after a delay, unless this object has been destroyed by then. The task may capture
// this because the flag is checked first. The counter gives each timer a name of its own, so that
// two waiting at once are not taken for one.
void DesktopTapjoy::later(double seconds, std::function<void()> task) {
  std::weak_ptr<bool> alive = alive_;
  engine_.scheduler().scheduleOnceGlobal(
      "DesktopTapjoy." + std::to_string(++timers_),
      [alive, task = std::move(task)] {
        if (auto a = alive.lock(); a && *a) task();
      },
      static_cast<float>(seconds));
}

void DesktopTapjoy::writeLog(const std::string& line) {
  if (options_.logFile.empty()) return;
  // Opened for each line in append mode, so the lines of earlier runs stay. The tab after the time
  // is also the first character of the marks that readDoneOffers looks for, so changing this
  // layout would make it miss paid offers.
  std::ofstream out(options_.logFile, std::ios::app);
  out << localTime() << '\t' << line << '\n';
  out.flush();
  if (!out)
    engine::logOnce("tapjoy-log", engine::LogLevel::Warning, kTag,
                    "the event log cannot be written");
}

// --- connection and tracking

void DesktopTapjoy::setAppDataVersion(const std::string& version) {
  writeLog("app data version\t" + version);
}

void DesktopTapjoy::setUserID(const std::string&) {
  // The device's identifier stays out of the log.
}

void DesktopTapjoy::connect(void*, const std::string& sdkKey,
                            std::weak_ptr<tapjoy::TJConnectListener> listener) {
  // Checks only the form of the key: 60 characters, each an ASCII letter, a digit or an
  // underscore.
  const bool keyLooksRight =
      sdkKey.size() == 60 && std::all_of(sdkKey.begin(), sdkKey.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
      });
  const bool succeed = keyLooksRight && !options_.failConnections;
  // The outcome is settled now but takes effect only after the delay; until then connected_ keeps
  // its old value. The listener is held weakly, and if it has gone the state and the log are still
  // updated.
  later(options_.connectSeconds, [this, listener, succeed, keyLooksRight] {
    connected_ = succeed;
    writeLog(succeed         ? "connected"
             : keyLooksRight ? "connection failed"
                             : "connection failed: bad SDK key");
    if (auto l = listener.lock()) {
      if (succeed) {
        l->onConnectSuccess();
      } else {
        l->onConnectFailure();
      }
    }
  });
}

void DesktopTapjoy::trackEvent(const std::string& name) {
  // Events sent before the connection succeeded are dropped, not queued.
  if (!connected_) return;
  writeLog("event\t" + name);
}

// --- placements

bool DesktopTapjoy::isContentAvailable(const tapjoy::TJPlacement& placement) {
  return placement.getName() == kPromotion || placement.getName() == kOfferWall;
}

void DesktopTapjoy::requestContent(const tapjoy::TJPlacementHandle& placement) {
  std::weak_ptr<tapjoy::TJPlacement> weak = placement;
  // The connection is judged when the timer fires, not when the request is made, so a request sent
  // while connecting can still succeed.
  later(options_.contentSeconds, [this, weak] {
    auto p = weak.lock();
    auto listener = p ? p->listener() : nullptr;
    if (!listener) return;
    const bool content = connected_ && isContentAvailable(*p);
    if (!connected_) {
      listener->onRequestFailure("not connected");
      return;
    }
    listener->onRequestSuccess();
    // A placement with any other name gets a success without this call, which tells the game that
    // the request worked but there is nothing to show.
    if (content) listener->onContentReady();
  });
}

void DesktopTapjoy::showContent(const tapjoy::TJPlacementHandle& placement) {
  std::weak_ptr<tapjoy::TJPlacement> weak = placement;
  if (placement->getName() == kPromotion) {
    present(makePromotion(weak), weak);
  } else if (placement->getName() == kOfferWall) {
    present(makeOfferWall(weak), weak);
  } else {
    // Nothing can be shown under this name, so the game is told at once that the content was
    // dismissed and does not wait for it.
    close(weak);
  }
}

void DesktopTapjoy::present(const std::shared_ptr<engine::Node>& view,
                            const std::weak_ptr<tapjoy::TJPlacement>& placement) {
  engine::Node* overlay = engine_.director().getOverlay();
  if (!overlay) {
    // Without an overlay the listener still gets its dismissal, so the game is not left waiting
    // for content.
    close(placement);
    return;
  }
  if (auto old = view_.lock()) old->removeFromParent();
  // The game paused itself under the content; the window goes on drawing it.
  engine_.director().startAnimation();
  overlay->addChild(view, kViewZ);
  // Set before the listener is called, so that an answer arriving during those calls finds the new
  // wall and can refresh it.
  view_ = view;
  writeLog("shown\t" + (placement.lock() ? placement.lock()->getName() : std::string()));
  auto p = placement.lock();
  auto listener = p ? p->listener() : nullptr;
  if (!listener) return;
  listener->onContentShow();
  if (p->getName() != kOfferWall) return;
  // Rewards whose answer never came are asked for again; the server pays each offer once.
  const std::vector<std::string> unanswered(pending_.begin(), pending_.end());
  for (const std::string& item : unanswered) {
    const auto offer = std::find_if(offers().begin(), offers().end(),
                                    [&](const Offer& o) { return o.item == item; });
    // A pending item from the log that is no longer among the offers is skipped, as its quantity
    // is unknown.
    if (offer != offers().end()) listener->onRewardRequest(offer->item, offer->quantity);
  }
}

void DesktopTapjoy::close(const std::weak_ptr<tapjoy::TJPlacement>& placement) {
  // A video that ran to the end is paid even when the wall goes with it.
  if (auto video = video_.lock()) {
    // Closing may run the video's callback, which can complete the offer and replace the wall.
    // That is why view_ is looked up only after this block: an earlier pointer could be to the
    // replaced wall, and the new one would stay on screen.
    video->close();
    video->removeFromParent();
  }
  if (auto view = view_.lock()) view->removeFromParent();
  auto p = placement.lock();
  if (!p) return;
  // Reached only while the placement lives; the views above are removed either way.
  writeLog("dismissed\t" + p->getName());
  if (auto listener = p->listener()) listener->onContentDismiss();
}

std::shared_ptr<engine::Node> DesktopTapjoy::makePromotion(
    std::weak_ptr<tapjoy::TJPlacement> placement) {
  // The button holds the placement weakly, so an open panel does not keep it alive.
  auto panel = HostPanel::create(kPromotionTitle, kPromotionMessage,
                                 {{"閉じる", [this, placement] { close(placement); }, true}});
  // The game dims itself under the content.
  panel->setOpacity(0);
  return panel;
}

std::shared_ptr<engine::Node> DesktopTapjoy::makeOfferWall(
    std::weak_ptr<tapjoy::TJPlacement> placement) {
  auto view = ModalLayer::create({0, 0, 0, 0});  // the game dims itself under the content
  const engine::Size window = view->getContentSize();
  // Leaves at least 20 on each side: a window of 640 gives a card of 600, and one of 800 or more
  // gives the full 720.
  const float width = std::min(kCardWidth, window.width - 40);
  const auto& list = offers();
  // Three paddings, 130 for the title and hint, a row for each offer, and the close button. Three
  // offers would need 96 + 130 + 360 + 84 = 670.
  const float height =
      kPadding * 3 + 130 + kRowHeight * static_cast<float>(list.size()) + kCloseButton.height;
  const engine::Vec2 origin{(window.width - width) / 2, (window.height - height) / 2};
  auto card = engine::LayerColor::create(
      {HostColors::kPanel.r, HostColors::kPanel.g, HostColors::kPanel.b, 255}, width, height);
  card->setPosition(origin);
  view->addChild(card);

  // The y axis points up, so top starts under the card's upper edge and is lowered past each part
  // as it is placed.
  float top = origin.y + height - kPadding;
  auto title = makeLabel("オファーウォール", 36);
  title->setPosition(window.width / 2, top - 22);
  view->addChild(title, 1);
  // A narrow window (a tall phone shape) gets smaller text and buttons.
  const bool narrow = width < 600;
  const float textSize = narrow ? 22 : 26;
  const engine::Size offerButton =
      narrow ? engine::Size{140, 64} : engine::Size{kOfferButton.width, kOfferButton.height};
  auto hint =
      makeLabel("オファーを達成するとコインがもらえます", narrow ? 20 : 24, width - 2 * kPadding,
                engine::TextHAlignment::Center, HostColors::kSecondary);
  hint->setPosition(window.width / 2, top - 84);
  view->addChild(hint, 1);
  top -= 130;

  auto menu = engine::Menu::create();
  menu->setHandlerPriority(engine::TouchPriority::kHostOverlayMenu);
  const float textLeft = origin.x + kPadding;
  // The three paddings are the left edge, the gap between text and button, and the right edge. A
  // 720 card leaves 720 - 96 - 190 = 434 for the text.
  const float textWidth = width - 3 * kPadding - offerButton.width;
  for (const Offer& offer : list) {
    const float rowMid = top - kRowHeight / 2;
    auto line = engine::LayerColor::create({220, 218, 210, 255}, width - 2 * kPadding, 2);
    line->setPosition(textLeft, top);
    view->addChild(line, 1);
    auto name = makeLabel(offer.description, textSize, textWidth, engine::TextHAlignment::Left);
    // Appended rather than "+" + ..., which GCC 12's -Wrestrict misreads at -O2.
    std::string rewardText = "+";
    rewardText += std::to_string(offer.quantity);
    rewardText += "coin";
    auto reward = makeLabel(rewardText, textSize, textWidth, engine::TextHAlignment::Left, kReward);
    // The description and its reward as one block, centred on the row.
    const float nameHeight = name->getContentSize().height;
    const float rewardHeight = reward->getContentSize().height;
    // The 6 is the gap between the two labels. If both are 30 high, the block is 66 and their
    // centres lie 18 above and 18 below the row's middle.
    const float block = nameHeight + 6 + rewardHeight;
    name->setPosition(textLeft + textWidth / 2, rowMid + block / 2 - nameHeight / 2);
    reward->setPosition(textLeft + textWidth / 2, rowMid - block / 2 + rewardHeight / 2);
    view->addChild(name, 1);
    view->addChild(reward, 1);
    const engine::Vec2 buttonAt{origin.x + width - kPadding - offerButton.width / 2, rowMid};
    // A done or pending offer gets a label in place of its button, so it cannot be claimed a
    // second time from the wall.
    if (offerDone(offer.item) || offerPending(offer.item)) {
      auto done = makeLabel(offerDone(offer.item) ? "達成済み" : "確認中", textSize, 0,
                            engine::TextHAlignment::Center, kDoneText);
      done->setPosition(buttonAt);
      view->addChild(done, 1);
    } else {
      // The offer is copied into the handler, while the placement is held weakly and may be gone
      // by the time of the tap.
      auto button = makeButton(offer.video ? "見る" : "達成する", offerButton, HostColors::kPrimary,
                               [this, offer, placement] {
                                 if (offer.video) {
                                   playVideo(offer, placement);
                                 } else {
                                   completeOffer(offer, placement);
                                 }
                               });
      button->setPosition(buttonAt);
      menu->addChild(button);
    }
    top -= kRowHeight;
  }
  auto closeButton = makeButton("閉じる", kCloseButton, HostColors::kSecondary,
                                [this, placement] { close(placement); });
  closeButton->setPosition(window.width / 2, origin.y + kPadding + kCloseButton.height / 2);
  menu->addChild(closeButton);
  // Under a video the wall takes no taps: the video on top owns them.
  menu->setEnabled(!video_.lock());
  view->addChild(menu, 2);
  // Kept for the other methods: playVideo switches this menu off and on, and rewardAnswered
  // compares the placement to see whether the wall on show is the one concerned.
  wallMenu_ = menu;
  wallPlacement_ = placement;
  return view;
}

// Builds a whole new wall from the current sets instead of changing the old one, so done_ and
// pending_ must be updated before the call. Does nothing when no view is up or the placement is
// gone.
void DesktopTapjoy::refreshWall(const std::weak_ptr<tapjoy::TJPlacement>& placement) {
  auto view = view_.lock();
  if (!view || !placement.lock()) return;
  // Read before the old wall is removed, since removal takes it from its parent. The parent then
  // keeps the new wall alive, as view_ is only a weak reference.
  auto parent = view->getParent();
  auto fresh = makeOfferWall(placement);
  view->removeFromParent();
  if (parent) parent->addChild(fresh, kViewZ);
  view_ = fresh;
}

void DesktopTapjoy::completeOffer(const Offer& offer,
                                  std::weak_ptr<tapjoy::TJPlacement> placement) {
  // The insert both tests and records: a second completion of the same offer finds it there and
  // stops, so it is logged and requested once.
  if (offerDone(offer.item) || !pending_.insert(offer.item).second) return;
  // Done only once the coin server has confirmed the payment; until then the log keeps it to
  // be asked for again, on this run or a later one.
  writeLog("offer completed\t" + offer.item);
  refreshWall(placement);
  auto p = placement.lock();
  auto listener = p ? p->listener() : nullptr;
  // Comes last, so that an answer given during this very call finds the offer pending and the new
  // wall in place.
  if (listener) listener->onRewardRequest(offer.item, offer.quantity);
}

void DesktopTapjoy::rewardAnswered(const tapjoy::TJPlacement& placement, const std::string& itemId,
                                   tapjoy::RewardOutcome outcome) {
  // An answer for an item that is not pending is ignored, which covers a repeated one. When no
  // answer came the offer stays pending, and present asks again the next time the wall is shown.
  if (!pending_.count(itemId) || outcome == tapjoy::RewardOutcome::kUnanswered) return;
  pending_.erase(itemId);
  if (outcome == tapjoy::RewardOutcome::kPaid) {
    done_.insert(itemId);
    writeLog("offer paid\t" + itemId);
  } else {
    // Refused (over a limit, say): the offer is offered again.
    writeLog("offer refused\t" + itemId);
  }
  // The wall on show, when it is this placement's, is made afresh with the offer's new state.
  if (wallPlacement_.lock().get() == &placement) refreshWall(wallPlacement_);
}

// Shows the video above the wall and, if it ran to the end, completes the offer. The listener
// hears of the start before the view exists, then of completion, if any, and last of the close.
void DesktopTapjoy::playVideo(const Offer& offer, std::weak_ptr<tapjoy::TJPlacement> placement) {
  engine::Node* overlay = engine_.director().getOverlay();
  if (!overlay) return;
  if (auto p = placement.lock()) {
    if (auto video = p->videoListener()) video->onVideoStart();
  }
  auto view = AdvertView::create(AdvertView::Kind::Video, offer.description, options_.videoSeconds,
                                 [this, offer, placement](bool completed) {
                                   if (auto v = video_.lock()) v->removeFromParent();
                                   // Must be empty before completeOffer below, because
                                   // makeOfferWall leaves the new wall's menu disabled while a
                                   // video is up.
                                   video_.reset();
                                   if (auto menu = wallMenu_.lock()) menu->setEnabled(true);
                                   auto p = placement.lock();
                                   auto video = p ? p->videoListener() : nullptr;
                                   if (video && completed) video->onVideoComplete();
                                   if (video) video->onVideoClose();
                                   // An aborted video stops short of this, so the offer keeps its
                                   // button and can be tried again.
                                   if (completed) completeOffer(offer, placement);
                                 });
  if (auto menu = wallMenu_.lock()) menu->setEnabled(false);
  // One level above the wall, which stays visible in the tree beneath it.
  overlay->addChild(view, kViewZ + 1);
  video_ = view;
}

// Opens a placement by a short word, "offerwall" or "promotion"; any other word returns false and
// shows nothing. It goes through the game's own controller and not straight to showContent. True
// means only that the controller was asked, not that content appeared.
bool DesktopTapjoy::showDemo(std::string_view which) {
  engine::Engine* engine = engine::Engine::currentOrNull();
  engine::Node* scene = engine ? engine->director().getRunningScene() : nullptr;
  const char* name = which == "offerwall"   ? kOfferWall
                     : which == "promotion" ? kPromotion
                                            : nullptr;
  if (!name) return false;
  TapjoyCtrl::sharedInstance()->ShowPlacement(name, scene, nullptr);
  return true;
}

}  // namespace desktop
