// Component writer and reader: type codes, shortest integers, the four text forms.
#include "platform/ComponentStream.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "platform/UnicodeCodec.h"

namespace chromlet {

namespace {

// Text bytes are read in chunks of this size, so a forged count costs no more memory than the
// bytes actually present.
constexpr uint64_t kReadChunk = 64 * 1024;

// Writes the lowest byte first; bytes may be at most 4, the size of b. Callers convert signed
// values to uint32_t, so two's complement survives the cut: -2 in one byte goes out as FE.
void PutLE(std::ostream& stream, uint32_t value, int bytes) {
  char b[4];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  stream.write(b, bytes);
}

// The result is zero-extended, so a signed reader must cast it to the stored width to get the sign
// back.
uint32_t GetLE(const unsigned char* b, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(b[i]) << (8 * i);
  return v;
}

}  // namespace

// One bad sequence anywhere changes the reading of the whole text: the units decoded so far are
// dropped and each byte becomes the unit of the same value. The bytes 41 E9 end in an unfinished
// sequence, so they come out as U+0041 U+00E9 with valid false.
std::u16string ComponentUTF8ToUTF16(std::string_view text, bool& valid) {
  std::u16string out;
  out.reserve(text.size());
  valid = true;
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const size_t length = DecodeUTF8(text, i, cp);
    if (length == 0) {
      valid = false;
      break;
    }
    AppendUTF16(out, cp);
    i += length;
  }
  if (!valid) {
    out.clear();
    // Without the step through unsigned char, a signed char E9 would widen to FFE9.
    for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  }
  return out;
}

// --- Writer ---

void TComponentWriter::WriteInteger(int32_t value) {
  // The ranges are tested from the narrowest: 200 misses int8 and goes out as 03 C8 00, -129 as 03
  // 7F FF.
  if (value >= -128 && value <= 127) {
    stream_.put(static_cast<char>(kValueInt8));
    PutLE(stream_, uint32_t(value), 1);
  } else if (value >= -32768 && value <= 32767) {
    stream_.put(static_cast<char>(kValueInt16));
    PutLE(stream_, uint32_t(value), 2);
  } else {
    stream_.put(static_cast<char>(kValueInt32));
    PutLE(stream_, uint32_t(value), 4);
  }
}

void TComponentWriter::WriteBoolean(bool value) {
  stream_.put(static_cast<char>(value ? kValueTrue : kValueFalse));
}

void TComponentWriter::WriteString(std::u16string_view text) {
  const std::string utf8 = UTF16ToUTF8(text);
  // The test is strict, so a tie stays UTF-16: é alone is 2 bytes against 2 and takes 0x12, while
  // aé is 3 against 4 and takes 0x14. Plain abc becomes 06 03 61 62 63.
  if (utf8.size() < 2 * text.size()) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
    if (!ascii) {
      stream_.put(static_cast<char>(kValueUTF8String));
      PutLE(stream_, uint32_t(utf8.size()), 4);
    } else if (utf8.size() <= 255) {
      stream_.put(static_cast<char>(kValueString));
      PutLE(stream_, uint32_t(utf8.size()), 1);
    } else {
      stream_.put(static_cast<char>(kValueLString));
      PutLE(stream_, uint32_t(utf8.size()), 4);
    }
    stream_.write(utf8.data(), std::streamsize(utf8.size()));
    return;
  }
  stream_.put(static_cast<char>(kValueWString));
  // The count is in units here, not bytes.
  PutLE(stream_, uint32_t(text.size()), 4);
  for (char16_t c : text) PutLE(stream_, c, 2);
}

void TComponentWriter::Write(const void* data, size_t size) {
  stream_.write(static_cast<const char*>(data), std::streamsize(size));
}

bool TComponentWriter::Good() const { return stream_.good(); }

// --- Reader ---

bool TComponentReader::ReadType(uint8_t& type) {
  const int c = stream_.get();
  if (c == std::char_traits<char>::eof()) {
    // At the end get() sets failbit along with eofbit. Only failbit is dropped, so running out of
    // data shows as a false result while eofbit stays set.
    stream_.clear(stream_.rdstate() & ~std::ios::failbit);
    return false;
  }
  type = static_cast<uint8_t>(c);
  return true;
}

// A short read may already have stored some bytes in data, so the typed readers read into locals
// and assign value last. Consumed bytes are not put back.
bool TComponentReader::Read(void* data, size_t size) {
  if (size == 0) return true;
  if (!stream_.read(static_cast<char*>(data), std::streamsize(size))) {
    stream_.clear(stream_.rdstate() & ~std::ios::failbit);
    return false;
  }
  return true;
}

bool TComponentReader::ReadBytes(std::string& bytes, uint64_t count) {
  bytes.clear();
  while (count > 0) {
    const uint64_t n = std::min(count, kReadChunk);
    const size_t at = bytes.size();
    // A count of 100000 grows the string by 65536 and then 34464 bytes, the second step only once
    // the first has been filled.
    bytes.resize(at + size_t(n));
    if (!Read(bytes.data() + at, size_t(n))) return false;
    count -= n;
  }
  return true;
}

int64_t TComponentReader::Remaining() {
  const std::istream::pos_type here = stream_.tellg();
  if (here == std::istream::pos_type(-1)) {
    stream_.clear(stream_.rdstate() & ~std::ios::failbit);
    return -1;
  }
  stream_.seekg(0, std::ios::end);
  const std::istream::pos_type end = stream_.tellg();
  stream_.seekg(here);
  if (end == std::istream::pos_type(-1) || !stream_) {
    stream_.clear(stream_.rdstate() & ~std::ios::failbit);
    // seekg does nothing while failbit is set, so the position is restored again after the clear.
    stream_.seekg(here);
    return -1;
  }
  return int64_t(end - here);
}

bool TComponentReader::ReadInteger(int32_t& value) {
  uint8_t type = 0;
  if (!ReadType(type)) return false;
  unsigned char b[4];
  switch (type) {
    case kValueInt8:
      if (!Read(b, 1)) return false;
      value = static_cast<int8_t>(b[0]);
      return true;
    case kValueInt16:
      if (!Read(b, 2)) return false;
      value = static_cast<int16_t>(GetLE(b, 2));
      return true;
    case kValueInt32:
      if (!Read(b, 4)) return false;
      value = static_cast<int32_t>(GetLE(b, 4));
      return true;
    default:
      return false;
  }
}

bool TComponentReader::ReadBoolean(bool& value) {
  uint8_t type = 0;
  if (!ReadType(type)) return false;
  if (type != kValueFalse && type != kValueTrue) return false;
  value = type == kValueTrue;
  return true;
}

bool TComponentReader::ReadString(std::u16string& value) {
  uint8_t type = 0;
  if (!ReadType(type)) return false;
  unsigned char b[4];
  std::string bytes;
  switch (type) {
    case kValueString: {
      if (!Read(b, 1) || !ReadBytes(bytes, b[0])) return false;
      bool valid = false;
      value = ComponentUTF8ToUTF16(bytes, valid);
      return true;
    }
    case kValueLString:
    case kValueUTF8String: {
      if (!Read(b, 4) || !ReadBytes(bytes, GetLE(b, 4))) return false;
      bool valid = false;
      value = ComponentUTF8ToUTF16(bytes, valid);
      return true;
    }
    case kValueWString: {
      if (!Read(b, 4)) return false;
      const uint64_t count = GetLE(b, 4);
      // count is 64 bits wide, so doubling cannot wrap; the largest accepted, 2147483647 units,
      // asks for 4294967294 bytes. text is sized only after those bytes have arrived.
      if (count > UINT32_MAX / 2 || !ReadBytes(bytes, 2 * count)) return false;
      std::u16string text(size_t(count), u'\0');
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(GetLE(reinterpret_cast<const unsigned char*>(bytes.data()) + 2 * i, 2));
      value = std::move(text);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace chromlet
