/*
 * Keeps settings in an INI file: opening a key copies its values into memory, writes only collect
 * there, and closing the key merges them into the file. Reads look through the collected changes
 * before the copy, so a caller sees its own writes at once. The close works under a lock on a
 * freshly read file and replaces it by rename, which is why opening can read without taking the
 * lock. Failures come back as false or an absent value with a text in the error string; a few
 * events also go to a replaceable report procedure shared by the whole process.
 */
#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>

#include "platform/SettingsStore_internal.h"

namespace chromlet {

namespace {

using namespace settings_internal;

// Appended directly to the folder, which therefore has to end in "/"; the lock, temporary and
// set-aside names are this one with a suffix.
constexpr const char* kFileName = "settings.ini";

void ReportToStandardError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

// Atomic, since one thread may replace it while another reports. It is never null: the setter puts
// the default in place of null, so calls need no check.
std::atomic<TSettingsReportProc> gReportProc{&ReportToStandardError};

// Sole owner of a descriptor. A copy would close the same number twice, and by the second time it
// may belong to another file.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : fd_(fd) {}
  ~TFileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes now, so that a failing close (a delayed write error) is seen.
  bool Close() {
    // Given up before the close, so that the destructor does not close the number again even when
    // this close fails.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Records "what: system error" from errno and gives false, for one-line failure returns.
bool Fail(std::string& error, const std::string& what) {
  // Reads errno, so it has to run straight after the failing call and before any cleanup such as
  // unlink, which may change errno.
  error = what + ": " + std::error_code(errno, std::generic_category()).message();
  return false;
}

// Missing is no error: a first run has no file, and callers go on with an empty document. Only
// Failed fills the error text.
enum class TReadResult { Read, Missing, Failed };

// At most kMaxStoreBytes + 1 bytes, so that an oversized file fails to parse without being
// held whole in memory.
TReadResult ReadStoreFile(const std::string& fileName, std::string& text, std::string& error) {
  text.clear();
  TFileDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    if (errno == ENOENT) return TReadResult::Missing;
    Fail(error, fileName);
    return TReadResult::Failed;
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) {
    Fail(error, fileName);
    return TReadResult::Failed;
  }
  // A folder can be opened for reading too, so the type is tested here. No system call failed,
  // hence a text without errno.
  if (!S_ISREG(info.st_mode)) {
    error = fileName + ": not a regular file";
    return TReadResult::Failed;
  }
  char buffer[65536];
  // A text of exactly kMaxStoreBytes goes round once more to find the end of the file. Past the
  // limit the loop stops, with at most one buffer (65536 bytes) too much.
  while (text.size() <= kMaxStoreBytes) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(error, fileName);
      return TReadResult::Failed;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return TReadResult::Read;
}

// Creates every missing folder of the path (0700, as the XDG base folders are meant to be).
bool EnsureFolder(const std::string& folder, std::string& error) {
  // Starts at 1 to pass over the root. The last folder is made only because the path ends in "/":
  // "/home/u/.config/Chromlet/" gives "/home", "/home/u", "/home/u/.config" and
  // "/home/u/.config/Chromlet" in turn.
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) == 0) {
      // The umask may have taken bits away; the store's own folder is exactly 0700.
      if (::chmod(part.c_str(), 0700) != 0) return Fail(error, part);
    } else if (errno != EEXIST) {
      return Fail(error, part);
    }
  }
  struct stat info {};
  // EEXIST above is also what mkdir gives when a plain file has the name, so the end result is
  // checked. stat follows links, so a link to a folder will do.
  if (::stat(folder.c_str(), &info) != 0) return Fail(error, folder);
  if (!S_ISDIR(info.st_mode)) {
    error = folder + ": not a folder";
    return false;
  }
  return true;
}

// write may take only part of the data; the view shrinks by what was taken until nothing is left.
// On failure errno is still set for the caller's message.
bool WriteWhole(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t done = ::write(fd, data.data(), data.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

// Writes the text to a fresh temporary file (0600) and makes it durable.
bool WriteTemporary(const std::string& tempName, std::string_view text, std::string& error) {
  // The name is fixed, so two writers would spoil each other's file: call this only with the
  // store's lock held. O_TRUNC empties a leftover from an interrupted run.
  TFileDescriptor fd(
      ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid()) return Fail(error, tempName);
  // The mode given to open counts only for a new file and is cut by the umask, so it is set again.
  // The fsync has to come before the caller's rename, or a crash could leave the final name on
  // data that never reached the disk.
  if (::fchmod(fd.Get(), 0600) != 0 || !WriteWhole(fd.Get(), text) || ::fsync(fd.Get()) != 0 ||
      !fd.Close()) {
    Fail(error, tempName);
    ::unlink(tempName.c_str());
    return false;
  }
  return true;
}

// A rename changes the folder, not the file, so the file's own fsync does not make it durable.
bool SyncFolder(const std::string& folder, std::string& error) {
  TFileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid() || ::fsync(fd.Get()) != 0) return Fail(error, folder);
  return true;
}

// Keeps the file's text under badName too. A second link leaves the file in place until the new
// one is renamed over it, so that no reader meanwhile finds no settings; where links are not
// to be had the file is renamed.
bool KeepAside(const std::string& fileName, const std::string& badName, std::string& error) {
  // link refuses a name that exists, so an earlier copy goes first; only the latest set-aside file
  // is kept. ENOENT is the usual case.
  if (::unlink(badName.c_str()) != 0 && errno != ENOENT) return Fail(error, badName);
  if (::link(fileName.c_str(), badName.c_str()) == 0) return true;
  if (::rename(fileName.c_str(), badName.c_str()) == 0) return true;
  return Fail(error, badName);
}

// What a close has to tell beside its result: the file it could not read whole was kept as
// BadName (empty when it read whole), with Skipped lines left out or, Unread, none of it read
// (an oversized file); or the changes were refused, TooLarge, for the size they would give.
struct TCommitReport {
  std::string BadName;
  TIniSkipped Skipped;
  bool Unread = false;
  bool TooLarge = false;
};

// The close of a key: lock, read again, apply, write beside, rename over, sync the folder.
bool CommitChanges(const std::string& path, bool create,
                   const std::vector<std::pair<std::string_view, std::string_view>>& values,
                   std::string& error, TCommitReport& report) {
  const std::string folder = SettingsStoreFolder();
  if (folder.empty()) {
    error = "No folder for the settings: neither XDG_CONFIG_HOME nor a home folder is known";
    return false;
  }
  if (!EnsureFolder(folder, error)) return false;
  const std::string fileName = folder + kFileName;
  const std::string lockName = fileName + ".lock";
  // The lock file stays: removing it would let a waiting writer lock a file nobody else sees.
  TFileDescriptor lock(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.Valid()) return Fail(error, lockName);
  // Waits for other writers, again after a signal. The lock is on a file of its own because
  // settings.ini is replaced by each rename, and a lock on it would stay with the old file. Every
  // return releases it through the destructor.
  while (::flock(lock.Get(), LOCK_EX) != 0)
    if (errno != EINTR) return Fail(error, lockName);

  std::string text;
  TIniDocument document;
  TIniSkipped skipped;
  // Read again under the lock instead of using the values from the opening, so that what other
  // instances wrote since then survives.
  const TReadResult read = ReadStoreFile(fileName, text, error);
  if (read == TReadResult::Failed) return false;
  const bool unread = read == TReadResult::Read && !ParseIni(text, document, &skipped);
  // A file not read whole is kept as it was: what was left out is the user's all the same.
  const bool setAside = unread || skipped.Count > 0;

  TIniSection* section = FindSection(document, path);
  // The section may have gone, or been added by another instance, since the key was opened. With
  // values to set it is always there after this step, so the loop below never meets a null
  // pointer.
  if (section == nullptr && (create || !values.empty())) {
    document.Sections.push_back({path, {}});
    // Taken after push_back, which may move the sections.
    section = &document.Sections.back();
  }
  for (const auto& [name, value] : values) SetEntry(*section, name, value);

  const std::string newText = FormatIni(document);
  // Checked before anything is written, so a refusal leaves the settings file and any earlier
  // set-aside copy untouched.
  if (newText.size() > kMaxStoreBytes) {
    error = fileName + ": the settings would take " + std::to_string(newText.size()) +
            " bytes, more than a settings file may hold (" + std::to_string(kMaxStoreBytes) +
            "); nothing is written";
    report.TooLarge = true;
    return false;
  }
  const std::string tempName = fileName + ".tmp";
  // The new text is complete on disk before the old file is touched; a full disk fails here and
  // costs nothing.
  if (!WriteTemporary(tempName, newText, error)) return false;
  if (setAside && !KeepAside(fileName, fileName + ".bad", error)) {
    ::unlink(tempName.c_str());
    return false;
  }
  // Filled before the rename, so that the user hears of the set-aside copy even if the rename then
  // fails.
  if (setAside) {
    report.BadName = fileName + ".bad";
    report.Skipped = skipped;
    report.Unread = unread;
  }
  if (::rename(tempName.c_str(), fileName.c_str()) != 0) {
    Fail(error, fileName);
    ::unlink(tempName.c_str());
    return false;
  }
  // A failure here gives false although the new file is already in place: its survival of a crash
  // is then not assured.
  return SyncFolder(folder, error);
}

}  // namespace

std::string SettingsStoreFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative path is ignored and the home folder tried next. "/home/u/cfg" gives
  // "/home/u/cfg/Chromlet/".
  if (config != nullptr && config[0] == '/') return std::string(config) + "/Chromlet/";
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
    home = h;
  } else {
    // Without a usable HOME the user database is asked. A user without an entry gives 0 with found
    // null, so both are tested. pw_dir points into buffer, hence the copy into home.
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty()) return {};
  return home + "/.config/Chromlet/";
}

std::string SettingsStoreFileName() {
  const std::string folder = SettingsStoreFolder();
  return folder.empty() ? std::string() : folder + kFileName;
}

void SetSettingsStoreReportProc(TSettingsReportProc proc) {
  gReportProc = proc != nullptr ? proc : &ReportToStandardError;
}

TSettingsStore::~TSettingsStore() { CloseKey(); }

// Leaves lastError_ alone, because CloseKey resets after a failed commit and the caller still has
// to read the reason.
void TSettingsStore::Reset() {
  open_ = false;
  create_ = false;
  path_.clear();
  read_.clear();
  changes_.clear();
}

bool TSettingsStore::OpenKey(std::string_view keyPath, bool canCreate) {
  // The result of closing the previous key is dropped and its error text cleared next; a caller
  // who needs them calls CloseKey first.
  CloseKey();
  lastError_.clear();
  try {
    return Open(keyPath, canCreate);
  } catch (const std::exception& e) {  // memory: the only thing that throws here
    // Open sets open_ before it copies the values, so running out of memory midway would leave a
    // half-filled key open.
    Reset();
    lastError_ = e.what();
    return false;
  }
}

bool TSettingsStore::Open(std::string_view keyPath, bool canCreate) {
  const auto path = NormalizeKeyPath(keyPath);
  if (!path || path->empty()) {
    lastError_ = "Not a settings key path: " + std::string(keyPath);
    return false;
  }
  const std::string fileName = SettingsStoreFileName();
  if (fileName.empty()) {
    lastError_ = "No folder for the settings: neither XDG_CONFIG_HOME nor a home folder is known";
    return false;
  }
  std::string text;
  TIniDocument document;
  const TReadResult read = ReadStoreFile(fileName, text, lastError_);
  if (read == TReadResult::Failed) return false;
  // A file refused as a whole counts as empty. Nothing on disk changes here; setting it aside is
  // left to a close that writes.
  if (read == TReadResult::Read && !ParseIni(text, document)) document.Sections.clear();
  const bool exists = KeyExists(document, *path);
  if (!exists && !canCreate) return false;
  open_ = true;
  // Makes the close write the key even when no value was set.
  create_ = !exists;
  path_ = *path;
  if (const TIniSection* section = FindSection(document, path_))
    for (const auto& entry : section->Entries) read_.push_back({entry.Name, entry.Value});
  return true;
}

bool TSettingsStore::CloseKey() {
  // Closing twice, or destroying a closed store, is a success that does nothing.
  if (!open_) return true;
  lastError_.clear();
  bool written = false;
  try {
    written = Commit();
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
  // Done whatever the outcome: changes that could not be written are dropped, and a second
  // CloseKey does not try them again.
  Reset();
  return written;
}

bool TSettingsStore::Commit() {
  bool written = true;
  // A key that was only read causes no locking or writing.
  if (create_ || !changes_.empty()) {
    // Views into changes_, which must stay as it is until CommitChanges returns.
    std::vector<std::pair<std::string_view, std::string_view>> values;
    values.reserve(changes_.size());
    for (const auto& change : changes_) values.emplace_back(change.Name, change.Value);
    TCommitReport report;
    written = CommitChanges(path_, create_, values, lastError_, report);
    // Reported once the lock is released: the procedure may wait for the user.
    const std::string& bad = report.BadName;
    // Cuts off ".bad" to name the settings file itself. With nothing set aside the name is empty,
    // and the size test keeps the subtraction from wrapping.
    const std::string file = bad.substr(0, bad.size() >= 4 ? bad.size() - 4 : 0);
    if (!bad.empty() && report.Unread) {
      gReportProc.load()("The settings file " + file + " could not be read; it is kept as " + bad +
                         " and the settings start afresh.");
    } else if (!bad.empty()) {
      const std::string first = std::to_string(report.Skipped.FirstLine);
      const std::string lines =
          report.Skipped.Count == 1
              ? "a line that could not be read (line " + first + "); it is"
              : std::to_string(report.Skipped.Count) + " lines that could not be read (the first is line " +
                    first + "); they are";
      gReportProc.load()("The settings file " + file + " has " + lines +
                         " left out, the other settings are kept, and the file as it was is kept as " +
                         bad + ".");
    }
    // Other failures are told only through the result and LastError.
    if (report.TooLarge) gReportProc.load()(lastError_);
  }
  return written;
}

// Changes come first, so a new value hides the one read, and a deletion ends the search instead of
// falling through to the old value. The pointer holds only until the next write or close.
const std::string* TSettingsStore::FindValue(std::string_view name) const {
  if (!open_) return nullptr;
  for (const auto& change : changes_)
    if (SameName(change.Name, name)) return change.Value == kDeletedValue ? nullptr : &change.Value;
  for (const auto& value : read_)
    if (SameName(value.Name, name)) return &value.Value;
  return nullptr;
}

bool TSettingsStore::ValueExists(std::string_view name) const { return FindValue(name) != nullptr; }

// Recorded as a change with a marker for its value, so it succeeds for a name that does not exist
// too, and a later write of the name replaces it.
bool TSettingsStore::DeleteValue(std::string_view name) {
  return Write(name, [] { return std::string(kDeletedValue); });
}

std::optional<std::string> TSettingsStore::ReadString(std::string_view name) const {
  const std::string* value = FindValue(name);
  if (value == nullptr) return std::nullopt;
  try {
    return DecodeString(*value);
  } catch (const std::exception&) {  // memory: a value that cannot be held reads as absent
    return std::nullopt;
  }
}

std::optional<int32_t> TSettingsStore::ReadInteger(std::string_view name) const {
  const std::string* value = FindValue(name);
  if (value == nullptr) return std::nullopt;
  const auto dword = DecodeDWord(*value);
  if (!dword) return std::nullopt;
  // Undoes the cast in WriteInteger: -1 is stored as ffffffff and comes back as -1.
  return static_cast<int32_t>(*dword);
}

std::optional<bool> TSettingsStore::ReadBool(std::string_view name) const {
  const std::string* value = FindValue(name);
  if (value == nullptr) return std::nullopt;
  const auto dword = DecodeDWord(*value);
  if (!dword) return std::nullopt;
  return *dword != 0;
}

std::optional<double> TSettingsStore::ReadFloat(std::string_view name) const {
  const std::string* value = FindValue(name);
  if (value == nullptr) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes;
  try {
    bytes = DecodeBinary(*value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!bytes || bytes->size() != sizeof(double)) return std::nullopt;
  uint64_t bits = 0;
  // Put together byte by byte, so the result does not depend on the machine's byte order. For
  // 00,00,00,00,00,00,f0,3f the last two give f0 << 48 and 3f << 56, together 3ff0000000000000,
  // which is 1.0.
  for (size_t i = 0; i < 8; ++i) bits |= uint64_t{(*bytes)[i]} << (8 * i);
  double result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

// All writes and deletions pass through here. The encoder runs inside the try block, so that lack
// of memory while encoding also ends as false with LastError.
bool TSettingsStore::Write(std::string_view name, const std::function<std::string()>& encode) {
  if (!open_) {
    lastError_ = "No settings key is open";
    return false;
  }
  lastError_.clear();
  try {
    std::string value = encode();
    // The first test keeps the subtraction from wrapping, and no sum is needed that could
    // overflow. A name of 10 bytes leaves kMaxValueBytes - 10 for the encoded value.
    if (name.size() > kMaxValueBytes || value.size() > kMaxValueBytes - name.size()) {
      lastError_ = "The settings value " + std::string(name.substr(0, 100)) + " is not written: it takes " +
                   std::to_string(name.size() + value.size()) + " bytes, more than a settings value may (" +
                   std::to_string(kMaxValueBytes) + ")";
      gReportProc.load()(lastError_);
      return false;
    }
    // Replaced in place to keep one entry per name, which lets FindValue stop at its first match.
    // The latest spelling of the name is taken over as well.
    for (auto& change : changes_) {
      if (SameName(change.Name, name)) {
        change.Name = name;
        change.Value = std::move(value);
        return true;
      }
    }
    changes_.push_back({std::string(name), std::move(value)});
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

bool TSettingsStore::WriteString(std::string_view name, std::string_view value) {
  // The lambda holds only a view of the caller's text, which is enough because Write calls it
  // before returning.
  return Write(name, [value] { return EncodeString(value); });
}

bool TSettingsStore::WriteInteger(std::string_view name, int32_t value) {
  return Write(name, [value] { return EncodeDWord(static_cast<uint32_t>(value)); });
}

bool TSettingsStore::WriteBool(std::string_view name, bool value) {
  // Stored in the same form as an integer, so ReadInteger gives 0 or 1 for it.
  return Write(name, [value] { return EncodeDWord(value ? 1u : 0u); });
}

bool TSettingsStore::WriteFloat(std::string_view name, double value) {
  return Write(name, [value] {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<uint8_t> bytes(8);
    // Lowest byte first, the order ReadFloat expects: 1.0 puts f0 in bytes[6] and 3f in bytes[7].
    // The bits are copied without rounding, so the same double comes back.
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    return EncodeBinary(bytes);
  });
}

}  // namespace chromlet
