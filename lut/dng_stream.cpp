/*
 * Moves typed values between memory and a stream in the order BigEndian gives at the time of the
 * call, so that flag has to be set before the first value. Readers go through ReadBytes, which
 * turns a short read into zeros and a lasting Failed; block readers ask Fits first, so a false
 * count cannot cause a huge allocation. Tag writers call WriteTag, which fills the next directory
 * slot and then returns to the place where the value block goes. Room for the whole directory must
 * therefore be reserved before the first tag is written.
 */
#include "lut/dng_stream.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ShowMessageUniversal.h"
#include "lut/dng_tags.h"

namespace chromlet {

namespace {

// Values beyond what an int32 numerator holds are limited to it.
int32_t RoundToInt32(double v) {
  // NaN becomes 0, and the limits are tested before the cast, because converting an out-of-range
  // double to int32_t is undefined.
  const double r = std::nearbyint(v);
  if (!(r == r)) return 0;
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

int64_t MeasureSize(std::istream& in) {
  // The position is put back, so a caller's stream still stands where it did. A stream that cannot
  // tell its position gives -1, and Fits then refuses everything.
  const std::istream::pos_type here = in.tellg();
  if (here == std::istream::pos_type(-1)) return -1;
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.seekg(here);
  return end == std::istream::pos_type(-1) ? -1 : static_cast<int64_t>(end);
}

}  // namespace

TDNGFileStream::TDNGFileStream(const std::string& fileName, TOpenMode mode) : fileName_(fileName) {
  const auto flags = mode == omRead ? std::ios::in | std::ios::binary
                                    : std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary;
  file_ = std::make_unique<std::fstream>(fileName, flags);
  if (!*file_) {
    file_.reset();
    Failed = true;
    return;
  }
  // Set in both modes: Position and MeasureSize ask in_, also for a file being created.
  in_ = file_.get();
  if (mode == omCreate) out_ = file_.get();
  size_ = MeasureSize(*in_);
}

TDNGFileStream::TDNGFileStream(std::istream& stream) : in_(&stream), size_(MeasureSize(stream)) {}

TDNGFileStream::TDNGFileStream(std::iostream& stream) : in_(&stream), out_(&stream), size_(MeasureSize(stream)) {}

TDNGFileStream::~TDNGFileStream() = default;

int64_t TDNGFileStream::Position() {
  if (in_) return static_cast<int64_t>(in_->tellg());
  return -1;
}

void TDNGFileStream::SetPosition(int64_t offset) { Seek(offset, std::ios::beg); }

void TDNGFileStream::Seek(int64_t offset, std::ios::seekdir origin) {
  if (!in_) {
    Failed = true;
    return;
  }
  // A short read leaves the fail bit set, and seekg would then do nothing, so it is cleared first;
  // Failed stays set all the same. The put position moves along because some streams, such as a
  // string stream, keep it apart from the get position.
  in_->clear();
  in_->seekg(offset, origin);
  if (out_) out_->seekp(offset, origin);
  if (!*in_) Failed = true;
}

bool TDNGFileStream::Fits(uint64_t offset, uint64_t bytes) const {
  // Subtracting from the size, instead of adding offset and bytes, avoids wrap-around. With size
  // 100, offset 96 admits 4 bytes but not 5. The size is the one measured at construction; later
  // writes do not raise it.
  return size_ >= 0 && offset <= uint64_t(size_) && bytes <= uint64_t(size_) - offset;
}

bool TDNGFileStream::ReadBytes(void* data, size_t size) {
  // After a failure nothing more is read. The buffer is zeroed because the getters ignore the
  // result and would otherwise return leftover stack bytes.
  if (Failed || !in_) {
    Failed = true;
    std::memset(data, 0, size);
    return false;
  }
  in_->read(static_cast<char*>(data), static_cast<std::streamsize>(size));
  if (in_->gcount() != static_cast<std::streamsize>(size)) {
    Failed = true;
    std::memset(data, 0, size);
    return false;
  }
  return true;
}

uint32_t TDNGFileStream::Order32(const uint8_t* p) const {
  // Shifts make the result independent of the host's own order: 00 00 00 2A is 42 big-endian, 2A
  // 00 00 00 is 42 little-endian.
  return BigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint16_t TDNGFileStream::GetUInt16() {
  uint8_t p[2];
  ReadBytes(p, 2);
  return BigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t TDNGFileStream::GetUInt32() {
  uint8_t p[4];
  ReadBytes(p, 4);
  return Order32(p);
}

float TDNGFileStream::GetFloat() { return std::bit_cast<float>(GetUInt32()); }

void TDNGFileStream::GetSRational(int32_t& numerator, int32_t& denominator) {
  numerator = static_cast<int32_t>(GetUInt32());
  denominator = static_cast<int32_t>(GetUInt32());
}

std::string TDNGFileStream::ReadString(uint32_t count, bool trim) {
  std::string text;
  if (count == 0) return text;
  const int64_t at = Position();
  if (at < 0 || !Fits(uint64_t(at), count)) {
    Failed = true;
    return text;
  }
  text.resize(count);
  if (!ReadBytes(text.data(), count)) return {};
  if (!text.empty() && text.back() == '\0') text.pop_back();
  if (trim) {
    // Compared unsigned, so that bytes from 128 up, as in UTF-8 text, are kept. NULs count as
    // blank, so trimming also removes those left after the one dropped above.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t first = 0, last = text.size();
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    text = text.substr(first, last - first);
  }
  return text;
}

int TDNGFileStream::ReadMatrix(TDNGMatrix& matrix, int32_t colorPlanes, uint32_t count) {
  if (colorPlanes < 0 || count != 3u * uint32_t(colorPlanes)) return 2;
  const int64_t at = Position();
  // TDNGMatrix holds nine elements: with 4 colour planes count is 12, but only 9 rationals (72
  // bytes) are read and the stream stops before the other three.
  const uint32_t values = count < 9 ? count : 9;
  if (at < 0 || !Fits(uint64_t(at), uint64_t(values) * 8)) {
    Failed = true;
    return 2;
  }
  // Filled apart and copied at the end, so a failed read leaves the caller's matrix as it was.
  TDNGMatrix read;
  for (uint32_t i = 0; i < values; ++i) {
    GetSRational(read.Num[i], read.Den[i]);
    read.M[i] = read.Den[i] == 0 ? 0.0 : double(read.Num[i]) / double(read.Den[i]);
  }
  if (Failed) return 2;
  read.Valid = true;
  matrix = read;
  return 0;
}

bool TDNGFileStream::ReadHSVTableData(TDNGHSVTable& table) {
  table.Entries.clear();
  const uint64_t entries = uint64_t(uint32_t(table.Hues)) * uint32_t(table.Sats) * uint32_t(table.Vals);
  // The caller sets divisions, TagCount and DataOffset beforehand. An entry takes three floats: 90
  // × 30 × 1 divisions need TagCount 8100 and 32400 bytes. DataOffset counts from the start of the
  // stream, not from a container's base.
  if (table.Hues <= 0 || table.Sats <= 0 || table.Vals <= 0 || uint64_t(table.TagCount) != entries * 3 ||
      !Fits(table.DataOffset, uint64_t(table.TagCount) * 4)) {
    Failed = true;
    return false;
  }
  SetPosition(table.DataOffset);
  std::vector<uint8_t> bytes(size_t(table.TagCount) * 4);
  if (!ReadBytes(bytes.data(), bytes.size())) return false;
  table.Entries.resize(size_t(entries));
  const uint8_t* p = bytes.data();
  for (auto& e : table.Entries) {
    e.HueShift = std::bit_cast<float>(Order32(p));
    e.SatScale = std::bit_cast<float>(Order32(p + 4));
    e.ValScale = std::bit_cast<float>(Order32(p + 8));
    p += 12;
  }
  return true;
}

bool TDNGFileStream::ReadHVTableData(TDNGHVTable& table) {
  // An odd count loses its last value: 7 floats give 3 pairs, 24 bytes.
  const uint32_t pairs = table.TagCount / 2;
  if (!Fits(table.DataOffset, uint64_t(pairs) * 8)) {
    table.Points.clear();
    Failed = true;
    return false;
  }
  SetPosition(table.DataOffset);
  std::vector<uint8_t> bytes(size_t(pairs) * 8);
  if (!ReadBytes(bytes.data(), bytes.size())) {
    table.Points.clear();
    return false;
  }
  table.Points.resize(pairs);
  for (uint32_t i = 0; i < pairs; ++i) {
    table.Points[i].Input = std::bit_cast<float>(Order32(&bytes[8 * i]));
    table.Points[i].Output = std::bit_cast<float>(Order32(&bytes[8 * i + 4]));
  }
  return true;
}

void TDNGFileStream::PutBytes(const void* data, size_t size) {
  if (!out_) {
    Failed = true;
    return;
  }
  out_->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!*out_) Failed = true;
}

void TDNGFileStream::PutUInt16(uint16_t value) {
  const uint8_t p[2] = {static_cast<uint8_t>(BigEndian ? value >> 8 : value),
                        static_cast<uint8_t>(BigEndian ? value : value >> 8)};
  PutBytes(p, 2);
}

void TDNGFileStream::PutUInt32(uint32_t value) {
  uint8_t p[4];
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (BigEndian ? 24 - 8 * i : 8 * i));
  PutBytes(p, 4);
}

void TDNGFileStream::PutFloat(float value) { PutUInt32(std::bit_cast<uint32_t>(value)); }

bool TDNGFileStream::WriteTag(int64_t base, uint16_t tag, uint16_t type, uint32_t count, uint32_t inlineValue) {
  bool inlined = false;
  if (out_) {
    // p is where the value block will go. The entry itself is written further back, behind the
    // 8-byte header and the 2-byte entry count: with base 0 and EntryCount 2 it lands at byte 34.
    const int64_t p = static_cast<int64_t>(out_->tellp());
    out_->seekp(base + 10 + 12 * int64_t(EntryCount));
    PutUInt16(tag);
    PutUInt16(type);
    PutUInt32(count);
    // Up to 4 bytes stay in the entry: two shorts do, one 8-byte rational does not.
    inlined = uint64_t(count) * TagTypeSize(type) < 5;
    PutUInt32(inlined ? inlineValue : static_cast<uint32_t>(p - base));
    ++EntryCount;
    out_->seekp(p);
  }
  if (!out_ || !*out_ || Failed) {
    Failed = true;
    ShowMessage("Exception in TDNGFileStream.WriteTag, TN=" + std::to_string(tag));
    return false;
  }
  // False means that a block must follow, but a failure above gives false too; WriteString
  // therefore tests Failed before it writes its text.
  return inlined;
}

bool TDNGFileStream::WriteString(int64_t base, uint16_t tag, const std::string& text) {
  // The count includes the closing NUL. "ABC" makes 4 and is packed into the entry; "ABCD" makes
  // 5, goes to a block and gets one uncounted pad byte, which keeps the next block at an even
  // distance.
  const uint32_t count = static_cast<uint32_t>(text.size() + 1);
  uint32_t inlineValue = 0;
  if (count <= 4)
    for (size_t i = 0; i < text.size(); ++i)
      inlineValue |= uint32_t(static_cast<uint8_t>(text[i])) << (BigEndian ? 24 - 8 * i : 8 * i);
  const bool inlined = WriteTag(base, tag, ttAscii, count, inlineValue);
  if (!Failed && !inlined) {
    PutBytes(text.c_str(), count);
    if (count % 2 == 1) PutBytes("", 1);
  }
  if (Failed) {
    ShowMessage("Exception in write string tag: " + text);
    return false;
  }
  return true;
}

bool TDNGFileStream::WriteShort(int64_t base, uint16_t tag, uint16_t value) {
  WriteTag(base, tag, ttShort, 1, value);
  return !Failed;
}

bool TDNGFileStream::WriteLong(int64_t base, uint16_t tag, uint32_t value) {
  WriteTag(base, tag, ttLong, 1, value);
  return !Failed;
}

bool TDNGFileStream::WriteSRational(int64_t base, uint16_t tag, double x) {
  WriteTag(base, tag, ttSRational, 1, 0);
  // 0.5 is stored as 16384 / 32768. Beyond about ±65536 the numerator reaches its limit.
  PutUInt32(static_cast<uint32_t>(RoundToInt32(x * 32768.0)));
  PutUInt32(32768);
  return !Failed;
}

bool TDNGFileStream::WriteMatrix(int64_t base, uint16_t tag, const TDNGMatrix& matrix) {
  WriteTag(base, tag, ttSRational, 9, 0);
  // Written from M, not from the kept Num and Den, so finer fractions are rounded to four
  // decimals: 0.96423 becomes 9642 / 10000.
  for (double v : matrix.M) {
    PutUInt32(static_cast<uint32_t>(RoundToInt32(v * 10000.0)));
    PutUInt32(10000);
  }
  return !Failed;
}

bool TDNGFileStream::WriteHSVDims(int64_t base, uint16_t tag, const TDNGHSVTable& table) {
  WriteTag(base, tag, ttLong, 3, 0);
  PutUInt32(static_cast<uint32_t>(table.Hues));
  PutUInt32(static_cast<uint32_t>(table.Sats));
  PutUInt32(static_cast<uint32_t>(table.Vals));
  return !Failed;
}

// Tables go out as one block: one stream write per table, not per value.
void TDNGFileStream::PutFloats(const std::vector<float>& values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) {
    const uint32_t v = std::bit_cast<uint32_t>(values[i]);
    for (int k = 0; k < 4; ++k) bytes[4 * i + size_t(k)] = static_cast<uint8_t>(v >> (BigEndian ? 24 - 8 * k : 8 * k));
  }
  PutBytes(bytes.data(), bytes.size());
}

bool TDNGFileStream::WriteHSVData(int64_t base, uint16_t tag, const TDNGHSVTable& table) {
  WriteTag(base, tag, ttFloat, static_cast<uint32_t>(table.Entries.size() * 3), 0);
  std::vector<float> values;
  values.reserve(table.Entries.size() * 3);
  // The field order must match the one ReadHSVTableData expects. The divisions are not part of
  // this block; WriteHSVDims stores them under a tag of their own.
  for (const auto& e : table.Entries) values.insert(values.end(), {e.HueShift, e.SatScale, e.ValScale});
  PutFloats(values);
  return !Failed;
}

bool TDNGFileStream::WriteHVTable(int64_t base, uint16_t tag, const TDNGHVTable& table) {
  WriteTag(base, tag, ttFloat, static_cast<uint32_t>(table.Points.size() * 2), 0);
  std::vector<float> values;
  values.reserve(table.Points.size() * 2);
  for (const auto& p : table.Points) values.insert(values.end(), {p.Input, p.Output});
  PutFloats(values);
  return !Failed;
}

}  // namespace chromlet
