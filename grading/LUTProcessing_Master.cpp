#include "grading/LUTProcessing_Master.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "colour/RGBLabXYZ.h"
#include "core/DebugShowMessage.h"
#include "core/ImagesColorModels.h"
#include "core/ParallelLoops.h"

namespace chromlet {

TMasterAdjustments::TMasterAdjustments(TControlledParameter* owner, TParameterList* list)
    : TLUTProcessingUnit(owner, list, "Master", ""),
      MasterSwitch(new TControlledParameterInteger(this, ParameterList.get(), "MasterSwitch", 0)),
      BlendingMode(new TControlledParameterInteger(this, ParameterList.get(), "BlendingMode", 0)),
      ColorModel(new TControlledParameterInteger(this, ParameterList.get(), "ColorModel", 0)),
      Blend(new TControlledParameterSingle(this, ParameterList.get(), "Blend", 0.75f)),
      Luminance(new TControlledParameterSingle(this, ParameterList.get(), "Luminance", 0.75f)),
      Hue(new TControlledParameterSingle(this, ParameterList.get(), "Hue", 0.75f)),
      Saturation(new TControlledParameterSingle(this, ParameterList.get(), "Saturation", 0.75f)),
      Smooth(new TControlledParameterInteger(this, ParameterList.get(), "Smooth", 0)) {
  Kind = 3;
  TLUTProcessingUnit::ColorModel = lcsProfileRGB;
}

std::string TMasterAdjustments::ClassName() const { return "TMasterAdjustments"; }

bool TMasterAdjustments::IsActive() { return MasterSwitch->GetBoolean(); }

void TMasterAdjustments::SetEnabled(bool flag) { MasterSwitch->SetBoolean(flag); }

namespace {

struct TBlendAmounts {
  int mode;
  float kB, kL, kH, kS;
};

// Colour model pairs as types, so the node loop makes direct calls.
struct TLabModel {
  static void To(float r, float g, float b, float& l, float& x, float& y) { RGBtoLABSingle(r, g, b, l, x, y); }
  static void From(float l, float x, float y, float& r, float& g, float& b) { LABtoRGBSingle(l, x, y, r, g, b); }
};
struct TSXYeModel {
  static void To(float r, float g, float b, float& l, float& x, float& y) { RGBtoSXYeSingle(r, g, b, l, x, y); }
  static void From(float l, float x, float y, float& r, float& g, float& b) { SXYetoRGBSingle(l, x, y, r, g, b); }
};
struct THSP3Model {
  static void To(float r, float g, float b, float& l, float& x, float& y) { RGBtoHSP3XYSingle(r, g, b, l, x, y); }
  static void From(float l, float x, float y, float& r, float& g, float& b) { HSP3XYtoRGBSingle(l, x, y, r, g, b); }
};
struct TYUVModel {
  static void To(float r, float g, float b, float& l, float& x, float& y) { RGBToYUV(r, g, b, l, x, y); }
  static void From(float l, float x, float y, float& r, float& g, float& b) { YUVToRGB(l, x, y, r, g, b); }
};

inline float BlendChannel(int mode, float w, float d) {
  switch (mode) {
    case 1: return std::max(w, d);
    case 2: return std::min(w, d);
    case 5: return w * d;
    case 6: return 1.0f - (1.0f - w) * (1.0f - d);
    case 7:
      w = std::max(w, 0.0f);
      return d >= 0.5f ? 1.0f - 2.0f * (1.0f - w) * (1.0f - d) : 2.0f * d * w;
    case 8:
      w = std::max(w, 0.0f);
      return w >= 0.5f ? std::sqrt(d) * (2.0f * w - 1.0f) + 2.0f * d * (1.0f - w)
                       : 2.0f * d * w + d * d * (1.0f - 2.0f * w);
    case 9: return 2.0f * w + d - 1.0f;
    case 10: return (w - d) / 2.0f + 0.5f;
    default: return w;  // 0, 3 and 4 act after the model step
  }
}

// The model values of the last combine's nodes. The dry side is the mask key, which only the
// first steps change, and the wet side is what the steps before the master made, which a move of
// a master slider leaves as it was: a re-bake that finds the same nodes takes their values
// instead of converting them again. Keyed by the nodes' bits, so whatever changed a node, it is
// converted afresh and the values are always those of a fresh conversion.
struct TModelValues {
  std::mutex Lock;
  int32_t Model = -1;
  int32_t Levels = 0;
  bool Identity = false;          // no dry LUT: the nodes' own coordinates
  int32_t WetMode = -1;           // the blending mode the wet values were blended with, -1 none
  std::vector<float> Dry, Wet;    // the LUTs' red, green and blue planes, one after the other
  std::vector<float> DryValues;   // l, x, y of each node
  std::vector<float> WetValues;
};
TModelValues gModelValues;
// Larger LUTs are exports, baked once: their values are not kept (a 65-level LUT keeps 13 MB).
constexpr int32_t kKeptLevelsLimit = 65;

bool SamePlanes(const std::vector<float>& kept, const T3DLut& lut, size_t count) {
  if (kept.size() != 3 * count) return false;
  const size_t bytes = count * sizeof(float);
  return std::memcmp(kept.data(), lut.PlaneR, bytes) == 0 && std::memcmp(kept.data() + count, lut.PlaneG, bytes) == 0 &&
         std::memcmp(kept.data() + 2 * count, lut.PlaneB, bytes) == 0;
}

// Copied over the loop threads: the copy comes between two node loops.
void KeepPlanes(std::vector<float>& kept, const T3DLut& lut, size_t count) {
  kept.resize(3 * count);
  float* const out = kept.data();
  ParallelFor(int64_t(count), lut.NumLevelsRH, [&](int64_t begin, int64_t end) {
    const size_t bytes = size_t(end - begin) * sizeof(float);
    std::memcpy(out + begin, lut.PlaneR + begin, bytes);
    std::memcpy(out + count + begin, lut.PlaneG + begin, bytes);
    std::memcpy(out + 2 * count + begin, lut.PlaneB + begin, bytes);
  });
}

// The dry colour of node i (red fastest): the dry LUT's, or the node's own coordinates.
inline void DryNode(const T3DLut* dry, int n, float step, int64_t i, float d[3]) {
  if (dry != nullptr) {
    d[0] = dry->PlaneR[i];
    d[1] = dry->PlaneG[i];
    d[2] = dry->PlaneB[i];
  } else {
    d[0] = static_cast<float>(i % n) * step;
    d[1] = static_cast<float>((i / n) % n) * step;
    d[2] = static_cast<float>(i / (int64_t(n) * n)) * step;
  }
}

template <typename Model>
void ConvertDryNodes(const T3DLut* dry, int n, float step, float* values) {
  ParallelFor(int64_t(n) * n * n, n, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      float d[3];
      DryNode(dry, n, step, i, d);
      Model::To(d[0], d[1], d[2], values[3 * i], values[3 * i + 1], values[3 * i + 2]);
    }
  });
}

// The wet colour blended with the dry one, in the model.
template <typename Model>
void ConvertWetNodes(const T3DLut& src, const T3DLut* dry, int n, float step, const TBlendAmounts& k, float* values) {
  ParallelFor(int64_t(n) * n * n, n, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      float w[3] = {src.PlaneR[i], src.PlaneG[i], src.PlaneB[i]};
      float d[3];
      DryNode(dry, n, step, i, d);
      for (int c = 0; c < 3; ++c) w[c] = BlendChannel(k.mode, w[c], d[c]);
      Model::To(w[0], w[1], w[2], values[3 * i], values[3 * i + 1], values[3 * i + 2]);
    }
  });
}

// Each node from its own wet and dry values: the rows go to the loop threads.
template <typename Model>
void CombineNodes(const T3DLut& src, const T3DLut* dry, T3DLut& dst, const TBlendAmounts& k, int32_t model) {
  const int n = src.NumLevels;
  const float step = 1.0f / static_cast<float>(n - 1);
  const size_t count = size_t(n) * n * n;
  // Another thread combining at the same time converts its own nodes.
  std::unique_lock<std::mutex> hold(gModelValues.Lock, std::defer_lock);
  if (n <= kKeptLevelsLimit) hold.try_lock();
  std::vector<float> ownDry, ownWet;
  const float* dryValues = nullptr;
  const float* wetValues = nullptr;
  if (hold.owns_lock()) {
    TModelValues& cache = gModelValues;
    const bool sameDry = cache.Model == model && cache.Levels == n && cache.Identity == (dry == nullptr) &&
                         (dry == nullptr || SamePlanes(cache.Dry, *dry, count));
    if (!sameDry) {
      cache.Model = -1;
      cache.WetMode = -1;
      cache.DryValues.resize(3 * count);
      ConvertDryNodes<Model>(dry, n, step, cache.DryValues.data());
      if (dry != nullptr)
        KeepPlanes(cache.Dry, *dry, count);
      else
        cache.Dry.clear();
      cache.Model = model;
      cache.Levels = n;
      cache.Identity = dry == nullptr;
    }
    if (cache.WetMode != k.mode || !SamePlanes(cache.Wet, src, count)) {
      cache.WetMode = -1;
      cache.WetValues.resize(3 * count);
      ConvertWetNodes<Model>(src, dry, n, step, k, cache.WetValues.data());
      KeepPlanes(cache.Wet, src, count);
      cache.WetMode = k.mode;
    }
    dryValues = cache.DryValues.data();
    wetValues = cache.WetValues.data();
  } else {
    ownDry.resize(3 * count);
    ownWet.resize(3 * count);
    ConvertDryNodes<Model>(dry, n, step, ownDry.data());
    ConvertWetNodes<Model>(src, dry, n, step, k, ownWet.data());
    dryValues = ownDry.data();
    wetValues = ownWet.data();
  }
  ParallelFor(int64_t(n) * n * n, n, [&](int64_t begin, int64_t end) {
    for (int64_t row = begin / n; row < end / n; ++row) {
      for (int ri = 0; ri < n; ++ri) {
        const int64_t i = row * n + ri;
        float d[3];
        DryNode(dry, n, step, i, d);
        const float lw = wetValues[3 * i], xw = wetValues[3 * i + 1], yw = wetValues[3 * i + 2];
        const float ld = dryValues[3 * i], xd = dryValues[3 * i + 1], yd = dryValues[3 * i + 2];
        const float l = ld + (lw - ld) * k.kL;
        float x = xd + (xw - xd) * k.kH;
        float y = yd + (yw - yd) * k.kH;
        float cw = std::sqrt(xw * xw + yw * yw);
        const float cd = std::sqrt(xd * xd + yd * yd);
        if (k.mode == 4) cw = std::max(cw, cd);
        if (k.mode == 3) cw = std::min(cw, cd);
        const float chroma = cd + (cw - cd) * k.kS;
        const float cx = std::sqrt(x * x + y * y);
        const float s = std::clamp(cx > 0 ? chroma / cx : 1.0f, 0.0f, 10.0f);
        x *= s;
        y *= s;
        float out[3];
        Model::From(l, x, y, out[0], out[1], out[2]);
        for (int c = 0; c < 3; ++c) out[c] = std::clamp(k.kB * out[c] + (1.0f - k.kB) * d[c], 0.0f, 1.0f);
        dst.PlaneR[i] = out[0];
        dst.PlaneG[i] = out[1];
        dst.PlaneB[i] = out[2];
      }
    }
  });
}

}  // namespace

void TMasterAdjustments::ProcessCombine(T3DLut* src, T3DLut* dry, T3DLut* dst, const TColorModelPreferences&) {
  if (src == nullptr || dst == nullptr) return;
  try {
    if (src->ColorSpace != lcsProfileRGB) ShowMessageThreadSafe("TMasterAdjustments.ProcessCombine src not in profile");
    if (dry != nullptr && dry->ColorSpace != lcsProfileRGB)
      ShowMessageThreadSafe("TMasterAdjustments.ProcessCombine srcDry not in profile: " +
                            GetLutColorSpaceName(dry->ColorSpace));
    // A dry LUT of another size would be read past its end: refused like a destination.
    if (src->NumLevels != dst->NumLevels || (dry != nullptr && dry->NumLevels != src->NumLevels) ||
        src->NumLevels < 2 || src->PlaneR == nullptr || dst->PlaneR == nullptr ||
        (dry != nullptr && dry->PlaneR == nullptr))
      return ShowMessageThreadSafe("ProcessLUTGrandMaster error: Sizes different");
    if (src == dry) return ShowMessageThreadSafe("ProcessLUTGrandMaster error: Source=Destination");
    const TBlendAmounts k{BlendingMode->Value(), Blend->Value() * 4.0f - 2.0f, Luminance->Value() * 4.0f - 2.0f,
                          Hue->Value() * 4.0f - 2.0f, Saturation->Value() * 4.0f - 2.0f};
    const bool smooth = Smooth->GetBoolean();
    if (k.mode == 0 && k.kB == 1.0f && k.kL == 1.0f && k.kH == 1.0f && k.kS == 1.0f && !smooth) {
      dst->CopyFrom(src);
      return;
    }
    switch (ColorModel->Value()) {
      case 1: CombineNodes<TSXYeModel>(*src, dry, *dst, k, 1); break;
      case 2: CombineNodes<THSP3Model>(*src, dry, *dst, k, 2); break;
      case 3: CombineNodes<TYUVModel>(*src, dry, *dst, k, 3); break;
      default: CombineNodes<TLabModel>(*src, dry, *dst, k, 0); break;
    }
    if (smooth) {
      T3DLut smoothed;
      smoothed.CopyFrom(dst);
      smoothed.SmoothLuminanceHSL(1.0f);
      dst->CopyFrom(&smoothed);
    }
  } catch (...) {
    ShowMessageThreadSafe("Exception in ProcessLUTGrandMaster");
  }
}

}  // namespace chromlet
