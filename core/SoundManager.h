#pragma once

#include <string>

// The game's sounds over the engine's audio: music from "Sounds/bgm/", effects from
// "Sounds/se/", and the fixed effects every screen uses. Its one state is whether the game is in
// the background, where no music may sound whoever asks for it.
class SoundManager {
 public:
  static void playMusic(const std::string& name);
  // Resumes the music when the engine has it playing or paused, else starts the named track.
  static void resumeMusic(const std::string& name);
  static void pauseMusic();
  static void stopMusic();
  static unsigned int playEffect(const std::string& name);
  static void preload() {}

  // The game leaves the screen: whatever music sounds (a stage's or a narration's) is paused.
  static void enterBackground();
  // Back on screen: resumes the music paused by enterBackground, or started while away; music a
  // scene had paused or stopped stays as it was.
  static void enterForeground();
  // A new run of the game starts on screen.
  static void forgetBackground();

  static void playButton() { playEffect("btn.mp3"); }
  static void playEvolution() { playEffect("evolution.mp3"); }
  static void playEvolutionEnd() { playEffect("evolution_end.mp3"); }
  static void playExpBig() { playEffect("se_exp_l_A.mp3"); }
};
