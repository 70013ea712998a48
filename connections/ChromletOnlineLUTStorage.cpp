/*
 * Builds, signs and sends the requests to the LUT storage host and reads its replies. A login
 * fills the unit state; later requests sign the session token, mostly followed by the folder or id
 * they concern, and several put a guest word in its place when nobody is logged in. Script
 * addresses are built from the settings at the time of the call and are empty when host or key is
 * missing, which ends a request before anything is sent. Listings are read by text search, after
 * the reply has been cut into one line per entry.
 */
#include "connections/ChromletOnlineLUTStorage.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <utility>

#include "connections/ChromletOnlineLUTStorage_internal.h"
#include "core/DebugLog.h"
#include "core/MiscPortable.h"
#include "core/MiscPortable_internal.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "platform/Guid.h"
#include "platform/Http.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"

namespace chromlet {

std::string LutStorageSession;
int32_t LutStorageAccountLevel = 0;
std::vector<std::string> LutStorageFolders;
std::string LutStorageLanguage;
int32_t CurrentOnlineLutId = -1;

namespace {

constexpr const char* kGuestAccess = "GuestAccess";
constexpr const char* kListingError = "Error connecting to Nimbara";
constexpr size_t kCloudImageMinBytes = 1000;  // shorter replies are error texts

// Opens the store anew on each call, so a changed setting counts from the next request on. A
// missing key, a missing value and an exception all give an empty text, which the callers take as
// not set.
std::string ReadSetting(const char* name) {
  try {
    TSettingsStore store;
    if (!store.OpenKey(kLutStorageSettingsKey, false)) return {};
    return store.ReadString(name).value_or(std::string());
  } catch (...) {
    return {};
  }
}

std::string HostSetting(const char* name) {
  std::string host = TrimSpacesTabs(ReadSetting(name));
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host;
}

// Trim as the login does: every control character and blank at both ends.
std::string TrimControls(std::string_view text) {
  // The comparisons are made on unsigned char. With a signed char the bytes of UTF-8 characters
  // above 127 would be negative, count as control characters and be cut off.
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

// The e-mail sent and the "session" value of a request whose message is the token followed
// by the item, or "GuestAccess" and the item without a session (the e-mail then empty).
struct TSigned {
  std::string Email;
  std::string Session;
};
// For item "42" the signed message is the token followed by 42, or "GuestAccess42" without a
// session. The item goes in raw; only the query carries encoded text.
TSigned SignWithGuest(const std::string& item, const std::string& email) {
  if (LutStorageSession.empty()) return {std::string(), StorageSignature(kGuestAccess + item)};
  return {email, StorageSignature(LutStorageSession + item)};
}

std::string Enc(std::string_view value) { return storage_internal::EncodeValue(value); }

// The number must fill the whole text: "-4" is read, while "4x", " 4", "+4" and an empty text
// fail. A number beyond 32 bits fails too and leaves value as it was.
bool ParseWholeInt(std::string_view text, int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && !text.empty();
}

}  // namespace

// --- Internals ---

namespace storage_internal {

std::string EncodeValue(std::string_view value) { return misc_internal::PercentEncode(value, false); }

// Sorts a reply into codes that LoginFailureMessage can explain: -999 for no reply, -998 for a
// reply without a result, -997 for a result that is no whole number. Any negative code returns
// early, with session and folders still empty.
TLoginReply ReadLoginReply(std::string_view reply) {
  TLoginReply out;
  if (reply.empty()) {
    out.ResultText = "-999";
  } else {
    out.ResultText = GetJSONValue(reply, "result");
    if (out.ResultText.empty()) out.ResultText = "-998";
  }
  if (!ParseWholeInt(out.ResultText, out.Code)) out.Code = -997;
  if (out.Code < 0) return out;
  out.Session = GetJSONString(reply, "session");
  // The level comes from the first digit alone: result "1" is level 0, "3" is level 2. ResultText
  // cannot be empty here, since an empty one was replaced by "-998" above.
  out.AccountLevel = int32_t(static_cast<unsigned char>(out.ResultText[0])) - '1';
  if (out.AccountLevel > 0) {
    // Folders are numbered from 1 without gaps; the first missing or empty one ends the list, so
    // folder1, folder2 and folder4 give two entries.
    for (int n = 1;; ++n) {
      std::string folder = GetJSONString(reply, "folder" + std::to_string(n));
      if (folder.empty()) break;
      out.Folders.push_back(std::move(folder));
    }
  }
  return out;
}

// Codes -999 to -997 are the ones ReadLoginReply sets itself, -4 to -1 can only be the result in
// the reply. Other codes give an empty text, for which LutStorageLogin shows no message.
std::string LoginFailureMessage(int32_t code) {
  switch (code) {
    case -999: return _("Can't connect, please check your internet connection and firewall settings.");
    case -998: return _("Can't login, please check your internet connection and firewall settings.");
    case -997: return _("Error logging in, please check your internet connection and firewall settings.");
    case -4: return _("Your client software version is outdated, please update.");
    case -3: return _("Can't login. Too many login attempts, please try later");
    case -2: return _("Login incorrect");
    case -1: return _("Password incorrect. Please enter your password in preferences");
    default: return {};
  }
}

// Compared without trimming: "1" alone or with one CR LF counts, and DeleteStorageLut shows
// anything else as a message.
bool DeleteReplyOk(std::string_view replyText) { return replyText == "1" || replyText == "1\r\n"; }

bool FavoriteReplyOk(std::string_view replyText) { return TrimControls(replyText) == "ok"; }

int32_t SubmitReplyResult(std::string_view reply) { return StrToIntLenient(reply); }

// Length alone tells an image from an error: 1000 bytes pass, 999 are read as text. errorText is
// set only when the result is false.
bool CloudImageReply(std::string_view reply, std::string& errorText) {
  if (reply.size() >= kCloudImageMinBytes) return true;
  const std::string text = TrimControls(reply);
  // The reply may repeat request values, so it is masked before it can reach a message.
  errorText = text == "-1" ? _("Login incorrect") : MaskHttpSecrets(reply);
  return false;
}

}  // namespace storage_internal

// --- Settings ---

std::string LutStorageHost() { return HostSetting(kLutStorageAddressValue); }

bool LutStorageConfigured() { return !LutStorageHost().empty() && !ReadSetting(kLutStorageSigningKeyValue).empty(); }

// An empty result also stands for a missing signing key, so callers need only this one test before
// they send.
std::string LutStorageScriptAddress(std::string_view script) {
  const std::string host = LutStorageHost();
  if (host.empty() || ReadSetting(kLutStorageSigningKeyValue).empty()) return {};
  return host + "/" + std::string(script);
}

// Unlike the storage scripts, this address has a host setting of its own and does not depend on
// the signing key.
std::string SkinMaskServiceAddress() {
  const std::string host = HostSetting(kSkinMaskAddressValue);
  return host.empty() ? host : host + "/image_skinmask.php";
}

std::string LutStorageTermsAddress() {
  const std::string host = LutStorageHost();
  return host.empty() ? host : host + "/nimbara-terms.html";
}

std::string LutStorageAccountEmail() { return ReadSetting(kLutStorageEmailValue); }
std::string LutStorageAccountName() { return ReadSetting(kLutStorageNameValue); }

// Stays the same between runs once stored. The key is opened with true because a first call has to
// write. If the store throws, the result is empty and the use report goes out with an empty
// identifier.
std::string LutStorageInstallationId() {
  try {
    TSettingsStore store;
    if (!store.OpenKey(kLutStorageSettingsKey, true)) return {};
    const std::optional<std::string> stored = store.ReadString(kInstallationIdValue);
    // A stored text that is not a GUID counts as absent and is overwritten with a new one.
    if (stored && StringToGUID(*stored)) return *stored;
    const std::string id = GUIDToString(NewGUID());
    store.WriteString(kInstallationIdValue, id);
    store.CloseKey();
    return id;
  } catch (...) {
    return {};
  }
}

// --- Signature ---

std::string StorageSignature(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  static const unsigned char kNothing = 0;  // HMAC refuses a null pointer for empty input
  const auto* data = message.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(message.data());
  const void* keyData = key.empty() ? static_cast<const void*>(&kNothing) : key.data();
  // HMAC takes the key length as an int, so a longer key is refused before the cast could change
  // its size.
  if (key.size() > size_t(INT32_MAX) ||
      !HMAC(EVP_sha512(), keyData, int(key.size()), data, message.size(), digest, &length))
    return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size_t(length) * 2);
  // Each byte gives two digits, high half first: 0xA5 becomes "a5". The 64 bytes of SHA-512 thus
  // make 128 characters.
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string StorageSignature(std::string_view message) {
  const std::string key = ReadSetting(kLutStorageSigningKeyValue);
  if (key.empty()) return {};
  return StorageSignature(key, message);
}

// --- Records ---

void LimitOnlineLutRecord(TOnlineLutRecord& r) {
  r.lutname = CutUTF8(r.lutname, kOnlineLutNameBytes);
  r.lutshortname = CutUTF8(r.lutshortname, kOnlineLutShortNameBytes);
  r.authorname = CutUTF8(r.authorname, kOnlineLutAuthorBytes);
  r.manualtags = CutUTF8(r.manualtags, kOnlineLutTextBytes);
  r.autotags = CutUTF8(r.autotags, kOnlineLutTextBytes);
  r.comment = CutUTF8(r.comment, kOnlineLutTextBytes);
  r.folder = CutUTF8(r.folder, kOnlineLutTextBytes);
  r.url = CutUTF8(r.url, kOnlineLutTextBytes);
  r.inputcurve = CutUTF8(r.inputcurve, kOnlineLutInputCurveBytes);
}

namespace {

// Lines as a text list splits them: at CR LF, LF or CR; a final break starts no line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into text, which must outlive them. "a\r\nb" gives a and b, "a\n" gives only
  // a, and "a\n\nb" keeps the empty line in the middle.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // CR LF is one break; without this step the LF would start an empty line of its own.
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

// The pattern for "url" is ,"url":" with comma and quotes, so only a whole member name with a
// quoted value matches. The first member of an entry has no comma before it, which is why the id
// is read in another way.
std::string Member(std::string_view line, const char* name) {
  return GetJSONTextAfter(line, ",\"" + std::string(name) + "\":\"");
}

}  // namespace

// Former records are dropped in every case. Both failure entries carry the same text and differ in
// the id: -404 when the reply does not start like a list, 0 when an entry has no usable id.
void LutStorageParseLutList(std::string_view reply, TOnlineLutRecordArray& records) {
  records.clear();
  static constexpr std::string_view kListStart = "[{\"id\":\"";
  if (reply.substr(0, kListStart.size()) != kListStart) {
    TOnlineLutRecord error;
    error.id = -404;
    error.lutname = kListingError;
    records.push_back(std::move(error));
    return;
  }
  if (reply.size() <= 5) return;
  std::string text;
  text.reserve(reply.size());
  for (size_t i = 0; i < reply.size(); ++i) {
    // Each "},{" becomes one CR, so every object ends up on a line of its own for SplitLines. The
    // loop's own step and the 2 added here pass over all three characters.
    if (reply.compare(i, 3, "},{") == 0) {
      text += '\r';
      i += 2;
    } else {
      text += reply[i];
    }
  }
  const std::vector<std::string_view> lines = SplitLines(text);
  size_t index = 0;
  // index is declared outside the try block so that the message can name the entry that failed.
  // Entries read before it stay in records.
  try {
    for (; index < lines.size(); ++index) {
      const std::string_view line = lines[index];
      TOnlineLutRecord r;
      // An entry without an id gets -999 and so falls under the test below, which discards the
      // whole list. An id that does not fit 32 bits throws instead and ends the parsing at that
      // entry.
      const std::string idText = GetAttributeNumber(line, "\"id\":\"");
      if (idText.empty()) {
        r.id = -999;
      } else if (!ParseWholeInt(idText, r.id)) {
        throw std::invalid_argument("id");
      }
      // Folder entries have negative ids too, so only those below -998 mean an error: -998 is
      // kept, -999 is not.
      if (r.id < -998) {
        records.clear();
        TOnlineLutRecord error;
        error.lutname = kListingError;
        records.push_back(std::move(error));
        return;
      }
      // Only the LUT name and the author name are unescaped and normalized; the other texts are
      // stored as Member returns them.
      r.lutname = UnescapeAndNormalize(Member(line, "lutname"));
      r.lutshortname = Member(line, "lutshortname");
      r.authorname = UnescapeAndNormalize(Member(line, "authorname"));
      r.manualtags = Member(line, "manualtags");
      r.autotags = Member(line, "autotags");
      r.comment = Member(line, "comment");
      r.folder = Member(line, "folder");
      r.url = Member(line, "url");
      r.inputcurve = Member(line, "inputcurve");
      // An empty name is reported, yet the entry is still added to the list.
      if (r.lutname.empty()) ShowMessageProc("Error parsing JSON: " + MaskHttpSecrets(line));
      // A folder name may arrive with its final backslash doubled; one is removed so that it ends
      // with a single "\".
      if (r.lutname.size() >= 2 && r.lutname.compare(r.lutname.size() - 2, 2, "\\\\") == 0) r.lutname.pop_back();
      r.usecount = StrToIntLenient(Member(line, "usecount"));
      r.favorite = StrToIntLenient(Member(line, "favorite")) > 0;
      static constexpr std::string_view kBlocked = ",\"blocked\":";
      // Searched without an opening quote, unlike the members read through Member, since the
      // number follows the colon directly. A missing member counts as not blocked.
      const size_t blocked = line.find(kBlocked);
      r.blocked = blocked != std::string_view::npos && StrToIntLenient(line.substr(blocked + kBlocked.size())) > 0;
      // Cutting comes last, after unescaping, so the byte limits apply to the text that is kept
      // and the backslash test above saw the full name.
      LimitOnlineLutRecord(r);
      records.push_back(std::move(r));
    }
  } catch (...) {
    ShowMessageProc("Exception in LutStorageParseLutList: I=" + std::to_string(index) + "\n");
  }
}

// --- Requests ---

bool LutStorageLogin(const std::string& email, const std::string& password, bool report) {
  // The old session is cleared before anything is checked, so a failed attempt, even one with an
  // empty e-mail, leaves the user logged out.
  try {
    LutStorageSession.clear();
    LutStorageAccountLevel = 0;
    const std::string mail = Enc(TrimControls(email));
    if (mail.empty()) {
      if (report) ShowMessageProc(_("Can't login: email is empty. Please contact support about that problem"));
      return false;
    }
    const std::string pass = Enc(TrimControls(password));
    if (pass.empty()) {
      if (report)
        ShowMessageProc(_("Can't login: password is empty. Please enter your password in program preferences"));
      return false;
    }
    // reply stays empty when there is no address or the post fails. ReadLoginReply turns that into
    // -999, so both cases end in the message about the connection.
    std::string reply;
    const std::string address = LutStorageScriptAddress("lutlogin.php");
    if (!address.empty()) {
      auto stream = std::make_unique<std::stringstream>();
      if (HttpPostToStream(address, "desktop=1&email=" + mail + "&password=" + pass + "&version=1&json=1", *stream))
        StreamToString(std::move(stream), reply);
    }
    // A successful reply contains the session token, so it is masked before it is logged.
    if (DebugMode) DebugLogAdd("LutStorageLogin: " + MaskHttpSecrets(reply));
    storage_internal::TLoginReply login = storage_internal::ReadLoginReply(reply);
    if (login.Code < 0) {
      const std::string message = storage_internal::LoginFailureMessage(login.Code);
      if (report && !message.empty()) ShowMessageProc(message);
      return false;
    }
    // The state is filled only after the reply has been accepted, so no request can sign with a
    // token from a refused login.
    LutStorageFolders = std::move(login.Folders);
    LutStorageSession = std::move(login.Session);
    LutStorageAccountLevel = login.AccountLevel;
    return true;
  } catch (...) {
    LutStorageSession.clear();
    LutStorageAccountLevel = 0;
    return false;
  }
}

// With the token gone, later requests that go through SignWithGuest are signed as a guest, and
// SetStorageFavorite refuses.
void StorageLogout() { LutStorageSession.clear(); }

// The signature covers the token and the raw folder name, while the query carries the encoded
// name. Without an address the function returns and the callback is not called, so a caller must
// not wait for it.
void BrowseStorageFolder(const std::string& folder, const std::string& email, THTTPTextCallback callback) {
  const std::string address = LutStorageScriptAddress("lutbrowse.php");
  if (address.empty()) return;
  StartHttpGetText(address + "?folder=" + Enc(folder) + "&email=" + Enc(email) + "&desktop=1&language=" +
                       Enc(LutStorageLanguage) + "&session=" + StorageSignature(LutStorageSession + folder),
                   std::move(callback));
}

// The sign of the id chooses script and callback: -3 asks luticon.php by folder name, 42 asks
// lutload.php by id. Only the chosen callback is passed on, and neither is used without an
// address.
void FetchStorageIcon(int32_t id, const std::string& folder, const std::string& email,
                      THTTPFileCallback folderCallback, THTTPFileCallback lutCallback) {
  const TSigned sign = SignWithGuest(std::to_string(id), email);
  if (id < 0) {
    const std::string address = LutStorageScriptAddress("luticon.php");
    if (address.empty()) return;
    StartHttpGetFile(address + "?folder=" + Enc(folder) + "&email=" + Enc(sign.Email) + "&session=" + sign.Session,
                     std::move(folderCallback));
  } else {
    const std::string address = LutStorageScriptAddress("lutload.php");
    if (address.empty()) return;
    StartHttpGetFile(address + "?id=" + std::to_string(id) + "&email=" + Enc(sign.Email) + "&session=" + sign.Session,
                     std::move(lutCallback));
  }
}

namespace {
// before and after go into the query as they are, so they must already be valid query text:
// "method=delete&" gives "?method=delete&id=42&email=...", "&preset=1" gives
// "?id=42&preset=1&email=...". The signature covers only the id, not these additions.
std::unique_ptr<std::stringstream> GetLutLoad(int32_t id, const std::string& email, const char* before,
                                              const char* after) {
  const std::string address = LutStorageScriptAddress("lutload.php");
  if (address.empty()) return nullptr;
  const TSigned sign = SignWithGuest(std::to_string(id), email);
  return HttpGetToStream(address + "?" + before + "id=" + std::to_string(id) + after + "&email=" + Enc(sign.Email) +
                         "&session=" + sign.Session);
}
}  // namespace

std::unique_ptr<std::stringstream> DownloadStorageLut(int32_t id, const std::string& email) {
  return GetLutLoad(id, email, "", "");
}

std::unique_ptr<std::stringstream> DownloadStoragePreset(int32_t id, const std::string& email) {
  return GetLutLoad(id, email, "", "&preset=1");
}

// A request that gets no reply fails silently; a message appears only when the service answered
// something other than success.
bool DeleteStorageLut(int32_t id, const std::string& email) {
  try {
    std::unique_ptr<std::stringstream> reply = GetLutLoad(id, email, "method=delete&", "");
    if (!reply) return false;
    const std::string text = HttpReplyToText(reply->str());
    if (storage_internal::DeleteReplyOk(text)) return true;
    ShowMessageProc(MaskHttpSecrets(text));
    return false;
  } catch (...) {
    return false;
  }
}

// There is no guest form of this request, so the token is required before the address is even
// looked up.
bool SetStorageFavorite(int32_t id, const std::string& email, bool on) {
  if (LutStorageSession.empty()) return false;
  const std::string address = LutStorageScriptAddress("lutfavorite.php");
  if (address.empty()) return false;
  std::string reply;
  if (!HttpPostText(address,
                    "lutid=" + std::to_string(id) + "&email=" + Enc(email) + "&session=" +
                        StorageSignature(LutStorageSession + std::to_string(id)) + "&favorite=" + (on ? "1" : "0"),
                    reply))
    return false;
  return storage_internal::FavoriteReplyOk(reply);
}

// Guests are reported too, with an empty e-mail. The null callback fits a report whose outcome
// nobody waits for.
void ReportStorageLutUse(int32_t id, const std::string& email, const std::string& userAgent) {
  if (id <= 0) return;
  const std::string address = LutStorageScriptAddress("lutuse.php");
  if (address.empty()) return;
  const TSigned sign = SignWithGuest(std::to_string(id), email);
  StartHttpPostJson(address,
                    "id=" + std::to_string(id) + "&email=" + Enc(sign.Email) + "&session=" + sign.Session +
                        "&installationid=" + Enc(LutStorageInstallationId()),
                    "", userAgent, nullptr);
}

// The signature covers the token alone, as the image belongs to the account and has no id. With
// report set, only a refused reply is shown; a missing reply just returns false.
bool DownloadCloudImage(const std::string& email, const std::string& fileName, bool report) {
  try {
    if (email.empty()) return false;
    const std::string address = LutStorageScriptAddress("huepadimage.php");
    if (address.empty()) return false;
    std::unique_ptr<std::stringstream> stream =
        HttpGetToStream(address + "?email=" + Enc(email) + "&session=" + StorageSignature(LutStorageSession));
    if (!stream) return false;
    const std::string reply = stream->str();
    std::string error;
    // The file is written only after the size test, so a short error reply does not replace an
    // image already there.
    if (storage_internal::CloudImageReply(reply, error)) return SaveBufferToFile(fileName, reply.data(), reply.size());
    if (report) ShowMessageProc(_("Failed to load image from the Cloud: ") + error);
    return false;
  } catch (...) {
    return false;
  }
}

// Both files are read whole into memory before the body is built. A missing or unreadable file, a
// missing address, no reply and an exception all return -999, so the caller cannot tell them apart
// by the number.
int32_t SubmitLutToStorage(const std::string& lutFile, const std::string& presetFile, const std::string& lutName,
                           const std::string& category, const std::string& inputCurve, const std::string& accessLevel,
                           const std::string& comment, const std::string& manualTags, const std::string& autoTags,
                           const std::string& authorEmail, const std::string& authorName, const std::string& shortName,
                           const std::string& programVersion) {
  try {
    for (const std::string* file : {&lutFile, &presetFile}) {
      if (!FileExistsW(*file)) {
        ShowMessageProc("LUT submit failed: file " + *file + " not found!");
        return -999;
      }
    }
    std::string lutBytes;
    std::string presetBytes;
    if (!LoadFileToString(lutFile, lutBytes) || !LoadFileToString(presetFile, presetBytes)) return -999;
    const std::string boundary = MakeMultipartBoundary();
    // A guest signs the word "GuestAccess" alone, without an item, and sends an empty "email"
    // field. The "authoremail" field still carries the address given.
    const bool guest = LutStorageSession.empty();
    const std::string session = StorageSignature(guest ? std::string(kGuestAccess) : LutStorageSession);

    THttpRequest request;
    WriteMultipartField(request, boundary, "lutname", lutName);
    WriteMultipartField(request, boundary, "lutshortname", shortName);
    WriteMultipartField(request, boundary, "folder", category);
    WriteMultipartField(request, boundary, "authorname", TrimControls(authorName));
    WriteMultipartField(request, boundary, "authoremail", authorEmail);
    WriteMultipartField(request, boundary, "autotags", autoTags);
    WriteMultipartField(request, boundary, "manualtags", manualTags);
    WriteMultipartField(request, boundary, "comment", comment);
    WriteMultipartField(request, boundary, "accesslevel", accessLevel);
    WriteMultipartField(request, boundary, "editionlevel", "0");
    WriteMultipartField(request, boundary, "programversion", programVersion);
    WriteMultipartField(request, boundary, "inputcurve", inputCurve);
    WriteMultipartField(request, boundary, "email", guest ? std::string() : authorEmail);
    WriteMultipartField(request, boundary, "session", session);
    WriteMultipartFile(request, boundary, "userfile", lutFile, lutBytes);
    // Multipart needs a line break between the content of one part and the boundary line of the
    // next.
    request.Body += "\r\n";
    WriteMultipartFile(request, boundary, "presetfile", presetFile, presetBytes);
    WriteMultipartEnd(request, boundary);

    const std::string address = LutStorageScriptAddress("lutsubmit.php");
    if (address.empty()) return -999;
    request.Method = "POST";
    request.Address = address;
    request.TimeoutMs = GetHttpTiming().DefaultTimeoutMs;
    request.DeadlineMs = HttpRequestDeadlineMs();
    request.Abort = &HttpShuttingDown;
    const THttpReply reply = HttpRequest(request);
    // Received tells only that a reply came. Its HTTP status is not looked at, and the result is
    // read from the body.
    if (!reply.Received) return -999;
    return storage_internal::SubmitReplyResult(reply.Body);
  } catch (...) {
    return -999;
  }
}

}  // namespace chromlet
