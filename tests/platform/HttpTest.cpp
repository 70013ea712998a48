// The HTTP client against real servers (Python's http.server and ssl on 127.0.0.1): what
// goes out, what comes back, the address rule, the size limit, TLS checks, aborts, and the
// masking of secrets.
#include "platform/Http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/TestHttpServer.h"

namespace chromlet {
namespace {

using nlohmann::json;
using testing::Base64Decoded;
using testing::Base64Encoded;
using testing::HeaderOf;
using testing::TestHttpServer;

// A plain GET that relies on the request's defaults for the rest. The 20 s time-out keeps a silent
// server from hanging the tests.
THttpReply Get(const std::string& address) {
  THttpRequest request;
  request.Address = address;
  request.TimeoutMs = 20000;
  return HttpRequest(request);
}

TEST(HttpAddressRule, PlainHttpOnlyToThisMachine) {
  struct Case {
    const char* address;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/lutbrowse.php?folder=a&session=x", true},
      {"HTTPS://Example.COM/", true},
      {"example.com/path?q=1", true},  // no scheme: https
      {"https://127.0.0.1:8443/", true},
      {"http://127.0.0.1:8080/a?b=c", true},
      {"http://localhost/", true},
      {"HTTP://LOCALHOST:80/", true},
      {"http://[::1]:8080/", true},
      {"http://[0:0:0:0:0:0:0:1]/", true},  // the same address written out
      {"http://127.1/", true},              // curl reads it as 127.0.0.1
      {"http://127.0.0.1/a b", true},       // the blank goes out percent-encoded
      {"http://example.com/", false},
      {"http://localhost@example.com/", false},  // user "localhost" at example.com
      {"http://example.com#@127.0.0.1/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://127.0.0.2/", false},
      {"http://localhost./", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"", false},
      {" http://127.0.0.1/", false},
      {"https://exa mple.com/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(HttpAddressAllowed(c.address), c.allowed);
  }
}

TEST(HttpRequest, RefusedAddressIsNotSent) {
  TestHttpServer server(json::array({{{"body", "seen"}}}));
  ASSERT_TRUE(server.Running());
  const std::string port = std::to_string(server.Port());
  // An IPv4-mapped address reaches the same listening socket, so the request would show up in
  // the server's log had it been sent.
  const THttpReply refused = Get("http://[::ffff:127.0.0.1]:" + port + "/refused");
  EXPECT_FALSE(refused.Received);
  // Without a reply, Status carries a libcurl error code instead of an HTTP status; 1 is its code
  // for an unsupported protocol.
  EXPECT_EQ(refused.Status, 1);
  EXPECT_TRUE(refused.Body.empty());
  THttpRequest badMethod;
  // The CR LF would end the request line early and let the method text write lines of its own into
  // the request.
  badMethod.Method = "GET /x HTTP/1.1\r\n";
  badMethod.Address = server.Url("/bad");
  EXPECT_FALSE(HttpRequest(badMethod).Received);

  // Sent last on purpose: the log then holds this single entry only if neither of the two refused
  // requests reached the server.
  const THttpReply allowed = Get(server.Url("/allowed"));
  EXPECT_TRUE(allowed.Received);
  EXPECT_EQ(allowed.Body, "seen");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/allowed");
}

TEST(HttpRequest, SendsWhatItIsGivenAndReturnsStatusAndBody) {
  // The length is passed explicitly because the text contains a zero byte, at which a plain C
  // string would end. Base64 carries the bytes through the JSON script, which cannot hold 0xFF as
  // it is.
  TestHttpServer server(json::array({{{"status", 201}, {"body_b64", Base64Encoded(std::string("made\0\xff", 6))}},
                                     {{"status", 500}, {"body", "broken"}}}));
  ASSERT_TRUE(server.Running());
  THttpRequest request;
  request.Method = "POST";
  request.Address = server.Url("/submit.php?id=7&name=a%20b");
  // The third entry hides a second header behind a CR LF. The checks below expect the entry to be
  // dropped whole, neither sent as X-Split nor split into X-Injected.
  request.Headers = {"X-First: 1", "X-Second: two words", "X-Split: a\r\nX-Injected: 1"};
  request.ContentType = "application/octet-stream";
  // 19 bytes: 4 for "body", the zero, 10 for "with zero ", 2 for the accented letter and 2 for CR
  // LF. A body cut at the zero or with changed line ends would not match.
  request.Body = std::string("body\0with zero \xc3\xa9\r\n", 19);
  request.UserAgent = "Chromlet test";
  request.TimeoutMs = 20000;
  const THttpReply reply = HttpRequest(request);
  ASSERT_TRUE(reply.Received);
  EXPECT_EQ(reply.Status, 201);
  EXPECT_EQ(reply.Body, std::string("made\0\xff", 6));

  const THttpReply failed = Get(server.Url("/plain"));
  EXPECT_TRUE(failed.Received);  // any status is a reply
  EXPECT_EQ(failed.Status, 500);
  EXPECT_EQ(failed.Body, "broken");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The log keeps arrival order, so entry 0 is the POST and entry 1 the GET, which shows the
  // defaults: the client's own User-Agent and no Content-Type.
  const json& post = requests[0];
  EXPECT_EQ(post["method"], "POST");
  EXPECT_EQ(post["path"], "/submit.php?id=7&name=a%20b");
  EXPECT_EQ(Base64Decoded(post["body_b64"]), request.Body);
  EXPECT_EQ(HeaderOf(post, "X-First"), "1");
  EXPECT_EQ(HeaderOf(post, "X-Second"), "two words");
  EXPECT_EQ(HeaderOf(post, "X-Split"), "");
  EXPECT_EQ(HeaderOf(post, "X-Injected"), "");
  EXPECT_EQ(HeaderOf(post, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(HeaderOf(post, "User-Agent"), "Chromlet test");
  EXPECT_EQ(HeaderOf(post, "Expect"), "");
  const json& get = requests[1];
  EXPECT_EQ(get["method"], "GET");
  EXPECT_EQ(HeaderOf(get, "User-Agent"), "Chromlet");
  EXPECT_EQ(HeaderOf(get, "Content-Type"), "");
}

// The second scripted reply is there to be fetched, so a client that followed the Location would
// return "elsewhere" and leave two entries in the log.
TEST(HttpRequest, RedirectsAreNotFollowed) {
  TestHttpServer server(json::array({{{"status", 302}, {"body", "moved"}, {"headers", {{"Location", "/elsewhere"}}}},
                                     {{"body", "elsewhere"}}}));
  ASSERT_TRUE(server.Running());
  const THttpReply reply = Get(server.Url("/first"));
  EXPECT_TRUE(reply.Received);
  EXPECT_EQ(reply.Status, 302);
  EXPECT_EQ(reply.Body, "moved");
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpRequest, RepliesOverTheLimitAreNoReply) {
  const long limit = long(kMaxHttpReplyBytes);
  struct Case {
    const char* name;
    json reply;
    bool received;
  };
  // The limit itself is still allowed. Without an announced length only counting the received
  // bytes can find the excess, while the last case is refused on its declared length although just
  // five bytes come.
  const Case cases[] = {
      {"exactly the limit", {{"size", limit}}, true},
      {"one byte over, announced", {{"size", limit + 1}}, false},
      {"one byte over, unannounced", {{"size", limit + 1}, {"no_length", true}}, false},
      {"announced over, little sent", {{"body", "short"}, {"declared_length", limit + 1}}, false},
  };
  // The server hands out its replies in order, so the loop below must make one request per case
  // and in the same sequence.
  json replies = json::array();
  for (const Case& c : cases) replies.push_back(c.reply);
  TestHttpServer server(replies);
  ASSERT_TRUE(server.Running());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const THttpReply reply = Get(server.Url("/big"));
    EXPECT_EQ(reply.Received, c.received);
    if (c.received) {
      EXPECT_EQ(reply.Body.size(), kMaxHttpReplyBytes);
    } else {
      // libcurl's code for a file size over the maximum. The part received so far is thrown away,
      // so a caller never sees a cut-off body.
      EXPECT_EQ(reply.Status, 63);
      EXPECT_TRUE(reply.Body.empty());
    }
  }
}

TEST(HttpRequest, TlsChecksPeerAndHost) {
  testing::TempFolder folder;
  if (!testing::MakeLocalCertificate(folder)) GTEST_SKIP() << "openssl cannot make a certificate";
  TestHttpServer::TOptions options;
  options.CertFile = folder.File("cert.pem");
  options.KeyFile = folder.File("key.pem");
  TestHttpServer server(json::array({{{"body", "secure"}}}), options);
  ASSERT_TRUE(server.Running());
  const std::string port = std::to_string(server.Port());

  // With no CA file set, nothing vouches for the certificate made above, and the handshake has to
  // fail with libcurl's code 60, peer verification failed.
  SetHttpCaFile("");
  const THttpReply untrusted = Get(server.Url("/x"));
  EXPECT_FALSE(untrusted.Received);
  EXPECT_EQ(untrusted.Status, 60);

  // The server's own certificate serves as the CA file, which makes it trusted for the names it
  // carries.
  SetHttpCaFile(folder.File("cert.pem"));
  const THttpReply trusted = Get(server.Url("/x"));
  EXPECT_TRUE(trusted.Received);
  EXPECT_EQ(trusted.Status, 200);
  EXPECT_EQ(trusted.Body, "secure");
  // The certificate names 127.0.0.1 only.
  const THttpReply otherName = Get("https://localhost:" + port + "/x");
  EXPECT_FALSE(otherName.Received);
  // The CA file is a setting shared by all requests, not part of one, so it is cleared before
  // other tests run.
  SetHttpCaFile("");
  // Only the trusted request got past the handshake; the other two ended before any HTTP was sent.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpRequest, AbortEndsAWaitingTransfer) {
  TestHttpServer server(json::array({{{"delay", 30}, {"body", "late"}}}));
  ASSERT_TRUE(server.Running());
  const auto start = std::chrono::steady_clock::now();
  THttpRequest request;
  request.Address = server.Url("/slow");
  // Asked repeatedly while the transfer waits; it turns true 200 ms after the start. The start
  // time is captured by value.
  request.Abort = [start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200); };
  const THttpReply reply = HttpRequest(request);
  EXPECT_FALSE(reply.Received);
  // libcurl's code for a transfer ended by a callback, as against 28 below for one that ran out of
  // time.
  EXPECT_EQ(reply.Status, 42);
  // Well under the server's 30 s delay, so the end must have come from the abort and not from the
  // late reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // The same request again without the abort, so that now only the 300 ms time-out can end it.
  request.Abort = nullptr;
  request.TimeoutMs = 300;
  const THttpReply timedOut = HttpRequest(request);
  EXPECT_FALSE(timedOut.Received);
  EXPECT_EQ(timedOut.Status, 28);
}

std::string Repeated(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

TEST(HttpRequest, DeadlineEndsAReplyThatTricklesIn) {
  // Two bytes a second for 20 s: never a stall, never done within the deadline.
  TestHttpServer server(json::array({{{"body", std::string(40, 'd')}, {"drip_bytes", 2}, {"drip_seconds", 1.0}}}));
  ASSERT_TRUE(server.Running());
  THttpRequest request;
  request.Address = server.Url("/drip");
  // Bounds the whole transfer, however steadily bytes arrive. It has to hold with either time-out
  // below, even one 40 times as long.
  request.DeadlineMs = 1500;
  for (const int timeoutMs : {0, 60000}) {  // the client's default, and a longer time-out
    SCOPED_TRACE(timeoutMs);
    request.TimeoutMs = timeoutMs;
    const auto start = std::chrono::steady_clock::now();
    const THttpReply reply = HttpRequest(request);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(reply.Received);
    EXPECT_EQ(reply.Status, 28);
    EXPECT_TRUE(reply.Body.empty());
    // The lower bound shows that the deadline ended the transfer and not an early failure, with
    // 100 ms of slack for timers. The upper bound stays below the 20 s the full reply would take.
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::seconds(10));
  }
}

// Secrets are found in three notations: query strings and form bodies, JSON members, and multipart
// parts whose value follows the headers after a blank line. What surrounds the value must come out
// unchanged, so that a masked log line can still be read.
TEST(MaskHttpSecrets, HidesPasswordAndSessionValues) {
  struct Case {
    std::string text;
    std::string masked;
  };
  // A query value runs to the next & or #, so the = inside p%26w=rd does not end it. In JSON the
  // escaped quote in tok\"en does not end the value either, and a bare number is masked without
  // quotes. Empty values stay empty. For multipart parts, 15 further header lines before the blank
  // line still get the value masked, 16 do not.
  const Case cases[] = {
      {"https://h/lutbrowse.php?folder=a&email=e%40x&session=0123abcd&desktop=1",
       "https://h/lutbrowse.php?folder=a&email=e%40x&session=***&desktop=1"},
      {"desktop=1&email=a@b&password=p%26w=rd&version=1", "desktop=1&email=a@b&password=***&version=1"},
      {"Password=x", "Password=***"},
      {"https://h/x?session=abc#frag", "https://h/x?session=***#frag"},
      {"session=&id=4", "session=&id=4"},
      {"{\"result\":\"1\",\"session\":\"tok\\\"en\",\"folder1\":\"a\"}",
       "{\"result\":\"1\",\"session\":\"***\",\"folder1\":\"a\"}"},
      {"{\"session\" : 12345, \"password\":\"pw\"}", "{\"session\" : ***, \"password\":\"***\"}"},
      {"--B\r\nContent-Disposition: form-data; name=\"session\"\r\nContent-Type: text/plain\r\n\r\nab12\r\n--B--\r\n",
       "--B\r\nContent-Disposition: form-data; name=\"session\"\r\nContent-Type: text/plain\r\n\r\n***\r\n--B--\r\n"},
      {"no secrets here: sessions, password", "no secrets here: sessions, password"},
      {"lutload.php?id=3&session=", "lutload.php?id=3&session="},
      // A secret inside a part's headers is masked, and so is the part's value.
      {"Content-Disposition: form-data; name=\"session\"; password=pw\r\n\r\nab12\r\n",
       "Content-Disposition: form-data; name=\"session\"; password=***\r\n\r\n***\r\n"},
      {"name=\"password\"\r\nX: 1\r\n\r\n\r\nlater\r\n", "name=\"password\"\r\nX: 1\r\n\r\n\r\nlater\r\n"},
      // Headers bounded by lines, not bytes: a long header line does not free the value.
      {"name=\"session\"" + std::string(600, 'h') + "\r\n\r\ntok\r\n",
       "name=\"session\"" + std::string(600, 'h') + "\r\n\r\n***\r\n"},
      {"name=\"session\"" + Repeated("\r\nh: 1", 16) + "\r\n\r\nnot a part's value\r\n",
       "name=\"session\"" + Repeated("\r\nh: 1", 16) + "\r\n\r\nnot a part's value\r\n"},
      {"name=\"session\"" + Repeated("\r\nh: 1", 15) + "\r\n\r\ntok\r\n",
       "name=\"session\"" + Repeated("\r\nh: 1", 15) + "\r\n\r\n***\r\n"},
      // A quoted JSON value ends at its quote or a CR LF, a lone line feed inside is masked.
      {"{\"session\":\"ab\ncd\"}", "{\"session\":\"***\"}"},
      {"{\"session\":\"ab\\\r\n\r\nx\"}", "{\"session\":\"***\r\n\r\nx\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MaskHttpSecrets(c.text), c.masked);
    // Masking text that is already masked must change nothing, since the same text may pass
    // through more than once.
    EXPECT_EQ(MaskHttpSecrets(c.masked), c.masked);
  }
}

// Found by fuzzing: more than 512 bytes between a part's name and its blank line, a query
// secret among them. One pass has to mask the part's value, or a second pass would.
TEST(MaskHttpSecrets, OnePassMasksWhatASecondWould) {
  // The 600 x's shrink to three asterisks in the first pass, which brings the blank line from over
  // 600 bytes to about 20 behind the name. A search limited to 512 bytes would therefore miss the
  // part's value at first and find it only the second time.
  const std::string text = "name=\"session\"AAAAAAAAAA session=" + std::string(600, 'x') + "\r\n\r\nsecret\r\n";
  const std::string masked = MaskHttpSecrets(text);
  EXPECT_EQ(masked, "name=\"session\"AAAAAAAAAA session=***\r\n\r\n***\r\n");
  EXPECT_EQ(MaskHttpSecrets(masked), masked);
  EXPECT_EQ(masked.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace chromlet
