/*
 * Checks how menu buttons answer touches: press and release, disabled and hidden states, priority
 * against other handlers, and callbacks whose objects disappear. The fixture runs a scene holding
 * one popup with a 60 x 60 button centred at (400, 500) and tagged 7. A fired button appends its
 * sender's tag to the popup's vector, so the tests send touches through the harness and then look
 * at that vector.
 */
#include "engine/nodes/Menu.h"

#include <gtest/gtest.h>

#include "engine/actions/Actions.h"
#include "engine/nodes/Sprite.h"
#include "engine/touch/Touch.h"
#include "engine/touch/TouchDispatcher.h"
#include "tests/support/GameHarness.h"

using namespace engine;
using testing_support::GameHarness;

namespace {

// A popup of the usual shape: one button whose pressed image is the same picture tinted.
class Popup : public Layer {
 public:
  std::vector<int> pressed;
  std::shared_ptr<Menu> menu;
  std::shared_ptr<MenuItem> item;

  void build(const SpriteFramePtr& frame, Vec2 at, int tag) {
    auto normal = Sprite::createWithSpriteFrame(frame);
    auto down = Sprite::createWithSpriteFrame(frame);
    down->setColor({120, 120, 120});
    item = MenuItem::create(normal, down, this, &Popup::menuCallBack);
    item->setPosition(at);
    item->setTag(tag);
    menu = Menu::create(item);
    addChild(menu);
  }
  void menuCallBack(MenuItem& sender) { pressed.push_back(sender.getTag()); }
};

// A screen that takes touches anywhere at -1 and records what reaches it.
class Screen : public Layer {
 public:
  // Counts each touch offered to this layer, whether or not it is then claimed.
  int began = 0;
  bool claim = true;
  bool onTouchBegan(const Touch&) override {
    ++began;
    return claim;
  }
};

struct MenuTest : ::testing::Test {
  GameHarness h;
  std::shared_ptr<Scene> scene = Scene::create();
  std::shared_ptr<Popup> popup = std::make_shared<Popup>();
  const Vec2 at{400, 500};

  void SetUp() override {
    popup->build(h.addSpriteFrame("pb_close.png", 60, 60), at, 7);
    scene->addChild(popup);
    h.runScene(scene);
  }
};

}  // namespace

TEST_F(MenuTest, TapFiresWithTheSenderAndPressedImageShowsWhileHeld) {
  h.touchDown(at);
  EXPECT_TRUE(popup->item->isSelected());
  EXPECT_FALSE(popup->item->getNormalImage()->isVisible());
  EXPECT_TRUE(popup->item->getSelectedImage()->isVisible());
  EXPECT_EQ(popup->item->getSelectedImage()->getColor(), (Color3B{120, 120, 120}));
  EXPECT_TRUE(popup->pressed.empty()) << "fires on release, not on press";
  h.touchUp(at);
  EXPECT_EQ(popup->pressed, std::vector<int>{7});
  EXPECT_TRUE(popup->item->getNormalImage()->isVisible());
}

TEST_F(MenuTest, ReleasingOutsideTheButtonDoesNotFire) {
  h.touchDown(at);
  // The button reaches 30 from its centre, so 100 to the right is well outside and deselects it
  // while the finger is still down.
  h.touchMove(at + Vec2{100, 0});
  EXPECT_FALSE(popup->item->isSelected());
  h.touchUp(at + Vec2{100, 0});
  EXPECT_TRUE(popup->pressed.empty());
  // Moving back onto it before lifting fires after all.
  h.touchDown(at);
  h.touchMove(at + Vec2{100, 0});
  // An offset of (10, 10) is inside again, so the release counts although the finger left in
  // between.
  h.touchMove(at + Vec2{10, 10});
  h.touchUp(at + Vec2{10, 10});
  EXPECT_EQ(popup->pressed.size(), 1u);
}

TEST_F(MenuTest, NoTouchForDisabledOrHiddenButtons) {
  struct Case {
    const char* what;
    std::function<void(Popup&)> make;
  };
  const Case cases[] = {
      {"menu disabled", [](Popup& p) { p.menu->setEnabled(false); }},
      {"item disabled", [](Popup& p) { p.item->setEnabled(false); }},
      {"menu hidden", [](Popup& p) { p.menu->setVisible(false); }},
      {"parent hidden", [](Popup& p) { p.setVisible(false); }},
      {"item hidden", [](Popup& p) { p.item->setVisible(false); }},
  };
  // The vector is not cleared between cases, so one wrong press also fails the cases after it.
  // Every switch a case may have turned off is restored before the next, and the last tap shows
  // that the switches, not the position, kept the button quiet.
  for (const Case& c : cases) {
    c.make(*popup);
    h.tap(at);
    EXPECT_TRUE(popup->pressed.empty()) << c.what;
    popup->setVisible(true);
    popup->menu->setVisible(true);
    popup->menu->setEnabled(true);
    popup->item->setVisible(true);
    popup->item->setEnabled(true);
  }
  h.tap(at);
  EXPECT_EQ(popup->pressed.size(), 1u) << "all restored";
}

TEST_F(MenuTest, ButtonsBecomeActiveOnlyAfterTheShowSequenceRan) {
  // Built hidden and disabled; opening runs: show, then enable.
  popup->setVisible(false);
  popup->menu->setEnabled(false);
  popup->runAction(sequence(show(), call([this] { popup->menu->setEnabled(true); })));
  // The sequence has not run yet at this point, so the popup is still hidden; the single frame
  // below is enough for both of its steps.
  h.tap(at);
  EXPECT_TRUE(popup->pressed.empty());
  h.advanceFrames(1);
  h.tap(at);
  EXPECT_EQ(popup->pressed.size(), 1u);
}

TEST_F(MenuTest, MenusAreAskedBeforeScreenHandlers) {
  auto screen = std::make_shared<Screen>();
  scene->addChild(screen, -1);
  // Registered after the menu, and still asked after it.
  screen->registerTouchHandler(TouchPriority::kScreen, true);
  h.tap(at);
  EXPECT_EQ(popup->pressed.size(), 1u);
  EXPECT_EQ(screen->began, 0) << "the menu swallowed the touch";
  // This point is off the button, so the menu leaves the touch alone and it goes on to the screen.
  h.tap({10, 10});
  EXPECT_EQ(screen->began, 1);
}

TEST_F(MenuTest, APopupRemovingItselfInsideItsCallbackIsSafe) {
  std::weak_ptr<Node> weak = popup;
  popup->item->setCallback([](MenuItem& sender) {
    sender.getParent()->getParent()->removeFromParent();  // item -> menu -> popup
  });
  // Drops the fixture's own reference, so the scene graph is what keeps the popup alive. Removing
  // it in the callback then lets it go while the tap is still being delivered, and the weak
  // pointer shows it gone once the tap returns.
  popup.reset();
  h.tap(at);
  EXPECT_TRUE(weak.expired());
  h.advanceFrames(1);
}

TEST_F(MenuTest, ACallbackBoundToATargetNeverRunsAfterTheTargetIsGone) {
  auto target = std::make_shared<Popup>();
  auto item = popup->item;
  // Replaces the callback made in build(). The empty vector below therefore also shows that the
  // item did not fall back to the fixture's popup once the new target had died.
  item->setTarget(target.get(), &Popup::menuCallBack);
  target.reset();
  h.tap(at);  // nothing to call, nothing crashes
  EXPECT_TRUE(popup->pressed.empty());
}

TEST_F(MenuTest, ScaledItemsAreHitOnTheirScaledArea) {
  popup->item->setScale(0.5f);  // 30 x 30 around the centre
  // Unscaled, the button would reach 30 and this tap would hit; at half scale it reaches 15, so 20
  // misses while 14 on both axes below hits.
  h.tap(at + Vec2{20, 0});
  EXPECT_TRUE(popup->pressed.empty());
  h.tap(at + Vec2{14, 14});
  EXPECT_EQ(popup->pressed.size(), 1u);
}

TEST_F(MenuTest, AHostDialogOverTheGameTakesEveryTouchButItsOwnButtonsWork) {
  auto modal = std::make_shared<Screen>();
  scene->addChild(modal);
  // Claims every touch offered to it, which is what shields the game's button underneath.
  modal->registerTouchHandler(TouchPriority::kHostOverlay, true);
  auto frame = h.addSpriteFrame("ok.png", 80, 40);
  int ok = 0;
  auto button = MenuItem::create(Sprite::createWithSpriteFrame(frame), Sprite::create(),
                                 [&](MenuItem&) { ++ok; });
  button->setPosition(100, 100);
  auto dialogMenu = Menu::create(button);
  // The dialog's menu has to be asked before the modal layer's own handler; otherwise that handler
  // would swallow the tap meant for the button.
  dialogMenu->setHandlerPriority(TouchPriority::kHostOverlayMenu);
  modal->addChild(dialogMenu);

  h.tap(at);  // the game's button under the dialog
  EXPECT_TRUE(popup->pressed.empty());
  EXPECT_EQ(modal->began, 1);
  h.tap({100, 100});
  EXPECT_EQ(ok, 1);
}
