// Node loops walk Src's NumLevels³ nodes (NumPoints entries for the wheel operations) in plane
// order, red fastest, split into runs of rows over the loop threads (core/ParallelLoops): a node
// is computed from its own values only, so the bytes do not depend on the thread count. Each
// value is read before its node is written, so Src may be Dest. No loop allocates; the only
// temporaries are the ProfileRGB copies of the two image routines.
// Singles throughout, in the order of the formulas (the LUT sources build without FMA); the
// transcendental functions are taken in double and stored as singles.
#include "lut/LUTProcessing.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/LogGamma.h"
#include "colour/LogGammaImg.h"
#include "colour/RGBLabXYZ.h"
#include "core/DebugShowMessage.h"
#include "core/MiscPortable.h"
#include "core/ParallelLoops.h"
#include "core/ShowMessageUniversal.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using lutdetail::ClampUnit;
using lutdetail::CubicNodes;

namespace {

constexpr float kCurveIn = 16384.0f;   // curve input of a value of 1
constexpr float kCurveOut = 32768.0f;  // curve output read as 1
constexpr float kConversionGamma = 2.4f;  // exponent of gamma kind 14 in the kind conversions
// Kinds below this are built-in log curves, this one takes the caller's 1D LUT, and higher ones
// are reported as unknown.
constexpr uint8_t kLogCustom = lkCustom;

// A LUT without planes counts as empty, so loops over its entries run zero times instead of
// reading through a null pointer.
int64_t Entries(const T3DLut& lut) { return lut.PlaneR == nullptr ? 0 : lut.NumPoints; }

// The loops' grain: one row of the planes.
int64_t Row(const T3DLut& lut) { return lut.NumLevelsRH; }

// Dest must hold every node the loop writes: the same level count (entry count for the loops
// over NumPoints) and planes. Reported in the words of the mask primitive's text.
bool DestFits(const T3DLut& src, const T3DLut& dest, const char* operation, bool byEntries = false) {
  if (&src == &dest) return true;
  // Cubic loops demand equal level counts because a node's index depends on them, while entry
  // loops accept a longer Dest and leave its tail as it was. An empty Src fits any Dest, since
  // nothing will be written.
  const int64_t needed = byEntries ? Entries(src) : CubicNodes(src);
  if (needed == 0) return true;
  const bool fits = dest.PlaneR != nullptr &&
                    (byEntries ? dest.NumPoints >= src.NumPoints : dest.NumLevels == src.NumLevels);
  if (!fits)
    ShowMessageProc(std::string(operation) + " error: Sizes differ: " + std::to_string(src.NumLevels) + " and " +
                    std::to_string(dest.NumLevels));
  return fits;
}

// dest := f(src) for every value of the three planes over count nodes.
template <typename F>
void MapValues(const T3DLut& src, T3DLut& dest, int64_t count, F f) {
  const float* planesIn[3] = {src.PlaneR, src.PlaneG, src.PlaneB};
  float* planesOut[3] = {dest.PlaneR, dest.PlaneG, dest.PlaneB};
  // Blocks may run on several threads, so f must not change shared state. Taking the planes one
  // after the other is possible because each output depends only on the input at the same index of
  // the same plane.
  ParallelFor(count, Row(src), [&](int64_t begin, int64_t end) {
    for (int p = 0; p < 3; ++p) {
      const float* in = planesIn[p];
      float* out = planesOut[p];
      for (int64_t i = begin; i < end; ++i) out[i] = f(in[i]);
    }
  });
}

void CopyValues(const T3DLut& src, T3DLut& dest, int64_t count) {
  // Shared planes already hold the values, and memcpy must not be given overlapping ranges.
  if (src.PlaneR == dest.PlaneR) return;
  const size_t bytes = size_t(count) * sizeof(float);
  std::memcpy(dest.PlaneR, src.PlaneR, bytes);
  std::memcpy(dest.PlaneG, src.PlaneG, bytes);
  std::memcpy(dest.PlaneB, src.PlaneB, bytes);
}

// The soft clip builds its limits from Dest's whites after a conversion, so the tone functions
// hand the whites on together with the values.
void CopyWhites(const T3DLut& src, T3DLut& dest) {
  dest.WhiteR = src.WhiteR;
  dest.WhiteG = src.WhiteG;
  dest.WhiteB = src.WhiteB;
}

// LogToLinear, LutLogToLinear and ProcessGammaToLog all report through this text; the number in it
// is the kind that was passed.
void ReportUnknownLog(uint8_t kind) {
  ShowMessageOnce("Exception in LogToLinear - Unknown log " + std::to_string(kind));
}

float Power(float base, float exponent) {
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

float Arctan(float v) { return static_cast<float>(std::atan(static_cast<double>(v))); }

// 0..1 (or any model value) to a byte: x 255, rounded halves to even, limited to 0..255.
uint8_t ToByte(float v) { return lutdetail::LimitByte(v * 255.0f); }

}  // namespace

// For positive a and b, raising a strengthens red and weakens blue, and raising b strengthens both
// against green. Neither may be zero, as both are divisors.
void CalcWhiteBalanceGains(float& gainR, float& gainG, float& gainB, float a, float b) {
  gainR = a * b;
  gainG = 1.0f / b;
  gainB = b / a;
  // Green counts double and gains below 1 count as 1, so k is at least 5/6 and changes nothing
  // until the weighted sum passes 3. With a = 4 and b = 1.5 the gains are 6, 0.667 and 0.375, k is
  // (3 + 1 + 0.5) / 6 + 0.5 = 1.25, and the gains become 4.8, 0.533 and 0.3.
  const float k = static_cast<float>((0.5 * std::fmax(1.0f, gainR) + std::fmax(1.0f, gainG) +
                                      0.5 * std::fmax(1.0f, gainB)) / 6.0 + 0.5);
  if (k > 1.0f) {
    gainR = gainR / k;
    gainG = gainG / k;
    gainB = gainB / k;
  }
}

// Works in place on one colour. Built-in kinds decode each channel by itself; the custom kind
// passes the three values to the 1D LUT together. The colour stays as it was for lkOff, for a
// missing custom LUT and for an unknown kind, which is also reported.
void LogToLinear(float& r, float& g, float& b, const T1DLut* customLut, uint8_t kind) {
  if (kind == lkOff) return;
  if (kind < kLogCustom) {
    r = LogKindToLinear(kind, r);
    g = LogKindToLinear(kind, g);
    b = LogKindToLinear(kind, b);
  } else if (kind == kLogCustom) {
    if (customLut != nullptr) customLut->ProcessColor1DSingle(r, g, b);
  } else {
    ReportUnknownLog(kind);
  }
}

void ProcessGammaToLog(const T3DLut& src, T3DLut& dest, uint8_t kind) {
  try {
    if (kind == lkOff) {
      dest.CopyFrom(&src);
      return;
    }
    if (!DestFits(src, dest, "ProcessGammaToLog")) return;
    const int64_t count = CubicNodes(src);
    if (count == 0) return;
    // Every node would report the same text, which is shown once.
    if (kind >= kLogCustom) return ReportUnknownLog(kind);
    MapValues(dest, dest, count, [kind](float v) { return LinearToLogKind(kind, v); });
  } catch (...) {
    ShowMessageProc("Exception in ProcessGammaToLog");
  }
}

// Takes one of three routes: built-in kinds decode with a small memory per channel, the custom
// kind goes through LogToLinear node by node, and an unknown kind is reported once before the loop
// and copied, so Dest still receives Src's values.
void LutLogToLinear(const T3DLut& src, T3DLut& dest, uint8_t kind, const T1DLut* customLut) {
  try {
    if (kind == lkOff) {
      dest.CopyFrom(&src);
      return;
    }
    if (!DestFits(src, dest, "LutLogToLinear")) return;
    const int64_t count = CubicNodes(src);
    if (count == 0) return;
    if (kind > kLogCustom) {
      ReportUnknownLog(kind);
      CopyValues(src, dest, count);
      return;
    }
    if (kind < kLogCustom) {
      // Each channel on its own: the decoder runs on the identity (stage 0, the mask key), whose
      // green and blue stay the same along a row, so each block remembers each channel's last
      // value (by its bits) and result.
      ParallelFor(count, Row(src), [&](int64_t begin, int64_t end) {
        // The memory is local to the block, so threads share nothing. The set flag is needed
        // because any bit pattern, even that of 0, can be the first real value.
        struct TLast {
          uint32_t bits;
          float result;
          bool set;
        } last[3] = {};
        auto decode = [&](TLast& l, float v) {
          // Comparing bits rather than floats lets a repeated NaN match itself and keeps -0 apart
          // from +0, so a remembered result belongs to exactly the same input.
          const uint32_t bits = std::bit_cast<uint32_t>(v);
          if (!l.set || l.bits != bits) l = {bits, LogKindToLinear(kind, v), true};
          return l.result;
        };
        for (int64_t i = begin; i < end; ++i) {
          dest.PlaneR[i] = decode(last[0], src.PlaneR[i]);
          dest.PlaneG[i] = decode(last[1], src.PlaneG[i]);
          dest.PlaneB[i] = decode(last[2], src.PlaneB[i]);
        }
      });
      return;
    }
    ParallelForEach(count, Row(src), [&](int64_t i) {
      // LogToLinear changes its arguments in place, hence the local copies, which leave Src intact
      // when it is not Dest. Without a custom LUT this loop only copies the nodes.
      float r = src.PlaneR[i], g = src.PlaneG[i], b = src.PlaneB[i];
      LogToLinear(r, g, b, customLut, kind);
      dest.PlaneR[i] = r;
      dest.PlaneG[i] = g;
      dest.PlaneB[i] = b;
    });
  } catch (...) {
    ShowMessageOnce("Exception in LutLogToLinear");
  }
}

// Applies the functions whose names end in ToLinear; ProcessColorModelConversion calls it on the
// way to lcsLinearRGB. gamma matters only for gkCustomPower.
void LutLinearToGamma(const T3DLut& src, T3DLut& dest, uint8_t kind, float gamma) {
  try {
    if (!DestFits(src, dest, "LutLinearToGamma")) return;
    const int64_t count = CubicNodes(src);
    switch (kind) {
      case gkLinear: CopyValues(src, dest, count); break;
      case gkCustomPower: MapValues(src, dest, count, [gamma](float v) { return GammaPowerToLinear(v, gamma); }); break;
      case gkAdobeRGB: MapValues(src, dest, count, GammaAdobeRGBToLinear); break;
      case gkProPhotoRGB: MapValues(src, dest, count, GammaProPhotoToLinear); break;
      case gkRec709:
      case gkRec2020: MapValues(src, dest, count, GammaRec709ToLinear); break;
      // The sRGB curve also serves every kind not named above, unknown numbers included.
      default: MapValues(src, dest, count, GammaSRGBToLinear); break;
    }
    CopyWhites(src, dest);
  } catch (...) {
    ShowMessageProc("Exception in LutLinearToGamma");
  }
}

// The counterpart of LutLinearToGamma, used on the way from lcsLinearRGB to profile RGB or to the
// custom model. The kinds must stay grouped as they are there, or a LUT sent there and back would
// pass through two different curves.
void LutGammaToLinear(const T3DLut& src, T3DLut& dest, uint8_t kind, float gamma) {
  try {
    if (!DestFits(src, dest, "LutGammaToLinear")) return;
    const int64_t count = CubicNodes(src);
    switch (kind) {
      case gkLinear: CopyValues(src, dest, count); break;
      case gkCustomPower: MapValues(src, dest, count, [gamma](float v) { return LinearToGammaPower(v, gamma); }); break;
      case gkAdobeRGB: MapValues(src, dest, count, LinearToGammaAdobeRGB); break;
      case gkProPhotoRGB: MapValues(src, dest, count, LinearToGammaProPhoto); break;
      case gkRec709:
      case gkRec2020: MapValues(src, dest, count, LinearToGammaRec709); break;
      default: MapValues(src, dest, count, LinearToGammaSRGB); break;
    }
    CopyWhites(src, dest);
  } catch (...) {
    ShowMessageProc("Exception in LutGammaToLinear");
  }
}

void ProcessLUTSoftClip(const T3DLut& src, T3DLut& dest, const TColorModelPreferences& prefs, float knee,
                        float mix) {
  // With both settings at zero no conversion takes place: the nodes are copied and clamped in the
  // colour space they already have.
  if (knee == 0.0f && mix == 0.0f) {
    dest.CopyFrom(&src);
    MapValues(dest, dest, CubicNodes(dest), ClampUnit);
    return;
  }
  // A conversion refused for its sizes (reported there) leaves Dest as it was.
  const bool refused = src.NumLevelsRH != dest.NumLevelsRH;
  ProcessColorModelConversion(&src, &dest, lcsLinearRGB, &prefs);
  // When neither setting is above zero, as with negative ones, the LUT gets the conversion alone.
  if (refused || !(knee > 0.0f || mix > 0.0f)) return;
  // Built after the conversion, so that it sees the whites Dest holds by then.
  const TSoftClip clip(mix, knee, dest.WhiteR, dest.WhiteG, dest.WhiteB);
  ParallelForEach(CubicNodes(dest), Row(dest),
                  [&](int64_t i) { clip.Apply(dest.PlaneR[i], dest.PlaneG[i], dest.PlaneB[i]); });
}

// Applies slope, offset and power to each channel, fades the result back to the input outside
// low..high, and finally mixes it with the input by strength.
void ProcessLGG(const T3DLut& src, T3DLut& dest, const TLGGValues& values, float strength, float low,
                float high) {
  if (!DestFits(src, dest, "ProcessLGG", true)) return;
  const float* in[3] = {src.PlaneR, src.PlaneG, src.PlaneB};
  float* out[3] = {dest.PlaneR, dest.PlaneG, dest.PlaneB};
  const float keep = 1.0f - strength;
  ParallelForEach(Entries(src), Row(src), [&](int64_t i) {
    for (int c = 0; c < 3; ++c) {
      const float x = in[c][i];
      // An input of 0.5 with slope 1.2 and offset 0.1 gives 0.7, which a power of 2 turns into
      // 0.49.
      float y = x * values.Slope[c] + values.Offset[c];
      // The negated test turns NaN into 0 along with the negative values. It has to come before
      // the power, since pow yields NaN for a negative base with a fractional exponent.
      if (!(y >= 0.0f)) y = 0.0f;
      // A power of 1 leaves y as it is (pow(y, 1) is y exactly): the centred gamma wheel.
      if (values.Power[c] != 1.0f) y = Power(y, values.Power[c]);
      // Below low the effect fades with x: for low = 0.2 an input of 0.1 takes half of y and half
      // of x, and an input of 0 stays 0.
      if (x < low) y = y * x / low + x * (1.0f - x / low);
      if (x > high) {
        // w falls from 1 at high to 0 at an input of 1, which therefore keeps its value. For high
        // = 0.8 an input of 0.9 takes half of y and half of x.
        const float w = (1.0f - x) / (1.0f - high);
        y = w * y + (1.0f - w) * x;
      }
      out[c][i] = keep * x + strength * y;
    }
  });
}

void ProcessSMHWheels(const T3DLut& src, T3DLut& dest, const TWheelOffsets& wheels, float strength) {
  if (!DestFits(src, dest, "ProcessSMHWheels", true)) return;
  const float* in[3] = {src.PlaneR, src.PlaneG, src.PlaneB};
  float* out[3] = {dest.PlaneR, dest.PlaneG, dest.PlaneB};
  // The end nodes lie just outside 0..1, so inputs of exactly 0 and 1 still fall between them.
  const float nodes[5] = {-0.00001f, wheels.Splits[0], wheels.Splits[1], wheels.Splits[2], 1.0001f};
  float shift[3][3];  // [channel][wheel]: 0.2 x the wheel's offset
  for (int k = 0; k < 3; ++k) {
    shift[0][k] = 0.2f * wheels.Wheels[k].R;
    shift[1][k] = 0.2f * wheels.Wheels[k].G;
    shift[2][k] = 0.2f * wheels.Wheels[k].B;
  }
  const float keep = 1.0f - strength;
  ParallelForEach(Entries(src), Row(src), [&](int64_t i) {
    for (int c = 0; c < 3; ++c) {
      const float x = in[c][i];
      // The node values are built around x itself: both ends hold x and the inner three hold x
      // plus a wheel's shift. A red offset of 0.5 shifts by 0.1, so an input of 0.4 gives 0.5 at
      // that wheel's node; centred wheels give five equal values.
      const float y[5] = {x, x + shift[c][0], x + shift[c][1], x + shift[c][2], x};
      out[c][i] = keep * x + strength * SMHSplineValue(x, nodes, y);
    }
  });
}

// Expects profile RGB and leaves Dest's ColorSpace to the caller. The reverse contrast comes
// before the model step, mirroring ConvertLutCustomToRGB; changing the order in only one of them
// would break the round trip.
void ConvertLutRGBToCustom(const T3DLut& src, T3DLut& dest, const TColorModelPreferences& prefs) {
  if (!DestFits(src, dest, "ConvertLutRGBToCustom")) return;
  const TColorModelRecord& model = CurrentColorModel();
  const float v = prefs.Strength;
  ParallelForEach(CubicNodes(src), Row(src), [&](int64_t i) {
    // The model writes straight into Dest's planes, which may be Src's, so the inputs are copied
    // first.
    float r = src.PlaneR[i], g = src.PlaneG[i], b = src.PlaneB[i];
    if (v != 0.0f) ContrastSigmoidReverseRGB(r, g, b, 5.0f * v);
    model.RGBToModel(r, g, b, dest.PlaneR[i], dest.PlaneG[i], dest.PlaneB[i]);
  });
}

// Undoes ConvertLutRGBToCustom from its last step back: the model first, then the contrast. A
// Strength of 0 skips the contrast in both directions.
void ConvertLutCustomToRGB(const T3DLut& src, T3DLut& dest, const TColorModelPreferences& prefs) {
  if (!DestFits(src, dest, "ConvertLutCustomToRGB")) return;
  const TColorModelRecord& model = CurrentColorModel();
  const float v = prefs.Strength;
  ParallelForEach(CubicNodes(src), Row(src), [&](int64_t i) {
    float r, g, b;
    model.ModelToRGB(src.PlaneR[i], src.PlaneG[i], src.PlaneB[i], r, g, b);
    if (v != 0.0f) ContrastSigmoidRGB(r, g, b, 5.0f * v);
    dest.PlaneR[i] = r;
    dest.PlaneG[i] = g;
    dest.PlaneB[i] = b;
  });
}

// Profile RGB is the middle station: going from linear to custom or back takes both the tone curve
// and the model. The helpers for those steps do not set ColorSpace, so each converting branch
// does. A null pointer or a size difference is reported and leaves Dest unchanged, its preferences
// included.
void ProcessColorModelConversion(const T3DLut* src, T3DLut* dest, uint8_t target,
                                 const TColorModelPreferences* prefs) {
  if (src == nullptr) return ShowMessageProc("ProcessColorModelConversion error - Src=nil");
  if (dest == nullptr) return ShowMessageProc("ProcessColorModelConversion error - Dest=nil");
  if (src->NumLevelsRH != dest->NumLevelsRH)
    return ShowMessageProc("ProcessColorModelConversion error - sizes differ");
  // Copies: Src may be Dest, whose fields change below.
  const TColorModelPreferences p = prefs != nullptr ? *prefs : src->ColorModelPreferences;
  const uint8_t from = src->ColorSpace;
  const uint8_t k = p.GammaKind;
  if (target == from) {
    dest->CopyFrom(src);
  } else if (target == lcsCustom) {
    // Any source kind other than linear is copied and then treated as profile RGB.
    if (from == lcsLinearRGB)
      LutGammaToLinear(*src, *dest, k, kConversionGamma);
    else
      dest->CopyFrom(src);
    // From here the work is in place: Dest already holds the profile values, and reading Src again
    // would lose the tone step.
    ConvertLutRGBToCustom(*dest, *dest, p);
    dest->ColorSpace = lcsCustom;
  } else if (target == lcsProfileRGB && (from == lcsCustom || from == lcsLinearRGB)) {
    if (from == lcsCustom)
      ConvertLutCustomToRGB(*src, *dest, p);
    else
      LutGammaToLinear(*src, *dest, k, kConversionGamma);
    dest->ColorSpace = lcsProfileRGB;
  } else if (target == lcsLinearRGB && (from == lcsProfileRGB || from == lcsCustom)) {
    if (from == lcsProfileRGB) {
      LutLinearToGamma(*src, *dest, k, kConversionGamma);
    } else {
      // Custom values need two steps, first the model to profile RGB in Dest, then the tone curve
      // in place.
      ConvertLutCustomToRGB(*src, *dest, p);
      LutLinearToGamma(*dest, *dest, k, kConversionGamma);
    }
    dest->ColorSpace = lcsLinearRGB;
  }
  // Every other pair converts nothing, but Dest still takes the preferences.
  if (prefs != nullptr) dest->ColorModelPreferences = *prefs;
}

namespace {

// The 8-bit and float image conversions share their steps; Pixels says how a pixel's R, G, B
// are read as singles and written back.
template <typename Image, typename Pixels>
void ConvertImage(const Image& src, Image& dest, uint8_t srcKind, uint8_t target,
                  const TColorModelPreferences& prefs, const char* name, Pixels pixels) {
  // A missing Dest and differing sizes are reported, while a missing Src ends the call quietly.
  if (dest.Data == nullptr) return ShowMessageProc(std::string(name) + " error - Dest=nil");
  if (src.Size != dest.Size) return ShowMessageProc(std::string(name) + " error - sizes differ");
  if (src.Data == nullptr) return;
  const uint8_t k = prefs.GammaKind;
  const float v = prefs.Strength;
  const TColorModelRecord& model = CurrentColorModel();
  if (target == srcKind) {
    pixels.Copy(src, dest);
  } else if (target == lcsCustom) {
    if (srcKind == lcsLinearRGB)
      pixels.LinearToGamma(src, dest, k);
    else
      pixels.Copy(src, dest);
    // Dest now holds the RGB values, so the model step runs on it in place and Src is no longer
    // read.
    for (int32_t i = 0; i < dest.Size; ++i) {
      float r, g, b, l, x, y;
      pixels.Read(dest.Data[i], r, g, b);
      if (v != 0.0f) ContrastSigmoidReverseRGB(r, g, b, 5.0f * v);
      model.RGBToModel(r, g, b, l, x, y);
      pixels.Write(dest.Data[i], l, x, y);
    }
  } else if (target == lcsProfileRGB) {
    // Src is read directly here, without a copy beforehand, so whatever Write does not set stays
    // as Dest had it.
    if (srcKind == lcsCustom) {
      for (int32_t i = 0; i < dest.Size; ++i) {
        float l, x, y, r, g, b;
        pixels.Read(src.Data[i], l, x, y);
        model.ModelToRGB(l, x, y, r, g, b);
        if (v != 0.0f) ContrastSigmoidRGB(r, g, b, 5.0f * v);
        pixels.Write(dest.Data[i], r, g, b);
      }
    } else if (srcKind == lcsLinearRGB) {
      pixels.LinearToGamma(src, dest, k);
    }
  } else if (target == lcsLinearRGB && srcKind == lcsProfileRGB) {
    // Linear output takes profile RGB only; unlike in the LUT conversion, a custom source leaves
    // Dest as it was.
    pixels.GammaToLinear(src, dest, k);
  }
}

// Model values are held in bytes too, limited to 0..1 and rounded, so a trip through the custom
// model loses precision that TPixels128 keeps.
struct TPixels32 {
  static void Copy(const TImage32& src, TImage32& dest) { dest.Copy(src, false); }
  static void LinearToGamma(const TImage32& src, TImage32& dest, uint8_t k) { Image32ProfileLinearToGamma(src, dest, k); }
  static void GammaToLinear(const TImage32& src, TImage32& dest, uint8_t k) { Image32ProfileGammaToLinear(src, dest, k); }
  static void Read(const TBGRAPixel32& p, float& r, float& g, float& b) {
    r = p.R / 255.0f;
    g = p.G / 255.0f;
    b = p.B / 255.0f;
  }
  // A value of 0.5 is stored as 128, since 127.5 rounds to its even neighbour. Alpha is not
  // written.
  static void Write(TBGRAPixel32& p, float r, float g, float b) {
    p.R = ToByte(r);
    p.G = ToByte(g);
    p.B = ToByte(b);
  }
};

// Read and Write neither scale nor limit, so values outside 0..1 survive.
struct TPixels128 {
  static void Copy(const TImage128& src, TImage128& dest) { dest.Copy(src); }
  static void LinearToGamma(const TImage128& src, TImage128& dest, uint8_t k) { Image128ProfileLinearToGamma(src, dest, k); }
  static void GammaToLinear(const TImage128& src, TImage128& dest, uint8_t k) { Image128ProfileGammaToLinear(src, dest, k); }
  static void Read(const TBGRAPixel128& p, float& r, float& g, float& b) {
    r = p.R;
    g = p.G;
    b = p.B;
  }
  static void Write(TBGRAPixel128& p, float r, float g, float b) {
    p.R = r;
    p.G = g;
    p.B = b;
  }
};

// Kinds the lookup cannot show as they are and the conversion can bring to ProfileRGB.
bool NeedsProfileCopy(const T3DLut& lut) {
  return lut.ColorSpace == lcsLinearRGB || lut.ColorSpace == lcsCustom;
}

// A ProfileRGB copy of the LUT when its kind needs one; the LUT itself otherwise.
const T3DLut& InProfile(const T3DLut& lut, T3DLut& temporary) {
  // The returned reference may point to temporary, so the caller must keep that object alive for
  // as long as it uses the result.
  if (!NeedsProfileCopy(lut)) return lut;
  // If the copy cannot be sized, the lookup goes on with the unconverted LUT.
  if (!temporary.SetSize(lut.NumLevels)) return lut;
  ProcessColorModelConversion(&lut, &temporary, lcsProfileRGB, &lut.ColorModelPreferences);
  return temporary;
}

}  // namespace

void ProcessColorModelConversionImage32(const TImage32& src, TImage32& dest, uint8_t srcKind, uint8_t target,
                                        const TColorModelPreferences& prefs) {
  ConvertImage(src, dest, srcKind, target, prefs, "ProcessColorModelConversionImage32", TPixels32{});
}

void ProcessColorModelConversionImage128(const TImage128& src, TImage128& dest, uint8_t srcKind,
                                         uint8_t target, const TColorModelPreferences& prefs) {
  ConvertImage(src, dest, srcKind, target, prefs, "ProcessColorModelConversionImage128", TPixels128{});
}

// Bends the values along an arctangent centred on p and rescaled so that 0 stays 0 and 1 stays 1,
// then mixes that with the input by contrast. A pivot within 0..1 keeps p within 0.1..0.9. A
// contrast of 0 only clamps.
void ProcessRGBContrast(const T3DLut& src, T3DLut& dest, float contrast, float pivot) {
  if (!DestFits(src, dest, "ProcessRGBContrast")) return;
  const float k = std::fabs(6.0f * contrast) + 1.0f;
  const float p = 0.8f * (pivot * pivot) + 0.1f;
  const float lo = Arctan(-k * p);
  const float span = Arctan(k * (1.0f - p)) - lo;
  const float rest = 1.0f - contrast;
  MapValues(src, dest, CubicNodes(src), [&](float x) {
    // With contrast and pivot both 0.5, k is 4 and p is 0.3; an input of 0.5 reaches about 0.737
    // on the arctangent curve and 0.619 after the half-and-half mix. A negative contrast makes its
    // own weight negative and rest greater than 1, which pushes x away from the curve.
    if (contrast != 0.0f) x = contrast * ((Arctan(k * (x - p)) - lo) / span) + rest * x;
    return ClampUnit(x);
  });
}

void ProcessLUTMaskApplyCurve(const T3DLut& src, T3DLut& dest, TEnvelopeDots& curve) {
  if (src.NumLevels != dest.NumLevels) {
    ShowMessageProc("ProcessLUTMaskApplyCurve error: Sizes differ: " + std::to_string(src.NumLevels) + " and " +
                    std::to_string(dest.NumLevels));
    return;
  }
  // Equal level counts do not prove that Dest has planes; this test catches a Dest without them.
  if (!DestFits(src, dest, "ProcessLUTMaskApplyCurve")) return;
  try {
    // Has to happen before the loop: otherwise the first lookups would recalculate the shared
    // curve from several threads at once.
    PrepareCurveLookups(curve);
    ParallelForEach(CubicNodes(src), Row(src), [&](int64_t i) {
      // Only red is read, and the result fills all three planes. A red of 0.5 looks the curve up
      // at 8192; an output of 16384 there becomes 0.5.
      const float m = curve.GetValueS(src.PlaneR[i] * kCurveIn) / kCurveOut;
      dest.PlaneR[i] = dest.PlaneG[i] = dest.PlaneB[i] = m;
    });
  } catch (...) {
    ShowMessageProc("Exception in ProcessLUTMaskApplyCurve");
  }
}

void Process2DCurves(const T3DLut& src, T3DLut& dest, TEnvelopeDots* curveR, TEnvelopeDots* curveG,
                     TEnvelopeDots* curveB) {
  if (!DestFits(src, dest, "Process2DCurves")) return;
  // A missing curve counts as 1 and so drops out of the product; with no curve at all every node
  // becomes 1.
  auto factor = [](TEnvelopeDots* curve, float v) {
    return curve != nullptr ? curve->GetValueS(v * kCurveIn) / kCurveOut : 1.0f;
  };
  for (TEnvelopeDots* curve : {curveR, curveG, curveB})
    if (curve != nullptr) PrepareCurveLookups(*curve);
  ParallelFor(CubicNodes(src), Row(src), [&](int64_t begin, int64_t end) {
    // Declared outside the try so that the message can show the last red factor. Each block
    // catches its own exception, which leaves the rest of that block unwritten.
    float a = 1.0f;
    try {
      for (int64_t i = begin; i < end; ++i) {
        a = factor(curveR, src.PlaneR[i]);
        const float b = factor(curveG, src.PlaneG[i]);
        const float c = factor(curveB, src.PlaneB[i]);
        dest.PlaneR[i] = dest.PlaneG[i] = dest.PlaneB[i] = a * b * c;
      }
    } catch (...) {
      ShowMessageProc("Exception in Process2DCurves, ResR=" + FloatToStrDec1(a));
    }
  });
}

void PrepareCurveLookups(TEnvelopeDots& curve) {
  // What GetValueS does before it reads the coefficients.
  if (curve.Count > TEnvelopeDots::kMaxDots) curve.Count = TEnvelopeDots::kMaxDots;
  // Curves with fewer than two dots are not recalculated.
  if (curve.Count > 1 && !curve.Calculated) curve.Recalc();
}

T2DEnvelopeDots GridForLookups(T2DEnvelopeDots& grid, bool interpolated) {
  // The caller's grid is brought up to date first, so that later calls can find the work done. The
  // copy is then tested by its own Dirty flag. Without interpolated the grid is copied as it
  // stands, even when dirty.
  if (interpolated && grid.Dirty) grid.InterpolateUntouchedDots();
  T2DEnvelopeDots copy = grid;
  if (interpolated && copy.Dirty) copy.InterpolateUntouchedDots();
  return copy;
}

void LUTProcessImage128InGammaProfile(const T3DLut& lut, const TImage128& src, TImage128& dest, float strength) {
  if (src.Size != dest.Size)
    return ShowMessageProc("Error LUTProcessImage128InGammaProfile - different image sizes!");
  if (lut.NumLevels <= 0)
    return ShowMessageProc("LUTProcessImage128InGammaProfile: LUT not initialized! Processing canceled!");
  if (src.Data == nullptr || dest.Data == nullptr) return;
  try {
    // Declared before use, which may refer to it throughout the pixel loop.
    T3DLut temporary;
    const T3DLut& use = InProfile(lut, temporary);
    const float keep = 1.0f - strength;
    for (int32_t i = 0; i < src.Size; ++i) {
      // The pixel is copied by value, so the mix still has the original colour when src and dest
      // are the same image. A strength of 0.25 takes a quarter of the LUT's colour and three
      // quarters of the original; alpha passes through unchanged.
      const TBGRAPixel128 s = src.Data[i];
      float r = s.R, g = s.G, b = s.B;
      use.ProcessColorTetrahedralSingle(r, g, b);
      TBGRAPixel128& d = dest.Data[i];
      d.R = strength * r + keep * s.R;
      d.G = strength * g + keep * s.G;
      d.B = strength * b + keep * s.B;
      d.A = s.A;
    }
  } catch (...) {
    ShowMessageProc("Exception in LUTProcessImage128InGammaProfile");
  }
}

void T3DLut::ProcessImageVBPPInProfile(const TImageVBPP& src, TImage32& dest, bool dither, bool useAlpha) const {
  // A LUT that needs no conversion goes straight to ProcessImageVBPP, without a temporary and
  // outside this method's exception handling.
  if (!NeedsProfileCopy(*this)) return ProcessImageVBPP(src, dest, dither, useAlpha);
  try {
    T3DLut temporary;
    // The copy is converted anew on each call, so it follows the LUT's current nodes and
    // preferences.
    InProfile(*this, temporary).ProcessImageVBPP(src, dest, dither, useAlpha);
  } catch (...) {
    ShowMessageProc("Exception in T3DLut.ProcessImageVBPPInProfile");
  }
}

}  // namespace chromlet
