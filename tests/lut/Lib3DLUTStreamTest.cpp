/*
 * Checks the binary records of 3D LUTs, single-channel masks and 1D LUTs, both by saving and
 * loading back and with records put together byte by byte through Put32. The handmade records
 * cover older versions, sizes out of range and values cut short. A load answers in three ways: the
 * return value tells whether a record of the right kind was found, the changed flag whether the
 * LUT now differs from what it held, and the captured messages what went wrong. Several tests load
 * repeatedly into one object or from one stream, so the order of their loads matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/MiscPortable.h"
#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

// Fills a LUT with values that are easy to tell apart: red and green repeat with periods 7 and 5,
// and green goes down to -4/3, so a clamp to 0..1 on the way through a record would show.
void Graded(T3DLut& lut, int n) {
  lut.FreeArrays();
  // A failed ASSERT leaves only this helper, which is why it has to return void.
  ASSERT_TRUE(lut.SetSize(n));
  for (int i = 0; i < lut.NumPoints; ++i) {
    lut.PlaneR[i] = float(i % 7) / 7;
    lut.PlaneG[i] = -float(i % 5) / 3;
    lut.PlaneB[i] = float(i) / lut.NumPoints;
  }
}

// Appends the low byte first whatever the host's byte order. The unsigned cast keeps the shift
// well defined for negative values: -3 becomes FD FF FF FF.
void Put32(std::string& s, int32_t v) {
  for (int k = 0; k < 4; ++k) s += char(uint32_t(v) >> (8 * k));
}

TEST(LutStream, ThreeDRecordLayoutAndRoundTrip) {
  T3DLut lut;
  Graded(lut, 33);
  lut.Name = u"ab";
  std::stringstream s;
  lut.SaveToStream(s, true);
  const std::string bytes = s.str();
  // In order: tag and length, level count, version, three axis sizes, name length, two UTF-16
  // units of name, three floats per node, and the closing 8 bytes.
  ASSERT_EQ(bytes.size(), size_t(8 + 4 + 4 + 12 + 4 + 4 + 35937 * 12 + 8));
  EXPECT_EQ(bytes.substr(0, 4), "3DLB");
  int32_t length;
  std::memcpy(&length, bytes.data() + 4, 4);
  // The field holds nodes × 4 + 20, here 35937 × 4 + 20, although the values alone take 431244
  // bytes. The extent of a record therefore follows from its axis sizes, not from this number.
  EXPECT_EQ(length, 143768);
  // The explicit length is needed because the literal contains zero bytes, at which the string
  // would otherwise end.
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("LPRS\0\0\0\0", 8));

  T3DLut back;
  bool changed = false;
  int fired = 0;
  back.OnChange = [&](TLut*) { ++fired; };
  s.seekg(0);
  ASSERT_TRUE(back.LoadFromStream(s, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(back.Name, u"ab");
  EXPECT_EQ(0, std::memcmp(back.PlaneG, lut.PlaneG, 35937 * 4));
  EXPECT_EQ(s.tellg(), std::streampos(bytes.size()));
  s.seekg(0);
  ASSERT_TRUE(back.LoadFromStream(s, changed));
  // The flag was true before this call, so a load has to write it in both directions.
  EXPECT_FALSE(changed);

  lut.PlaneB[77] += 0.5f;
  std::stringstream s2;
  lut.PresetStream = std::make_unique<std::stringstream>(std::string("PRESET"));
  lut.SaveToStream(s2, true);
  s2.seekg(0);
  ASSERT_TRUE(back.LoadFromStream(s2, changed));
  EXPECT_TRUE(changed);
  ASSERT_TRUE(back.PresetStream);
  EXPECT_EQ(back.PresetStream->str(), "PRESET");
}

TEST(LutStream, EmptyNonCubicAndOlderVersions) {
  T3DLut empty;
  std::stringstream s;
  empty.SaveToStream(s, false);
  T3DLut back;
  Graded(back, 3);
  bool changed = false;
  s.seekg(0);
  ASSERT_TRUE(back.LoadFromStream(s, changed));
  // Loading an empty record must also drop the 27 nodes that the LUT held before.
  EXPECT_EQ(back.PlaneR, nullptr);
  EXPECT_EQ(back.NumLevels, 0);

  T3DLut hue;
  ASSERT_TRUE(hue.SetSize3(37, 5, 5));
  for (int i = 0; i < hue.NumPoints; ++i) hue.PlaneR[i] = float(i);
  std::stringstream h;
  hue.SaveToStream(h, false);
  h.seekg(0);
  ASSERT_TRUE(back.LoadFromStream(h, changed));
  // A level count of 0 marks unequal axes, whose sizes are then found in the separate fields. The
  // last of the 37 × 5 × 5 = 925 nodes is 924.
  EXPECT_EQ(back.NumLevels, 0);
  EXPECT_EQ(back.NumLevelsRH, 37);
  EXPECT_TRUE(back.WrapHue);
  EXPECT_EQ(back.PlaneR[924], 924.0f);

  // Version 2: the version field, no axis sizes, "LPRS" after the values.
  std::string v2 = "3DLB";
  Put32(v2, 8 * 4 + 20);
  Put32(v2, 2);
  Put32(v2, 2);
  Put32(v2, 0);  // empty name
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 3; ++c) {
      // Values are interleaved by node, so c = 2 is blue and node 7 ends with 7 × 3 + 2 = 23, as
      // checked below.
      const float v = float(i * 3 + c);
      v2.append(reinterpret_cast<const char*>(&v), 4);
    }
  v2 += "LPRS";
  Put32(v2, 0);
  // Version 1: length = N³ × 12 + 4, no version, no "LPRS"; another record follows directly.
  std::string v1 = "3DLB";
  Put32(v1, 8 * 12 + 4);
  Put32(v1, 2);
  Put32(v1, 0);
  for (int i = 0; i < 24; ++i) {
    const float v = float(100 + i);
    v1.append(reinterpret_cast<const char*>(&v), 4);
  }
  // Each load must stop exactly behind its own record, or the next one would not find its tag.
  std::stringstream old(v2 + v1 + "1DLB");
  ASSERT_TRUE(back.LoadFromStream(old, changed));
  EXPECT_EQ(back.NumLevels, 2);
  EXPECT_EQ(back.PlaneB[7], 23.0f);
  ASSERT_TRUE(back.LoadFromStream(old, changed));
  EXPECT_EQ(back.PlaneR[1], 103.0f);
  EXPECT_EQ(old.tellg(), std::streampos(v2.size() + v1.size()));

  MessageCapture capture;
  ASSERT_FALSE(back.LoadFromStream(old, changed));
  // A foreign tag is put back, so a loader for that kind can still read it from the same position.
  EXPECT_EQ(old.tellg(), std::streampos(v2.size() + v1.size()));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error loading T3DLUT from stream!"});
}

// Sizes from a record drive allocation only inside 1..256 per axis, and only when the stream
// holds the values they call for: anything else leaves a 2-level identity, never one at the
// record's sizes (256³ declared by 32 bytes would be 16.7 million nodes that saves write out).
TEST(LutStream, RefusedRecordsLeaveAnIdentity) {
  struct Case {
    const char* name;
    int32_t n;
    int32_t axes[3];
    // True when all axes lie in 1..256, so that the load fails only for want of values. It selects
    // the messages expected below.
    bool sizesValid;
  };
  for (const Case& c : {Case{"257 levels", 257, {257, 257, 257}, false},
                        Case{"huge", 100000, {100000, 100000, 100000}, false},
                        Case{"negative", -3, {-3, -3, -3}, false},
                        Case{"one axis empty", 0, {4, 0, 4}, false},
                        Case{"more than the stream holds", 200, {200, 200, 200}, true},
                        Case{"256 levels without values", 256, {256, 256, 256}, true},
                        Case{"non-cubic, cut short", 0, {37, 5, 5}, true},
                        Case{"an axis of one node, cut short", 0, {6, 1, 6}, true}}) {
    SCOPED_TRACE(c.name);
    const int32_t identity[3] = {2, 2, 2};
    std::string rec = "3DLB";
    Put32(rec, 20);
    Put32(rec, c.n);
    Put32(rec, 3);
    for (int32_t a : c.axes) Put32(rec, a);
    Put32(rec, 0);
    // Too little for any of the declared sizes: even 6 × 1 × 6 nodes need 432 bytes as a 3D LUT
    // and 144 as a mask.
    rec += std::string(64, '\0');
    std::stringstream s(rec);
    MessageCapture capture;
    T3DLut lut;
    bool changed = false;
    // A refused record still counts as loaded, since the identity takes its place.
    EXPECT_TRUE(lut.LoadFromStream(s, changed));
    EXPECT_TRUE(changed);
    std::vector<std::string> texts{"Exception in T3DLut.LoadFromStream 2"};
    if (!c.sizesValid) texts.insert(texts.begin(), "Exception in T3DLut.LoadFromStream 1");
    EXPECT_EQ(capture.Texts(), texts);
    // The sizes are asserted, not just expected, because the plane reads below rely on them. Node
    // 7 is white, and node 1 is one step along red, the fastest axis.
    ASSERT_EQ(lut.NumLevelsRH, identity[0]);
    ASSERT_EQ(lut.NumLevelsGS, identity[1]);
    ASSERT_EQ(lut.NumLevelsBL, identity[2]);
    const int last = identity[0] * identity[1] * identity[2] - 1;
    EXPECT_EQ(lut.PlaneR[1], 1.0f / float(identity[0] - 1));
    EXPECT_EQ(lut.PlaneG[last], 1.0f);
    EXPECT_EQ(lut.PlaneB[last], 1.0f);

    std::string mask = rec;
    mask[3] = 'A';
    Put32(mask, 0);  // the all-zero flag of version 4 (version 3 has none: the bytes are values)
    std::stringstream m(mask);
    capture.Clear();
    T3DLut maskLut;
    EXPECT_TRUE(maskLut.LoadFromStreamSingleChannel(m, changed));
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{c.sizesValid
                                                            ? "Exception in T3DLut.LoadFromStreamSingleChannel 2"
                                                            : "Exception in T3DLut.LoadFromStreamSingleChannel 3"});
    EXPECT_EQ(maskLut.NumLevelsRH, identity[0]);
    EXPECT_EQ(maskLut.NumLevelsBL, identity[2]);
  }
  // A count of 2^30 is refused and falls back to 16 levels, while 300 is accepted for a 1D LUT and
  // keeps its size; both end as an identity because the values are absent.
  for (const auto& [n, left] : {std::pair{1 << 30, 16}, {300, 300}}) {
    SCOPED_TRACE(n);
    std::string oneD = "1DLB";
    Put32(oneD, 20);
    Put32(oneD, n);
    Put32(oneD, 1);
    Put32(oneD, 0);
    std::stringstream s(oneD);
    MessageCapture capture;
    T1DLut lut;
    bool changed = false;
    EXPECT_TRUE(lut.LoadFromStream(s, changed));
    std::vector<std::string> texts{"Exception in T1DLut.LoadFromStream 2"};
    // The size message names T3DLut for a 1D LUT as well.
    if (left == 16) texts.insert(texts.begin(), "Exception in T3DLut.LoadFromStream 1");
    EXPECT_EQ(capture.Texts(), texts);
    ASSERT_EQ(lut.NumLevels, left);
    EXPECT_EQ(lut.PlaneG[left - 1], 1.0f);
    EXPECT_EQ(lut.PlaneB[1], 1.0f / float(left - 1));
  }
}

TEST(LutStream, SingleChannelRecord) {
  T3DLut mask;
  ASSERT_TRUE(mask.SetSize(5));
  std::stringstream zeros;
  mask.SaveToStreamSingleChannel(zeros);
  EXPECT_EQ(zeros.str().size(), size_t(4 * 7 + 4 + 4));  // flag 1, no values
  mask.PlaneR[17] = 0.75f;
  std::stringstream some;
  mask.SaveToStreamSingleChannel(some);
  // One value other than zero brings back the whole block of 125 floats.
  EXPECT_EQ(some.str().size(), size_t(4 * 7 + 4 + 4 + 125 * 4));

  T3DLut back;
  bool changed = false;
  some.seekg(0);
  ASSERT_TRUE(back.LoadFromStreamSingleChannel(some, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(back.PlaneR[17], 0.75f);
  EXPECT_EQ(back.PlaneG[17], 0.0f);
  zeros.seekg(0);
  ASSERT_TRUE(back.LoadFromStreamSingleChannel(zeros, changed));
  // The flag alone has to clear the 0.75 loaded before, though the record carries no values.
  EXPECT_TRUE(changed);
  EXPECT_EQ(back.PlaneR[17], 0.0f);

  // KeepContents skips the record's values and keeps the LUT.
  back.PlaneR[3] = 0.5f;
  back.KeepContents = true;
  std::stringstream two(some.str() + "NEXT");
  ASSERT_TRUE(back.LoadFromStreamSingleChannel(two, changed));
  EXPECT_EQ(back.PlaneR[3], 0.5f);
  // The record holds 0.75 here, so the 0 shows that its values were passed over.
  EXPECT_EQ(back.PlaneR[17], 0.0f);
  char next[4];
  two.read(next, 4);
  EXPECT_EQ(std::string(next, 4), "NEXT");
}

TEST(LutStream, OneDRecord) {
  T1DLut lut;
  ASSERT_TRUE(lut.SetSize(4));
  lut.SetDefault();
  lut.PlaneB[2] = 9.0f;
  lut.Name = u"c";
  std::stringstream s;
  lut.SaveToStream(s);
  // Four fields, the name length, one UTF-16 unit and 4 levels × 3 channels × 4 bytes: 70 in all,
  // with no closing tag.
  EXPECT_EQ(s.str().size(), size_t(16 + 4 + 2 + 48));
  T1DLut back;
  bool changed = false;
  // No seek is needed the first time, since writing does not move the stream's read position.
  ASSERT_TRUE(back.LoadFromStream(s, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(back.PlaneB[2], 9.0f);
  EXPECT_EQ(back.PlaneG[3], 1.0f);
  EXPECT_EQ(back.Name, u"c");
  s.seekg(0);
  ASSERT_TRUE(back.LoadFromStream(s, changed));
  EXPECT_FALSE(changed);
  std::stringstream other("3DLB....");
  MessageCapture capture;
  EXPECT_FALSE(back.LoadFromStream(other, changed));
  EXPECT_EQ(other.tellg(), std::streampos(0));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error loading T1DLUT from stream!"});
}

}  // namespace
}  // namespace chromlet
