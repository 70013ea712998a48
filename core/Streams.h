// Byte streams: the abstract stream that binary records are read from and written to, an
// in-memory stream and a file stream. Positions and sizes are 64-bit; reads report how many
// bytes they delivered instead of failing, so readers decide what a short record means.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace chromlet {

enum class TSeekOrigin { Begin, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position; positions are limited to 0..Size for memory streams.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() const = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Begin); }
  int64_t Remaining() { return Size() - Position(); }
  bool ReadExact(void* buffer, int64_t count) { return Read(buffer, count) == count; }
  bool WriteExact(const void* buffer, int64_t count) { return Write(buffer, count) == count; }
  // Little-endian 32-bit integer; false when fewer than four bytes are left.
  bool ReadInt32(int32_t& value);
  bool WriteInt32(int32_t value);
  // Copies count bytes from source at its position.
  int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream final : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }

  void Clear() {
    data_.clear();
    position_ = 0;
  }
  const uint8_t* Memory() const { return data_.data(); }
  const std::vector<uint8_t>& Bytes() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

class TFileStream final : public TStream {
 public:
  enum class TMode { Read, Create, ReadWrite };
  // The path is UTF-8. IsOpen tells whether opening succeeded.
  TFileStream(const std::string& path, TMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override;

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace chromlet
