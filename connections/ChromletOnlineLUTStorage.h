// The online LUT storage client: the session of the current login, the folder listing's
// records and every request to the storage host (login, listing, icons, downloads, deletion,
// favourites, use reports, the cloud image and the LUT upload). Requests go through
// connections/HTTPThread. The host address (with scheme), the signing key and the
// installation identifier are values of the settings store; without an address or a key
// nothing is sent and every request ends as no reply. Every query and form value is
// percent-encoded; signatures are made over the raw values. The session token stays in
// memory, and passwords and "session" values are masked wherever a text reaches a log or a
// message. The unit state is touched on the main thread only. No toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "connections/HTTPThread.h"

namespace chromlet {

// --- Unit state (main thread) ---
extern std::string LutStorageSession;              // the current login's token; empty: logged out
extern int32_t LutStorageAccountLevel;             // 0 after a failed login
extern std::vector<std::string> LutStorageFolders;  // the account's folders from the login reply
extern std::string LutStorageLanguage;             // the interface language code
extern int32_t CurrentOnlineLutId;                 // the online LUT the grade came from; -1 none

// One entry of a folder listing. Texts are UTF-8, cut at a character boundary to the byte
// lengths below.
struct TOnlineLutRecord {
  int32_t id = 0;  // > 0 a LUT, < 0 a folder entry; -404 and 0 the parser's error entries
  std::string lutname;  // a folder entry's name ends with "\"
  std::string lutshortname;
  std::string authorname;
  std::string manualtags;
  std::string autotags;
  std::string comment;
  std::string folder;  // the folder a folder entry opens, and the key of its icon
  std::string url;     // not empty: a link that opens in the web browser
  std::string inputcurve;
  bool favorite = false;
  bool blocked = false;
  int32_t usecount = 0;
};
using TOnlineLutRecordArray = std::vector<TOnlineLutRecord>;

inline constexpr size_t kOnlineLutNameBytes = 63;
inline constexpr size_t kOnlineLutShortNameBytes = 63;
inline constexpr size_t kOnlineLutAuthorBytes = 128;
inline constexpr size_t kOnlineLutTextBytes = 255;  // tags, comment, folder, url
inline constexpr size_t kOnlineLutInputCurveBytes = 32;

// Cuts every text of the record to its length.
void LimitOnlineLutRecord(TOnlineLutRecord& record);

// --- Settings (the store's key "Software\Chromlet\") ---
inline constexpr const char* kLutStorageSettingsKey = "Software\\Chromlet\\";
inline constexpr const char* kLutStorageAddressValue = "LutStorageAddress";        // "https://host"
inline constexpr const char* kLutStorageSigningKeyValue = "LutStorageSigningKey";  // 86 Base64 characters
inline constexpr const char* kSkinMaskAddressValue = "SkinMaskServiceAddress";     // "https://host"
inline constexpr const char* kInstallationIdValue = "InstallationId";
inline constexpr const char* kLutStorageEmailValue = "LutStorageAccountEmail";
inline constexpr const char* kLutStorageNameValue = "LutStorageAccountName";

// The storage host with scheme and without a final "/"; empty when not set.
std::string LutStorageHost();
// Host + "/" + script; empty when the host or the signing key is not set.
std::string LutStorageScriptAddress(std::string_view script);
bool LutStorageConfigured();
// The skin-mask service's "image_skinmask.php" on its host; empty when the host is not set.
std::string SkinMaskServiceAddress();
// The storage service's terms page; empty when the host is not set.
std::string LutStorageTermsAddress();
// The account's e-mail address and holder's name.
std::string LutStorageAccountEmail();
std::string LutStorageAccountName();
// A version-4 GUID in the registry form, made and stored on first use.
std::string LutStorageInstallationId();

// HMAC-SHA-512 of the message keyed with the key's bytes as they stand, as 128 lower-case
// hexadecimal digits; empty when it cannot be computed. The one-argument form takes the
// signing key of the settings (empty without one).
std::string StorageSignature(std::string_view key, std::string_view message);
std::string StorageSignature(std::string_view message);

// --- Requests ---
// Logs in: the session, account level and folders on success. With report, a failure shows
// its message. The password comes from the caller and is never kept.
bool LutStorageLogin(const std::string& email, const std::string& password, bool report);
void StorageLogout();

// The listing of a folder, asynchronous: the callback gets address, byte 248, reply text.
void BrowseStorageFolder(const std::string& folder, const std::string& email, THTTPTextCallback callback);
// A folder's icon (id < 0, folder callback) or a LUT as a compact LUT file (id >= 0, LUT
// callback), asynchronous.
void FetchStorageIcon(int32_t id, const std::string& folder, const std::string& email,
                      THTTPFileCallback folderCallback, THTTPFileCallback lutCallback);
// Blocking downloads: the reply (any status), nullptr when none came.
std::unique_ptr<std::stringstream> DownloadStorageLut(int32_t id, const std::string& email);
std::unique_ptr<std::stringstream> DownloadStoragePreset(int32_t id, const std::string& email);
// True when the service answered "1"; another answer is shown as a message.
bool DeleteStorageLut(int32_t id, const std::string& email);
// Without a session nothing is sent: false. True when the trimmed reply is "ok".
bool SetStorageFavorite(int32_t id, const std::string& email, bool on);
// Asynchronous, the reply not read; nothing is sent for an id of 0 or less.
void ReportStorageLutUse(int32_t id, const std::string& email, const std::string& userAgent);
// A reply of 1000 bytes or more is written to the file: true. An empty e-mail sends nothing.
bool DownloadCloudImage(const std::string& email, const std::string& fileName, bool report);
// The multipart upload of a compact LUT file and its preset: the leading integer of the
// service's reply, -999 when a file is missing or no reply came.
int32_t SubmitLutToStorage(const std::string& lutFile, const std::string& presetFile,
                           const std::string& lutName, const std::string& category,
                           const std::string& inputCurve, const std::string& accessLevel,
                           const std::string& comment, const std::string& manualTags,
                           const std::string& autoTags, const std::string& authorEmail,
                           const std::string& authorName, const std::string& shortName,
                           const std::string& programVersion);

// A listing reply into records. A reply that is not a list gives the one entry -404
// "Error connecting to Nimbara".
void LutStorageParseLutList(std::string_view reply, TOnlineLutRecordArray& records);

}  // namespace chromlet
