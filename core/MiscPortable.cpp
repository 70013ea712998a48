/*
 * Picks extremes and medians, turns numbers into text and back, and cuts up field lists and paths,
 * working on its arguments alone with no state kept between calls. Fixed-decimal text goes through
 * FixedDecimals, which rounds to an integer, prints it with Int64ToStrZeroPadded and puts in the
 * point; values too large for that go to FloatToStrGeneral. The field getters share FieldOrLast,
 * and the blank-separated ones first pass their text through NormaliseBlanks. Templates serve the
 * 8-bit and UTF-16 variants of the path and field routines, so a change in one of them alters
 * both.
 */
#include "core/MiscPortable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/MiscPortable_internal.h"
#include "core/UnicodeText.h"
#include "core/WideStringList.h"

namespace chromlet {

// --- Minimum, maximum, clamping ---

float MaxFloat2(float a, float b) { return a > b ? a : b; }
// A comparison with a NaN is false, so MaxFloat2 then returns its second argument: a NaN in a is
// dropped here, while one in c becomes the result. The longer forms nest the same way, so argument
// order matters for NaNs.
float MaxFloat3(float a, float b, float c) { return MaxFloat2(MaxFloat2(a, b), c); }
float MaxFloat4(float a, float b, float c, float d) { return MaxFloat2(MaxFloat3(a, b, c), d); }
float MaxFloat6(float a, float b, float c, float d, float e, float f) {
  return MaxFloat2(MaxFloat4(a, b, c, d), MaxFloat2(e, f));
}
float MaxFloat7(float a, float b, float c, float d, float e, float f, float g) {
  return MaxFloat2(MaxFloat6(a, b, c, d, e, f), g);
}
float MaxFloat10(float a, float b, float c, float d, float e, float f, float g, float h, float i,
                 float j) {
  return MaxFloat2(MaxFloat7(a, b, c, d, e, f, g), MaxFloat3(h, i, j));
}
float MinFloat2(float a, float b) { return a < b ? a : b; }
float MinFloat3(float a, float b, float c) { return MinFloat2(MinFloat2(a, b), c); }
float MinFloat4(float a, float b, float c, float d) { return MinFloat2(MinFloat3(a, b, c), d); }
float MinFloat6(float a, float b, float c, float d, float e, float f) {
  return MinFloat2(MinFloat4(a, b, c, d), MinFloat2(e, f));
}
// std::min keeps its first argument when the comparison fails, whereas MinFloat2 returns its
// second, so the two treat a NaN differently.
double MinDouble4(double a, double b, double c, double d) {
  return std::min(std::min(a, b), std::min(c, d));
}
int MaxInteger(int a, int b) { return a > b ? a : b; }
int MaxInteger3(int a, int b, int c) { return MaxInteger(MaxInteger(a, b), c); }
int MaxInteger6(int a, int b, int c, int d, int e, int f) {
  return MaxInteger(MaxInteger3(a, b, c), MaxInteger3(d, e, f));
}
int MinInteger(int a, int b) { return a < b ? a : b; }
int MinInteger3(int a, int b, int c) { return MinInteger(MinInteger(a, b), c); }
int ClampByte(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }
int OneIfZero(int value) { return value == 0 ? 1 : value; }

int MedianOf5(int a, int b, int c, int d, int e) {
  // Compare-and-exchange network: after it, c holds the third smallest.
  auto order = [](int& x, int& y) {
    if (x > y) SwapValues(x, y);
  };
  order(a, b);
  order(c, d);
  // Swapping whole pairs keeps a <= b and c <= d. Afterwards a has three values at least as large
  // as itself, so e can take its place without losing the median.
  if (a > c) {  // drop the smallest of the two pair minima
    SwapValues(a, c);
    SwapValues(b, d);
  }
  a = e;  // a (the overall minimum candidate) is not the median
  order(a, b);
  // With one low value gone, the median is the second smallest of the four left. This step puts
  // the smallest in a, and as c <= d the second smallest is the lesser of b and c. For 5,1,4,2,3
  // the end state is a=2, b=4, c=3, d=5, which gives 3.
  if (a > c) {
    SwapValues(a, c);
    SwapValues(b, d);
  }
  return b < c ? b : c;
}

float LinearToDecibels(float x) {
  // Tested before the logarithm, so zero and negative input never reach log10. The result steps
  // from about -180 just above the limit to -200 below it; a NaN passes the test and stays a NaN.
  if (static_cast<double>(x) < 1e-9) return -200.0f;
  return static_cast<float>(20.0 * std::log10(static_cast<double>(x)));
}

// --- Integer and Boolean text ---

std::string Int64ToStrZeroPadded(int64_t value, int width) {
  // The magnitude as unsigned so that INT64_MIN has digits too.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // A 64-bit magnitude has at most 20 digits, so to_chars cannot run out of room.
  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof digits, magnitude);
  std::string text(digits, res.ptr);
  // The zeros go in before the sign does, so width counts digits only and a negative number comes
  // out one character longer.
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  if (value < 0) text.insert(0, 1, '-');
  return text;
}

std::string IntToStrZeroPadded(int32_t value, int width) { return Int64ToStrZeroPadded(value, width); }

// A minus sign counts towards the three characters: -5 gives " -5". Longer numbers are left whole,
// not cut.
std::string IntToStrPadded3(int32_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  return text;
}

std::string IntToStrSigned(int32_t value) {
  if (value > 0) return "+" + std::to_string(value);
  if (value < 0) return std::to_string(value);
  // Zero gets a blank where the sign would stand, so it lines up with signed one-digit numbers.
  return " 0";
}

std::string IntToStrSigned3(int32_t value) {
  std::string text = value < 0 ? std::to_string(value) : "+" + std::to_string(value);
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  return text;
}

int64_t HexToInt64(std::string_view text) {
  // Just one suffix letter is removed, so "1FHH" still holds a bad character and gives 0. Empty
  // text and a lone "H" give 0 as well.
  if (!text.empty() && (text.back() == 'H' || text.back() == 'h')) text.remove_suffix(1);
  uint64_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;
    value = (value << 4) | static_cast<uint64_t>(digit);  // wraps past 16 digits
  }
  // The bits are kept as they are, so sixteen F digits give -1.
  return static_cast<int64_t>(value);
}

std::string BoolToText(bool value) { return value ? "True" : "False"; }
std::string BoolToOnOff(bool value) { return value ? "On" : "Off"; }

// --- Fixed-decimal number text ---

std::string FloatToStrGeneral(double x) {
  // Handled first because to_chars would write these values in lower case.
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  char buffer[64];
  // Precision 15 counts significant digits, as in printf's %.15g, so the result is short and fits
  // the buffer with ease.
  const auto res = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 15);
  std::string text(buffer, res.ptr);
  // Exponents as "E+15" -> "E15", in the style of the classic general conversion.
  const size_t e = text.find('e');
  // The exponent loses its plus sign and leading zeros but keeps at least one digit: "1e-05"
  // becomes "1E-5".
  if (e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    if (!exponent.empty() && exponent[0] == '+') exponent.erase(0, 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (negative) exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    text = mantissa + "E" + (negative ? "-" : "") + exponent;
  }
  return text;
}

namespace {
// FixedDecimals indexes this table with d unchecked, so a routine with more than 8 decimals needs
// a longer table first.
constexpr long double kPowersOfTen[] = {1.0L, 10.0L, 100.0L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L};

// n = round(x * 10^d) with ties to even, in extended precision; then the digits with "."
// before the last d of them. Values whose n cannot be an int64 fall back to the general form.
std::string FixedDecimals(long double x, int d) {
  // The value rounded is the exact binary one, not the decimal it was typed as: 0.25f with one
  // decimal is a true tie and gives "0.2", while 0.35f is stored slightly below 0.35 and gives
  // "0.3".
  const long double scaled = std::nearbyint(x * kPowersOfTen[d]);
  // The limit lies just under 2^63, beyond which the cast to int64_t is undefined. NaN and
  // infinity leave here too.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18L) return FloatToStrGeneral(static_cast<double>(x));
  const auto n = static_cast<int64_t>(scaled);
  // At least d + 1 digits, so that one stands before the point: 0.05 with d = 2 gives n = 5, then
  // "005", then "0.05". A value that rounds to n = 0 has no minus sign.
  std::string digits = Int64ToStrZeroPadded(n, d + 1);
  digits.insert(digits.size() - static_cast<size_t>(d), 1, '.');
  return digits;
}

// From here on neighbouring floats are at least 8 apart, so decimals would tell nothing.
constexpr float kGeneralFormFrom = 1e8f;
}  // namespace

std::string FloatToStrDec1(float x) { return FixedDecimals(x, 1); }

std::string FloatToStrSignedDec1(float x) {
  std::string text = FixedDecimals(x, 1);
  // The sign is judged from the rounded text: -0.04 rounds to "0.0" and is shown as "+0.0".
  if (text.empty() || text[0] != '-') text.insert(0, 1, '+');
  return text;
}

std::string FloatToStrDec2(float x) {
  if (std::fabs(x) >= kGeneralFormFrom) return FloatToStrGeneral(x);
  return FixedDecimals(x, 2);
}

std::string FloatToStrSignedDec2(float x) {
  if (std::fabs(x) >= kGeneralFormFrom) return FloatToStrGeneral(x);
  std::string text = FixedDecimals(x, 2);
  if (x >= 0) text.insert(0, 1, '+');
  return text;
}

std::string FloatToStrDec3(float x) {
  if (std::fabs(x) >= kGeneralFormFrom) return FloatToStrGeneral(x);
  return FixedDecimals(x, 3);
}

std::string FloatToStrDec4(float x) { return FixedDecimals(x, 4); }
std::string FloatToStrDec5(float x) { return FixedDecimals(x, 5); }
std::string FloatToStrDec6(double x) { return FixedDecimals(x, 6); }
std::string FloatToStrDec8(double x) { return FixedDecimals(x, 8); }

// --- Lenient text to number ---

double StrToFloatLenient(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // The accepted characters are gathered here because from_chars takes neither leading blanks nor
  // a plus sign. For " +1.5e3x" this holds "1.5e3", and the result is 1500.
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') number += '-';
    ++i;
  }
  size_t mantissaDigits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number += text[i++];
    ++mantissaDigits;
  }
  if (i < text.size() && text[i] == '.') {
    std::string fraction;
    size_t j = i + 1;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') fraction += text[j++];
    // A point counts only with a digit on at least one side: "5." and ".5" are numbers, a lone "."
    // is not. The index i moves past the fraction only when it is taken.
    if (mantissaDigits > 0 || !fraction.empty()) {
      number += '.';
      number += fraction;
      mantissaDigits += fraction.size();
      i = j;
    }
  }
  if (mantissaDigits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent is read ahead with its own index and text, so "2e+" can still give 2.
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    size_t expDigits = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      exponent += text[j++];
      ++expDigits;
    }
    if (expDigits > 0) number += exponent;  // a bare "e" is not part of the number
  }
  double value = 0.0;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
  // The whole result becomes 0 here, not the nearest limit: "1e999" gives 0.
  if (res.ec != std::errc()) return 0.0;  // out of range
  return value;
}

int32_t StrToIntLenient(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The base prefix comes after the sign: "$1F", "x1F" and "0x1F" all give 31, and "-$10" gives
  // -16. A prefix without digits gives 0.
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // The longest prefix whose value fits: digits past an overflow are not taken.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    // Cannot overflow: value is at most 2^31 and base at most 16, far inside the int64_t range.
    const int64_t next = value * base + digit;
    // Stops before the digit that would not fit, with no clamping: "2147483648" gives 214748364,
    // while "-2147483648" is taken whole.
    if (next > limit) break;
    value = next;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// --- Trimming, counting and fields ---

void TrimLeftSpacesTabs(std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Text made up of blanks and TABs alone has no first character to keep and is emptied.
  text.erase(0, first == std::string::npos ? text.size() : first);
}

std::string TrimSpacesTabs(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

void TrimRightSpaces(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}
void TrimRightSpacesW(std::u16string& text) {
  while (!text.empty() && text.back() == u' ') text.pop_back();
}
// Removes NUL characters, as left over from fixed-size buffers, not the digit "0".
void TrimRightZeros(std::string& text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
}
// Takes any mix of the two characters, so several empty lines at the end go as well.
void TrimRightCRLF(std::string& text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

std::string UpperCase(std::string text) {
  // The cast is needed because std::toupper is undefined for negative values, which bytes above
  // 127 have where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

namespace {
// There is one field more than there are separators: empty text has one field, and "a\n" counts as
// two lines.
int CountCharPlusOne(std::string_view text, char c) {
  return static_cast<int>(std::count(text.begin(), text.end(), c)) + 1;
}

// Skips n separators, then copies up to the next one. In "a;b;c", n = 1 gives "b" and n = 9 stops
// at the last separator and gives "c". A negative n skips nothing and gives the first field.
template <class CharT>
std::basic_string<CharT> FieldOrLast(std::basic_string_view<CharT> text, CharT separator, int n) {
  size_t start = 0;
  for (int k = 0; k < n; ++k) {
    const size_t next = text.find(separator, start);
    if (next == std::basic_string_view<CharT>::npos) break;  // past the end: the last field
    start = next + 1;
  }
  const size_t end = text.find(separator, start);
  return std::basic_string<CharT>(text.substr(start, end == std::basic_string_view<CharT>::npos ? text.size() - start : end - start));
}

// TABs become blanks and every run of blanks one blank.
std::string NormaliseBlanks(std::string_view text) {
  // A leading run shrinks to one blank but does not vanish, so in "  a b" field 0 is empty and "a"
  // is field 1. CountSpaceFields, GetSpaceField and IndexOfSpaceField all number fields this way.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t') c = ' ';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}
}  // namespace

int CountTextLines(std::string_view text) { return CountCharPlusOne(text, '\n'); }
int CountTabFields(std::string_view text) { return CountCharPlusOne(text, '\t'); }
int CountCommaFields(std::string_view text) { return CountCharPlusOne(text, ','); }
int CountSemicolonFields(std::string_view text) { return CountCharPlusOne(text, ';'); }
int CountPipeFields(std::string_view text) { return CountCharPlusOne(text, '|'); }
int CountSpaceFields(std::string_view text) { return CountCharPlusOne(NormaliseBlanks(text), ' '); }

std::u16string GetTabFieldW(std::u16string_view text, int n) { return FieldOrLast(text, u'\t', n); }
std::string GetCommaField(std::string_view text, int n) { return FieldOrLast(text, ',', n); }
std::string GetSemicolonField(std::string_view text, int n) { return FieldOrLast(text, ';', n); }
std::u16string GetSemicolonFieldW(std::u16string_view text, int n) { return FieldOrLast(text, u';', n); }

std::string GetPipeField(std::string_view text, int n) {
  // Checked here because FieldOrLast would answer with the first or last field instead of empty
  // text.
  if (n < 0 || n >= CountPipeFields(text)) return {};
  return FieldOrLast(text, '|', n);
}

std::string GetSpaceField(std::string_view text, int n) {
  const std::string normal = NormaliseBlanks(text);
  return FieldOrLast(std::string_view(normal), ' ', n);
}

std::unique_ptr<TWideStringList> SplitPipeFieldsW(std::u16string_view text) {
  auto list = std::make_unique<TWideStringList>();
  size_t start = 0;
  // The test includes equality so that text ending in a separator is handled; start passes the
  // size only after the last field.
  while (start <= text.size()) {
    size_t end = text.find(u'|', start);
    if (end == std::u16string_view::npos) end = text.size();
    // Empty fields are left out, so "a||b" gives two items and their positions can differ from the
    // n of GetPipeField.
    if (end > start) list->Add(std::u16string(text.substr(start, end - start)));
    start = end + 1;
  }
  return list;
}

std::string GetKeywordValue(const std::vector<std::string>& lines, std::string_view keyword) {
  std::string key(keyword);
  // Only the keyword is raised to capitals. The lines are compared as they stand, so a keyword in
  // small letters within a line is not found.
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The blank keeps a keyword from matching the start of a longer word: "SIZE " is not found in
  // "SIZES 3".
  key += ' ';
  for (std::string line : lines) {
    std::replace(line.begin(), line.end(), '\t', ' ');
    // The first line that contains the key decides, and the value is its second field: "SIZE 33 x"
    // gives "33".
    if (line.find(key) != std::string::npos) return GetSpaceField(line, 1);
  }
  return {};
}

namespace {
int IndexOfField(std::string_view listText, std::string_view item, bool spaceFields) {
  // An empty item is never looked up, even where the list has empty fields.
  if (listText.empty() || item.empty()) return -1;
  const std::string normal = spaceFields ? NormaliseBlanks(listText) : std::string(listText);
  const char separator = spaceFields ? ' ' : ';';
  size_t start = 0;
  for (int index = 0;; ++index) {
    const size_t end = normal.find(separator, start);
    const std::string_view field = std::string_view(normal).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Whole fields are compared, with case: "ab" does not match "abc". The loop ends here or at
    // the last field, whichever comes first.
    if (field == item) return index;
    if (end == std::string::npos) return -1;
    start = end + 1;
  }
}
}  // namespace

int IndexOfSemicolonField(std::string_view listText, std::string_view item) {
  return IndexOfField(listText, item, false);
}
int IndexOfSpaceField(std::string_view listText, std::string_view item) {
  return IndexOfField(listText, item, true);
}

int PosW(std::u16string_view needle, std::u16string_view haystack) {
  // An empty needle counts as absent; find alone would report it at the start.
  if (needle.empty() || haystack.empty()) return 0;
  const size_t at = haystack.find(needle);
  return at == std::u16string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::u16string WideStringReplace(std::u16string_view text, std::u16string_view oldPattern,
                                 std::u16string_view newPattern, bool replaceAll) {
  // An empty pattern would be found at the same place for ever and the loop would not end.
  if (oldPattern.empty()) return std::u16string(text);
  std::u16string out;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(oldPattern, start);
    if (at == std::u16string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(newPattern);
    // The search goes on after the match in the source text, so inserted text is not searched
    // again: replacing "aa" by "a" in "aaa" gives "aa".
    start = at + oldPattern.size();
    if (!replaceAll) break;
  }
  out.append(text.substr(start));
  return out;
}

std::string WideStringToHexDump(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "(2)";
  for (const char16_t unit : text) {
    out += ' ';
    // Four digits for each UTF-16 unit, highest first: "A" gives "(2) 0041". A character outside
    // the basic plane shows as its two surrogates.
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
  }
  return out;
}

// --- Path text ---

namespace {
template <class CharT>
bool IsSeparator(CharT c) {
  return c == CharT('/') || c == CharT('\\');
}

template <class CharT>
std::basic_string<CharT> IncludeTrailing(std::basic_string_view<CharT> path) {
  std::basic_string<CharT> out(path);
  // An empty path stays empty, since adding "/" would turn it into the root folder. A final "\"
  // already counts as a separator.
  if (!out.empty() && !IsSeparator(out.back())) out += CharT('/');
  return out;
}

template <class CharT>
std::basic_string<CharT> ExcludeTrailing(std::basic_string_view<CharT> path) {
  std::basic_string<CharT> out(path);
  // The length test keeps a lone "/", the root folder, intact. One separator is removed, not a
  // whole run.
  if (out.size() >= 2 && IsSeparator(out.back())) out.pop_back();
  return out;
}

template <class CharT>
void DeleteFirstOfPairs(std::basic_string<CharT>& text, CharT first, CharT second) {
  // Repeatedly deleting the first of the first pair equals collapsing each run left to right.
  std::basic_string<CharT> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A character is dropped when its successor in text, not in out, completes the pair. With
    // equal characters only the last of a run survives, so a single pass is enough.
    if (text[i] == first && i + 1 < text.size() && text[i + 1] == second) continue;
    out += text[i];
  }
  if (first != second) {
    // "\/" deletion can create a new "\/" pair only from "\\/" whose first pair was removed
    // before; repeat until stable.
    while (out.size() != text.size()) {
      text = out;
      out.clear();
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == first && i + 1 < text.size() && text[i + 1] == second) continue;
        out += text[i];
      }
    }
  }
  text = out;
}
}  // namespace

std::string IncludeTrailingBackslash(std::string_view path) { return IncludeTrailing(path); }
std::u16string IncludeTrailingBackslashW(std::u16string_view path) { return IncludeTrailing(path); }
std::string ExcludeTrailingBackslash(std::string_view path) { return ExcludeTrailing(path); }
std::u16string ExcludeTrailingBackslashW(std::u16string_view path) { return ExcludeTrailing(path); }

void SlashesToBackslashesW(std::u16string& path) { std::replace(path.begin(), path.end(), u'\\', u'/'); }

void RemoveDoubledSlashes(std::string& path) {
  DeleteFirstOfPairs(path, '\\', '\\');
  DeleteFirstOfPairs(path, '/', '/');
  // Of a mixed pair the second separator stays: "a\/b" becomes "a/b" here, and "a/\b" becomes
  // "a\b" in the next call.
  DeleteFirstOfPairs(path, '\\', '/');
  DeleteFirstOfPairs(path, '/', '\\');
}

// Unlike the 8-bit form, this one leaves mixed pairs such as "\/" alone.
void RemoveDoubledSlashesW(std::u16string& path) {
  DeleteFirstOfPairs(path, u'\\', u'\\');
  DeleteFirstOfPairs(path, u'/', u'/');
}

std::u16string CollapseBackslashesW(std::u16string_view text) {
  std::u16string out(text);
  // Each pass halves a run, rounding up: four backslashes become two, then one, while five become
  // three, then two.
  for (int pass = 0; pass < 2; ++pass) out = WideStringReplace(out, u"\\\\", u"\\", true);
  return out;
}

std::string RemoveFileExt(std::string_view name) {
  const size_t n = name.size();
  // An extension is known only by a point before the last three or four characters, with at least
  // one character ahead of it: "a.txt" gives "a", but ".txt" and "file.gz" stay whole.
  if (n > 4 && name[n - 4] == '.') return std::string(name.substr(0, n - 4));
  if (n > 5 && name[n - 5] == '.') return std::string(name.substr(0, n - 5));
  return std::string(name);
}

std::u16string RemoveFileExtW(std::u16string_view name) {
  const size_t n = name.size();
  if (n > 4 && name[n - 4] == u'.') return std::u16string(name.substr(0, n - 4));
  if (n > 5 && name[n - 5] == u'.') return std::u16string(name.substr(0, n - 5));
  return std::u16string(name);
}

std::u16string RemoveFileExtTrimW(std::u16string_view name) {
  std::u16string text(name);
  while (text.size() > 1 && text.back() == u' ') text.pop_back();
  const size_t n = text.size();
  // A blank in the would-be extension means it is none: "Mr. Fox" stays whole, where
  // RemoveFileExtW gives "Mr". The last character needs no test, as trailing blanks are already
  // gone.
  if (n >= 5 && text[n - 4] == u'.' && text[n - 3] != u' ' && text[n - 2] != u' ') {
    text.resize(n - 4);
  } else if (n >= 6 && text[n - 5] == u'.' && text[n - 4] != u' ' && text[n - 3] != u' ' &&
             text[n - 2] != u' ') {
    text.resize(n - 5);
  }
  return text;
}

std::u16string InsertBeforeExtW(std::u16string_view fileName, std::u16string_view insert) {
  // Start of the name after the last separator, so that a point in a folder name is not taken for
  // the extension's.
  size_t nameStart = 0;
  for (size_t i = 0; i < fileName.size(); ++i)
    if (IsSeparator(fileName[i])) nameStart = i + 1;
  const size_t dot = fileName.rfind(u'.');
  // A leading dot (a hidden file's name) is not an extension.
  size_t at = fileName.size();
  // "a/pic.jpg" with "_2" gives "a/pic_2.jpg"; ".profile" and "dir.x/name" have no such point and
  // get the text at their end.
  if (dot != std::u16string_view::npos && dot > nameStart) at = dot;
  std::u16string out(fileName.substr(0, at));
  out.append(insert);
  out.append(fileName.substr(at));
  return out;
}

std::u16string ExtractFilePathW(std::u16string_view path) {
  // The index runs one past the character tested, so the unsigned count stops at 0 without
  // wrapping. This result and that of ExtractFileNameW always join up to the original path.
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return std::u16string(path.substr(0, i));
  return {};
}

std::u16string ExtractFileNameW(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return std::u16string(path.substr(i));
  return std::u16string(path);
}

// --- Angles and small things ---

float AngleDifference(float a, float b) {
  constexpr float kPi = std::numbers::pi_v<float>;
  float d = b - a;
  // One turn is added or taken off at most, so the difference must lie within three half turns of
  // zero. From a = 3 to b = -3 it is -6, which becomes about 0.283.
  if (d < -kPi) d += 2 * kPi;
  if (d > kPi) d -= 2 * kPi;
  return d;
}

bool IsAngleBetween(float angle, float low, float high) {
  constexpr float kPi = std::numbers::pi_v<float>;
  // An angle more than half a turn above the middle of the range is taken one turn back: for -0.5
  // to 0.5, 6.2 becomes about -0.083 and lies inside. Angles below the range are not raised, and
  // both limits are excluded.
  if (angle > (low + high) / 2 + kPi) angle -= 2 * kPi;
  return low < angle && angle < high;
}

std::string SanitizeURLParameter(std::string_view text) {
  std::string spaced;
  for (size_t i = 0; i < text.size(); ++i) {
    // Near the end compare sees fewer than three characters and finds no match, so a cut-off "%2"
    // is copied as it is.
    if (text.compare(i, 3, "%20") == 0) {
      spaced += ' ';
      i += 2;
    } else {
      spaced += text[i];
    }
  }
  // Decoding the blanks first keeps "a%20b" from being encoded twice. Other escapes are not
  // decoded, so their "%" is encoded again.
  return misc_internal::PercentEncode(spaced, false);
}

}  // namespace chromlet
