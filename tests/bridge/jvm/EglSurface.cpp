// The JVM tests' stand-in for the phone's surface: a surfaceless EGL context made current on
// the host's thread, and the surface's pixels read back.
#include <GLES2/gl2.h>
#include <jni.h>

#include <memory>
#include <vector>

#include "engine/backends/gles/EglOffscreenContext.h"

namespace {

// Holds at most one surface for the process; null means there is none.
std::unique_ptr<engine::EglOffscreenContext>& surface() {
  static std::unique_ptr<engine::EglOffscreenContext> s;
  return s;
}

}  // namespace

extern "C" {

// Returns null on success and the reason as text on failure.
JNIEXPORT jstring JNICALL Java_EglSurface_create(JNIEnv* env, jclass, jint width, jint height) {
  surface() = std::make_unique<engine::EglOffscreenContext>(width, height);
  if (surface()->isReady()) return nullptr;
  // Copied first, because the reason belongs to the context that the next line destroys.
  const std::string why = surface()->why();
  surface().reset();
  return env->NewStringUTF(why.c_str());
}

JNIEXPORT jstring JNICALL Java_EglSurface_rendererName(JNIEnv* env, jclass) {
  return env->NewStringUTF(surface() ? surface()->rendererName().c_str() : "");
}

// Gives RGBA bytes with the top row first, or null without a surface.
JNIEXPORT jbyteArray JNICALL Java_EglSurface_readPixels(JNIEnv* env, jclass) {
  if (!surface()) return nullptr;
  const int w = surface()->width();
  const int h = surface()->height();
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(h));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // A larger alignment would pad rows: with 8, a row of 3 pixels would take 16 bytes instead of 12
  // and overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  jbyteArray out = env->NewByteArray(static_cast<jsize>(bottomUp.size()));
  if (!out) return nullptr;
  // GL returns the bottom row first, so the rows are copied in reverse: with h = 3, output row 0
  // comes from row 2.
  for (int y = 0; y < h; ++y) {
    env->SetByteArrayRegion(out, static_cast<jsize>(row * static_cast<std::size_t>(y)),
                            static_cast<jsize>(row),
                            reinterpret_cast<const jbyte*>(
                                bottomUp.data() + row * static_cast<std::size_t>(h - 1 - y)));
  }
  return out;
}

JNIEXPORT void JNICALL Java_EglSurface_destroy(JNIEnv*, jclass) {
  surface().reset();
}

}  // extern "C"
