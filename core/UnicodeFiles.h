// A file stream opened by UTF-16 name with the classic 16-bit mode word. POSIX has no share
// modes, so the share bits are accepted and not enforced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace chromlet {

class TFileStreamUTF8 {
 public:
  static constexpr uint16_t kModeCreate = 0xFFFF;  // create or truncate, read and write
  static constexpr uint16_t kModeRead = 0;         // existing file, read only
  static constexpr uint16_t kModeReadWrite = 1;    // bit 0: write access too

  // On failure shows "Failed to open file <name> Error: <errno>" through ShowMessage and
  // returns nullptr; *error then holds "Unable to open file "<name>"".
  static std::unique_ptr<TFileStreamUTF8> Create(const std::u16string& fileName, uint16_t mode,
                                                 std::string* error = nullptr);
  ~TFileStreamUTF8();
  TFileStreamUTF8(const TFileStreamUTF8&) = delete;
  TFileStreamUTF8& operator=(const TFileStreamUTF8&) = delete;

  size_t Read(void* buffer, size_t count);
  size_t Write(const void* buffer, size_t count);  // 0 on a read-only stream
  int64_t Seek(int64_t offset, int origin);         // origin: SEEK_SET, SEEK_CUR, SEEK_END
  int64_t Position();
  int64_t Size();
  int Handle() const { return handle_; }

 private:
  explicit TFileStreamUTF8(int handle) : handle_(handle) {}
  int handle_ = -1;
};

}  // namespace chromlet
