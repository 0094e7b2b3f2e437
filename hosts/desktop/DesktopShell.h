#pragma once

#include <functional>
#include <memory>

#include "engine/base/Application.h"
#include "engine/base/Engine.h"
#include "engine/content/ResourcePaths.h"
#include "engine/media/AudioEngine.h"
#include "hosts/desktop/DesktopOptions.h"

union SDL_Event;

namespace desktop {

// Sees the window's events before the game; true keeps an input event from it.
using EventFilter = std::function<bool(const SDL_Event& event)>;

// What the shell hands the application it starts. Everything lives until the application is
// destroyed.
struct DesktopContext {
  engine::Engine& engine;
  // The process's resource paths (engine::fileUtils()): the data folder with the one search
  // path "Images"; fonts and pictures resolve through it.
  engine::ResourcePaths& paths;
  engine::AudioEngine& audio;
  const DesktopOptions& options;
  // Ends the run after the current frame.
  std::function<void()> quit;
  // Installs a filter on the window's events (the desktop host's dialogs); kept for the window
  // once it opens, ignored when headless.
  std::function<void(EventFilter filter)> setEventFilter;
};

using ApplicationFactory =
    std::function<std::unique_ptr<engine::Application>(DesktopContext& context)>;

// Runs `lumetide` as the options say: a window, or headless frames; then the screenshot.
// Returns the process's exit code.
// An installed game (see InstalledLayout) uses its installed store key and, without --server,
// starts its own coin server for the run.
int runDesktop(const DesktopOptions& given, const ApplicationFactory& makeApplication);

}  // namespace desktop
