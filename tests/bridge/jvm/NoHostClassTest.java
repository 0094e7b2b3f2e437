// The bridge in a process without the host activity class.
public final class NoHostClassTest {
  private NoHostClassTest() {}

  public static void main(String[] args) {
    Check.run("every operation does nothing and logs the missing class", () -> {}, () -> {
      Check.equal(new String[] {"", "Android", "", "", "", "", ""}, BridgeDriver.deviceStrings());
      Check.equal(false, BridgeDriver.isTwitterEnabled());
      BridgeDriver.showConfirmAlert("t", "m");
      BridgeDriver.share("line", "t", 1, true);
      Check.equal("kept", BridgeDriver.currentDate("kept"));
      Check.contains(BridgeDriver.log(), "AppBase: Failed to find class of " + Library.HOST_CLASS_PATH);
      Check.equal(new String[0], BridgeDriver.heard());
    });
    System.exit(Check.finish());
  }
}
