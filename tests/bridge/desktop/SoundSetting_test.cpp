/*
 * Checks the volume and mute keys against a recording audio engine, so the levels can be read back
 * without sound. A key event or a direct press changes a level from 0 to 10 or the mute; the new
 * state goes to the audio engine, to the settings store and to a short banner on the overlay. A
 * setting reads the store when it is made, so making another one on the same store acts as the
 * next start. Muting sets both outputs to zero but leaves the levels alone.
 */
#include "hosts/desktop/host/SoundSetting.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/director/Director.h"
#include "engine/media/RecordingAudioEngine.h"
#include "engine/nodes/Node.h"
#include "engine/storage/SettingsStore.h"
#include "engine/text/Label.h"
#include "tests/support/GameHarness.h"

namespace {

using desktop::SoundSetting;
using Key = SoundSetting::Key;

// The rest of the event is zeroed, so a handler sees only the type, key, modifiers and repeat
// count given here.
SDL_Event keyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  event.key.keysym.mod = mod;
  event.key.repeat = repeat;
  return event;
}

// Holds the store, the audio engine and the overlay, which outlive the settings that the tests
// create as locals.
class SoundSettingTest : public ::testing::Test {
 protected:
  SoundSettingTest() {
    // The overlay takes the window's size, as it is where the banner is shown.
    overlay->setContentSize(game.director().getWinSize());
    game.director().setOverlay(overlay);
  }
  // Runs before the members are destroyed, so the director lets go of the overlay while both still
  // exist.
  ~SoundSettingTest() override { game.director().setOverlay(nullptr); }

  std::unique_ptr<SoundSetting> makeSetting() {
    auto setting = std::make_unique<SoundSetting>(game.settings(), audio);
    // Passes a plain pointer; the fixture keeps the overlay alive for as long as the setting is in
    // use.
    setting->showOn(overlay.get());
    return setting;
  }
  // Gives the banner's first label among its direct children, or an empty string when there is no
  // banner or no label in it.
  std::string bannerText(const SoundSetting& setting) {
    engine::Node* banner = setting.banner();
    if (!banner) return {};
    for (const auto& child : banner->getChildren()) {
      if (auto* label = dynamic_cast<engine::Label*>(child.get())) return label->getString();
    }
    return {};
  }

  testing_support::GameHarness game;
  engine::RecordingAudioEngine audio;
  std::shared_ptr<engine::Node> overlay = engine::Node::create();
};

TEST_F(SoundSettingTest, StartsAtItsDefaultsOnAFreshStore) {
  auto setting = makeSetting();
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 1.0f) << "as mixed";
  EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 1.0f);
  EXPECT_FALSE(setting->muted());
  EXPECT_EQ(setting->banner(), nullptr) << "shown only when it changes";
}

TEST_F(SoundSettingTest, KeysChangeTheVolumesWithinTheirRange) {
  struct Case {
    SDL_Keycode key;
    int music, effects;
  };
  auto setting = makeSetting();
  // The rows build on each other: music goes 10, 9, 8, 9, 10 and then stays at 10, after which
  // effects go to 9, back to 10 and stay there. Changing the order changes the expected numbers.
  for (const Case& c :
       {Case{SDLK_MINUS, 9, 10}, Case{SDLK_KP_MINUS, 8, 10}, Case{SDLK_EQUALS, 9, 10},
        Case{SDLK_KP_PLUS, 10, 10}, Case{SDLK_PLUS, 10, 10}, Case{SDLK_LEFTBRACKET, 10, 9},
        Case{SDLK_RIGHTBRACKET, 10, 10}, Case{SDLK_RIGHTBRACKET, 10, 10}}) {
    SCOPED_TRACE(SDL_GetKeyName(c.key));
    // The key counts as handled even when the level is already at its end and nothing moves.
    EXPECT_TRUE(setting->handleSdlEvent(keyDown(c.key)));
    EXPECT_EQ(setting->music(), c.music);
    EXPECT_EQ(setting->effects(), c.effects);
    EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), static_cast<float>(c.music) / 10);
    EXPECT_FLOAT_EQ(audio.getEffectsVolume(), static_cast<float>(c.effects) / 10);
  }
  // Twelve presses from 10 are two more than needed, so the level must stop at 0 and not go below
  // it.
  for (int i = 0; i < 12; ++i) setting->press(Key::MusicDown);
  EXPECT_EQ(setting->music(), 0);
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.0f);
  EXPECT_EQ(bannerText(*setting), "音楽 0%・効果音 100%");
}

TEST_F(SoundSettingTest, TheMuteKeySilencesBothAndBringsThemBack) {
  auto setting = makeSetting();
  // Makes the two levels differ (music 10, effects 9), so that restoring both to one value would
  // be noticed.
  setting->press(Key::EffectsDown);
  EXPECT_TRUE(setting->handleSdlEvent(keyDown(SDLK_m)));
  EXPECT_TRUE(setting->muted());
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.0f);
  EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 0.0f);
  EXPECT_EQ(bannerText(*setting), "消音中（Mで音を出す）");
  // A held key repeats: the mute must not flicker with it.
  EXPECT_TRUE(setting->handleSdlEvent(keyDown(SDLK_m, KMOD_NONE, 1)));
  EXPECT_TRUE(setting->muted());
  EXPECT_TRUE(setting->handleSdlEvent(keyDown(SDLK_m)));
  EXPECT_FALSE(setting->muted());
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 1.0f);
  EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 0.9f) << "the levels were kept through the mute";

  // Turning a volume while muted is asking to hear it.
  setting->press(Key::Mute);
  // One press does both: it lifts the mute and lowers the music from 10 to 9.
  setting->press(Key::MusicDown);
  EXPECT_FALSE(setting->muted());
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.9f);
}

TEST_F(SoundSettingTest, OtherKeysAndShortcutsAreLeftToTheGame) {
  auto setting = makeSetting();
  EXPECT_FALSE(setting->handleSdlEvent(keyDown(SDLK_ESCAPE)));
  EXPECT_FALSE(setting->handleSdlEvent(keyDown(SDLK_a)));
  // The same key as the mute but with Ctrl held, so it is not taken.
  EXPECT_FALSE(setting->handleSdlEvent(keyDown(SDLK_m, KMOD_LCTRL)));
  SDL_Event up = keyDown(SDLK_m);
  // Only the press counts; if the release did too, one tap would mute and unmute again.
  up.type = SDL_KEYUP;
  EXPECT_FALSE(setting->handleSdlEvent(up));
  EXPECT_FALSE(setting->muted());
  EXPECT_EQ(setting->banner(), nullptr);
}

TEST_F(SoundSettingTest, IsSavedUnderItsOwnKeysAndRestoredOnTheNextStart) {
  {
    auto setting = makeSetting();
    setting->press(Key::MusicDown);
    setting->press(Key::MusicDown);
    setting->press(Key::EffectsDown);
    setting->press(Key::Mute);
  }
  game.reopenSettings();  // the next start of the game reads the file again
  engine::SettingsStore& store = game.settings();
  EXPECT_EQ(store.getInt(SoundSetting::kMusicKey), 8);
  EXPECT_EQ(store.getInt(SoundSetting::kEffectsKey), 9);
  EXPECT_TRUE(store.getBool(SoundSetting::kMutedKey));

  // Sets the engine back to full volume, so the zero below must come from the restored mute and
  // not from the earlier run.
  audio.setBackgroundMusicVolume(1);
  audio.setEffectsVolume(1);
  auto restored = makeSetting();
  EXPECT_EQ(restored->music(), 8);
  EXPECT_EQ(restored->effects(), 9);
  EXPECT_TRUE(restored->muted());
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.0f);
  restored->press(Key::Mute);
  // Lifting the restored mute brings out the saved levels, 8 and 9 of 10.
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.8f);
  EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 0.9f);
}

TEST_F(SoundSettingTest, AStoredValueOutOfRangeIsBroughtWithinIt) {
  // Values the keys cannot reach, one above the range and one below: 99 becomes the top step and
  // -4 becomes 0.
  game.settings().setInt(SoundSetting::kMusicKey, 99);
  game.settings().setInt(SoundSetting::kEffectsKey, -4);
  auto setting = makeSetting();
  EXPECT_EQ(setting->music(), SoundSetting::kSteps);
  EXPECT_EQ(setting->effects(), 0);
  EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 1.0f);
  EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 0.0f);
}

// Times the banner from the last press, not the first. It is still up one second after the second
// press and gone after two, so it lasts longer than one second and two at most.
TEST_F(SoundSettingTest, TheBannerShowsForAMomentThenGoes) {
  auto setting = makeSetting();
  setting->press(Key::MusicDown);
  ASSERT_NE(setting->banner(), nullptr);
  EXPECT_EQ(bannerText(*setting), "音楽 90%・効果音 100%");
  game.advanceSeconds(1.0);
  setting->press(Key::MusicDown);  // a second press keeps it up for another moment
  game.advanceSeconds(1.0);
  EXPECT_NE(setting->banner(), nullptr);
  EXPECT_EQ(bannerText(*setting), "音楽 80%・効果音 100%");
  game.advanceSeconds(1.0);
  EXPECT_EQ(setting->banner(), nullptr);
}

}  // namespace
