/*
 * Pins down the UTF-16/UTF-8 conversions and the cutting of UTF-8 text to a byte limit. Expected
 * bytes are spelled out by hand before text is converted back, so matching errors in the two
 * directions cannot hide each other.
 */
#include "core/UnicodeText.h"

#include <gtest/gtest.h>

namespace chromlet {
namespace {

TEST(UnicodeText, RoundTripsAcrossPlanes) {
  const std::u16string wide = u"a\u00e9\u4e2d\U0001F600z";
  EXPECT_EQ(WideToUTF8(wide), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z");
  EXPECT_EQ(UTF8ToWide(WideToUTF8(wide)), wide);
}

TEST(UnicodeText, MalformedInputBecomesReplacement) {
  struct Case { const char* name; std::string utf8; std::u16string wide; };
  // Each undecodable byte becomes its own U+FFFD: the truncated E4 B8 gives two, the surrogate ED
  // A0 80 three.
  const Case cases[] = {
      {"truncated", "a\xe4\xb8", u"a\ufffd\ufffd"},
      {"overlong", "\xc0\xaf", u"\ufffd\ufffd"},
      {"stray continuation", "\x80x", u"\ufffdx"},
      {"encoded surrogate", "\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UTF8ToWide(c.utf8), c.wide);
  }
  EXPECT_EQ(WideToUTF8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

TEST(UnicodeText, CutUTF8KeepsWholeCharacters) {
  // max counts bytes: a limit of 3 would split the é in bytes 3 and 4, so only "ab" stays.
  struct Case { const char* name; std::string text; size_t max; std::string cut; };
  const Case cases[] = {
      {"short enough", "abc", 3, "abc"},
      {"plain cut", "abcdef", 4, "abcd"},
      {"inside a 2-byte character", "ab\xc3\xa9", 3, "ab"},
      {"after a 2-byte character", "ab\xc3\xa9z", 4, "ab\xc3\xa9"},
      {"inside a 4-byte character", "a\xf0\x9f\x98\x80", 4, "a"},
      {"nothing fits", "\xe4\xb8\xad", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CutUTF8(c.text, c.max), c.cut);
  }
}

}  // namespace
}  // namespace chromlet
