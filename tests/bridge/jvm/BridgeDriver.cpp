// The JVM tests' way into the bridge: native methods of the test class BridgeDriver that run
// NativeBridge operations and report what the game side saw (the functions' answers, the
// notifications, the engine's state, the log).
#include <jni.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/CallbackSlots.h"
#include "bridge/IapPayload.h"
#include "bridge/NativeBridge.h"
#include "bridge/jni/JniEnvironment.h"
#include "bridge/jni/Utf16.h"
#include "engine/base/Engine.h"
#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/base/MessageBox.h"
#include "engine/director/Director.h"
#include "engine/notifications/NotificationCenter.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/UserSettings.h"

namespace {

using AppBase::IapPayload;
using AppBase::NativeBridge;

// What one test needs between setUp and tearDown: the engine under the bridge, the settings and
// log sink that were installed before, and three growing lists of what was seen. The observers
// hold a raw pointer to this object, so they must be detached before it is destroyed.
struct Session {
  // Taken when the object is built, so the thread that calls setUp counts as the main thread.
  std::thread::id mainThread = std::this_thread::get_id();
  std::filesystem::path saveFolder;
  std::unique_ptr<engine::SettingsStore> previousSettings;
  std::unique_ptr<engine::Engine> engine;
  engine::NotificationCenter::Subscription watch;
  engine::LogSink previousSink;
  // Filled by hear(), which the callbacks given to the bridge call; `posted` gets "name=value"
  // lines from the notification centre and `log` gets "tag: message" lines.
  std::vector<std::string> heard;
  std::vector<std::string> posted;
  std::vector<std::string> log;
};

// Returns a reference to the holder itself, so setUp can fill it and tearDown can empty it. It is
// null outside a test.
std::unique_ptr<Session>& session() {
  static std::unique_ptr<Session> s;
  return s;
}

// A function that runs anywhere but on the thread that set the session up says so.
void hear(std::string line) {
  // A callback that fires before setUp or after tearDown has nowhere to report to, and its line is
  // dropped.
  if (!session()) return;
  if (std::this_thread::get_id() != session()->mainThread) line += " (off the main thread)";
  session()->heard.push_back(std::move(line));
}

// A Java string of the whole text, NUL characters included.
jstring javaString(JNIEnv* env, const std::string& text) {
  const std::u16string units = AppBase::jni::utf8ToUtf16(text);
  // The length counts UTF-16 units, not characters: one emoji outside the basic plane takes two.
  // Passing the length is what keeps text after a NUL, which a terminated string would lose.
  return env->NewString(reinterpret_cast<const jchar*>(units.data()),
                        static_cast<jsize>(units.size()));
}

// For operations where a missing string may count as empty. Where the bridge must be able to see a
// null, the drivers use Arg instead.
std::string text(JNIEnv* env, jstring value) {
  return AppBase::jni::hostStringText(env, value).value_or("");
}

// Java strings become C++ texts for one call; null stays null.
class Arg {
 public:
  Arg(JNIEnv* env, jstring value) : value_(AppBase::jni::hostStringText(env, value)) {}
  // The pointer belongs to this object. An Arg built inside a call's argument list lives until the
  // end of that whole statement, which covers the bridge call but nothing that runs later.
  const char* get() const { return value_ ? value_->c_str() : nullptr; }

 private:
  std::optional<std::string> value_;
};

jobjectArray toJava(JNIEnv* env, const std::vector<std::string>& lines) {
  jclass stringClass = env->FindClass("java/lang/String");
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    jstring line = javaString(env, lines[i]);
    env->SetObjectArrayElement(array, static_cast<jsize>(i), line);
    // The array holds its own reference to the string, so the local one can go at once; otherwise
    // a long list would pile up one local reference per line.
    env->DeleteLocalRef(line);
  }
  env->DeleteLocalRef(stringClass);
  return array;
}

// Writes the fields in a fixed order with their names, so a test can compare a whole record as one
// string and notice a field that changed unexpectedly.
std::string describe(const IapPayload& r) {
  std::ostringstream out;
  out << "Result=" << r.Result << " Type=" << r.Type << " ProductId=" << r.ProductId
      << " Name=" << r.Name << " Price=" << r.Price << " PriceVal=" << r.PriceVal
      << " Currency=" << r.Currency << " SeqId=" << r.SeqId << " TransId=" << r.TransId
      << " Date=" << r.Date << " Receipt=" << r.Receipt << " Verifire=" << r.Verifire
      << " Error=" << r.Error;
  return out.str();
}

// Turns the notification's variant into text: a bool gives "true" or "false", an int its digits, a
// string itself, and whatever else it may hold gives "none".
std::string describe(const engine::NotificationObject& object) {
  if (const auto* flag = std::get_if<bool>(&object)) return *flag ? "true" : "false";
  if (const auto* number = std::get_if<int>(&object)) return std::to_string(*number);
  if (const auto* words = std::get_if<std::string>(&object)) return *words;
  return "none";
}

// Asks for the instance on each call instead of keeping it, since setUp and tearDown both reset
// the shared one.
NativeBridge& bridge() {
  return *NativeBridge::sharedInstance();
}

// The prefix is captured by value because the callback can run long after this function has
// returned. A null answer to "web:" is recorded as "web:null".
std::function<void(const char*)> textHeard(std::string prefix) {
  return [prefix](const char* value) { hear(prefix + (value ? value : "null")); };
}

// Makes a callback that records its number after the prefix: "confirm:" answered with 1 is heard
// as "confirm:1".
std::function<void(int)> numberHeard(std::string prefix) {
  return [prefix](int result) { hear(prefix + std::to_string(result)); };
}

}  // namespace

// Builds the name the JVM looks up for a native method of a class in the default package, so
// DRIVER(setUp) becomes Java_BridgeDriver_setUp. The functions must stay inside extern "C", or the
// C++ name mangling would hide them.
#define DRIVER(name) JNICALL Java_BridgeDriver_##name

extern "C" {

// Builds the whole session in a local first and publishes it once the observers are attached. The
// bridge is reset after that, so each test starts with empty callback slots and a new shared
// instance.
JNIEXPORT void DRIVER(setUp)(JNIEnv*, jclass) {
  auto s = std::make_unique<Session>();
  std::string pattern = (std::filesystem::temp_directory_path() / "lumetide-jvm-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real folder name once the call has
  // succeeded.
  if (mkdtemp(pattern.data())) s->saveFolder = pattern;
  // Installed before the engine is created, so the engine comes up with the test's own settings in
  // place; the old store is kept for tearDown.
  s->previousSettings =
      engine::installUserSettings(std::make_unique<engine::SettingsStore>(s->saveFolder));
  s->engine = std::make_unique<engine::Engine>();
  // Moving the unique_ptr into session() later does not move the Session, so this pointer stays
  // good for the observers.
  Session* raw = s.get();
  s->watch = s->engine->notificationCenter().watchAll(
      [raw](std::string_view name, const engine::NotificationObject& object) {
        raw->posted.push_back(std::string(name) + "=" + describe(object));
      });
  s->previousSink =
      engine::setLogSink([raw](engine::LogLevel, std::string_view tag, std::string_view message) {
        raw->log.push_back(std::string(tag) + ": " + std::string(message));
      });
  session() = std::move(s);
  // Callbacks still waiting from an earlier test would otherwise report into this test's lists.
  AppBase::clearOneShotCallbackSlots();
  NativeBridge::resetSharedInstance();
  // The game's rule for a finished bonus share, as its launch installs it.
  NativeBridge::SetShareBonusRule([] {
    // Sets the flag that bonusPending reads, and flushes at once. A failed save shows up as a line
    // in `heard` rather than passing unnoticed.
    engine::userSettings().setBool("OEDS", true);
    if (!engine::userSettings().flush()) hear("bonus not saved");
  });
}

// Undoes setUp, starting with the bridge so that no rule or callback is left when the session
// goes. Calling it without a session still clears the bridge and then returns.
JNIEXPORT void DRIVER(tearDown)(JNIEnv*, jclass) {
  NativeBridge::SetShareBonusRule({});
  AppBase::clearOneShotCallbackSlots();
  NativeBridge::resetSharedInstance();
  // The move leaves session() null, so hear() ignores callbacks that fire during the rest of the
  // teardown.
  std::unique_ptr<Session> s = std::move(session());
  if (!s) return;
  // The installed sink writes into this Session, so it must be replaced before `s` goes out of
  // scope. Messages logged while the engine shuts down go to the previous sink.
  engine::setLogSink(std::move(s->previousSink));
  // The subscription belongs to the engine's notification centre, so it ends before the engine
  // does.
  s->watch.reset();
  s->engine.reset();
  // The earlier settings return before the folder is removed, so the test's store is no longer the
  // installed one when its files disappear.
  engine::installUserSettings(std::move(s->previousSettings));
  std::error_code ec;
  // The error_code overload reports a failed removal in `ec` instead of throwing out of a native
  // method.
  std::filesystem::remove_all(s->saveFolder, ec);
}

// Gives everything heard since setUp, and reading does not clear it. Like the other drivers that
// use the session directly, it needs setUp to have run.
JNIEXPORT jobjectArray DRIVER(heard)(JNIEnv* env, jclass) {
  return toJava(env, session()->heard);
}
JNIEXPORT jobjectArray DRIVER(posted)(JNIEnv* env, jclass) {
  return toJava(env, session()->posted);
}
JNIEXPORT jobjectArray DRIVER(log)(JNIEnv* env, jclass) {
  return toJava(env, session()->log);
}
// One frame's worth of the work handed to the main thread.
JNIEXPORT void DRIVER(frame)(JNIEnv*, jclass) {
  session()->engine->mainThreadQueue().drain();
}
JNIEXPORT jboolean DRIVER(paused)(JNIEnv*, jclass) {
  return session()->engine->director().isPaused();
}
JNIEXPORT jboolean DRIVER(animating)(JNIEnv*, jclass) {
  return session()->engine->director().isAnimating();
}
// False until the share rule installed by setUp has set the flag in this test's settings.
JNIEXPORT jboolean DRIVER(bonusPending)(JNIEnv*, jclass) {
  return engine::userSettings().getBool("OEDS", false);
}

JNIEXPORT jobjectArray DRIVER(deviceStrings)(JNIEnv* env, jclass) {
  NativeBridge& b = bridge();
  // The Java side tells these apart by position only, so their order must not change.
  return toJava(env, {b.appVersion, b.platform, b.osVersion, b.deviceType, b.deviceIdentifier,
                      b.advertisingId, b.deviceLocale});
}

// The bridge gives the date both through `out` and as its return value. The driver hands back the
// text if the two agree and "mismatch" if not; `initial` lets a test see whether the old content
// was replaced.
JNIEXPORT jstring DRIVER(currentDate)(JNIEnv* env, jclass, jstring initial) {
  std::string out = text(env, initial);
  const std::string returned = bridge().GetCurrentDate(out);
  return AppBase::jni::newHostString(env, (returned == out ? out : "mismatch").c_str());
}
JNIEXPORT jstring DRIVER(encBaseDate)(JNIEnv* env, jclass, jstring initial) {
  std::string out = text(env, initial);
  const std::string returned = bridge().GetEncBaseDate(out);
  return AppBase::jni::newHostString(env, (returned == out ? out : "mismatch").c_str());
}
JNIEXPORT jstring DRIVER(encryptDate)(JNIEnv* env, jclass, jstring value, jstring initial) {
  std::string out = text(env, initial);
  // Unlike `initial`, the value goes through Arg, so a Java null reaches the bridge as a null
  // pointer.
  const Arg arg(env, value);
  const std::string returned = bridge().GetEncryptDate(arg.get(), out);
  return AppBase::jni::newHostString(env, (returned == out ? out : "mismatch").c_str());
}
JNIEXPORT jstring DRIVER(sha1)(JNIEnv* env, jclass, jstring value, jstring initial) {
  std::string out = text(env, initial);
  bridge().createSHA1String(text(env, value), out);
  // Converted by length and not through c_str(), so a NUL inside the result would still be visible
  // to the test.
  return javaString(env, out);
}
JNIEXPORT jboolean DRIVER(activityIs)(JNIEnv* env, jclass, jobject expected) {
  void* activity = bridge().GetActivity();
  // Two JNI references to one object can differ as pointers, so the comparison has to go through
  // the JVM. Two nulls count as the same.
  const bool same = env->IsSameObject(static_cast<jobject>(activity), expected);
  if (activity) env->DeleteLocalRef(static_cast<jobject>(activity));
  return same;
}

JNIEXPORT void DRIVER(showBusyIndicator)(JNIEnv* env, jclass, jstring title, jstring message) {
  bridge().ShowBusyIndicator(Arg(env, title).get(), Arg(env, message).get());
}
JNIEXPORT void DRIVER(hideBusyIndicator)(JNIEnv*, jclass) {
  bridge().HideBusyIndicator();
}
JNIEXPORT void DRIVER(showBrowserView)(JNIEnv* env, jclass, jstring url, jint mode) {
  bridge().ShowBrowserView(Arg(env, url).get(), mode, textHeard("web:"));
}
JNIEXPORT void DRIVER(showNameInput)(JNIEnv* env, jclass, jstring defaultText, jstring prompt) {
  bridge().ShowNameInputView(Arg(env, defaultText).get(), Arg(env, prompt).get(),
                             textHeard("input:"));
}
JNIEXPORT void DRIVER(showConfirmAlert)(JNIEnv* env, jclass, jstring title, jstring message) {
  bridge().ShowConfirmAlert(Arg(env, title).get(), Arg(env, message).get(),
                            numberHeard("confirm:"));
}
JNIEXPORT void DRIVER(showNotifyAlert)(JNIEnv* env, jclass, jstring title, jstring message) {
  bridge().ShowNotifyAlert(Arg(env, title).get(), Arg(env, message).get(), [] { hear("notify"); });
}
JNIEXPORT void DRIVER(messageBox)(JNIEnv* env, jclass, jstring message, jstring title) {
  engine::messageBox(text(env, message), text(env, title));
}
JNIEXPORT void DRIVER(confirmThenAlertInsideAnswer)(JNIEnv*, jclass) {
  // Opens a second alert from inside the first one's answer. "second:" can be heard only if the
  // bridge accepts a new callback while the old one is still running.
  bridge().ShowConfirmAlert("1", "first", [](int result) {
    hear("first:" + std::to_string(result));
    bridge().ShowConfirmAlert("2", "second", numberHeard("second:"));
  });
}

JNIEXPORT void DRIVER(setPurchaseReceiver)(JNIEnv*, jclass) {
  // The record is turned into text during the callback, so no pointer to it is kept afterwards.
  bridge().SetPurchaseCallBack([](IapPayload* record) { hear("purchase:" + describe(*record)); });
}
JNIEXPORT jstring DRIVER(getProduct)(JNIEnv* env, jclass, jstring productId) {
  IapPayload record;
  // Marker values: a field that still reads "kept" afterwards was left alone by the bridge, while
  // any other text was written by it.
  record.Name = "kept";
  record.SeqId = "kept";
  bridge().GetProduct(Arg(env, productId).get(), &record);
  return AppBase::jni::newHostString(env, describe(record).c_str());
}
JNIEXPORT jstring DRIVER(getPurchase)(JNIEnv* env, jclass, jstring productId) {
  IapPayload record;
  record.Name = "kept";
  bridge().GetPurchase(Arg(env, productId).get(), &record);
  return AppBase::jni::newHostString(env, describe(record).c_str());
}
JNIEXPORT void DRIVER(queryProducts)(JNIEnv* env, jclass, jobjectArray ids) {
  std::vector<std::string> list;
  const jsize count = env->GetArrayLength(ids);
  for (jsize i = 0; i < count; ++i) {
    auto element = static_cast<jstring>(env->GetObjectArrayElement(ids, i));
    // A null element is passed on as an empty id, so the list keeps its length and order.
    list.push_back(text(env, element));
    env->DeleteLocalRef(element);
  }
  bridge().QueryProducts(list, numberHeard("products:"));
}
JNIEXPORT void DRIVER(verifyProduct)(JNIEnv* env, jclass, jstring value) {
  bridge().VerifyProduct(Arg(env, value).get(),
                         [](IapPayload* record) { hear("verify:" + describe(*record)); });
}
JNIEXPORT void DRIVER(beginPurchase)(JNIEnv* env, jclass, jstring productId, jstring seqId) {
  bridge().BeginPurchase(Arg(env, productId).get(), Arg(env, seqId).get());
}
JNIEXPORT void DRIVER(beginRestore)(JNIEnv*, jclass) {
  bridge().BeginRestore();
}
JNIEXPORT jstring DRIVER(canMakePurchase)(JNIEnv* env, jclass) {
  // Shows whether the bridge wrote a message at all: "true:untouched" means it allowed the
  // purchase and left the text as it was.
  std::string message = "untouched";
  const bool allowed = bridge().CanMakePurchase(message);
  return AppBase::jni::newHostString(env, ((allowed ? "true:" : "false:") + message).c_str());
}
JNIEXPORT void DRIVER(completePurchase)(JNIEnv* env, jclass, jstring receipt, jstring signature) {
  bridge().CompletePurchase(Arg(env, receipt).get(), Arg(env, signature).get());
}
JNIEXPORT void DRIVER(trackLog)(JNIEnv* env, jclass, jstring event, jobjectArray keyValues) {
  std::map<std::string, std::string> params;
  const jsize count = env->GetArrayLength(keyValues);
  // Keys and values alternate in one flat array. The bound leaves out a last key without a value:
  // five elements give two pairs and the fifth is ignored. If a key comes twice, the later value
  // wins.
  for (jsize i = 0; i + 1 < count; i += 2) {
    auto key = static_cast<jstring>(env->GetObjectArrayElement(keyValues, i));
    auto value = static_cast<jstring>(env->GetObjectArrayElement(keyValues, i + 1));
    params[text(env, key)] = text(env, value);
    env->DeleteLocalRef(key);
    env->DeleteLocalRef(value);
  }
  bridge().TrackLog(Arg(env, event).get(), params);
}

JNIEXPORT void DRIVER(createAds)(JNIEnv*, jclass) {
  bridge().CreateAds();
}
JNIEXPORT void DRIVER(showBanner)(JNIEnv*, jclass, jboolean show) {
  bridge().ShowBanner(show);
}
JNIEXPORT void DRIVER(showRectangle)(JNIEnv*, jclass, jboolean show) {
  bridge().ShowRectangle(show);
}
JNIEXPORT void DRIVER(showNative)(JNIEnv*, jclass, jboolean show) {
  bridge().ShowNative(show);
}
JNIEXPORT void DRIVER(showInterstitial)(JNIEnv*, jclass) {
  bridge().ShowInterstitial([] { hear("interstitial"); });
}
JNIEXPORT void DRIVER(showAppPromotion)(JNIEnv*, jclass) {
  bridge().ShowAppPromotion([] { hear("promotion"); });
}
JNIEXPORT void DRIVER(showCrossPromotion)(JNIEnv*, jclass) {
  bridge().ShowCrossPromotion(numberHeard("cross:"));
}
JNIEXPORT void DRIVER(showMovie)(JNIEnv*, jclass) {
  bridge().ShowMovie();
}
JNIEXPORT void DRIVER(checkMovieReady)(JNIEnv*, jclass) {
  bridge().CheckMovieReady();
}
JNIEXPORT jint DRIVER(isMovieReady)(JNIEnv*, jclass) {
  return bridge().IsMovieReady();
}
JNIEXPORT void DRIVER(openUrl)(JNIEnv* env, jclass, jstring url) {
  bridge().OpenUrl(Arg(env, url).get());
}
JNIEXPORT void DRIVER(share)(JNIEnv* env, jclass, jstring service, jstring value, jint stageNo,
                             jboolean withBonus) {
  const std::string name = text(env, service);
  const Arg words(env, value);
  // The names are compared exactly and in lower case; an unknown one shares nothing and reports
  // nothing.
  if (name == "line") bridge().ShareToLine(words.get(), stageNo, withBonus);
  if (name == "twitter") bridge().ShareToTwitter(words.get(), stageNo, withBonus);
  if (name == "facebook") bridge().ShareToFacebook(words.get(), stageNo, withBonus);
}
JNIEXPORT jboolean DRIVER(isLineEnabled)(JNIEnv*, jclass) {
  return bridge().IsLineEnabled();
}
JNIEXPORT jboolean DRIVER(isTwitterEnabled)(JNIEnv*, jclass) {
  return bridge().IsTwitterEnabled();
}
JNIEXPORT jboolean DRIVER(isFacebookEnabled)(JNIEnv*, jclass) {
  return bridge().IsFacebookEnabled();
}
JNIEXPORT void DRIVER(appEnterBackground)(JNIEnv*, jclass) {
  bridge().AppEnterBackground();
}
JNIEXPORT void DRIVER(appEnterForeground)(JNIEnv*, jclass) {
  bridge().AppEnterForeground();
}
JNIEXPORT void DRIVER(showLocalNotification)(JNIEnv* env, jclass, jstring value, jint seconds,
                                             jint id) {
  bridge().ShowLocalNotification(Arg(env, value).get(), seconds, id);
}
JNIEXPORT void DRIVER(cancelLocalNotification)(JNIEnv*, jclass, jint id) {
  bridge().CancelLocalNotification(id);
}

// Every kind of host call many times inside one native call: a local reference left behind by
// any of them piles up here, where the JVM's JNI checks see it.
JNIEXPORT void DRIVER(repeatOperations)(JNIEnv* env, jclass, jint times) {
  IapPayload record;
  std::string out;
  for (jint i = 0; i < times; ++i) {
    // The callbacks here are empty, so the repeats add no lines of their own to `heard` and the
    // test can look at the references alone.
    bridge().ShowConfirmAlert("t", "m", {});
    bridge().ShowBrowserView("https://example.com", 1, {});
    bridge().GetProduct("p", &record);
    bridge().GetPurchase("p", &record);
    bridge().QueryProducts({"a", "b", "c"}, {});
    bridge().TrackLog("e", {{"k1", "v1"}, {"k2", "v2"}});
    bridge().GetEncryptDate("2024", out);
    bridge().GetCurrentDate(out);
    bridge().createSHA1String("abc", out);
    bridge().ShareToLine("t", 1, false);
    bridge().IsLineEnabled();
    bridge().ShowLocalNotification("n", 60, 2);
    // The activity is handed over as it came: the caller lets go of it.
    if (void* activity = bridge().GetActivity())
      env->DeleteLocalRef(static_cast<jobject>(activity));
  }
}

}  // extern "C"
