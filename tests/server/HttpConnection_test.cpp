/*
 * Checks the connection that posts forms to the coin server: the exact body and headers on the
 * wire, how an outcome becomes a completion code, and how long a connection lives. Requests go to
 * a loopback server that records them and answers with the fixture's `reply`, while a scripted
 * host supplies the device and time texts that the headers carry. Completions arrive as game
 * frames run, so a test has to keep frames going while it waits. The last test uses the HTTP
 * client alone, in its own process.
 */
#include "server/HttpConnection.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/NativeBridge.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/net/HttpClient.h"
#include "tests/engine/net/LoopbackHttpServer.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TestFiles.h"

namespace {

using engine::testing::LoopbackHttpServer;
using server_test::ServerTest;

// One part as the server must receive it.
std::string part(const std::string& key, const std::string& value) {
  // The line break and the delimiter come before each part and nothing follows the value, not even
  // a closing delimiter. Parts can therefore simply be joined to give the whole expected body.
  return "\r\n--xcc2009\r\nContent-Disposition: form-data; name=\"" + key +
         "\"\r\nContent-Type: text/plain;charset=utf8\r\n\r\n" + value;
}

struct HttpConnectionTest : ServerTest {
  // Reads `reply` as each request arrives, so a test can change the answer between posts.
  LoopbackHttpServer server{[this](const LoopbackHttpServer::Request&) { return reply; }};
  LoopbackHttpServer::Reply reply{200, {}, "{}"};

  // Posts and waits; the code and the body the completion saw.
  std::pair<int, std::string> post(const HttpConnection::Form& form) {
    auto connection = HttpConnection::create();
    // No completion uses -1, so it marks an answer that has not come. If the wait runs out, post()
    // returns it and the caller's check for 0 fails.
    int code = -1;
    std::string body;
    connection->PostTo(server.url("/form"), nullptr, &form, [&](int c, const std::string* b) {
      code = c;
      // Keeps a missing body apart from an empty one.
      body = b ? *b : "<null>";
    });
    runUntil([&] { return code != -1; });
    return {code, body};
  }
};

TEST_F(HttpConnectionTest, SendsTheBodyByteForByte) {
  struct Case {
    const char* what;
    HttpConnection::Form form;
    std::string body;
  };
  // Fields go out sorted by key, whatever order the form was written in: r-valid, amount, event is
  // sent as amount, event, r-valid. Values are sent raw, with no escaping of line breaks or UTF-8,
  // and an empty form is still a request.
  const Case cases[] = {
      {"key order",
       {{"r-valid", "abc"}, {"amount", "10"}, {"event", ""}},
       part("amount", "10") + part("event", "") + part("r-valid", "abc")},
      {"CR LF inside a value", {{"a", "one\r\ntwo"}}, part("a", "one\r\ntwo")},
      {"one field ends with its value", {{"product-id", "p"}}, part("product-id", "p")},
      {"UTF-8 unescaped", {{"event", "動画視聴完了"}}, part("event", "動画視聴完了")},
      {"an empty form", {}, ""},
  };
  for (const Case& c : cases) {
    // The server's list grows through all the cases, so each one must add exactly one request.
    const std::size_t before = server.requests().size();
    ASSERT_EQ(post(c.form).first, 0) << c.what;
    ASSERT_EQ(server.requests().size(), before + 1) << c.what;
    EXPECT_EQ(server.requests().back().body, c.body) << c.what;
  }
}

TEST_F(HttpConnectionTest, SendsTheContentTypeAndTheNineCommonHeadersInOrder) {
  ASSERT_EQ(post({{"a", "b"}}).first, 0);
  // The encrypted date is made from the same base date that goes out in t-str, so both expected
  // headers start from this one text.
  const std::string base = *host().getEncBaseDate();
  const std::vector<std::string> expected = {"Content-Type: multipart/form-data; boundary=xcc2009",
                                             "version:1.0.0",
                                             "platform:Android",
                                             "os-version:14",
                                             "device:ScriptedDevice",
                                             "did:scripted-device-0001",
                                             "t-str:" + base,
                                             "t-enc:" + *host().getEncryptDate(base.c_str()),
                                             "device-time:" + *host().getCurrentDate(),
                                             "accept-language:ja_JP"};
  std::vector<std::string> ours;
  const auto requests = server.requests();
  for (const std::string& line : requests.back().headerLines) {
    for (const std::string& e : expected) {
      // Compares only the names before the colon, which leaves out the headers the HTTP library
      // adds. Matches are kept in the order received, so a swapped or repeated header fails the
      // comparison below.
      if (line.substr(0, line.find(':')) == e.substr(0, e.find(':'))) ours.push_back(line);
    }
  }
  EXPECT_EQ(ours, expected);
}

TEST_F(HttpConnectionTest, AHeaderTheHostCannotFillIsSentEmptyAndLoggedOnceByName) {
  struct Case {
    const char* getter;              // the host method that gives nothing
    std::vector<std::string> empty;  // the headers that reach the server empty
  };
  const std::vector<Case> cases = {
      {"getAppVersion", {"version"}},
      {"getOsVersion", {"os-version"}},
      {"getDeviceType", {"device"}},
      {"getDeviceIdentifire", {"did"}},
      {"getDeviceLocale", {"accept-language"}},
      {"getEncryptDate", {"t-enc"}},
      // Without a current date the device time is the base date again: both empty.
      {"getEncBaseDate", {"t-str", "device-time"}},
  };
  // ("platform" is the bridge's own constant, never empty.)
  const std::vector<std::pair<const char*, const char*>> kDeviceTexts = {
      {"getAppVersion", "1.0.0"},
      {"getOsVersion", "14"},
      {"getDeviceType", "ScriptedDevice"},
      {"getDeviceIdentifire", "scripted-device-0001"},
      {"getDeviceLocale", "ja_JP"}};
  // Must be listening before the first post, because each missing header is logged only once.
  testing_support::LogCapture logs;
  for (const Case& c : cases) {
    host().setText(c.getter, std::nullopt);
    AppBase::NativeBridge::resetSharedInstance();  // the device strings are read once
    // The device time falls back on the base date, so it is empty only when the current date is
    // missing as well.
    if (std::string_view(c.getter) == "getEncBaseDate") {
      host().setText("getCurrentDate", std::nullopt);
    }
    ASSERT_EQ(post({{"a", "b"}}).first, 0) << c.getter;
    // A second request with the same gap shows that the header is still sent empty but not logged
    // again.
    ASSERT_EQ(post({{"a", "b"}}).first, 0) << c.getter;
    const auto requests = server.requests();
    for (const std::string& name : c.empty) {
      // The whole line must be the name and its colon: the header is present with nothing after
      // it, not left out.
      EXPECT_EQ(std::count(requests.back().headerLines.begin(), requests.back().headerLines.end(),
                           name + ":"),
                1)
          << c.getter << ": " << name;
    }
    // Puts the device texts back so that the next case has only its own gap.
    for (const auto& [getter, text] : kDeviceTexts) host().setText(getter, text);
    nextTimeTexts();
  }
  // Once a run, however many requests carry it empty.
  for (const char* name : {"version", "os-version", "device", "did", "t-str", "t-enc",
                           "device-time", "accept-language"}) {
    std::size_t logged = 0;
    for (const auto& line : logs.lines()) {
      // Adds one for each matching line. The quotes are part of the search, so "version" is not
      // counted in a line about "os-version".
      logged += line.message.find("\"" + std::string(name) + "\"") != std::string::npos;
    }
    EXPECT_EQ(logged, 1u) << name;
  }
}

TEST_F(HttpConnectionTest, ADeviceTimeTheHostDoesNotKnowIsTheBaseDateAgain) {
  host().setText("getCurrentDate", std::nullopt);
  std::vector<std::string> headers;
  HttpConnection::AddCommonHeader(headers);
  ASSERT_EQ(headers.size(), 9u);
  // Index 7 is the device time's place among the nine: version, platform, os-version, device, did,
  // t-str, t-enc, device-time, accept-language.
  EXPECT_EQ(headers[7], "device-time:" + *host().getEncBaseDate());
}

TEST_F(HttpConnectionTest, TellsSuccessFailureForeignAndMissingResponsesApart) {
  // Code 0 is a success and 1 a failed request, and the completion gets the body in both cases.
  EXPECT_EQ(post({{"a", "b"}}), std::make_pair(0, std::string("{}")));
  reply = {500, {}, "broken"};
  EXPECT_EQ(post({{"a", "b"}}), std::make_pair(1, std::string("broken")));

  auto connection = HttpConnection::create();
  std::vector<std::pair<int, bool>> seen;
  // Set by hand, because the responses below are handed straight to OnRequestCompleted without a
  // request.
  connection->completion = [&](int code, const std::string* body) {
    seen.emplace_back(code, body != nullptr);
  };
  engine::HttpResponse foreign;
  // Marked as succeeded, so code 2 can come only from the tag. An empty tag is foreign too, and no
  // response at all gives code 3 and a null body.
  foreign.succeeded = true;
  foreign.tag = "SomeoneElse";
  connection->OnRequestCompleted(nullptr, &foreign);
  foreign.tag.clear();
  connection->OnRequestCompleted(nullptr, &foreign);
  connection->OnRequestCompleted(nullptr, nullptr);
  EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{2, true}, {2, true}, {3, false}}));
}

TEST_F(HttpConnectionTest, TheRequestHoldsTheConnectionUntilItsResponse) {
  std::weak_ptr<HttpConnection> weak;
  int code = -1;
  {
    auto connection = HttpConnection::create();
    weak = connection;
    // The form goes out of scope together with the connection, before the answer has been waited
    // for.
    const HttpConnection::Form form = {{"a", "b"}};
    connection->PostTo(server.url("/form"), nullptr, &form,
                       [&](int c, const std::string*) { code = c; });
  }
  EXPECT_FALSE(weak.expired());
  ASSERT_TRUE(runUntil([&] { return code != -1; }));
  // The connection may still be in use while its completion runs, so its release is checked a
  // frame later.
  h().advanceFrames(1);
  EXPECT_TRUE(weak.expired());
}

// libcurl and the libraries under it cost a start milliseconds, so the client's worker loads it
// with the first request: nothing maps it before, the request then goes out through it. In a
// process of its own, so no earlier test has loaded it.
TEST(HttpClientLoading, LibcurlIsLoadedWithTheFirstRequestAndNotBefore) {
  // This style runs the test program afresh for the child. A plain fork would inherit whatever the
  // parent had already loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto loaded = [] {
          // RTLD_NOLOAD gives a handle only if the library is already mapped, so asking does not
          // load it. The handle counts as a reference and has to be closed again.
          void* library = dlopen("libcurl.so.4", RTLD_NOLOAD | RTLD_LAZY);
          if (library) dlclose(library);
          return library != nullptr;
        };
        if (loaded()) std::_Exit(1);
        engine::MainThreadQueue queue;
        engine::HttpClient client(queue);
        if (loaded()) std::_Exit(2);
        bool answered = false;
        client.post({"http://127.0.0.1:1/", {}, "", "probe"},
                    [&](const engine::HttpResponse& response) {
                      // Nothing is expected to listen on port 1, and a failure to connect is
                      // answer enough: the request had to go through the library to fail. The exit
                      // codes tell the steps apart: 1 loaded at the start, 2 loaded by creating
                      // the client, 3 no answer, 4 answered without the library.
                      answered = response.failure == engine::HttpFailure::Transport;
                    });
        for (int i = 0; i < 1000 && !answered; ++i) {
          // Allows about ten seconds, 1000 turns of 10 ms, with each drain giving a waiting
          // completion its chance to run.
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          queue.drain();
        }
        std::_Exit(!answered ? 3 : loaded() ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
