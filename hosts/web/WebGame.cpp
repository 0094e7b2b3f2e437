#include "hosts/web/WebGame.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/GameApplication.h"
#include "bridge/HostCallbacks.h"
#include "engine/backends/gles/GlesRenderer.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/content/FileUtils.h"
#include "engine/director/Director.h"
#include "engine/media/ImageDecoder.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/UserSettings.h"
#include "engine/text/FontLibrary.h"
#include "engine/touch/TouchDispatcher.h"
#include "hosts/desktop/tapjoy/DesktopTapjoy.h"
#include "hosts/web/WebAudioEngine.h"
#include "hosts/web/WebHost.h"
#include "hosts/web/WebSave.h"
#include "server/HttpConnection.h"
#include "server/VcManager.h"
#include "tapjoy/TapjoyCtrl.h"

// clang-format off
// The page's own address (scheme, host and port): the coin server that serves the page.
EM_JS(char*, lumetide_page_origin, (), {
  return lumetideNewUTF8(window.location.origin);
});
// Says in the page why the game does not run, in place of the canvas.
EM_JS(void, lumetide_show_stop, (const char* text), {
  if (Module.lumetideShowStop) Module.lumetideShowStop(UTF8ToString(text));
});
// The first frame is drawn: the page takes its loading screen away.
EM_JS(void, lumetide_first_frame, (), {
  if (Module.lumetideFirstFrame) Module.lumetideFirstFrame();
});
// clang-format on

namespace web {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kTag = "web";
// Where the page's file system holds the content and the saved game (see js/startup.js).
constexpr const char* kDataRoot = "/data";
// What the platform posts when a new context has had its textures uploaded again.
constexpr const char* kComeToForeground = "event_come_to_foreground";

WebGame* g_game = nullptr;

const char* levelName(engine::LogLevel level) {
  switch (level) {
    case engine::LogLevel::Debug:
      return "D";
    case engine::LogLevel::Info:
      return "I";
    case engine::LogLevel::Warning:
      return "W";
    case engine::LogLevel::Error:
      return "E";
  }
  return "?";
}

// The browser's console gets every line (stderr is its warning stream).
void logToConsole(engine::LogLevel level, std::string_view tag, std::string_view message) {
  std::fprintf(stderr, "%s/lumetide: [%.*s] %.*s\n", levelName(level), static_cast<int>(tag.size()),
               tag.data(), static_cast<int>(message.size()), message.data());
}

}  // namespace

WebGame::WebGame() = default;

WebGame::~WebGame() {
  AppBase::HostCallbacks::setAppFinishedHandler({});
  TapjoyCtrl::purgeSharedInstance();
  HttpConnection::resetSharedClient();
}

bool WebGame::start() {
  if (g_game != nullptr) return true;
  engine::setLogSink(logToConsole);
  // The saved game: the tab holds the save or another tab of the game does (js/startup.js).
  auto store = std::make_unique<engine::SettingsStore>(saveFolder());
  if (store->heldByAnotherGame()) {
    lumetide_show_stop(
        "ルメタイドは別のタブで開いています。\nそのタブで遊ぶか、閉じてからこのページを読み込み直し"
        "てください。");
    return false;
  }
  engine::installUserSettings(std::move(store));
  // Never destroyed: the page calls in until it is closed.
  g_game = new WebGame;
  if (!g_game->launch()) {
    lumetide_show_stop("ゲームを始められませんでした。ページを読み込み直してください。");
    return false;
  }
  emscripten_set_main_loop([] { g_game->frame(); }, 0, false);
  return true;
}

bool WebGame::launch() {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 1;
  attributes.minorVersion = 0;
  attributes.alpha = false;
  attributes.depth = false;
  attributes.stencil = false;
  attributes.antialias = false;
  attributes.premultipliedAlpha = false;
  attributes.preserveDrawingBuffer = false;
  context_ = static_cast<int>(emscripten_webgl_create_context(kCanvas, &attributes));
  if (context_ <= 0) {
    engine::log(engine::LogLevel::Error, kTag, "the browser gave no WebGL context");
    return false;
  }
  emscripten_webgl_make_context_current(context_);

  engine_ = std::make_unique<engine::Engine>();
  engine::ResourcePaths& paths = engine::fileUtils();
  paths.setDataRoot(kDataRoot);
  paths.setSearchPaths({"Images"});
  engine::FontLibrary::shared().setResourcePaths(paths);
  engine::installImageLoader(engine_->textureCache(), paths);
  audio_ = std::make_unique<WebAudioEngine>();
  engine::AudioEngine::install(audio_.get());

  host_ = std::make_unique<WebHost>(*engine_);
  desktop::DesktopTapjoy::Options tapjoy;
  tapjoy_ = std::make_unique<desktop::DesktopTapjoy>(*engine_, tapjoy);
  char* origin = lumetide_page_origin();
  VcManager::SetServerBaseUrl(origin);
  std::free(origin);
  host_->attach();
  tapjoy_->attach();
  // The page cannot close itself: leaving the game shows the stop screen.
  AppBase::HostCallbacks::setAppFinishedHandler([] {
    emscripten_cancel_main_loop();
    lumetide_show_stop("ルメタイドを終了しました。続けるにはページを読み込み直してください。");
  });

  renderer_ = std::make_unique<engine::GlesRenderer>();
  resizeCanvas();
  engine_->director().setFrameSize(
      {static_cast<float>(canvasWidth_), static_cast<float>(canvasHeight_)});
  application_ = std::make_unique<GameApplication>();
  if (!application_->applicationDidFinishLaunching()) {
    engine::log(engine::LogLevel::Error, kTag, "the game could not start");
    return false;
  }
  // Connects at once, as the phone does when the coin manager first runs.
  TapjoyCtrl::sharedInstance();
  launched_ = true;
  installInput();
  return true;
}

void WebGame::resizeCanvas() {
  double cssWidth = 0;
  double cssHeight = 0;
  emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
  pixelRatio_ = std::max(0.5, emscripten_get_device_pixel_ratio());
  const int width = std::max(1, static_cast<int>(std::lround(cssWidth * pixelRatio_)));
  const int height = std::max(1, static_cast<int>(std::lround(cssHeight * pixelRatio_)));
  if (width == canvasWidth_ && height == canvasHeight_) return;
  canvasWidth_ = width;
  canvasHeight_ = height;
  emscripten_set_canvas_element_size(kCanvas, width, height);
  // The scenes are laid out once: a resized or turned page shows the same design area.
  if (launched_) {
    engine_->director().fitFrameSize({static_cast<float>(width), static_cast<float>(height)});
  }
}

void WebGame::frame() {
  if (contextLost_) return;
  // The canvas follows the page's layout (a resize, a rotation, a zoom).
  resizeCanvas();
  const double now = emscripten_get_now();
  engine::Director& director = engine_->director();
  const double interval = director.getAnimationInterval();
  double dt = interval;
  if (lastFrameMs_) {
    dt = std::clamp((now - *lastFrameMs_) / 1000.0, 0.0, kLongestStep);
    // Frames come at the display's interval give or take jitter: a step that close counts as
    // exactly one interval, so timers stay exact to the frame, as on the desktop.
    if (std::abs(dt - interval) < kFrameJitter) dt = interval;
  }
  const bool first = !lastFrameMs_;
  lastFrameMs_ = now;
  director.mainLoop(dt);
  renderer_->drawFrame(director.lastFrame(), director.getFrameTransform(),
                       director.getBackgroundColor());
  if (first) lumetide_first_frame();
}

engine::Vec2 WebGame::toDesign(double cssX, double cssY) const {
  return engine_->director().convertFramePointToDesign(
      {static_cast<float>(cssX * pixelRatio_), static_cast<float>(cssY * pixelRatio_)});
}

void WebGame::setVisible(bool visible) {
  if (visible == !hidden_) return;
  hidden_ = !visible;
  if (hidden_) {
    engine_->touchDispatcher().cancelAllTouches();
    application_->applicationDidEnterBackground();
    audio_->setPageHidden(true);
    flushSaveToDisk();
  } else {
    // The time away is no frame step.
    lastFrameMs_.reset();
    audio_->setPageHidden(false);
    application_->applicationWillEnterForeground();
  }
}

void WebGame::installInput() {
  // Every touch point the event changed, in CSS pixels of the canvas.
  const auto touch = [](int type, const EmscriptenTouchEvent* event, void*) -> EM_BOOL {
    WebGame& game = *g_game;
    game.audio_->unlock();
    engine::TouchDispatcher& touches = game.engine_->touchDispatcher();
    for (int i = 0; i < event->numTouches; ++i) {
      const EmscriptenTouchPoint& point = event->touches[i];
      if (!point.isChanged) continue;
      const int id = static_cast<int>(point.identifier);
      const engine::Vec2 at =
          game.toDesign(static_cast<double>(point.targetX), static_cast<double>(point.targetY));
      switch (type) {
        case EMSCRIPTEN_EVENT_TOUCHSTART:
          if (!game.hidden_) touches.touchBegan(id, at);
          break;
        case EMSCRIPTEN_EVENT_TOUCHMOVE:
          if (!game.hidden_) touches.touchMoved(id, at);
          break;
        case EMSCRIPTEN_EVENT_TOUCHEND:
          if (!game.hidden_) touches.touchEnded(id, at);
          break;
        default:
          touches.touchCancelled(id, at);
          break;
      }
    }
    // Taken: no scrolling, zooming or emulated mouse events behind the game's back.
    return EM_TRUE;
  };
  emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, touch);
  emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, touch);
  emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, touch);
  emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, touch);

  // The mouse is one finger, with an id no touch point uses.
  constexpr int kMouseTouch = -1;
  const auto mouse = [](int type, const EmscriptenMouseEvent* event, void*) -> EM_BOOL {
    WebGame& game = *g_game;
    if (event->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    game.audio_->unlock();
    engine::TouchDispatcher& touches = game.engine_->touchDispatcher();
    const engine::Vec2 at =
        game.toDesign(static_cast<double>(event->targetX), static_cast<double>(event->targetY));
    if (game.hidden_) return EM_TRUE;
    switch (type) {
      case EMSCRIPTEN_EVENT_MOUSEDOWN:
        game.mouseDown_ = true;
        touches.touchBegan(kMouseTouch, at);
        break;
      case EMSCRIPTEN_EVENT_MOUSEMOVE:
        if (game.mouseDown_) touches.touchMoved(kMouseTouch, at);
        break;
      case EMSCRIPTEN_EVENT_MOUSEUP:
        if (!game.mouseDown_) break;
        game.mouseDown_ = false;
        touches.touchEnded(kMouseTouch, at);
        break;
      default:
        break;
    }
    return EM_TRUE;
  };
  emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, mouse);
  // Moves and releases outside the canvas still end the press.
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, mouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, mouse);

  // Escape is the phone's back key. Keys typed into the page's own fields are theirs.
  emscripten_set_keydown_callback(
      EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE,
      [](int, const EmscriptenKeyboardEvent* event, void*) -> EM_BOOL {
        WebGame& game = *g_game;
        if (std::string_view(event->key) != "Escape" || game.hidden_) return EM_FALSE;
        if (game.host_->pageDialogOpen()) return EM_FALSE;
        game.audio_->unlock();
        if (!game.host_->keyPressed(desktop::DesktopHost::Key::Escape)) {
          game.engine_->touchDispatcher().backKeyPressed();
        }
        return EM_TRUE;
      });

  emscripten_set_visibilitychange_callback(
      nullptr, EM_FALSE, [](int, const EmscriptenVisibilityChangeEvent* event, void*) -> EM_BOOL {
        g_game->setVisible(!event->hidden);
        return EM_FALSE;
      });
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE,
                                 [](int, const EmscriptenUiEvent*, void*) -> EM_BOOL {
                                   g_game->resizeCanvas();
                                   return EM_FALSE;
                                 });

  // A lost context takes every GL name with it; the restored one uploads everything again.
  emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_FALSE,
                                           [](int, const void*, void*) -> EM_BOOL {
                                             g_game->contextLost_ = true;
                                             g_game->renderer_->forgetGpuObjects();
                                             return EM_TRUE;
                                           });
  emscripten_set_webglcontextrestored_callback(
      kCanvas, nullptr, EM_FALSE, [](int, const void*, void*) -> EM_BOOL {
        WebGame& game = *g_game;
        game.contextLost_ = false;
        emscripten_webgl_make_context_current(game.context_);
        game.engine_->notificationCenter().post(kComeToForeground);
        return EM_TRUE;
      });
}

}  // namespace web
