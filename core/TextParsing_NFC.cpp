// Unicode normalisation form C (UAX #15): full canonical decomposition, canonical ordering of
// combining marks, then canonical composition. Hangul syllables are handled by their formula;
// every other mapping comes from the generated tables (TextParsing_NFCData.inc).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/TextParsing.h"

namespace chromlet {

namespace {
// An inclusive range of code points with one combining class. The binary search needs the ranges
// sorted and without overlap.
struct TCombiningRange {
  char32_t First;
  char32_t Last;
  uint8_t Class;
};
// Offset and Length select a slice of kDecompositionData; entries must be sorted by CodePoint.
struct TDecomposition {
  char32_t CodePoint;
  uint16_t Offset;
  uint8_t Length;
};
// Entries must be sorted by First, then Second, the order in which Compose searches.
struct TComposition {
  char32_t First;
  char32_t Second;
  char32_t Composite;
};

#include "core/TextParsing_NFCData.inc"

// kTBase lies one below the first trailing consonant, so that index 0 can mean "no trailing
// consonant".
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr int kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

int CombiningClass(char32_t c) {
  const auto* end = std::end(kCombiningRanges);
  // Finds the first range that begins after c; only the range before it can contain c. Code points
  // outside all ranges have class 0, which makes them starters.
  const auto* it = std::upper_bound(std::begin(kCombiningRanges), end, c,
                                    [](char32_t v, const TCombiningRange& r) { return v < r.First; });
  if (it == std::begin(kCombiningRanges)) return 0;
  --it;
  return c <= it->Last ? it->Class : 0;
}

void Decompose(char32_t c, std::vector<char32_t>& out) {
  if (c >= kSBase && c < kSBase + kSCount) {
    // U+D55C has s = 10588: 10588 / 588 = 18 gives U+1112, the remainder 4 / 28 = 0 gives U+1161,
    // and 10588 % 28 = 4 gives U+11AB.
    const char32_t s = c - kSBase;
    out.push_back(kLBase + s / kNCount);
    out.push_back(kVBase + (s % kNCount) / kTCount);
    if (s % kTCount != 0) out.push_back(kTBase + s % kTCount);
    return;
  }
  const auto* end = std::end(kDecompositions);
  const auto* it = std::lower_bound(std::begin(kDecompositions), end, c,
                                    [](const TDecomposition& d, char32_t v) { return d.CodePoint < v; });
  if (it != end && it->CodePoint == c) {
    // The slice is copied without being decomposed again, so the table must hold full
    // decompositions.
    out.insert(out.end(), kDecompositionData + it->Offset, kDecompositionData + it->Offset + it->Length);
    return;
  }
  out.push_back(c);
}

// 0 when the pair has no primary composite.
char32_t Compose(char32_t first, char32_t second) {
  // A leading consonant and a vowel give a syllable without a trailing consonant; the next test
  // may then add one. U+1112 and U+1161 give U+D558, and with U+11AB that becomes U+D55C.
  if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount)
    return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
  if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 && second > kTBase &&
      second < kTBase + kTCount)
    return first + (second - kTBase);
  const auto* end = std::end(kCompositions);
  const auto* it = std::lower_bound(std::begin(kCompositions), end, TComposition{first, second, 0},
                                    [](const TComposition& a, const TComposition& b) {
                                      return a.First != b.First ? a.First < b.First : a.Second < b.Second;
                                    });
  return it != end && it->First == first && it->Second == second ? it->Composite : 0;
}

std::vector<char32_t> ToCodePoints(std::u16string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);  // a lone surrogate passes through unchanged
  }
  return out;
}
}  // namespace

std::u16string NormalizeNFC(std::u16string_view text) {
  std::vector<char32_t> points;
  points.reserve(text.size());
  for (const char32_t c : ToCodePoints(text)) Decompose(c, points);

  // Canonical ordering: stable sort of every run of non-starters by combining class.
  for (size_t i = 0; i < points.size();) {
    if (CombiningClass(points[i]) == 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < points.size() && CombiningClass(points[j]) != 0) ++j;
    // The sort must be stable, because the order of marks of equal class is significant. Starters
    // are never moved, so marks stay with their own base character.
    std::stable_sort(points.begin() + static_cast<std::ptrdiff_t>(i), points.begin() + static_cast<std::ptrdiff_t>(j),
                     [](char32_t a, char32_t b) { return CombiningClass(a) < CombiningClass(b); });
    i = j;
  }

  // Canonical composition: a mark joins the last starter unless blocked by a mark of the
  // same or a higher class between them.
  std::vector<char32_t> out;
  out.reserve(points.size());
  // SIZE_MAX means that no starter has been seen yet; marks at the very beginning are then copied
  // as they are.
  size_t starter = SIZE_MAX;
  int lastClass = -1;
  for (const char32_t c : points) {
    const int cc = CombiningClass(c);
    if (starter != SIZE_MAX) {
      const bool adjacent = out.size() == starter + 1;
      // Since marks are sorted by class, comparing with the last mark kept is enough.
      const bool blocked = !adjacent && (lastClass == 0 || lastClass >= cc);
      if (!blocked) {
        if (const char32_t composite = Compose(out[starter], c); composite != 0) {
          // The composite replaces the starter in place and can combine further: e with U+0323
          // gives U+1EB9, which with U+0302 gives U+1EC7. The absorbed mark is not stored and
          // leaves lastClass alone, so it blocks nothing after it.
          out[starter] = composite;
          continue;
        }
      }
    }
    if (cc == 0) {
      starter = out.size();
      lastClass = -1;
    } else {
      lastClass = cc;
    }
    out.push_back(c);
    if (cc == 0) lastClass = 0;
  }

  std::u16string result;
  result.reserve(out.size());
  for (char32_t c : out) {
    // Splits code points above the 16-bit range into a surrogate pair, reversing ToCodePoints:
    // 0x1F600 becomes D83D DE00. A lone surrogate is below 0x10000 and is written back as it came.
    if (c >= 0x10000) {
      c -= 0x10000;
      result += static_cast<char16_t>(0xD800 + (c >> 10));
      result += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      result += static_cast<char16_t>(c);
    }
  }
  return result;
}

}  // namespace chromlet
