// Photoshop .acv, RawTherapee .rtc, JSON tone-response lists and the 1D .cube of the master
// curve. The raw-converter presets are in LibCurves_Presets.cpp.
//
// .acv, all numbers 16-bit unsigned big-endian: version 4, curve count (read: below 16, not
// otherwise used), then master, red, green and blue as given, each a point count 2..50 and that
// many pairs of output and input, 0..255, inputs rising. Input v reads as X = ceil(v·16384 / 255)
// (X·255 div 16384 gives v back, so a file read and written again keeps its bytes), output o as
// Y = o·32767 div 255; written as Y div 128 and X·255 div 16384.
// .rtc: "Spline", then one "x y" line per point, both 0..1 with 5 decimals; read with 32767,
// written with 32768 as the y scale.
// .cube: "LUT_1D_SIZE 256", "DOMAIN_MIN<tab>0.0 0.0 0.0", "DOMAIN_MAX<tab>1.0 1.0 1.0", then 256
// lines of three equal values, 5 decimals, LF line ends.
#include "grading/models/LibCurves.h"

#include <array>
#include <vector>

#include "core/LogGamma.h"
#include "core/DebugLog.h"
#include "core/LogFile.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "grading/models/EnvGraphDots_internal.h"
#include "grading/models/LibCurves_internal.h"

namespace chromlet {

using namespace envdetail;

namespace curvefiles {

void Box(const std::string& text) { ShowMessage(text); }

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

namespace {

uint16_t ReadBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void WriteBE16(std::string& out, int64_t value) {
  const auto u = static_cast<uint16_t>(static_cast<uint64_t>(value));
  out += static_cast<char>(u >> 8);
  out += static_cast<char>(u & 0xFF);
}

constexpr int kACVMinPoints = 2;
constexpr int kACVMaxPoints = 50;
constexpr int kACVSavePoints = 19;  // what Photoshop accepts from a file

// One curve; false when refused. ended tells that the file ran out before the curve was read.
bool ReadACVCurve(const uint8_t*& p, const uint8_t* end, TEnvelopeDots& curve, bool& ended) {
  if (end - p < 2) {
    ended = true;
    return false;
  }
  const int n = ReadBE16(p);
  p += 2;
  if (n < kACVMinPoints || n > kACVMaxPoints) return false;
  if (end - p < 4 * n) {
    ended = true;
    return false;
  }
  for (int i = 0; i < n; ++i, p += 4) {
    const int32_t output = ReadBE16(p), input = ReadBE16(p + 2);
    curve.Dots[i] = TEnvelopeDot{(input * 16384 + 254) / 255, output * 32767 / 255, 0};
  }
  curve.Count = n;
  curve.Recalc();
  return true;
}

}  // namespace

bool ReadACVBytes(const uint8_t* data, size_t size, const std::string& fileName, TEnvelopeDots* master,
                  TEnvelopeDots* red, TEnvelopeDots* green, TEnvelopeDots* blue) {
  if (size < 4) {
    Box("LoadACVCurves failed - file " + fileName + " seems to be empty");
    return false;
  }
  if (data[0] != 0x00 || data[1] != 0x04 || data[2] != 0x00 || data[3] >= 16) {
    Box("LoadACVCurves failed - file " + fileName + " can't be loaded");
    return false;
  }
  const uint8_t* p = data + 4;
  const uint8_t* end = data + size;
  bool all = true;
  bool ended = false;
  for (TEnvelopeDots* curve : {master, red, green, blue}) {
    if (curve == nullptr) continue;
    if (!ReadACVCurve(p, end, *curve, ended)) {
      all = false;
      Box("LoadACVCurves failed - curve from file " + fileName + " can't be loaded");
      // Once the file has ended, the curves after this one cannot be read either.
      if (ended) break;
    }
  }
  return all;
}

void WriteACVCurve(std::string& out, const TEnvelopeDots& curve) {
  WriteBE16(out, curve.Count);
  for (int i = 0; i < curve.Count; ++i) {
    WriteBE16(out, curve.Dots[i].Y / 128);
    WriteBE16(out, int64_t(curve.Dots[i].X) * 255 / 16384);
  }
}

void ParseSplineCurveText(std::string_view text, TEnvelopeDots& curve) {
  for (const std::string_view line : SplitLines(text)) {
    if (line.size() <= 2 || line[0] < '0' || line[0] > '9') continue;
    const double x = StrToFloatLenient(GetSpaceField(line, 0));
    const double y = StrToFloatLenient(GetSpaceField(line, 1));
    if (x >= 0 && x <= 1 && y >= 0 && y <= 1)
      curve.AddDot(RoundSaturated(static_cast<TExtended>(x) * 16384),
                   RoundSaturated(static_cast<TExtended>(y) * 32767), 100);
  }
}

void JSONParseCurve(std::string_view list, TEnvelopeDots& curve, const std::string& debugFile) {
  std::string s;
  s.reserve(list.size());
  for (char c : list)
    if (c != '\n' && c != '\r' && c != ' ') s += c;
  const size_t n = static_cast<size_t>(CountChar(s, ',')) + 1;
  std::vector<float> samples(n);
  std::string_view rest = s;
  for (size_t k = 0; k < n; ++k) {
    samples[k] = static_cast<float>(StrToFloatLenient(rest.substr(0, 20)));
    const size_t comma = rest.find(',');
    if (comma != std::string_view::npos) rest.remove_prefix(comma + 1);
  }
  curve.Clear();
  // 257 samples of the list, every fourth a point: 65 points at X = 0, 256, ..., 16384.
  for (int q = 0; q <= 256; ++q) {
    const TExtended x = static_cast<TExtended>(q) / 256;
    const float w = samples[(n - 1) * static_cast<size_t>(q) / 256];
    const float y = LinearToGammaProPhoto(w);
    if (!debugFile.empty())
      AppendLineToFile(debugFile, FloatToStrDec5(y) + ", " + FloatToStrDec5(static_cast<float>(x)));
    if (q % 4 != 0) continue;
    int64_t yi = 0;
    if (!RoundChecked(static_cast<TExtended>(y) * 32768, yi)) {
      Box("Exception in JSONParseCurve, I=" + std::to_string(q));
      return;
    }
    curve.AddDot(RoundSaturated(x * 16384), Wrap32(yi), 100);
  }
  curve.Recalc();
}

bool ParseJSONCurvesText(std::string_view text, const std::string& fileName, TEnvelopeDots& red,
                         TEnvelopeDots& green, TEnvelopeDots& blue, const std::string& debugFile) {
  bool all = true;
  const std::pair<std::string_view, TEnvelopeDots*> channels[] = {
      {"\"RedTRC\":", &red}, {"\"GreenTRC\":", &green}, {"\"BlueTRC\":", &blue}};
  for (const auto& [key, curve] : channels) {
    // A channel whose key, or the bracketed list after it, is missing keeps its curve.
    const size_t at = text.find(key);
    const size_t open = at == std::string_view::npos ? at : text.find('[', at + key.size());
    if (open == std::string_view::npos) {
      Box("LoadJSONCurves failed - " + std::string(key.substr(0, key.size() - 1)) + " not found in " + fileName);
      all = false;
      continue;
    }
    std::string_view list = text.substr(open + 1);
    list = list.substr(0, list.find(']'));
    JSONParseCurve(list, *curve, debugFile);
  }
  return all;
}

}  // namespace curvefiles

using namespace curvefiles;

bool LoadACVCurves(const std::u16string& fileName, TEnvelopeDots* master, TEnvelopeDots* red,
                   TEnvelopeDots* green, TEnvelopeDots* blue) {
  const std::string name = WideToUTF8(fileName);
  std::vector<uint8_t> bytes;
  int64_t fileSize = 0;
  if (!LoadFileToBuffer(fileName, bytes, fileSize, kMaxACVBytes)) {
    Box("LoadACVCurves failed - can't open file " + name);
    return false;
  }
  bytes.resize(static_cast<size_t>(std::min<int64_t>(fileSize, kMaxACVBytes)));
  return ReadACVBytes(bytes.data(), bytes.size(), name, master, red, green, blue);
}

bool SaveACVCurves(const std::u16string& fileName, const TEnvelopeDots& master, const TEnvelopeDots* red,
                   const TEnvelopeDots* green, const TEnvelopeDots* blue) {
  const std::string name = WideToUTF8(fileName);
  static constexpr std::array<const char*, 4> kTooMany = {
      "Can not save Curves to ACV: Master curve contains %d points, while ACV format allows not more "
      "than 19. Please remove some points and try again",
      "Can not save Curves to ACV: Red curve contains %d points, while ACV format allows not more "
      "than 19. Please remove some points and try again",
      "Can not save Curves to ACV: Green curve contains %d points, while ACV format allows not more "
      "than 19. Please remove some points and try again",
      "Can not save Curves to ACV: Blue curve contains %d points, while ACV format allows not more "
      "than 19. Please remove some points and try again"};
  const TEnvelopeDots* curves[4] = {&master, red, green, blue};
  // Every curve is checked before the file is created, so a refusal leaves no partial file.
  int given = 0;
  for (int c = 0; c < 4; ++c) {
    if (curves[c] == nullptr) continue;
    ++given;
    const int32_t count = curves[c]->Count;
    if (count > kACVSavePoints) {
      Box(FillPlaceholder(Translated(kTooMany[c]), "%d", std::to_string(count)));
      return false;
    }
    if (count < kACVMinPoints) {
      Box("SaveACVCurves failed - wrong number of points");
      return false;
    }
  }
  std::string bytes = {0x00, 0x04, 0x00, static_cast<char>(given)};
  for (const TEnvelopeDots* curve : curves)
    if (curve != nullptr) WriteACVCurve(bytes, *curve);
  if (!SaveStringToFile(fileName, bytes)) {
    Box("Can not create " + name);
    return false;
  }
  return true;
}

bool LoadSplineCurve(const std::u16string& fileName, TEnvelopeDots& curve) {
  std::string text;
  if (!LoadFileToString(fileName, text)) {
    Box("Failed to read JSON Curves from " + WideToUTF8(fileName));
    return false;
  }
  ParseSplineCurveText(text, curve);
  return true;
}

bool SaveSplineCurve(const std::u16string& fileName, const TEnvelopeDots& curve) {
  std::string text = "Spline\n";
  for (int i = 0; i < curve.Count && i < TEnvelopeDots::kMaxDots; ++i)
    text += FloatToStrDec5(static_cast<float>(static_cast<TExtended>(curve.Dots[i].X) / 16384)) + " " +
            FloatToStrDec5(static_cast<float>(static_cast<TExtended>(curve.Dots[i].Y) / 32768)) + "\n";
  return SaveStringToFile(fileName, text, &Box);
}

bool LoadJSONCurves(const std::u16string& fileName, TEnvelopeDots& red, TEnvelopeDots& green,
                    TEnvelopeDots& blue) {
  const std::string name = WideToUTF8(fileName);
  std::string text;
  if (!LoadFileToString(fileName, text)) {
    Box("Failed to read JSON Curves from " + name);
    return false;
  }
  // The sample trace of each parsed curve is a debugging aid: written only while debug logging
  // is on, and into TEMP beside the debug log rather than the current folder.
  const std::string trace =
      DebugMode ? WideToUTF8(GetTempFolder()) + "/MyJSONCurve.txt" : std::string();
  return ParseJSONCurvesText(text, name, red, green, blue, trace);
}

bool SaveCube1DCurve(const std::u16string& fileName, TEnvelopeDots& curve, uint8_t gammaKind) {
  constexpr int kSize = 256;
  std::string text = "LUT_1D_SIZE " + std::to_string(kSize) + "\nDOMAIN_MIN\t0.0 0.0 0.0\nDOMAIN_MAX\t1.0 1.0 1.0\n";
  for (int i = 0; i < kSize; ++i) {
    const float x = static_cast<float>(static_cast<TExtended>(i) / 255) * 16384;
    const float coded = static_cast<float>(static_cast<TExtended>(curve.GetValueS(x)) / 32767);
    const std::string v = FloatToStrDec5(GammaToLinearByKind(gammaKind, coded));
    text += v + " " + v + " " + v + "\n";
  }
  return SaveStringToFile(fileName, text, &Box);
}

}  // namespace chromlet
