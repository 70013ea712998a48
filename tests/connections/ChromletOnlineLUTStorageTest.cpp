// The online LUT storage client against Python's http.server on 127.0.0.1: every request's
// query and form values as urllib.parse.parse_qs reads them, every "session" value recomputed
// with Python's hmac, the upload body as the email package reads it, TLS with a certificate
// made by openssl, and no secret in the logs. The reply readers on their own, in tables.
#include "connections/ChromletOnlineLUTStorage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "connections/ChromletOnlineLUTStorage_internal.h"
#include "connections/HTTPThread_internal.h"
#include "core/DebugLog.h"
#include "core/MiscPortable.h"
#include "platform/Guid.h"
#include "platform/SettingsStore.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/PythonHmac.h"
#include "tests/support/SettingsSandbox.h"
#include "tests/support/TestHttpServer.h"

namespace chromlet {
namespace {

using nlohmann::json;
using testing::Base64Decoded;
using testing::Base64Encoded;
using testing::TestHttpServer;

// Tests the storage client at two levels: reply readers and the signature as plain functions on
// literal input, and whole requests against a scripted server. A server test lists its replies,
// writes address and key with Configure, makes its calls and then inspects what arrived. Replies
// pair with requests by order alone, so a call added in the middle shifts every index after it.
// Session, account level, folders and language are globals that the client reads or writes, so the
// fixture resets them. Callbacks of background requests arrive only while the pump runs.
constexpr int kWaitMs = 30000;
// 86 characters of the Base64 alphabet, as the service's key is.
const std::string kKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ABCDEFGHIJKLMNOPQRSTUV";

// Takes two digits a byte, so "0102" gives the bytes 1 and 2. An odd last digit is dropped, and a
// pair that does not begin with a hex digit makes stoi throw.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TEST(StorageSignatureTest, Rfc4231Vectors) {
  struct Case {
    const char* name;
    std::string key, data, mac;  // mac: the RFC's digits (case 5: its first 128 bits)
  };
  // Longer than the 128-byte block of SHA-512, which makes HMAC hash the key before using it.
  const std::string big(131, '\xaa');
  const std::vector<Case> cases = {
      {"1", std::string(20, '\x0b'), "Hi There",
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f170"
       "2e696c203a126854"},
      {"2", "Jefe", "what do ya want for nothing?",
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b"
       "636e070a38bce737"},
      {"3", std::string(20, '\xaa'), std::string(50, '\xdd'),
       "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee89426"
       "74278859e13292fb"},
      {"4", FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2d"
       "e2adebeb10a298dd"},
      {"5", std::string(20, '\x0c'), "Test With Truncation", "415fad6271580a531d4179bc891d87a6"},
      {"6", big, "Test Using Larger Than Block-Size Key - Hash Key First",
       "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec"
       "8b915a985d786598"},
      {"7", big,
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de04460"
       "65c97440fa8c6a58"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mac = StorageSignature(c.key, c.data);
    // 64 bytes of SHA-512 written as hex digits.
    ASSERT_EQ(mac.size(), 128u);
    // Compares as many digits as the case gives, so the shortened fifth case uses the same check
    // as the full ones.
    EXPECT_EQ(mac.substr(0, c.mac.size()), c.mac);
  }
}

// The account level is the result less one, so 2 gives level 1, 1 gives 0 and 0 gives -1. Folders
// are read at level 1 only, counting up from folder1 and stopping at the first that is absent or
// empty; that is why folder4 is left out when there is no folder3. A negative result keeps its
// code but yields level 0 and no session, even if the reply carries one.
TEST(LutStorageReadersTest, LoginReplies) {
  using storage_internal::ReadLoginReply;
  struct Case {
    const char* name;
    std::string reply;
    int32_t code, level;
    std::string session;
    std::vector<std::string> folders;
  };
  // Three codes tell bad replies apart: -999 for an empty one, -998 for one without a result and
  // -997 for a result that cannot be read as a number. An unquoted result is read when another
  // member follows it, but not when it comes last.
  const std::vector<Case> cases = {
      {"level 1 reads folders", "{\"result\":\"2\",\"session\":\"tok\\\"en\",\"folder1\":\"Film\",\"folder2\":\"Log\",\"folder4\":\"X\"}",
       2, 1, "tok\"en", {"Film", "Log"}},
      {"bare result", "{\"result\":2,\"session\":\"s\",\"folder1\":\"A\",\"folder2\":\"\"}", 2, 1, "s", {"A"}},
      {"level 0 reads none", "{\"result\":\"1\",\"session\":\"s\",\"folder1\":\"Film\"}", 1, 0, "s", {}},
      {"zero succeeds at -1", "{\"result\":\"0\",\"session\":\"s\"}", 0, -1, "s", {}},
      {"quoted -3", "{\"result\":\"-3\",\"session\":\"s\"}", -3, 0, "", {}},
      {"empty", "", -999, 0, "", {}},
      {"no result", "<html>error</html>", -998, 0, "", {}},
      {"not a number", "{\"result\":\"two\"}", -997, 0, "", {}},
      {"last member, bare", "{\"result\":2}", -997, 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto login = ReadLoginReply(c.reply);
    EXPECT_EQ(login.Code, c.code);
    EXPECT_EQ(login.AccountLevel, c.level);
    EXPECT_EQ(login.Session, c.session);
    EXPECT_EQ(login.Folders, c.folders);
  }
}

TEST(LutStorageReadersTest, OtherReplies) {
  using namespace storage_internal;
  EXPECT_TRUE(DeleteReplyOk("1"));
  EXPECT_TRUE(DeleteReplyOk("1\r\n"));
  // One line end is forgiven, a second is not, and "10" must not pass for "1".
  EXPECT_FALSE(DeleteReplyOk("1\r\n\r\n"));
  EXPECT_FALSE(DeleteReplyOk("10\r\n"));
  // Blanks around the word are allowed, but its case has to match.
  EXPECT_TRUE(FavoriteReplyOk(" ok\r\n"));
  EXPECT_FALSE(FavoriteReplyOk("OK"));
  struct Case {
    const char* reply;
    int32_t result;
  };
  // The number at the start counts and text after it is ignored. A reply without a number gives 0,
  // the same as a literal 0 would.
  for (const Case& c : {Case{"1", 1}, Case{"1 submitted", 1}, Case{"OK", 0}, Case{"-2\r\n", -2}, Case{"", 0}}) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(SubmitReplyResult(c.reply), c.result);
  }
  std::string error;
  EXPECT_FALSE(CloudImageReply("-1\r\n", error));
  EXPECT_EQ(error, "Login incorrect");
  // Size is the test for an image: 999 bytes are refused and 1000 are accepted. A reply of -1 is
  // recognised as a login failure and gets its own error text.
  EXPECT_FALSE(CloudImageReply(std::string(999, 'x'), error));
  EXPECT_TRUE(CloudImageReply(std::string(1000, 'x'), error));
  EXPECT_EQ(CutUtf8("ab\xC3\xA9z", 3), "ab");  // "é" is not cut in two
  EXPECT_EQ(CutUtf8("ab\xC3\xA9z", 4), "ab\xC3\xA9");
  // A blank becomes %20 and not a plus sign, and each byte of a UTF-8 character is encoded by
  // itself. Only the four marks at the end stay as they are, besides letters and digits.
  EXPECT_EQ(EncodeValue("a&b=c?d%e f/\xC3\xA9~_.-"), "a%26b%3Dc%3Fd%25e%20f%2F%C3%A9~_.-");
}

TEST(LutStorageReadersTest, ListingParser) {
  testing::MessageCapture messages;
  TOnlineLutRecordArray records;

  LutStorageParseLutList("<html>502 Bad Gateway</html>", records);
  ASSERT_EQ(records.size(), 1u);
  // A reply that is no listing still yields one record, so whoever shows the list has a line to
  // show.
  EXPECT_EQ(records[0].id, -404);
  EXPECT_EQ(records[0].lutname, "Error connecting to Nimbara");

  // The backslashes are halved by C++ first and by JSON after that. The name in the first entry
  // thus reaches the parser as the escapes for an "e" and a combining accent, which have to end up
  // as one composed character.
  const std::string listing =
      "[{\"id\":\"12\",\"lutname\":\"Caf\\u0065\\u0301 \\\"Teal\\\"\",\"lutshortname\":\"Cafe\",\"authorname\":\"Ann\","
      "\"manualtags\":\"warm\",\"autotags\":\"Normal-Saturation\",\"comment\":\"c<b>\",\"folder\":\"\",\"url\":\"\","
      "\"inputcurve\":\"LogC\",\"usecount\":\"41\",\"favorite\":\"1\",\"blocked\":1},"
      "{\"id\":\"-3\",\"lutname\":\"Film\\\\\\\\\",\"folder\":\"Film Looks\",\"favorite\":\"0\",\"blocked\":0},"
      "{\"id\":\"7\",\"lutname\":\"" + std::string(70, 'n') + "\",\"comment\":\"" + std::string(254, 'c') + "\xC3\xA9\"}]\r\n";
  LutStorageParseLutList(listing, records);
  // The array came in with the error record of the call before; three records show that it was
  // replaced and not added to.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].id, 12);
  EXPECT_EQ(records[0].lutname, "Caf\xC3\xA9 \"Teal\"");  // unescaped and composed (NFC)
  EXPECT_EQ(records[0].lutshortname, "Cafe");
  EXPECT_EQ(records[0].comment, "c");  // ends at "<"
  EXPECT_EQ(records[0].inputcurve, "LogC");
  EXPECT_EQ(records[0].usecount, 41);
  EXPECT_TRUE(records[0].favorite);
  EXPECT_TRUE(records[0].blocked);
  EXPECT_EQ(records[1].id, -3);
  // The listing holds four backslashes here, which unescape to two, and one is left in the record.
  EXPECT_EQ(records[1].lutname, "Film\\");  // two backslashes lose the last one
  EXPECT_EQ(records[1].folder, "Film Looks");
  EXPECT_FALSE(records[1].favorite);
  EXPECT_FALSE(records[1].blocked);
  // 70 bytes go in: the limit for a name is 63, much shorter than that for a comment.
  EXPECT_EQ(records[2].lutname, std::string(63, 'n'));
  EXPECT_EQ(records[2].comment, std::string(254, 'c'));  // "é" would pass 255 bytes
  // The page that was no listing counts here too: it made an error record but no message.
  EXPECT_TRUE(messages.Texts().empty());

  // An entry without a name is reported and kept; an id below -998 turns the whole listing
  // into the error entry 0.
  LutStorageParseLutList("[{\"id\":\"5\",\"comment\":\"x\"},{\"id\":\"6\",\"lutname\":\"six\"}]", records);
  ASSERT_EQ(records.size(), 2u);
  // The report quotes the raw text of the entry from its opening bracket, without the closing
  // brace.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error parsing JSON: [{\"id\":\"5\",\"comment\":\"x\""});
  LutStorageParseLutList("[{\"id\":\"5\",\"lutname\":\"a\"},{\"id\":\"-999\"}]", records);
  ASSERT_EQ(records.size(), 1u);
  // Differs from the -404 of a reply that is no listing, although the text shown is the same.
  EXPECT_EQ(records[0].id, 0);
  EXPECT_EQ(records[0].lutname, "Error connecting to Nimbara");
  // An id that is no integer ends the parse with a report; the entries before it stay.
  messages.Clear();
  LutStorageParseLutList("[{\"id\":\"5\",\"lutname\":\"a\"},{\"id\":\"1.5\",\"lutname\":\"b\"}]", records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].lutname, "a");
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Exception in LutStorageParseLutList: I=1\n"});
}

// The client against a test server, with the storage's settings pointing at it.
class LutStorageServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTiming_ = GetHttpTiming();
    // A fifth of the normal times, so that tests whose requests fail do not sit through full
    // waits. The saved values go back in TearDown, because the timing is global.
    SetHttpTiming(THttpTiming{}.Scaled(0.2));
    savedFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());  // "Exceptions.log"
    LutStorageSession.clear();
    LutStorageAccountLevel = 0;
    LutStorageFolders.clear();
    // Not the client's own choice: the browse request must carry this value as its language.
    LutStorageLanguage = "FR";
  }
  void TearDown() override {
    // Comes first, since running HTTP threads may still use the timing, the folder and the globals
    // that are put back below. It pumps while it waits, so that posts to the main thread get
    // through.
    EXPECT_TRUE(pump_.PumpUntil([] { return LiveHttpThreadCount.load() == 0; }, kWaitMs));
    std::filesystem::current_path(savedFolder_);
    SetHttpTiming(savedTiming_);
    LutStorageSession.clear();
  }
  // Writes the address and key where the client looks for them. A failed assertion in here leaves
  // only this helper, not the test that called it, so later failures may stem from it.
  void Configure(const std::string& host, const std::string& key = kKey) {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kLutStorageSettingsKey, true));
    store.WriteString(kLutStorageAddressValue, host);
    store.WriteString(kLutStorageSigningKeyValue, key);
    ASSERT_TRUE(store.CloseKey());
  }
  // Signs with kKey in every case, so it matches only requests made under the default key of
  // Configure.
  std::string PythonHmac(const std::string& message) const { return testing::PythonHmacSha512(kKey, message); }
  // The server gives a list of values for each name. A name that arrived twice returns the marker,
  // which equals no expected value, so a value that smuggled in a second parameter fails the
  // comparison.
  static std::string Value(const json& request, const char* part, const char* name) {
    const json& values = request[part][name];
    return values.is_array() && values.size() == 1 ? values[0].get<std::string>() : "<absent or repeated>";
  }

  testing::SettingsSandbox settings_;
  testing::TempFolder folder_;
  testing::MessageCapture messages_;
  testing::MainThreadPump pump_;

 private:
  THttpTiming savedTiming_;
  std::filesystem::path savedFolder_;
};

// Values with "&", "=", "%", "?", blanks and non-ASCII reach the server exactly.
const std::string kEmail = "a+b&c=d@example.org";
// The "%20" in here is literal text: it has to travel as "%2520", and a client that sent it
// unencoded would have it read back as a blank.
const std::string kFolder = "Film & Log=1?%20 %/\xC3\xA9\\";

TEST_F(LutStorageServerTest, LoginSendsExactValuesAndReadsTheReply) {
  TestHttpServer server(json::array({{{"body", "{\"result\":\"2\",\"session\":\"T0k&n\",\"folder1\":\"Film\",\"folder2\":"
                                                "\"Log\"}"}},
                                     {{"body", "{\"result\":\"-3\"}"}}}));
  ASSERT_TRUE(server.Running());
  Configure(server.Url(""));
  const std::string password = " p&a=s%20s?w\xC3\xB6rd! ";
  ASSERT_TRUE(LutStorageLogin(" " + kEmail + "\t", password, true));
  EXPECT_EQ(LutStorageSession, "T0k&n");
  EXPECT_EQ(LutStorageAccountLevel, 1);
  EXPECT_EQ(LutStorageFolders, (std::vector<std::string>{"Film", "Log"}));

  // The second login fails on purpose after a good one: session and level of the first must not
  // survive it.
  EXPECT_FALSE(LutStorageLogin(kEmail, password, true));
  EXPECT_EQ(LutStorageSession, "");
  EXPECT_EQ(LutStorageAccountLevel, 0);
  // One message for two logins, so the successful one reported nothing.
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"Can't login. Too many login attempts, please try later"});

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/lutlogin.php");
  EXPECT_EQ(Value(requests[0], "form", "email"), kEmail);
  EXPECT_EQ(Value(requests[0], "form", "password"), "p&a=s%20s?w\xC3\xB6rd!");  // trimmed, else exact
  EXPECT_EQ(Value(requests[0], "form", "desktop"), "1");
  EXPECT_EQ(Value(requests[0], "form", "version"), "1");
  EXPECT_EQ(Value(requests[0], "form", "json"), "1");
}

TEST_F(LutStorageServerTest, LoginRefusesEmptyValuesAndUnsetStorage) {
  struct Case {
    const char* name;
    std::string email, password, message;
  };
  // Configure has not run yet, so the third case finds neither address nor key. These cases must
  // stay ahead of the Configure call below.
  const std::vector<Case> cases = {
      {"no e-mail", " \t", "pw", "Can't login: email is empty. Please contact support about that problem"},
      {"no password", kEmail, " ", "Can't login: password is empty. Please enter your password in program preferences"},
      {"no storage set", kEmail, "pw", "Can't connect, please check your internet connection and firewall settings."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.Clear();
    // Planted so that each case shows that even a login refused before sending drops the earlier
    // session.
    LutStorageSession = "old";
    EXPECT_FALSE(LutStorageLogin(c.email, c.password, true));
    EXPECT_EQ(LutStorageSession, "");
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{c.message});
  }
  // An address without a key sends nothing either; the quiet form reports nothing.
  TestHttpServer server(json::array({{{"body", "{\"result\":\"1\"}"}}}));
  ASSERT_TRUE(server.Running());
  Configure(server.Url(""), "");
  messages_.Clear();
  EXPECT_FALSE(LutStorageLogin(kEmail, "pw", false));
  EXPECT_TRUE(messages_.Texts().empty());
  // Without a key there is no script address at all, which is what stops every request at its
  // start.
  EXPECT_EQ(LutStorageScriptAddress("lutlogin.php"), "");
  EXPECT_EQ(server.Requests().size(), 0u);
}

TEST_F(LutStorageServerTest, RequestsCarryEncodedValuesAndSignatures) {
  std::string lutBytes = "CHS\0\r\n--x\xff";
  // One reply for each request in the order of the calls below. The calls marked as sending
  // nothing have no entry, and one that did send would take the next call's reply.
  TestHttpServer server(json::array({
      {{"body", "[{\"id\":\"1\",\"lutname\":\"a\"}]"}},  // listing
      {{"body_b64", Base64Encoded("PNG icon")}},         // folder icon
      {{"body_b64", Base64Encoded(lutBytes)}},           // LUT by icon request
      {{"body_b64", Base64Encoded(lutBytes)}},           // guest download
      {{"body", "preset"}},                              // preset download
      {{"body", "1\n"}},                                 // delete
      {{"body", "denied <b>session=abc</b>"}},           // delete refused
      {{"body", "ok\r\n"}},                              // favourite
      {{"body", "{}"}},                                  // use report
      {{"body", "-1"}},                                  // cloud image refused
      {{"body", std::string(1000, 'J')}},                // cloud image
  }));
  ASSERT_TRUE(server.Running());
  Configure(server.Url(""));
  // Has "&" and "=" in it. The token itself never travels: only a signature made with it is sent
  // as "session".
  LutStorageSession = "S&s=1";

  std::vector<std::string> texts;
  BrowseStorageFolder(kFolder, kEmail, [&](const std::string& text) { texts.push_back(text); });
  ASSERT_TRUE(pump_.PumpUntil([&] { return texts.size() == 1; }, kWaitMs));
  // The text handed over is the request's address, the byte F8 and then the reply with a line end
  // added. The check starts at the separator, so the address does not matter here.
  EXPECT_EQ(texts[0].substr(texts[0].find('\xF8')), "\xF8[{\"id\":\"1\",\"lutname\":\"a\"}]\r\n");

  std::vector<std::string> got;
  // Stands in for the callback that must stay unused; a call would add an entry that spoils the
  // comparison of got.
  const auto none = [&](const std::string&, std::istream&) { got.push_back("wrong callback"); };
  // A negative id asks for a folder's icon and uses the first callback, while a positive id asks
  // for a LUT and uses the second.
  FetchStorageIcon(-3, kFolder, kEmail, [&](const std::string&, std::istream& s) {
    got.push_back(std::string(std::istreambuf_iterator<char>(s), {}));
  }, none);
  // The fetch runs in the background. Waiting for it before the next one keeps the order of
  // requests, and with it the pairing with the replies.
  ASSERT_TRUE(pump_.PumpUntil([&] { return got.size() == 1; }, kWaitMs));
  FetchStorageIcon(42, "", kEmail, none, [&](const std::string&, std::istream& s) {
    got.push_back(std::string(std::istreambuf_iterator<char>(s), {}));
  });
  ASSERT_TRUE(pump_.PumpUntil([&] { return got.size() == 2; }, kWaitMs));
  EXPECT_EQ(got, (std::vector<std::string>{"PNG icon", lutBytes}));

  // With no session the same call becomes a guest download: the e-mail passed in is sent empty,
  // and the signature is made from "GuestAccess42".
  LutStorageSession.clear();
  auto lut = DownloadStorageLut(42, kEmail);  // as a guest
  ASSERT_TRUE(lut);
  EXPECT_EQ(lut->str(), lutBytes);
  LutStorageSession = "S&s=1";
  auto preset = DownloadStoragePreset(42, kEmail);
  ASSERT_TRUE(preset);
  EXPECT_EQ(preset->str(), "preset");
  EXPECT_TRUE(DeleteStorageLut(42, kEmail));
  EXPECT_FALSE(DeleteStorageLut(43, kEmail));
  // A refusal is shown as the server wrote it, but with the session value masked. The successful
  // delete before it added no message.
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"denied <b>session=***</b>\r\n"});
  EXPECT_TRUE(SetStorageFavorite(42, kEmail, true));
  ReportStorageLutUse(0, kEmail, "Chromlet");   // nothing
  ReportStorageLutUse(-1, kEmail, "Chromlet");  // nothing
  ReportStorageLutUse(42, kEmail, "Chromlet");
  // The use report returns before its request is made. Both waits are needed: without them the
  // cloud image request could arrive first and take the wrong reply.
  ASSERT_TRUE(server.WaitForRequests(9, kWaitMs));
  ASSERT_TRUE(pump_.PumpUntil([] { return LiveHttpThreadCount.load() == 0; }, kWaitMs));
  messages_.Clear();
  const std::string image = folder_.File("cloud.jpg");
  EXPECT_FALSE(DownloadCloudImage(kEmail, image, true));
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"Failed to load image from the Cloud: Login incorrect"});
  // A refused download must not leave the reply's text behind as an image file.
  EXPECT_FALSE(FileExistsW(image));
  EXPECT_TRUE(DownloadCloudImage(kEmail, image, true));
  std::string imageBytes;
  EXPECT_TRUE(LoadFileToString(image, imageBytes));
  // The smallest size that passes for an image.
  EXPECT_EQ(imageBytes, std::string(1000, 'J'));
  EXPECT_FALSE(DownloadCloudImage("", image, true));  // sends nothing
  LutStorageSession.clear();
  EXPECT_FALSE(SetStorageFavorite(42, kEmail, true));  // sends nothing

  const auto r = server.Requests();
  // As many requests as scripted replies: the use reports for 0 and -1, the empty e-mail and the
  // favourite without a session all stayed silent.
  ASSERT_EQ(r.size(), 11u);
  const std::string token = "S&s=1";
  struct Expect {
    size_t index;
    const char* path;  // up to the query
    const char* part;
    std::vector<std::pair<const char*, std::string>> values;
    std::string signedMessage;
  };
  // The signed message is the token followed directly by the folder or id, so for id 42 it is
  // "S&s=142"; the cloud image signs the token alone. Indexes 6 and 10 are left out, as they
  // repeat the kind of request before them.
  const std::vector<Expect> expected = {
      {0, "/lutbrowse.php", "query",
       {{"folder", kFolder}, {"email", kEmail}, {"desktop", "1"}, {"language", "FR"}}, token + kFolder},
      {1, "/luticon.php", "query", {{"folder", kFolder}, {"email", kEmail}}, token + "-3"},
      {2, "/lutload.php", "query", {{"id", "42"}, {"email", kEmail}}, token + "42"},
      {3, "/lutload.php", "query", {{"id", "42"}, {"email", ""}}, "GuestAccess42"},
      {4, "/lutload.php", "query", {{"id", "42"}, {"preset", "1"}, {"email", kEmail}}, token + "42"},
      {5, "/lutload.php", "query", {{"method", "delete"}, {"id", "42"}, {"email", kEmail}}, token + "42"},
      {7, "/lutfavorite.php", "form", {{"lutid", "42"}, {"email", kEmail}, {"favorite", "1"}}, token + "42"},
      {8, "/lutuse.php", "form",
       {{"id", "42"}, {"email", kEmail}, {"installationid", LutStorageInstallationId()}}, token + "42"},
      {9, "/huepadimage.php", "query", {{"email", kEmail}}, token},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.path);
    const json& q = r[e.index];
    const std::string path = q["path"].get<std::string>();
    EXPECT_EQ(path.substr(0, path.find('?')), e.path);
    for (const auto& [name, value] : e.values) EXPECT_EQ(Value(q, e.part, name), value) << name;
    EXPECT_EQ(Value(q, e.part, "session"), PythonHmac(e.signedMessage));
    EXPECT_EQ(q[e.part].size(), e.values.size() + 1);  // nothing added by a value
  }
  // The program name passed to the use report travels as the user agent and not as a form value.
  EXPECT_EQ(testing::HeaderOf(r[8], "User-Agent"), "Chromlet");
  EXPECT_EQ(testing::HeaderOf(r[8], "Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(LutStorageServerTest, InstallationIdIsAStoredVersion4Guid) {
  const std::string id = LutStorageInstallationId();
  const auto guid = StringToGUID(id);
  ASSERT_TRUE(guid);
  // The version is the top four bits of this 16-bit field.
  EXPECT_EQ(guid->Data3 >> 12, 4);          // version 4
  EXPECT_EQ(guid->Data4[0] & 0xC0, 0x80);  // RFC 4122 variant
  // The second call has to read the stored id back and not make a new one.
  EXPECT_EQ(LutStorageInstallationId(), id);
  EXPECT_NE(settings_.Text().find("InstallationId=\"" + id + "\""), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(settings_.File().c_str(), &info), 0);
  // The same store takes the signing key, so the file may be readable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A value that is no GUID is replaced.
  settings_.SetText("[Software\\Chromlet]\nInstallationId=\"x\"\n");
  EXPECT_NE(LutStorageInstallationId(), "x");
}

TEST_F(LutStorageServerTest, UploadBodyAsTheEmailPackageReadsIt) {
  TestHttpServer server(json::array({{{"body", "1 thanks"}}, {{"body", "OK"}}}));
  ASSERT_TRUE(server.Running());
  Configure(server.Url(""));
  const std::string lutFile = folder_.File("chromlettemp.tmp");
  const std::string presetFile = folder_.File("chromlettemppr.tmp");
  // The length is given because the zero byte would end a C string after "CHS1". The line ends
  // around "--" imitate the start of a multipart boundary, which must not cut the file short.
  const std::string lutBytes("CHS1\0\r\n--\r\n\xff\xfe", 13);
  const std::string presetBytes("CHRP\r\n\0\x01", 8);
  ASSERT_TRUE(SaveStringToFile(lutFile, lutBytes));
  ASSERT_TRUE(SaveStringToFile(presetFile, presetBytes));
  LutStorageSession = "tok";
  EXPECT_EQ(SubmitLutToStorage(lutFile, presetFile, "Teal \xC3\xA9", "Film", "LogC", "2", "a \"c\"", "warm", "auto",
                               kEmail, "  Ann  ", "Teal", "1.54"),
            1);
  LutStorageSession.clear();
  // The session is empty now, so this upload goes out as a guest's; the reply "OK" has no number
  // and reads as 0.
  EXPECT_EQ(SubmitLutToStorage(lutFile, presetFile, "n", "", "Gamma", "0", "", "", "", kEmail, "Ann", "n", "1.54"), 0);
  messages_.Clear();
  // A missing file is found before anything is sent, which the count of two requests below
  // confirms.
  EXPECT_EQ(SubmitLutToStorage(lutFile, folder_.File("none.tmp"), "n", "", "", "0", "", "", "", kEmail, "", "", ""),
            -999);
  EXPECT_EQ(messages_.Texts(),
            std::vector<std::string>{"LUT submit failed: file " + folder_.File("none.tmp") + " not found!"});

  const auto r = server.Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["path"], "/lutsubmit.php");
  const json& body = r[0]["multipart"];
  // The email package lists here whatever it finds malformed in a message, such as a wrong
  // boundary.
  EXPECT_TRUE(body["defects"].empty()) << body["defects"].dump();
  // The loop compares by position, so this is the order of the parts as sent. The author's name
  // comes without the blanks it was passed with, and editionlevel has no argument in the call.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"lutname", "Teal \xC3\xA9"}, {"lutshortname", "Teal"}, {"folder", "Film"}, {"authorname", "Ann"},
      {"authoremail", kEmail}, {"autotags", "auto"}, {"manualtags", "warm"}, {"comment", "a \"c\""},
      {"accesslevel", "2"}, {"editionlevel", "0"}, {"programversion", "1.54"}, {"inputcurve", "LogC"},
      {"email", kEmail}, {"session", PythonHmac("tok")}, {"userfile", lutBytes}, {"presetfile", presetBytes}};
  ASSERT_EQ(body["parts"].size(), fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(fields[i].first);
    const json& part = body["parts"][i];
    EXPECT_EQ(part["name"], fields[i].first);
    EXPECT_EQ(Base64Decoded(part["payload_b64"].get<std::string>()), fields[i].second);
  }
  // Parts 14 and 15 are the two files, each named with the full path that was passed in.
  EXPECT_EQ(body["parts"][14]["filename"], lutFile);
  EXPECT_EQ(body["parts"][15]["filename"], presetFile);
  // A guest upload signs "GuestAccess" and sends the account e-mail empty.
  const json& guest = r[1]["multipart"]["parts"];
  EXPECT_EQ(Base64Decoded(guest[12]["payload_b64"].get<std::string>()), "");
  EXPECT_EQ(Base64Decoded(guest[13]["payload_b64"].get<std::string>()), PythonHmac("GuestAccess"));
}

TEST_F(LutStorageServerTest, TlsWithItsCertificateOnlyWhenTrusted) {
  ASSERT_TRUE(testing::MakeLocalCertificate(folder_));
  testing::TTestServerOptions options;
  options.CertFile = folder_.File("cert.pem");
  options.KeyFile = folder_.File("key.pem");
  TestHttpServer server(json::array({{{"body", "{\"result\":\"1\",\"session\":\"s\"}"}}}), options);
  ASSERT_TRUE(server.Running());
  Configure(server.Url(""));
  ASSERT_EQ(server.Url("").substr(0, 8), "https://");
  // A failed handshake carries no HTTP request, so the scripted reply is still there for the
  // second login.
  EXPECT_FALSE(LutStorageLogin(kEmail, "pw", true));  // not trusted: no reply, on every try
  EXPECT_EQ(messages_.Texts(),
            std::vector<std::string>{"Can't connect, please check your internet connection and firewall settings."});
  SetHttpCaFile(folder_.File("cert.pem"));
  const bool trusted = LutStorageLogin(kEmail, "pw", true);
  // The CA file is a global setting, so it is reset before the result is looked at and later tests
  // do not inherit it.
  SetHttpCaFile("");
  EXPECT_TRUE(trusted);
  EXPECT_EQ(LutStorageSession, "s");
}

TEST_F(LutStorageServerTest, DebugLogsHoldNoSecrets) {
  // Both replies carry a session value themselves, so the check covers what the server sends back
  // as well as what the client sends.
  TestHttpServer server(json::array({{{"body", "{\"result\":\"-1\",\"session\":\"Secret5ession\"}"}},
                                     {{"status", 500}, {"body", "error for session=Secret5ession"}}}));
  ASSERT_TRUE(server.Running());
  Configure(server.Url(""));
  const char* savedTemp = std::getenv("TEMP");
  // Copied because setenv may invalidate what getenv returned; afterwards the pointer only tells
  // whether the variable had been set.
  const std::string savedTempText = savedTemp ? savedTemp : "";
  ::setenv("TEMP", folder_.Path().c_str(), 1);
  SetDebugLogProgramName("Chromlet Test");
  DebugMode = true;
  const std::string password = "Pa55w0rdSecret";
  EXPECT_FALSE(LutStorageLogin(kEmail, password, true));
  // Set after the failed login, which empties the session; set earlier, it would be gone before
  // the browse request signs with it.
  LutStorageSession = "Token0fSession";
  std::vector<std::string> texts;
  BrowseStorageFolder("Film", kEmail, [&](const std::string& text) {
    TOnlineLutRecordArray records;
    // Parsing the error page takes the listing code through its own reporting as well. If the
    // separator were missing, npos + 1 would wrap to 0 and the whole text would be parsed.
    LutStorageParseLutList(text.substr(text.find('\xF8') + 1), records);
    texts.push_back(text);
  });
  ASSERT_TRUE(pump_.PumpUntil([&] { return texts.size() == 1; }, kWaitMs));
  // Asked for while the test's TEMP and program name still hold, before both are put back.
  const std::string logName = DebugLogFileName();
  DebugMode = false;
  SetDebugLogProgramName("");
  if (savedTemp)
    ::setenv("TEMP", savedTempText.c_str(), 1);
  else
    ::unsetenv("TEMP");

  std::string debugLog, exceptionsLog;
  EXPECT_TRUE(LoadFileToString(logName, debugLog));
  // The result is ignored on purpose of the checks below: a log that was never written leaves the
  // string empty, and an empty log holds no secret.
  LoadFileToString(folder_.File("Exceptions.log"), exceptionsLog);
  // Shows that logging was on and that the reply was recorded in masked form; without it the
  // searches below would also pass on an empty log.
  EXPECT_NE(debugLog.find("LutStorageLogin: {\"result\":\"-1\",\"session\":\"***\"}"), std::string::npos) << debugLog;
  // The two literals join into token and folder, the message that the browse request signs.
  const std::string signature = StorageSignature(kKey, "Token0fSession" "Film");
  // The signature counts as a secret along with the key and token it is made from.
  for (const std::string& secret : {password, std::string("Secret5ession"), std::string("Token0fSession"), signature, kKey}) {
    EXPECT_EQ(debugLog.find(secret), std::string::npos) << secret;
    EXPECT_EQ(exceptionsLog.find(secret), std::string::npos) << secret;
  }
  // The receiver gets the real address.
  EXPECT_NE(texts[0].find("session=" + signature), std::string::npos);
}

}  // namespace
}  // namespace chromlet
