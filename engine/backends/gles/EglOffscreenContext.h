#pragma once

#include <string>

namespace engine {

// An OpenGL ES 2 context with no window and no display: Mesa's surfaceless EGL platform and a
// pbuffer of the size asked for as the default framebuffer. For render tests, benchmarks and
// the JVM host's stand-in surface. Current on the creating thread until destroyed.
class EglOffscreenContext {
 public:
  EglOffscreenContext(int width, int height);
  ~EglOffscreenContext();
  EglOffscreenContext(const EglOffscreenContext&) = delete;
  EglOffscreenContext& operator=(const EglOffscreenContext&) = delete;

  // False (with why() saying why) when no context could be made current.
  bool isReady() const { return ready_; }
  const std::string& why() const { return why_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The GL renderer's name ("llvmpipe (LLVM 15.0.6, 256 bits)").
  std::string rendererName() const;
  void swapBuffers();

 private:
  void* display_ = nullptr;
  void* context_ = nullptr;
  void* surface_ = nullptr;
  int width_;
  int height_;
  bool ready_ = false;
  std::string why_;
};

}  // namespace engine
