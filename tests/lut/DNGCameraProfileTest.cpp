// DNG camera profiles: the container stream, the tables, the ACR3 curve, reading and writing
// .dcp files (the real profiles of rawtherapee-data, a hand-made big-endian file, hostile
// files), and exiftool reading our writes.
#include "lut/dng_camera_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "lut/dng_default.h"
#include "lut/dng_stream.h"
#include "lut/dng_tags.h"
#include "tests/lut/LutFormatsTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::LutFolder;
using testing::MessageCapture;

// Checks the reader, the writer and the tables of camera profiles against bytes built by hand.
// TContainer lays out a container in either byte order, HandMade fills one with known values, and
// Load parses the bytes from memory, so most tests need no files. The tests derived from DCPFiles
// go through disk: they save a profile, load it again and compare the two with ExpectSameProfile,
// or hand the saved file to another program. Tests that need the installed profiles or outside
// tools skip themselves when these are absent.
constexpr const char* kRawTherapeeProfiles = "/usr/share/rawtherapee/dcpprofiles";

// Hand-made containers of either byte order: entries given in order, value blocks laid out
// after the IFD. Independent of the writer under test.
class TContainer {
 public:
  // The byte order is fixed for the life of the object, since values passed to Entry are already
  // encoded with U16, U32 or F32 of a container of the same order.
  explicit TContainer(bool bigEndian) : be_(bigEndian) {}
  // The count is taken as given and not checked against the length of the value. That lets a test
  // declare more data than it supplies, as the huge table in ValuesOutsideTheDataRefuseTheProfile
  // does.
  void Entry(uint16_t tag, uint16_t type, uint32_t count, const std::string& value) {
    entries_.push_back({tag, type, count, value});
  }
  // Keeps the low 16 bits only. 0x4352 becomes the bytes 52 43 ("RC") in little-endian order and
  // 43 52 ("CR") in big-endian order.
  std::string U16(uint32_t v) const {
    return be_ ? std::string{char(v >> 8), char(v)} : std::string{char(v), char(v >> 8)};
  }
  // Byte i takes the bits from 24 - 8i upwards for big-endian and from 8i for little-endian, so
  // the result does not depend on the byte order of the machine running the test.
  std::string U32(uint32_t v) const {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (be_ ? 24 - 8 * i : 8 * i));
    return s;
  }
  std::string F32(float f) const { return U32(std::bit_cast<uint32_t>(f)); }
  // The head is 10 bytes: the order mark, the magic number, the IFD offset 8 and the entry count.
  // Passing another magic number, such as 42 for a plain TIFF, gives a file that is well formed
  // but is not a profile.
  std::string Bytes(uint16_t magic = 0x4352) const {
    std::string head = std::string(be_ ? "MM" : "II") + U16(magic) + U32(8) + U16(uint32_t(entries_.size()));
    std::string data;
    // Offsets count from the start of the file, so the place of the value blocks must be known
    // before any entry is written: the head, 12 bytes for each entry and the 4-byte link to a next
    // IFD. With 15 entries that is 10 + 180 + 4 = 194.
    const size_t dataStart = head.size() + 12 * entries_.size() + 4;
    std::string ifd;
    for (const auto& e : entries_) {
      ifd += U16(e.tag) + U16(e.type) + U32(e.count);
      // A value of up to 4 bytes sits in the entry itself, at its left end and padded with zeros
      // in both byte orders. A longer one goes to the data area and the entry holds its offset.
      if (e.value.size() <= 4) {
        ifd += e.value + std::string(4 - e.value.size(), '\0');
      } else {
        ifd += U32(uint32_t(dataStart + data.size()));
        data += e.value;
        // Padding after an odd value keeps the next offset even. The entry's count is unaffected.
        if (data.size() % 2) data += '\0';
      }
    }
    // The zero after the entries is the offset of the next IFD and ends the chain. It accounts for
    // the last 4 bytes in dataStart.
    return head + ifd + U32(0) + data;
  }

 private:
  struct E {
    uint16_t tag, type;
    uint32_t count;
    std::string value;
  };
  bool be_;
  std::vector<E> entries_;
};

// Each value becomes a signed numerator over 10000, 8 bytes in all, so a matrix takes 72 bytes.
// The cast through int32_t keeps negative values in two's complement: -0.05 gives the numerator
// -500.
std::string Rationals(const TContainer& c, const double (&m)[9]) {
  std::string s;
  for (double v : m) s += c.U32(uint32_t(int32_t(std::lround(v * 10000)))) + c.U32(10000);
  return s;
}

bool Load(TDNGCameraProfile& p, const std::string& bytes) {
  std::istringstream in(bytes);
  return p.LoadFromStream(in);
}

TEST(DNGStreamTest, TagTypeSizes) {
  // The index is the type code. The entries at 0 and 16 are the codes just outside the known
  // range, which must give 0, and 0xFFFF below checks a code far past any table.
  const uint32_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 2, 8, 0};
  for (uint32_t t = 0; t <= 16; ++t) EXPECT_EQ(TagTypeSize(t), sizes[t]) << t;
  EXPECT_EQ(TagTypeSize(0xFFFF), 0u);
}

TEST(DNGStreamTest, WritersLayEntriesAndEvenBlocks) {
  std::stringstream data(std::ios::in | std::ios::out | std::ios::binary);
  TDNGFileStream s(static_cast<std::iostream&>(data));
  const int n = 7;
  // The writers fill entries in space that must already exist and append value blocks behind it.
  // For 7 entries 10 + 84 + 4 = 98 bytes are reserved, so the first block starts at offset 98.
  s.PutBytes(std::string(size_t(10 + 12 * n + 4), '\0').data(), size_t(10 + 12 * n + 4));
  EXPECT_TRUE(s.WriteString(0, 1, "abcde"));
  s.WriteString(0, 2, "abcdefgh");
  s.WriteString(0, 3, "abc");
  s.WriteShort(0, 4, 21);
  s.WriteSRational(0, 5, -0.5);
  TDNGMatrix m;
  m.M[0] = 0.98766;
  s.WriteMatrix(0, 6, m);
  TDNGHVTable curve(2);
  curve.SetLinear();
  s.WriteHVTable(0, 7, curve);
  ASSERT_FALSE(s.Failed);
  const std::string b = data.str();
  auto u32 = [&](size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24; };
  auto entry = [&](int i) { return size_t(10 + 12 * i); };
  const size_t data0 = size_t(10 + 12 * n + 4);
  // The count includes the closing NUL: "abcde" is 6 bytes, already even, and the next block
  // follows at 98 + 6 = 104.
  EXPECT_EQ(u32(entry(0) + 4), 6u);
  EXPECT_EQ(u32(entry(0) + 8), data0);
  EXPECT_EQ(b.substr(data0, 6), std::string("abcde\0", 6));
  // The count stays 9 although 10 bytes are written, because the padding NUL is not part of the
  // string.
  EXPECT_EQ(u32(entry(1) + 4), 9u);
  EXPECT_EQ(u32(entry(1) + 8), data0 + 6);
  EXPECT_EQ(b.substr(data0 + 6, 10), std::string("abcdefgh\0\0", 10)) << "one NUL more keeps the block even";
  // With its NUL "abc" is exactly 4 bytes, the longest value that still fits in the entry and
  // takes no block.
  EXPECT_EQ(u32(entry(2) + 4), 4u);
  EXPECT_EQ(b.substr(entry(2) + 8, 4), std::string("abc\0", 4));
  // The whole entry in little-endian order: tag 4, type 3 for a short, count 1, then 21 (0x15) at
  // the left end of the value field.
  EXPECT_EQ(b.substr(entry(3), 12), std::string("\x04\x00\x03\x00\x01\x00\x00\x00\x15\x00\x00\x00", 12));
  const size_t rational = u32(entry(4) + 8);
  // The two long strings used 6 + 10 bytes. The string and the short held in their entries added
  // nothing, so the rational lies at 98 + 16 = 114.
  EXPECT_EQ(rational, data0 + 16);
  // A single rational is written over 32768, so -0.5 is -16384 / 32768. Matrices use 10000
  // instead, which rounds 0.98766 to 9877 / 10000.
  EXPECT_EQ(int32_t(u32(rational)), -16384);
  EXPECT_EQ(u32(rational + 4), 32768u);
  const size_t matrix = u32(entry(5) + 8);
  EXPECT_EQ(u32(entry(5) + 4), 9u);
  EXPECT_EQ(u32(matrix), 9877u);
  EXPECT_EQ(u32(matrix + 4), 10000u);
  EXPECT_EQ(u32(entry(6) + 4), 4u);
  EXPECT_EQ(s.EntryCount, n);
  // The matrix block is 9 rationals of 8 bytes and the curve is 2 points of two floats, 16 bytes.
  // Nothing else may follow them.
  EXPECT_EQ(b.size(), matrix + 72 + 16);
}

TEST(DNGStreamTest, ReadersStopAtTheEndOfTheData) {
  std::istringstream in(std::string("\x01\x02\x03", 3));
  TDNGFileStream s(in);
  // This takes two of the three bytes. The 32-bit read after it finds only one left and must
  // return 0 rather than a value made from that byte, and Failed is set.
  EXPECT_EQ(s.GetUInt16(), 0x0201);
  EXPECT_FALSE(s.Failed);
  EXPECT_EQ(s.GetUInt32(), 0u);
  EXPECT_TRUE(s.Failed);
  std::istringstream text(std::string("ab\0", 3));
  TDNGFileStream t(text);
  // Five bytes are asked for and three exist. The string comes back empty instead of cut short, so
  // a caller never sees partial text.
  EXPECT_EQ(t.ReadString(5, false), "");
  EXPECT_TRUE(t.Failed);
  std::istringstream text2(std::string(" ab\t\0", 5));
  TDNGFileStream t2(text2);
  // With true as the second argument the blanks and tabs around the text go as well as the closing
  // NUL.
  EXPECT_EQ(t2.ReadString(5, true), "ab");
  // A file that cannot be opened shows itself through Failed. Construction does not throw, and
  // later reads give 0.
  TDNGFileStream missing("/nonexistent/x.dcp", TDNGFileStream::omRead);
  EXPECT_TRUE(missing.Failed);
  EXPECT_EQ(missing.GetUInt32(), 0u);
}

TEST(DNGTypesTest, ToneCurvesAndTheACR3Default) {
  EXPECT_FLOAT_EQ(kACR3ToneCurve[0], 0.0f);
  EXPECT_FLOAT_EQ(kACR3ToneCurve[1], 0.00078f);
  EXPECT_FLOAT_EQ(kACR3ToneCurve[16], 0.01485f);
  EXPECT_FLOAT_EQ(kACR3ToneCurve[512], 0.80486f);
  EXPECT_FLOAT_EQ(kACR3ToneCurve[768], 0.93986f);
  EXPECT_FLOAT_EQ(kACR3ToneCurve[1024], 1.0f);
  // The table has 1025 values over 0..1, so 0.25 falls exactly on index 256 and no interpolation
  // takes part.
  EXPECT_NEAR(dng_tone_curve_acr3_calc(0.25f), 0.52069f, 1e-6);
  EXPECT_EQ(dng_tone_curve_acr3_calc(1.0f), 1.0f);
  EXPECT_EQ(dng_tone_curve_acr3_calc(-0.1f), 0.0f);
  EXPECT_EQ(dng_tone_curve_acr3_calc(7.0f), 1.0f);
  // Half way between index 1 and index 2, so the expected value is the mean of the two entries,
  // 0.00119.
  EXPECT_NEAR(dng_tone_curve_acr3_calc(1.5f / 1024), (0.00078f + 0.0016f) / 2, 1e-6);
  {
    MessageCapture capture;
    // NaN passes no range comparison, so it needs its own outcome: 0, together with a report.
    EXPECT_EQ(dng_tone_curve_acr3_calc(std::nanf("")), 0.0f);
    EXPECT_TRUE(MessageCapture::Contains("Exception in dng_tone_curve_acr3_calc, V="));
  }

  TDNGHVTable t(3);
  t.Points = {{0, 0}, {0.5f, 0.6f}, {1, 1}};
  // 0.25 is half way to the point at 0.5, so the result is half of 0.6. The inverse below runs the
  // same segment backwards.
  EXPECT_NEAR(t.Evaluate(0.25f), 0.3f, 1e-6);
  EXPECT_EQ(t.Evaluate(1.2f), 1.0f);
  EXPECT_NEAR(t.EvaluateInverse(0.3f), 0.25f, 1e-6);
  // Below a first point at 0 (a negative channel): the first point's value, not 1.
  TDNGHVTable lifted(3);
  lifted.Points = {{0, 0.02f}, {0.5f, 0.6f}, {1, 1}};
  EXPECT_FLOAT_EQ(lifted.Evaluate(-0.3f), 0.02f);
  EXPECT_FLOAT_EQ(lifted.EvaluateIncreasing(-0.3f), 0.02f);
  EXPECT_FLOAT_EQ(lifted.EvaluateInverse(0.01f), 0.0f);
  EXPECT_EQ(t.Evaluate(-9.4f), 0.0f);
  TDNGHVTable shifted(2);
  // When the first input lies above 0, values below it are interpolated from the origin: 0.25 /
  // 0.5 × 0.4 = 0.2. Only a first point at input 0 holds its own output for everything below.
  shifted.Points = {{0.5f, 0.4f}, {1, 1}};
  EXPECT_NEAR(shifted.Evaluate(0.25f), 0.2f, 1e-6);
  TDNGHVTable one(1);
  // One point gives no segment to interpolate on, and the result is 1.
  EXPECT_EQ(one.Evaluate(0.5f), 1.0f);
  TDNGHVTable lin(5);
  lin.SetLinear();
  EXPECT_FLOAT_EQ(lin.Points[1].Input, 0.25f);
  EXPECT_FLOAT_EQ(lin.Points[1].Output, 0.25f);
  TDNGHVTable acr(257);
  acr.SetACR3Default();
  // 257 points are spaced 1/256 apart, so point 64 has the input 0.25 and must match the direct
  // calculation above.
  EXPECT_NEAR(acr.Points[64].Output, 0.52069f, 1e-6);
}

// The search from the point the spacing predicts gives the linear scan's value to the bit:
// uneven spacing, the even curves of real profiles (8192 and 1025 points), and a curve whose
// first points crowd near 0, so the prediction lands far off and the search takes over.
TEST(DNGTypesTest, FastSearchGivesTheLinearSearchResult) {
  std::vector<TDNGHVTable> curves;
  // One curve starts at 0 and the other at 0.05, because inputs below the first point are treated
  // differently in the two cases.
  for (bool zeroStart : {true, false}) {
    TDNGHVTable t(0);
    float x = zeroStart ? 0.0f : 0.05f;
    // The step cycles through seven sizes from 0.01 to 0.022, so a position predicted from even
    // spacing is often wrong.
    for (int i = 0; i < 40; ++i, x += 0.01f + 0.002f * float(i % 7)) t.Points.push_back({x, std::sqrt(x)});
    curves.push_back(t);
  }
  curves.emplace_back(8192);
  curves.back().SetLinear();
  for (auto& p : curves.back().Points) p.Output = p.Input * p.Input;
  curves.emplace_back(1025);
  curves.back().SetACR3Default();
  TDNGHVTable crowded(0);
  // Twenty points lie between 0 and 0.0019 and the next is at 0.05. Half of the points are in that
  // narrow stretch, which misleads a prediction from the average spacing.
  for (int i = 0; i < 20; ++i) crowded.Points.push_back({float(i) * 1e-4f, float(i) * 2e-4f});
  for (int i = 1; i <= 20; ++i) crowded.Points.push_back({float(i) / 20.0f, std::sqrt(float(i) / 20.0f)});
  curves.push_back(crowded);
  for (const TDNGHVTable& t : curves) {
    SCOPED_TRACE(t.Points.size());
    // EvaluateIncreasing is compared only on curves whose inputs increase, the condition its
    // search relies on.
    ASSERT_TRUE(t.InputsIncrease());
    std::vector<float> probes = {-0.1f, 0.0f, 0.01f, 2.0f, std::nanf(""), t.Points.back().Input};
    // Takes about 512 points from a long curve: every 16th of 8192, every second of 1025, and
    // every one of a short curve.
    const size_t every = std::max<size_t>(1, t.Points.size() / 512);
    for (size_t i = 0; i < t.Points.size(); i += every) {
      probes.push_back(t.Points[i].Input);
      // The nearest floats on each side of a point are where picking the neighbouring segment
      // would first show.
      probes.push_back(std::nextafter(t.Points[i].Input, 2.0f));
      probes.push_back(std::nextafter(t.Points[i].Input, -1.0f));
      if (i + 1 < t.Points.size()) probes.push_back((t.Points[i].Input + t.Points[i + 1].Input) / 2);
    }
    for (int i = 0; i <= 2000; ++i) probes.push_back(float(i) / 1600.0f);
    int wrong = 0;
    for (float v : probes) {
      const float fast = t.EvaluateIncreasing(v), plain = t.Evaluate(v);
      // Bits are compared because == would call NaN different from itself and 0 equal to -0. The
      // counter is raised only on a mismatch, and at most four are printed for each curve.
      if (std::memcmp(&fast, &plain, sizeof fast) != 0 && ++wrong < 5) ADD_FAILURE() << v << ": " << fast << " " << plain;
    }
  }
  TDNGHVTable t = curves.front();
  // Two equal inputs already break the condition: the increase has to be strict, since a segment
  // of zero width cannot be interpolated.
  t.Points[5].Input = t.Points[4].Input;
  EXPECT_FALSE(t.InputsIncrease());
}

TEST(DNGTypesTest, HSVTableLookup) {
  TDNGHSVTable t(4, 3, 2);
  t.SetIdentity();
  ASSERT_EQ(t.Entries.size(), 24u);
  for (int h = 0; h < 4; ++h)
    for (int s = 0; s < 3; ++s)
      for (int v = 0; v < 2; ++v) t.Entry(h, s, v) = {float(10 * h), 1.0f - 0.25f * s, 1.0f + v};
  // An index below 0 is held at 0 and does not wrap round; wrapping -3 over 4 hues would give
  // entry 1.
  EXPECT_EQ(&t.Entry(-3, 0, 0), &t.Entries[0]);
  // Saturation runs fastest, then hue, then value: (1 × 4 + 1) × 3 + 2 = 17.
  EXPECT_EQ(&t.Entry(1, 2, 1), &t.Entries[(1 * 4 + 1) * 3 + 2]);
  float h = 360, s = 1, v = 0;
  t.Lookup(h, s, v);
  EXPECT_FLOAT_EQ(h, 360) << "hue index 0 (shift 0), not a step past the last";
  EXPECT_FLOAT_EQ(s, 0.5f) << "the last saturation division alone";
  h = 45, s = 0.25f, v = 1;  // half way from hue 0 to hue 1, half way from sat 0 to sat 1
  t.Lookup(h, s, v);
  EXPECT_FLOAT_EQ(h, 50);
  EXPECT_FLOAT_EQ(s, 0.25f * 0.875f);
  // The value is 1 × 2 = 2 here. Unlike the saturation, it is not limited to 1.
  EXPECT_FLOAT_EQ(v, 2);
  // The scaled saturation stays within 0..1, as raw converters apply the tables.
  for (const float scale : {3.0f, -0.5f, std::nanf("")}) {
    for (auto& e : t.Entries) e.SatScale = scale;
    h = 100, s = 0.6f, v = 0.5f;
    t.Lookup(h, s, v);
    // 0.6 × 3 = 1.8 is held at 1. The negative scale and NaN both end at 0.
    EXPECT_EQ(s, scale > 1 ? 1.0f : 0.0f) << scale;
    float r = 0.0f, g = 0.05f, b = 0.6f;
    t.ApplyToRGB(r, g, b, 1);
    EXPECT_GE(std::min({r, g, b}), 0.0f) << scale;
  }
  h = -45, s = 0, v = 0;  // 315 degrees: between hue 3 (30) and hue 0 (0)
  t.Lookup(h, s, v);
  // The shift is half of 30 and is added to the hue as passed in, so -45 becomes -30 and is not
  // first moved into 0..360.
  EXPECT_FLOAT_EQ(h, -45 + 15);
  TDNGHSVTable empty(0, 3, 2);
  h = 10;
  // A table with no hues has no entries to index, so the lookup must leave its arguments as they
  // are.
  empty.Lookup(h, s, v);
  EXPECT_EQ(h, 10);
}

TEST(DNGTypesTest, HueDiscontinuity) {
  TDNGHSVTable t(6, 2, 2);
  t.SetIdentity();
  EXPECT_FALSE(t.CheckHueDiscontinuity());
  // The shifts of neighbouring hues, -100 and 80, are 180 degrees apart at the same saturation and
  // value.
  t.Entry(2, 1, 1).HueShift = -100;
  t.Entry(3, 1, 1).HueShift = 80;
  EXPECT_TRUE(t.CheckHueDiscontinuity());
  MessageCapture capture;
  t.Entry(4, 1, 0).ValScale = 9.4f;
  // Two entries amplify strongly, yet a single message is expected, for the one at the lower hue.
  // Its 9.4 is printed as 9.
  t.Entry(5, 0, 0).ValScale = 12;
  EXPECT_TRUE(t.CheckHueDiscontinuity());
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0], "TDNGHSVTable Brightness over amplification found at H=4/6, S=1, V=0/2, VAmpl=9");
}

// A little profile with every kind of item, in both byte orders.
std::string HandMade(bool bigEndian, bool lookTable = true) {
  TContainer c(bigEndian);
  const double cm[9] = {0.6, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
  const double fm[9] = {0.7, 0.2, 0.05, 0.3, 0.8, -0.1, 0.0, 0.05, 0.78};
  // The literal converts to a string that ends at its first NUL, so the value is 7 bytes while the
  // count says 8. The container's padding of odd blocks supplies the closing NUL.
  c.Entry(tcUniqueCameraModel, ttAscii, 8, "Maker X\0");
  c.Entry(tcColorMatrix1, ttSRational, 9, Rationals(c, cm));
  c.Entry(tcCalibrationIlluminant1, ttShort, 1, c.U16(17));
  c.Entry(tcCalibrationIlluminant2, ttShort, 1, c.U16(21));
  c.Entry(tcProfileName, ttAscii, 6, std::string("Hand\0\0", 6));
  // The dimensions come before the data because the reader needs them to judge the table's count:
  // 3 hues × 2 saturations × 1 value × 3 floats = 18.
  c.Entry(tcProfileHueSatMapDims, ttLong, 2, c.U32(3) + c.U32(2));
  std::string hsm;
  // The hue shift numbers the entries, so a test can tell from one value which entry it was given.
  for (int i = 0; i < 6; ++i) hsm += c.F32(float(i)) + c.F32(1.0f) + c.F32(1.0f);
  c.Entry(tcProfileHueSatMapData1, ttFloat, 18, hsm);
  c.Entry(tcProfileToneCurve, ttFloat, 6, c.F32(0) + c.F32(0) + c.F32(0.5f) + c.F32(0.6f) + c.F32(1) + c.F32(1));
  c.Entry(tcProfileEmbedPolicy, ttLong, 1, c.U32(3));
  c.Entry(tcForwardMatrix1, ttSRational, 9, Rationals(c, fm));
  if (lookTable) {
    c.Entry(tcProfileLookTableDims, ttLong, 3, c.U32(2) + c.U32(2) + c.U32(1));
    std::string lt;
    for (int i = 0; i < 4; ++i) lt += c.F32(-float(i)) + c.F32(1.5f) + c.F32(0.5f);
    c.Entry(tcProfileLookTableData, ttFloat, 12, lt);
  }
  c.Entry(tcProfileLookTableEncoding, ttLong, 1, c.U32(1));
  c.Entry(tcBaselineExposureOffset, ttSRational, 1, c.U32(uint32_t(-16384)) + c.U32(32768));
  // A tag the profile does not know must be logged and passed over without failing the load. Being
  // last, it also shows that every entry before it was visited.
  c.Entry(60000, ttLong, 1, c.U32(1));
  return c.Bytes();
}

TEST(DNGCameraProfileTest, ReadsBothByteOrders) {
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "MM" : "II");
    const std::string bytes = HandMade(be);
    // The magic number is the same in both files; only its byte order differs.
    EXPECT_EQ(bytes.substr(0, 4), be ? std::string("MMCR") : std::string("IIRC"));
    TDNGCameraProfile p;
    ASSERT_TRUE(Load(p, bytes));
    EXPECT_EQ(p.BigEndian, be);
    EXPECT_EQ(p.UniqueCameraModel, "Maker X");
    // One closing NUL is dropped and no more: of the 6 stored bytes 5 remain, so the name still
    // ends in a NUL.
    EXPECT_EQ(p.ProfileName, std::string("Hand\0", 5));
    EXPECT_EQ(p.ColorPlanes, 3);
    EXPECT_TRUE(p.ColorMatrix1.Valid);
    EXPECT_FALSE(p.ColorMatrix2.Valid);
    EXPECT_DOUBLE_EQ(p.ColorMatrix1.M[4], 1.2);
    EXPECT_DOUBLE_EQ(p.ForwardMatrix(1).M[8], 0.78);
    EXPECT_EQ(p.CalibrationIlluminant(1), 17);
    EXPECT_EQ(p.CalibrationIlluminant(2), 21);
    // The accessors count from 1, and an index outside 1..2 gives 0.
    EXPECT_EQ(p.CalibrationIlluminant(3), 0);
    EXPECT_EQ(p.ProfileEmbedPolicy, 3);
    EXPECT_EQ(p.HueSatMapDims[2], 1) << "dimensions of count 2 have one value division";
    ASSERT_NE(p.HueSatMap(1), nullptr);
    EXPECT_EQ(p.HueSatMap(2), nullptr);
    ASSERT_EQ(p.HueSatMap1->Entries.size(), 6u);
    // Hue 2, saturation 1 is entry 2 × 2 + 1 = 5, whose shift was written as 5.
    EXPECT_EQ(p.HueSatMap1->Entry(2, 1, 0).HueShift, 5.0f);
    ASSERT_TRUE(p.ToneCurve);
    EXPECT_EQ(p.ToneCurve->Count(), 3);
    EXPECT_FLOAT_EQ(p.ToneCurve->Evaluate(0.25f), 0.3f);
    ASSERT_TRUE(p.LookTable);
    EXPECT_EQ(p.LookTable->Entry(1, 1, 0).HueShift, -3.0f);
    EXPECT_EQ(p.LookTableEncoding, 1);
    EXPECT_EQ(p.BaselineExposureOffsetN, -16384);
    EXPECT_EQ(p.BaselineExposureOffsetD, 32768);
    const std::vector<std::string> expected = {
        "Camera model: Maker X", "Matrix (50721): HANDLED", "Calibration 1: set to 17",
        "Calibration 2: set to 21", std::string("Profile name: Hand\0", 19), "HSV dims: H = 3 S = 2 V = 1",
        "HSVTable (50938): Tags = 18, Offset = ", "Tone curve: Tags = 6,  Offset = ", "Embed policy: set to 3",
        "Matrix (50964): HANDLED", "Look table dims: H = 2 S = 2 V = 1", "Look table: Tags = 12,  Offset = ",
        "Look table encoding: set to 1", "Baseline exposure: D = 32768, N = -16384", "Unknown tag: 60000"};
    ASSERT_EQ(p.ParseLog.size(), expected.size());
    // Only the start of each line is compared, because the table and curve lines end in an offset
    // that depends on the layout.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(p.ParseLog[i].substr(0, expected[i].size()), expected[i]);
  }
}

TEST(DNGCameraProfileTest, RefusedTagsAndHeaders) {
  struct Case {
    const char* name;
    uint16_t tag, type;
    uint32_t count;
    std::string value;
    std::string log;
  };
  TContainer c(false);
  const std::vector<Case> cases = {
      {"model type", tcUniqueCameraModel, ttByte, 2, "a", "Camera model: INVALID TAG TYPE"},
      {"calibration count", tcCalibrationIlluminant1, ttShort, 2, c.U16(1) + c.U16(2), "Calibration 1: INVALID TAG COUNT"},
      {"calibration type", tcCalibrationIlluminant2, ttLong, 1, c.U32(1), "Calibration 2: INVALID TAG TYPE"},
      {"matrix type", tcColorMatrix1, ttFloat, 9, std::string(36, '\0'), "Matrix (50721): INVALID TAG TYPE"},
      {"one plane", tcColorMatrix1, ttSRational, 3, std::string(24, '\0'), "Matrix (50721): INVALID COLOR PLANES"},
      {"dims count", tcProfileHueSatMapDims, ttLong, 4, std::string(16, '\0'), "HSV dims: INVALID TAG COUNT"},
      {"table before dims", tcProfileHueSatMapData1, ttFloat, 3, std::string(12, '\0'), "HSVTable (50938): INVALID TAG TYPE"},
      {"look before dims", tcProfileLookTableData, ttFloat, 3, std::string(12, '\0'), "Look table: EMPTY SATS"},
      {"curve count", tcProfileToneCurve, ttFloat, 3, std::string(12, '\0'), "Tone curve: INVALID COUNT"},
      {"exposure count", tcBaselineExposureOffset, ttSRational, 2, std::string(16, '\0'), "Baseline exposure: INVALID TAG COUNT"},
      {"black type", tcDefaultBlackRender, ttShort, 1, c.U16(1), "Black render: INVALID TAG TYPE"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TContainer one(false);
    one.Entry(k.tag, k.type, k.count, k.value);
    TDNGCameraProfile p;
    // A refused tag does not fail the load: the item stays unset and the log says why. Each case
    // has a container of its own so that its log holds one line.
    EXPECT_TRUE(Load(p, one.Bytes()));
    ASSERT_EQ(p.ParseLog.size(), 1u);
    EXPECT_EQ(p.ParseLog[0], k.log);
  }

  TContainer look(false);  // (S - 1) × H × V × 3 values
  look.Entry(tcProfileLookTableDims, ttLong, 3, c.U32(4) + c.U32(3) + c.U32(2));
  // The dimensions ask for 4 × 3 × 2 × 3 = 72 values and the tag has 48. Its block of 192 bytes is
  // complete, so the refusal comes from the count and not from the end of the file.
  look.Entry(tcProfileLookTableData, ttFloat, 2 * 4 * 2 * 3, std::string(2 * 4 * 2 * 12, '\0'));
  TDNGCameraProfile p;
  EXPECT_TRUE(Load(p, look.Bytes()));
  EXPECT_EQ(p.ParseLog.back(), "Look table: INVALID COUNT");
  EXPECT_FALSE(p.LookTable);

  TDNGCameraProfile tiff;
  TContainer image(false);
  image.Entry(256, ttShort, 1, c.U16(8));
  EXPECT_FALSE(Load(tiff, image.Bytes(42)));
  ASSERT_EQ(tiff.HeaderLog.size(), 1u);
  // 42 is 0x2A. A wrong magic number fails the whole load, unlike a refused tag.
  EXPECT_EQ(tiff.HeaderLog[0], "MN: 0000002A");
  TDNGCameraProfile mark;
  EXPECT_FALSE(Load(mark, "XY" + image.Bytes().substr(2)));
  // The mark is logged as a little-endian number: X is 0x58 and Y is 0x59, which gives 0x5958.
  EXPECT_EQ(mark.HeaderLog.at(0), "BO: 00005958");
}

// A file refused for its header says so in one line.
TEST(DNGCameraProfileTest, HeaderRefusalsAreReported) {
  TContainer c(false);
  c.Entry(256, ttShort, 1, c.U16(8));
  // Only the offset in the header is replaced, and the IFD still follows it. 0xFFFFFFF0 is close
  // to the 32-bit limit, so adding even a small size to it in 32 bits would wrap round.
  const std::string ifdFar = std::string("II\x52\x43", 4) + c.U32(0xFFFFFFF0) + c.Bytes().substr(8);
  struct Case {
    const char* name;
    std::string bytes;
    const char* report;
  };
  const Case cases[] = {
      {"empty", "", "Error loading DNG, file corrupt, header cut short"},
      {"three bytes", "IIR", "Error loading DNG, file corrupt, header cut short"},
      {"no IFD offset", "IIRC\x08", "Error loading DNG, file corrupt, header cut short"},
      {"TIFF image", c.Bytes(42), "Error loading DNG, not a camera profile: MN: 0000002A"},
      {"byte order", "XY" + c.Bytes().substr(2), "Error loading DNG, not a camera profile: BO: 00005958"},
      {"IFD far away", ifdFar, "Error loading DNG, file corrupt, IFD offset outside the file: 4294967280"},
      {"no entries", TContainer(false).Bytes(), "Error loading DNG, file corrupt, no tags"},
      {"entries cut", c.Bytes().substr(0, 16), "Error loading DNG, file corrupt, entries or values outside the file"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MessageCapture capture;
    TDNGCameraProfile p;
    EXPECT_FALSE(Load(p, k.bytes));
    // Comparing the whole list checks the wording and also that no second report follows the
    // first.
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{k.report});
  }
}

class DCPFiles : public LutFolder {};

TEST_F(DCPFiles, TooManyEntriesFromStreamAndFile) {
  TContainer c(false);
  // 1001 is one more than the reader accepts; the container of 1000 entries below must load. The
  // unknown tag keeps the count the only reason for refusal.
  for (int i = 0; i < 1001; ++i) c.Entry(60000, ttLong, 1, c.U32(0));
  Write("many.dcp", c.Bytes());
  MessageCapture capture;
  TDNGCameraProfile a, b;
  EXPECT_FALSE(Load(a, c.Bytes()));
  EXPECT_FALSE(b.LoadFromFile(Path("many.dcp")));
  ASSERT_EQ(capture.Texts().size(), 2u);
  for (const auto& t : capture.Texts()) EXPECT_EQ(t, "Error loading DNG, file corrupt, too many tags: 1001");
  TContainer limit(false);
  for (int i = 0; i < 1000; ++i) limit.Entry(60000, ttLong, 1, c.U32(0));
  TDNGCameraProfile d;
  EXPECT_TRUE(Load(d, limit.Bytes()));
  EXPECT_FALSE(d.LoadFromFile(Path("missing.dcp")));
}

TEST_F(DCPFiles, ValuesOutsideTheDataRefuseTheProfile) {
  const std::string good = HandMade(false);
  TDNGCameraProfile ok;
  // The complete file has to load first, or the refusals below would prove nothing about the cuts.
  ASSERT_TRUE(Load(ok, good));
  // Every cut of the file is refused, never read past, with one report.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    MessageCapture capture;
    TDNGCameraProfile p;
    EXPECT_FALSE(Load(p, good.substr(0, cut))) << cut;
    EXPECT_EQ(capture.Texts().size(), 1u) << cut;
  }
  // An offset pointing past the end: the first entry's value block (camera model, 8 bytes).
  std::string bad = good;
  // Bytes 18 and 19 are the low half of the first entry's offset, as the IFD's entries start at 10
  // and the offset sits 8 bytes into an entry. The offset becomes 0xFFF0 = 65520, far past the
  // end.
  bad[10 + 8] = '\xF0';
  bad[10 + 9] = '\xFF';
  TDNGCameraProfile p;
  EXPECT_FALSE(Load(p, bad));
  // A table whose count times four passes the end: huge dimensions and a matching count.
  TContainer c(false);
  // 0x4000 × 0x400 × 3 is about 50 million floats, some 200 MB, with 16 bytes present. The count
  // agrees with the dimensions, so only a check against the size of the data can refuse it.
  c.Entry(tcProfileHueSatMapDims, ttLong, 3, c.U32(0x4000) + c.U32(0x400) + c.U32(1));
  c.Entry(tcProfileHueSatMapData1, ttFloat, 0x4000 * 0x400 * 3, std::string(16, '\0'));
  TDNGCameraProfile q;
  EXPECT_FALSE(Load(q, c.Bytes()));
}

// Compares a profile with its written copy. The order matters: b must be the one read back,
// because of the exception for ColorMatrix1. The exposure offset and black render are not compared
// here.
void ExpectSameProfile(const TDNGCameraProfile& a, const TDNGCameraProfile& b) {
  EXPECT_EQ(a.UniqueCameraModel, b.UniqueCameraModel);
  EXPECT_EQ(a.ProfileName, b.ProfileName);
  EXPECT_EQ(a.ProfileCopyright, b.ProfileCopyright);
  EXPECT_EQ(a.ProfileCalibrationSignature, b.ProfileCalibrationSignature);
  EXPECT_EQ(a.CalibrationIlluminant1, b.CalibrationIlluminant1);
  EXPECT_EQ(a.CalibrationIlluminant2, b.CalibrationIlluminant2);
  EXPECT_EQ(a.ProfileEmbedPolicy, b.ProfileEmbedPolicy);
  EXPECT_EQ(a.LookTableEncoding, b.LookTableEncoding);
  for (auto m : {&TDNGCameraProfile::ColorMatrix1, &TDNGCameraProfile::ColorMatrix2, &TDNGCameraProfile::ForwardMatrix1,
                 &TDNGCameraProfile::ForwardMatrix2}) {
    // ColorMatrix1 is always written (one not read comes back as zeros); the others when valid.
    const bool always = m == &TDNGCameraProfile::ColorMatrix1;
    EXPECT_EQ((a.*m).Valid || always, (b.*m).Valid);
    if (!(b.*m).Valid) continue;
    // Matrices are stored in steps of 1/10000, so rounding may move a value by half a step.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR((a.*m).M[i], (b.*m).M[i], 0.5e-4);
  }
  for (auto t : {&TDNGCameraProfile::HueSatMap1, &TDNGCameraProfile::HueSatMap2, &TDNGCameraProfile::LookTable}) {
    ASSERT_EQ(bool(a.*t), bool(b.*t));
    if (!(a.*t)) continue;
    EXPECT_EQ((a.*t)->Hues, (b.*t)->Hues);
    EXPECT_EQ((a.*t)->Sats, (b.*t)->Sats);
    EXPECT_EQ((a.*t)->Vals, (b.*t)->Vals);
    ASSERT_EQ((a.*t)->Entries.size(), (b.*t)->Entries.size());
    // Table and curve floats are stored without conversion, so they must come back bit for bit,
    // with no tolerance.
    EXPECT_EQ(0, std::memcmp((a.*t)->Entries.data(), (b.*t)->Entries.data(), (a.*t)->Entries.size() * sizeof(TDNGHSVEntry)));
  }
  ASSERT_EQ(bool(a.ToneCurve), bool(b.ToneCurve));
  if (a.ToneCurve) {
    ASSERT_EQ(a.ToneCurve->Count(), b.ToneCurve->Count());
    EXPECT_EQ(0, std::memcmp(a.ToneCurve->Points.data(), b.ToneCurve->Points.data(), a.ToneCurve->Points.size() * 8));
  }
}

TEST_F(DCPFiles, WriteAndReadBack) {
  for (bool be : {false, true}) {
    TDNGCameraProfile p;
    ASSERT_TRUE(Load(p, HandMade(be)));
    ASSERT_TRUE(p.SaveToFile(WPath("back.dcp")));
    TDNGCameraProfile q;
    ASSERT_TRUE(q.LoadFromFile(Path("back.dcp")));
    // The writer produces little-endian files whatever the order of the source, so for the
    // big-endian pass this also tests the conversion.
    EXPECT_FALSE(q.BigEndian);
    ExpectSameProfile(p, q);
    EXPECT_EQ(q.BaselineExposureOffsetN, -16384);
  }
  // Without tables, both second matrices valid and the conditional values 0: 12 entries.
  TDNGCameraProfile p;
  p.ColorMatrix1.Valid = p.ColorMatrix2.Valid = p.ForwardMatrix1.Valid = p.ForwardMatrix2.Valid = true;
  p.ColorMatrix2.M[0] = 0.98766;
  p.UniqueCameraModel = "Cam";
  ASSERT_TRUE(p.SaveToFile(WPath("plain.dcp")));
  const std::string b = Read("plain.dcp");
  EXPECT_EQ(b.substr(0, 8), std::string("IIRC\x08\0\0\0", 8));
  // Byte 8 is the low byte of the entry count, which directly follows the 8-byte header.
  EXPECT_EQ(uint8_t(b[8]), 12);
  EXPECT_EQ(b.size() % 2, 0u);
  TDNGCameraProfile q;
  ASSERT_TRUE(q.LoadFromFile(Path("plain.dcp")));
  EXPECT_NEAR(q.ColorMatrix2.M[0], 0.9877, 1e-9);
  p.ForwardMatrix2.Valid = false;
  // One entry leaves with ForwardMatrix2 and one arrives, since the black render tag is written
  // only when it is not 0. The count stays 12.
  p.DefaultBlackRender = 1;
  ASSERT_TRUE(p.SaveToFile(WPath("plain.dcp")));
  EXPECT_EQ(uint8_t(Read("plain.dcp")[8]), 12);
  // Without ForwardMatrix1 (34 of rawtherapee-data's profiles) the tag is left out, not zeros.
  p.ForwardMatrix1.Valid = false;
  ASSERT_TRUE(p.SaveToFile(WPath("plain.dcp")));
  EXPECT_EQ(uint8_t(Read("plain.dcp")[8]), 11);
  TDNGCameraProfile noForward;
  ASSERT_TRUE(noForward.LoadFromFile(Path("plain.dcp")));
  EXPECT_FALSE(noForward.ForwardMatrix1.Valid);
  // The missing log line shows that the tag itself is absent. Valid alone could also be false for
  // a tag that was present but refused.
  EXPECT_EQ(noForward.ParseLog.end(), std::find(noForward.ParseLog.begin(), noForward.ParseLog.end(), "Matrix (50964): HANDLED"));
  MessageCapture capture;
  // The folder does not exist. SaveToFile returns false and reports the path instead of letting
  // the exception out.
  EXPECT_FALSE(p.SaveToFile(WPath("nofolder/x.dcp")));
  EXPECT_TRUE(MessageCapture::Contains("Exception in TDNGCameraProfile.SaveToFile to " + Path("nofolder/x.dcp")));
}

TEST_F(DCPFiles, RawTherapeeProfilesRoundTrip) {
  if (!std::filesystem::is_directory(kRawTherapeeProfiles)) GTEST_SKIP() << "rawtherapee-data missing";
  int count = 0, withLook = 0;
  for (const auto& f : std::filesystem::directory_iterator(kRawTherapeeProfiles)) {
    if (f.path().extension() != ".dcp") continue;
    SCOPED_TRACE(f.path().string());
    TDNGCameraProfile p;
    ASSERT_TRUE(p.LoadFromFile(f.path().string()));
    EXPECT_FALSE(p.BigEndian);
    EXPECT_FALSE(p.UniqueCameraModel.empty());
    EXPECT_TRUE(p.ColorMatrix1.Valid);
    ASSERT_TRUE(p.SaveToFile(WPath("rt.dcp")));
    TDNGCameraProfile q;
    ASSERT_TRUE(q.LoadFromFile(Path("rt.dcp")));
    ExpectSameProfile(p, q);
    if (p.LookTable) ++withLook;
    ++count;
  }
  // The number belongs to the installed set of profiles, so a set of another size fails here even
  // when each file passes. It also guards against a loop that found nothing.
  EXPECT_EQ(count, 139);
  EXPECT_GT(withLook, 0);
}

// RawTherapee renders a DNG through a profile we wrote back as through the profile itself, with
// ForwardMatrix1 and without it (a forward matrix of zeros renders black).
TEST_F(DCPFiles, RawTherapeeRendersOurWrittenProfiles) {
  if (!std::filesystem::is_directory(kRawTherapeeProfiles)) GTEST_SKIP() << "rawtherapee-data missing";
  if (!HaveTool("rawtherapee-cli") || !HaveTool("convert")) GTEST_SKIP() << "rawtherapee-cli or ImageMagick missing";
  const std::string script = (std::filesystem::path(CHROMLET_TEST_DATA).parent_path() / "core" / "make_dng.py").string();
  // RawTherapee refuses mosaics much smaller than this.
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + Path("in.dng") + "' --width 640 --height 480").c_str()), 0);
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::directory_iterator(kRawTherapeeProfiles))
    if (f.path().extension() == ".dcp") files.push_back(f.path());
  // Directory order is unspecified. Sorting makes the search below pick the same profiles on each
  // run.
  std::sort(files.begin(), files.end());
  // The mean of each channel of RawTherapee's 8-bit rendering through the profile file.
  auto render = [&](const std::string& profile, const std::string& name) {
    Write(name + ".pp3", "[Color Management]\nInputProfile=file:" + profile +
                             "\nToneCurve=false\nApplyLookTable=true\nApplyHueSatMap=true\nDCPIlluminant=0\n"
                             "WorkingProfile=ProPhoto\nOutputProfile=RT_sRGB\n");
    Run("rawtherapee-cli -q -o '" + Path(name + ".tif") + "' -t -b8 -Y -p '" + Path(name + ".pp3") + "' -c '" +
        Path("in.dng") + "' 2>&1");
    const std::string means =
        Run("convert '" + Path(name + ".tif") + "' -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]' info: 2>&1");
    // The means start at -1, so a failed rendering or unreadable output leaves a value that the
    // lower bound below rejects.
    std::array<double, 3> m{-1, -1, -1};
    std::sscanf(means.c_str(), "%lf %lf %lf", &m[0], &m[1], &m[2]);
    return m;
  };
  for (bool withForward : {false, true}) {
    // Finds the first profile with or without a valid ForwardMatrix1, so that both ways of writing
    // it are rendered.
    const auto file = std::find_if(files.begin(), files.end(), [&](const std::filesystem::path& f) {
      TDNGCameraProfile p;
      return p.LoadFromFile(f.string()) && p.ForwardMatrix1.Valid == withForward;
    });
    ASSERT_NE(file, files.end());
    SCOPED_TRACE(file->string());
    TDNGCameraProfile p;
    ASSERT_TRUE(p.LoadFromFile(file->string()));
    ASSERT_TRUE(p.SaveToFile(WPath("ours.dcp")));
    // Both passes use the same file names, so the second has to replace the copy of the first.
    std::filesystem::copy_file(*file, Path("theirs.dcp"), std::filesystem::copy_options::overwrite_existing);
    const auto theirs = render(Path("theirs.dcp"), "theirs");
    const auto ours = render(Path("ours.dcp"), "ours");
    for (int k = 0; k < 3; ++k) {
      // Two black pictures would agree perfectly, so the reference must first be shown to have
      // some brightness.
      EXPECT_GT(theirs[size_t(k)], 0.05) << k;
      // Means run from 0 to 1, so 0.005 is little more than one step of an 8-bit channel. That
      // leaves room for the rounding of the matrices.
      EXPECT_NEAR(ours[size_t(k)], theirs[size_t(k)], 0.005) << k;
    }
  }
}

TEST_F(DCPFiles, ExiftoolReadsOurWrite) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  TDNGCameraProfile p;
  ASSERT_TRUE(Load(p, HandMade(true)));
  // Replaces the name read from HandMade, which still ends in a NUL.
  p.ProfileName = "Our Look";
  ASSERT_TRUE(p.SaveToFile(WPath("ours.dcp")));
  const std::string out = Run("exiftool -a -G1 -s '" + Path("ours.dcp") + "'");
  EXPECT_NE(out.find("ProfileName                     : Our Look"), std::string::npos) << out;
  EXPECT_NE(out.find("UniqueCameraModel               : Maker X"), std::string::npos) << out;
  // The source gave only two dimensions. The writer stores all three, with the value division of 1
  // that the reader filled in.
  EXPECT_NE(out.find("ProfileHueSatMapDims            : 3 2 1"), std::string::npos) << out;
  EXPECT_NE(out.find("ProfileLookTableDims            : 2 2 1"), std::string::npos) << out;
  EXPECT_NE(out.find("ProfileToneCurve                : 0 0 0.5 0.6"), std::string::npos) << out;
  // Exiftool prints warnings among its normal output, so finding the right values above is not
  // enough to show that it accepts the structure.
  EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
}

}  // namespace
}  // namespace chromlet
