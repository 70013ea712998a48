// Internals of the curve files shared by the file routines, the tests and the fuzz targets:
// the readers and writers on bytes and text, without the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grading/models/EnvGraphDots.h"
#include "platform/Translation.h"

namespace chromlet::curvefiles {

// The message box channel, as an error procedure for SaveStringToFile.
void Box(const std::string& text);

// The translation call: the texts that are translated pass through here before they are shown.
inline std::string Translated(std::string_view text) { return _(text); }

// Lines of a text split at LF, a CR before the LF removed.
std::vector<std::string_view> SplitLines(std::string_view text);

// A new random (version 4) GUID, upper case, registry form without braces:
// "8-4-4-4-12" hexadecimal digits.
std::string NewGUIDText();

// The largest .acv prefix the reader looks at: header and four curves of 50 points.
constexpr size_t kMaxACVBytes = 4 + 4 * (2 + 50 * 4);

// .acv: the header check and the requested curves (each may be nullptr), from bytes.
bool ReadACVBytes(const uint8_t* data, size_t size, const std::string& fileName, TEnvelopeDots* master,
                  TEnvelopeDots* red, TEnvelopeDots* green, TEnvelopeDots* blue);
void WriteACVCurve(std::string& out, const TEnvelopeDots& curve);

// .rtc text: points within 0..1 join the curve.
void ParseSplineCurveText(std::string_view text, TEnvelopeDots& curve);

// JSON tone-response lists. debugFile names the text file the sampled curve is appended to
// (empty: none).
bool ParseJSONCurvesText(std::string_view text, const std::string& fileName, TEnvelopeDots& red,
                         TEnvelopeDots& green, TEnvelopeDots& blue, const std::string& debugFile);
void JSONParseCurve(std::string_view list, TEnvelopeDots& curve, const std::string& debugFile);

// .lrtemplate text.
void ParseLRTemplateText(std::string_view text, TEnvelopeDots& master, TEnvelopeDots& red,
                         TEnvelopeDots& green, TEnvelopeDots& blue);

// .copreset text and one element line.
bool ParseCaptureOneText(std::string_view text, TEnvelopeDots& master, TEnvelopeDots& red,
                         TEnvelopeDots& green, TEnvelopeDots& blue, TEnvelopeDots* luminance);
bool ParseCaptureOneCurve(std::string_view line, TEnvelopeDots& curve);
std::string FormatCaptureOneCurve(const TEnvelopeDots& curve);

// Texts the writers save; the names are those written into the presets.
std::string XMPCurvesText(const std::string& name, const std::string& uuid, const TEnvelopeDots& master,
                          const TEnvelopeDots& red, const TEnvelopeDots& green, const TEnvelopeDots& blue,
                          const std::string& extraText);
std::string CaptureOneText(const std::string& name, const std::string& uuid, const TEnvelopeDots& master,
                           const TEnvelopeDots& red, const TEnvelopeDots& green, const TEnvelopeDots& blue,
                           const TEnvelopeDots& luminance);

}  // namespace chromlet::curvefiles
