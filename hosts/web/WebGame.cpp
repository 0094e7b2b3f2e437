#include "hosts/web/WebGame.h"

#include <GLES2/gl2.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/backends/gles/GlesRenderer.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/media/ImageDecoder.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/UserSettings.h"
#include "engine/textures/TextureCache.h"
#include "engine/touch/TouchDispatcher.h"
#include "hosts/shell/GameShell.h"
#include "hosts/web/WebAudioEngine.h"
#include "hosts/web/WebLateFiles.h"
#include "hosts/web/WebSave.h"

// clang-format off
// The coin server: the operator's setting beside the page (app.js), else the page's own address
// (scheme, host and port), the server that serves the page.
EM_JS(char*, lumetide_page_origin, (), {
  return lumetideNewUTF8(window.lumetideCoinServer || window.location.origin);
});
// Says in the page why the game does not run, in place of the canvas.
EM_JS(void, lumetide_show_stop, (const char* text), {
  if (Module.lumetideShowStop) Module.lumetideShowStop(UTF8ToString(text));
});
// The canvas's CSS size and the device pixel ratio, read every frame: the page's canvas kept
// rather than looked up by its selector each time, which cost as much as the reading.
EM_JS(void, lumetide_canvas_css_size, (double* width, double* height, double* ratio), {
  const canvas = Module.canvas || document.getElementById("canvas");
  const box = canvas.getBoundingClientRect();
  HEAPF64[width >> 3] = box.width;
  HEAPF64[height >> 3] = box.height;
  HEAPF64[ratio >> 3] = window.devicePixelRatio || 1;
});

// The first frame is drawn: the page takes its loading screen away.
EM_JS(void, lumetide_first_frame, (), {
  if (Module.lumetideFirstFrame) Module.lumetideFirstFrame();
});
// The pictures game.data brought (the title's), handed to the page's picture worker to decode
// while the game starts; a browser that cannot leaves them to the game's own decoders.
EM_JS(void, lumetide_decode_ahead, (const char* list), {
  const names = UTF8ToString(list).split("\n").filter((name) => name);
  const decoded = Module.lumetideDecoded = new Map();
  if (names.length === 0 || typeof Worker === "undefined" || typeof OffscreenCanvas === "undefined" ||
      typeof createImageBitmap === "undefined") {
    return;
  }
  let worker = window.lumetideApp && window.lumetideApp.pictureWorker;
  try {
    if (!worker) worker = new Worker("picture-worker.js");
  } catch (error) {
    return;
  }
  // What no texture has taken by then is let go (the game decodes it, should it be drawn later).
  setTimeout(() => decoded.clear(), 60000);
  let answered = 0;
  const done = () => {
    if (++answered >= names.length) worker.terminate();
  };
  worker.onmessage = (event) => {
    const result = event.data;
    if (result.error) {
      console.warn("lumetide: " + result.name + " left to the game's decoder: " + result.error);
      decoded.delete(result.name);
    } else {
      decoded.set(result.name, result);
    }
    done();
  };
  worker.onerror = (event) => {
    console.warn("lumetide: the picture worker failed: " + (event.message || "?"));
    decoded.clear();
    worker.terminate();
  };
  for (const name of names) {
    try {
      const bytes = FS.readFile("/data/Images/" + name);
      decoded.set(name, null);
      worker.postMessage({name: name, bytes: bytes, type: name.endsWith(".png") ? "image/png" : "image/jpeg"},
                         [bytes.buffer]);
    } catch (error) {
      done();
    }
  }
});
// 1: the browser's pixels copied to `to` (width x height RGBA); 0: none (the game decodes it);
// -1: still being decoded.
EM_JS(int, lumetide_take_decoded, (const char* key, int width, int height, unsigned char* to), {
  const decoded = Module.lumetideDecoded;
  const name = UTF8ToString(key);
  if (!decoded || !decoded.has(name)) return 0;
  const result = decoded.get(name);
  if (result === null) return to ? 0 : -1;
  if (!to) return 1;
  decoded.delete(name);
  if (result.width !== width || result.height !== height) return 0;
  HEAPU8.set(result.pixels, to);
  return 1;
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

// How long the start waits for the picture worker before the game decodes what it has not
// answered itself.
constexpr double kDecodeWaitMs = 600;

// The pictures that came with game.data, as the texture cache names them.
std::string firstPictures() {
  std::string list;
  const std::filesystem::path images = std::string(kDataRoot) + "/Images";
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(images, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string extension = it->path().extension().string();
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") continue;
    list += it->path().lexically_relative(images).generic_string() + "\n";
  }
  return list;
}

// The browser's console gets every line (stderr is its warning stream).
void logToConsole(engine::LogLevel level, std::string_view tag, std::string_view message) {
  std::fprintf(stderr, "%s/lumetide: [%.*s] %.*s\n", engine::levelName(level),
               static_cast<int>(tag.size()), tag.data(), static_cast<int>(message.size()),
               message.data());
}

}  // namespace

// The canvas's WebGL context, drawn through the director's frame transform.
class WebSurface final : public shell::FrameRenderer {
 public:
  void drawFrame(const engine::RenderQueue& frame, const engine::FrameTransform& transform,
                 engine::Color3B background) override {
    renderer_.drawFrame(frame, transform, background);
  }
  engine::GlesRenderer& renderer() { return renderer_; }

 private:
  engine::GlesRenderer renderer_;
};

WebGame& webGame() {
  return *g_game;
}

WebGame::WebGame() = default;
WebGame::~WebGame() = default;

bool WebGame::start(WebApplicationFactory makeApplication) {
  if (g_game != nullptr) return true;
  engine::setLogSink(logToConsole);
  // Never destroyed: the page calls in until it is closed.
  g_game = new WebGame;
  g_game->makeApplication_ = std::move(makeApplication);
  g_game->nextStartStep();
  return true;
}

void WebGame::nextStartStep() {
  // Each step of the start is a task of its own: the page paints and takes input between them
  // instead of waiting for the whole start at once.
  emscripten_async_call([](void*) { g_game->startStep(); }, nullptr, 0);
}

void WebGame::startStep() {
  constexpr const char* kCannotStart =
      "ゲームを始められませんでした。ページを読み込み直してください。";
  switch (startStep_++) {
    case 0:
      lumetide_decode_ahead(firstPictures().c_str());
      engine::setDecodedPixels(
          [](const std::string& key, int width, int height) -> std::vector<std::uint8_t> {
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) *
                                             static_cast<std::size_t>(height) * 4);
            if (lumetide_take_decoded(key.c_str(), width, height, pixels.data()) != 1) return {};
            return pixels;
          });
      if (!makeContext()) {
        lumetide_show_stop(kCannotStart);
        return;
      }
      break;
    case 1: {
      // The saved game: this tab holds the save, or another tab of the game does
      // (js/startup.js).
      auto store = std::make_unique<engine::SettingsStore>(saveFolder());
      if (store->heldByAnotherGame()) {
        lumetide_show_stop(
            "ルメタイドは別のタブで開いています。\nそのタブで遊ぶか、閉じてからこのページを読み込"
            "み直してください。");
        return;
      }
      engine::installUserSettings(std::move(store));
      break;
    }
    case 2:
      if (!openShell()) {
        lumetide_show_stop(kCannotStart);
        return;
      }
      break;
    case 3:
      if (!shell_->launch(canvasWidth_, canvasHeight_)) {
        engine::log(engine::LogLevel::Error, kTag, "the game could not start");
        lumetide_show_stop(kCannotStart);
        return;
      }
      installInput();
      // The pictures the title has asked for are decoded one to a task before its first frame,
      // rather than all in that frame.
      shell_->engine().textureCache().forEach([this](const engine::TexturePtr& texture) {
        if (texture && !texture->isDecoded()) undecoded_.push_back(texture);
      });
      break;
    default:
      if (!undecoded_.empty()) {
        const std::weak_ptr<engine::Texture2D> next = undecoded_.back();
        const engine::TexturePtr texture = next.lock();
        if (texture && !texture->isDecoded() &&
            lumetide_take_decoded(texture->key().c_str(), 0, 0, nullptr) == -1) {
          if (decodeWaitFrom_ == 0) decodeWaitFrom_ = emscripten_get_now();
          if (emscripten_get_now() - decodeWaitFrom_ < kDecodeWaitMs) {
            // The browser is still at it: asked again in a moment.
            emscripten_async_call([](void*) { g_game->startStep(); }, nullptr, 5);
            return;
          }
        }
        undecoded_.pop_back();
        if (texture) texture->pixels();
        break;
      }
      emscripten_set_main_loop([] { g_game->frame(); }, 0, false);
      return;
  }
  nextStartStep();
}

bool WebGame::makeContext() {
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
  surface_ = std::make_unique<WebSurface>();
  return true;
}

bool WebGame::openShell() {
  shell::ShellSetup setup;
  setup.dataRoot = kDataRoot;
  // The operator's coin server, or the one that serves the page (lumetide_page_origin).
  char* origin = lumetide_page_origin();
  setup.server = shell::coinServerBaseUrl(origin).value_or("");
  std::free(origin);
  setup.audio = [this](const engine::ResourcePaths&) {
    auto audio = std::make_unique<WebAudioEngine>();
    audio_ = audio.get();
    return audio;
  };
  setup.renderer = surface_.get();
  setup.makeApplication = std::move(makeApplication_);
  shell_ = std::make_unique<shell::GameShell>(std::move(setup));
  resizeCanvas();
  return shell_->open();
}

void WebGame::resizeCanvas() {
  double cssWidth = 0;
  double cssHeight = 0;
  double ratio = 1;
  lumetide_canvas_css_size(&cssWidth, &cssHeight, &ratio);
  pixelRatio_ = std::max(0.5, ratio);
  const int width = std::max(1, static_cast<int>(std::lround(cssWidth * pixelRatio_)));
  const int height = std::max(1, static_cast<int>(std::lround(cssHeight * pixelRatio_)));
  if (width == canvasWidth_ && height == canvasHeight_) return;
  canvasWidth_ = width;
  canvasHeight_ = height;
  emscripten_set_canvas_element_size(kCanvas, width, height);
  if (shell_ && shell_->isOpen()) shell_->surfaceSize(width, height);
}

bool WebGame::isRunning() const {
  return shell_ && shell_->isStarted();
}

double WebGame::layout(int which) const {
  const engine::Director& director = const_cast<shell::GameShell&>(*shell_).engine().director();
  const engine::FrameTransform t = director.getFrameTransform();
  switch (which) {
    case 0:
      return director.getWinSize().width;
    case 1:
      return director.getWinSize().height;
    case 2:
      return t.scale / pixelRatio_;
    case 3:
      return t.offset.x / pixelRatio_;
    case 4:
      return t.offset.y / pixelRatio_;
    default:
      return 0;
  }
}

void WebGame::measure(bool on) {
  measuring_ = on;
  measuredMs_ = 0;
  measuredIssueMs_ = 0;
  measuredFrames_ = 0;
  surface_->renderer().setRecordsDraws(on);
}

std::string WebGame::measuredDraws() const {
  std::string json = "[";
  char number[32];
  for (const engine::GlesRenderer::RecordedDraw& draw : surface_->renderer().lastFrameDraws()) {
    if (json.size() > 1) json += ',';
    json += "{\"texture\":\"";
    for (char c : draw.texture) {
      if (c == '"' || c == '\\') json += '\\';
      if (static_cast<unsigned char>(c) >= 0x20) json += c;
    }
    json += "\",\"width\":" + std::to_string(draw.textureWidth) +
            ",\"height\":" + std::to_string(draw.textureHeight) +
            ",\"blend\":" + (draw.blend ? "true" : "false");
    if (draw.scissored) {
      json += ",\"scissor\":[" + std::to_string(draw.scissor.x) + ',' +
              std::to_string(draw.scissor.y) + ',' + std::to_string(draw.scissor.w) + ',' +
              std::to_string(draw.scissor.h) + ']';
    }
    json += ",\"vertices\":[";
    for (std::size_t i = 0; i < draw.vertices.size(); ++i) {
      std::snprintf(number, sizeof number, "%s%.9g", i ? "," : "",
                    static_cast<double>(draw.vertices[i]));
      json += number;
    }
    json += "]}";
  }
  return json + "]";
}

double WebGame::measured(int which) const {
  const engine::GlesRenderer::Stats& stats = surface_->renderer().lastFrameStats();
  switch (which) {
    case 0:
      return measuredFrames_ > 0 ? measuredMs_ / measuredFrames_ : 0;
    case 1:
      return static_cast<double>(measuredFrames_);
    case 2:
      return static_cast<double>(stats.commands);
    case 3:
      return static_cast<double>(stats.drawCalls);
    case 4:
      return measuredFrames_ > 0 ? measuredIssueMs_ / measuredFrames_ : 0;
    default:
      return 0;
  }
}

void WebGame::frame() {
  if (contextLost_) return;
  const double started = emscripten_get_now();
  // The canvas follows the page's layout (a resize, a rotation, a zoom).
  resizeCanvas();
  shell_->frameAt(static_cast<std::int64_t>(started * 1e6));
  if (measuring_) {
    measuredIssueMs_ += emscripten_get_now() - started;
    // The frame's whole cost, the browser's GL work included: WebGL's finish only flushes, but
    // a pixel read back waits until everything before it is drawn.
    std::uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    measuredMs_ += emscripten_get_now() - started;
    ++measuredFrames_;
  }
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    lumetide_first_frame();
    fetchLateFiles();
  }
}

void WebGame::setVisible(bool visible) {
  if (visible == !hidden_) return;
  hidden_ = !visible;
  if (hidden_) {
    shell_->pause();
    if (audio_) audio_->setPageHidden(true);
    flushSaveToDisk();
  } else {
    if (audio_) audio_->setPageHidden(false);
    shell_->resume();
  }
}

void WebGame::installInput() {
  // Every touch point the event changed, in CSS pixels of the canvas.
  const auto touch = [](int type, const EmscriptenTouchEvent* event, void*) -> EM_BOOL {
    WebGame& game = *g_game;
    if (game.audio_) game.audio_->unlock();
    shell::GameShell& shell = *game.shell_;
    for (int i = 0; i < event->numTouches; ++i) {
      const EmscriptenTouchPoint& point = event->touches[i];
      if (!point.isChanged) continue;
      const int id = static_cast<int>(point.identifier);
      const auto x = static_cast<float>(static_cast<double>(point.targetX) * game.pixelRatio_);
      const auto y = static_cast<float>(static_cast<double>(point.targetY) * game.pixelRatio_);
      switch (type) {
        case EMSCRIPTEN_EVENT_TOUCHSTART:
          shell.touchBegan(id, x, y);
          break;
        case EMSCRIPTEN_EVENT_TOUCHMOVE:
          shell.touchMoved(id, x, y);
          break;
        case EMSCRIPTEN_EVENT_TOUCHEND:
          shell.touchEnded(id, x, y);
          break;
        default:
          shell.touchCancelled(id, x, y);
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
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE && !game.mouseDown_) return EM_FALSE;
    if (game.audio_) game.audio_->unlock();
    shell::GameShell& shell = *game.shell_;
    const auto x = static_cast<float>(static_cast<double>(event->targetX) * game.pixelRatio_);
    const auto y = static_cast<float>(static_cast<double>(event->targetY) * game.pixelRatio_);
    switch (type) {
      case EMSCRIPTEN_EVENT_MOUSEDOWN:
        game.mouseDown_ = true;
        shell.touchBegan(kMouseTouch, x, y);
        break;
      case EMSCRIPTEN_EVENT_MOUSEMOVE:
        shell.touchMoved(kMouseTouch, x, y);
        break;
      case EMSCRIPTEN_EVENT_MOUSEUP:
        if (!game.mouseDown_) break;
        game.mouseDown_ = false;
        shell.touchEnded(kMouseTouch, x, y);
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
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE,
                                  [](int, const EmscriptenKeyboardEvent* event, void*) -> EM_BOOL {
                                    WebGame& game = *g_game;
                                    if (std::string_view(event->key) != "Escape" || game.hidden_)
                                      return EM_FALSE;
                                    if (game.audio_) game.audio_->unlock();
                                    if (game.backKeyFilter_ && game.backKeyFilter_())
                                      return EM_TRUE;
                                    game.shell_->backKeyPressed();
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
                                             g_game->surface_->renderer().forgetGpuObjects();
                                             return EM_TRUE;
                                           });
  emscripten_set_webglcontextrestored_callback(
      kCanvas, nullptr, EM_FALSE, [](int, const void*, void*) -> EM_BOOL {
        WebGame& game = *g_game;
        game.contextLost_ = false;
        emscripten_webgl_make_context_current(game.context_);
        game.surface_->renderer().surfaceRecreated();
        game.shell_->engine().notificationCenter().post(kComeToForeground);
        return EM_TRUE;
      });
}

}  // namespace web

// The page's view of the running game, for its tests and benchmark (tests/web): where the
// design area lies on the page and what the saved game holds.
extern "C" {

// 0: the design width, 1: the design height, 2: CSS pixels per design unit, 3 and 4: the design
// area's top-left corner in CSS pixels.
EMSCRIPTEN_KEEPALIVE double lumetide_probe_layout(int which) {
  if (web::g_game == nullptr || !web::g_game->isRunning()) return 0;
  return web::g_game->layout(which);
}

EMSCRIPTEN_KEEPALIVE int lumetide_probe_int(const char* key) {
  return engine::userSettings().getInt(key, 0);
}

EMSCRIPTEN_KEEPALIVE const char* lumetide_probe_text(const char* key) {
  static std::string text;
  text = engine::userSettings().getString(key);
  return text.c_str();
}

// A saved value set as a game of another moment holds it (a later stage), committed durably.
EMSCRIPTEN_KEEPALIVE int lumetide_probe_set_int(const char* key, int value) {
  engine::SettingsStore& store = engine::userSettings();
  store.setInt(key, value);
  return store.flush() ? 1 : 0;
}

// One durable commit of `count` values, all `value`, under keys of their own ("webprobe_<i>"):
// what a test closes the tab in the middle of. True when the store committed it.
EMSCRIPTEN_KEEPALIVE int lumetide_probe_commit(int count, int value) {
  engine::SettingsStore& store = engine::userSettings();
  for (int i = 0; i < count; ++i) store.setInt("webprobe_" + std::to_string(i), value);
  return store.flush() ? 1 : 0;
}

// Frame costs for the benchmark: measuring (on, from zero) or not; then 0: the mean ms of a
// frame measured until its GL work is done, 1: frames measured, 2: draw commands and 3: draw
// calls of the last frame, 4: the mean ms until the frame's GL calls are made (the page's own
// thread, before the browser's GL process draws them).
EMSCRIPTEN_KEEPALIVE void lumetide_probe_measure(int on) {
  if (web::g_game != nullptr) web::g_game->measure(on != 0);
}
EMSCRIPTEN_KEEPALIVE double lumetide_probe_measured(int which) {
  return web::g_game != nullptr ? web::g_game->measured(which) : 0;
}
// While measuring, the last frame's draw calls as JSON: [{texture (the picture's key), width,
// height, blend, scissor ([x, y, w, h] when scissored), vertices (x, y, u, v, r, g, b, a each,
// four a quad, in output pixels, y up)}].
EMSCRIPTEN_KEEPALIVE const char* lumetide_probe_draws() {
  static std::string json;
  json = web::g_game != nullptr ? web::g_game->measuredDraws() : "[]";
  return json.c_str();
}

// Whether the store's writes reach the disk (false in a second tab, whose store is held).
EMSCRIPTEN_KEEPALIVE int lumetide_probe_saving() {
  return engine::userSettings().canSave() ? 1 : 0;
}
}
