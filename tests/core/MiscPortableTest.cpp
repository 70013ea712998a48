/*
 * Pins down the exact results of the portable helpers: number and text formatting, lenient
 * parsing, field and path handling, files, binary streams, the command line, the trash and opening
 * a target with the desktop. Most tests are tables or single calls with literal results, so a
 * changed rounding, sign or separator rule shows up at once. Tests that touch the disk work in a
 * temporary folder of their own. Those that change the locale, environment variables or a global
 * procedure save or clear that state, since it is shared by the whole process and would alter
 * later tests.
 */
#include "core/MiscPortable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/UnicodeText.h"
#include "tests/core/TempFolder.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

TEST(MiscPortable, FixedDecimalText) {
  struct Case { const char* name; std::string got; const char* want; };
  // Rounding works on the exact single value: 1.25 is a true tie and goes to the even 1.2, while
  // 0.05f lies just above 0.05 and gives 0.1. A negative value that rounds to zero loses its
  // minus. The signed forms differ there: one decimal gives "+0.0", two decimals give "0.00"
  // without a sign. From 1e8 on the single-precision forms drop the decimals.
  const Case cases[] = {
      {"dec1 tie to even", FloatToStrDec1(1.25f), "1.2"},
      {"dec1 single 0.05", FloatToStrDec1(0.05f), "0.1"},
      {"dec1 negative", FloatToStrDec1(-0.5f), "-0.5"},
      {"dec1 negative to zero", FloatToStrDec1(-0.04f), "0.0"},
      {"dec1 signed zero", FloatToStrSignedDec1(0.0f), "+0.0"},
      {"dec1 signed rounded to zero", FloatToStrSignedDec1(-0.04f), "+0.0"},
      {"dec1 signed negative", FloatToStrSignedDec1(-12.5f), "-12.5"},
      {"dec2 large fixed", FloatToStrDec2(30000000.0f), "30000000.00"},
      {"dec2 general from 1e8", FloatToStrDec2(1e8f), "100000000"},
      {"dec2 general large", FloatToStrDec2(123456789.0f), "123456792"},
      {"dec2 small negative", FloatToStrDec2(-0.004f), "0.00"},
      {"dec2 signed zero", FloatToStrSignedDec2(0.0f), "+0.00"},
      {"dec2 signed small negative", FloatToStrSignedDec2(-0.001f), "0.00"},
      {"dec2 signed positive", FloatToStrSignedDec2(1.5f), "+1.50"},
      {"dec3", FloatToStrDec3(-2.5f), "-2.500"},
      {"dec3 general", FloatToStrDec3(-2.5e8f), "-250000000"},
      {"dec4", FloatToStrDec4(0.12345f), "0.1235"},
      {"dec5", FloatToStrDec5(1.0f), "1.00000"},
      {"dec6 double", FloatToStrDec6(3000.25), "3000.250000"},
      {"dec8 double", FloatToStrDec8(-1.5), "-1.50000000"},
      {"dec4 infinity does not crash", FloatToStrDec4(std::numeric_limits<float>::infinity()), "INF"},
      {"dec6 huge falls back", FloatToStrDec6(1e300), "1E300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

// Number text must not follow the user's decimal comma. glibc finds locales through LOCPATH,
// so a comma locale compiled into the test's folder serves when none is installed.
TEST(MiscPortable, NumberTextIgnoresCommaLocale) {
  testing::TempFolder folder;
  const char* saved = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the text behind the pointer.
  const std::string savedLocale = saved ? saved : "C";
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
  bool comma = false;
  for (const char* name : names)
    if (std::setlocale(LC_ALL, name) != nullptr) {
      comma = true;
      break;
    }
  // Builds a German locale in the test's folder when none could be set. Both commands are
  // silenced, and a failure only leads to the skip below.
  if (!comma && std::system("command -v localedef >/dev/null 2>&1") == 0) {
    const std::string command = "localedef -i de_DE -f UTF-8 '" + folder.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      setenv("LOCPATH", folder.Path().c_str(), 1);
      comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
  }
  // Looks at the decimal point itself, since a locale name that is accepted does not prove a
  // comma.
  if (!comma || std::localeconv()->decimal_point[0] != ',') {
    // The restore is done here as well, because the skip leaves the function at once.
    std::setlocale(LC_ALL, savedLocale.c_str());
    unsetenv("LOCPATH");
    GTEST_SKIP() << "no locale with a decimal comma";
  }
  // Covers both the fixed form and the form without decimals used for large values, as each could
  // pick up the comma separately.
  EXPECT_EQ(FloatToStrDec2(3.25f), "3.25");
  EXPECT_EQ(FloatToStrDec2(2.5e8f), "250000000");
  EXPECT_EQ(FloatToStrDec3(1.5e9f), "1500000000");
  EXPECT_EQ(FloatToStrGeneral(0.5), "0.5");
  EXPECT_EQ(FloatToStrDec6(-0.125), "-0.125000");
  EXPECT_DOUBLE_EQ(StrToFloatLenient("1.5"), 1.5);
  // Parsing stops at the comma even though this locale uses it as the decimal sign.
  EXPECT_DOUBLE_EQ(StrToFloatLenient("1,5"), 1.0);
  std::setlocale(LC_ALL, savedLocale.c_str());
  unsetenv("LOCPATH");
}

TEST(MiscPortable, LenientNumbers) {
  struct Case { const char* text; double value; };
  // The longest valid number at the start counts and the rest is ignored: "1e" has no exponent
  // digits and reads as 1. Text without a number and values beyond the double range, such as
  // 1e999, give 0.
  const Case floats[] = {{"12abc", 12},   {"1.5 mm", 1.5}, {"abc", 0},     {"1,5", 1},
                         {"  -2.5e2x", -250}, {"1e", 1},    {"+.5", 0.5},   {"-0.5e3", -500},
                         {"", 0},        {".", 0},        {"1e999", 0},   {"\t7", 7}};
  for (const auto& c : floats) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(StrToFloatLenient(c.text), c.value);
  }
  struct IntCase { const char* text; int32_t value; };
  // $, 0x and X introduce hexadecimal digits, so "X1g" stops at the g and gives 1. A value too
  // large for 32 bits does not wrap around: eleven nines come back as nine nines. The lowest value
  // is written as a subtraction because 2147483648 does not fit an int.
  const IntCase ints[] = {{"12abc", 12},       {" -7", -7},         {"$1F", 31},        {"0x10", 16},
                          {"X1g", 1},          {"abc", 0},          {"2147483647", 2147483647},
                          {"-2147483648", -2147483647 - 1},         {"99999999999", 999999999},
                          {"1.9", 1}};
  for (const auto& c : ints) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToIntLenient(c.text), c.value);
  }
}

TEST(MiscPortable, IntegerAndSmallText) {
  EXPECT_EQ(IntToStrZeroPadded(5, 3), "005");
  // The width counts digits only; the minus sign comes on top.
  EXPECT_EQ(IntToStrZeroPadded(-5, 3), "-005");
  EXPECT_EQ(IntToStrZeroPadded(12345, 3), "12345");
  // The lowest 64-bit value has no positive counterpart, so code that simply negates it before
  // printing would fail here.
  EXPECT_EQ(Int64ToStrZeroPadded(std::numeric_limits<int64_t>::min(), 1), "-9223372036854775808");
  EXPECT_EQ(IntToStrPadded3(-5), " -5");
  EXPECT_EQ(IntToStrPadded3(1234), "1234");
  // Zero gets a blank in place of a sign here, while the three-wide form below writes "+0".
  EXPECT_EQ(IntToStrSigned(0), " 0");
  EXPECT_EQ(IntToStrSigned(7), "+7");
  EXPECT_EQ(IntToStrSigned(-7), "-7");
  EXPECT_EQ(IntToStrSigned3(5), " +5");
  EXPECT_EQ(IntToStrSigned3(0), " +0");
  EXPECT_EQ(IntToStrSigned3(-12), "-12");
  // A trailing H is accepted, but any other wrong character makes the whole result 0 instead of
  // ending the number.
  EXPECT_EQ(HexToInt64("1fH"), 31);
  EXPECT_EQ(HexToInt64("1G"), 0);
  EXPECT_EQ(HexToInt64(""), 0);
  // Sixteen F digits set all 64 bits, which is -1 as a signed value.
  EXPECT_EQ(HexToInt64("FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(BoolToText(true), "True");
  EXPECT_EQ(BoolToOnOff(false), "Off");
  EXPECT_EQ(MedianOf5(5, 1, 4, 1, 3), 3);
  EXPECT_EQ(ClampByte(-3), 0);
  EXPECT_EQ(ClampByte(300), 255);
  EXPECT_EQ(OneIfZero(0), 1);
  EXPECT_FLOAT_EQ(MaxFloat10(1, 2, 3, 4, 5, 6, 7, 8, 9, -1), 9);
  EXPECT_FLOAT_EQ(MinFloat6(1, 2, -3, 4, 5, 6), -3);
}

TEST(MiscPortable, MedianOf5MatchesSortOnAllOrders) {
  // Every arrangement of values with ties: the network must pick the third smallest.
  int values[5];
  // Each code is read as five digits in base 5, which gives all 5^5 = 3125 arrangements of the
  // values 0 to 4. Code 7, for example, gives 2, 1, 0, 0, 0 with the median 0.
  for (int code = 0; code < 3125; ++code) {
    int rest = code;
    for (int& v : values) {
      v = rest % 5;
      rest /= 5;
    }
    int sorted[5];
    std::copy(values, values + 5, sorted);
    std::sort(sorted, sorted + 5);
    ASSERT_EQ(MedianOf5(values[0], values[1], values[2], values[3], values[4]), sorted[2]) << code;
  }
}

TEST(MiscPortable, Decibels) {
  // Zero has no logarithm, so the result is held at a floor of -200.
  EXPECT_FLOAT_EQ(LinearToDecibels(0), -200);
  EXPECT_FLOAT_EQ(LinearToDecibels(1), 0);
  // 20 * log10(0.001) = -60.
  EXPECT_NEAR(LinearToDecibels(0.001f), -60, 1e-4);
  // The formula alone would give about -180; below the threshold the floor applies instead.
  EXPECT_FLOAT_EQ(LinearToDecibels(1e-9f), -200);  // the nearest single lies below 1e-9
}

TEST(MiscPortable, FieldsAndTrimming) {
  // An index past the end gives the last field for commas, semicolons and blanks, but an empty
  // text for pipes. Callers may rely on either.
  EXPECT_EQ(GetCommaField("a,b,c", 5), "c");
  EXPECT_EQ(GetCommaField("a,b,c", 1), "b");
  EXPECT_EQ(GetPipeField("a|b|c", 5), "");
  EXPECT_EQ(GetPipeField("a|b|c", 2), "c");
  EXPECT_EQ(GetSemicolonFieldW(u"x;y", 3), u"y");
  EXPECT_EQ(GetTabFieldW(u"x\ty\tz", 1), u"y");
  // An empty text still holds one field, an empty one.
  EXPECT_EQ(CountSemicolonFields(""), 1);
  // The empty text after the last line break counts as a line here, unlike in a count of finished
  // lines.
  EXPECT_EQ(CountTextLines("a\nb\n"), 3);
  // A run of blanks and tabs is one separator, yet a leading blank still opens an empty field 0,
  // as the third check below shows.
  EXPECT_EQ(CountSpaceFields("a \t  b c"), 3);
  EXPECT_EQ(GetSpaceField("a \t  b c", 1), "b");
  EXPECT_EQ(GetSpaceField(" a b", 0), "");
  EXPECT_EQ(GetSpaceField("a b", 9), "b");
  EXPECT_EQ(IndexOfSpaceField("one  two three", "three"), 2);
  EXPECT_EQ(IndexOfSemicolonField("a;b;c", "b"), 1);
  EXPECT_EQ(IndexOfSemicolonField("a;b;c", "B"), -1);
  EXPECT_EQ(IndexOfSemicolonField("", "a"), -1);
  const std::vector<std::string> lines = {"Title x", "GAMMA\t2.2 rest", "gamma 1.0"};
  // The keyword is compared without regard to case, the first matching line wins, and the value
  // ends at the next blank: 2.2, not "2.2 rest" or 1.0.
  EXPECT_EQ(GetKeywordValue(lines, "gamma"), "2.2");
  EXPECT_EQ(GetKeywordValue(lines, "none"), "");
  std::string text = " \t x \t";
  TrimLeftSpacesTabs(text);
  EXPECT_EQ(text, "x \t");
  EXPECT_EQ(TrimSpacesTabs(" \tx y\t "), "x y");
  std::string crlf = "line\r\n\r\n";
  TrimRightCRLF(crlf);
  EXPECT_EQ(crlf, "line");
  // Positions start at 1, so 0 means not found, and an empty search text is never found.
  EXPECT_EQ(PosW(u"", u"abc"), 0);
  EXPECT_EQ(PosW(u"c", u"abc"), 3);
  EXPECT_EQ(WideStringReplace(u"aXbXc", u"X", u"--", true), u"a--b--c");
  // The last argument chooses between replacing every match and only the first.
  EXPECT_EQ(WideStringReplace(u"aXbXc", u"X", u"--", false), u"a--bXc");
  // An empty search text leaves the text as it is; it would otherwise match everywhere.
  EXPECT_EQ(WideStringReplace(u"abc", u"", u"z", true), u"abc");
  // The number in brackets counts UTF-16 units, followed by four hex digits for each.
  EXPECT_EQ(WideStringToHexDump(u"A\u00e9"), "(2) 0041 00E9");
}

TEST(MiscPortable, PathText) {
  // A forward slash is added despite the name. A separator of either kind at the end is kept, and
  // an empty path stays empty so that it does not turn into the root folder.
  EXPECT_EQ(IncludeTrailingBackslash("a"), "a/");
  EXPECT_EQ(IncludeTrailingBackslash("a\\"), "a\\");
  EXPECT_EQ(IncludeTrailingBackslash(""), "");
  EXPECT_EQ(ExcludeTrailingBackslash("a/"), "a");
  // The root keeps its slash, since removing it would leave no path at all.
  EXPECT_EQ(ExcludeTrailingBackslash("/"), "/");
  // A name that starts with its only dot has no extension, as with .profile below.
  EXPECT_EQ(RemoveFileExt(".txt"), ".txt");
  EXPECT_EQ(RemoveFileExt("a.jpeg"), "a");
  EXPECT_EQ(RemoveFileExt("a.jpg"), "a");
  EXPECT_EQ(RemoveFileExt("name"), "name");
  EXPECT_EQ(RemoveFileExtTrimW(u"look.cube  "), u"look");
  // A blank after the dot means that this is not an extension.
  EXPECT_EQ(RemoveFileExtTrimW(u"a. bc"), u"a. bc");
  // Only a dot in the file name counts; the one in the folder x.y is passed over.
  EXPECT_EQ(InsertBeforeExtW(u"/x.y/photo.tif", u"_lut"), u"/x.y/photo_lut.tif");
  EXPECT_EQ(InsertBeforeExtW(u"/x.y/photo", u"_lut"), u"/x.y/photo_lut");
  EXPECT_EQ(InsertBeforeExtW(u"/home/.profile", u"_b"), u"/home/.profile_b");
  EXPECT_EQ(ExtractFilePathW(u"/a/b.txt"), u"/a/");
  EXPECT_EQ(ExtractFilePathW(u"C:\\x\\y.txt"), u"C:\\x\\");
  EXPECT_EQ(ExtractFileNameW(u"dir\\name.cube"), u"name.cube");
  EXPECT_EQ(ExtractFileNameW(u"plain"), u"plain");
  std::string doubled = "a\\\\b//c\\/d/\\e///f";
  RemoveDoubledSlashes(doubled);
  EXPECT_EQ(doubled, "a\\b/c/d\\e/f");
  std::u16string wide = u"a\\\\\\b//c";
  RemoveDoubledSlashesW(wide);
  EXPECT_EQ(wide, u"a\\b/c");
  EXPECT_EQ(CollapseBackslashesW(u"a\\\\\\\\b\\\\c"), u"a\\b\\c");
  std::u16string mixed = u"a\\b/c";
  SlashesToBackslashesW(mixed);
  // The result has forward slashes throughout, whatever the name says.
  EXPECT_EQ(mixed, u"a/b/c");
}

TEST(MiscPortable, AnglesAndURL) {
  constexpr float kPi = 3.14159265f;
  EXPECT_NEAR(AngleDifference(0.1f, 0.3f), 0.2f, 1e-6);
  // The raw difference is -6; adding a full turn gives about 0.283, the short way round.
  EXPECT_NEAR(AngleDifference(3.0f, -3.0f), -6.0f + 2 * kPi, 1e-5);
  EXPECT_TRUE(IsAngleBetween(0.5f, 0.0f, 1.0f));
  // The upper bound is not part of the range.
  EXPECT_FALSE(IsAngleBetween(1.0f, 0.0f, 1.0f));
  // The angle is a full turn above -0.1 and has to be treated as the same direction.
  EXPECT_TRUE(IsAngleBetween(-0.1f + 2 * kPi, -0.5f, 0.5f));
  // A text that already holds a valid escape stays as it is, so nothing is escaped twice.
  EXPECT_EQ(SanitizeURLParameter("a%20b"), "a%20b");
  EXPECT_EQ(SanitizeURLParameter("a b&c"), "a%20b%26c");
  // "%z" is no valid escape, so its percent sign becomes %25. Letters beyond ASCII are escaped
  // byte by byte in UTF-8.
  EXPECT_EQ(SanitizeURLParameter("x=1?y!%z/\xc3\xa9~._-"), "x%3D1%3Fy%21%25z%2F%C3%A9~._-");
}

TEST(MiscPortable, FilesAndFolders) {
  testing::TempFolder folder;
  const std::u16string base = UTF8ToWide(folder.Path());
  const std::u16string deep = base + u"/\u00e9t\u00e9/b\\c/file.txt";
  // Only the part before the last separator is created, so file.txt does not become a folder.
  // Backslashes separate folders as well.
  EXPECT_TRUE(ForceDirectoriesW(deep));
  EXPECT_TRUE(DirectoryExistsW(base + u"/\u00e9t\u00e9/b/c"));
  EXPECT_FALSE(FileExistsW(base + u"/\u00e9t\u00e9/b/c/file.txt"));
  // A trailing slash is enough; the folder need not exist.
  EXPECT_TRUE(IsFolderPathW(u"nowhere/"));
  EXPECT_TRUE(IsFolderPathW(base));
  const std::u16string file = base + u"/\u00e9t\u00e9/b/c/file.txt";
  EXPECT_TRUE(SaveStringToFile(file, std::string("longer content")));
  // Shorter than the text before it, to show that saving replaces the file and leaves no old tail
  // behind.
  EXPECT_TRUE(SaveStringToFile(file, std::string("abc")));
  EXPECT_TRUE(FileExistsW(file));
  EXPECT_FALSE(DirectoryExistsW(file));
  std::string data = "untouched";
  EXPECT_TRUE(LoadFileToString(file, data));
  EXPECT_EQ(data, "abc");
  std::vector<uint8_t> block;
  int64_t size = 0;
  // The limit of 2 cuts the block, while size still reports the full 3 bytes. A limit of 0 below
  // means no limit.
  EXPECT_TRUE(LoadFileToBuffer(file, block, size, 2));
  EXPECT_EQ(size, 3);
  EXPECT_EQ(block, (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_TRUE(LoadFileToBuffer(file, block, size, 0));
  EXPECT_EQ(block.size(), 3u);
  EXPECT_FALSE(SaveBufferToFile(file, nullptr, 3));
  EXPECT_TRUE(WideDeleteFile(file));
  data = "untouched";
  EXPECT_FALSE(LoadFileToString(file, data));
  // A failed load leaves the caller's data alone.
  EXPECT_EQ(data, "untouched");
  EXPECT_TRUE(CreateFolderW(base + u"/new/"));
  // Only the last level is created; a missing parent is a failure.
  EXPECT_FALSE(CreateFolderW(base + u"/missing/new"));
  testing::MessageCapture capture;
  EXPECT_FALSE(SaveStringToFile(folder.File("no/such/dir/x"), "x", ShowMessageProc));
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Failed to create file " + folder.File("no/such/dir/x")});
  EXPECT_FALSE(SaveStringToFile(folder.File("no/such/dir/x"), "x"));
  // Still one text: without a procedure to report to, the same failure is silent.
  EXPECT_EQ(capture.Texts().size(), 1u);
}

TEST(MiscPortable, WideStringStreamRecord) {
  std::stringstream stream;
  WriteWideStringToStream(u"a\u00e9\U0001F600", stream);
  // The record is a 32-bit count of UTF-16 units, then the units, low byte first. The emoji takes
  // two units, so the count is 4 and the length 4 + 4 * 2 = 12. The explicit length is needed
  // because the text contains zero bytes.
  EXPECT_EQ(stream.str(), std::string("\x04\0\0\0a\0\xe9\0\x3d\xd8\x00\xde", 12));
  stream.seekg(0);
  EXPECT_EQ(ReadWideStringFromStream(stream), u"a\u00e9\U0001F600");
  // A count of 3 needs 6 bytes after it.
  std::stringstream enough(std::string("\x03\0\0\0x\0y\0z\0", 10));
  EXPECT_EQ(ReadWideStringFromStream(enough), u"xyz");
  std::stringstream shortRecord(std::string("\x03\0\0\0x\0y\0z", 9));
  EXPECT_EQ(ReadWideStringFromStream(shortRecord), u"");
  // Five of the six bytes are there, so nothing is returned and the stream stands right after the
  // count.
  EXPECT_EQ(shortRecord.tellg(), 4);
  std::stringstream empty;
  WriteWideStringToStream(u"", empty);
  EXPECT_EQ(empty.str(), std::string(4, '\0'));
  std::stringstream whole(std::string("0123456789"));
  whole.seekg(4);
  std::string rest;
  EXPECT_FALSE(ReadStreamToString(whole, rest));  // stream size from position 4: not enough
  whole.seekg(0);
  EXPECT_TRUE(ReadStreamToString(whole, rest));
  EXPECT_EQ(rest, "0123456789");
  // A folder opens as a stream whose end lies beyond any buffer: false, nothing thrown.
  std::ifstream folder(std::filesystem::temp_directory_path(), std::ios::binary);
  EXPECT_FALSE(ReadStreamToString(folder, rest));
}

// The int32 fields of every binary record: bytes low first; a cut field is false and leaves
// the stream usable for the reader's next attempt.
TEST(MiscPortable, LittleEndianFieldsAndUpperCase) {
  std::stringstream stream;
  WriteLE32(stream, -2);
  WriteLE32(stream, 0x12345678);
  EXPECT_EQ(stream.str(), std::string("\xfe\xff\xff\xff\x78\x56\x34\x12", 8));
  int32_t a = 0, b = 0, c = 7;
  EXPECT_TRUE(ReadLE32(stream, a) && ReadLE32(stream, b));
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 0x12345678);
  std::stringstream cut(std::string("\x01\x02\x03", 3));
  EXPECT_FALSE(ReadLE32(cut, c));
  EXPECT_EQ(c, 7);
  // The end of the stream was hit, yet the state is good again, so the caller can go on using the
  // stream.
  EXPECT_TRUE(cut.good());
  // Only ASCII letters change; the two bytes of the accented letter must stay intact to remain
  // valid UTF-8.
  EXPECT_EQ(UpperCase("lut_3d_size \xc3\xa9"), "LUT_3D_SIZE \xc3\xa9");
}

TEST(MiscPortable, CommandLineAndFolders) {
  std::u16string param;
  const std::u16string line = u"  prog.exe \"\" \"C:\\My Files\\a b.txt\" -x";
  // The returned position is where the next call starts, so the parameters are read by passing it
  // on.
  size_t pos = GetNextParamW(line, 0, param);
  EXPECT_EQ(param, u"prog.exe");
  pos = GetNextParamW(line, pos, param);
  // The empty pair of quotes is skipped, so the second parameter is the quoted path, with its
  // blanks and without its quotes.
  EXPECT_EQ(param, u"C:\\My Files\\a b.txt");
  pos = GetNextParamW(line, pos, param);
  EXPECT_EQ(param, u"-x");
  GetNextParamW(line, pos, param);
  EXPECT_EQ(param, u"");
  EXPECT_FALSE(ParamStrW(0).empty());
  EXPECT_EQ(ParamStrW(1000), u"");
  const std::string exeFolder = GetExeFolder();
  ASSERT_FALSE(exeFolder.empty());
  EXPECT_EQ(exeFolder.back(), '/');
  EXPECT_GT(ProcessMemoryUsage(), 0);

  const char* savedTemp = std::getenv("TEMP");
  const std::string saved = savedTemp ? savedTemp : "";
  setenv("TEMP", "/some/where/", 1);
  // TEMP is asked first, then TMPDIR, then /tmp is taken. A trailing slash is removed.
  EXPECT_EQ(GetTempFolder(), u"/some/where");
  unsetenv("TEMP");
  setenv("TMPDIR", "/other", 1);
  EXPECT_EQ(GetTempFolder(), u"/other");
  unsetenv("TMPDIR");
  EXPECT_EQ(GetTempFolder(), u"/tmp");
  if (savedTemp) setenv("TEMP", saved.c_str(), 1);
}

TEST(MiscPortable, DeleteToRecycleBinUsesFreedesktopTrash) {
  testing::TempFolder folder;
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const std::string saved = savedData ? savedData : "";
  // Moves the trash into the test's folder, so the user's own trash is not touched.
  setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
  const std::string victim = folder.File("old photo.tif");
  ASSERT_TRUE(SaveStringToFile(victim, "x"));
  // The trailing slash matters: without it "second" would be taken for a file name and not
  // created.
  ASSERT_TRUE(ForceDirectoriesW(folder.File("second/")));
  ASSERT_TRUE(SaveStringToFile(folder.File("second/old photo.tif"), "y"));
  EXPECT_TRUE(DeleteToRecycleBin(victim, false));
  EXPECT_TRUE(DeleteToRecycleBin(folder.File("second/old photo.tif"), false));
  EXPECT_FALSE(FileExistsW(victim));
  EXPECT_TRUE(FileExistsW(folder.File("data/Trash/files/old photo.tif")));
  // The second file has the same name, so it gets a number at the end instead of replacing the
  // first.
  EXPECT_TRUE(FileExistsW(folder.File("data/Trash/files/old photo.tif.1")));
  std::string info;
  ASSERT_TRUE(LoadFileToString(folder.File("data/Trash/info/old photo.tif.trashinfo"), info));
  // The record keeps the full original path with the blank escaped as %20.
  EXPECT_NE(info.find("[Trash Info]\nPath=" + folder.Path() + "/old%20photo.tif\nDeletionDate="), std::string::npos);
  EXPECT_FALSE(DeleteToRecycleBin(folder.File("missing"), false));
  // With confirm, a refusal keeps the file; without an installed question it goes ahead.
  const std::string kept = folder.File("kept.tif");
  ASSERT_TRUE(SaveStringToFile(kept, "z"));
  DeleteConfirmProc = +[](const std::string&) { return false; };
  EXPECT_FALSE(DeleteToRecycleBin(kept, true));
  EXPECT_TRUE(FileExistsW(kept));
  // The refusing procedure is still installed, but without confirm it is not asked.
  EXPECT_TRUE(DeleteToRecycleBin(kept, false));
  DeleteConfirmProc = nullptr;
  if (savedData) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

// The target reaches xdg-open as one argument: no shell ever reads it.
TEST(MiscPortable, ShellOpenPassesOneArgument) {
  testing::TempFolder folder;
  const std::string fake = folder.File("xdg-open");
  const std::string record = folder.File("args.txt");
  ASSERT_TRUE(SaveStringToFile(fake, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + record +
                                         ".part' && mv '" + record + ".part' '" + record + "'\n"));
  ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
  const char* savedPath = std::getenv("PATH");
  const std::string saved = savedPath ? savedPath : "";
  // The test's folder comes first, so the script is found before a real xdg-open; the rest of PATH
  // is kept because the script needs mv.
  setenv("PATH", (folder.Path() + ":" + saved).c_str(), 1);
  auto openAndRead = [&record](const std::string& target) {
    std::remove(record.c_str());
    std::string got;
    if (!ShellOpen(target)) return std::string("not started");
    // The script may still be running when ShellOpen returns, so the record is polled for up to
    // 500 * 10 ms = 5 seconds.
    for (int i = 0; i < 500 && !LoadFileToString(record, got); ++i) usleep(10000);
    return got;
  };
  // Blanks, an ampersand, a command substitution and backquotes would each split the text or run
  // something in a shell. The touch would leave a file behind, which is looked for below.
  const std::string target = "https://example.org/a b?x=1&y=$(touch " + folder.File("pwned") + ");`id`";
  EXPECT_EQ(openAndRead(target), "[" + target + "]\n");
  // A leading dash gets "./" in front, so the program sees a path.
  EXPECT_EQ(openAndRead("-rf"), "[./-rf]\n");  // never read as an option
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(FileExistsW(folder.File("pwned")));
  EXPECT_FALSE(ShellOpen(""));
}

}  // namespace
}  // namespace chromlet
