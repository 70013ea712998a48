// Small routines everything else uses: min/max/median, decibels, integer and fixed-decimal
// number text ("." whatever the locale), lenient parsing, trimming and fields, path text,
// file-system queries on UTF-8 and UTF-16 names, whole-file reading and writing, the command
// line, the program and TEMP folders, the trash, memory use and angles.
// Depends on the standard library, POSIX and the wide string list only; no toolkit.
// Paths use "/"; the routines that split paths also accept "\" (names written on Windows).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

class TWideStringList;

using TBooleanArray = std::vector<bool>;
using TIntegerArray = std::vector<int32_t>;

// --- Minimum, maximum, clamping ---
float MaxFloat2(float a, float b);
float MaxFloat3(float a, float b, float c);
float MaxFloat4(float a, float b, float c, float d);
float MaxFloat6(float a, float b, float c, float d, float e, float f);
float MaxFloat7(float a, float b, float c, float d, float e, float f, float g);
float MaxFloat10(float a, float b, float c, float d, float e, float f, float g, float h, float i,
                 float j);
float MinFloat2(float a, float b);
float MinFloat3(float a, float b, float c);
float MinFloat4(float a, float b, float c, float d);
float MinFloat6(float a, float b, float c, float d, float e, float f);
double MinDouble4(double a, double b, double c, double d);
int MaxInteger(int a, int b);
int MaxInteger3(int a, int b, int c);
int MaxInteger6(int a, int b, int c, int d, int e, int f);
int MinInteger(int a, int b);
int MinInteger3(int a, int b, int c);
int ClampByte(int value);
int OneIfZero(int value);
int MedianOf5(int a, int b, int c, int d, int e);
float LinearToDecibels(float x);  // -200 below 1e-9

// --- Integer and Boolean text ---
std::string IntToStrZeroPadded(int32_t value, int width);  // 5,3 -> "005"; -5,3 -> "-005"
std::string Int64ToStrZeroPadded(int64_t value, int width);
std::string IntToStrPadded3(int32_t value);
std::string IntToStrSigned(int32_t value);   // "+5", "-5", " 0"
std::string IntToStrSigned3(int32_t value);  // " +5", " +0", "+123"
int64_t HexToInt64(std::string_view text);   // "1fH" -> 31; any bad character -> 0
std::string BoolToText(bool value);
std::string BoolToOnOff(bool value);

// --- Fixed-decimal number text: round(x * 10^d) with ties to even, "." always ---
std::string FloatToStrDec1(float x);
std::string FloatToStrSignedDec1(float x);
std::string FloatToStrDec2(float x);  // general form from abs(x) >= 1e8
std::string FloatToStrSignedDec2(float x);
std::string FloatToStrDec3(float x);  // general form from abs(x) >= 1e8
std::string FloatToStrDec4(float x);
std::string FloatToStrDec5(float x);
std::string FloatToStrDec6(double x);
std::string FloatToStrDec8(double x);
// Up to 15 significant digits, "." always, exponent only for very large or small values.
std::string FloatToStrGeneral(double x);

// --- Lenient text to number: the longest valid prefix, 0 when there is none ---
double StrToFloatLenient(std::string_view text);
int32_t StrToIntLenient(std::string_view text);

// --- Trimming, counting and fields ---
void TrimLeftSpacesTabs(std::string& text);
std::string TrimSpacesTabs(std::string_view text);
void TrimRightSpaces(std::string& text);
void TrimRightSpacesW(std::u16string& text);
void TrimRightZeros(std::string& text);
void TrimRightCRLF(std::string& text);
inline constexpr const char* kCRLF = "\r\n";
// Each byte through std::toupper; the program keeps the C character locale, so only ASCII
// letters change.
std::string UpperCase(std::string text);
int CountTextLines(std::string_view text);
int CountTabFields(std::string_view text);
int CountCommaFields(std::string_view text);
int CountSemicolonFields(std::string_view text);
int CountPipeFields(std::string_view text);
int CountSpaceFields(std::string_view text);
// Field n (0-based); past the last field the last field again.
std::u16string GetTabFieldW(std::u16string_view text, int n);
std::string GetCommaField(std::string_view text, int n);
std::string GetSemicolonField(std::string_view text, int n);
std::u16string GetSemicolonFieldW(std::u16string_view text, int n);
std::string GetPipeField(std::string_view text, int n);  // past the last field: empty
std::string GetSpaceField(std::string_view text, int n);
std::unique_ptr<TWideStringList> SplitPipeFieldsW(std::u16string_view text);
std::string GetKeywordValue(const std::vector<std::string>& lines, std::string_view keyword);
int IndexOfSemicolonField(std::string_view listText, std::string_view item);
int IndexOfSpaceField(std::string_view listText, std::string_view item);
int PosW(std::u16string_view needle, std::u16string_view haystack);  // 1-based, 0 absent
std::u16string WideStringReplace(std::u16string_view text, std::u16string_view oldPattern,
                                 std::u16string_view newPattern, bool replaceAll);
std::string WideStringToHexDump(std::u16string_view text);

// --- Path text ("/" is written; "\" is accepted where paths are split) ---
std::string IncludeTrailingBackslash(std::string_view path);
std::u16string IncludeTrailingBackslashW(std::u16string_view path);
std::string ExcludeTrailingBackslash(std::string_view path);
std::u16string ExcludeTrailingBackslashW(std::u16string_view path);
void SlashesToBackslashesW(std::u16string& path);  // to the native separator "/"
void RemoveDoubledSlashes(std::string& path);
void RemoveDoubledSlashesW(std::u16string& path);
std::u16string CollapseBackslashesW(std::u16string_view text);
std::string RemoveFileExt(std::string_view name);
std::u16string RemoveFileExtW(std::u16string_view name);
std::u16string RemoveFileExtTrimW(std::u16string_view name);
std::u16string InsertBeforeExtW(std::u16string_view fileName, std::u16string_view insert);
std::u16string ExtractFilePathW(std::u16string_view path);  // through the last separator
std::u16string ExtractFileNameW(std::u16string_view path);

// --- File system (UTF-16 names; UTF-8 overloads for callers that hold 8-bit names) ---
bool FileExistsW(const std::u16string& path);
bool FileExistsW(const std::string& path);
bool DirectoryExistsW(const std::u16string& path);
bool DirectoryExistsW(const std::string& path);
bool IsFolderPathW(const std::u16string& path);
bool CreateFolderW(const std::u16string& path);
bool ForceDirectoriesW(const std::u16string& path);
bool ForceDirectoriesW(const std::string& path);
bool WideDeleteFile(const std::u16string& path);
// Moves the file or folder into the freedesktop trash of its user ($XDG_DATA_HOME/Trash,
// else ~/.local/share/Trash), with a .trashinfo record so it can be restored. With confirm,
// DeleteConfirmProc (when installed) is asked first.
using TDeleteConfirmProc = bool (*)(const std::string& path);
extern TProcedureVariable<TDeleteConfirmProc> DeleteConfirmProc;
bool DeleteToRecycleBin(const std::string& path, bool confirm);
// Hands a file or address to xdg-open (argument vector, never a shell line); true when started.
bool ShellOpen(const std::string& target);
std::string GetExeFolder();  // with a final "/"
std::u16string GetExeFolderW();
// $TEMP, else $TMPDIR, else /tmp; without a final separator.
std::u16string GetTempFolder();
std::u16string ParamStrW(int index);
int ParamCountW();
// Parses one parameter from position pos of a wide command line; returns the position after it.
size_t GetNextParamW(std::u16string_view line, size_t pos, std::u16string& param);
int64_t ProcessMemoryUsage();  // resident private bytes; 0 when unknown

// --- Whole files and streams ---
bool SaveStringToFile(const std::u16string& fileName, std::string_view data,
                      TShowMessageProc errorProc = nullptr);
bool SaveStringToFile(const std::string& fileName, std::string_view data,
                      TShowMessageProc errorProc = nullptr);
bool SaveBufferToFile(const std::u16string& fileName, const void* block, size_t size);
bool SaveBufferToFile(const std::string& fileName, const void* block, size_t size);
bool LoadFileToString(const std::u16string& fileName, std::string& data);
bool LoadFileToString(const std::string& fileName, std::string& data);
bool ReadStreamToString(std::istream& stream, std::string& data);
// block gets min(file size, maxSize) bytes (the file size when maxSize is 0).
bool LoadFileToBuffer(const std::u16string& fileName, std::vector<uint8_t>& block,
                      int64_t& fileSize, int64_t maxSize);
bool LoadFileToBuffer(const std::string& fileName, std::vector<uint8_t>& block,
                      int64_t& fileSize, int64_t maxSize);
// Record: int32 LE count of UTF-16 units, then the units LE; no terminator.
void WriteWideStringToStream(std::u16string_view text, std::ostream& stream);
std::u16string ReadWideStringFromStream(std::istream& stream);
// Little-endian int32 record fields. A read returns false (and clears the stream's error state)
// when the stream ends early.
void WriteLE32(std::ostream& stream, int32_t value);
bool ReadLE32(std::istream& stream, int32_t& value);

// --- Angles and small things ---
template <class T>
void SwapValues(T& a, T& b) {
  const T t = a;
  a = b;
  b = t;
}
inline void SwapWords(uint16_t& a, uint16_t& b) { SwapValues(a, b); }
inline void SwapIntegers(int32_t& a, int32_t& b) { SwapValues(a, b); }
inline void SwapSingles(float& a, float& b) { SwapValues(a, b); }
float AngleDifference(float a, float b);  // b - a wrapped into -pi..pi
bool IsAngleBetween(float angle, float low, float high);
// A value for a request address: "%20" is read as a blank, then everything but the
// RFC 3986 unreserved characters is percent-encoded.
std::string SanitizeURLParameter(std::string_view text);

}  // namespace chromlet
