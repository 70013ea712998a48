// The component writer's bytes (type codes, shortest integers, text forms) and the reader's
// acceptance of every form, with truncated and forged input.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/ComponentStream.h"

namespace chromlet {
namespace {

// Takes ints so that bytes above 127 can be listed without a narrowing error; the cast keeps their
// low eight bits.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

// The values sit on both sides of each range limit. 127 fits a signed byte (type 2), 128 does not
// and becomes type 3 with the low byte first, 80 00; 32768 in turn needs type 4.
TEST(ComponentStream, IntegersTakeTheShortestType) {
  struct Case {
    int32_t value;
    std::string bytes;
  };
  const Case cases[] = {
      {0, Bytes({2, 0})},
      {127, Bytes({2, 0x7F})},
      {-128, Bytes({2, 0x80})},
      {128, Bytes({3, 0x80, 0})},
      {-129, Bytes({3, 0x7F, 0xFF})},
      {32767, Bytes({3, 0xFF, 0x7F})},
      {32768, Bytes({4, 0, 0x80, 0, 0})},
      {-32769, Bytes({4, 0xFF, 0x7F, 0xFF, 0xFF})},
      {INT32_MIN, Bytes({4, 0, 0, 0, 0x80})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::ostringstream out;
    TComponentWriter(out).WriteInteger(c.value);
    EXPECT_EQ(out.str(), c.bytes);
    std::istringstream in(c.bytes);
    // A start value that is in none of the cases, so a read that reports success without storing
    // anything is caught.
    int32_t back = 12345;
    EXPECT_TRUE(TComponentReader(in).ReadInteger(back));
    EXPECT_EQ(back, c.value);
  }
}

TEST(ComponentStream, BooleansAndTexts) {
  std::ostringstream out;
  TComponentWriter w(out);
  w.WriteBoolean(false);
  w.WriteBoolean(true);
  // Zero UTF-8 bytes are not fewer than zero, so the empty text takes the UTF-16 form with a count
  // of 0.
  w.WriteString(u"");
  w.WriteString(u"Grid");
  w.WriteString(u"Grün");            // UTF-8 5 bytes < 8: the UTF-8 form
  w.WriteString(u"\u00e9");          // UTF-8 2 bytes, not < 2: UTF-16
  w.WriteString(u"\u4e2d\u6587");    // 6 bytes, not < 4: UTF-16
  // The count after 0x12 is in UTF-16 units (1 for E9 00), the one after 0x14 in bytes (5 for four
  // characters). Plain ASCII takes type 6 with a one-byte length.
  EXPECT_EQ(out.str(), Bytes({8, 9, 0x12, 0, 0, 0, 0, 6, 4, 'G', 'r', 'i', 'd', 0x14, 5, 0, 0, 0, 'G', 'r', 0xC3,
                              0xBC, 'n', 0x12, 1, 0, 0, 0, 0xE9, 0, 0x12, 2, 0, 0, 0, 0x2D, 0x4E, 0x87, 0x65}));
  std::istringstream in(out.str());
  TComponentReader r(in);
  // Both start as the opposite of what the stream holds, so an untouched variable shows.
  bool b1 = true, b2 = false;
  std::u16string t[5];
  ASSERT_TRUE(r.ReadBoolean(b1) && r.ReadBoolean(b2));
  EXPECT_FALSE(b1);
  EXPECT_TRUE(b2);
  for (auto& s : t) ASSERT_TRUE(r.ReadString(s));
  EXPECT_EQ(t[0], u"");
  EXPECT_EQ(t[1], u"Grid");
  EXPECT_EQ(t[2], u"Grün");
  EXPECT_EQ(t[3], u"\u00e9");
  EXPECT_EQ(t[4], u"\u4e2d\u6587");
}

TEST(ComponentStream, LongAsciiTextTakesTheLongForm) {
  const std::u16string text(300, u'a');
  std::ostringstream out;
  TComponentWriter(out).WriteString(text);
  ASSERT_EQ(out.str().size(), 5u + 300u);
  // 300 is 0x12C, too large for the one length byte of type 6, so type 0x0C follows with a
  // four-byte length, low byte first: 2C 01 00 00.
  EXPECT_EQ(out.str().substr(0, 5), Bytes({0x0C, 0x2C, 1, 0, 0}));
  std::istringstream in(out.str());
  std::u16string back;
  ASSERT_TRUE(TComponentReader(in).ReadString(back));
  EXPECT_EQ(back, text);
}

TEST(ComponentStream, EightBitTextIsUTF8ElseLatin1) {
  // C3 A9 is valid UTF-8 for one character. In the second text E9 would open a longer UTF-8
  // sequence but the text ends there, so each byte is read as Latin-1.
  std::istringstream in(Bytes({6, 2, 0xC3, 0xA9, 6, 2, 'a', 0xE9}));
  TComponentReader r(in);
  std::u16string a, b;
  ASSERT_TRUE(r.ReadString(a) && r.ReadString(b));
  EXPECT_EQ(a, u"\u00e9");
  EXPECT_EQ(b, u"a\u00e9");
}

TEST(ComponentStream, RefusesWrongTypesAndTruncatedValues) {
  // No input at all, two integers cut short, and two types that are not integers. A refused read
  // must leave the caller's value as it was.
  for (const std::string& input : {Bytes({}), Bytes({3, 1}), Bytes({4, 1, 2, 3}), Bytes({7, 1}), Bytes({8})}) {
    SCOPED_TRACE(input.size());
    std::istringstream in(input);
    int32_t v = 77;
    EXPECT_FALSE(TComponentReader(in).ReadInteger(v));
    EXPECT_EQ(v, 77);
  }
  // Counts larger than the data that follows, up to 0xFFFFFFFF, have to end in a refusal with the
  // old text kept; the last input is an integer, not a text.
  for (const std::string& input :
       {Bytes({}), Bytes({0x12, 5, 0, 0, 0, 'a', 0}), Bytes({0x12, 0xFF, 0xFF, 0xFF, 0x7F}),
        Bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}), Bytes({6, 3, 'a'}), Bytes({2, 1})}) {
    SCOPED_TRACE(input.size());
    std::istringstream in(input);
    std::u16string s = u"keep";
    EXPECT_FALSE(TComponentReader(in).ReadString(s));
    EXPECT_EQ(s, u"keep");
  }
  std::istringstream boolIn(Bytes({2, 1}));
  bool b = true;
  EXPECT_FALSE(TComponentReader(boolIn).ReadBoolean(b));
  EXPECT_TRUE(b);
}

TEST(ComponentStream, RemainingBytes) {
  std::istringstream in("abcdef");
  TComponentReader r(in);
  char two[2];
  ASSERT_TRUE(r.Read(two, 2));
  EXPECT_EQ(r.Remaining(), 4);
}

}  // namespace
}  // namespace chromlet
