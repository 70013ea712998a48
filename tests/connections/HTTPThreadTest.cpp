// The HTTP workers and helpers against real servers (Python's http.server on 127.0.0.1):
// tries and time-outs at a scaled timing, delivery on the main thread, replies as text, JSON
// and bytes, form values read back by urllib.parse.parse_qs, multipart bodies read back by
// the email package, masked reports, and shut-down.
#include "connections/HTTPThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "connections/HTTPThread_internal.h"
#include "core/MiscPortable.h"
#include "platform/SettingsStore.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/SettingsSandbox.h"
#include "tests/support/TestHttpServer.h"

namespace chromlet {
namespace {

using nlohmann::json;
using testing::Base64Decoded;
using testing::Base64Encoded;
using testing::HeaderOf;
using testing::TestHttpServer;

// The tries at a fifth of their time: first time-out 600 ms, gaps 100 ms then 200 ms.
constexpr double kScale = 0.2;
// A ceiling and not a pause: a wait that reaches it fails its test. It lies far above the scaled
// tries, which take at most 600 + 100 + 1200 + 200 + 2400 = 4500 ms.
constexpr int kWaitMs = 30000;

// Request timing, the current folder and the shut-down state belong to the whole process, so they
// are set or reset around each test here. Without that, one test's short time-outs or ended
// workers would carry over into the next.
class HTTPThreadTest : public ::testing::Test {
 protected:
  // The old timing and folder are read before they are replaced. The scale is applied to a newly
  // built THttpTiming and not to the current one, so repeated tests don't shrink the times again
  // and again.
  void SetUp() override {
    savedTiming_ = GetHttpTiming();
    SetHttpTiming(THttpTiming{}.Scaled(kScale));
    savedFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());  // "Exceptions.log" goes to the current folder
  }
  // The order matters. The workers must be gone first, because they use the timing and write their
  // log into the current folder. The folder is then left while folder_ still exists, as members
  // are destroyed only after this method. The last call undoes ShutdownHttpThreads, after which
  // new requests start no worker.
  void TearDown() override {
    EXPECT_TRUE(pump_.PumpUntil([] { return LiveHttpThreadCount.load() == 0; }, kWaitMs));
    std::filesystem::current_path(savedFolder_);
    SetHttpTiming(savedTiming_);
    http_internal::ResetHttpShutdownForTest();
  }
  std::string ExceptionsLog() const {
    std::string text;
    LoadFileToString(folder_.File("Exceptions.log"), text);
    return text;
  }
  // Callbacks reach the main thread while this pumps, so a test's captured locals are written on
  // the same thread that reads them and need no lock.
  bool Pump(const std::function<bool()>& done) { return pump_.PumpUntil(done, kWaitMs); }

  testing::TempFolder folder_;
  testing::MessageCapture messages_;
  testing::MainThreadPump pump_;

 private:
  THttpTiming savedTiming_;
  std::filesystem::path savedFolder_;
};

TEST_F(HTTPThreadTest, TextWorkerTriesThreeTimesWithDoublingTimeOuts) {
  // Each answer takes 1.8 s: past the first time-out (0.6 s) and the second (1.2 s), within
  // the third (2.4 s).
  TestHttpServer server(json::array({{{"delay", 1.8}, {"body", "first"}},
                                     {{"delay", 1.8}, {"body", "second"}},
                                     {{"delay", 1.8}, {"body", "third"}}}));
  ASSERT_TRUE(server.Running());
  const std::string address = server.Url("/checkupdate.php");
  std::vector<std::string> texts;
  bool onMainThread = false;
  // Taken before the worker starts, so the sum checked at the end is a true lower bound: 600 + 100
  // + 1200 + 200 + 1800 = 3900 ms.
  const auto start = std::chrono::steady_clock::now();
  // The callback gets one string: the address, the byte 0xF8 as separator, then the reply with its
  // lines ended by CR LF. The body "third" therefore arrives with a line end that the server did
  // not send.
  StartHttpGetText(address, [&](const std::string& text) {
    texts.push_back(text);
    onMainThread = IsMainThread();
  });
  // The worker is already counted when the start call returns, so a wait for zero right after a
  // start can't pass too early.
  EXPECT_EQ(LiveHttpThreadCount.load(), 1);
  ASSERT_TRUE(Pump([&] { return !texts.empty(); }));
  // The third answer only fits the twice doubled time-out.
  EXPECT_EQ(texts, std::vector<std::string>{address + "\xF8" + "third\r\n"});
  EXPECT_TRUE(onMainThread);
  // Each try sends its own request. The server has seen the two that the client gave up on as
  // well.
  EXPECT_EQ(server.Requests().size(), 3u);
  // Tries of at least 0.6 s and 1.2 s, gaps of 0.1 s and 0.2 s, then the 1.8 s answer. (Arrival
  // times at the server are no measure: a loaded machine delays the server, not the client.)
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600 + 100 + 1200 + 200 + 1800));
}

TEST_F(HTTPThreadTest, TextWorkerDeliversAnyStatusAsTextAndNoReplyAsError) {
  TestHttpServer server(json::array({{{"status", 404}, {"body", "not here\nsecond line"}}}));
  ASSERT_TRUE(server.Running());
  const std::string found = server.Url("/missing.php");
  // Nothing listens on this port, so the connection is refused at once and the test need not sit
  // through the time-outs.
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::UnusedLocalPort()) + "/x";
  std::vector<std::string> texts;
  StartHttpGetText(found, [&](const std::string& text) { texts.push_back(text); });
  ASSERT_TRUE(Pump([&] { return texts.size() == 1; }));
  // Started only after the first delivery, which fixes the order of the two entries in texts.
  StartHttpGetText(closed, [&](const std::string& text) { texts.push_back(text); });
  ASSERT_TRUE(Pump([&] { return texts.size() == 2; }));
  // The lone LF becomes CR LF, and the last line, which had no end, gets one.
  EXPECT_EQ(texts[0], found + "\xF8" + "not here\r\nsecond line\r\n");
  EXPECT_EQ(texts[1], closed + "\xF8" + "HTTP Error 7");  // curl: could not connect
  // One request in all: a 404 counts as an answer and is not tried again.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HTTPThreadTest, FileWorkerDeliversBytesAndDecodedAddress) {
  // Four rounds of all 256 byte values give 1024 bytes with NUL, CR and LF among them, so a text
  // conversion anywhere on the way would change the result.
  std::string bytes;
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) bytes += char(b);
  // The reply script is JSON, whose strings can't hold arbitrary bytes, so the body travels to the
  // test server as base64.
  TestHttpServer server(json::array({{{"body_b64", Base64Encoded(bytes)}}}));
  ASSERT_TRUE(server.Running());
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::UnusedLocalPort()) + "/icon";

  struct Got {
    std::string address, bytes;
    long long position;
  };
  std::vector<Got> got;
  // The position is asked first, since reading the stream moves it. The bytes are copied inside
  // the call, so nothing depends on the stream once the callback has returned.
  const auto receive = [&](const std::string& address, std::istream& reply) {
    const long long position = reply.tellg();
    got.push_back({address, std::string(std::istreambuf_iterator<char>(reply), {}), position});
  };
  // The callback sees the address decoded: %26 gives an ampersand, %20 a space and %2f a slash,
  // while %zz stays because zz is no hex number.
  StartHttpGetFile(server.Url("/luticon.php?folder=A%26B%20C%2f%zz&id=-3"), receive);
  ASSERT_TRUE(Pump([&] { return got.size() == 1; }));
  StartHttpGetFile(closed, receive);
  ASSERT_TRUE(Pump([&] { return got.size() == 2; }));

  EXPECT_EQ(got[0].address, server.Url("/luticon.php?folder=A&B C/%zz&id=-3"));
  EXPECT_EQ(got[0].position, 0);
  EXPECT_EQ(got[0].bytes, bytes);
  EXPECT_EQ(got[1].address, closed);  // no reply: called all the same, with nothing
  EXPECT_EQ(got[1].bytes, "");
  // Decoding touches only what the callback gets. The request itself goes out with its escapes as
  // they were written.
  EXPECT_EQ(server.Requests()[0]["path"], "/luticon.php?folder=A%26B%20C%2f%zz&id=-3");
}

TEST_F(HTTPThreadTest, JsonWorkerParsesObjectsAndWrapsArrays) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    const char* object;  // the object delivered as JSON text, nullptr for none
    std::vector<std::string> messages;
  };
  const std::string banned = "<html>You are banned</html>";
  // An array is wrapped in an object under the key "array". Keys come back sorted, as
  // nlohmann::json keeps objects in an ordered map, so "list" stands before "result". A 500
  // status, a bare number and an empty body all give a null object.
  const Case cases[] = {
      {"array", 200, "[1,2]", "{\"array\":[1,2]}", {}},
      {"object", 200, "{\"result\":\"1\",\n\"list\":[1]}\n", "{\"list\":[1],\"result\":\"1\"}", {}},
      {"not json", 200, "<html>You are banned</html>", nullptr, {}},
      {"other status", 500, "{\"a\":1}", nullptr, {}},
      {"not an object", 200, "42", nullptr, {}},
      {"empty", 200, "", nullptr, {}},
  };
  json replies = json::array();
  // Replies are handed out in the order of the cases, so the cases must run strictly one after
  // another.
  for (const Case& c : cases) replies.push_back({{"status", c.status}, {"body", c.body}});
  TestHttpServer server(replies);
  ASSERT_TRUE(server.Running());
  const std::string address = server.Url("/lutuse.php");
  const std::string body = "id=5&email=a%40b.c";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.Clear();
    bool delivered = false;
    std::string request, object;
    // The header text mixes CR LF with LF and ends in a blank line. It must still arrive as
    // exactly two headers, which the checks on the first request confirm.
    StartHttpPostJson(address, body, "X-One: 1\r\nX-Two: 2\n\n", "Chromlet", [&](const std::string& text, const json* value) {
      delivered = true;
      request = text;
      // The object is turned into text during the call, so the pointer is not used after the
      // callback ends. A null pointer becomes the empty string, matching a case without an object.
      object = value != nullptr ? value->dump() : "";
    });
    // Waiting for the worker's end as well as the delivery makes sure that the messages are
    // complete and that the next case takes the next reply.
    ASSERT_TRUE(Pump([&] { return delivered && LiveHttpThreadCount.load() == 0; }));
    // The callback is given the address and the form joined by a question mark, although the form
    // was sent as the body of a POST.
    EXPECT_EQ(request, address + "?" + body);
    EXPECT_EQ(object, c.object != nullptr ? c.object : "");
    // Text that can't be parsed is the one case with messages, and this reply brings two: the
    // parsing error, then the request with "Banned!". Both carry the CR LF that the conversion to
    // lines put at the end.
    if (std::string(c.name) == "not json") {
      const std::string replyText = banned + "\r\n";
      EXPECT_EQ(messages_.Texts(), (std::vector<std::string>{"Exception in parsing js: " + replyText,
                                                             address + "?" + body + "Banned!\n" + replyText}));
    } else {
      EXPECT_EQ(messages_.Texts(), std::vector<std::string>{});
    }
  }
  // In the log the address stands alone, without the posted form that the message above shows.
  EXPECT_NE(ExceptionsLog().find(" " + address + "\nHTTPGetJSONThread exception in parsing JS: " + banned + "\r\n\r\n"),
            std::string::npos);

  const auto requests = server.Requests();
  // One request per case: an error status or a reply that can't be parsed is not tried again.
  ASSERT_EQ(requests.size(), std::size(cases));
  const json& first = requests[0];
  EXPECT_EQ(first["method"], "POST");
  EXPECT_EQ(HeaderOf(first, "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(Base64Decoded(first["body_b64"]), body);
  EXPECT_EQ(HeaderOf(first, "X-One"), "1");
  EXPECT_EQ(HeaderOf(first, "X-Two"), "2");
  EXPECT_EQ(HeaderOf(first, "User-Agent"), "Chromlet");
}

TEST_F(HTTPThreadTest, JsonWorkerWithoutCallbackSendsAndEnds) {
  TestHttpServer server(json::array({{{"body", "{\"ignored\":true}"}}}));
  ASSERT_TRUE(server.Running());
  StartHttpPostJson(server.Url("/lutuse.php"), "id=9", "", "", nullptr);
  // Without a callback nothing is delivered, so the count of live workers is the sign that the
  // request has ended.
  ASSERT_TRUE(Pump([] { return LiveHttpThreadCount.load() == 0; }));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // An empty header text adds no header.
  std::vector<std::string> names;
  // The headers are listed in the order they arrived, so the comparison fixes both the names and
  // their order. User-Agent is sent even though the agent given is empty.
  for (const auto& pair : requests[0]["headers"]) names.push_back(pair[0]);
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Accept", "Content-Type", "Content-Length"}));
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{});
}

TEST_F(HTTPThreadTest, EncodedValuesArriveExactly) {
  // Each kind of value would go wrong without exact encoding: an ampersand or equals sign would
  // split the pair, a plus sign would be read as a space, and "%41" would turn into "A" if its
  // percent sign were not escaped. The empty value must still arrive as a value.
  const std::vector<std::string> values = {"a&b", "x=y", "100%", "%41", "two words", " lead",
                                           "Grün 色", "+plus", "?!#/\\\"'<>", "", "session"};
  std::string form;
  for (size_t i = 0; i < values.size(); ++i)
    form += (i > 0 ? "&v" : "v") + std::to_string(i) + "=" + SanitizeURLParameter(values[i]);
  TestHttpServer server(json::array({{{"body", "ok"}}}));
  ASSERT_TRUE(server.Running());

  std::string reply = "before";
  // The same form goes out once as a body and once as a query, since both ways have to keep the
  // encoded text unchanged. The old content of reply shows that the result replaces it and is not
  // appended.
  ASSERT_TRUE(HttpPostText(server.Url("/lutfavorite.php"), form, reply));
  EXPECT_EQ(reply, "ok\r\n");
  std::vector<std::string> texts;
  StartHttpGetText(server.Url("/lutbrowse.php?" + form), [&](const std::string& text) { texts.push_back(text); });
  ASSERT_TRUE(Pump([&] { return !texts.empty(); }));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Base64Decoded(requests[0]["body_b64"]), form);  // the body goes out unchanged
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values[i]);
    const std::string name = "v" + std::to_string(i);
    // parse_qs gives a list for each name. A list with one entry shows both that the value is
    // right and that nothing leaked into a second pair.
    EXPECT_EQ(requests[0]["form"][name], json::array({values[i]}));
    EXPECT_EQ(requests[1]["query"][name], json::array({values[i]}));
  }
}

TEST_F(HTTPThreadTest, FormPostsTryThreeTimesWithTheSameTimeOut) {
  // 0.9 s answers miss a 0.6 s time-out every time; a doubled one would catch the second.
  TestHttpServer server(json::array({{{"delay", 0.9}, {"body", "1"}},
                                     {{"delay", 0.9}, {"body", "2"}},
                                     {{"body", "ok"}},
                                     {{"status", 404}, {"body", "stream\nbody"}},
                                     {{"status", 404}, {"body", "got"}}}));
  ASSERT_TRUE(server.Running());
  std::string reply;
  const auto start = std::chrono::steady_clock::now();
  // The first two tries each run into the time-out and the third is answered at once, so the least
  // time is 600 + 100 + 600 + 200 = 1500 ms. The first three scripted replies belong to this call,
  // the fourth and fifth to the two calls after it.
  ASSERT_TRUE(HttpPostText(server.Url("/lutlogin.php"), "a=1", reply));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600 + 100 + 600 + 200));
  EXPECT_EQ(reply, "ok\r\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const json& r : requests) EXPECT_EQ(HeaderOf(r, "Content-Type"), "application/x-www-form-urlencoded");

  std::stringstream stream;
  // Text already in the stream must survive, with the reply added behind it. Unlike HttpPostText,
  // this way leaves the line ends alone.
  stream << "kept:";
  ASSERT_TRUE(HttpPostToStream(server.Url("/lutlogin.php"), "a=2", stream));
  EXPECT_EQ(stream.str(), "kept:stream\nbody");  // bytes as they came, any status
  const auto got = HttpGetToStream(server.Url("/lutload.php?id=1"));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->str(), "got");

  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::UnusedLocalPort()) + "/x";
  // With no answer after the tries, the caller's string keeps its old content, so the return value
  // has to be checked before reply is used.
  reply = "unchanged";
  EXPECT_FALSE(HttpPostText(closed, "a=1", reply));
  EXPECT_EQ(reply, "unchanged");
  std::stringstream untouched;
  EXPECT_FALSE(HttpPostToStream(closed, "a=1", untouched));
  EXPECT_EQ(untouched.str(), "");
  EXPECT_EQ(HttpGetToStream(closed), nullptr);
  EXPECT_EQ(HttpGetToStream("http://example.com/refused"), nullptr);
}

TEST_F(HTTPThreadTest, EveryRequestEndsAtTheDeadlineSetting) {
  testing::SettingsSandbox sandbox;
  // An ASSERT only leaves the function it stands in, here the lambda, which must return void for
  // that. A failed store therefore shows up in the deadline checks after it too.
  const auto setDeadline = [](int32_t seconds) {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kHttpDeadlineSettingsKey, true));
    store.WriteInteger(kHttpDeadlineValue, seconds);
    ASSERT_TRUE(store.CloseKey()) << store.LastError();
  };
  // With nothing stored the deadline is 120 seconds. Zero and negative settings give the same
  // value and do not mean "no deadline".
  EXPECT_EQ(HttpRequestDeadlineMs(), 120000);
  setDeadline(0);
  EXPECT_EQ(HttpRequestDeadlineMs(), 120000);
  setDeadline(-5);
  EXPECT_EQ(HttpRequestDeadlineMs(), 120000);
  // 2 to the power of 30 seconds would be 1,073,741,824,000 ms, far beyond a 32-bit number. The
  // setting is therefore limited to kMaxHttpDeadlineSeconds.
  setDeadline(1 << 30);
  EXPECT_EQ(HttpRequestDeadlineMs(), kMaxHttpDeadlineSeconds * 1000);
  setDeadline(1);
  EXPECT_EQ(HttpRequestDeadlineMs(), 1000);

  // Two bytes a second for 20 s: the stall rule alone would wait for all of it.
  TestHttpServer server(json::array({{{"body", std::string(40, '{')}, {"drip_bytes", 2}, {"drip_seconds", 1.0}}}));
  ASSERT_TRUE(server.Running());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGetToStream(server.Url("/lutload.php?id=2")), nullptr);
  // The 40 bytes take 20 seconds in full. Three tries of one second with their gaps of 0.1 and 0.2
  // seconds would come to 3.3 seconds, so ten seconds tells the two apart even on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  bool delivered = false;
  // A marker that is compared and not followed. Starting from null would not show that the
  // callback was really handed a null pointer.
  const json* object = reinterpret_cast<const json*>(1);
  start = std::chrono::steady_clock::now();
  StartHttpPostJson(server.Url("/lutuse.php"), "id=2", "", "", [&](const std::string&, const json* reply) {
    delivered = true;
    object = reply;
  });
  ASSERT_TRUE(Pump([&] { return delivered; }));
  EXPECT_EQ(object, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(HTTPThreadTest, MultipartBodyReadsBackPartByPart) {
  const std::string boundary = MakeMultipartBoundary();
  EXPECT_TRUE(std::regex_match(boundary, std::regex("[0-9A-F]{8}_Synapse_boundary"))) << boundary;
  // Two calls in a row must differ, so the eight hex digits can't be a fixed text.
  EXPECT_NE(MakeMultipartBoundary(), boundary);
  std::string lut, preset;
  for (int b = 0; b < 256; ++b) lut += char(b);
  // The file ends in something that looks like the start of a boundary line but carries only its
  // first eight characters. A reader must keep it as content and not end the part there.
  lut += "\r\n--" + boundary.substr(0, 8) + "\r\n";
  // The length is given because the text holds NUL bytes, at which a plain literal would be cut:
  // four letters, two NULs, 0x01 and 0xFF make 8.
  preset = std::string("CHPR\0\0\x01\xff", 8) + "\r\n";

  THttpRequest client;
  WriteMultipartField(client, boundary, "lutname", "Grün 色\r\nzwei");
  WriteMultipartField(client, boundary, "editionlevel", "0");
  WriteMultipartField(client, boundary, "comment", "");
  WriteMultipartFile(client, boundary, "userfile", "/tmp/a b/chromlettemp.tmp", lut);
  // WriteMultipartFile puts no line end behind the content, so the caller adds one before another
  // part follows. WriteMultipartField ends its own line, and WriteMultipartEnd begins with a line
  // end.
  client.Body += "\r\n";
  WriteMultipartFile(client, boundary, "presetfile", "/tmp/a b/chromlettemppr.tmp", preset);
  WriteMultipartEnd(client, boundary);
  EXPECT_EQ(client.ContentType, "multipart/form-data; boundary=" + boundary);

  TestHttpServer server(json::array({{{"body", "1"}}}));
  ASSERT_TRUE(server.Running());
  client.Method = "POST";
  client.Address = server.Url("/lutsubmit.php");
  const THttpReply reply = HttpRequest(client);
  ASSERT_TRUE(reply.Received);
  EXPECT_EQ(reply.Body, "1");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const json& multipart = requests[0]["multipart"];
  // An empty list means that the email package read the body without finding anything malformed.
  EXPECT_EQ(multipart["defects"], json::array());
  struct Part {
    const char* name;
    // Null for a plain field and a string for a file, matching what the server reports for a part
    // without a file name.
    json filename;
    std::string payload;
  };
  const Part expected[] = {{"lutname", nullptr, "Grün 色\r\nzwei"},
                           {"editionlevel", nullptr, "0"},
                           {"comment", nullptr, ""},
                           {"userfile", "/tmp/a b/chromlettemp.tmp", lut},
                           {"presetfile", "/tmp/a b/chromlettemppr.tmp", preset}};
  // The count is checked first, because the loop indexes the parts by position.
  ASSERT_EQ(multipart["parts"].size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    const json& part = multipart["parts"][i];
    EXPECT_EQ(part["name"], expected[i].name);
    EXPECT_EQ(part["filename"], expected[i].filename);
    EXPECT_EQ(Base64Decoded(part["payload_b64"]), expected[i].payload);
  }
}

TEST(HTTPThreadText, MultipartWritersWriteTheExactBytes) {
  THttpRequest client;
  // Quotes inside a name are doubled, so the header holds two quote characters on either side of
  // the word hi.
  WriteMultipartField(client, "B", "say \"hi\"", "line");
  WriteMultipartFile(client, "B", "userfile", "filename.jpg", std::string("\xff\xd8\0", 3));
  client.Body += "\r\n";
  WriteMultipartEnd(client, "B");
  std::string expected =
      "--B\r\nContent-Disposition: form-data; name=\"say \"\"hi\"\"\"\r\nContent-Type: text/plain\r\n\r\nline\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"userfile\";\r\n\tfilename=\"filename.jpg\"\r\n"
      "Content-Type: application/octet-string\r\n\r\n";
  expected += std::string("\xff\xd8\0", 3);
  // The first line end is the one the caller added above; the second belongs to the closing
  // boundary. A file followed by WriteMultipartEnd needs no line end from the caller.
  expected += "\r\n\r\n--B--\r\n";
  EXPECT_EQ(client.Body, expected);
  EXPECT_EQ(client.ContentType, "multipart/form-data; boundary=B");
}

TEST(HTTPThreadText, RepliesBecomeLinesEndedByCrLf) {
  struct Case {
    std::string body, text;
  };
  // CR LF, a lone LF and a lone CR each end one line. "\r\r\n\n" is read as CR, CR LF, LF and so
  // gives three empty lines. A last line without an end gets one, an empty body stays empty, and a
  // NUL is ordinary content.
  const Case cases[] = {
      {"", ""},
      {"ok", "ok\r\n"},
      {"ok\r\n", "ok\r\n"},
      {"\n", "\r\n"},
      {"a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
      {"a\n\n", "a\r\n\r\n"},
      {"\r\r\n\n", "\r\n\r\n\r\n"},
      {std::string("x\0y\n", 4), std::string("x\0y\r\n", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(HttpReplyToText(c.body), c.text);
  }

  auto stream = std::make_unique<std::stringstream>();
  *stream << std::string("bytes\0\r\n\xff", 9);
  std::string text = "old";
  StreamToString(std::move(stream), text);  // read from the start though written to the end
  EXPECT_EQ(text, std::string("bytes\0\r\n\xff", 9));
  // A null stream clears the text, which still holds the nine bytes from the call before.
  StreamToString(nullptr, text);
  EXPECT_EQ(text, "");
}

TEST(HTTPThreadText, JsonRepliesAndHelpers) {
  json object;
  using http_internal::TJsonReplyKind;
  EXPECT_EQ(http_internal::ParseJsonReply("[1,2]\r\n", object), TJsonReplyKind::Object);
  EXPECT_EQ(object, json::parse("{\"array\":[1,2]}"));
  EXPECT_EQ(http_internal::ParseJsonReply("[1,2", object), TJsonReplyKind::Invalid);
  EXPECT_EQ(http_internal::ParseJsonReply(" [1]", object), TJsonReplyKind::Other);  // only a first "[" is wrapped
  EXPECT_EQ(http_internal::ParseJsonReply("\"text\"", object), TJsonReplyKind::Other);
  // The byte 0xFF can't occur in UTF-8, so the reply is refused as a whole and not repaired.
  EXPECT_EQ(http_internal::ParseJsonReply("{\"a\":\"\xff\"}", object), TJsonReplyKind::Invalid);
  // Nesting beyond 256 levels is refused before parsing; strings do not count.
  EXPECT_EQ(http_internal::ParseJsonReply(std::string(256, '[') + std::string(256, ']'), object), TJsonReplyKind::Object);
  EXPECT_EQ(http_internal::ParseJsonReply(std::string(257, '[') + std::string(257, ']'), object), TJsonReplyKind::Invalid);
  EXPECT_EQ(http_internal::ParseJsonReply("{\"a\":\"" + std::string(300, '[') + "\"}", object), TJsonReplyKind::Object);
  // Unclosed brackets are refused as well, so a long run of them from a server does not build a
  // deep value.
  EXPECT_EQ(http_internal::ParseJsonReply(std::string(100000, '['), object), TJsonReplyKind::Invalid);

  // The length counts characters and not bytes: these three take 1 + 2 + 3 = 6 bytes, and none may
  // be cut in the middle.
  EXPECT_EQ(http_internal::Utf8Prefix("aé色x", 3), "aé色");
  EXPECT_EQ(http_internal::Utf8Prefix("aé色x", 2), "aé");
  EXPECT_EQ(http_internal::Utf8Prefix("ab", 5), "ab");
  EXPECT_EQ(http_internal::SplitHeaderText("A: 1\r\n\nB: 2"), (std::vector<std::string>{"A: 1", "B: 2"}));
  EXPECT_EQ(http_internal::SplitHeaderText(""), std::vector<std::string>{});
  // The first two escapes are decoded. "%zz" is not hex and "%4%" has one digit only, so both stay
  // as they are.
  EXPECT_EQ(http_internal::PercentDecode("%41%2a%zz%4%"), "A*%zz%4%");
}

TEST_F(HTTPThreadTest, ReportsMaskSecretsButCallbacksGetTheRealAddress) {
  TestHttpServer server(json::array({{{"body", "listing"}},
                                     {{"body", "icon"}},
                                     {{"body", "<p>password=SECRET3 rejected</p>"}},
                                     {{"body", "{\"ok\":1}"}}}));
  ASSERT_TRUE(server.Running());
  const std::string address = server.Url("/lutbrowse.php?folder=x&session=SECRET1&password=SECRET2");
  const std::string masked = server.Url("/lutbrowse.php?folder=x&session=***&password=***");

  std::string seen;
  int calls = 0;
  // The receiver throws on purpose. The exception must end in a message and a log entry, and the
  // worker must still finish, or the wait below would run out.
  StartHttpGetText(address, [&](const std::string& text) {
    ++calls;
    seen = text.substr(0, text.find('\xF8'));
    throw std::runtime_error("receiver failed");
  });
  ASSERT_TRUE(Pump([&] { return calls == 1 && LiveHttpThreadCount.load() == 0; }));
  EXPECT_EQ(seen, address);
  StartHttpGetFile(address, [&](const std::string&, std::istream&) {
    ++calls;
    throw std::runtime_error("receiver failed");
  });
  ASSERT_TRUE(Pump([&] { return calls == 2 && LiveHttpThreadCount.load() == 0; }));
  // This receiver does not throw. The third scripted reply is not JSON, so the message comes from
  // the parser and repeats the reply, whose own password must be masked too.
  StartHttpPostJson(address, "session=SECRET4", "", "", [&](const std::string&, const json*) { ++calls; });
  ASSERT_TRUE(Pump([&] { return calls == 3 && LiveHttpThreadCount.load() == 0; }));
  StartHttpPostJson(address, "", "", "", [&](const std::string&, const json*) {
    ++calls;
    throw std::runtime_error("receiver failed");
  });
  ASSERT_TRUE(Pump([&] { return calls == 4 && LiveHttpThreadCount.load() == 0; }));

  EXPECT_EQ(messages_.Texts(), (std::vector<std::string>{"Exception in Callback for url " + masked,
                                                         "Exception in Callback for url " + masked,
                                                         "Exception in parsing js: <p>password=*** rejected</p>\r\n",
                                                         "Exception in Callback for url " + masked}));
  // The three receivers that threw leave different log texts. The file worker's entry has no
  // address, and the JSON worker's speaks of creating a thread although it was the callback that
  // failed.
  const std::string log = ExceptionsLog();
  EXPECT_NE(log.find(" HTTPGetThread exception in callback " + masked + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" HTTPGetThread exception in CallbackFile\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" HTTPGetJSONThread exception: Can't create a new thread " + masked + "\r\n"), std::string::npos)
      << log;
  // All four values begin with the same word, so one search covers the address, the posted form
  // and the reply.
  EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
}

TEST_F(HTTPThreadTest, ShutdownEndsTransfersAndDeliversNothing) {
  // Long time-outs, so the workers sit in their transfers when the program ends.
  SetHttpTiming(THttpTiming{3, 60000, 500, 0});
  // The answer comes after 50 seconds and the time-out after 60, so neither can be what ends the
  // transfers here.
  TestHttpServer server(json::array({{{"delay", 50}, {"body", "late"}}}));
  ASSERT_TRUE(server.Running());
  std::atomic<int> delivered{0};
  StartHttpGetText(server.Url("/a"), [&](const std::string&) { ++delivered; });
  StartHttpGetFile(server.Url("/b"), [&](const std::string&, std::istream&) { ++delivered; });
  StartHttpPostJson(server.Url("/c"), "id=1", "", "", [&](const std::string&, const json*) { ++delivered; });
  // The server must have all three requests first. Otherwise the shut-down could catch a worker
  // that has not begun its transfer, and the test would show less.
  ASSERT_TRUE(server.WaitForRequests(3, kWaitMs));
  EXPECT_EQ(LiveHttpThreadCount.load(), 3);

  EXPECT_TRUE(ShutdownHttpThreads());
  EXPECT_EQ(LiveHttpThreadCount.load(), 0);
  EXPECT_TRUE(HttpShuttingDown());
  // After the shut-down a start call returns without creating a worker: the count stays at zero
  // and the server gets no fourth request.
  StartHttpGetText(server.Url("/after"), [&](const std::string&) { ++delivered; });
  EXPECT_EQ(LiveHttpThreadCount.load(), 0);
  // Gives any delivery still queued for the main thread time to run, so the zero below means that
  // none was left.
  pump_.PumpFor(300);
  EXPECT_EQ(delivered.load(), 0);
  EXPECT_EQ(server.Requests().size(), 3u);
}

}  // namespace
}  // namespace chromlet
