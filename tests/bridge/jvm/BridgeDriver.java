// Runs the bridge's operations from Java and reports what the game side saw.
public final class BridgeDriver {
  static {
    System.loadLibrary(Library.NAME);
  }

  private BridgeDriver() {}

  public static native void setUp();
  public static native void tearDown();

  // What the operations' functions received, in order ("confirm:1", "input:null", ...); a
  // function that ran on another thread than setUp's is marked " (off the main thread)".
  public static native String[] heard();
  // Notifications posted, as "name=object".
  public static native String[] posted();
  // Log lines, as "tag: message".
  public static native String[] log();
  // Runs the work handed to the main thread, as a frame does.
  public static native void frame();
  public static native boolean paused();
  public static native boolean animating();
  public static native boolean bonusPending();
  // appVersion, platform, osVersion, deviceType, deviceIdentifier, advertisingId, deviceLocale.
  public static native String[] deviceStrings();

  // Each returns the output string after the call, starting from `initial`.
  public static native String currentDate(String initial);
  public static native String encBaseDate(String initial);
  public static native String encryptDate(String text, String initial);
  public static native String sha1(String text, String initial);
  public static native boolean activityIs(Object expected);

  public static native void showBusyIndicator(String title, String message);
  public static native void hideBusyIndicator();
  public static native void showBrowserView(String url, int mode);
  public static native void showNameInput(String defaultText, String prompt);
  public static native void showConfirmAlert(String title, String message);
  public static native void showNotifyAlert(String title, String message);
  // The engine's message box, as the game's back key uses it.
  public static native void messageBox(String message, String title);
  // A confirmation whose function, on its answer, shows a second confirmation.
  public static native void confirmThenAlertInsideAnswer();

  public static native void setPurchaseReceiver();
  // The record after the call, from a record whose Name and SeqId are "kept".
  public static native String getProduct(String productId);
  public static native String getPurchase(String productId);
  public static native void queryProducts(String[] productIds);
  public static native void verifyProduct(String text);
  public static native void beginPurchase(String productId, String seqId);
  public static native void beginRestore();
  // "true:untouched", or "false:" and the message for the player.
  public static native String canMakePurchase();
  public static native void completePurchase(String receipt, String signature);
  public static native void trackLog(String event, String[] keysAndValues);

  public static native void createAds();
  public static native void showBanner(boolean show);
  public static native void showRectangle(boolean show);
  public static native void showNative(boolean show);
  public static native void showInterstitial();
  public static native void showAppPromotion();
  public static native void showCrossPromotion();
  public static native void showMovie();
  public static native void checkMovieReady();
  public static native int isMovieReady();
  public static native void openUrl(String url);
  // service: "line", "twitter" or "facebook".
  public static native void share(String service, String text, int stageNo, boolean withBonus);
  public static native boolean isLineEnabled();
  public static native boolean isTwitterEnabled();
  public static native boolean isFacebookEnabled();
  public static native void appEnterBackground();
  public static native void appEnterForeground();
  public static native void showLocalNotification(String text, int seconds, int id);
  public static native void cancelLocalNotification(int id);
  // Every kind of host call `times` times inside one native call.
  public static native void repeatOperations(int times);
}
