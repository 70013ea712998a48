// Scanning routines for the system's tag text (XML-like elements and attributes), JSON
// replies, /NAME:value switches and key=value texts. Plain functions on 8-bit (UTF-8) texts
// without state: they search by substring position, never build a tree, never validate, and
// decode no entities. Keys include the opening quote of a value (colcount=" ). Absent keys
// and elements give an empty text. Also Unicode NFC for texts from JSON. No toolkit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace chromlet {

// --- Value after a key (first occurrence, case-sensitive) ---
std::string GetWordAfter(std::string_view text, std::string_view key);  // to LF, blank, "&", "<"
std::string GetTextAfter(std::string_view text, std::string_view key);  // to LF, "&", "<"
std::string GetLineAfter(std::string_view text, std::string_view key);  // to CR, LF, "<"
// The key is found without regard to case.
std::u16string GetLineAfterW(std::u16string_view text, std::u16string_view key);
std::string GetAttributeNumber(std::string_view text, std::string_view key);  // digits, "-", "."
// To LF, '"', "&", "'" or "<" unless escaped by a backslash; backslashes are never copied.
std::string GetEscapedTextAfter(std::string_view text, std::string_view key);
// To '"', LF or "<" unless escaped; "\u" is kept for UnescapeJSONString, "\\" gives "\".
std::string GetJSONTextAfter(std::string_view text, std::string_view key);

float GetFloatAfter(std::string_view text, std::string_view key);
std::string GetJSONString(std::string_view json, std::string_view name);
std::string GetJSONValue(std::string_view json, std::string_view name);
std::string GetNthWord(std::string_view text, int n);  // 1-based; words end at LF, blank, "<"
// "&", "<", ">" and '"' as XML entities, for text inside elements and attribute values.
std::string EscapeXML(std::string_view text);
// The text with its first marker (such as "%s" or "%d") replaced by value; unchanged without one.
std::string FillPlaceholder(std::string text, std::string_view marker, std::string_view value);
// One marker of a template and what takes its place.
struct TPlaceholder {
  std::string_view Marker;
  std::string_view Value;
  bool Every = true;        // every occurrence, else only the first
  bool IgnoreCase = false;  // ASCII letters
};
// The template with all its markers filled in one pass from the left: what a value brings in is
// never searched again, and where several markers match at one place the longest is taken
// ("#chunkSize2" is never "#chunkSize" and a 2). A first-only marker's later occurrences stay.
std::string FillPlaceholder(std::string_view text, const std::vector<TPlaceholder>& placeholders);

// Out-parameter forms, for callers written that way.
inline void GetWordAfter(std::string_view t, std::string_view k, std::string& r) { r = GetWordAfter(t, k); }
inline void GetTextAfter(std::string_view t, std::string_view k, std::string& r) { r = GetTextAfter(t, k); }
inline void GetEscapedTextAfter(std::string_view t, std::string_view k, std::string& r) { r = GetEscapedTextAfter(t, k); }
inline void GetAttributeNumber(std::string_view t, std::string_view k, std::string& r) { r = GetAttributeNumber(t, k); }
inline void GetJSONTextAfter(std::string_view t, std::string_view k, std::string& r) { r = GetJSONTextAfter(t, k); }
inline void GetJSONString(std::string_view t, std::string_view n, std::string& r) { r = GetJSONString(t, n); }
inline void GetJSONValue(std::string_view t, std::string_view n, std::string& r) { r = GetJSONValue(t, n); }

// --- Separators and lines ---
std::string GetTextAfterSeparator(std::string_view text, std::string_view separator);   // whole when absent
std::string GetTextBeforeSeparator(std::string_view text, std::string_view separator);  // whole when absent
std::string DeleteThroughSeparator(std::string_view text, std::string_view separator);  // unchanged when absent
std::string DeleteFromSeparator(std::string_view text, std::string_view separator);     // unchanged when absent
std::string FindLineContaining(const std::vector<std::string>& lines, std::string_view text);
bool MatchAt(std::string_view text, size_t index, std::string_view pattern);  // 0-based index
int CountChar(std::string_view text, char c);
std::string RemoveChar(std::string_view text, char c);

// --- Elements. A tag is an element name, optionally a blank and attribute text; the opening
// is looked for as "<" + tag, closings and nesting use only the name. ---
std::string XMLGetHeader(std::string_view text, bool wholeHeader);
std::string StripOuterTags(std::string_view text);
std::string GetElement(std::string_view text, std::string_view tag, bool contentOnly);
std::string GetIndexedElement(std::string_view text, std::string_view tag, int n);  // 0-based
inline void XMLGetHeader(std::string_view t, bool whole, std::string& r) { r = XMLGetHeader(t, whole); }
inline void StripOuterTags(std::string_view t, std::string& r) { r = StripOuterTags(t); }
inline void GetElement(std::string_view t, std::string_view tag, bool content, std::string& r) {
  r = GetElement(t, tag, content);
}
inline void GetIndexedElement(std::string_view t, std::string_view tag, int n, std::string& r) {
  r = GetIndexedElement(t, tag, n);
}

// --- Unicode text from JSON ---
// "\\" gives "\", "\uXXXX" that code unit, any other backslash stays. A backslash at the very
// end gives an empty text and "Unexpected end of string" in *error.
std::u16string UnescapeJSONString(std::string_view text, std::string* error = nullptr);
// Unicode normalisation form C (canonical decomposition, ordering, composition).
std::u16string NormalizeNFC(std::u16string_view text);
std::string UnescapeAndNormalize(std::string_view text);  // the result in UTF-8

}  // namespace chromlet
