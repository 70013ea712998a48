// File-system, process and stream helpers of MiscPortable (POSIX).
#include "core/MiscPortable.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <istream>
#include <ostream>
#include <thread>

#include "core/MiscPortable_internal.h"
#include "core/UnicodeText.h"

// Answers path questions, saves and loads whole files, moves items to the desktop trash, reads
// facts about the running process from /proc, and writes or reads little-endian records on
// streams. UTF-16 paths pass through ToNative first, so the system calls work on UTF-8 bytes.
// Saving runs through SaveBytes and WriteAll, loading from a named file through ReadAll.
// DeleteToRecycleBin builds on ForceDirectoriesW, TrashFolder and WriteAll. DeleteConfirmProc is
// the one variable that callers share here; otherwise the functions keep nothing between calls.
// Failure comes back as false, zero or an empty value.
extern char** environ;

namespace chromlet {

namespace {
std::string ToNative(const std::u16string& path) { return WideToUTF8(path); }

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// write may accept fewer bytes than offered, so the loop advances data by what was taken and
// offers the rest. A call interrupted by a signal is repeated from the same place.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Reads up to size bytes; returns the count read (short only at the end of the file or on error).
size_t ReadAll(int fd, char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Zero means the end of the file; without this break a file that shrank after its size was
    // taken would loop forever.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// Creates the file or empties an existing one, so the old content is gone even when the write then
// fails. errorProc hears only of a failed open; a failed write shows in the result alone.
bool SaveBytes(const std::string& fileName, const char* data, size_t size, TShowMessageProc errorProc) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errorProc != nullptr) errorProc("Failed to create file " + fileName);
    return false;
  }
  bool ok = WriteAll(fd, data, size);
  // close stands on the left of && so that it runs even after a failed write. Some file systems
  // report a write error only at this point, so its result counts too.
  ok = ::close(fd) == 0 && ok;
  return ok;
}
}  // namespace

// --- File system ---

bool FileExistsW(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link whose target is gone does not exist here. Whatever is
  // not a folder counts as a file, devices and pipes included.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}
bool FileExistsW(const std::u16string& path) { return FileExistsW(ToNative(path)); }

bool DirectoryExistsW(const std::string& path) { return IsDirectory(path); }
bool DirectoryExistsW(const std::u16string& path) { return IsDirectory(ToNative(path)); }

// A trailing separator settles the answer without a look at the disk, so "new/" is a folder path
// even if nothing is there. Without one the folder must exist.
bool IsFolderPathW(const std::u16string& path) {
  if (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) return true;
  return DirectoryExistsW(path);
}

// Makes one level only: the parent must exist, and a folder that is already there gives false.
// ForceDirectoriesW makes whole chains and accepts existing folders.
bool CreateFolderW(const std::u16string& path) {
  const std::string native = ToNative(ExcludeTrailingBackslashW(path));
  return !native.empty() && ::mkdir(native.c_str(), 0777) == 0;
}

bool ForceDirectoriesW(const std::string& path) {
  // Every folder up to the last separator; the part after it is a file name and not created.
  // A leading "/" keeps the path absolute.
  std::string prefix;
  // For "/a/b/c.txt" the prefix stops at "/", "/a/" and "/a/b/": the root is skipped, then "/a"
  // and "/a/b" are made if absent, and "c.txt" never reaches mkdir.
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i] == '\\' ? '/' : path[i];
    prefix += c;
    if (c != '/' || prefix == "/") continue;
    if (prefix.size() >= 2 && prefix[prefix.size() - 2] == '/') continue;  // doubled separator
    if (IsDirectory(prefix)) continue;
    const std::string folder = prefix.substr(0, prefix.size() - 1);
    // Another process may make the folder between the check above and mkdir, so a failed mkdir is
    // forgiven when the folder is there now.
    if (::mkdir(folder.c_str(), 0777) != 0 && !IsDirectory(folder)) return false;
  }
  return true;
}
bool ForceDirectoriesW(const std::u16string& path) { return ForceDirectoriesW(ToNative(path)); }

// unlink removes a symbolic link itself, not its target, and fails on a folder.
bool WideDeleteFile(const std::u16string& path) {
  const std::string native = ToNative(path);
  return !native.empty() && ::unlink(native.c_str()) == 0;
}

// constinit guarantees that the null value is set before any dynamic initialisation, so static
// constructors elsewhere can install a procedure without it being reset later.
constinit TProcedureVariable<TDeleteConfirmProc> DeleteConfirmProc{nullptr};

namespace {
std::string TrashFolder() {
  // A relative XDG_DATA_HOME is ignored and HOME is tried next. With neither usable the result is
  // empty, and DeleteToRecycleBin gives up.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
    return std::string(data) + "/Trash";
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return std::string(home) + "/.local/share/Trash";
  return {};
}

// The trash info format wants the path percent-encoded except for "/".
std::string TrashInfoPath(const std::string& path) {
  return misc_internal::PercentEncode(path, true);
}

// Only puts the current folder in front; "." and ".." parts and links stay as they are. Empty when
// the current folder can't be had or is too long for the buffer.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
  return std::string(buffer) + "/" + path;
}
}  // namespace

bool DeleteToRecycleBin(const std::string& path, bool confirm) {
  struct stat info {};
  // lstat looks at the item itself, so a symbolic link can be trashed even when its target is
  // missing.
  if (path.empty() || ::lstat(path.c_str(), &info) != 0) return false;
  // With no procedure installed, confirm has no effect and the move goes ahead.
  if (confirm && DeleteConfirmProc && !static_cast<TDeleteConfirmProc>(DeleteConfirmProc)(path)) return false;
  const std::string trash = TrashFolder();
  const std::string absolute = AbsolutePath(ExcludeTrailingBackslash(path));
  if (trash.empty() || absolute.empty()) return false;
  // The closing "/" matters: ForceDirectoriesW takes what follows the last separator for a file
  // name and would not make "files" or "info" without it.
  if (!ForceDirectoriesW(trash + "/files/") || !ForceDirectoriesW(trash + "/info/")) return false;
  const std::string baseName = absolute.substr(absolute.rfind('/') + 1);
  if (baseName.empty()) return false;
  // Reserve a unique name by creating its info file exclusively, as the trash format asks.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // For "a.txt" the names tried are "a.txt", "a.txt.1", "a.txt.2" and so on up to "a.txt.999".
    const std::string name = attempt == 0 ? baseName : baseName + "." + std::to_string(attempt);
    const std::string infoName = trash + "/info/" + name + ".trashinfo";
    // O_EXCL makes the check and the creation one step, so two processes can't reserve the same
    // name. Only EEXIST moves on to the next name; any other error ends the attempt.
    const int fd = ::open(infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string record =
        "[Trash Info]\nPath=" + TrashInfoPath(absolute) + "\nDeletionDate=" + date + "\n";
    const bool written = WriteAll(fd, record.data(), record.size());
    ::close(fd);
    const std::string target = trash + "/files/" + name;
    if (!written || ::rename(absolute.c_str(), target.c_str()) != 0) {
      // Another file system: the freedesktop rules want a trash on that device; we decline.
      ::unlink(infoName.c_str());
      return false;
    }
    return true;
  }
  return false;
}

// True means that xdg-open was started, not that it could open the target. No shell is involved,
// so spaces and quotes in the target arrive unchanged as one argument.
bool ShellOpen(const std::string& target) {
  if (target.empty()) return false;
  // A name that starts with "-" must not read as an option of xdg-open.
  std::string argument = target;
  if (argument[0] == '-') argument = "./" + argument;
  char program[] = "xdg-open";
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  // Reap the child without making the caller wait for the opened program.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

std::string GetExeFolder() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  // readlink adds no terminating zero, so the length must come from n.
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  // The closing "/" is kept: "/opt/app/run" gives "/opt/app/", ready for a file name to be
  // appended.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::u16string GetExeFolderW() { return UTF8ToWide(GetExeFolder()); }

std::u16string GetTempFolder() {
  const char* value = std::getenv("TEMP");
  if (value == nullptr || value[0] == '\0') value = std::getenv("TMPDIR");
  if (value == nullptr || value[0] == '\0') value = "/tmp";
  // Trailing separators are dropped, unlike in GetExeFolder, but one character always stays:
  // "/tmp//" becomes "/tmp" and "/" remains "/".
  std::string folder = value;
  while (folder.size() >= 2 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return UTF8ToWide(folder);
}

namespace {
std::vector<std::string> CommandLine() {
  std::vector<std::string> params;
  std::FILE* file = std::fopen("/proc/self/cmdline", "rb");
  if (file == nullptr) return params;
  std::string all;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) all.append(buffer, got);
  std::fclose(file);
  // Arguments in cmdline each end with a zero byte. Empty ones are kept: "a", "", "b" gives three
  // entries, and the last terminator adds no fourth.
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    params.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return params;
}
}  // namespace

int ParamCountW() {
  const auto params = CommandLine();
  // The first entry is the program itself and is not counted.
  return params.empty() ? 0 : static_cast<int>(params.size()) - 1;
}

std::u16string ParamStrW(int index) {
  if (index < 0) return {};
  // Index 0 gives the full path of the executable; if the link can't be read, the name the program
  // was started with serves instead.
  if (index == 0) {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return UTF8ToWide(std::string_view(buffer, static_cast<size_t>(n)));
  }
  const auto params = CommandLine();
  if (static_cast<size_t>(index) >= params.size()) return {};
  return UTF8ToWide(params[static_cast<size_t>(index)]);
}

// Takes the next parameter from line, starting at pos, and returns the position after it for the
// following call. Quotes group text and are dropped: for "a b"c d, quotes included, param becomes
// a bc and the result is 6. An empty param means that none was left.
size_t GetNextParamW(std::u16string_view line, size_t pos, std::u16string& param) {
  param.clear();
  while (pos < line.size()) {
    if (line[pos] >= 1 && line[pos] <= 32) {
      ++pos;
    } else if (line[pos] == u'"' && pos + 1 < line.size() && line[pos + 1] == u'"') {
      pos += 2;
    } else {
      break;
    }
  }
  while (pos < line.size() && line[pos] > 32) {
    if (line[pos] == u'"') {
      ++pos;
      while (pos < line.size() && line[pos] != u'"') param += line[pos++];
      if (pos < line.size()) ++pos;
    } else {
      param += line[pos++];
    }
  }
  return pos;
}

int64_t ProcessMemoryUsage() {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return 0;
  // Private memory in use: the anonymous resident pages (heap, stacks), else the whole set.
  int64_t anonymous = -1;
  // -1 marks a line not seen, which keeps a real reading of 0 apart from a missing one.
  int64_t resident = -1;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    long long kb = 0;
    if (std::sscanf(line, "RssAnon: %lld kB", &kb) == 1) anonymous = kb;
    else if (std::sscanf(line, "VmRSS: %lld kB", &kb) == 1) resident = kb;
  }
  std::fclose(file);
  const int64_t kb = anonymous >= 0 ? anonymous : resident;
  return kb < 0 ? 0 : kb * 1024;
}

// --- Whole files and streams ---

bool SaveStringToFile(const std::string& fileName, std::string_view data, TShowMessageProc errorProc) {
  return SaveBytes(fileName, data.data(), data.size(), errorProc);
}
bool SaveStringToFile(const std::u16string& fileName, std::string_view data, TShowMessageProc errorProc) {
  return SaveBytes(ToNative(fileName), data.data(), data.size(), errorProc);
}

bool SaveBufferToFile(const std::string& fileName, const void* block, size_t size) {
  // An empty block is refused before the file is touched, whereas SaveStringToFile with empty data
  // leaves an empty file.
  if (block == nullptr || size == 0) return false;
  return SaveBytes(fileName, static_cast<const char*>(block), size, nullptr);
}
bool SaveBufferToFile(const std::u16string& fileName, const void* block, size_t size) {
  return SaveBufferToFile(ToNative(fileName), block, size);
}

bool LoadFileToString(const std::string& fileName, std::string& data) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = false;
  // open succeeds on a folder in read-only mode, so folders must be turned away here.
  if (::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) {
    try {
      std::string bytes(static_cast<size_t>(info.st_size), '\0');
      ok = ReadAll(fd, bytes.data(), bytes.size()) == bytes.size();
      // data is replaced even after a short read, with zeros behind the bytes that came. It keeps
      // its old content when the file can't be opened or the allocation fails.
      data = std::move(bytes);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}
bool LoadFileToString(const std::u16string& fileName, std::string& data) {
  return LoadFileToString(ToNative(fileName), data);
}

bool ReadStreamToString(std::istream& stream, std::string& data) {
  const auto here = stream.tellg();
  if (here < 0) return false;
  stream.seekg(0, std::ios::end);
  const auto end = stream.tellg();
  stream.seekg(here);
  if (end < 0 || !stream) return false;
  // The stream's size, read from the current position. A folder opened as a file reports a
  // size no buffer can hold.
  try {
    data.assign(static_cast<size_t>(end), '\0');
  } catch (const std::exception&) {
    stream.clear();
    return false;
  }
  stream.read(data.data(), static_cast<std::streamsize>(data.size()));
  const bool ok = stream.gcount() == static_cast<std::streamsize>(data.size());
  // A short read sets the end and fail bits; clearing them lets the caller go on using the stream.
  stream.clear();
  return ok;
}

bool LoadFileToBuffer(const std::string& fileName, std::vector<uint8_t>& block, int64_t& fileSize,
                      int64_t maxSize) {
  fileSize = 0;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = false;
  if (::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) {
    fileSize = info.st_size;
    // A positive maxSize fixes the block length, whatever the file holds. For a 10-byte file, 4
    // gives the first 4 bytes, 16 gives the 10 bytes and 6 zeros, and 0 gives exactly 10. fileSize
    // is 10 each time, so a caller can tell that the block was cut.
    const int64_t allocate = maxSize > 0 ? maxSize : fileSize;
    const int64_t wanted = std::min(allocate, fileSize);
    try {
      block.assign(static_cast<size_t>(allocate), 0);
      ok = ReadAll(fd, reinterpret_cast<char*>(block.data()), static_cast<size_t>(wanted)) ==
           static_cast<size_t>(wanted);
    } catch (const std::exception&) {
      block.clear();
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}
bool LoadFileToBuffer(const std::u16string& fileName, std::vector<uint8_t>& block, int64_t& fileSize,
                      int64_t maxSize) {
  return LoadFileToBuffer(ToNative(fileName), block, fileSize, maxSize);
}

void WriteLE32(std::ostream& stream, int32_t value) {
  // The shifts work on an unsigned value, so the bytes come out the same for negative numbers and
  // on any host order: 0x01020304 is written as 04 03 02 01.
  const auto u = static_cast<uint32_t>(value);
  const char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
  stream.write(b, 4);
}

// On a short read value stays unchanged and the stream's error state is cleared, so the result is
// the only sign of failure.
bool ReadLE32(std::istream& stream, int32_t& value) {
  unsigned char b[4];
  if (!stream.read(reinterpret_cast<char*>(b), 4)) {
    stream.clear();
    return false;
  }
  value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                               uint32_t(b[3]) << 24);
  return true;
}

// The header counts UTF-16 units, not bytes or characters. "Ab" is written as 02 00 00 00 41 00 62
// 00, the layout ReadWideStringFromStream expects.
void WriteWideStringToStream(std::u16string_view text, std::ostream& stream) {
  const auto count = static_cast<uint32_t>(text.size());
  const char header[4] = {static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF),
                          static_cast<char>((count >> 16) & 0xFF), static_cast<char>(count >> 24)};
  stream.write(header, 4);
  std::string units;
  units.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    units += static_cast<char>(unit & 0xFF);
    units += static_cast<char>(unit >> 8);
  }
  stream.write(units.data(), static_cast<std::streamsize>(units.size()));
}

// Returns an empty string both for a stored empty text and for a failure, so callers can't tell
// the two apart.
std::u16string ReadWideStringFromStream(std::istream& stream) {
  unsigned char header[4];
  if (!stream.read(reinterpret_cast<char*>(header), 4)) {
    stream.clear();
    return {};
  }
  const int32_t count = static_cast<int32_t>(header[0] | (header[1] << 8) | (header[2] << 16) |
                                             (static_cast<uint32_t>(header[3]) << 24));
  if (count <= 0) return {};
  const auto here = stream.tellg();
  stream.seekg(0, std::ios::end);
  const auto end = stream.tellg();
  stream.seekg(here);
  // The length is checked against the bytes left before anything is allocated, so a damaged header
  // can't ask for gigabytes: a count of 5 needs 10 more bytes. The product is formed in the wider
  // stream offset type, where it can't overflow. This needs a seekable stream.
  if (here < 0 || end < 0 || (end - here) < static_cast<std::streamoff>(count) * 2) return {};
  std::string units(static_cast<size_t>(count) * 2, '\0');
  stream.read(units.data(), static_cast<std::streamsize>(units.size()));
  std::u16string text(static_cast<size_t>(count), u'\0');
  // Each byte goes through unsigned char because a signed char such as 0xE9 would extend its sign
  // into the high byte of the unit.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(units[2 * i]) |
                                    (static_cast<unsigned char>(units[2 * i + 1]) << 8));
  return text;
}

}  // namespace chromlet
