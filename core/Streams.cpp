/*
 * Moves bytes to and from a growing memory buffer or a C file, with integer and copy helpers that
 * use only the virtual Read and Write and so serve both. Reading and writing share one position
 * per stream, and each transfer advances it. Transfers report the bytes moved, and a file that
 * failed to open moves none and has size 0.
 */
#include "core/Streams.h"

#include <algorithm>
#include <cstring>

#include <stdio.h>

namespace chromlet {

bool TStream::ReadInt32(int32_t& value) {
  uint8_t b[4];
  if (!ReadExact(b, 4)) return false;
  // Built byte by byte, so the host's byte order does not matter: 78 56 34 12 gives 0x12345678. A
  // short read leaves value unchanged.
  value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                               uint32_t(b[3]) << 24);
  return true;
}

bool TStream::WriteInt32(int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  return WriteExact(b, 4);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  uint8_t chunk[65536];
  int64_t done = 0;
  while (done < count) {
    const int64_t want = std::min<int64_t>(count - done, sizeof chunk);
    const int64_t got = source.Read(chunk, want);
    if (got <= 0) break;
    const int64_t put = Write(chunk, got);
    done += put;
    // After a short write the source already stands behind bytes that were not stored; the result
    // counts only the stored ones.
    if (put != got) break;
  }
  return done;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= Size()) return 0;
  const int64_t n = std::min(count, Size() - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = position_ + count;
  // Bytes before the old end are overwritten and only the excess grows the buffer. Since position_
  // never exceeds Size, no gap can arise.
  if (end > Size()) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::Current) base = position_;
  else if (origin == TSeekOrigin::End) base = Size();
  position_ = std::clamp<int64_t>(base + offset, 0, Size());
  return position_;
}

TFileStream::TFileStream(const std::string& path, TMode mode) {
  // Create empties an existing file; Read and ReadWrite need one that exists.
  const char* how = mode == TMode::Read ? "rb" : mode == TMode::Create ? "w+b" : "r+b";
  file_ = std::fopen(path.c_str(), how);
}

TFileStream::~TFileStream() {
  if (file_ != nullptr) std::fclose(file_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (file_ == nullptr || count <= 0) return 0;
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (file_ == nullptr || count <= 0) return 0;
  return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), file_));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (file_ == nullptr) return 0;
  const int whence = origin == TSeekOrigin::Begin ? SEEK_SET
                     : origin == TSeekOrigin::Current ? SEEK_CUR
                                                      : SEEK_END;
  // Seek(0, Current) only asks for the position, so it skips fseeko, which would clear the
  // end-of-file state.
  if (offset != 0 || origin != TSeekOrigin::Current) {
    // A move to before the start is cut to end at 0: at position 10, an offset of -25 becomes -10.
    if (origin == TSeekOrigin::Current && ftello(file_) + offset < 0) offset = -ftello(file_);
    fseeko(file_, static_cast<off_t>(offset), whence);
  }
  return static_cast<int64_t>(ftello(file_));
}

int64_t TFileStream::Size() const {
  if (file_ == nullptr) return 0;
  const off_t here = ftello(file_);
  fseeko(file_, 0, SEEK_END);
  const off_t end = ftello(file_);
  // Returns to the old position, so asking for the size does not disturb a running read or write.
  fseeko(file_, here, SEEK_SET);
  return static_cast<int64_t>(end);
}

}  // namespace chromlet
