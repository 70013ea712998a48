// The Curves page's files, extractions and transfers: curve files of other programs by their
// extension, curves from images (de-grade, grade to the reference, import), automatic black
// and white points, luminance equalisation, Master to RGB, and the Sat/Sat curve against the
// A/B grids. The file formats and the extraction are the engine's.
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

#include "components/Histograms.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/EnvGraph.h"
#include "components/gui/GSwitch.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivRadioGroup.h"
#include "core/Images.h"
#include "core/Images_FreeImage.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WindowHelpers.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/models/LibCurves.h"
#include "lut/Lib3DLUT.h"
#include "matching/CurvesExtractor.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "mainwindow/ChromletMain_CurveTools.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

std::u16string U(const std::string& text) { return UTF8ToWide(text); }

// 1024 × 1024 pixels. An image above this is halved once, not repeatedly, so 4000 × 3000 becomes
// 2000 × 1500 and stays over the limit.
constexpr int64_t kHalvePixels = 1048576;
constexpr int32_t kGammaKindMelissa = 6;  // the Lightroom and Camera Raw curves' encoding
// Applied only when saving, and only to copies, so the editor's curves keep all their dots.
constexpr int32_t kAcvMaxPoints = 19;

// The preferences' "levels analysed" (the leading integer of the item) and auto black/white range.
int32_t LeadingInteger(const std::string& text, int32_t fallback) {
  int32_t v = 0;
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i++] - '0');
  // Tells "no digits" apart from a real zero: "20 levels" gives 20, "0" gives 0, and an empty text
  // or one that starts with a letter gives the fallback.
  return i == 0 ? fallback : v;
}

// The 2 × 2 average of an 8-bit image.
void HalveImage(TImage32& image) {
  // Below two pixels in either direction there is no whole 2 × 2 block, so the image stays as it
  // is. It also stays as it is when the allocation below fails, so callers must not count on the
  // smaller size.
  if (image.Width < 2 || image.Height < 2) return;
  TImage32 half;
  half.Init();
  // Integer division drops an odd last column or row: a width of 5 gives 2, and the fifth column
  // is never read.
  const int32_t w = image.Width / 2, h = image.Height / 2;
  if (!half.Alloc(w, h)) return;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The sums need more than 8 bits: four samples of 255 add up to 1020.
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx) {
          const uint32_t p = PixelToPacked(image.Pixel(2 * x + dx, 2 * y + dy));
          for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
        }
      uint32_t out = 0;
      // The 2 rounds to nearest: samples 10, 10, 11, 11 sum to 42, and 44 / 4 gives 11, where
      // plain division would give 10. Alpha is averaged like the colours, as all four bytes take
      // the same path.
      for (int c = 0; c < 4; ++c) out |= ((sum[c] + 2) / 4) << (8 * c);
      half.Pixel(x, y) = PackedToPixel(out);
    }
  image.Dispose();
  image = half;
}

}  // namespace

// Runs a command on the master, red, green and blue curves with rollback. Only an exception
// triggers it: a body that merely returns early keeps whatever it has already changed, so bodies
// test their input before they write to the curves or use scratch copies. Curves of the other
// graph box are not covered.
void TChromletMainForm::RunCurvesCommand(const char* failure, const std::function<void()>& body) {
  // The editor's backups hold the curves as they were, so a failure leaves no unrecorded change.
  for (int i = 0; i < 4 && CurvesMRGBGraphBox != nullptr; ++i)
    CurvesMRGBGraphBox->BackupCurve(i).CopyFrom(CurvesMRGBGraphBox->GetEnvelope(i));
  try {
    body();
  } catch (...) {
    // The restored curves need a Recalc of their own after CopyFrom, and the box is redrawn only
    // once all four are back.
    for (int i = 0; i < 4 && CurvesMRGBGraphBox != nullptr; ++i) {
      CurvesMRGBGraphBox->GetEnvelope(i).CopyFrom(CurvesMRGBGraphBox->BackupCurve(i));
      CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
    }
    if (CurvesMRGBGraphBox != nullptr) CurvesMRGBGraphBox->Invalidate();
    ShowMessageProc(failure);
  }
}

// ---------------------------------------------------------------------------------------------
// Files

void TChromletMainForm::LoadRGBCurvesMenuItemClick() {
  const std::string filter =
      "All Curves Formats(*.acv;*.lrtemplate;*.copreset)|*.acv;*.lrtemplate;*.copreset|Photoshop curves "
      "(*.acv)|*.acv|Lightroom curves (*.lrtemplate)|*.lrtemplate|Capture One curves (*.copreset)|*.copreset|*.*|*.*";
  const std::u16string name =
      AskCurveFileName ? AskCurveFileName(false, filter) : NewOpenFileDialog(this, U(filter), LastImageFolder);
  if (!name.empty()) LoadRGBCurves(name);
}

// Only .acv is read here; any other extension goes to the general LoadFile. True for those files
// means that the file was handed over, not that it held curves. For .acv, true means that the
// curves were replaced and an undo step was recorded.
bool TChromletMainForm::LoadRGBCurves(const std::u16string& fileName) {
  if (UpperFileExtension(fileName) != ".ACV") {
    LoadFile(fileName, false, false);
    return true;
  }
  bool ok = false;
  RunCurvesCommand("Exception in LoadRGBCurvesMenuItemClick", [&] {
    // A scratch set first: a broken file leaves the curves as they were.
    TEnvelopeDots m, r, g, b;
    // The scratch curves start as copies of the present ones, so a curve that the reader does not
    // fill keeps its current shape when the set is copied back.
    for (int i = 0; i < 4; ++i) (i == 0 ? m : i == 1 ? r : i == 2 ? g : b).CopyFrom(CurvesMRGBGraphBox->GetEnvelope(i));
    // Leaves the lambda with ok still false. Nothing has been written to the editor yet, so there
    // is nothing to roll back.
    if (!LoadACVCurves(fileName, &m, &r, &g, &b)) return;
    TEnvelopeDots* read[4] = {&m, &r, &g, &b};
    for (int i = 0; i < 4; ++i) {
      CurvesMRGBGraphBox->GetEnvelope(i).CopyFrom(*read[i]);
      CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
    }
    CurvesLuminanceGraphBoxChange(CurvesMRGBGraphBox);
    // Recorded after the curves are in place, so the step belongs to the loaded state; a failed
    // load records none.
    RecordUndoStep(_("Load RGB curves"));
    ok = true;
  });
  return ok;
}

void TChromletMainForm::SaveRGBCurvesMenuItemClick() {
  const std::string filter =
      "Photoshop Curves (*.acv)|*.acv|Lightroom Curves (*.lrtemplate)|*.lrtemplate|Capture One Curves "
      "(*.copreset)|*.copreset|Camera Raw Settings (*.xmp)|*.xmp|Raw Therapee curve (*.rtc)|*.rtc|Master Curve 1DLUT "
      "Cube (*.cube)|*.cube|Chromlet Preset (*.lux)|*.lux|*.*|*.*";
  std::u16string filterText;
  const std::u16string name = AskCurveFileName ? AskCurveFileName(true, filter)
                                               : NewSaveFileDialog(this, U(filter), LastImageFolder, u"", 0, filterText);
  if (!name.empty()) SaveRGBCurves(name);
}

// Picks the format by the extension and returns true only when the file was both written and
// renamed into place. Failure of either kind ends in the same clean-up and message at the bottom,
// so the writers' exceptions never reach the caller.
bool TChromletMainForm::SaveRGBCurves(const std::u16string& fileName) {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr || CurvesMRGBGraphBox == nullptr) return false;
  // Written beside the target and renamed over it only when whole: a failed save keeps the old file.
  const std::string ext = UpperFileExtension(fileName);
  // The extension is repeated at the end, so the temporary file still carries its type: look.acv
  // is first written as look.acv.tmp.ACV. Being in the same folder as the target, it can take the
  // final name by a plain rename.
  const std::u16string temp = fileName + u".tmp" + UTF8ToWide(ext);
  const std::string tempUtf8 = WideToUTF8(temp), finalUtf8 = WideToUTF8(fileName);
  TEnvelopeDots& m = CurvesMRGBGraphBox->GetEnvelope(0);
  TEnvelopeDots& r = CurvesMRGBGraphBox->GetEnvelope(1);
  TEnvelopeDots& g = CurvesMRGBGraphBox->GetEnvelope(2);
  TEnvelopeDots& b = CurvesMRGBGraphBox->GetEnvelope(3);
  bool ok = false;
  try {
    const uint8_t gamma = GetImageColorSpace();
    if (ext == ".LUX") {
      ok = SaveTabPreset(temp, preset->Curves);
    } else if (ext == ".CUBE") {
      // This format takes the master curve alone, as does .rtc below; the red, green and blue
      // curves are not part of the file.
      ok = SaveCube1DCurve(temp, m, gamma);
    } else if (ext == ".COPRESET") {
      ok = SaveCaptureOneCurves(temp, m, r, g, b, CurvesSaturationLuminanceGraphBox->GetEnvelope(0));
    } else if (ext == ".RTC") {
      ok = SaveSplineCurve(temp, m);
    } else if (ext == ".LRTEMPLATE" || ext == ".XMP") {
      // The gamma conversion rewrites the curve it is given, so it works on copies. Converting the
      // editor's own curves would change the picture with each save.
      TEnvelopeDots copies[4];
      TEnvelopeDots* source[4] = {&m, &r, &g, &b};
      for (int i = 0; i < 4; ++i) {
        copies[i].CopyFrom(*source[i]);
        ProcessCurveGammaChangeGammaProfile(copies[i], gamma, kGammaKindMelissa);
      }
      ok = ext == ".XMP" ? SaveXMPCurves(temp, copies[0], copies[1], copies[2], copies[3], "")
                          : SaveLRTemplateCurves(temp, copies[0], copies[1], copies[2], copies[3], "");
    } else {
      // The fallback for .acv and for every extension not named above, so an unknown or absent
      // extension also yields Photoshop curve data. Thinning the dots changes a curve, hence the
      // copies.
      TEnvelopeDots copies[4];
      TEnvelopeDots* source[4] = {&m, &r, &g, &b};
      for (int i = 0; i < 4; ++i) {
        copies[i].CopyFrom(*source[i]);
        if (copies[i].Count > kAcvMaxPoints) copies[i].LimitDotCount(kAcvMaxPoints);
      }
      ok = SaveACVCurves(temp, copies[0], &copies[1], &copies[2], &copies[3]);
    }
    if (ok) {
      std::error_code error;
      // The rename replaces an existing target. The error_code form reports a file system error,
      // such as a locked target, through the variable, which turns it into ok = false.
      std::filesystem::rename(std::filesystem::u8path(tempUtf8), std::filesystem::u8path(finalUtf8), error);
      ok = !error;
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    std::error_code ignored;
    // Runs on each failed path, also when the temporary file was never created; the ignored error
    // code covers that case.
    std::filesystem::remove(std::filesystem::u8path(tempUtf8), ignored);
    ShowMessageProc(_("Failed to save RGB curves to ") + finalUtf8);
  }
  return ok;
}

void TChromletMainForm::Loadsinglecurve1Click() {
  const std::u16string name = AskCurveFileName ? AskCurveFileName(false, "*.acv|*.acv|*.*|*.*")
                                               : NewOpenFileDialog(this, u"*.acv|*.acv|*.*|*.*", LastImageFolder);
  if (name.empty() || CurvesSaturationLuminanceGraphBox == nullptr) return;
  // The radio index doubles as the envelope index, 0 to 3. An index of -1 would become 0, so the
  // array is never read outside its range.
  const int32_t item = std::clamp(SatLumRadioGroup->ItemIndex(), 0, 3);
  TEnvelopeDots read;
  read.CopyFrom(CurvesSaturationLuminanceGraphBox->GetEnvelope(item));
  // The null pointers ask for one curve only. As in the full load, reading goes into a scratch
  // copy, and a failure returns before the editor's curve is touched.
  if (!LoadACVCurves(name, &read, nullptr, nullptr, nullptr)) return;
  CurvesSaturationLuminanceGraphBox->GetEnvelope(item).CopyFrom(read);
  CurvesSaturationLuminanceGraphBox->GetEnvelope(item).Recalc();
  CurvesLuminanceGraphBoxChange(CurvesSaturationLuminanceGraphBox);
  RecordUndoStep(_("Load single ") + CurveName(CurvesSaturationLuminanceGraphBox, item) + _(" curve"));
}

void TChromletMainForm::Savesinglecurve1Click() {
  const char* filter = "Adobe Photoshop Curve (*.acv)|*.acv|Raw Therapee Curve (*.rtc)|*.rtc|*.*|*.*";
  std::u16string filterText;
  const std::u16string name = AskCurveFileName ? AskCurveFileName(true, filter)
                                               : NewSaveFileDialog(this, U(filter), LastImageFolder, u"", 0, filterText);
  if (name.empty() || CurvesSaturationLuminanceGraphBox == nullptr) return;
  TEnvelopeDots& curve = CurvesSaturationLuminanceGraphBox->GetEnvelope(std::clamp(SatLumRadioGroup->ItemIndex(), 0, 3));
  // Only .rtc selects the spline format; any other extension is written as a Photoshop curve with
  // a single channel. This path writes straight to the chosen name, without the temporary file
  // that SaveRGBCurves uses.
  const bool ok = UpperFileExtension(name) == ".RTC" ? SaveSplineCurve(name, curve)
                                                     : SaveACVCurves(name, curve, nullptr, nullptr, nullptr);
  if (!ok) ShowMessageProc(_("Failed to save RGB curves to ") + WideToUTF8(name));
}

// Unlike LoadRGBCurves, this records no undo step and shows no message, so both are left to the
// caller. It also turns on the switches the curves depend on, so that the loaded set takes effect
// at once.
bool TChromletMainForm::LoadPhotoshopCurves(const std::u16string& fileName) {
  if (CurvesMRGBGraphBox == nullptr) return false;
  TEnvelopeDots m, r, g, b;
  TEnvelopeDots* read[4] = {&m, &r, &g, &b};
  for (int i = 0; i < 4; ++i) read[i]->CopyFrom(CurvesMRGBGraphBox->GetEnvelope(i));
  if (!LoadACVCurves(fileName, &m, &r, &g, &b)) return false;
  for (int i = 0; i < 4; ++i) {
    CurvesMRGBGraphBox->GetEnvelope(i).CopyFrom(*read[i]);
    CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
  }
  // Switch 0 stands for the master curve and switch 1 for the red, green and blue curves together.
  CurvesMRGBRadioGroup->SetSwitchState(0, true);
  CurvesMRGBRadioGroup->SetSwitchState(1, true);
  SetPageSwitch(4, true);
  CurvesMRGBGraphBox->Invalidate();
  // The stages are marked stale before the update is asked for. In the other order the update
  // could still run on results computed from the old curves.
  InvalidateStages(0);
  State.UpdateImage(true, false);
  return true;
}

// Works as LoadPhotoshopCurves does, with a fifth curve: luminance, which is envelope 0 of the
// other graph box and has its own switch in the other radio group. All five are read into scratch
// copies first, so a failed read changes none of them.
bool TChromletMainForm::LoadCaptureOneCurvesFile(const std::u16string& fileName) {
  if (CurvesMRGBGraphBox == nullptr) return false;
  TEnvelopeDots m, r, g, b, l;
  TEnvelopeDots* read[4] = {&m, &r, &g, &b};
  for (int i = 0; i < 4; ++i) read[i]->CopyFrom(CurvesMRGBGraphBox->GetEnvelope(i));
  l.CopyFrom(CurvesSaturationLuminanceGraphBox->GetEnvelope(0));
  if (!LoadCaptureOneCurves(fileName, m, r, g, b, &l)) return false;
  for (int i = 0; i < 4; ++i) {
    CurvesMRGBGraphBox->GetEnvelope(i).CopyFrom(*read[i]);
    CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
  }
  CurvesSaturationLuminanceGraphBox->GetEnvelope(0).CopyFrom(l);
  CurvesSaturationLuminanceGraphBox->GetEnvelope(0).Recalc();
  CurvesMRGBRadioGroup->SetSwitchState(0, true);
  CurvesMRGBRadioGroup->SetSwitchState(1, true);
  SatLumRadioGroup->SetSwitchState(0, true);
  SetPageSwitch(4, true);
  CurvesMRGBGraphBox->Invalidate();
  InvalidateStages(0);
  State.UpdateImage(true, false);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Curves from images

bool TChromletMainForm::CurvesStepInputImage(TImage32& image, bool halve, bool masked) {
  // Comes before the first return, so the image is in a defined state whichever way the function
  // ends.
  image.Init();
  if (State.ViewSource.IsEmpty() || ImageWithZoom1 == nullptr) return false;
  const TImage64& source = ImageWithZoom1->Source.Image64;
  if (source.IsEmpty()) return false;
  source.CopyToImage32(image);
  // Halving comes first, so the mask and the per-pixel LUT pass below handle about a quarter of
  // the pixels.
  if (halve && static_cast<int64_t>(image.Width) * image.Height > kHalvePixels) HalveImage(image);
  TChromletPresetCalculator* calc = State.PresetCalculator.get();
  if (masked && calc != nullptr) {
    // The mask into the alpha: only the masked pixels take part in the extraction.
    if (!calc->MaskLut.Valid) State.UpdateImage(true, true);
    const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
    if (calc->MaskLut.Valid && !IsLutEmpty(&calc->MaskLut)) {
      // Starts every pixel as fully selected, before the mask is worked into the alpha.
      image.SetAlpha(255);
      TImage32 qualifier;
      qualifier.Init();
      qualifier.Realloc(image.Width, image.Height);
      // The mask is judged on a copy of the colours as they are before Transform A/B, so this
      // block has to stay above the LUT pass.
      qualifier.Copy(image, false);
      calc->MaskLut.ProcessMaskAlpha(qualifier, qualifier, image);
      qualifier.Dispose();
    }
  }
  // Through "Transform A/B", the input of the curve steps, when it is a real LUT.
  if (calc != nullptr && calc->StageLuts[2].Valid && calc->StageLuts[2].NumLevels > 2) {
    for (int32_t y = 0; y < image.Height; ++y)
      for (int32_t x = 0; x < image.Width; ++x) {
        const uint32_t p = PixelToPacked(image.Pixel(x, y));
        // The low 24 bits come from the LUT and the top 8 from the source pixel. Without this the
        // LUT's alpha would replace the mask that was just stored there.
        image.Pixel(x, y) = PackedToPixel((calc->StageLuts[2].ProcessColorBGRA32(p) & 0x00FFFFFFu) | (p & 0xFF000000u));
      }
  }
  return true;
}

// Turns the look of the given image into red, green and blue curves, written directly into the
// editor's envelopes. Both callers run it inside RunCurvesCommand, which can restore the curves
// after an exception. The image stays the caller's to dispose, and no undo step is recorded here.
bool TChromletMainForm::ExtractCurvesImg(TImage32& image) {
  if (CurvesMRGBGraphBox == nullptr) return false;
  const int32_t method = std::max(0, CurvesExtractorMethodComboBox->SelectorPosition());
  // Limits the levels to 2 to 130: a preference that begins with 1 becomes 2, one that begins with
  // 200 becomes 130, and one without a leading number gives 20.
  const int32_t bins = std::clamp(LeadingInteger(PreferenceText("CurvesDegradeComboBox", "20"), 20), 2, 130);
  const bool smooth = !IsShiftDown();
  TEnvelopeDots& r = CurvesMRGBGraphBox->GetEnvelope(1);
  TEnvelopeDots& g = CurvesMRGBGraphBox->GetEnvelope(2);
  TEnvelopeDots& b = CurvesMRGBGraphBox->GetEnvelope(3);
  bool ok = false;
  if (CurvesImportInvertedGlyphSwitch->State()) {
    TImage32 work;
    // In this mode the curves are built in two parts: first those extracted from the current
    // picture, then those of the given image applied on top with ApplyCurve. The result therefore
    // depends on both pictures, not on the given image alone.
    if (CurvesStepInputImage(work, true, DegradeMaskedSwitch->State())) {
      ok = ExtractCurvesFromImage(work, &r, &g, &b, method, true, bins);
      work.Dispose();
      if (ok) {
        TEnvelopeDots tr, tg, tb;
        if (ExtractCurvesFromImage(image, &tr, &tg, &tb, method, false, bins)) {
          r.ApplyCurve(tr);
          g.ApplyCurve(tg);
          b.ApplyCurve(tb);
          // Holding Shift skips the smoothing of the combined curves.
          if (smooth)
            for (TEnvelopeDots* c : {&r, &g, &b}) c->SmoothXY();
        }
      }
    }
  } else {
    ok = ExtractCurvesFromImage(image, &r, &g, &b, method, false, bins);
  }
  for (TEnvelopeDots* c : {&r, &g, &b}) c->Recalc();
  {
    // The switches change under the update lock, and the single update is requested below, after
    // the lock has been released.
    const TUpdateLockGuard lock(State.UpdateLock);
    // Index 0 is the master curve, which extraction does not touch. Moving to index 1 brings one
    // of the curves just written into view.
    if (CurvesMRGBRadioGroup->ItemIndex() == 0) CurvesMRGBRadioGroup->SetItemIndex(1);
    CurvesMRGBRadioGroup->SetSwitchState(1, true);
    SetPageSwitch(4, true);
  }
  CurvesMRGBGraphBox->Invalidate();
  InvalidateStages(0);
  State.UpdateImage(true, false);
  return ok;
}

void TChromletMainForm::MenuEditImportcurvesfromfileClick() {
  try {
    const char* filter = "*.jpg;*.jpeg;*.tif;*.tiff;*.png|*.jpg;*.jpeg;*.tif;*.tiff;*.png|*.*|*.*";
    const std::u16string name =
        AskCurveFileName ? AskCurveFileName(false, filter) : NewOpenFileDialog(this, U(filter), LastImageFolder);
    if (!name.empty()) ExtractCurves(name);
  } catch (...) {
    ShowMessageProc("Chromlet: Exception in ImportCurvesFromFile");
  }
}

bool TChromletMainForm::ExtractCurves(const std::u16string& fileName) {
  bool ok = false;
  // The temporary string behind c_str() lives until the end of this whole statement, so the
  // pointer stays valid for the entire call, including the message after an exception.
  RunCurvesCommand(("Chromlet: Exception in ExtractCurves from " + WideToUTF8(fileName)).c_str(), [&] {
    TImage32 image;
    image.Init();
    if (!LoadImage32FromFile(image, fileName)) return;
    ok = ExtractCurvesImg(image);
    image.Dispose();
  });
  return ok;
}

void TChromletMainForm::CurvesGradeGlyphSwitchClick() {
  if (ImageWithZoom1 == nullptr) return;
  const TImage64& reference = ImageWithZoom1->ReferenceImage;
  // A reference only one pixel wide or high is treated like none at all.
  if (reference.IsEmpty() || reference.Width <= 1 || reference.Height <= 1) {
    ShowMessageProc(_("To copy grading curves from reference image, please load the reference image first."));
    return;
  }
  RunCurvesCommand("Exception in CurvesGradeGlyphSwitchClick", [&] {
    TImage32 image;
    image.Init();
    reference.CopyToImage32(image);
    if (static_cast<int64_t>(image.Width) * image.Height > kHalvePixels) HalveImage(image);
    const bool ok = ExtractCurvesImg(image);
    image.Dispose();
    // The undo step is recorded here because ExtractCurvesImg leaves it to its callers; an
    // extraction that failed gets none.
    if (ok) RecordUndoStep(_("RGB curves grade to reference"));
  });
}

// Derives curves from the current picture itself, where the reference and import commands use
// another image. It writes to envelopes 1 to 3 and leaves the master curve alone.
void TChromletMainForm::CurvesRGBInvertGlyphSwitchClick() {
  RunCurvesCommand("Exception in CurvesRGBInvertGlyphSwitchClick", [&] {
    if (CurvesMasterModeGlyphSwitch->SelectorPosition() > 1) CurvesMasterModeGlyphSwitch->SetSelectorPosition(0);
    TImage32 image;
    if (!CurvesStepInputImage(image, true, DegradeMaskedSwitch->State())) return;
    // A combo box with nothing selected may report a negative position; it is then read as method
    // 0.
    const int32_t method = std::max(0, CurvesExtractorMethodComboBox->SelectorPosition());
    const int32_t bins = std::clamp(LeadingInteger(PreferenceText("CurvesDegradeComboBox", "20"), 20), 2, 130);
    const bool ok = ExtractCurvesFromImage(image, &CurvesMRGBGraphBox->GetEnvelope(1), &CurvesMRGBGraphBox->GetEnvelope(2),
                                           &CurvesMRGBGraphBox->GetEnvelope(3), method, !IsShiftDown(), bins);
    image.Dispose();
    if (!ok) return;
    for (int i = 1; i < 4; ++i) CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
    CurvesMRGBRadioGroup->SetSwitchState(1, true);
    if (CurvesMRGBRadioGroup->ItemIndex() == 0) CurvesMRGBRadioGroup->SetItemIndex(1);
    SetPageSwitch(4, true);
    CurvesMRGBGraphBox->Invalidate();
    RecordUndoStep(_("Calculate De-grade curve"));
    InvalidateStages(0);
    State.UpdateImage(true, false);
  });
}

// Finds the darkest or brightest colour of the picture and moves the first or last dot of each RGB
// curve to it, so that this colour meets the end of the curve. The master curve is not involved.
void TChromletMainForm::CurvesAutoBlackButtonClick(bool black) {
  RunCurvesCommand("Exception in CurvesAutoBlackButtonClick", [&] {
    TImage32 image;
    if (!CurvesStepInputImage(image, true, false)) return;
    const int64_t pixels = static_cast<int64_t>(image.Width) * image.Height;
    // The filter passes grow with the size of the image after halving: 800 × 600 gets two, 300 ×
    // 200 gets one, and 200 × 200 gets none, because there a single pass could already wipe out
    // real detail.
    const int passes = pixels > 250000 ? 2 : pixels > 40000 ? 1 : 0;
    // Black: a maximum filter removes dark specks; white: a minimum filter removes bright ones.
    for (int i = 0; i < passes; ++i) {
      if (black) image.FilterMax();
      else image.FilterMin();
    }
    // rfind with position 0 tests whether the text begins with "Luminance"; any other setting
    // selects the per-channel search.
    const bool luminance = PreferenceText("CurvesAutoBWComboBox", "Luminance range").rfind("Luminance", 0) == 0;
    // Seeded at the opposite ends, so the first pixel examined can replace them.
    uint32_t dark[3] = {255, 255, 255}, bright[3] = {0, 0, 0};
    if (luminance) {
      int32_t lo = 1 << 30, hi = -1;
      // Walks whole 2 × 2 blocks, so an odd last row or column is left out. All three channel
      // values come from the one darkest or brightest block, so they describe a single colour of
      // the picture.
      for (int32_t y = 0; y + 1 < image.Height; y += 2)
        for (int32_t x = 0; x + 1 < image.Width; x += 2) {
          uint32_t s[3] = {0, 0, 0};
          for (int32_t dy = 0; dy < 2; ++dy)
            for (int32_t dx = 0; dx < 2; ++dx) {
              const uint32_t p = PixelToPacked(image.Pixel(x + dx, y + dy));
              s[0] += (p >> 16) & 0xFF;
              s[1] += (p >> 8) & 0xFF;
              s[2] += p & 0xFF;
            }
          // Computed on the block sums without dividing. The largest value is 98 × 1020 = 99960,
          // well below the starting value of lo.
          const int32_t luma = static_cast<int32_t>(29 * s[0] + 58 * s[1] + 11 * s[2]);
          if (luma < lo) {
            lo = luma;
            for (int c = 0; c < 3; ++c) dark[c] = (s[c] + 2) / 4;
          }
          if (luma > hi) {
            hi = luma;
            for (int c = 0; c < 3; ++c) bright[c] = (s[c] + 2) / 4;
          }
        }
    } else {
      // Here each channel finds its own extreme, so the three values may come from three different
      // pixels. That can shift the colour balance more than the luminance range does.
      for (int32_t y = 0; y < image.Height; ++y)
        for (int32_t x = 0; x < image.Width; ++x) {
          const uint32_t p = PixelToPacked(image.Pixel(x, y));
          const uint32_t ch[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
          for (int c = 0; c < 3; ++c) {
            dark[c] = std::min(dark[c], ch[c]);
            bright[c] = std::max(bright[c], ch[c]);
          }
        }
    }
    image.Dispose();
    for (int c = 0; c < 3; ++c) {
      TEnvelopeDots& curve = CurvesMRGBGraphBox->GetEnvelope(c + 1);
      TEnvelopeDots backup;
      backup.CopyFrom(curve);
      // With fewer than two dots there are no separate black and white ends to move.
      if (curve.Count < 2) continue;
      const int32_t k = black ? 0 : curve.Count - 1;
      // Scales 0–255 to the curve's 0–16384 axis, rounding down: a dark value of 26 gives 1670,
      // and a bright value of 240 gives 15420.
      curve.Dots[k].X = static_cast<int32_t>((black ? dark[c] : bright[c]) * 16384 / 255);
      // The backup must be taken before the end dot moves, since it holds the dots' old positions
      // for the stretch.
      curve.StretchFromDot(backup, k);
      curve.Recalc();
    }
    {
      const TUpdateLockGuard lock(State.UpdateLock);
      CurvesMRGBRadioGroup->SetSwitchState(1, true);
      SetPageSwitch(4, true);
    }
    CurvesMRGBGraphBox->Invalidate();
    RecordUndoStep(black ? _("Curves Auto Black") : _("Curves Auto White"));
    InvalidateStages(0);
    State.UpdateImage(true, false);
  });
}

// Fits the luminance curve to a 64-bin histogram of the curve steps' input. It has its own try
// block because RunCurvesCommand backs up only the master and RGB curves, not this one.
void TChromletMainForm::EqualizeLuminancecurve1Click() {
  try {
    TImage32 image;
    if (!CurvesStepInputImage(image, true, false)) return;
    TSample32 histogram(64);
    for (int32_t y = 0; y < image.Height; ++y)
      for (int32_t x = 0; x < image.Width; ++x) {
        const uint32_t p = PixelToPacked(image.Pixel(x, y));
        // The weights add up to 256, so the shift by 8 maps white to exactly 255.
        const uint32_t luma = (77 * ((p >> 16) & 0xFF) + 150 * ((p >> 8) & 0xFF) + 29 * (p & 0xFF)) >> 8;
        // Four neighbouring luma values share a bin: 0 to 3 fall into bin 0, and 252 to 255 into
        // bin 63.
        histogram.Data[luma * 64 / 256] += 1;
      }
    image.Dispose();
    float total = 0;
    for (int32_t i = 0; i < histogram.Length; ++i) total += histogram.Data[i];
    // Turns counts into shares of the total and lifts the small ones: a share of 0.1 becomes 0.12
    // / 1.02, about 0.118, while a share of 1 stays 1. Empty bins stay at zero. The max keeps an
    // empty histogram from dividing by zero.
    for (int32_t i = 0; i < histogram.Length; ++i)
      if (histogram.Data[i] > 0) histogram.Data[i] = (histogram.Data[i] / std::max(total, 1.0f) + 0.02f) / 1.02f;
    TEnvelopeDots& luminance = CurvesSaturationLuminanceGraphBox->GetEnvelope(0);
    EqualizeHistogramByCurve(histogram, luminance, 0, 255, false);
    luminance.Recalc();
    SatLumRadioGroup->SetSwitchState(0, true);
    SetPageSwitch(4, true);
    CurvesSaturationLuminanceGraphBox->Invalidate();
    RecordUndoStep(_("Equalize Luminance curve"));
    InvalidateStages(0);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Chromlet: Exception in EqualizeLuminanceCurve");
  }
}

void TChromletMainForm::CurvesMasterToRGBGlyphSwitchClick() {
  RunCurvesCommand("Exception in CurvesMasterToRGBGlyphSwitchClick", [&] {
    TEnvelopeDots& master = CurvesMRGBGraphBox->GetEnvelope(0);
    const bool after = CurvesMasterBeforeAfterGlyphSwitch->SelectorPosition() == 1;
    // Both results end in the same redraw, undo step and update. On true all four curves are
    // recalculated; on false only the master is, and its switch is turned on.
    if (CurvesMasterToRGB(master, CurvesMRGBGraphBox->GetEnvelope(1), CurvesMRGBGraphBox->GetEnvelope(2),
                          CurvesMRGBGraphBox->GetEnvelope(3), after)) {
      for (int i = 1; i < 4; ++i) CurvesMRGBGraphBox->GetEnvelope(i).Recalc();
      master.Recalc();
      RGBCurvesHueGlyphScrollBarChange(false);
    } else {
      master.Recalc();
      CurvesMRGBRadioGroup->SetSwitchState(0, true);
    }
    CurvesMRGBGraphBox->Invalidate();
    RecordUndoStep(_("Extract Master curve from RGB curves"));
    InvalidateStages(0);
    State.UpdateImage(true, false);
  });
}

// ---------------------------------------------------------------------------------------------
// The Sat/Sat curve and the A/B grids

void TChromletMainForm::CurvesMenuApplySaturationcurvetoABgridClick() {
  // Declared outside the try so that the error message can name the last radius reached.
  float sat = 0;
  try {
    TEnvelopeDots& curve = CurvesSaturationLuminanceGraphBox->GetEnvelope(3);
    RunGridCommand("CurvesMenuApplySaturationcurvetoABgridClick", [&] {
      // Scales each dot's distance from the centre by the saturation curve and keeps its
      // direction, so hue stays put. Coordinates are in tenths: dot (300, 400) has radius 50. If
      // the curve turns 50 into 40, f is 0.8 and the dot moves to (240, 320).
      for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2}) {
        if (box == nullptr) continue;
        T2DEnvelopeDots& g = *box->EditedGrid();
        for (int32_t c = 0; c < g.Cols; ++c)
          for (int32_t r = 0; r < g.Rows; ++r) {
            TDotPoint& d = g.Dots[size_t(c)][size_t(r)];
            const double radius = std::hypot(double(d.X), double(d.Y)) / 10.0;
            sat = static_cast<float>(radius);
            // The centre has no direction to scale along, and the division below would be by zero.
            if (radius <= 1e-6) continue;
            // Radius 130 is the curve's full width. Dots further out, such as a corner at (1000,
            // 1000) with radius 141, read the curve at its end. The output runs to 32768, twice
            // the input scale, hence the different divisor.
            const double to = curve.GetValueS(static_cast<float>(std::min(radius, 130.0) / 130.0 * 16384.0)) / 32768.0 * 130.0;
            const double f = to / radius;
            d.X = static_cast<int32_t>(std::lround(d.X * f));
            d.Y = static_cast<int32_t>(std::lround(d.Y * f));
            d.Pinned = 1;
          }
        // Has to follow the loop, once the moved dots are marked as pinned.
        g.InterpolateUntouchedDots();
        box->update();
      }
    });
    SetPageSwitch(2, true);
    // The curve's effect now sits in the grid; with its switch left on, it would act a second
    // time.
    SatLumRadioGroup->SetSwitchState(3, false);
    RecordUndoStep(_("Apply Saturation curve to A/B grid"));
    InvalidateStages(0);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in CurvesMenuApplySaturationCurveToAB, Sat=" + std::to_string(sat));
  }
}

// Moves the saturation change held in the A/B grid into the Sat/Sat curve. It first samples the
// grid into the curve, then scales the grid's dots by the inverse curve. The sampling must finish
// first, because the second part alters the dots it reads.
void TChromletMainForm::ExtractSaturationcurvefromABgrid1Click() {
  try {
    if (DisplacementGridBox1 == nullptr) return;
    SatLumRadioGroup->SetItemIndex(3);
    TEnvelopeDots& curve = CurvesSaturationLuminanceGraphBox->GetEnvelope(3);
    curve.ResetDots(16);
    const bool twoGrids = DoubleCheckBox != nullptr && DoubleCheckBox->Checked();
    for (int32_t i = 0; i < curve.Count; ++i) {
      const double s = curve.Dots[i].X / 16384.0 * 130.0;
      double best = 0;
      // The second grid is sampled only when the double option is checked; otherwise its place in
      // the list is null and is skipped.
      for (TDisplacementGridBox* box : {DisplacementGridBox1, twoGrids ? DisplacementGridBox2 : nullptr}) {
        if (box == nullptr) continue;
        // Probes 32 directions, 11.25 degrees apart, on the circle of radius s and keeps the
        // largest radius that comes out. The curve thus follows the most saturated direction, and
        // the weaker ones remain as differences in the grid.
        for (int k = 0; k < 32; ++k) {
          const double a = 2 * std::numbers::pi * k / 32.0;
          float x = static_cast<float>(s * 10 * std::cos(a)), y = static_cast<float>(s * 10 * std::sin(a));
          // Replaces x and y with the grid's result, so the starting point is computed afresh for
          // each direction and each box.
          box->EditedGrid()->Interpolation(x, y);
          best = std::max(best, std::hypot(double(x), double(y)) / 10.0);
        }
      }
      // Capped at full scale so Y cannot exceed 32767. At X = 8192, s is 65; if the largest result
      // is 78, the share is 0.6 and Y becomes 19660.
      curve.Dots[i].Y = static_cast<int32_t>(std::lround(std::min(best / 130.0, 1.0) * 32767.0));
    }
    curve.Recalc();
    TEnvelopeDots inverse;
    inverse.CopyFrom(curve);
    // Swapping the axes gives the inverse: where the curve takes 65 to 78, this one takes 78 back
    // to 65. It is made on a copy, since the curve itself stays in the editor.
    inverse.Transpose();
    inverse.Recalc();
    RunGridCommand("ExtractSaturationcurvefromABgrid1Click", [&] {
      for (TDisplacementGridBox* box : {DisplacementGridBox1, DisplacementGridBox2}) {
        if (box == nullptr) continue;
        T2DEnvelopeDots& g = *box->EditedGrid();
        for (int32_t c = 0; c < g.Cols; ++c)
          for (int32_t r = 0; r < g.Rows; ++r) {
            TDotPoint& d = g.Dots[size_t(c)][size_t(r)];
            const double radius = std::hypot(double(d.X), double(d.Y)) / 10.0;
            if (radius <= 1e-6) continue;
            const double to = inverse.GetValueS(static_cast<float>(std::min(radius, 130.0) / 130.0 * 16384.0)) / 32768.0 * 130.0;
            double f = to / radius;
            // Dots outside the grid's square go back along their rays.
            const double limit = std::max(std::abs(double(d.X)), std::abs(double(d.Y))) * f;
            // Reducing the factor, not the single coordinate, keeps the direction: dot (900, 300)
            // with f = 1.25 would reach 1125, so f drops to about 1.11 and the dot lands on (1000,
            // 333).
            if (limit > 1000) f *= 1000 / limit;
            d.X = static_cast<int32_t>(std::lround(d.X * f));
            d.Y = static_cast<int32_t>(std::lround(d.Y * f));
            d.Pinned = 1;
          }
        g.InterpolateUntouchedDots();
        box->update();
      }
    });
    CurvesSaturationLuminanceGraphBox->Invalidate();
    RecordUndoStep(_("Extract Saturation curve from A/B grid"));
    InvalidateStages(0);
    State.UpdateImage(true, false);
  } catch (...) {
    ShowMessageProc("Exception in ExtractSaturationcurvefromABgrid1Click");
  }
}

}  // namespace chromlet
