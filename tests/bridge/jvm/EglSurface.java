// The phone's drawing surface on this machine: an OpenGL ES 2 context on Mesa's surfaceless
// EGL with a pbuffer of the surface's size, current on the calling thread.
final class EglSurface {
  static {
    System.loadLibrary("lumetide_jvm_egl");
  }

  private EglSurface() {}

  // Null when made and current, else why not.
  static native String create(int width, int height);
  static native String rendererName();
  // The surface's pixels as RGBA, top row first.
  static native byte[] readPixels();
  static native void destroy();
}
