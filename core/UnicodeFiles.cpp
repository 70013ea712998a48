/*
 * Wraps a POSIX file descriptor as a stream object. Create turns the name into UTF-8 and the mode
 * word into open flags, and hands out an object only for a descriptor that opened; the object owns
 * it and closes it when destroyed. Read and Write share one transfer loop and move the same file
 * position that Seek and Position use.
 */
#include "core/UnicodeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"

namespace chromlet {

namespace {

// Moves count bytes through read or write, retrying after signals; stops at end or error and
// returns how many went through.
template <class TBytes, class TTransfer>
size_t TransferAll(TBytes* bytes, size_t count, TTransfer transfer) {
  size_t done = 0;
  while (done < count) {
    const ssize_t moved = transfer(bytes + done, count - done);
    if (moved < 0 && errno == EINTR) continue;
    // Zero means end of file for read; an error also ends here, so the caller sees it only as a
    // count smaller than requested.
    if (moved <= 0) break;
    done += static_cast<size_t>(moved);
  }
  return done;
}

}  // namespace

std::unique_ptr<TFileStreamUTF8> TFileStreamUTF8::Create(const std::u16string& fileName, uint16_t mode,
                                                         std::string* error) {
  const std::string name = WideToUTF8(fileName);
  int flags = O_CLOEXEC;
  // Compared as a whole word first, since 0xFFFF also has bit 0 set and would otherwise open an
  // existing file without creating it.
  if (mode == kModeCreate) flags |= O_RDWR | O_CREAT | O_TRUNC;
  else flags |= (mode & 1) ? O_RDWR : O_RDONLY;
  // An empty name is not passed to open; it is reported as ENOENT. The process umask still reduces
  // the 0666 permissions of a new file.
  const int handle = name.empty() ? -1 : ::open(name.c_str(), flags, 0666);
  if (handle < 0) {
    // errno is saved before the message is built and shown, as those calls may change it.
    const int code = name.empty() ? ENOENT : errno;
    ShowMessage("Failed to open file " + name + " Error: " + std::to_string(code));
    if (error != nullptr) *error = "Unable to open file \"" + name + "\"";
    return nullptr;
  }
  return std::unique_ptr<TFileStreamUTF8>(new TFileStreamUTF8(handle));
}

TFileStreamUTF8::~TFileStreamUTF8() {
  if (handle_ >= 0) ::close(handle_);
}

size_t TFileStreamUTF8::Read(void* buffer, size_t count) {
  return TransferAll(static_cast<char*>(buffer), count,
                     [this](char* at, size_t n) { return ::read(handle_, at, n); });
}

size_t TFileStreamUTF8::Write(const void* buffer, size_t count) {
  return TransferAll(static_cast<const char*>(buffer), count,
                     [this](const char* at, size_t n) { return ::write(handle_, at, n); });
}

int64_t TFileStreamUTF8::Seek(int64_t offset, int origin) {
  // Gives the new position from the start of the file, or -1 when lseek fails, as it does on a
  // pipe.
  return static_cast<int64_t>(::lseek(handle_, static_cast<off_t>(offset), origin));
}

int64_t TFileStreamUTF8::Position() { return Seek(0, SEEK_CUR); }

int64_t TFileStreamUTF8::Size() {
  struct stat info {};
  // Asks the descriptor, so the file position stays where it was; -1 reports failure.
  return ::fstat(handle_, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

}  // namespace chromlet
