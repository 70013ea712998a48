#include "matching/LibACO.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"

namespace chromlet {

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kColorBytes = 10;
constexpr size_t kLargestSection = kHeaderBytes + kColorBytes * kMaxPaletteColors;
constexpr uint16_t kSpaceRGB = 0, kSpaceHSB = 1, kSpaceCMYK = 2, kSpaceLab = 7, kSpaceGrey = 8,
                   kSpaceWideCMYK = 9;
constexpr uint32_t kGreyFull = 10000;

uint16_t WordAt(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// A grey level above 10000 would overflow the byte; it is taken as full.
uint8_t GreyByte(uint16_t level) { return uint8_t(std::min<uint32_t>(level * 255u / kGreyFull, 255u)); }

// The colours of one kind that were not read (1-based numbers, ascending), for one line of
// the single report.
struct TIgnoredColors {
  const char* format;
  std::vector<uint32_t> numbers;
};

// Ranges of consecutive numbers shown in a line; the rest are counted.
constexpr size_t kShownRanges = 8;

// "Color 2 has CMYK format! Ignoring." for one colour, "Colors 1-768 have CMYK format!
// Ignoring." for several.
std::string IgnoredLine(const TIgnoredColors& kind) {
  const auto& n = kind.numbers;
  const std::string tail = " format! Ignoring.";
  if (n.size() == 1) return "Color " + std::to_string(n[0]) + " has " + kind.format + tail;
  std::string list;
  size_t ranges = 0, shown = 0;
  for (size_t i = 0; i < n.size();) {
    size_t j = i;
    while (j + 1 < n.size() && n[j + 1] == n[j] + 1) ++j;
    if (ranges++ < kShownRanges) {
      if (!list.empty()) list += ", ";
      list += std::to_string(n[i]);
      if (j > i) list += "-" + std::to_string(n[j]);
      shown = j + 1;
    }
    i = j + 1;
  }
  if (shown < n.size()) list += " and " + std::to_string(n.size() - shown) + " more";
  return "Colors " + list + " have " + kind.format + tail;
}

}  // namespace

bool LoadPaletteFromBuffer(const uint8_t* data, size_t size, const std::string& name,
                           TImage32& swatches) {
  try {
    // Shorter than the header counts as empty.
    if (size < kHeaderBytes) {
      ShowMessageProc("Corrupt palette file: " + name);
      return false;
    }
    if (WordAt(data) >= 2) {
      ShowMessageProc("Corrupt palette file header: " + name);
      return false;
    }
    const uint32_t count = WordAt(data + 2);
    if (count == 0) {
      ShowMessageProc("No colors in the palette file " + name);
      return false;
    }
    if (count > uint32_t(kMaxPaletteColors)) {
      ShowMessageProc("Too many colors in the palette file " + name);
      return false;
    }
    if (size < kHeaderBytes + count * kColorBytes) {
      ShowMessageProc("Palette file corrupt: unexpected end of file in " + name);
      return false;
    }
    swatches.Realloc(int32_t(count), 1);
    if (!swatches.Data) return false;
    swatches.Clear();
    // One report for the whole file, whatever the number of colours it cannot read.
    TIgnoredColors cmyk{"CMYK", {}}, nonRGB{"non-RGB", {}}, unknown{"unknown", {}};
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* c = data + kHeaderBytes + i * kColorBytes;
      const uint16_t space = WordAt(c);
      TBGRAPixel32& p = swatches.Data[i];
      switch (space) {
        case kSpaceRGB:
          p = {c[6], c[4], c[2], c[8]};  // high bytes of y (blue), x (green), w (red), z
          break;
        case kSpaceGrey:
          p.R = p.G = p.B = GreyByte(WordAt(c + 2));
          p.A = GreyByte(WordAt(c + 8));
          break;
        case kSpaceCMYK:
          cmyk.numbers.push_back(i + 1);
          break;
        case kSpaceHSB:
        case kSpaceLab:
        case kSpaceWideCMYK:
          nonRGB.numbers.push_back(i + 1);
          break;
        default:
          unknown.numbers.push_back(i + 1);
      }
    }
    std::string report;
    for (const TIgnoredColors* kind : {&cmyk, &nonRGB, &unknown})
      if (!kind->numbers.empty()) report += (report.empty() ? "" : "\n") + IgnoredLine(*kind);
    if (!report.empty()) ShowMessageProc(report);
    return true;
  } catch (const std::exception&) {
    ShowMessageProc("Failed to load colors from " + name);
    return false;
  }
}

bool LoadPaletteFile(const std::u16string& fileName, TImage32& swatches) {
  const std::string name = WideToUTF8(fileName);
  try {
    // Only the first section is read; a longer file need not be held in memory.
    std::vector<uint8_t> block;
    int64_t fileSize = 0;
    if (!LoadFileToBuffer(fileName, block, fileSize, int64_t(kLargestSection))) {
      ShowMessageProc("Failed to load colors from " + name);
      return false;
    }
    // The block has room for the largest section; only the file's bytes count.
    const size_t size = size_t(std::min<int64_t>(fileSize, int64_t(block.size())));
    return LoadPaletteFromBuffer(block.data(), size, name, swatches);
  } catch (const std::exception&) {
    ShowMessageProc("Failed to load colors from " + name);
    return false;
  }
}

bool SavePaletteFile(const std::u16string& fileName, const TImage32& swatches) {
  try {
    if (swatches.Size <= 0 || !swatches.Data) {
      ShowMessageProc("No colors to save!");
      return false;
    }
    if (swatches.Size > kMaxPaletteColors) {
      ShowMessageProc("Too many colors to save! A palette file holds at most " +
                      std::to_string(kMaxPaletteColors) + ".");
      return false;
    }
    const size_t count = size_t(swatches.Size);
    std::vector<uint8_t> block(kHeaderBytes + count * kColorBytes, 0);
    PutWord(block.data(), 1);
    PutWord(block.data() + 2, uint16_t(count));
    for (size_t i = 0; i < count; ++i) {
      uint8_t* c = block.data() + kHeaderBytes + i * kColorBytes;
      const TBGRAPixel32 p = swatches.Data[i];
      PutWord(c, kSpaceRGB);
      PutWord(c + 2, uint16_t(p.R * 257));
      PutWord(c + 4, uint16_t(p.G * 257));
      PutWord(c + 6, uint16_t(p.B * 257));
      PutWord(c + 8, uint16_t(p.A * 257));
    }
    return SaveBufferToFile(fileName, block.data(), block.size());
  } catch (const std::exception&) {
    ShowMessageProc("Exception in SavePaletteFile");
    return false;
  }
}

}  // namespace chromlet
