/*
 * Loads colour lookup tables into a host's step, edits the loaded table and fits the A/B grids to
 * one. A load runs from the file to a stream, then to a reader chosen by extension, and the host's
 * switch, redraw and undo calls follow only if the table was taken. The caller's lastFileName
 * links loading with folder stepping: each load writes it and the next step starts from it. The
 * grid search drives its host in a fixed order: begin, set and bake candidates, end, then record
 * the undo step.
 */
#include "mainwindow/ChromletMain_ExternalLut.h"

#include <lcms2.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>

#include "colour/LCMS2Utils.h"
#include "core/FileLists.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UBase64.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUTIcc.h"
#include "lut/LibLutConversion.h"

namespace chromlet {

namespace {

// A dot before the last separator belongs to a folder, so such a name has no extension and
// ReadExternalLut reports it as an unknown type.
std::string UpperExtensionOf(const std::u16string& fileName) {
  const std::string name = WideToUTF8(fileName);
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return UpperCase(name.substr(dot));
}

bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return UpperCase(WideToUTF8(a)) == UpperCase(WideToUTF8(b));
}

// Row-major product a × b. The array out must be neither a nor b, because both are still being
// read while it is filled.
void Multiply(const double (&a)[9], const double (&b)[9], double (&out)[9]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

// Everything of a read LUT that its users see: planes, kind, preset and the texts.
void TakeLut(T3DLut& lut, const T3DLut& read) {
  lut.CopyFrom(&read);
  lut.Name = read.Name;
  lut.ImageProfile = read.ImageProfile;
  lut.InputGamma = read.InputGamma;
}

bool ReadTextLut(T3DLut& lut, std::istream& stream, const std::u16string& fileName, bool is3DL) {
  std::unique_ptr<TPresetLines> preset;
  const bool ok = is3DL ? lut.LoadFrom3DL(stream, fileName, true, true, &preset)
                        : lut.LoadFromCube(stream, fileName, true, true, &preset);
  if (ok && !is3DL) {
    // Resetting first means a .cube without preset lines ends with a null stream, which
    // ExtLutHasPreset reads as no preset.
    lut.PresetStream.reset();
    if (preset) lut.PresetStream = DecodeBase64Lines(preset.get());
  }
  return ok;
}

}  // namespace

TColorMatrix DCPMatrixForImage(const double (&m)[9], uint8_t imageGammaKind) {
  static constexpr double kXYZToProPhoto[9] = {1.3459433, -0.2556075, -0.0511118, -0.5445989, 1.5081673,
                                               0.0205351, 0,          0,          1.2118128};
  static constexpr double kXYZToSRGB[9] = {3.2404542, -1.5371385, -0.4985314, -0.969266, 1.8760108,
                                           0.041556,  0.0556434,  -0.2040259, 1.0572252};
  TColorMatrix result;
  // The constant stands on the left, so a colour goes through m into XYZ and from there into the
  // image's primaries. With an identity m, kind 5 yields kXYZToProPhoto itself.
  if (imageGammaKind == 5)
    Multiply(kXYZToProPhoto, m, result.M);
  else if (imageGammaKind == 0)
    Multiply(kXYZToSRGB, m, result.M);
  else
    for (int i = 0; i < 9; ++i) result.M[i] = m[i];
  return result;
}

bool ReadExternalLut(std::istream& stream, const std::u16string& fileName, const TExtLutReadContext& context,
                     T3DLut& lut, TExtLutReadResult& result) {
  // Clearing the result first keeps a matrix from an earlier read from being applied with this
  // LUT.
  result = {};
  const std::string ext = UpperExtensionOf(fileName);
  const std::string name = WideToUTF8(fileName);
  // Every reader works on a scratch LUT: a refused file must not leave the step half read.
  T3DLut read;
  bool ok = false;
  try {
    if (ext == ".ICC" || ext == ".ICM") {
      ok = ICCTo3DLUTFromStream(stream, fileName, read, static_cast<cmsHPROFILE>(context.ImageProfile), true,
                                context.ImageGammaKind, context.InputICCForCaptureOne);
    } else if (ext == ".PNG" || ext == ".TIF" || ext == ".TIFF") {
      TImage64 image;
      image.Init();
      // Success without pixel data is treated as failure too. This exit shows its own message and
      // disposes of the image, as the normal path does below.
      if (!LoadImage64FromStream(stream, image, fileName, false, 1.0f) || image.Data == nullptr) {
        image.Dispose();
        ShowMessageProc("Failed to load LUT from " + name);
        return false;
      }
      // The two image layouts share their extensions, so the name tells them apart: "GPUImage" in
      // any case, anywhere in the path, selects the tile reader, and other names the Hald reader.
      const bool tiles = UpperCase(name).find("GPUIMAGE") != std::string::npos;
      ok = tiles ? read.LoadFromGPUImage(image, true) : read.LoadFromHaldImage(image, true);
      image.Dispose();
      read.Name = fileName;
    } else if (ext == ".CHS") {
      // This type can be read by name, but kExtLutMasks does not list it, so stepping through a
      // folder passes it over.
      ok = read.LoadFromCompactStream(stream);
    } else if (ext == ".3DL" || ext == ".CUBE") {
      ok = ReadTextLut(read, stream, fileName, ext == ".3DL");
    } else if (ext == ".DCP") {
      // Starting from identity gives the conversion below a defined matrix even if the reader
      // leaves this one untouched.
      double forward[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      ok = read.LoadFromDCPStream(stream, fileName, forward, context.ImageProfile, context.DCPApplyHueSat);
      if (ok) {
        result.HasMatrix = true;
        result.Matrix = DCPMatrixForImage(forward, context.ImageGammaKind);
      }
    } else {
      ShowMessageProc("Can't load LUT, unknown file type: " + name);
      return false;
    }
  } catch (const std::exception&) {
    ok = false;
  }
  // A reader may report success and still deliver no table, so both conditions are checked before
  // lut is touched.
  if (!ok || IsLutEmpty(&read)) {
    // Readers that refuse quietly still get one report, so the user knows the LUT stayed.
    if (ok) ShowMessageProc("Failed to load LUT from " + name);
    // The DCP branch may already have set the matrix before the table proved empty. It is
    // withdrawn so that a refused file cannot change the channel mixer.
    result.HasMatrix = false;
    return false;
  }
  // A LUT without a name would be captioned as not loaded, so the file name fills the gap.
  if (read.Name.empty()) read.Name = fileName;
  TakeLut(lut, read);
  return true;
}

bool ReadExternalLutStream(TExternalLutHost& host, std::istream& stream, const std::u16string& fileName,
                           std::u16string& lastFileName) {
  // The name is stored before the read can fail. After a refused file the next folder step
  // therefore goes on from that file instead of finding it again.
  lastFileName = fileName;
  T3DLut* step = host.ExternalLutStep();
  if (step == nullptr) return false;
  TExtLutReadResult result;
  if (!ReadExternalLut(stream, fileName, host.ReadContext(), *step, result)) return false;
  // The matrix reaches the channel mixer before the host refreshes, so the refresh already sees
  // the new setting.
  if (result.HasMatrix) host.ApplyCameraMatrix(result.Matrix);
  host.AfterExternalLutRead();
  return true;
}

bool ReadExternalLutFile(TExternalLutHost& host, const std::u16string& fileName, std::u16string& lastFileName) {
  std::ifstream file(WideToUTF8(fileName), std::ios::binary);
  if (!file) {
    // A file that cannot be opened is remembered as well, matching what ReadExternalLutStream does
    // for one that cannot be read.
    lastFileName = fileName;
    ShowMessageProc("Failed to load LUT from " + WideToUTF8(fileName));
    return false;
  }
  return ReadExternalLutStream(host, file, fileName, lastFileName);
}

namespace {

bool AfterLoad(TExternalLutHost& host, bool read, const std::u16string& fileName) {
  // A refused read stops here, so the switch keeps its position and no undo step is added.
  if (!read) return false;
  host.SwitchExternalLutOn();
  host.DrawSignalPath();
  host.UpdateImage();
  host.AddUndoStep("Load External LUT from " + WideToUTF8(fileName));
  return true;
}

}  // namespace

bool LoadExternalLut(TExternalLutHost& host, const std::u16string& fileName, std::u16string& lastFileName) {
  return AfterLoad(host, ReadExternalLutFile(host, fileName, lastFileName), fileName);
}

bool LoadExternalLutFromStream(TExternalLutHost& host, std::istream& stream, const std::u16string& fileName,
                               std::u16string& lastFileName) {
  return AfterLoad(host, ReadExternalLutStream(host, stream, fileName, lastFileName), fileName);
}

bool ExtLutHasPreset(const T3DLut* lut) { return lut != nullptr && lut->PresetStream != nullptr; }

std::string ExtLutCaption(const T3DLut* lut, const std::string& shortenedName) {
  if (lut == nullptr || lut->Name.empty() || IsLutEmpty(lut)) return kNoExtLutCaption;
  std::string text = shortenedName + " [Size: " + std::to_string(lut->NumLevels);
  // Integer division rounds the size down: 1535 bytes show as 1 kb, and fewer than 1024 as 0 kb.
  if (ExtLutHasPreset(lut))
    text += ", Preset " + std::to_string(lut->PresetStream->str().size() / 1024) + " kb]";
  else
    text += ", No preset]";
  return text;
}

std::u16string StepExtLutFile(const std::u16string& current, TExtLutStep step, std::string& message,
                              const std::function<std::u16string(const std::u16string&)>& randomPick) {
  // An empty return with an empty message means there was no current file; with a text it means
  // the search found nothing. StepExternalLut relies on this to decide whether to notify.
  message.clear();
  if (current.empty()) return u"";
  std::u16string found;
  if (step == TExtLutStep::Previous) {
    found = GetPrevFileInFolder(current, kExtLutMasks);
  } else if (step == TExtLutStep::Next) {
    found = GetNextFileInFolder(current, kExtLutMasks);
  } else {
    for (int tries = 0; tries < 4; ++tries) {
      found = randomPick ? randomPick(current) : GetRandomFileInFolder(current, kExtLutMasks);
      // An empty pick also differs from current and ends the loop at once; the test below then
      // rejects it. If all four tries return the current file, that test rejects it too.
      if (!SameNameIgnoringCase(found, current)) break;
    }
  }
  if (!found.empty() && !SameNameIgnoringCase(found, current)) return found;
  message = step == TExtLutStep::Previous ? "No LUT found prior to current Ext. LUT"
            : step == TExtLutStep::Next   ? "No LUT found after the current Ext. LUT"
                                          : "No LUT found in the current Ext. LUT folder";
  return u"";
}

bool StepExternalLut(TExternalLutHost& host, TExtLutStep step, std::u16string& lastFileName) {
  std::string message;
  const std::u16string next = StepExtLutFile(lastFileName, step, message);
  if (next.empty()) {
    if (!message.empty()) host.Notify(message);
    return false;
  }
  lastFileName = next;
  return LoadExternalLut(host, next, lastFileName);
}

void ResetExternalLut(T3DLut& lut) {
  lut.FreeArrays();
  lut.Name.clear();
}

bool ResizeExternalLutX2(T3DLut& lut) {
  if (IsLutEmpty(&lut)) return false;
  T3DLut copy;
  // The copy keeps the old table as the source while lut receives the finer one.
  copy.CopyFrom(&lut);
  lut.UpSample2xCubic(copy);
  return !IsLutEmpty(&lut);
}

bool HalveExternalLut(T3DLut& lut) {
  // At least two levels per axis must remain: 4 halves to 2 and is accepted, while 3 / 2 gives 1
  // and is refused.
  if (IsLutEmpty(&lut) || lut.NumLevels / 2 < 2) return false;
  lut.DownSample2xCubic();
  return true;
}

bool ProcessExternalLutByItself(T3DLut& lut) {
  if (IsLutEmpty(&lut)) return false;
  T3DLut copy;
  copy.CopyFrom(&lut);
  copy.ProcessLutByLutCubic(lut, copy, 1.0f);
  return true;
}

std::string ExternalLutStatisticsText(const T3DLut& lut) {
  T3DLUTWithStatistics measured;
  // The measuring needs the type with statistics, so it runs on a copy and lut stays constant.
  measured.CopyFrom(&lut);
  TLutStatistics stats;
  CalcLutStatistics(stats, measured);
  return GetLutInfoText(lut) + "\n" + stats.AsString();
}

bool ReverseExternalLut(T3DLut& lut, const TLutProgressCallback& progress) {
  // Tables of two levels leave here as well, so three levels is the smallest size that gets
  // inverted.
  if (IsLutEmpty(&lut) || lut.NumLevels <= 2) {
    ShowMessageProc(
        "You can not calculate the reverse LUT because External LUT is empty. Please first load the External LUT "
        "from the file or compile your adjustments to the External LUT.");
    return false;
  }
  T3DLut inverse;
  inverse.CopyFrom(&lut);
  if (!inverse.CalculateReverseLUT(progress)) return false;
  lut.CopyFrom(&inverse);
  return true;
}

void MarkExternalLutChanged(T3DLut& lut) {
  std::u16string name;
  // Asterisks are removed throughout the name, not just at its end, so marking twice gives the
  // same result: "Film*" becomes "Film" and then "Film*" again.
  for (char16_t c : lut.Name)
    if (c != u'*') name += c;
  lut.Name = name + u"*";
}

bool ConvertExternalLutProfile(T3DLut& lut, TExtLutProfileTarget target) {
  if (IsLutEmpty(&lut)) return false;
  cmsHPROFILE from = cmsCreate_sRGBProfile();
  cmsHPROFILE to = target == TExtLutProfileTarget::AdobeRGB     ? CreateAdobeRGBProfile()
                   : target == TExtLutProfileTarget::MelissaRGB ? CreateMelissaRGBProfile()
                                                                : CreateProPhotoRGBProfile();
  const bool ok = from != nullptr && to != nullptr;
  if (ok) ConvertLUTProfile(lut, from, to);
  // Each handle is closed on its own, so when one profile could not be created the other is still
  // released.
  if (from) cmsCloseProfile(from);
  if (to) cmsCloseProfile(to);
  return ok;
}

}  // namespace chromlet

namespace chromlet {

std::string ABApproximationUndoName(float delta) {
  char text[32];
  // The buffer size bounds the write, so an extremely long number is cut short instead of running
  // past the array.
  std::snprintf(text, sizeof text, "%.3f", double(delta));
  return "Optimize A/B approximation, AVG Delta: " + std::string(text);
}

float OptimizeABApproximation(const T3DLut& target, bool search, bool doubleGrid, TABApproximationHost& host) {
  const int32_t layers = doubleGrid ? 2 : 1;
  host.BeginApproximation();
  if (search) {
    const int32_t thresholds = doubleGrid ? 8 : 1;
    const int32_t total = thresholds * 2 * 2 * kGridColorModels;
    // A negative best means that nothing has been measured yet, so the first baked candidate is
    // taken whatever its difference.
    float best = -1;
    int32_t bestN = 0, bestT = 0, bestH = 0, done = 0;
    for (int32_t t = 0; t < thresholds; ++t)
      for (int32_t h = 0; h < 2; ++h)
        for (int32_t n = 0; n < 2 * kGridColorModels; ++n) {
          // The window's events run here, between two bakes: the dialog's Cancel is one of them.
          if (host.Progress(done, total)) {
            host.EndApproximation(true);
            return -1;
          }
          // The index is spread evenly over 0 to 1, so t = 3 of 8 gives 3/7, about 0.429. A single
          // threshold takes the middle, which also avoids dividing by zero.
          const float threshold = thresholds > 1 ? float(t) / float(thresholds - 1) : 0.5f;
          // The counter n packs two settings, the colour model in the remainder and the shape in
          // the quotient: n = 20 means model 4, shape 1.
          host.SetCandidate(n % kGridColorModels, (n / kGridColorModels) % 2, float(h), threshold);
          const T3DLut* result = host.FitAndBake(target, layers);
          ++done;
          // A failed bake still counts as progress but cannot become the best.
          if (result == nullptr) continue;
          const float d = result->WeightedDifference(target);
          // The strict comparison keeps the earliest of equally good candidates.
          if (best < 0 || d < best) {
            best = d;
            bestN = n;
            bestT = t;
            bestH = h;
          }
        }
    host.Progress(total, total);
    // The host still holds the last candidate tried, so the winner's settings are rebuilt from its
    // indices before the final bake.
    host.SetCandidate(bestN % kGridColorModels, (bestN / kGridColorModels) % 2, float(bestH),
                      thresholds > 1 ? float(bestT) / float(thresholds - 1) : 0.5f);
  }
  // With a search this bakes the winner again; without one it fits the grids under the settings
  // the host already has.
  const T3DLut* result = host.FitAndBake(target, layers);
  host.EndApproximation(false);
  const float d = result != nullptr ? result->WeightedDifference(target) : 0.0f;
  host.AddUndoStep(ABApproximationUndoName(d));
  host.UpdateImage();
  return d;
}

}  // namespace chromlet
