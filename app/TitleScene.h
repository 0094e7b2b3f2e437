#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/nodes/Layer.h"
#include "engine/nodes/Scene.h"
#include "story/NarrationLayer.h"
#include "ui/HelpLayer.h"

// The first scene. Building it runs the saved-state passes, loads the picture sheet and creates
// the advertising views; then it waits for "GAMESTART". On a first run it walks the player
// through the opening (the narration, the name, the help pages, the launch placement) and goes
// on to the main scene; later starts show a blinking touch prompt and go on at the first tap.
// The opening steps still to show are saved as "OPENNINGFLAG" bits, so an opening cut short
// by closing the app resumes at its first unfinished step.
class TitleScene : public engine::Layer {
 public:
  // Bits of "OPENNINGFLAG".
  static constexpr int kNarrationBit = 1;
  static constexpr int kNameBit = 2;
  static constexpr int kHelpBit = 4;
  static constexpr int kTouchStartTag = 5;
  static constexpr int kTouchStartZ = 100;
  static constexpr float kTouchStartBelowCentre = 150;
  static constexpr int kTouchStartBlinks = 20;
  static constexpr double kTouchStartBlinkSeconds = 30;
  // Between an answer (the servers, the name, the placement) and the step it leads to.
  static constexpr float kStepDelay = 0.2f;
  static constexpr double kStartFadeSeconds = 0.5;

  static std::shared_ptr<engine::Scene> scene();
  static std::shared_ptr<TitleScene> create();
  TitleScene();

  void initialize();
  void AppStart();
  void ShowNameInputView();
  void CloseNameLayer();
  void ShowAppLaunchPlacement();
  void StartGame();
  void showTouchStart();
  void removeTouchStart();

  void observerAppStart();
  void observerCloseNarration();
  void observerCloseInput(const std::optional<std::string>& name);
  void observerCloseHelp();

  void onEnter() override;
  void onExit() override;
  bool onTouchBegan(const engine::Touch& touch) override;
  void onBackKey() override;
  // Escape during the opening's steps leaves them be.
  void onEscapeKey() override;

  // For tests and the shell.
  int openingFlags() const { return openingFlags_; }
  bool isStarting() const { return isStarting_; }
  NarrationLayer* narrationLayer() const { return narrationLayer_.get(); }
  HelpLayer* helpLayer() const { return helpLayer_.get(); }

 private:
  void build();
  // Runs `start` once the main screen's pictures are in (at once on a host that has them all),
  // while this scene still lives.
  void whenGameReady(std::function<void()> start);
  void openHelp();
  // Clears an opening bit and saves the rest; nothing is written when it was already clear.
  void finishStep(int bit);

  bool isStarting_ = false;
  int openingFlags_ = 0;
  std::shared_ptr<NarrationLayer> narrationLayer_;
  std::shared_ptr<HelpLayer> helpLayer_;
  // None when the host's input was dismissed without a name.
  std::optional<std::string> inputName_;
};
