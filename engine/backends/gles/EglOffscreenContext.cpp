/*
 * Builds an offscreen context in a fixed order: display, configuration, context, pbuffer, then
 * making it current. A step that fails writes its reason to why_ and returns with ready_ still
 * false. Handles go into their members as soon as they exist, so the destructor can release a
 * half-built context.
 */
#include "engine/backends/gles/EglOffscreenContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

namespace engine {

EglOffscreenContext::EglOffscreenContext(int width, int height) : width_(width), height_(height) {
  // Asking with EGL_NO_DISPLAY lists the client extensions, which can be read before there is a
  // display; the result is null where EGL does not support such a query.
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!extensions || !std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
    why_ = "EGL has no surfaceless platform (Mesa's libegl-mesa0 is needed)";
    return;
  }
  // An extension function, so it is looked up at run time instead of being linked.
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    why_ = "no eglGetPlatformDisplayEXT";
    return;
  }
  EGLDisplay display =
      getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    why_ = "the surfaceless EGL display does not start";
    return;
  }
  // Stored only once eglInitialize has succeeded; the destructor takes null to mean there is
  // nothing to release.
  display_ = display;
  // eglCreateContext makes a context for the API bound on this thread, so the binding has to come
  // first.
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES2_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // eglChooseConfig can succeed without finding a match, so count is checked as well.
  if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
    why_ = "no RGBA8 pbuffer configuration for OpenGL ES 2";
    return;
  }
  // The client version defaults to 1, so version 2 has to be asked for.
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    why_ = "no OpenGL ES 2 context";
    return;
  }
  context_ = context;
  const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
  if (surface == EGL_NO_SURFACE) {
    why_ = "no pbuffer surface";
    return;
  }
  surface_ = surface;
  if (!eglMakeCurrent(display, surface, surface, context)) {
    why_ = "the context cannot be made current";
    return;
  }
  ready_ = true;
}

EglOffscreenContext::~EglOffscreenContext() {
  if (!display_) return;
  // Unbound first, because EGL puts off destroying a context or surface that is still current.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_) eglDestroySurface(display_, surface_);
  if (context_) eglDestroyContext(display_, context_);
  // The display stays initialised: terminating it unloads Mesa's driver, whose remaining
  // allocations the leak checker then reports from an unknown module.
}

std::string EglOffscreenContext::rendererName() const {
  // glGetString needs a current context, so the name stays empty when setup failed.
  if (!ready_) return {};
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name ? name : "";
}

void EglOffscreenContext::swapBuffers() {
  if (ready_) eglSwapBuffers(display_, surface_);
}

}  // namespace engine
