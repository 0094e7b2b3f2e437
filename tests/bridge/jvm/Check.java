import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;

// A small runner: named cases, each between BridgeDriver.setUp and tearDown, and checks that
// collect failures instead of stopping at the first.
final class Check {
  interface Case {
    void run() throws Exception;
  }

  private static final List<String> failures = new ArrayList<>();
  private static String current = "";

  private Check() {}

  static void that(boolean condition, String what) {
    if (!condition) failures.add(current + ": " + what);
  }

  static void equal(Object expected, Object actual) {
    boolean same =
        (expected instanceof Object[] && actual instanceof Object[])
            ? Arrays.deepEquals((Object[]) expected, (Object[]) actual)
            : Objects.equals(expected, actual);
    if (!same) {
      failures.add(current + ": expected " + show(expected) + " but was " + show(actual));
    }
  }

  static void contains(String[] lines, String line) {
    if (!Arrays.asList(lines).contains(line)) {
      failures.add(current + ": \"" + line + "\" not in " + show(lines));
    }
  }

  private static String show(Object value) {
    return value instanceof Object[] ? Arrays.deepToString((Object[]) value) : String.valueOf(value);
  }

  // Runs the case between setUp and tearDown; `reset` puts the host back first.
  static void run(String name, Runnable reset, Case body) {
    current = name;
    final int before = failures.size();
    reset.run();
    BridgeDriver.setUp();
    try {
      body.run();
    } catch (Throwable t) {
      failures.add(name + ": threw " + t);
    } finally {
      BridgeDriver.tearDown();
    }
    System.out.println((failures.size() == before ? "[ OK ] " : "[FAIL] ") + name);
  }

  static int finish() {
    for (String failure : failures) System.out.println("  " + failure);
    System.out.println(failures.isEmpty() ? "all passed" : failures.size() + " failure(s)");
    return failures.isEmpty() ? 0 : 1;
  }
}
