import java.awt.image.BufferedImage;
import java.io.File;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;

// The game's library run by a host activity on this JVM: a phone-sized surface, frames at 60 a
// second, touches, the back key, pause and resume; its pixels against the desktop's frame of the
// same start.
// Arguments: the content folder, an empty save folder, the desktop's PNG after `frames` frames,
// `frames`, the address of a real coin server, and optionally "alert": the first server step is
// refused (the host's clock an hour off) and the alert's answer asks again, or "main" WIDTH
// HEIGHT: the main screen of the saved game the first run left, on a surface of that size.
public final class PhoneGameTest {
  private static final int WIDTH = 1080;
  private static final int HEIGHT = 1920;
  private static final List<String> failures = new ArrayList<>();
  private static long frame;

  private PhoneGameTest() {}

  private static void check(boolean condition, String what) {
    System.out.println((condition ? "[ OK ] " : "[FAIL] ") + what);
    if (!condition) failures.add(what);
  }

  private static void frames(int count) {
    for (int i = 0; i < count; ++i) {
      H.nativeOnDrawFrame(Math.round(frame * 1e9 / 60));
      ++frame;
    }
  }

  private static boolean called(String call) {
    return H.calls.contains(call);
  }

  private static boolean calledStartingWith(String prefix) {
    return countStartingWith(prefix) > 0;
  }

  private static int countStartingWith(String prefix) {
    int n = 0;
    for (String c : H.calls) if (c.startsWith(prefix)) ++n;
    return n;
  }

  // Frames in real time, the server's answers arriving meanwhile, until `prefix` is called.
  private static boolean framesUntil(String prefix, int count, double seconds) throws Exception {
    final long end = System.nanoTime() + (long) (seconds * 1e9);
    while (countStartingWith(prefix) < count && System.nanoTime() < end) {
      frames(1);
      Thread.sleep(2);
    }
    return countStartingWith(prefix) >= count;
  }

  // The store answers the product query as a phone's does, once it is asked.
  private static boolean answerProducts() throws Exception {
    final boolean asked = framesUntil("queryProducts(", 1, 15);
    if (asked) H.onProductsResult(0);
    return asked;
  }

  // The EXP bar and its count, top left of the main screen: they change only when food is eaten.
  private static int[] expBand(byte[] px) {
    final int x1 = WIDTH * 2 / 5;
    final int y0 = HEIGHT / 50;
    final int y1 = HEIGHT * 3 / 20;
    final int[] band = new int[(x1) * (y1 - y0)];
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < x1; ++x) {
        final int i = (y * WIDTH + x) * 4;
        band[(y - y0) * x1 + x] = ((px[i] & 255) << 16) | ((px[i + 1] & 255) << 8) | (px[i + 2] & 255);
      }
    }
    return band;
  }

  // Taps across the play field (design 100..540 x 370..770, the screen 1136 high) until a tap
  // lands on a food and the bar moves; the food slots fill in real time, so it waits for them.
  private static boolean feedOnce() throws Exception {
    final long foodsOut = System.nanoTime() + 16_000_000_000L;
    while (System.nanoTime() < foodsOut) frames(1);
    final float scale = HEIGHT / 1136f;
    final int[] before = expBand(EglSurface.readPixels());
    for (int round = 0; round < 3; ++round) {
      for (int dy = 370; dy <= 770; dy += 50) {
        for (int dx = 100; dx <= 540; dx += 50) {
          H.nativeTouchesBegin(0, dx * scale, HEIGHT - dy * scale);
          frames(1);
          H.nativeTouchesEnd(0, dx * scale, HEIGHT - dy * scale);
          frames(2);
        }
        frames(20);
        if (!java.util.Arrays.equals(before, expBand(EglSurface.readPixels()))) return true;
      }
    }
    return false;
  }

  private static boolean stageMusic() {
    for (String c : H.calls) {
      if (c.startsWith("playBackgroundMusic(") && !c.contains("bgm_opening")) return true;
    }
    return false;
  }

  // A finger across the surface from x0 to x1, moving a little each frame.
  private static void swipe(float x0, float x1, float y) {
    H.nativeTouchesBegin(1, x0, y);
    frames(1);
    for (int i = 1; i <= 10; ++i) {
      H.nativeTouchesMove(new int[] {1}, new float[] {x0 + (x1 - x0) * i / 10}, new float[] {y});
      frames(1);
    }
    H.nativeTouchesEnd(1, x1, y);
    frames(1);
  }

  private static void tap(float x, float y) {
    H.nativeTouchesBegin(0, x, y);
    frames(2);
    H.nativeTouchesEnd(0, x, y);
    frames(2);
  }

  // Mean difference per channel of the surface (scaled down to the desktop frame's size) and
  // the desktop frame, and the share of pixels off by more than 48 in a channel.
  private static double[] compare(byte[] surface, BufferedImage desktop) {
    final int w = desktop.getWidth();
    final int h = desktop.getHeight();
    double total = 0;
    long off = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        final int sx = Math.min(WIDTH - 1, (int) ((x + 0.5) * WIDTH / w));
        final int sy = Math.min(HEIGHT - 1, (int) ((y + 0.5) * HEIGHT / h));
        final int i = (sy * WIDTH + sx) * 4;
        final int rgb = desktop.getRGB(x, y);
        final int[] want = {(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255};
        int worst = 0;
        for (int k = 0; k < 3; ++k) {
          final int d = Math.abs((surface[i + k] & 255) - want[k]);
          total += d;
          worst = Math.max(worst, d);
        }
        if (worst > 48) ++off;
      }
    }
    return new double[] {total / (3.0 * w * h), (double) off / (w * h)};
  }

  // compare() over the rows [from, to) and the columns [0, w) of the desktop frame only, of a
  // surface `width` x `height`.
  private static double[] compareRows(byte[] surface, int width, int height, BufferedImage desktop,
      int from, int to, int columns) {
    final int w = desktop.getWidth();
    final int h = desktop.getHeight();
    double total = 0;
    long off = 0;
    for (int y = from; y < to; ++y) {
      for (int x = 0; x < columns; ++x) {
        final int sx = Math.min(width - 1, (int) ((x + 0.5) * width / w));
        final int sy = Math.min(height - 1, (int) ((y + 0.5) * height / h));
        final int i = (sy * width + sx) * 4;
        final int rgb = desktop.getRGB(x, y);
        final int[] want = {(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255};
        int worst = 0;
        for (int k = 0; k < 3; ++k) {
          final int d = Math.abs((surface[i + k] & 255) - want[k]);
          total += d;
          worst = Math.max(worst, d);
        }
        if (worst > 48) ++off;
      }
    }
    final long n = (long) columns * (to - from);
    return new double[] {total / (3.0 * n), (double) off / n};
  }

  // The main screen from a saved game past its opening and first story, on a surface `width` x
  // `height`: the title tapped, and `frames` frames of the main scene against the desktop's of
  // the same save at the same size. Food and the character walk at random below it, so the sky
  // with the EXP bar is compared, and above it whatever a tall surface shows beyond the design
  // area.
  private static void mainScreen(String[] args, int width, int height) throws Exception {
    final File save = new File(args[1] + "-phone-" + width + "x" + height);
    save.mkdirs();
    final File[] files = new File(args[1]).listFiles();
    if (files != null) {
      for (File f : files) {
        java.nio.file.Files.copy(f.toPath(), new File(save, f.getName()).toPath(),
            java.nio.file.StandardCopyOption.REPLACE_EXISTING);
      }
    }
    H.nativeSetPaths(args[0], save.getPath());
    H.nativeSetServer(args[4]);
    H.nativeOnSurfaceCreated();
    H.nativeOnSurfaceChanged(width, height);
    check(answerProducts(), "the launch passes its server steps");
    frames(30);
    tap(width / 2f, height / 2f);
    int waited = 0;
    while (!calledStartingWith("isTwitterEnabled(") && waited++ < 240) frames(1);
    check(calledStartingWith("isTwitterEnabled("),
        "a tap on the title opens the main scene, which asks the host for its share buttons");
    frames(Integer.parseInt(args[3]));
    final byte[] px = EglSurface.readPixels();
    final File shots = new File(args[2]).getParentFile();
    save(px, width, height, new File(shots, "phone-main-start-" + width + "x" + height + ".png"));
    final BufferedImage desktop = ImageIO.read(new File(args[2]));
    final int h = desktop.getHeight();
    final int w = desktop.getWidth();
    check(w == width && h == height, "the desktop's frame is " + width + "x" + height);
    // Down to the sky's foot, 236 design units below the design area's top.
    final float scale = Math.min(width / DESIGN_WIDTH, height / DESIGN_HEIGHT);
    final int skyFoot = Math.round((height - DESIGN_HEIGHT * scale) / 2 + 236 * scale);
    final double[] sky = compareRows(px, width, height, desktop, 0, Math.min(h, skyFoot), w);
    System.out.printf("main screen at %dx%d against the desktop: sky mean %.3f off %.5f%n", width,
        height, sky[0], sky[1]);
    check(sky[0] < 2.0 && sky[1] < 0.01,
        "the main screen's sky and EXP bar show what the desktop shows at " + width + "x" + height);
    if (!failures.isEmpty()) System.out.println("host calls: " + H.calls);
    EglSurface.destroy();
    System.out.println(failures.isEmpty() ? "all passed" : failures.size() + " failure(s)");
    System.exit(failures.isEmpty() ? 0 : 1);
  }

  // The surface as a PNG beside the desktop's, to look at when they differ.
  private static void save(byte[] px, File file) throws Exception {
    save(px, WIDTH, HEIGHT, file);
  }

  private static void save(byte[] px, int width, int height, File file) throws Exception {
    final BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        final int i = (y * width + x) * 4;
        image.setRGB(x, y, ((px[i] & 255) << 16) | ((px[i + 1] & 255) << 8) | (px[i + 2] & 255));
      }
    }
    ImageIO.write(image, "png", file);
  }

  // Surface shapes the first launch's narration is shown at, each with a point where nothing is
  // drawn: on the tall ones, where the skip button would be if the picture were stretched over
  // the surface. At the last shape the finger lifts on the button and ends the narration.
  private static final int[][] NARRATION_SHAPES = {
    // width, height, x, y with nothing drawn
    {1080, 1920, 700, 85},
    {1080, 2400, 962, 106},
    {1440, 3120, 1282, 137},
  };
  // The design area, and the lit part of the skip picture in it (its outline's darkest edge
  // left out).
  private static final float DESIGN_WIDTH = 640;
  private static final float DESIGN_HEIGHT = 1136;
  private static final float SKIP_WIDTH = 126;
  private static final float SKIP_HEIGHT = 55;

  private static boolean lit(byte[] px, int width, int x, int y) {
    final int i = (y * width + x) * 4;
    return Math.max(px[i] & 255, Math.max(px[i + 1] & 255, px[i + 2] & 255)) > 40;
  }

  // The box {x0, y0, x1, y1} (ends excluded) of what is lit in the surface's top right quarter,
  // or null: over the narration's black backdrop, only the skip button is drawn there.
  private static int[] topRightBox(byte[] px, int width, int height) {
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height / 4; ++y) {
      for (int x = width / 2; x < width; ++x) {
        if (!lit(px, width, x, y)) continue;
        x0 = Math.min(x0, x);
        y0 = Math.min(y0, y);
        x1 = Math.max(x1, x);
        y1 = Math.max(y1, y);
      }
    }
    return x1 < 0 ? null : new int[] {x0, y0, x1 + 1, y1 + 1};
  }

  // Nothing lit in the top left quarter: the backdrop covers the title.
  private static boolean narrationShown(byte[] px, int width, int height) {
    for (int y = 0; y < height / 4; ++y) {
      for (int x = 0; x < width / 2; ++x) {
        if (lit(px, width, x, y)) return false;
      }
    }
    return true;
  }

  // The mean brightness of a box's middle half: the pressed button is tinted darker.
  private static double brightness(byte[] px, int width, int[] box) {
    final int qx = (box[2] - box[0]) / 4;
    final int qy = (box[3] - box[1]) / 4;
    double total = 0;
    long n = 0;
    for (int y = box[1] + qy; y < box[3] - qy; ++y) {
      for (int x = box[0] + qx; x < box[2] - qx; ++x) {
        final int i = (y * width + x) * 4;
        total += (px[i] & 255) + (px[i + 1] & 255) + (px[i + 2] & 255);
        ++n;
      }
    }
    return total / (3.0 * Math.max(1, n));
  }

  // The phone's surface replaced by one of another size, as when a foldable opens.
  private static void showSurface(int width, int height) {
    H.nativeOnSurfaceDestroyed();
    EglSurface.destroy();
    final String why = EglSurface.create(width, height);
    check(why == null, "a surface of " + width + "x" + height + (why == null ? "" : ": " + why));
    H.nativeOnSurfaceCreated();
    H.nativeOnSurfaceChanged(width, height);
    frames(2);
  }

  // The title tapped, the first launch's narration opens; at every shape its skip button is
  // found where it is drawn, unstretched, and a finger on its middle presses it, while one where
  // nothing is drawn presses nothing. The last press is a whole tap, which ends the narration.
  private static void skipNarration(File shots) throws Exception {
    tap(540, 960);
    for (int wait = 0; wait < 60 && !narrationShown(EglSurface.readPixels(), WIDTH, HEIGHT); ++wait) {
      frames(5);
    }
    check(narrationShown(EglSurface.readPixels(), WIDTH, HEIGHT),
        "a tap on the title opens the first launch's narration");
    for (int row = 0; row < NARRATION_SHAPES.length; ++row) {
      final int w = NARRATION_SHAPES[row][0];
      final int h = NARRATION_SHAPES[row][1];
      final int mx = NARRATION_SHAPES[row][2];
      final int my = NARRATION_SHAPES[row][3];
      final String at = " at " + w + "x" + h;
      showSurface(w, h);
      final byte[] px = EglSurface.readPixels();
      save(px, w, h, new File(shots, "phone-narration-" + w + "x" + h + ".png"));
      final int[] box = topRightBox(px, w, h);
      if (box == null) {
        check(false, "the skip button is drawn" + at);
        continue;
      }
      final float scale = Math.min(w / DESIGN_WIDTH, h / DESIGN_HEIGHT);
      final int bw = box[2] - box[0];
      final int bh = box[3] - box[1];
      final float cx = (box[0] + box[2]) / 2f;
      final float cy = (box[1] + box[3]) / 2f;
      System.out.printf("skip button%s: %dx%d px, middle (%.1f, %.1f), the letterbox's scale %.4f%n",
          at, bw, bh, cx, cy, scale);
      check(Math.abs(bw - SKIP_WIDTH * scale) <= 2 * scale && Math.abs(bh - SKIP_HEIGHT * scale) <= 2 * scale,
          "the skip button is drawn at the letterbox's scale in both directions" + at);
      final boolean inBox = mx >= box[0] && mx < box[2] && my >= box[1] && my < box[3];
      check(!inBox && !lit(px, w, mx, my), "nothing is drawn at (" + mx + ", " + my + ")" + at);

      final double idle = brightness(px, w, box);
      H.nativeTouchesBegin(0, mx, my);
      frames(2);
      final double missed = brightness(EglSurface.readPixels(), w, box);
      H.nativeTouchesEnd(0, mx, my);
      frames(30);
      check(missed > idle * 0.9 && !calledStartingWith("showNameInput(")
              && topRightBox(EglSurface.readPixels(), w, h) != null,
          "a tap where nothing is drawn presses nothing and the narration goes on" + at);

      H.nativeTouchesBegin(0, cx, cy);
      frames(2);
      final double pressed = brightness(EglSurface.readPixels(), w, box);
      System.out.printf("the button's brightness%s: %.1f, pressed %.1f%n", at, idle, pressed);
      check(pressed < idle * 0.7, "a finger on the drawn button's middle presses it" + at);
      if (row + 1 < NARRATION_SHAPES.length) {
        H.nativeTouchesCancel(new int[] {0}, new float[] {cx}, new float[] {cy});
        frames(2);
        continue;
      }
      H.nativeTouchesEnd(0, cx, cy);
      for (int wait = 0; wait < 60 && !calledStartingWith("showNameInput("); ++wait) frames(1);
      check(calledStartingWith("showNameInput("),
          "lifted there, the finger ends the narration and the host is asked for a name" + at);
    }
    showSurface(WIDTH, HEIGHT);
  }

  private static double meanDifference(byte[] a, byte[] b) {
    double total = 0;
    for (int i = 0; i < a.length; i += 4) {
      for (int k = 0; k < 3; ++k) total += Math.abs((a[i + k] & 255) - (b[i + k] & 255));
    }
    return total / (3.0 * (a.length / 4));
  }

  private static boolean inked(byte[] px) {
    for (int i = 0; i < px.length; i += 4) {
      if ((px[i] | px[i + 1] | px[i + 2]) != 0) return true;
    }
    return false;
  }

  // The first server step refused, the alert answered once the clock is right again: the launch
  // asks again and goes on.
  private static void alertPath() throws Exception {
    check(framesUntil("showNotifyAlert(", 1, 15), "a refused server step alerts the host");
    check(!calledStartingWith("queryProducts("), "the launch waits at the alert");
    frames(30);
    check(countStartingWith("showNotifyAlert(") == 1, "one alert, asked once");
    H.clockOffsetSeconds = 0;
    H.onAlertResult(0);
    check(answerProducts(), "the alert's answer asks the server again, which now accepts");
    for (int round = 0; round < 5 && !calledStartingWith("showNameInput("); ++round) {
      tap(962, 85);
      frames(30);
    }
    check(calledStartingWith("showNameInput("), "the opening goes on after the alert");
    if (!failures.isEmpty()) System.out.println("host calls: " + H.calls);
    EglSurface.destroy();
    System.out.println(failures.isEmpty() ? "all passed" : failures.size() + " failure(s)");
    System.exit(failures.isEmpty() ? 0 : 1);
  }

  public static void main(String[] args) throws Exception {
    H.reset();
    H.liveAnswers = true;
    final boolean alertRun = args.length > 5 && args[5].equals("alert");
    final boolean mainRun = args.length > 5 && args[5].equals("main");
    // Seven minutes off: near no zone's quarter hour, so the server refuses the clock.
    if (alertRun) H.clockOffsetSeconds = -420;
    // The main run's surface size follows "main": WIDTH HEIGHT.
    final int width = mainRun ? Integer.parseInt(args[6]) : WIDTH;
    final int height = mainRun ? Integer.parseInt(args[7]) : HEIGHT;
    final String why = EglSurface.create(width, height);
    if (why != null) {
      System.out.println("[FAIL] no OpenGL ES surface: " + why);
      System.exit(1);
    }
    System.out.println("surface: " + EglSurface.rendererName());
    final int referenceFrames = Integer.parseInt(args[3]);

    if (mainRun) {
      mainScreen(args, width, height);
      return;
    }
    H.nativeSetPaths(args[0], args[1]);
    H.nativeSetServer(args[4]);
    // Not an address of a coin server: refused, the one before stays (the server steps below
    // would fail otherwise).
    H.nativeSetServer("file:///etc/passwd");
    H.nativeSetServer("http://127.0.0.1:1/x?y");
    H.nativeOnSurfaceCreated();
    H.nativeOnSurfaceChanged(WIDTH, HEIGHT);
    check(called("initAds()"), "the game starts at the title, which makes the host's adverts");
    if (alertRun) {
      alertPath();
      return;
    }
    check(answerProducts(), "the coin server accepts the host's time texts and signature: the launch asks the store next");
    check(!calledStartingWith("showNotifyAlert("), "no alert on the way");
    frames(referenceFrames - (int) frame);
    final byte[] first = EglSurface.readPixels();
    check(inked(first), "the title is drawn over the whole surface");
    final BufferedImage desktop = ImageIO.read(new File(args[2]));
    save(first, new File(new File(args[2]).getParentFile(), "phone.png"));
    final double[] diff = compare(first, desktop);
    System.out.printf("against the desktop: mean difference %.3f, pixels off %.5f%n", diff[0], diff[1]);
    check(diff[0] < 2.0 && diff[1] < 0.01, "the surface shows what the desktop shows");

    H.nativeOnBackPressed();
    frames(1);
    check(called("showMessageBox(\"command\", \"EXIT\")"), "the back key reaches the host's exit dialog");

    // Paused, the frame loop stands still: the picture does not change however long it lasts.
    H.nativeOnPause();
    check(called("appEnterBackground()"), "pause reaches the host's background hook");
    final byte[] atPause = EglSurface.readPixels();
    frames(120);
    check(java.util.Arrays.equals(atPause, EglSurface.readPixels()), "nothing moves while paused");
    // In the background the surface goes with its context, and a new one comes: every picture
    // is uploaded again.
    H.nativeOnSurfaceDestroyed();
    EglSurface.destroy();
    frames(5);
    check(EglSurface.create(WIDTH, HEIGHT) == null, "a second surface can be made");
    H.nativeOnSurfaceCreated();
    H.nativeOnSurfaceChanged(WIDTH, HEIGHT);
    frames(2);
    final byte[] again = EglSurface.readPixels();
    System.out.printf("new surface against the one before the pause: mean difference %.3f%n",
        meanDifference(again, atPause));
    check(meanDifference(again, atPause) < 0.1,
        "the new surface shows the game again, its pictures uploaded anew");

    H.nativeOnResume();
    check(called("appEnterForeground()"), "resume reaches the host's foreground hook");

    check(called("pauseBackgroundMusic()") && called("resumeBackgroundMusic()"),
        "the host pauses the title's music in the background and resumes it after");

    // The opening: the narration skipped, the name the host's input gives, the help pages
    // swiped through and closed; the main scene's first frame stops the title's music to open
    // the first stage's story.
    skipNarration(new File(args[2]).getParentFile());
    frames(10);
    H.onInputResult("ルメ");
    frames(40);
    final int callsBeforeHelp = H.calls.size();
    for (int page = 0; page < 3; ++page) {
      swipe(900, 200, 960);
      frames(40);
    }
    tap(996, 225);  // the help's close button, on its last page
    frames(90);
    check(H.calls.subList(callsBeforeHelp, H.calls.size()).contains("stopBackgroundMusic()"),
        "swipes through the help pages and its close button lead to the main scene");
    // The first stage's story opens over the main screen; its pages are turned with 次へ and
    // the last one closed with its cross, top right.
    final int buttonsBefore = countStartingWith("playEffect(");
    for (int i = 0; i < 8; ++i) {
      tap(844, 1121);
      frames(30);
    }
    tap(978, 758);
    frames(60);
    check(countStartingWith("playEffect(") > buttonsBefore + 1, "the story's pages turn and it closes");
    // The diary's page of the new form follows; its cross is top right.
    tap(995, 224);
    frames(60);
    check(feedOnce(), "a tap on a food feeds it to the character: the EXP bar moves");
    frames(60);
    save(EglSurface.readPixels(), new File(new File(args[2]).getParentFile(), "phone-main.png"));
    final int boxes = countStartingWith("showMessageBox(");
    H.nativeOnBackPressed();
    frames(1);
    check(countStartingWith("showMessageBox(\"command\", \"EXIT\")") == boxes + 1,
        "on the main screen too the back key reaches the host's exit dialog");
    // Frame times at the two ends of the host's clock are steps like any other (a sanitized run
    // stops on an overflow), and the game draws on after them.
    H.nativeOnDrawFrame(Long.MIN_VALUE);
    H.nativeOnDrawFrame(Long.MAX_VALUE);
    frames(2);
    check(inked(EglSurface.readPixels()), "frame times from one end of the clock to the other");

    if (!failures.isEmpty()) System.out.println("host calls: " + H.calls);
    EglSurface.destroy();
    System.out.println(failures.isEmpty() ? "all passed" : failures.size() + " failure(s)");
    System.exit(failures.isEmpty() ? 0 : 1);
  }
}
