// A component writer and reader byte-compatible with the Object Pascal class libraries' TWriter
// and TReader, for the binary blocks that other programs wrote through them ("DGRD"). Every value
// carries a one-byte type code; records go raw. Little-endian throughout.
//
//   integer  2 int8 | 3 int16 | 4 int32 (the writer takes the shortest)
//   Boolean  8 false | 9 true
//   text     0x12 int32 count + UTF-16LE units | 0x14 int32 count + UTF-8 bytes |
//            6 byte count + 8-bit bytes | 0x0C int32 count + 8-bit bytes
//
// The reader takes outside input: a text count is never trusted for an allocation (the bytes are
// read in bounded chunks), and a failed read leaves the value alone and returns false. 8-bit
// code-page texts are read as UTF-8, or as Latin-1 when they are not valid UTF-8. Depends on
// nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace chromlet {

enum TComponentValueType : uint8_t {
  kValueFalse = 8,
  kValueTrue = 9,
  kValueInt8 = 2,
  kValueInt16 = 3,
  kValueInt32 = 4,
  kValueString = 6,       // one-byte length, 8-bit bytes
  kValueLString = 0x0C,   // int32 length, 8-bit bytes
  kValueWString = 0x12,   // int32 count of UTF-16 units
  kValueUTF8String = 0x14 // int32 count of UTF-8 bytes
};

class TComponentWriter {
 public:
  explicit TComponentWriter(std::ostream& stream) : stream_(stream) {}
  void WriteInteger(int32_t value);
  void WriteBoolean(bool value);
  // The writer's choice of form: 0x12 unless the UTF-8 form is shorter than twice the count of
  // UTF-16 units; then 0x14 when the Latin-1 code-page form would differ from UTF-8, else the
  // code-page bytes as 6 (up to 255 bytes) or 0x0C. The empty text is 0x12 and four zero bytes.
  void WriteString(std::u16string_view text);
  void Write(const void* data, size_t size);
  bool Good() const;

 private:
  std::ostream& stream_;
};

class TComponentReader {
 public:
  explicit TComponentReader(std::istream& stream) : stream_(stream) {}
  bool ReadInteger(int32_t& value);
  bool ReadBoolean(bool& value);
  bool ReadString(std::u16string& value);
  bool Read(void* data, size_t size);
  // Bytes left in a seekable stream, -1 when the stream cannot tell.
  int64_t Remaining();

 private:
  bool ReadType(uint8_t& type);
  bool ReadBytes(std::string& bytes, uint64_t count);
  std::istream& stream_;
};

// UTF-8 as the component texts use it: strict, for telling UTF-8 from the Latin-1 code page.
std::u16string ComponentUTF8ToUTF16(std::string_view text, bool& valid);

}  // namespace chromlet
