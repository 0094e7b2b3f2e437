#pragma once

#include <string>

// The game's sounds over the engine's audio: music from "Sounds/bgm/", effects from
// "Sounds/se/", and the fixed effects every screen uses. Keeps no state.
class SoundManager {
 public:
  static void playMusic(const std::string& name);
  // Resumes the music when the engine has it playing or paused, else starts the named track.
  static void resumeMusic(const std::string& name);
  static void pauseMusic();
  static void stopMusic();
  static unsigned int playEffect(const std::string& name);
  static void preload() {}

  static void playButton() { playEffect("btn.mp3"); }
  static void playEvolution() { playEffect("evolution.mp3"); }
  static void playEvolutionEnd() { playEffect("evolution_end.mp3"); }
  static void playExpBig() { playEffect("se_exp_l_A.mp3"); }
};
