// Raw-converter curve presets: Lightroom .lrtemplate (read and write), Camera Raw .xmp (write)
// and Capture One .copreset (read and write, with a fifth, luminance curve).
//
// .lrtemplate: a Lua table text, CR LF line ends, an entry per line indented by tabs; a tone
// curve lists bare values, x then y per point, X·255 div 16384 and Y·255 div 32767 (read back
// as Round(v / 255·16384) and Round(v / 255·32767)); master, blue, green, red in that order.
// .xmp: an XMP packet whose tone-curve sequences hold "x, y" on the same 0..255 scale.
// .copreset: XML, CR LF; each curve "x,y;x,y;..." with X / 16384 and Y / 32767, 4 decimals.
// Readers store at most the 131 points a curve holds.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "grading/models/EnvGraphDots_internal.h"
#include "grading/models/LibCurves.h"
#include "grading/models/LibCurves_internal.h"
#include "platform/Guid.h"

namespace chromlet {

using namespace envdetail;

namespace curvefiles {

// The result goes into the files as it stands for the .lrtemplate id and uuid, while
// CaptureOneText puts its own braces around it. SaveXMPCurves does not use it and formats its GUID
// with GUIDToHexString.
std::string NewGUIDText() { return GUIDToPlainString(NewGUID()); }

namespace {

constexpr int kLRTemplatePoints = 14;  // the copies are thinned to this many points

// Puts a backslash before each backslash and double quote, so a name can stand between double
// quotes in the Lua text: a"b becomes a\"b. Working byte by byte does not break UTF-8, because the
// bytes of a multi-byte character are all 0x80 or above and match neither.
std::string EscapeLuaString(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Only tells the user; the caller does the cutting. Both readers must stay within kMaxDots
// themselves, since they write straight into Dots.
void ReportPointLimit(const char* format) {
  ShowMessageProc(std::string(format) + " lists more than " + std::to_string(TEnvelopeDots::kMaxDots) +
                  " points; the first " + std::to_string(TEnvelopeDots::kMaxDots) + " are kept");
}

// The product is formed in 64 bits because the int32 fields can hold values whose product with 255
// would overflow. The division drops the fraction: X = 8192 gives 127.5 and so 127, which the
// reader turns into 8160, so a point can move a little on a round trip.
int32_t LRValueX(const TEnvelopeDot& d) { return Wrap32(int64_t(d.X) * 255 / 16384); }
int32_t LRValueY(const TEnvelopeDot& d) { return Wrap32(int64_t(d.Y) * 255 / 32767); }

// The value lines of one tone curve, up to its closing "}"; index is left on that line.
void ReadLRTemplateCurve(const std::vector<std::string_view>& lines, size_t& index, TEnvelopeDots& curve) {
  // Steps index forward before reading, so the first call skips the key line and goes to the line
  // below it. Blank lines are passed over, and a line with a "}" ends the curve even if it also
  // holds a number. False also means that the lines ran out, with index then equal to
  // lines.size().
  auto nextValue = [&](int32_t& value) {
    while (++index < lines.size()) {
      std::string line(lines[index]);
      TrimLeftSpacesTabs(line);
      if (line.empty()) continue;
      if (line.find('}') != std::string::npos) return false;
      value = StrToIntLenient(line);
      return true;
    }
    return false;
  };
  int32_t n = 0;
  bool reported = false;
  int32_t x = 0, y = 0;
  // The && matters: when the list ends at x, nextValue must not run again, or index would move
  // past the closing line. An x without a y is dropped.
  while (nextValue(x) && nextValue(y)) {
    // Surplus pairs are still read, though not stored, so that index reaches the closing line as
    // the caller expects. The flag keeps it to one message per curve.
    if (n >= TEnvelopeDots::kMaxDots) {
      if (!reported) ReportPointLimit("A Lightroom tone curve");
      reported = true;
      continue;
    }
    // Value 255 gives exactly 16384 and 32767. Value 128 gives 8224.125 and 16447.749, stored as
    // 8224 and 16448.
    curve.Dots[n++] = TEnvelopeDot{RoundSaturated(static_cast<TExtended>(x) / 255 * 16384),
                                   RoundSaturated(static_cast<TExtended>(y) / 255 * 32767), 0};
  }
  // The old points are replaced even by an empty list, which sets Count to 0. Dots was filled
  // directly and not through AddDot, so Recalc has to follow once the count is set.
  curve.Count = n;
  curve.Recalc();
}

// The layout must suit ReadLRTemplateCurve: one number per line, none on the key line or on the
// line with the closing brace. The space after the key is needed too, because ParseLRTemplateText
// recognises the master curve by it.
void AppendLRTemplateCurve(std::string& text, const char* key, const TEnvelopeDots& curve) {
  text += std::string("\t\t\t") + key + " = {" + kCRLF;
  for (int i = 0; i < curve.Count && i < TEnvelopeDots::kMaxDots; ++i) {
    text += "\t\t\t\t" + std::to_string(LRValueX(curve.Dots[i])) + "," + kCRLF;
    text += "\t\t\t\t" + std::to_string(LRValueY(curve.Dots[i])) + "," + kCRLF;
  }
  text += std::string("\t\t\t},") + kCRLF;
}

// write may take only part of the data, so the loop drops what was taken and goes on with the
// rest; a call interrupted by a signal is repeated. On false, part of the data may already be in
// the file. The descriptor stays open and belongs to the caller.
bool WriteAllToFd(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A plain function whose address SaveStringToFile can take for its error report, in the same way
// as Box.
void ToMessageProc(const std::string& text) { ShowMessageProc(text); }

}  // namespace

void ParseLRTemplateText(std::string_view text, TEnvelopeDots& master, TEnvelopeDots& red,
                         TEnvelopeDots& green, TEnvelopeDots& blue) {
  // The lines are views into text, so text has to outlive the loop.
  const std::vector<std::string_view> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Keys are compared in upper case, so their case in the file does not matter.
    const std::string upper = UpperCase(std::string(lines[i]));
    // The trailing space tells the master key from the Red, Green and Blue keys, which continue
    // with a letter. Each read moves i to the curve's closing line, and the loop then goes on
    // after it. A curve listed twice ends up with the later list.
    if (upper.find("TONECURVEPV2012 ") != std::string::npos)
      ReadLRTemplateCurve(lines, i, master);
    else if (upper.find("TONECURVEPV2012RED") != std::string::npos)
      ReadLRTemplateCurve(lines, i, red);
    else if (upper.find("TONECURVEPV2012GREEN") != std::string::npos)
      ReadLRTemplateCurve(lines, i, green);
    else if (upper.find("TONECURVEPV2012BLUE") != std::string::npos)
      ReadLRTemplateCurve(lines, i, blue);
  }
}

// Both refusals, no V attribute and an empty value, come before the first write to curve, so a
// refused curve keeps its points.
bool ParseCaptureOneCurve(std::string_view line, TEnvelopeDots& curve) {
  // The value of the V attribute; a line without one holds no curve.
  constexpr std::string_view kValue = " V=\"";
  const size_t at = line.find(kValue);
  std::string_view s = at == std::string_view::npos ? std::string_view() : line.substr(at + kValue.size());
  s = s.substr(0, s.find('"'));
  if (s.empty()) {
    Box(Translated("Failed to parse Capture One curve preset"));
    return false;
  }
  // Semicolons separate points, so "0,0;1,1" has one and gives 2 points. The cap keeps the loop
  // below inside Dots.
  int32_t n = CountChar(s, ';') + 1;
  if (n > TEnvelopeDots::kMaxDots) {
    ReportPointLimit("A Capture One curve");
    n = TEnvelopeDots::kMaxDots;
  }
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const size_t end = s.find(';', start);
    // Without a further semicolon the field runs to the end of s. Otherwise end + 1 is at most
    // s.size(), so the next substr cannot throw.
    const std::string_view field = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? s.size() : end + 1;
    const float x = static_cast<float>(StrToFloatLenient(GetCommaField(field, 0)));
    const float y = static_cast<float>(StrToFloatLenient(GetCommaField(field, 1)));
    // 0.5 gives X = 8192 exactly, while for Y it gives 16383.5, a tie that rounds to the even
    // 16384.
    curve.Dots[i] = TEnvelopeDot{RoundSaturated(static_cast<TExtended>(x) * 16384),
                                 RoundSaturated(static_cast<TExtended>(y) * 32767), 0};
  }
  curve.Count = n;
  curve.Recalc();
  return true;
}

bool ParseCaptureOneText(std::string_view text, TEnvelopeDots& master, TEnvelopeDots& red,
                         TEnvelopeDots& green, TEnvelopeDots& blue, TEnvelopeDots* luminance) {
  const std::vector<std::string_view> lines = SplitLines(text);
  // Each key includes the closing quote of the name, so GradationCurve does not also match
  // GradationCurveBlue. The comparison is case-sensitive.
  const std::pair<std::string_view, TEnvelopeDots*> keys[] = {
      {"<E K=\"GradationCurve\"", &master},     {"<E K=\"GradationCurveBlue\"", &blue},
      {"<E K=\"GradationCurveGreen\"", &green}, {"<E K=\"GradationCurveRed\"", &red},
      {"<E K=\"GradationCurveY\"", luminance}};
  bool all = true;
  for (const auto& [key, curve] : keys) {
    // A luminance curve that was not asked for is skipped and does not affect the result.
    if (curve == nullptr) continue;
    std::string_view found;
    // The first matching line counts, and the order of the curves in the file does not matter.
    // With no match, found stays empty and ParseCaptureOneCurve reports the failure.
    for (const std::string_view line : lines)
      if (line.find(key) != std::string_view::npos) {
        found = line;
        break;
      }
    // The parse stands to the left of && so that it runs for every requested curve even after an
    // earlier one failed.
    all = ParseCaptureOneCurve(found, *curve) && all;
  }
  return all;
}

std::string FormatCaptureOneCurve(const TEnvelopeDots& curve) {
  std::string text;
  for (int i = 0; i < curve.Count && i < TEnvelopeDots::kMaxDots; ++i) {
    if (i > 0) text += ';';
    text += FloatToStrDec4(static_cast<float>(static_cast<TExtended>(curve.Dots[i].X) / 16384)) + "," +
            FloatToStrDec4(static_cast<float>(static_cast<TExtended>(curve.Dots[i].Y) / 32767));
  }
  return text;
}

// Builds the whole packet in memory. The curves are written with all their points, without the
// thinning that .lrtemplate gets. Only name is escaped here; uuid and extraText go in as they are.
std::string XMPCurvesText(const std::string& name, const std::string& uuid, const TEnvelopeDots& master,
                          const TEnvelopeDots& red, const TEnvelopeDots& green, const TEnvelopeDots& blue,
                          const std::string& extraText) {
  // Blocks joined by CR LF; the fixed blocks keep LF between their own lines.
  std::string header =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.6-c140 79.160451, "
      "2017/05/06-01:08:21        \">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\"\n"
      "    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n";
  // Values are not escaped, so pass only text that is valid inside a quoted XML attribute.
  auto attribute = [&header](const char* key, std::string_view value) {
    header += std::string("   crs:") + key + "=\"" + std::string(value) + "\"\n";
  };
  attribute("PresetType", "Normal");
  attribute("Cluster", "");
  attribute("UUID", uuid);
  attribute("SupportsAmount", "False");
  for (const char* key : {"SupportsColor", "SupportsMonochrome", "SupportsHighDynamicRange",
                          "SupportsNormalDynamicRange", "SupportsSceneReferred", "SupportsOutputReferred"})
    attribute(key, "True");
  for (const char* key : {"CameraModelRestriction", "Copyright", "ContactInfo"}) attribute(key, "");
  attribute("Version", "10.3");
  attribute("ProcessVersion", "6.7");
  for (const char* key : {"ParametricShadows", "ParametricDarks", "ParametricLights", "ParametricHighlights"})
    attribute(key, "0");
  attribute("ParametricShadowSplit", "25");
  attribute("ParametricMidtoneSplit", "50");
  attribute("ParametricHighlightSplit", "75");
  attribute("ConvertToGrayscale", "False");
  attribute("ToneCurveName2012", "Custom");
  // The rdf:Description start tag is still open here, so extraText must consist of attributes. An
  // empty one leaves a blank line, which XML allows between attributes. The HasSettings line after
  // it closes the tag.
  header += extraText + "\n";
  header += "   crs:HasSettings=\"True\">\n";
  // The array below holds views of this string, so it needs a variable that outlives them; a
  // temporary would leave them dangling.
  const std::string escapedName = EscapeXML(name);
  const std::pair<const char*, std::string_view> alternatives[] = {
      {"Name", escapedName}, {"ShortName", ""}, {"SortName", escapedName}, {"Group", "Chromlet"}, {"Description", ""}};
  for (const auto& [key, value] : alternatives) {
    // The rdf:li tag is left open so that the next line can either close it as an empty element or
    // add the text and an end tag.
    header += std::string("   <crs:") + key + ">\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\"";
    header += value.empty() ? std::string("/>\n") : ">" + std::string(value) + "</rdf:li>\n";
    header += std::string("    </rdf:Alt>\n   </crs:") + key + ">\n";
  }
  const std::pair<const char*, const TEnvelopeDots*> sequences[] = {
      {"ToneCurvePV2012", &master}, {"ToneCurvePV2012Red", &red}, {"ToneCurvePV2012Green", &green},
      {"ToneCurvePV2012Blue", &blue}};
  // The first sequence is opened before the loop. Each pass then writes its points, closes its own
  // sequence and opens the next one, except the last pass. This keeps CR LF before every point and
  // closing tag, and LF between the blocks.
  std::string text = header + "   <crs:" + sequences[0].first + ">\n    <rdf:Seq>";
  for (size_t s = 0; s < 4; ++s) {
    const TEnvelopeDots& curve = *sequences[s].second;
    for (int i = 0; i < curve.Count && i < TEnvelopeDots::kMaxDots; ++i)
      text += std::string(kCRLF) + "     <rdf:li>" + std::to_string(LRValueX(curve.Dots[i])) + ", " +
              std::to_string(LRValueY(curve.Dots[i])) + "</rdf:li>";
    text += std::string(kCRLF) + "    </rdf:Seq>\n   </crs:" + sequences[s].first + ">";
    if (s + 1 < 4) text += std::string("\n   <crs:") + sequences[s + 1].first + ">\n    <rdf:Seq>";
  }
  text += "\n   <crs:Look\n    crs:Name=\"\"/>\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
  return text;
}

std::string CaptureOneText(const std::string& name, const std::string& uuid, const TEnvelopeDots& master,
                           const TEnvelopeDots& red, const TEnvelopeDots& green, const TEnvelopeDots& blue,
                           const TEnvelopeDots& luminance) {
  std::string text = std::string("<?xml version=\"1.0\"?>") + kCRLF + "<SL Engine=\"1200\">" + kCRLF;
  // Each entry stays on one line with the key in exactly this form, because ParseCaptureOneText
  // searches line by line for that text. Values are not escaped here, so the name is escaped
  // before it is passed in.
  auto entry = [&text](std::string_view key, std::string_view value) {
    text += "\t<E K=\"" + std::string(key) + "\" V=\"" + std::string(value) + "\" />" + kCRLF;
  };
  entry("GradationCurve", FormatCaptureOneCurve(master));
  entry("GradationCurveBlue", FormatCaptureOneCurve(blue));
  entry("GradationCurveGreen", FormatCaptureOneCurve(green));
  entry("GradationCurveRed", FormatCaptureOneCurve(red));
  entry("GradationCurveY", FormatCaptureOneCurve(luminance));
  entry("Name", EscapeXML(name));
  entry("StyleSource", "Curve");
  entry("UUID", "{" + uuid + "}");
  text += std::string("</SL>") + kCRLF;
  return text;
}

}  // namespace curvefiles

using namespace curvefiles;

bool SaveLRTemplateCurves(const std::u16string& fileName, const TEnvelopeDots& master,
                          const TEnvelopeDots& red, const TEnvelopeDots& green, const TEnvelopeDots& blue,
                          const std::string& extraLine) {
  // Five stages; a failed stage ends the save with false.
  std::u16string path = fileName;
  std::string shownName = WideToUTF8(fileName);
  // -1 means that there is nothing to close; fail relies on this.
  int fd = -1;
  const char* stage = "Exception in SaveLRTemplateCurves 0 to ";
  // Captures by reference, so the message shows the stage and path as they are at the moment of
  // failure. It returns false so that callers can write return fail().
  auto fail = [&]() {
    ShowMessageProc(stage + shownName);
    if (fd >= 0) ::close(fd);
    return false;
  };
  try {
    RemoveDoubledSlashesW(path);
    shownName = WideToUTF8(path);
    const std::string id = NewGUIDText();
    const std::string uuid = NewGUIDText();
    std::u16string name = ExtractFileNameW(path);
    const std::string upper = UpperCase(WideToUTF8(name));
    const size_t ext = upper.find(".LRTEMPLATE");
    std::string name8 = WideToUTF8(name);
    // 11 is the length of ".lrtemplate": in "Soft.lrtemplate" it is found at 4 and "Soft" remains.
    // The offset comes from the upper-case copy, so UpperCase must keep byte positions. Escaping
    // has to come afterwards, since added backslashes would shift the offset.
    if (ext != std::string::npos) name8.erase(ext, 11);
    name8 = EscapeLuaString(name8);

    stage = "Exception in SaveLRTemplateCurves 1 to ";
    const std::u16string folder = ExtractFilePathW(path);
    // An empty folder part or a bare "/" needs no creating. If the folder cannot be made, the open
    // below fails and reports it.
    if (folder.size() > 1 && !DirectoryExistsW(folder)) ForceDirectoriesW(folder);
    // An existing file is emptied at this point, so a failure in a later stage leaves an
    // incomplete file behind along with the false result.
    fd = ::open(WideToUTF8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Returns directly and not through fail, which would show a second message; there is no
    // descriptor to close.
    if (fd < 0) {
      const std::string text = Translated("Error #%d saving LRTemplate curves: can't write to %s");
      ShowMessageProc(FillPlaceholder(FillPlaceholder(text, "%d", std::to_string(errno)), "%s", shownName));
      return false;
    }
    std::string head = std::string("s = {") + kCRLF;
    head += "\tid = \"" + id + "\"," + kCRLF;
    head += "\tinternalName = \"" + name8 + "\"," + kCRLF;
    head += "\ttitle = \"" + name8 + "\"," + kCRLF;
    head += std::string("\ttype = \"Develop\",") + kCRLF;
    head += std::string("\tvalue = {") + kCRLF;
    head += std::string("\t\tsettings = {") + kCRLF;
    // Only a line end is added, so extraLine must bring its own tabs and trailing comma.
    if (!extraLine.empty()) head += extraLine + kCRLF;
    for (const char* entry : {"ParametricDarks = 0", "ParametricHighlightSplit = 75", "ParametricHighlights = 0",
                              "ParametricLights = 0", "ParametricMidtoneSplit = 50", "ParametricShadowSplit = 25",
                              "ParametricShadows = 0", "ProcessVersion = \"6.7\"", "ToneCurveName2012 = \"Custom\""})
      head += std::string("\t\t\t") + entry + "," + kCRLF;
    if (!WriteAllToFd(fd, head)) return fail();

    stage = "Exception in SaveLRTemplateCurves 1.1 to ";
    // LimitDotCount changes the curve it is called on, so it works on copies and the caller's
    // curves keep all their points. The order here, master, blue, green, red, must match the keys
    // written below.
    TEnvelopeDots copies[4];
    const TEnvelopeDots* sources[4] = {&master, &blue, &green, &red};
    for (int c = 0; c < 4; ++c) copies[c].CopyFrom(*sources[c]);

    stage = "Exception in SaveLRTemplateCurves 2 to ";
    for (TEnvelopeDots& copy : copies) copy.LimitDotCount(kLRTemplatePoints);

    stage = "Exception in SaveLRTemplateCurves to ";
    std::string rest;
    AppendLRTemplateCurve(rest, "ToneCurvePV2012", copies[0]);
    AppendLRTemplateCurve(rest, "ToneCurvePV2012Blue", copies[1]);
    AppendLRTemplateCurve(rest, "ToneCurvePV2012Green", copies[2]);
    AppendLRTemplateCurve(rest, "ToneCurvePV2012Red", copies[3]);
    rest += std::string("\t\t},") + kCRLF;
    rest += "\t\tuuid = \"" + uuid + "\"," + kCRLF;
    rest += std::string("\t},") + kCRLF;
    rest += std::string("\tversion = 0,") + kCRLF;
    rest += std::string("}") + kCRLF;
    if (!WriteAllToFd(fd, rest)) return fail();
    const int closing = fd;
    // Cleared before the close so that fail cannot close the same descriptor again. The result of
    // close is checked because some file systems report a failed write only there.
    fd = -1;
    if (::close(closing) != 0) return fail();
    return true;
  } catch (...) {
    // No exception from the stages above leaves the function; it ends as a message and false, with
    // the file closed if it was open.
    return fail();
  }
}

// Shows no message of its own on failure, unlike LoadCaptureOneCurves, so the caller has to tell
// the user.
bool LoadLRTemplateCurves(const std::u16string& fileName, TEnvelopeDots& master, TEnvelopeDots& red,
                          TEnvelopeDots& green, TEnvelopeDots& blue) {
  std::string text;
  if (!LoadFileToString(fileName, text)) return false;
  ParseLRTemplateText(text, master, red, green, blue);
  return true;
}

bool SaveXMPCurves(const std::u16string& fileName, const TEnvelopeDots& master, const TEnvelopeDots& red,
                   const TEnvelopeDots& green, const TEnvelopeDots& blue, const std::string& extraText) {
  // The preset name is the file name without folder and extension; XMPCurvesText escapes it.
  const std::string name = WideToUTF8(RemoveFileExtW(ExtractFileNameW(fileName)));
  return SaveStringToFile(fileName,
                          XMPCurvesText(name, GUIDToHexString(NewGUID()), master, red, green, blue, extraText), &Box);
}

bool LoadCaptureOneCurves(const std::u16string& fileName, TEnvelopeDots& master, TEnvelopeDots& red,
                          TEnvelopeDots& green, TEnvelopeDots& blue, TEnvelopeDots* luminance) {
  std::string text;
  if (!LoadFileToString(fileName, text)) {
    Box(Translated("Failed to load ") + WideToUTF8(fileName));
    return false;
  }
  return ParseCaptureOneText(text, master, red, green, blue, luminance);
}

bool SaveCaptureOneCurves(const std::u16string& fileName, const TEnvelopeDots& master,
                          const TEnvelopeDots& red, const TEnvelopeDots& green, const TEnvelopeDots& blue,
                          const TEnvelopeDots& luminance) {
  // Only ".copreset" is taken out of the name, so a file saved with another extension keeps that
  // extension in its preset name.
  const std::string name = WideToUTF8(WideStringReplace(ExtractFileNameW(fileName), u".copreset", u"", true));
  return SaveStringToFile(fileName, CaptureOneText(name, NewGUIDText(), master, red, green, blue, luminance),
                          &ToMessageProc);
}

}  // namespace chromlet
