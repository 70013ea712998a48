// 3D LUTs and DNG camera profiles. Export: over a base profile, the LUT (in ProPhoto primaries
// with the sRGB curve) is split into per-channel curves for the raw converter's presets, a
// common tone curve and a LookTable (value slowest, hue, saturation fastest) that gives the
// rest; the stages end the export with False and no .dcp when one fails. Import: a grid of
// colours through the profile's tables and tone curve in linear ProPhoto RGB.
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "colour/LCMS2Utils.h"
#include "lut/LibLutConversion.h"
#include "core/LogGamma.h"
#include "core/ImagesColorModels.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/models/LibCurves.h"
#include "lut/LUTUtils.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"
#include "lut/dng_camera_profile.h"
#include "lut/dng_default.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail() { throw std::runtime_error("stage"); }

// The camera model is text from the base file: separators, control characters and ".." are
// replaced so that the profile stays in the output folder under a plain name.
std::string SafeFileNamePart(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  for (size_t at = s.find(".."); at != std::string::npos; at = s.find("..")) s[at] = '_';
  return s;
}

float Positive(float v) { return v < 0.0f ? 0.0f : v; }

}  // namespace

namespace lutdetail {

// Little CMS evaluates the curves of a float transform with pow for every pixel. From a
// matrix-shaper working profile into linear ProPhoto the transform is M · (f(r), f(g), f(b)),
// one curve per channel and the identity on the linear side, so a node is the sum of its three
// axis points less twice the black node: 3 N transforms in place of N³. The sum, formed in
// double, differs from the whole transform by float rounding (each axis point is rounded to
// single); a sample of nodes is run through the whole transform, and a profile whose nodes are
// not such sums (a table-based one) takes the whole transform.
bool DCPGridToLinear(void* toLinear, const T3DLut& lut, std::vector<float>& rgb) {
  const cmsHTRANSFORM transform = static_cast<cmsHTRANSFORM>(toLinear);
  const int n = lut.NumLevels;
  const size_t count = size_t(lut.NumPoints);
  rgb.resize(3 * count);
  auto whole = [&] {
    for (size_t i = 0; i < count; ++i) {
      rgb[3 * i] = lut.PlaneR[i];
      rgb[3 * i + 1] = lut.PlaneG[i];
      rgb[3 * i + 2] = lut.PlaneB[i];
    }
    cmsDoTransform(transform, rgb.data(), rgb.data(), static_cast<cmsUInt32Number>(count));
    return false;
  };
  if (n < 2 || count != size_t(n) * size_t(n) * size_t(n)) return whole();
  const size_t un = size_t(n);
  // axis[(c × n + t) × 3 + k]: channel c at node t, the other two at node 0 (R fastest).
  std::vector<float> axis(9 * un);
  const float* planes[3] = {lut.PlaneR, lut.PlaneG, lut.PlaneB};
  const size_t step[3] = {1, un, un * un};
  for (size_t c = 0; c < 3; ++c)
    for (size_t t = 0; t < un; ++t)
      for (size_t k = 0; k < 3; ++k) axis[(c * un + t) * 3 + k] = planes[k][k == c ? t * step[c] : 0];
  cmsDoTransform(transform, axis.data(), axis.data(), static_cast<cmsUInt32Number>(3 * un));
  auto node = [&](size_t r, size_t g, size_t b, float* out) {
    for (size_t k = 0; k < 3; ++k)
      out[k] = float(double(axis[r * 3 + k]) + double(axis[(un + g) * 3 + k]) +
                     double(axis[(2 * un + b) * 3 + k]) - 2.0 * double(axis[k]));
  };

  // Every 8th node of each axis and the last; a node may differ by a few single-precision steps
  // of its own size or of the axis points it is summed from.
  constexpr double kTolerance = 1e-6;
  std::vector<size_t> picks;
  for (size_t t = 0; t < un; t += 8) picks.push_back(t);
  if (picks.back() != un - 1) picks.push_back(un - 1);
  std::vector<float> sample, summed;
  for (size_t b : picks)
    for (size_t g : picks)
      for (size_t r : picks) {
        const size_t i = r + un * (g + un * b);
        sample.insert(sample.end(), {lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i]});
        summed.resize(summed.size() + 3);
        node(r, g, b, &summed[summed.size() - 3]);
      }
  cmsDoTransform(transform, sample.data(), sample.data(), static_cast<cmsUInt32Number>(sample.size() / 3));
  for (size_t i = 0; i < sample.size(); ++i)
    if (!(std::fabs(double(summed[i]) - double(sample[i])) <= kTolerance * std::max(1.0, std::fabs(double(sample[i])))))
      return whole();
  for (size_t b = 0, i = 0; b < un; ++b)
    for (size_t g = 0; g < un; ++g)
      for (size_t r = 0; r < un; ++r, ++i) node(r, g, b, &rgb[3 * i]);
  return true;
}

// Little CMS evaluates the gamma-1 curve of a linear profile as pow(x, 1) for every channel of
// every pixel. The sRGB curve form Y = (aX + b)^g for X >= d, cX below, with a = c = g = 1,
// b = 0, is the identity in both parts, and below d = 32767 (the largest whole number a profile
// file holds) it costs one product: the same values bit for bit, NaN and signed zeros included
// (pow(x, 1) is x exactly). Profiles whose curves are anything else are left as they are.
void UseLinearCurvesWithoutPow(void* profile) {
  const cmsHPROFILE p = static_cast<cmsHPROFILE>(profile);
  const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (cmsTagSignature tag : tags) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(p, tag));
    if (!curve || cmsGetToneCurveParametricType(curve) != 1 || cmsGetToneCurveParams(curve)[0] != 1.0) return;
  }
  constexpr cmsFloat64Number kIdentity[5] = {1.0, 1.0, 0.0, 1.0, 32767.0};
  cmsToneCurve* identity = cmsBuildParametricToneCurve(cmsGetProfileContextID(p), 4, kIdentity);
  if (!identity) return;
  for (cmsTagSignature tag : tags) cmsWriteTag(p, tag, identity);
  cmsFreeToneCurve(identity);
}

}  // namespace lutdetail

bool T3DLut::Save3DLutDCP(const std::u16string& baseProfileFileName, const std::u16string& outputFileName,
                          int32_t hues, int32_t sats, int32_t vals, void* workingProfile, bool outputIsLog,
                          bool inheritToneCurve, bool inheritLookTable, bool inheritHSV,
                          const std::string& profileName, const std::u16string& presetsFolder) {
  const std::string output = WideToUTF8(outputFileName);
  const fs::path outputPath(output);
  TDNGCameraProfile p, q;
  T3DLut w;
  TEnvelopeDots curveR, curveG, curveB, common;

  try {
    Clamp01();
    const std::string base = WideToUTF8(baseProfileFileName);
    if (!p.LoadFromFile(base) || !q.LoadFromFile(base)) return false;
    // A cubic LUT and table divisions that give finite hue, saturation and value steps.
    if (NumLevels < 2 || NumLevelsRH != NumLevels || hues < 1 || sats < 2 || vals < 2) Fail();
    if (!inheritHSV) {
      p.HueSatMap1.reset();
      p.HueSatMap2.reset();
    }
    p.ProfileName = profileName;
    w.CopyFrom(this);
    w.Clamp01();
    if (workingProfile) {
      TProfileHandle target(CreateMelissaRGBProfile());
      if (!target) Fail();
      ConvertLUTProfile(w, static_cast<cmsHPROFILE>(workingProfile), target.get());
      w.Clamp01();
    }
  } catch (...) {
    ShowMessage("Exception in T3DLut.Save3DLutDCP 1.1 " + output);
    return false;
  }

  try {
    ExtractCurvesFromLUT(w, curveR, curveG, curveB, true);
    for (TEnvelopeDots* c : {&curveR, &curveG, &curveB}) {
      c->TrimClippedEnds();
      c->MakeMonotonous();
    }
    ProcessLUTRemoveCurveOnOutput(w, w, curveR, curveG, curveB);
    w.Clamp01();
    common.ResetDots(2);
  } catch (...) {
    ShowMessage("Exception in T3DLut.Save3DLutDCP 1.2 " + output);
    return false;
  }

  try {
    for (TEnvelopeDots* c : {&curveR, &curveG, &curveB}) c->LimitDotCount(15);
    const fs::path folder = presetsFolder.empty() ? outputPath.parent_path() : fs::path(WideToUTF8(presetsFolder));
    const std::string quoted = "\"" + profileName + "\"";
    SaveLRTemplateCurves(UTF8ToWide((folder / (profileName + ".lrtemplate")).string()), common, curveR, curveG,
                         curveB, "\t\tCameraProfile = " + quoted + ",");
    SaveXMPCurves(UTF8ToWide((folder / (profileName + ".xmp")).string()), common, curveR, curveG, curveB,
                  "   crs:CameraProfile=" + quoted);
    ExtractCurvesFromLUT(w, curveR, curveG, curveB, false);
    common.AverageOf(curveR, curveG, curveB);
    w.Clamp01();
    ProcessLUTRemoveCurveOnOutput(w, w, common, common, common);
    ProcessCurveGammaToLinear(common, gkMelissaRGB);
  } catch (...) {
    ShowMessage("Exception in T3DLut.Save3DLutDCP 1 " + output);
    return false;
  }

  try {
    if (outputIsLog) ProcessLUTGammaToLinear(w, w, gkProPhotoRGB);
  } catch (...) {
    ShowMessage("Exception in T3DLut.Save3DLutDCP 2" + output);
    return false;
  }

  try {
    p.LookTable = std::make_unique<TDNGHSVTable>(hues, sats, vals);
    p.LookTable->SetIdentity();
    p.LookTableEncoding = 1;
    for (TDNGCameraProfile* profile : {&p, &q})
      if (!profile->ToneCurve) {
        profile->ToneCurve = std::make_unique<TDNGHVTable>(256);
        profile->ToneCurve->SetACR3Default();
      }
    if (!inheritToneCurve) p.ToneCurve->SetLinear();
    const TDNGHVTable& qCurve = *q.ToneCurve;
    const TDNGHSVTable* qLook = inheritLookTable && q.LookTable && q.LookTable->HasAllEntries() ? q.LookTable.get()
                                                                                                 : nullptr;
    for (int32_t j = 0; j < vals; ++j)
      for (int32_t k = 0; k < hues; ++k)
        for (int32_t m = 0; m < sats; ++m) {
          const float h = float(k) / float(hues) * 360.0f;
          const float s = float(m) / float(sats - 1);
          const float v = float(j == 0 ? 1 : j) / float(vals - 1);
          TDNGHSVEntry& e = p.LookTable->Entry(k, m, j);
          if (s == 0.0f) {
            e = TDNGHSVEntry{};
            continue;
          }
          float r, g, b;
          HSVToRGB(h, s, GammaSRGBToLinear(v), r, g, b);
          if (qLook) qLook->ApplyToRGB(r, g, b, q.LookTableEncoding);
          r = qCurve.Evaluate(r);
          g = qCurve.Evaluate(g);
          b = qCurve.Evaluate(b);
          LinearToGammaRGBByKind(r, g, b, 2.4f, gkMelissaRGB);
          r = Positive(r), g = Positive(g), b = Positive(b);
          w.ProcessColorTetrahedralSingle(r, g, b);
          GammaToLinearRGBByKind(r, g, b, 2.4f, gkMelissaRGB);
          r = Positive(r), g = Positive(g), b = Positive(b);
          r = qCurve.EvaluateInverse(r);
          g = qCurve.EvaluateInverse(g);
          b = qCurve.EvaluateInverse(b);
          float h2, s2, v2;
          RGBToHSV(r, g, b, h2, s2, v2);
          v2 = LinearToGammaSRGB(v2);
          float shift = h2 - h;
          if (shift > 180.0f) shift -= 360.0f;
          if (shift < -180.0f) shift += 360.0f;
          e.HueShift = s2 == 0.0f ? 0.0f : shift;
          e.SatScale = s2 / s;
          e.ValScale = v2 / v;
        }
    for (int32_t j = 0; j < vals; ++j)
      for (int32_t k = 0; k < hues; ++k) {
        const TDNGHSVEntry next = p.LookTable->Entry(k, 1, j);
        TDNGHSVEntry& first = p.LookTable->Entry(k, 0, j);
        first.HueShift = next.HueShift;
        first.SatScale = next.SatScale;
      }
    TDNGHVTable& curve = *p.ToneCurve;
    const size_t n = curve.Points.size();
    for (size_t i = 0; i < n; ++i) {
      const float x = n > 1 ? float(i) / float(n - 1) : 0.0f;
      const float y = inheritToneCurve ? qCurve.Evaluate(x) : x;
      curve.Points[i] = {x, common.GetValueS(y * 16384.0f) / 32767.0f};
    }
  } catch (...) {
    ShowMessage("Exception in T3DLut.Save3DLutDCP 3 " + output);
    return false;
  }

  try {
    p.ProfileCopyright = "Chromlet";
    const fs::path target =
        outputPath.parent_path() / (SafeFileNamePart(p.UniqueCameraModel) + " " + outputPath.filename().string());
    const bool saved = p.SaveToFile(UTF8ToWide(target.string()));
    if (p.LookTable->CheckHueDiscontinuity())
      ShowMessage(_("Warning! Resulting profile has extreme hue shifts, that may cause image posterization"));
    return saved;
  } catch (...) {
    ShowMessage("Exception in T3DLut.Save3DLutDCP 4 " + output);
    return false;
  }
}

bool T3DLut::LoadFromDCPXML(const TDNGCameraProfile& profile, bool applyHueSat, double (&forwardMatrix)[9],
                            void* workingProfile) {
  try {
    const cmsHPROFILE working = static_cast<cmsHPROFILE>(workingProfile);
    TProfileHandle linear(CreateProPhotoRGBLinearProfile());
    TTransformHandle toLinear(!working || !linear ? nullptr
                                                  : cmsCreateTransform(working, TYPE_RGB_FLT, linear.get(), TYPE_RGB_FLT,
                                                                       INTENT_ABSOLUTE_COLORIMETRIC, 0));
    if (!toLinear) {
      ShowMessage("LoadFromDCPXML error: Failed to create transform to XYZ");
      return false;
    }
    TProfileHandle linearIn(CreateProPhotoRGBLinearProfile());
    if (linearIn) lutdetail::UseLinearCurvesWithoutPow(linearIn.get());
    TTransformHandle fromLinear(!linearIn ? nullptr
                                          : cmsCreateTransform(linearIn.get(), TYPE_RGB_FLT, working, TYPE_RGB_FLT,
                                                               INTENT_ABSOLUTE_COLORIMETRIC, 0));
    if (!fromLinear) Fail();

    const TDNGHSVTable* look = profile.LookTable && profile.LookTable->HasAllEntries() ? profile.LookTable.get() : nullptr;
    const TDNGHSVTable* hueSat =
        applyHueSat && profile.HueSatMap1 && profile.HueSatMap1->HasAllEntries() ? profile.HueSatMap1.get() : nullptr;
    int32_t n = 33;
    if (look) {
      int32_t largest = std::max({look->Hues, look->Sats, look->Vals});
      if (profile.HueSatMap1) largest = std::max({largest, profile.HueSatMap1->Hues, profile.HueSatMap1->Sats,
                                                  profile.HueSatMap1->Vals});
      n = std::min<int32_t>(128, 2 * std::min(largest, 64));
    }
    FreeArrays();
    if (!SetSize(n)) Fail();
    SetDefault();
    Name = UTF8ToWide(profile.ProfileName);

    const size_t count = size_t(NumPoints);
    std::vector<float> rgb;
    lutdetail::DCPGridToLinear(toLinear.get(), *this, rgb);
    const TDNGHVTable* curve = profile.ToneCurve && profile.ToneCurve->Count() > 1 ? profile.ToneCurve.get() : nullptr;
    const bool increasing = curve && curve->InputsIncrease();
    auto tone = [&](float x) {
      if (!curve) return dng_tone_curve_acr3_calc(x);
      return increasing ? curve->EvaluateIncreasing(x) : curve->Evaluate(x);
    };
    for (size_t i = 0; i < count; ++i) {
      float& r = rgb[3 * i];
      float& g = rgb[3 * i + 1];
      float& b = rgb[3 * i + 2];
      float h, s, v;
      RGBToHSV(r, g, b, h, s, v);
      if (hueSat) hueSat->Lookup(h, s, v);
      HSVToRGB(h, s, v, r, g, b);
      if (look) look->ApplyToRGB(r, g, b, profile.LookTableEncoding);
      r = tone(r);
      g = tone(g);
      b = tone(b);
    }
    cmsDoTransform(fromLinear.get(), rgb.data(), rgb.data(), static_cast<cmsUInt32Number>(count));
    for (size_t i = 0; i < count; ++i) {
      PlaneR[i] = rgb[3 * i];
      PlaneG[i] = rgb[3 * i + 1];
      PlaneB[i] = rgb[3 * i + 2];
    }
    std::copy(std::begin(profile.ForwardMatrix1.M), std::end(profile.ForwardMatrix1.M), forwardMatrix);
    return true;
  } catch (...) {
    ShowMessage("Exception in LoadFromDCPXML " + WideToUTF8(Name));
    return false;
  }
}

bool T3DLut::LoadFromDCPStream(std::istream& stream, const std::u16string& fileName, double (&forwardMatrix)[9],
                               void* workingProfile, bool applyHueSat) {
  try {
    TDNGCameraProfile profile;
    if (!profile.LoadFromStream(stream)) return false;
    if (!LoadFromDCPXML(profile, applyHueSat, forwardMatrix, workingProfile)) return false;
    Name = fileName;
    return true;
  } catch (...) {
    return false;
  }
}

void ProcessCurveGammaToLinear(TEnvelopeDots& curve, uint8_t kind) {
  int32_t i = 0;
  try {
    for (; i < curve.Count; ++i) {
      TEnvelopeDot& d = curve.Dots[i];
      d.X = static_cast<int32_t>(std::nearbyint(GammaToLinearByKind(kind, float(d.X) / 16384.0f) * 16384.0f));
      d.Y = static_cast<int32_t>(std::nearbyint(GammaToLinearByKind(kind, float(d.Y) / 32768.0f) * 32768.0f));
    }
    curve.Calculated = false;
  } catch (...) {
    ShowMessage("Exception in ProcessCurveGammaToLinear");
  }
}

void ProcessCurveGammaChangeGammaProfile(TEnvelopeDots& curve, uint8_t fromKind, uint8_t toKind) {
  try {
    for (int32_t i = 0; i < curve.Count; ++i) {
      TEnvelopeDot& d = curve.Dots[i];
      d.X = static_cast<int32_t>(std::nearbyint(
          LinearToGammaByKind(toKind, GammaToLinearByKind(fromKind, float(d.X) / 16384.0f)) * 16384.0f));
      d.Y = static_cast<int32_t>(std::nearbyint(
          LinearToGammaByKind(toKind, GammaToLinearByKind(fromKind, float(d.Y) / 32768.0f)) * 32768.0f));
    }
    curve.Recalc();
  } catch (...) {
    ShowMessage("Exception in ProcessCurveGammaChangeGammaProfile");
  }
}

}  // namespace chromlet
