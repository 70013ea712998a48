#include "core/TextParsing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "tests/core/TempFolder.h"

namespace chromlet {
namespace {

TEST(TextParsing, ValuesAfterKeys) {
  struct Case { const char* name; std::string got; const char* want; };
  // The helpers differ in what ends a value. GetWordAfter skips leading blanks and stops at a
  // blank or &, GetTextAfter keeps inner blanks up to <, and GetAttributeNumber takes sign, digits
  // and point but no exponent. GetJSONValue ends at a comma or quote, so the last member keeps its
  // closing brace. A doubled backslash vanishes in GetEscapedTextAfter but becomes a single one in
  // GetJSONString. GetNthWord counts from 1.
  const Case cases[] = {
      {"word", GetWordAfter("a= 12 b", "a="), "12"},
      {"word absent", GetWordAfter("a= 12 b", "c="), ""},
      {"word stops at &", GetWordAfter("x=ab&c", "x="), "ab"},
      {"text keeps blanks", GetTextAfter("k=  one two<x", "k="), "one two"},
      {"line", GetLineAfter("k= one two\r\nnext", "k="), "one two"},
      {"attribute number", GetAttributeNumber("<grid colcount=\"17\">", "colcount=\""), "17"},
      {"attribute stops at e", GetAttributeNumber("v=\"-0.5e3\"", "v=\""), "-0.5"},
      {"escaped quote copied", GetEscapedTextAfter("n=\"a\\\"b\"", "n=\""), "a\"b"},
      {"escaped stops", GetEscapedTextAfter("n=a'b", "n="), "a"},
      {"escaped backslash dropped", GetEscapedTextAfter("n=a\\\\b", "n="), "ab"},
      {"json member name with escaped quote", GetJSONString("{\"name\":\"a\\\"b\"}", "name"), "a\"b"},
      {"json keeps \\u", GetJSONString("{\"t\":\"caf\\u00e9\"}", "t"), "caf\\u00e9"},
      {"json escaped backslash", GetJSONString("{\"p\":\"a\\\\b\"}", "p"), "a\\b"},
      {"json value number", GetJSONValue("{\"n\":12,\"m\":3}", "n"), "12"},
      {"json value last", GetJSONValue("{\"n\":12,\"m\":3}", "m"), "3}"},
      {"json value string", GetJSONValue("{\"s\":\"abc\",\"n\":1}", "s"), "abc"},
      {"nth word", GetNthWord("one two three", 2), "two"},
      {"nth word after LF", GetNthWord("one\ntwo", 2), ""},
      {"nth word zero", GetNthWord("one", 0), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  // The key is found whatever its case, and the blanks after it are skipped.
  EXPECT_EQ(GetLineAfterW(u"Title: X\nSIZE:  3 4\r\n", u"size:"), u"3 4");
  EXPECT_FLOAT_EQ(GetFloatAfter("gamma= 2.2x", "gamma="), 2.2f);
  // An absent key gives 0, which a caller cannot tell from a 0 in the text.
  EXPECT_FLOAT_EQ(GetFloatAfter("gamma=2.2", "beta="), 0.0f);
  std::string out = "old";
  // The old content of out is replaced, not added to.
  GetElement("<a>1</a>", "a", true, out);
  EXPECT_EQ(out, "1");
}

TEST(TextParsing, SeparatorsAndCounts) {
  // The cut is at the first separator, so the second = stays in the value. Without a separator the
  // whole text comes back.
  EXPECT_EQ(GetTextAfterSeparator("key=value=x", "="), "value=x");
  EXPECT_EQ(GetTextAfterSeparator("none", "="), "none");
  EXPECT_EQ(GetTextBeforeSeparator("key=value", "="), "key");
  EXPECT_EQ(DeleteThroughSeparator("/NAME:value", ":"), "value");
  EXPECT_EQ(DeleteFromSeparator("a;b", "|"), "a;b");
  EXPECT_EQ(FindLineContaining({"abc", "xbz", "b"}, "b"), "abc");
  EXPECT_EQ(FindLineContaining({"abc"}, "B"), "");
  EXPECT_TRUE(MatchAt("hello", 1, "ell"));
  // From index 3 only "lo" is left, so the pattern runs past the end and must not match.
  EXPECT_FALSE(MatchAt("hello", 3, "lox"));
  // A start beyond the end fails even for an empty pattern.
  EXPECT_FALSE(MatchAt("hello", 9, ""));
  EXPECT_EQ(CountChar("a,b,,c", ','), 3);
  EXPECT_EQ(RemoveChar("a,b,,c", ','), "abc");
  // This form fills only the first marker, and the %s inside the value is not searched again.
  EXPECT_EQ(FillPlaceholder("file %s of %s", "%s", "a%sb"), "file a%sb of %s");
  EXPECT_EQ(FillPlaceholder("no marker", "%d", "7"), "no marker");
}

TEST(TextParsing, PlaceholdersFillInOnePass) {
  struct Case {
    const char* name;
    std::string_view text;
    // After marker and value come two flags: fill each occurrence, and ignore case. Left out, they
    // mean that each occurrence is filled and case counts, as the rows with #x and #f show.
    std::vector<TPlaceholder> placeholders;
    std::string_view filled;
  };
  // Markers are looked up in one pass over the original text. Replacing them one after another
  // would turn "#b #a" into "#b #b" and then "#a #a" instead of swapping them. Where several
  // markers fit, the longest is taken, so #size does not eat the start of #size2.
  const Case cases[] = {
      {"a value is not searched again", "save #filename, then drop #flagfile",
       {{"#filename", "x #flagfile.tif", true, true}, {"#flagfile", "/tmp/flag", true, true}},
       "save x #flagfile.tif, then drop /tmp/flag"},
      {"the order of the list does not matter", "#b #a",
       {{"#a", "#b"}, {"#b", "#a"}}, "#a #b"},
      {"every, and case ignored", "#F #f #F", {{"#f", "1", true, true}}, "1 1 1"},
      {"case kept", "#F #f", {{"#f", "1"}}, "#F 1"},
      {"first only", "#n #n #n", {{"#n", "1", false}}, "1 #n #n"},
      {"the longest marker wins", "#size #size2 #size3 #size2",
       {{"#size", "A", false}, {"#size2", "B", false}, {"#size3", "C", false}},
       "A B C #size2"},
      {"markers at the ends, empty value", "#x middle #x", {{"#x", ""}}, " middle "},
      {"a cut marker stays", "ends with #fil", {{"#filename", "x"}}, "ends with #fil"},
      {"empty markers are ignored", "abc", {{"", "x"}}, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FillPlaceholder(c.text, c.placeholders), c.filled);
  }
}

TEST(TextParsing, Elements) {
  const std::string nested = "x<grid colcount=\"2\"><grid>in</grid><p>1</p></grid><grid>second</grid>";
  // The inner grid's end tag must not close the outer one, so nested tags of the same name have to
  // be counted.
  EXPECT_EQ(GetElement(nested, "grid", false), "<grid colcount=\"2\"><grid>in</grid><p>1</p></grid>");
  EXPECT_EQ(GetElement(nested, "grid", true), "<grid>in</grid><p>1</p>");
  EXPECT_EQ(GetElement(nested, "none", false), "");
  // Without an end tag the element runs to the end of the text.
  EXPECT_EQ(GetElement("<a>unclosed", "a", false), "<a>unclosed");
  const std::string points = "<pointx>1</pointx><pointx>2</pointx><pointx>3</pointx>";
  // Indexes count from 0, so 3 is one past the last of the three elements.
  EXPECT_EQ(GetIndexedElement(points, "pointx", 2), "<pointx>3</pointx>");
  EXPECT_EQ(GetIndexedElement(points, "pointx", 0), "<pointx>1</pointx>");
  EXPECT_EQ(GetIndexedElement(points, "pointx", 3), "");
  EXPECT_EQ(XMLGetHeader("<grid colcount=\"3\"><x/></grid>", true), "grid colcount=\"3\"");
  EXPECT_EQ(XMLGetHeader("<grid colcount=\"3\"><x/></grid>", false), "grid");
  EXPECT_EQ(XMLGetHeader("<grid><x/></grid>", false), "grid");
  // A header needs both of its brackets; here the closing one is missing, in the next line the
  // opening one.
  EXPECT_EQ(XMLGetHeader("<g", false), "");
  EXPECT_EQ(XMLGetHeader("grid>", false), "");
  EXPECT_EQ(StripOuterTags("<a b=\"1\">text</a>"), "text");
  EXPECT_EQ(StripOuterTags("<a><b>x</b></a>"), "<b>x</b>");
  EXPECT_EQ(StripOuterTags("plain"), "p");
}

TEST(TextParsing, UnescapeJSON) {
  EXPECT_EQ(UnescapeJSONString("caf\\u00e9 \\\\ \\n"), u"caf\u00e9 \\ \\n");
  // Two escapes form one surrogate pair: D83D and DE00 are the UTF-16 units of U+1F600.
  EXPECT_EQ(UnescapeJSONString("\\ud83d\\ude00"), u"\U0001F600");
  EXPECT_EQ(UnescapeJSONString("\\u00zz"), u"\\u00zz");
  EXPECT_EQ(UnescapeJSONString("\xc3\xa9"), u"\u00e9");  // UTF-8 text stays what it says
  std::string error;
  // A lone backslash at the end discards the text read so far, so the error string is what tells
  // this from empty input.
  EXPECT_EQ(UnescapeJSONString("abc\\", &error), u"");
  EXPECT_EQ(error, "Unexpected end of string");
  EXPECT_EQ(UnescapeAndNormalize("e\\u0301"), "\xc3\xa9");
  const std::string json = "{\"title\":\"Caf\\u00e9\"}";
  EXPECT_EQ(UnescapeAndNormalize(GetJSONString(json, "title")), "Caf\xc3\xa9");
}

TEST(TextParsing, NormalizeNFCCases) {
  struct Case { const char* name; std::u16string in; std::u16string want; };
  // NFC splits characters, sorts marks by combining class and then composes. U+0323 has class 220
  // and U+0302 has 230, so both orders end at U+1EAD. Hangul is arithmetic: the final U+11A8 adds
  // 1 to AC00. U+0958 and U+1D15E are excluded from composition and stay split, so a result can be
  // longer than its input.
  const Case cases[] = {
      {"composes", u"e\u0301", u"\u00e9"},
      {"keeps composed", u"\u00e9", u"\u00e9"},
      {"lengthening singleton", u"\u0958", u"\u0915\u093C"},  // an excluded composite grows
      {"angstrom singleton", u"\u212B", u"\u00C5"},
      {"reorders marks", u"a\u0323\u0302", u"\u1EAD"},
      {"reorders then composes", u"a\u0302\u0323", u"\u1EAD"},
      {"blocked mark", u"a\u0301\u0301", u"\u00e1\u0301"},
      {"greek", u"\u03B1\u0301", u"\u03AC"},
      {"cyrillic", u"\u0435\u0308", u"\u0451"},
      {"hangul LV", u"\u1100\u1161", u"\uAC00"},
      {"hangul LVT", u"\u1100\u1161\u11A8", u"\uAC01"},
      {"leading mark", u"\u0301a", u"\u0301a"},
      {"astral", u"\U0001D15E", u"\U0001D157\U0001D165"},
      {"empty", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizeNFC(c.in), c.want);
  }
}

// Python's own normaliser reads the same texts: a second implementation to compare with.
TEST(TextParsing, NormalizeNFCAgreesWithPython) {
  if (std::system("/usr/bin/python3 -c 'import unicodedata' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  // The standard fixes the sequence mt19937 gives for a seed, and the remainder is used instead of
  // a distribution, so the texts are the same in each run.
  std::mt19937 random(11);
  // Letters, marks of different classes, Hangul parts and characters that decompose are mixed, so
  // that random strings call for reordering as well as composing.
  const char32_t pool[] = {u'a', u'e', u'o', u'A', 0x0300, 0x0301, 0x0302, 0x0308, 0x0323, 0x0327, 0x0345,
                           0x03B1, 0x03B7, 0x03C9, 0x0313, 0x0342, 0x0435, 0x0438, 0x0306, 0x1100, 0x1161,
                           0x11A8, 0xAC00, 0x00C5, 0x212B, 0x1E0A, 0x0958, 0x093C, 0x0915, 0x05D1, 0x05BC,
                           0x0F73, 0x0F71, 0x0F72, 0x3099, 0x304B, 0x1D157, 0x1D165, 0x2126, 0x00E9};
  std::vector<std::u16string> texts;
  for (int n = 0; n < 400; ++n) {
    std::u32string text;
    const int length = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < length; ++k) text += pool[random() % std::size(pool)];
    std::u16string wide;
    for (char32_t c : text) {
      if (c >= 0x10000) {
        // For U+1D157 the offset is D157: its upper bits, 34, give D834 and its lower ten bits,
        // 157, give DD57.
        wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        wide += static_cast<char16_t>(c);
      }
    }
    texts.push_back(wide);
  }
  testing::TempFolder folder;
  std::string input;
  // The pool holds no line break, so each text stays on one line and results can be matched by
  // position.
  for (const auto& t : texts) input += WideToUTF8(t) + "\n";
  ASSERT_TRUE(SaveStringToFile(folder.File("in.txt"), input));
  // The input ends in a line break, so split leaves an empty last piece, which [:-1] removes.
  const std::string command = "/usr/bin/python3 -c \"import sys,unicodedata;"
                              "d=open(sys.argv[1],encoding='utf-8').read().split('\\n')[:-1];"
                              "open(sys.argv[2],'w',encoding='utf-8').write(''.join(unicodedata.normalize('NFC',x)+'\\n' for x in d))\" '" +
                              folder.File("in.txt") + "' '" + folder.File("out.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string output;
  ASSERT_TRUE(LoadFileToString(folder.File("out.txt"), output));
  size_t start = 0;
  for (const auto& t : texts) {
    const size_t end = output.find('\n', start);
    // Ends the test if Python wrote too few lines; npos + 1 would wrap to 0 and start again at the
    // first line.
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(WideToUTF8(NormalizeNFC(t)), output.substr(start, end - start)) << WideToUTF8(t);
    start = end + 1;
  }
}

}  // namespace
}  // namespace chromlet
