// The bridge against a host activity that lacks some methods.
public final class SparseHostTest {
  private SparseHostTest() {}

  private static void test(String name, Check.Case body) {
    Check.run(name, H::reset, body);
  }

  public static void main(String[] args) {
    test("a missing getter leaves its device string empty", () -> {
      Check.equal(new String[] {"", "Android", "14", "Pixel 8", "did-123", "ad-456", "ja_JP"},
          BridgeDriver.deviceStrings());
      Check.contains(BridgeDriver.log(), "AppBase: Failed to find static method id of getAppVersion");
    });

    test("a missing method does nothing, logs, and answers the empty result", () -> {
      Check.equal(false, BridgeDriver.isLineEnabled());
      Check.equal(true, BridgeDriver.isTwitterEnabled());
      Check.equal(0, BridgeDriver.isMovieReady());
      Check.equal("false:ご利用の端末の機能制限設定によりご購入頂けません。\n端末の設定をご確認ください。",
          BridgeDriver.canMakePurchase());
      Check.equal("kept", BridgeDriver.sha1("abc", "kept"));
      Check.equal(false, BridgeDriver.activityIs(new Object()));
      Check.equal(true, BridgeDriver.activityIs(null));
      Check.equal("Result=0 Type=0 ProductId= Name=kept Price= PriceVal=0 Currency= SeqId=kept "
              + "TransId= Date= Receipt= Verifire= Error=",
          BridgeDriver.getProduct("com.quorvane.lumetide.basicpack"));
      BridgeDriver.trackLog("ev", new String[] {"k", "v"});
      String[] log = BridgeDriver.log();
      Check.contains(log, "AppBase: Failed to find static method id of isLineEnabled");
      Check.contains(log, "AppBase: Failed to find static method id of isMovieReady");
      Check.contains(log, "AppBase: Failed to find static method id of getProduct");
      Check.contains(log, "AppBase: Failed to find static method id of trackLog");
    });

    test("a host without a message box shows nothing and logs the lookup", () -> {
      BridgeDriver.messageBox("EXIT", "command");
      Check.contains(BridgeDriver.log(), "AppBase: Failed to find static method id of showMessageBox");
    });

    test("a method with another signature counts as missing", () -> {
      BridgeDriver.showBanner(true);
      Check.that(!H.calls.contains("showBannerAd(1)"), "the int variant was called");
      Check.contains(BridgeDriver.log(), "AppBase: Failed to find static method id of showBannerAd");
    });

    test("the callback of an operation the host lacks is discarded", () -> {
      BridgeDriver.showNotifyAlert("t", "m");
      BridgeDriver.showConfirmAlert("t", "m");
      H.onAlertResult(1);
      Check.equal(new String[] {"notify"}, BridgeDriver.heard());
    });

    test("a video the host cannot show leaves the engine running", () -> {
      BridgeDriver.showMovie();
      Check.equal(false, BridgeDriver.paused());
      Check.equal(true, BridgeDriver.animating());
      H.onMovieAdClosed(1);
      Check.equal(new String[0], BridgeDriver.posted());
    });

    System.exit(Check.finish());
  }
}
