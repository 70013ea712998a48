#include "core/TextParsing.h"

#include <algorithm>
#include <cctype>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"

namespace chromlet {

namespace {
// The text after the key's first occurrence; npos when the key is absent.
size_t AfterKey(std::string_view text, std::string_view key) {
  const size_t at = text.find(key);
  // A key that ends the text gives text.size(), not npos, so callers go on and collect an empty
  // value.
  return at == std::string_view::npos ? std::string_view::npos : at + key.size();
}

std::string Collect(std::string_view text, std::string_view key, bool skipBlanks, std::string_view stops) {
  size_t i = AfterKey(text, key);
  if (i == std::string_view::npos) return {};
  if (skipBlanks)
    while (i < text.size() && text[i] == ' ') ++i;
  // Without a stop character the value runs to the end of the text.
  const size_t end = text.find_first_of(stops, i);
  return std::string(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
}

// Drops the attribute part, since closing tags carry only the name: "img src" gives "img".
std::string_view ElementName(std::string_view tag) {
  const size_t blank = tag.find(' ');
  return blank == std::string_view::npos ? tag : tag.substr(0, blank);
}
}  // namespace

std::string GetWordAfter(std::string_view text, std::string_view key) {
  return Collect(text, key, true, std::string_view("\n &<", 4));
}
std::string GetTextAfter(std::string_view text, std::string_view key) { return Collect(text, key, true, "\n&<"); }
std::string GetLineAfter(std::string_view text, std::string_view key) { return Collect(text, key, true, "\r\n<"); }

std::u16string GetLineAfterW(std::u16string_view text, std::u16string_view key) {
  // Changes ASCII letters only and keeps the length, so an index found in the upper-case copy is
  // also valid in the original text, from which the result is taken in its own case.
  auto upper = [](std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
  };
  const std::u16string upperText = upper(text);
  const size_t at = upperText.find(upper(key));
  if (at == std::u16string::npos) return {};
  size_t i = at + key.size();
  while (i < text.size() && text[i] == u' ') ++i;
  size_t end = i;
  while (end < text.size() && text[end] != u'\r' && text[end] != u'\n' && text[end] != u'<') ++end;
  return std::u16string(text.substr(i, end - i));
}

std::string GetAttributeNumber(std::string_view text, std::string_view key) {
  size_t i = AfterKey(text, key);
  if (i == std::string_view::npos) return {};
  while (i < text.size() && text[i] == ' ') ++i;
  // Collects characters without checking their order or converting them: "-1.5e3" gives "-1.5",
  // because "e" ends the run.
  size_t end = i;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '-' || text[end] == '.')) ++end;
  return std::string(text.substr(i, end - i));
}

std::string GetEscapedTextAfter(std::string_view text, std::string_view key) {
  size_t i = AfterKey(text, key);
  if (i == std::string_view::npos) return {};
  std::string out;
  bool escaped = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (escaped) {
      // An escaped character is copied even if it would otherwise end the value, so an escaped
      // quote stays in the text. An escaped backslash is dropped, and clearing the flag lets the
      // character after it be read normally.
      if (c != '\\') out += c;
      escaped = false;
      continue;
    }
    if (c == '\\') {
      escaped = true;
      continue;
    }
    if (c == '\n' || c == '"' || c == '&' || c == '\'' || c == '<') break;
    out += c;
  }
  return out;
}

std::string GetJSONTextAfter(std::string_view text, std::string_view key) {
  size_t i = AfterKey(text, key);
  if (i == std::string_view::npos) return {};
  std::string out;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      // The backslash before "u" is kept so that UnescapeJSONString can still recognise the code
      // unit; before other characters it is dropped, and the character itself is copied without
      // ending the value.
      if (next == 'u') out += '\\';
      out += next;
      continue;
    }
    if (c == '\\') break;  // a lone backslash at the end
    if (c == '"' || c == '\n' || c == '<') break;
    out += c;
  }
  return out;
}

float GetFloatAfter(std::string_view text, std::string_view key) {
  std::string word = GetWordAfter(text, key);
  // GetWordAfter skips only blanks and does not stop at a tab, so tabs before the number are
  // removed here.
  TrimLeftSpacesTabs(word);
  return static_cast<float>(StrToFloatLenient(word));
}

std::string GetJSONString(std::string_view json, std::string_view name) {
  // The key includes the colon and the opening quote, so the name must be followed by exactly
  // these, without blanks between them.
  return GetJSONTextAfter(json, "\"" + std::string(name) + "\":\"");
}

std::string GetJSONValue(std::string_view json, std::string_view name) {
  std::string value = GetJSONTextAfter(json, "\"" + std::string(name) + "\":");
  // For a quoted value the first search stops at once at the opening quote and gives an empty
  // text, so the search is repeated with the quote as part of the key.
  if (value.empty()) value = GetJSONString(json, name);
  const size_t comma = value.find(',');
  // An unquoted value is collected up to the next quote and so takes the separator along: from
  // "n":5,"m":1 the search for n collects "5," and the cut leaves "5".
  if (comma != std::string::npos) value.resize(comma);
  return value;
}

std::string GetNthWord(std::string_view text, int n) {
  if (n < 1) return {};
  size_t i = 0;
  std::string word;
  for (int k = 0; k < n; ++k) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != '\n' && text[i] != ' ' && text[i] != '<') ++i;
    // Only blanks are skipped between words. Once a word ends at LF or "<", the scan stays there
    // and later rounds give an empty word, so words are counted only up to the first of these. Too
    // large an n also gives an empty text.
    word.assign(text.substr(start, i - start));
  }
  return word;
}

std::string FillPlaceholder(std::string text, std::string_view marker, std::string_view value) {
  // Every is false, so only the first marker is replaced; an empty marker never matches and leaves
  // the text unchanged.
  return FillPlaceholder(std::string_view(text), {{marker, value, false, false}});
}

std::string FillPlaceholder(std::string_view text, const std::vector<TPlaceholder>& placeholders) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int(c); };
  const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : int(c); };
  // Bytes a marker can begin with, so that the text between markers is copied at once.
  bool starts[256] = {};
  for (const TPlaceholder& p : placeholders) {
    if (p.Marker.empty()) continue;
    const auto first = static_cast<unsigned char>(p.Marker.front());
    starts[first] = true;
    // Both cases of the first letter are entered, otherwise the fast skip below would pass over a
    // marker written in the other case.
    if (p.IgnoreCase) starts[lower(first)] = starts[upper(first)] = true;
  }
  const auto matchesAt = [&](const TPlaceholder& p, size_t at) {
    // The subtraction cannot wrap, because at is below text.size() in the calls below. Empty
    // markers are refused, as they would match everywhere without advancing.
    if (p.Marker.empty() || p.Marker.size() > text.size() - at) return false;
    for (size_t k = 0; k < p.Marker.size(); ++k) {
      const auto a = static_cast<unsigned char>(text[at + k]);
      const auto b = static_cast<unsigned char>(p.Marker[k]);
      if (a != b && !(p.IgnoreCase && lower(a) == lower(b))) return false;
    }
    return true;
  };
  std::vector<bool> filled(placeholders.size(), false);
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t next = at;
    while (next < text.size() && !starts[static_cast<unsigned char>(text[next])]) ++next;
    out.append(text.substr(at, next - at));
    at = next;
    if (at >= text.size()) break;
    const TPlaceholder* best = nullptr;
    size_t bestIndex = 0;
    size_t index = 0;
    for (const TPlaceholder& p : placeholders) {
      // Only a strictly longer marker replaces the best one, so of two equal markers the earlier
      // in the list wins. The length is compared first, which spares needless text comparisons.
      if ((best == nullptr || p.Marker.size() > best->Marker.size()) && matchesAt(p, at)) {
        best = &p;
        bestIndex = index;
      }
      ++index;
    }
    if (best == nullptr) {
      // The byte can begin a marker but none matches here, so it is copied alone and the scan goes
      // on at the next byte.
      out += text[at++];
    } else if (!best->Every && filled[bestIndex]) {
      // A first-only marker that has been used is copied whole. Stepping over its full length
      // keeps a shorter marker inside it from being filled.
      out.append(text.substr(at, best->Marker.size()));
      at += best->Marker.size();
    } else {
      out.append(best->Value);
      filled[bestIndex] = true;
      at += best->Marker.size();
    }
  }
  return out;
}

std::string EscapeXML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input character is handled once, so the "&" of an entity just written is not escaped
  // again. Entities already in the input are: "&lt;" becomes "&amp;lt;".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// --- Separators and lines ---

std::string GetTextAfterSeparator(std::string_view text, std::string_view separator) {
  const size_t at = text.find(separator);
  return std::string(at == std::string_view::npos ? text : text.substr(at + separator.size()));
}
std::string GetTextBeforeSeparator(std::string_view text, std::string_view separator) {
  const size_t at = text.find(separator);
  return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}
std::string DeleteThroughSeparator(std::string_view text, std::string_view separator) {
  return GetTextAfterSeparator(text, separator);
}
std::string DeleteFromSeparator(std::string_view text, std::string_view separator) {
  return GetTextBeforeSeparator(text, separator);
}

std::string FindLineContaining(const std::vector<std::string>& lines, std::string_view text) {
  for (const auto& line : lines)
    if (line.find(text) != std::string::npos) return line;
  return {};
}

bool MatchAt(std::string_view text, size_t index, std::string_view pattern) {
  // The index is checked first, so the subtraction after it cannot wrap. An empty pattern matches
  // at every index up to and including text.size().
  return index <= text.size() && pattern.size() <= text.size() - index && text.compare(index, pattern.size(), pattern) == 0;
}

int CountChar(std::string_view text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

std::string RemoveChar(std::string_view text, char c) {
  std::string out;
  out.reserve(text.size());
  for (const char x : text)
    if (x != c) out += x;
  return out;
}

// --- Elements ---

std::string XMLGetHeader(std::string_view text, bool wholeHeader) {
  if (text.size() < 3 || text[0] != '<') return {};
  const size_t close = text.find('>');
  if (close == std::string_view::npos) return {};
  if (wholeHeader) return std::string(text.substr(1, close - 1));
  const size_t blank = text.find(' ');
  // A blank counts only inside the tag; one that comes after ">" belongs to the content and must
  // not extend the name.
  const size_t end = blank != std::string_view::npos && blank < close ? blank : close;
  return std::string(text.substr(1, end - 1));
}

std::string StripOuterTags(std::string_view text) {
  std::string s(text);
  const size_t close = s.find('>');
  // Removes everything through the first ">", including any text before the opening tag. The loop
  // below then cuts from the end back to the last "<", whatever name the closing tag has.
  if (close != std::string::npos) s.erase(0, close + 1);
  while (s.size() > 1) {
    s.pop_back();
    if (s.back() == '<') {
      if (s.size() > 1) s.pop_back();
      break;
    }
  }
  return s;
}

std::string GetElement(std::string_view text, std::string_view tag, bool contentOnly) {
  const size_t p = text.find("<" + std::string(tag));
  if (p == std::string_view::npos) return {};
  std::string r(text.substr(p));
  const std::string name(ElementName(tag));
  const std::string opening = "<" + name;
  const std::string closing = "</" + name;
  // Counts nesting so that an inner element of the same name does not end the outer one: for an a
  // inside an a, depth runs 1, 2, 1, 0 and the second closing ends the result. If depth never
  // returns to 0, the result runs to the end of the text.
  int depth = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    if (r.compare(i, opening.size(), opening) == 0) {
      ++depth;
    } else if (r.compare(i, closing.size(), closing) == 0) {
      if (--depth == 0) {
        // The added 1 takes in the ">" after the name; min covers a text that ends right after the
        // name.
        r.resize(std::min(r.size(), i + closing.size() + 1));  // through "</name>"
        break;
      }
    }
  }
  if (contentOnly) {
    const size_t close = r.find('>');
    r.erase(0, close == std::string::npos ? r.size() : close + 1);
    while (r.size() > 1) {
      const char last = r.back();
      r.pop_back();
      if (last == '<') break;
    }
  }
  return r;
}

std::string GetIndexedElement(std::string_view text, std::string_view tag, int n) {
  if (n < 0) return {};
  const std::string opening = "<" + std::string(tag);
  const std::string closing = "</" + std::string(ElementName(tag));
  size_t from = 0;
  for (int k = 0;; ++k) {
    const size_t at = text.find(opening, from);
    if (at == std::string_view::npos) return {};
    const size_t close = text.find(closing, at);
    // The wanted element ends at the first closing after its opening; without one it is returned
    // to the end of the text.
    if (k == n) {
      if (close == std::string_view::npos) return std::string(text.substr(at));
      const size_t gt = text.find('>', close);
      return std::string(text.substr(at, gt == std::string_view::npos ? std::string_view::npos : gt + 1 - at));
    }
    const size_t afterClose = text.find(closing + ">", at);
    if (afterClose == std::string_view::npos) return {};
    // Earlier elements are skipped through their closing tag, so openings nested before that
    // closing are not counted. If one of them has no complete closing, there is no way past it and
    // the result is empty.
    from = afterClose + closing.size() + 1;
  }
}

// --- Unicode text from JSON ---

std::u16string UnescapeJSONString(std::string_view text, std::string* error) {
  std::u16string out;
  size_t plainStart = 0;
  // Converts the run of ordinary bytes since the last escape in one piece. Runs are cut only at a
  // backslash, an ASCII byte, so no multi-byte UTF-8 sequence is split.
  auto flushPlain = [&](size_t end) {
    out += UTF8ToWide(text.substr(plainStart, end - plainStart));
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      ++i;
      continue;
    }
    flushPlain(i);
    if (i + 1 >= text.size()) {
      if (error != nullptr) *error = "Unexpected end of string";
      return {};
    }
    const char next = text[i + 1];
    if (next == '\\') {
      out += u'\\';
      i += 2;
    } else if (next == 'u' && i + 6 <= text.size() &&
               std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i + 2), text.begin() + static_cast<std::ptrdiff_t>(i + 6),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
      out += static_cast<char16_t>(HexToInt64(text.substr(i + 2, 4)));
      i += 6;
    } else {
      out += u'\\';  // stays, and the next character is read normally
      i += 1;
    }
    // Plain text resumes after the part just handled, so nothing is copied twice.
    plainStart = i;
  }
  flushPlain(text.size());
  return out;
}

// Passes no error pointer, so a text with a backslash at its very end gives an empty result
// without notice.
std::string UnescapeAndNormalize(std::string_view text) { return WideToUTF8(NormalizeNFC(UnescapeJSONString(text))); }

}  // namespace chromlet
