// The TIFF-structured container of DNG camera profiles: byte-order mark ("II" little-endian,
// "MM" big-endian), magic 0x4352, one IFD of 12-byte entries (tag, type, count, then the value
// itself when it fits in 4 bytes, else the offset of its block relative to the container's
// start), and the value blocks, each of even length. Typed readers and writers over a stream.
// Outside input is hostile: a reader that would pass the end of the data, or a block that
// lies outside it, sets Failed and gives 0 or an empty value; nothing throws.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "lut/dng_types.h"

namespace chromlet {

class TDNGFileStream {
 public:
  enum TOpenMode { omRead, omCreate };

  // CreateForFile: a file that cannot be opened leaves the object without a stream (Failed).
  TDNGFileStream(const std::string& fileName, TOpenMode mode);
  // CreateOnStream: the caller's stream, not owned; the first reads, the second also writes.
  explicit TDNGFileStream(std::istream& stream);
  explicit TDNGFileStream(std::iostream& stream);
  ~TDNGFileStream();
  TDNGFileStream(const TDNGFileStream&) = delete;
  TDNGFileStream& operator=(const TDNGFileStream&) = delete;

  bool BigEndian = false;
  bool Failed = false;         // sticky: a read or write went wrong
  int32_t EntryCount = 0;      // IFD entries written so far by WriteTag

  void SetBigEndian(bool value) { BigEndian = value; }
  int64_t Position();
  void SetPosition(int64_t offset);
  void Seek(int64_t offset, std::ios::seekdir origin);
  // Bytes of the data from its beginning; -1 without a stream.
  int64_t StreamSize() const { return size_; }
  // True when offset .. offset + bytes lies inside the data.
  bool Fits(uint64_t offset, uint64_t bytes) const;

  // --- Readers, in the container's byte order ---
  uint16_t GetUInt16();
  uint32_t GetUInt32();
  float GetFloat();
  void GetSRational(int32_t& numerator, int32_t& denominator);
  // Count bytes; one trailing NUL dropped; blanks and control characters trimmed when asked.
  std::string ReadString(uint32_t count, bool trim);
  // 2 (record unchanged) when count is not 3 × colorPlanes, else 0 with the record filled
  // from the first nine rationals (fewer when count holds fewer) and marked valid.
  int ReadMatrix(TDNGMatrix& matrix, int32_t colorPlanes, uint32_t count);
  // At the table's data offset: value, hue, saturation (fastest) triples. False, with the
  // table left without entries, when the data does not lie inside the stream.
  bool ReadHSVTableData(TDNGHSVTable& table);
  bool ReadHVTableData(TDNGHVTable& table);

  static bool CheckTagType(uint32_t type, uint32_t wanted) { return type == wanted; }
  static bool CheckTagType2(uint32_t type, uint32_t a, uint32_t b) { return type == a || type == b; }
  static bool CheckTagCount(uint32_t count, uint32_t wanted) { return count == wanted; }
  static bool CheckTagCount1(uint32_t count) { return count == 1; }
  static bool CheckTagCountRange(uint32_t count, uint32_t low, uint32_t high) {
    return count >= low && count <= high;
  }

  // --- Writers: one IFD entry each, then its value block at the current end ---
  bool WriteTag(int64_t base, uint16_t tag, uint16_t type, uint32_t count, uint32_t inlineValue);
  bool WriteString(int64_t base, uint16_t tag, const std::string& text);
  bool WriteShort(int64_t base, uint16_t tag, uint16_t value);
  bool WriteLong(int64_t base, uint16_t tag, uint32_t value);
  bool WriteSRational(int64_t base, uint16_t tag, double x);
  bool WriteMatrix(int64_t base, uint16_t tag, const TDNGMatrix& matrix);
  bool WriteHSVDims(int64_t base, uint16_t tag, const TDNGHSVTable& table);
  bool WriteHSVData(int64_t base, uint16_t tag, const TDNGHSVTable& table);
  bool WriteHVTable(int64_t base, uint16_t tag, const TDNGHVTable& table);

  // Raw writes at the current position, in the container's byte order.
  void PutBytes(const void* data, size_t size);
  void PutUInt16(uint16_t value);
  void PutUInt32(uint32_t value);
  void PutFloat(float value);
  void PutFloats(const std::vector<float>& values);

 private:
  bool ReadBytes(void* data, size_t size);
  uint32_t Order32(const uint8_t* p) const;

  std::unique_ptr<std::fstream> file_;
  std::istream* in_ = nullptr;
  std::ostream* out_ = nullptr;
  std::string fileName_;
  int64_t size_ = -1;
};

}  // namespace chromlet
