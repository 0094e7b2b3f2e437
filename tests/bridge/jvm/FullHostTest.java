import java.util.Arrays;

// The bridge against a host activity that has every method.
public final class FullHostTest {
  private static final String[] GETTERS = {
    "getAppVersion()", "getOsVersion()", "getDeviceType()", "getDeviceIdentifire()",
    "getAdvertisingId()", "getDeviceLocale()"
  };
  private static final String PURCHASE_LOCKED =
      "ご利用の端末の機能制限設定によりご購入頂けません。\n端末の設定をご確認ください。";

  private FullHostTest() {}

  // The host calls after the bridge's construction.
  private static String[] callsAfterStart() {
    String[] all = H.calls.toArray(new String[0]);
    return Arrays.copyOfRange(all, Math.min(GETTERS.length, all.length), all.length);
  }

  private static void startBridge() {
    BridgeDriver.deviceStrings();
    Check.equal(GETTERS, H.calls.toArray(new String[0]));
  }

  private static void test(String name, Check.Case body) {
    Check.run(name, H::reset, body);
  }

  // The maps are raw, as a host hands them over; one test puts a number into one.
  @SuppressWarnings("unchecked")
  public static void main(String[] args) {
    test("device strings are read once, in order, when the bridge is made", () -> {
      H.deviceType = null;
      Check.equal(new String[] {"2.4.0", "Android", "14", "", "did-123", "ad-456", "ja_JP"},
          BridgeDriver.deviceStrings());
      BridgeDriver.deviceStrings();
      BridgeDriver.hideBusyIndicator();
      Check.equal(GETTERS, Arrays.copyOf(H.calls.toArray(new String[0]), 6));
      Check.equal(7, H.calls.size());
    });

    test("every operation reaches its host method with its arguments", () -> {
      startBridge();
      BridgeDriver.showBusyIndicator(null, "しばらくお待ち下さい");
      BridgeDriver.hideBusyIndicator();
      BridgeDriver.showBrowserView("https://example.com/inquiry/index.php", 2);
      BridgeDriver.showBrowserView(null, 0);
      BridgeDriver.showNameInput("ルミ", "名前を入力してください");
      BridgeDriver.showConfirmAlert(null, "購入しますか？");
      BridgeDriver.showNotifyAlert("題名", null);
      BridgeDriver.getProduct("com.quorvane.lumetide.basicpack");
      BridgeDriver.queryProducts(new String[] {"pkey", "phash"});
      BridgeDriver.verifyProduct("v");
      BridgeDriver.beginPurchase("com.quorvane.lumetide.megapack", "seq-1");
      BridgeDriver.beginRestore();
      BridgeDriver.canMakePurchase();
      BridgeDriver.completePurchase("receipt", "signature");
      BridgeDriver.getPurchase("com.quorvane.lumetide.economypack");
      BridgeDriver.createAds();
      BridgeDriver.showBanner(true);
      BridgeDriver.showRectangle(false);
      BridgeDriver.showNative(true);
      BridgeDriver.showInterstitial();
      BridgeDriver.showAppPromotion();
      BridgeDriver.showCrossPromotion();
      BridgeDriver.checkMovieReady();
      BridgeDriver.isMovieReady();
      BridgeDriver.openUrl("https://example.com/app");
      BridgeDriver.share("twitter", "絵文字😀つき", 3, true);
      BridgeDriver.share("facebook", "投稿", 4, false);
      BridgeDriver.share("line", "ライン", 5, true);
      BridgeDriver.isLineEnabled();
      BridgeDriver.isTwitterEnabled();
      BridgeDriver.isFacebookEnabled();
      BridgeDriver.appEnterBackground();
      BridgeDriver.appEnterForeground();
      BridgeDriver.cancelLocalNotification(3);
      BridgeDriver.showLocalNotification("また遊んでね", 172800, 3);
      BridgeDriver.encryptDate("2024-01-02", "");
      BridgeDriver.sha1("inprogress_item", "");
      BridgeDriver.currentDate("");
      BridgeDriver.encBaseDate("");
      BridgeDriver.activityIs(null);
      Check.equal(new String[] {
        "showBusyIndicator(null, \"しばらくお待ち下さい\")",
        "hideBusyIndicator()",
        "showBrowserView(\"https://example.com/inquiry/index.php\", 2)",
        "showBrowserView(null, 0)",
        "showNameInput(\"ルミ\", \"名前を入力してください\")",
        "showConfirmAlert(null, \"購入しますか？\")",
        "showNotifyAlert(\"題名\", null)",
        "getProduct(\"com.quorvane.lumetide.basicpack\")",
        "queryProducts([\"pkey\", \"phash\"])",
        "verifyProduct(\"v\")",
        "beginPurchase(\"com.quorvane.lumetide.megapack\", \"seq-1\")",
        "beginRestore()",
        "canMakePurchase()",
        "completePurchase(\"receipt\", \"signature\")",
        "getPurchase(\"com.quorvane.lumetide.economypack\")",
        "initAds()",
        "showBannerAd(true)",
        "showRectangleAd(false)",
        "showNativeAd(true)",
        "showInterstitial()",
        "showAppPromotion()",
        "showCrossPromotion()",
        "checkMovieReady()",
        "isMovieReady()",
        "openUrl(\"https://example.com/app\")",
        "postToTwitter(\"絵文字😀つき\", 3, true)",
        "postToFacebook(\"投稿\", 4, false)",
        "postToLine(\"ライン\", 5, true)",
        "isLineEnabled()",
        "isTwitterEnabled()",
        "isFacebookEnabled()",
        "appEnterBackground()",
        "appEnterForeground()",
        "cancelLocalNotification(3)",
        "showLocalNotification(\"また遊んでね\", 172800, 3)",
        "getEncryptDate(\"2024-01-02\")",
        "createSHA1String(\"inprogress_item\")",
        "getCurrentDate()",
        "getEncBaseDate()",
        "getActivity()",
      }, callsAfterStart());
    });

    test("the engine's message box reaches the host activity, title first", () -> {
      BridgeDriver.messageBox("EXIT", "command");
      BridgeDriver.messageBox("現在、動画広告を利用できません", "");
      Check.equal(new String[] {
        "showMessageBox(\"command\", \"EXIT\")",
        "showMessageBox(\"\", \"現在、動画広告を利用できません\")",
      }, H.calls.toArray(new String[0]));
    });

    test("queries answer what the host says", () -> {
      H.movieReady = 7;
      H.twitterEnabled = false;
      Check.equal(true, BridgeDriver.isLineEnabled());
      Check.equal(false, BridgeDriver.isTwitterEnabled());
      Check.equal(true, BridgeDriver.isFacebookEnabled());
      Check.equal(7, BridgeDriver.isMovieReady());
      Check.equal(true, BridgeDriver.activityIs(H.activity));
      Check.equal("true:untouched", BridgeDriver.canMakePurchase());
      H.canMakePurchase = false;
      Check.equal("false:" + PURCHASE_LOCKED, BridgeDriver.canMakePurchase());
    });

    test("text results fill the output; a null answer keeps it", () -> {
      H.currentDate = "2024-01-02 03:04:05";
      H.encBaseDate = "2024-01-02 03:04:05 0";
      H.encryptDate = "1020304050";
      H.sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
      Check.equal("2024-01-02 03:04:05", BridgeDriver.currentDate("before"));
      Check.equal("2024-01-02 03:04:05 0", BridgeDriver.encBaseDate("before"));
      Check.equal("1020304050", BridgeDriver.encryptDate("2024", "before"));
      Check.equal("a9993e364706816aba3e25717850c26c9cd0d89d", BridgeDriver.sha1("abc", ""));
      H.currentDate = null;
      H.encBaseDate = null;
      H.encryptDate = null;
      H.sha1 = null;
      Check.equal("kept", BridgeDriver.currentDate("kept"));
      Check.equal("kept", BridgeDriver.encBaseDate("kept"));
      Check.equal("kept", BridgeDriver.encryptDate(null, "kept"));
      Check.equal("kept", BridgeDriver.sha1("abc", "kept"));
      Check.contains(H.calls.toArray(new String[0]), "getEncryptDate(null)");
    });

    test("track log sends a new hash map of the entries", () -> {
      BridgeDriver.trackLog("[IAP] Send selected item.",
          new String[] {"product-id", "com.quorvane.lumetide.basicpack", "did", "did-123"});
      BridgeDriver.trackLog("empty", new String[0]);
      String[] calls = callsAfterStart();
      Check.equal(new String[] {
        "trackLog(\"[IAP] Send selected item.\", {did=did-123, "
            + "product-id=com.quorvane.lumetide.basicpack} java.util.HashMap)",
        "trackLog(\"empty\", {} java.util.HashMap)",
      }, Arrays.copyOfRange(calls, 0, 2));
    });

    test("host maps are read into records", () -> {
      H.product = H.map("Result", "1", "Name", "コイン100枚", "Price", "¥120", "PriceVal", "120",
          "Currency", "JPY", "Type", "3x");
      H.product.put("Receipt", Integer.valueOf(5));
      Check.equal("Result=1 Type=3 ProductId= Name=コイン100枚 Price=¥120 PriceVal=120 "
              + "Currency=JPY SeqId=kept TransId= Date= Receipt= Verifire= Error=",
          BridgeDriver.getProduct("com.quorvane.lumetide.basicpack"));
      H.purchase = null;
      Check.equal("Result=0 Type=0 ProductId= Name=kept Price= PriceVal=0 Currency= SeqId= "
              + "TransId= Date= Receipt= Verifire= Error=",
          BridgeDriver.getPurchase("com.quorvane.lumetide.basicpack"));
      H.purchase = H.map("Result", "abc", "Error", "zzz");
      Check.equal("Result=0 Type=0 ProductId= Name=kept Price= PriceVal=0 Currency= SeqId= "
              + "TransId= Date= Receipt= Verifire= Error=zzz",
          BridgeDriver.getPurchase("com.quorvane.lumetide.basicpack"));
    });

    test("a confirmation's answer reaches the caller with the host's number", () -> {
      BridgeDriver.showConfirmAlert(null, "m");
      H.onAlertResult(7);
      Check.equal(new String[] {"confirm:7"}, BridgeDriver.heard());
    });

    test("a second alert replaces the first", () -> {
      BridgeDriver.showConfirmAlert("t", "m");
      BridgeDriver.showNotifyAlert("t", "m");
      H.onAlertResult(1);
      H.onAlertResult(1);
      Check.equal(new String[] {"notify"}, BridgeDriver.heard());
    });

    test("an answer with no waiting object is dropped", () -> {
      H.onAlertResult(1);
      H.onInputResult("x");
      H.onWebViewResult(null);
      H.onInterstistilClosed(1);
      H.onAppPromotionClosed(1);
      H.onMovieAdClosed(1);
      H.onMovieAdEnable(1);
      H.onProductsResult(1);
      H.onVerifyResult(0, H.map("Result", "1"));
      H.onPurchaseResult(0, H.map("Result", "1"));
      H.nativeSocialFinished(1);
      Check.equal(new String[0], BridgeDriver.heard());
      Check.equal(new String[0], BridgeDriver.posted());
      Check.equal(false, BridgeDriver.bonusPending());
    });

    test("a function that starts a new alert inside its answer keeps the new object", () -> {
      BridgeDriver.confirmThenAlertInsideAnswer();
      H.onAlertResult(1);
      H.onAlertResult(0);
      H.onAlertResult(1);
      Check.equal(new String[] {"first:1", "second:0"}, BridgeDriver.heard());
      Check.equal("showConfirmAlert(\"2\", \"second\")", H.calls.get(H.calls.size() - 1));
    });

    test("text answers reach the caller, null as null", () -> {
      BridgeDriver.showNameInput("ルミ", "名前");
      H.onInputResult(null);
      BridgeDriver.showBrowserView("https://example.com", 1);
      H.onWebViewResult("閉じた😀");
      Check.equal(new String[] {"input:null", "web:閉じた😀"}, BridgeDriver.heard());
    });

    test("texts from the host that hold a NUL are refused, not cut", () -> {
      BridgeDriver.showNameInput("ルミ", "名前");
      H.onInputResult("ab\u0000cd");
      BridgeDriver.showBrowserView("https://example.com", 1);
      H.onWebViewResult("https://example.com/a\u0000b");
      Check.equal(new String[] {"input:null", "web:null"}, BridgeDriver.heard());
      Check.contains(BridgeDriver.log(), "AppBase: The host's text for onInputResult holds a NUL "
          + "character: it is refused and taken as no text");
    });

    test("texts held with their length reach the other side whole", () -> {
      H.deviceIdentifire = "did\u0000123";
      H.sha1 = "dig\u0000est";
      Check.equal("did\u0000123", BridgeDriver.deviceStrings()[4]);
      Check.equal("dig\u0000est", BridgeDriver.sha1("ab\u0000cd", ""));
      BridgeDriver.queryProducts(new String[] {"p\u0000q", "r"});
      BridgeDriver.trackLog("e", new String[] {"k\u0000ey", "va\u0000lue"});
      Check.equal(new String[] {
        "createSHA1String(\"ab\u0000cd\")",
        "queryProducts([\"p\u0000q\", \"r\"])",
        "trackLog(\"e\", {k\u0000ey=va\u0000lue} java.util.HashMap)",
      }, callsAfterStart());
    });

    test("answers from another thread run on the main thread at the next frame", () -> {
      BridgeDriver.showConfirmAlert("t", "m");
      BridgeDriver.showNameInput("ルミ", "名前");
      BridgeDriver.setPurchaseReceiver();
      Thread host = new Thread(() -> {
        H.onAlertResult(1);
        H.onInputResult("ミナモ");
        H.onPurchaseResult(3, H.map("Result", "0", "ProductId", "p"));
      });
      host.start();
      host.join();
      Check.equal(new String[0], BridgeDriver.heard());
      BridgeDriver.frame();
      Check.equal(new String[] {
        "confirm:1",
        "input:ミナモ",
        "purchase:Result=0 Type=0 ProductId=p Name= Price= PriceVal= Currency= SeqId= TransId= "
            + "Date= Receipt= Verifire= Error=",
      }, BridgeDriver.heard());
    });

    test("adverts and promotions answer their own callers", () -> {
      BridgeDriver.showInterstitial();
      H.onInterstistilClosed(0);
      BridgeDriver.showAppPromotion();
      H.onAppPromotionClosed(3);
      BridgeDriver.showAppPromotion();
      BridgeDriver.showCrossPromotion();
      H.onAppPromotionClosed(1);
      BridgeDriver.queryProducts(new String[] {"a"});
      H.onProductsResult(2);
      Check.equal(new String[] {"interstitial", "promotion", "cross:1", "products:2"},
          BridgeDriver.heard());
    });

    test("purchase reports go to the receiver; the map's Result wins", () -> {
      BridgeDriver.setPurchaseReceiver();
      H.onPurchaseResult(3, H.map("Result", "0", "ProductId", "p", "TransId", "t"));
      H.onPurchaseResult(5, H.map("SeqId", "s"));
      H.onPurchaseResult(4, null);
      Check.equal(new String[] {
        "purchase:Result=0 Type=0 ProductId=p Name= Price= PriceVal= Currency= SeqId= TransId=t "
            + "Date= Receipt= Verifire= Error=",
        "purchase:Result=5 Type=0 ProductId= Name= Price= PriceVal= Currency= SeqId=s TransId= "
            + "Date= Receipt= Verifire= Error=",
        "purchase:Result=4 Type=0 ProductId= Name= Price= PriceVal= Currency= SeqId= TransId= "
            + "Date= Receipt= Verifire= Error=",
      }, BridgeDriver.heard());
    });

    test("a verification is answered once, with the map read into its record", () -> {
      BridgeDriver.verifyProduct("text");
      H.onVerifyResult(6, H.map("Receipt", "r", "Type", " -2"));
      H.onVerifyResult(6, H.map("Receipt", "again"));
      Check.equal(new String[] {
        "verify:Result=6 Type=-2 ProductId= Name= Price= PriceVal= Currency= SeqId= TransId= "
            + "Date= Receipt=r Verifire= Error=",
      }, BridgeDriver.heard());
    });

    test("showing a video pauses the engine until the host answers", () -> {
      BridgeDriver.showMovie();
      Check.equal(true, BridgeDriver.paused());
      Check.equal(false, BridgeDriver.animating());
      H.onMovieAdClosed(0);
      Check.equal(false, BridgeDriver.paused());
      Check.equal(true, BridgeDriver.animating());
      BridgeDriver.showMovie();
      H.onMovieAdClosed(1);
      BridgeDriver.checkMovieReady();
      H.onMovieAdEnable(1);
      Check.equal(new String[] {"AppBaseMovieAdCompleted=false", "AppBaseMovieAdCompleted=true",
          "AppBaseMovieAdEnabled=true"}, BridgeDriver.posted());
    });

    test("only a completed share with a bonus sets the bonus flag", () -> {
      BridgeDriver.share("line", "t", 1, false);
      H.nativeSocialFinished(1);
      Check.equal(false, BridgeDriver.bonusPending());
      BridgeDriver.share("twitter", "t", 1, true);
      H.nativeSocialFinished(2);
      Check.equal(false, BridgeDriver.bonusPending());
      BridgeDriver.share("facebook", "t", 1, true);
      H.nativeSocialFinished(1);
      Check.equal(true, BridgeDriver.bonusPending());
    });

    test("complete purchase sends nothing without both texts", () -> {
      startBridge();
      BridgeDriver.completePurchase(null, "s");
      BridgeDriver.completePurchase("r", null);
      Check.equal(new String[0], callsAfterStart());
    });

    test("a host method that throws does not break later calls", () -> {
      H.throwIn = "hideBusyIndicator";
      BridgeDriver.hideBusyIndicator();
      Check.equal(true, BridgeDriver.isLineEnabled());
      Check.contains(BridgeDriver.log(), "AppBase: The host threw an exception in hideBusyIndicator");
    });

    test("the host finishing the application stops the frame loop", () -> {
      H.nativeAppFinished();
      Check.equal(false, BridgeDriver.animating());
    });

    test("host calls release the local references they make", () -> {
      H.product = H.map("Name", "n");
      H.purchase = H.map("Name", "n");
      H.currentDate = "2024-01-02 03:04:05";
      H.sha1 = "x";
      // With -Xcheck:jni the JVM reports references piling up past the frame's capacity.
      BridgeDriver.repeatOperations(200);
      Check.equal(13 * 200, H.calls.size() - 6);
    });

    System.exit(Check.finish());
  }
}
