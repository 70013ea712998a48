// The compact .chs file: golden files packed by Python's struct module, the reader's refusals
// and the name field's text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "tests/lut/LutFormatsTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::LutFolder;
using testing::MessageCapture;

// Node values of the 2 × 2 × 2 fixture, red fastest, R G B per node: ties (0.5 · 255 = 127.5,
// 0.5 · 65535 = 32767.5) round to even, values outside 0..1 are limited first.
const std::vector<float> kFixture = {0.0f,  0.0f,  0.0f, 1.0f,   -0.1f, 0.0f,  0.0f, 1.0f,  0.5f,
                                     1.0f,  1.0f,  0.25f, 0.0f,  0.0f,  1.0f,  1.2f, 0.75f, 1.0f,
                                     0.125f, 1.0f, 1.0f,  1.0f,  1.0f,  1.0f};

// Tests of this fixture write real files in the folder that LutFolder provides; the reader tests
// further down feed byte strings through a stream instead.
class CompactFile : public LutFolder {
 protected:
  // The file packed by Python's struct module from the fixture, independent of our writer.
  std::string PythonGolden(bool eightBit, const std::string& name) {
    // std::to_string prints six decimals, which keeps 0.5, 0.25, 0.75 and 0.125 exact, so the ties
    // reach Python as ties. The values -0.1 and 1.2 may lose digits without harm, since the script
    // limits them to 0 and 1.
    std::string values;
    for (float v : kFixture) values += std::to_string(v) + ",";
    // The script lays out 4 bytes of magic, five 32-bit integers, a length byte and 63 name bytes
    // that struct pads with zeros, 88 bytes before the first node. Python's round takes ties to
    // the even number, so 127.5 becomes 128 and 32767.5 becomes 32768.
    Write("golden.py",
          "import struct, sys\n"
          "eight = sys.argv[1] == '1'\n"
          "name = sys.argv[2].encode('utf-8')\n"
          "vals = [" + values + "]\n"
          "out = struct.pack('<4s5i', b'CHBl', 1, 0 if eight else 1, 2, 2, 2)\n"
          "out += struct.pack('<B63s', len(name), name)\n"
          "for v in vals:\n"
          "    v = min(max(v, 0.0), 1.0)\n"
          "    out += struct.pack('<B', round(v * 255)) if eight else struct.pack('<H', round(v * 65535))\n"
          "open(sys.argv[3], 'wb').write(out)\n");
    // The single quotes keep the shell from acting on the & in the name, so a name passed here
    // must not hold a single quote itself.
    const std::string cmd = "/usr/bin/python3 '" + Path("golden.py") + "' " + (eightBit ? "1" : "0") + " '" +
                            name + "' '" + Path("golden.chs") + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return Read("golden.chs");
  }
  static void FillFixture(T3DLut& lut) {
    lut.FreeArrays();
    // ASSERT needs a function returning void and leaves only this helper, so a failure here does
    // not stop the calling test.
    ASSERT_TRUE(lut.SetSize(2));
    for (int i = 0; i < 8; ++i) {
      // The fixture interleaves the channels while the LUT keeps a plane for each: node 5 takes
      // elements 15, 16 and 17, that is 1.2, 0.75 and 1.0.
      lut.PlaneR[i] = kFixture[size_t(3 * i)];
      lut.PlaneG[i] = kFixture[size_t(3 * i + 1)];
      lut.PlaneB[i] = kFixture[size_t(3 * i + 2)];
    }
  }
};

TEST_F(CompactFile, WriterMatchesPythonStructAndReadsBack) {
  if (std::system("test -x /usr/bin/python3") != 0) GTEST_SKIP() << "python3 missing";
  for (const bool eightBit : {true, false}) {
    SCOPED_TRACE(eightBit ? "8-bit" : "16-bit");
    T3DLut lut;
    FillFixture(lut);
    ASSERT_TRUE(lut.SaveToCompactFile(WPath("ours.chs"), "Teal & Orange", eightBit));
    const std::string ours = Read("ours.chs");
    // The header and name field take 24 + 64 = 88 bytes; 8 nodes of 3 channels add 24 bytes at 8
    // bits or 48 at 16 bits.
    EXPECT_EQ(ours.size(), eightBit ? 112u : 136u);
    EXPECT_EQ(ours, PythonGolden(eightBit, "Teal & Orange"));
    // The writer limits the caller's LUT as it limits the file.
    EXPECT_EQ(lut.PlaneR[5], 1.0f);
    // Node 5 went in with red 1.2 and node 1 with green -0.1.
    EXPECT_EQ(lut.PlaneG[1], 0.0f);

    // The reader is given Python's file and not ours, so an error shared by our writer and reader
    // could not cancel out.
    std::istringstream in(Read("golden.chs"));
    T3DLut back;
    ASSERT_TRUE(back.LoadFromCompactStream(in));
    EXPECT_EQ(back.NumLevels, 2);
    EXPECT_FALSE(back.WrapHue);
    EXPECT_EQ(back.Name, u"Teal & Orange");
    const float scale = eightBit ? 255.0f : 65535.0f;
    EXPECT_EQ(back.PlaneB[2], (eightBit ? 128.0f : 32768.0f) / scale);  // 0.5 rounds to even
    EXPECT_EQ(back.PlaneR[5], 1.0f);
    EXPECT_EQ(back.PlaneG[5], (eightBit ? 191.0f : 49151.0f) / scale);  // 0.75 · 255 = 191.25
  }
}

TEST_F(CompactFile, SixteenBitRoundTripOfAGradedLut) {
  T3DLut lut;
  testing::GradedLut(lut, 17);
  ASSERT_TRUE(lut.SaveToCompactFile(WPath("g.chs"), "graded", false));
  std::ifstream in(Path("g.chs"), std::ios::binary);
  T3DLut back;
  ASSERT_TRUE(back.LoadFromCompactStream(in));
  ASSERT_EQ(back.NumLevels, 17);
  for (int i = 0; i < lut.NumPoints; ++i) {
    // Rounding to 16 bits moves a value by at most half a step, about 7.6e-6; the extra 1e-7
    // allows for single precision arithmetic.
    ASSERT_NEAR(back.PlaneR[i], lut.PlaneR[i], 0.5 / 65535 + 1e-7) << i;
    ASSERT_NEAR(back.PlaneB[i], lut.PlaneB[i], 0.5 / 65535 + 1e-7) << i;
  }
}

// Lowest byte first, whatever the byte order of the machine. The cast to unsigned gives negative
// numbers their two's complement bytes: -5 becomes FB FF FF FF.
std::string LE32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
  return s;
}

std::string Header(int32_t version, int32_t flags, int32_t nR, int32_t nG, int32_t nB, std::string name = "") {
  std::string s = "CHBl" + LE32(version) + LE32(flags) + LE32(nR) + LE32(nG) + LE32(nB);
  // The length byte must be taken before the resize, which pads the name to 63 bytes and would
  // make each length 63.
  s += char(name.size());
  name.resize(63, '\0');
  return s + name;
}

// Each case loads into a LUT that already holds 3 levels and a name, so a refusal that had changed
// something first would show.
TEST(CompactReader, RefusalsLeaveTheLutAsItWas) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::vector<std::string> messages;
  };
  // Eight nodes of three bytes, each 128, are the whole node block of an 8-bit 2 × 2 × 2 file.
  const std::string nodes8(24, '\x80');
  const std::string newer = "This file was created with a newer version of the software. Please update.";
  // The blocks for axis 1 and axis 257 have their full length, 2 · 1 · 2 · 3 = 12 and 257 · 2 · 2
  // · 3 bytes, so the axis size alone is the reason to refuse. The huge axes announce 256³ · 6
  // bytes, about 100 million, with 24 present. Only the newer version is reported to the user; the
  // other refusals are silent.
  const Case cases[] = {
      {"not the magic", "CHBL" + Header(1, 0, 2, 2, 2).substr(4) + nodes8, false, {}},
      {"version 2", Header(2, 0, 2, 2, 2) + nodes8, false, {newer}},
      {"version 0 is read", Header(0, 0, 2, 2, 2) + nodes8, true, {}},
      {"negative version is read", Header(-1, 0, 2, 2, 2) + nodes8, true, {}},
      {"axis 0", Header(1, 0, 0, 2, 2), false, {}},
      {"axis 1", Header(1, 0, 2, 1, 2) + std::string(12, '\0'), false, {}},
      {"axis -5", Header(1, 0, 2, 2, -5), false, {}},
      {"axis 257", Header(1, 0, 257, 2, 2) + std::string(257 * 12, '\0'), false, {}},
      {"huge axes, few bytes", Header(1, 1, 256, 256, 256) + nodes8, false, {}},
      {"node block one byte short", Header(1, 0, 2, 2, 2) + nodes8.substr(1), false, {}},
      {"16-bit block one byte short", Header(1, 1, 2, 2, 2) + nodes8 + nodes8.substr(1), false, {}},
      {"name field cut", Header(1, 0, 2, 2, 2).substr(0, 40), false, {}},
      {"empty stream", "", false, {}},
      {"trailing bytes are ignored", Header(1, 0, 2, 2, 2) + nodes8 + "junk", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T3DLut lut;
    testing::GradedLut(lut, 3);
    lut.Name = u"before";
    // In a LUT of 3 levels node 13 = 1 + 3 · (1 + 3 · 1) is the centre.
    const float before = lut.PlaneG[13];
    std::istringstream in(c.bytes);
    MessageCapture capture;
    EXPECT_EQ(lut.LoadFromCompactStream(in), c.ok);
    EXPECT_EQ(capture.Texts(), c.messages);
    if (c.ok) {
      EXPECT_EQ(lut.NumLevels, 2);
      EXPECT_EQ(lut.PlaneR[0], 128.0f / 255.0f);
    } else {
      EXPECT_EQ(lut.NumLevels, 3);
      EXPECT_EQ(lut.PlaneG[13], before);
      EXPECT_EQ(lut.Name, u"before");
    }
  }
}

TEST(CompactReader, NonCubicFileIsNotCubicAndDoesNotWrap) {
  std::string bytes = Header(1, 0, 4, 3, 2, "grid");
  // Node i holds the bytes i, i + 1 and i + 2, so a node read out of order is noticed; the last of
  // the 4 · 3 · 2 = 24 nodes has blue 25.
  for (int i = 0; i < 24; ++i) bytes += std::string{char(i), char(i + 1), char(i + 2)};
  std::istringstream in(bytes);
  T3DLut lut;
  ASSERT_TRUE(lut.LoadFromCompactStream(in));
  EXPECT_EQ(lut.NumLevels, 0);  // cubic operations must not take it for a 4³ LUT
  EXPECT_EQ(lut.NumLevelsRH, 4);
  EXPECT_EQ(lut.NumLevelsGS, 3);
  EXPECT_EQ(lut.NumLevelsBL, 2);
  EXPECT_EQ(lut.NumPoints, 24);
  EXPECT_FALSE(lut.WrapHue);
  EXPECT_EQ(lut.PlaneB[23], 25.0f / 255.0f);

  // Our writer takes the shape back as it came.
  lut.Name.clear();
  ASSERT_TRUE(lut.SaveToCompactFile(u"/dev/null", "grid", true));
}

TEST(CompactReader, NameIsUTF8OrElseLatin1) {
  const std::string nodes8(24, '\0');
  struct Case {
    std::string stored;
    std::u16string name;
  };
  // The fallback applies to the name as a whole: one bad sequence makes each byte a character of
  // its own. The first name takes 9 bytes for 6 characters, and the length byte counts bytes.
  const Case cases[] = {
      {"Grün ✓", u"Grün ✓"},
      {"Gr\xFCn", u"Grün"},                // Latin-1 ü
      {"caf\xC3", u"caf\u00C3"},           // a cut sequence is not UTF-8
      {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"},  // an encoded surrogate is not UTF-8
      {"", u""},
  };
  for (const Case& c : cases) {
    std::istringstream in(Header(1, 0, 2, 2, 2, c.stored) + nodes8);
    T3DLut lut;
    ASSERT_TRUE(lut.LoadFromCompactStream(in));
    EXPECT_EQ(lut.Name, c.name) << c.stored;
  }
  // A length byte above 63 takes the 63 bytes the field holds.
  std::string bytes = Header(1, 0, 2, 2, 2, std::string(63, 'x')) + nodes8;
  // Byte 24 is the length byte, right after the magic and the five integers.
  bytes[24] = char(200);
  std::istringstream in(bytes);
  T3DLut lut;
  ASSERT_TRUE(lut.LoadFromCompactStream(in));
  EXPECT_EQ(lut.Name, std::u16string(63, u'x'));
}

TEST_F(CompactFile, NameIsCutAtACharacterWithin63Bytes) {
  T3DLut lut;
  testing::GradedLut(lut, 2);
  std::string seventy(70, 'a');
  ASSERT_TRUE(lut.SaveToCompactFile(WPath("a.chs"), seventy, true));
  std::string bytes = Read("a.chs");
  EXPECT_EQ(uint8_t(bytes[24]), 63);
  EXPECT_EQ(bytes.substr(25, 63), std::string(63, 'a'));
  // 62 ASCII bytes then a 2-byte letter: the letter does not fit and is left out whole.
  ASSERT_TRUE(lut.SaveToCompactFile(WPath("b.chs"), std::string(62, 'b') + "ü", true));
  bytes = Read("b.chs");
  EXPECT_EQ(uint8_t(bytes[24]), 62);
  // Bytes 25 to 87 are the name field, so this is its last byte, left at zero because 62 + 2 bytes
  // would exceed 63.
  EXPECT_EQ(bytes[25 + 62], '\0');
  std::istringstream in(bytes);
  T3DLut back;
  ASSERT_TRUE(back.LoadFromCompactStream(in));
  EXPECT_EQ(back.Name, std::u16string(62, u'b'));
}

TEST_F(CompactFile, WriterReportsFailures) {
  MessageCapture capture;
  T3DLut lut;
  testing::GradedLut(lut, 2);
  const std::string missing = Path("no/such/folder/a.chs");
  EXPECT_FALSE(lut.SaveToCompactFile(UTF8ToWide(missing), "x", true));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in T3DLut.SaveToCompactFile, FN=" + missing});
  // Without this the second comparison would still find the first message.
  capture.Clear();
  T3DLut empty;
  EXPECT_FALSE(empty.SaveToCompactFile(WPath("e.chs"), "x", true));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in T3DLut.SaveToCompactFile, FN=" + Path("e.chs")});
  // A LUT without nodes is refused with no file left behind, although the folder is there to write
  // to.
  EXPECT_FALSE(std::filesystem::exists(Path("e.chs")));
}

}  // namespace
}  // namespace chromlet
