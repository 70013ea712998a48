#include "core/UnicodeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"

namespace chromlet {

std::unique_ptr<TFileStreamUTF8> TFileStreamUTF8::Create(const std::u16string& fileName, uint16_t mode,
                                                         std::string* error) {
  const std::string name = WideToUTF8(fileName);
  int flags = O_CLOEXEC;
  if (mode == kModeCreate) flags |= O_RDWR | O_CREAT | O_TRUNC;
  else flags |= (mode & 1) ? O_RDWR : O_RDONLY;
  const int handle = name.empty() ? -1 : ::open(name.c_str(), flags, 0666);
  if (handle < 0) {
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
  size_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t got = ::read(handle_, bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t TFileStreamUTF8::Write(const void* buffer, size_t count) {
  size_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t put = ::write(handle_, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  return done;
}

int64_t TFileStreamUTF8::Seek(int64_t offset, int origin) {
  return static_cast<int64_t>(::lseek(handle_, static_cast<off_t>(offset), origin));
}

int64_t TFileStreamUTF8::Position() { return Seek(0, SEEK_CUR); }

int64_t TFileStreamUTF8::Size() {
  struct stat info {};
  return ::fstat(handle_, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

}  // namespace chromlet
