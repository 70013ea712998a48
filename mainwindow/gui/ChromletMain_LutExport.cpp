// The working LUT size, the size for saving, the preset compiled into a free-standing LUT and
// the writer dispatch that turns a file name into a LUT, profile or curve file by extension.
// Main thread only.
#include "mainwindow/gui/ChromletMain.h"

#include <sstream>

#include "core/DebugLog.h"
#include "core/FileLists.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "core/LogGamma.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UBase64.h"
#include "core/UnicodeText.h"
#include "core/WideStringList.h"
#include "grading/ControlledParameter.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_LogEncoder.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Volume.h"
#include "grading/models/LibCurves.h"
#include "lut/Lib3DLUTIcc.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "platform/Translation.h"
#include "windows/ChromletLoadSave.h"

namespace chromlet {

namespace {

// Turns the current preset into a LUT and hands it to the writer chosen by the file extension.
// ExportLut runs in a fixed order: export dialogs, an optional move of the white balance knobs to
// neutral, CompileLut at the size the writer needs, encoding of the preset and header, then the
// write. CompileLut bakes with its own calculator but shares the preset's stage objects with the
// window, so it holds the document mutex and blocks the window's calculator meanwhile. Failures
// come back as false or null instead of as exceptions.
constexpr char kCreator[] = "Chromlet";
// The ICC rendering intent number for relative colorimetric, handed to SaveICC as its last
// argument.
constexpr int32_t kRelativeColorimetric = 1;
// White balance and tint at their middle: the knobs' 0.
constexpr float kNeutralKnob = 0.5f;

std::string Utf8(const std::u16string& text) { return WideToUTF8(text); }

}  // namespace

// Changes the working LUT size, which is also the size for saving unless the preferences override
// it in LutSizeForSaving.
void TChromletMainForm::SetLUTSize(int32_t n) {
  // A LUT of one node per axis has no divisions to interpolate in.
  if (n < 2) {
    ShowMessageProc(_("Error in Set 3DLUT Size: Size ") + std::to_string(n) + _(" is unusable"));
    return;
  }
  if (n < 5) ShowMessageProc(_("Error in Set 3DLUT Size: Size ") + std::to_string(n) + _(" is unusable"));
  // Nothing to do when both the stored size and the LUT that exists already have n levels.
  // Checking the size alone would skip the work when no result LUT has been made yet.
  if (State.ResultLut && n == State.LutSize && State.ResultLut->NumLevels == n) return;
  // The renderer is created again only if RendererBlock reported true, so a window without a
  // blocked renderer does not gain one here.
  const bool held = State.RendererBlock();
  State.SetLutSize(n);
  if (held) State.RendererCreate();
  State.UpdateImage(true, false);
}

// With AlwaysSave64 set, the preference's own SaveLutSize is used, whatever number it holds;
// otherwise a saved LUT has the working size. ExportLutSize may still change the result for a
// particular writer.
int32_t TChromletMainForm::LutSizeForSaving() const {
  const TChromletPreferences prefs = Preferences();
  return prefs.AlwaysSave64 ? prefs.SaveLutSize : State.LutSize;
}

// Bakes the preset into a new LUT that the caller owns. With maskOnly the result holds the mask
// LUT in place of the graded colours. Returns null without a preset, for a size outside 2 to 256,
// or when the bake fails.
std::unique_ptr<T3DLUTWithStatistics> TChromletMainForm::CompileLut(int32_t size, bool includeExtLutPreset,
                                                                    bool maskOnly) {
  TChromletPreset* preset = State.Preset.get();
  if (preset == nullptr || size < 2 || size > 256) return nullptr;
  try {
    auto lut = std::make_unique<T3DLUTWithStatistics>();
    // A failed allocation returns before any lock is taken or any shared state touched. No message
    // is shown here; ExportLut reports the null result itself.
    if (!lut->SetSize(size)) return nullptr;
    // A calculator of its own: the window's cached stages stay as they are.
    TChromletPresetCalculator calc;
    calc.Preset = preset;
    {
      // The scope covers the whole bake, because the lines below write into stage objects that the
      // window's own calculator uses as well.
      const TDocumentMutex::TMainScope held(State.DocumentMutex, true);
      // Paired with Unblock at the end of this scope. The inner try exists so that an exception in
      // the bake cannot jump over that call or over the reset of the chain's LUT size.
      if (State.LutCalculator) State.LutCalculator->Block();
      try {
        calc.SetStageLutSize(size);
        // The picture's gamma kind and the clip, axis and luma band settings come from the same
        // request, so the exported LUT is baked under the window's present conditions.
        const TCalcRequest request = BakeInputs();
        TColorModelPreferences prefs{};
        prefs.GammaKind = request.ImageGammaKind;
        if (preset->Volume != nullptr) preset->Volume->ClipToWhite = request.ClipToWhite;
        if (preset->CLGrid != nullptr) preset->CLGrid->AxisScale = request.AxisScale;
        if (preset->ModelCurves != nullptr) preset->ModelCurves->LumaBandCentre = request.LumaBandCentre;
        // The mask key LUT comes first, since CalcLutTransform below is given it as an input.
        calc.CalcLutMaskKey(&calc.MaskSourceLut, prefs);
        auto& s = calc.StageLuts;
        calc.CalcLutTransform(lut.get(), &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &calc.MaskSourceLut,
                              &calc.MaskWorkLut, &calc.MaskLut, size, prefs, 0, nullptr);
        // The full transform has to run even for a mask, because the mask LUT is one of its
        // by-products.
        if (maskOnly) lut->CopyFrom(&calc.MaskLut);
      } catch (...) {
        // An empty pointer carries the failure past the clean-up below; it is tested once the lock
        // is released.
        lut.reset();
      }
      // The chain's block LUTs follow the last calculator sized: back to the working size.
      if (preset->Chain != nullptr) preset->Chain->SetLUTSize(State.LutSize);
      if (State.LutCalculator) State.LutCalculator->Unblock();
    }
    // Joins the outer catch, so a failed bake and a failed preset write end in the same message
    // and the same null.
    if (!lut) throw 0;
    // The LUT carries a copy of the preset it was baked from. The stream is binary so that no byte
    // is translated as a line ending.
    lut->PresetStream = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
    WritePresetToStream(*lut->PresetStream, includeExtLutPreset);
    return lut;
  } catch (...) {
    ShowMessageProc("Exception in CompileLut");
    return nullptr;
  }
}

// Returns true only when the writer reported success. Cancelling a dialog returns false without a
// message. The work is split into separate try blocks whose messages are numbered 2.1 to 2.4, so a
// user's report tells which stage failed.
bool TChromletMainForm::ExportLut(const std::u16string& fileName) {
  TDefaultLutExportOptions defaults;
  // Without a dialog source set on the form, the default options object answers in its place, so
  // the code below can call it without null checks.
  TLutExportOptionsSource& dialogs = LutExportOptions != nullptr ? *LutExportOptions : defaults;
  const std::string name = Utf8(fileName);
  const TLutWriter writer = LutWriterOfExtension(UpperFileExtension(fileName));
  TChromletPreset* preset = State.Preset.get();
  std::unique_ptr<T3DLUTWithStatistics> lut;
  TControlledParameterSingle* temperature = preset != nullptr && preset->Basic != nullptr ? preset->Basic->Temperature : nullptr;
  TControlledParameterSingle* tint = preset != nullptr && preset->Basic != nullptr ? preset->Basic->Tint : nullptr;
  // The knob values are read before anything can move them. A preset without the basic stage falls
  // back to the neutral value, which is then never written anywhere because the pointers are null.
  const float keptTemperature = temperature != nullptr ? temperature->Value() : kNeutralKnob;
  const float keptTint = tint != nullptr ? tint->Value() : kNeutralKnob;
  bool restoreKnobs = false;
  // Both sets of stages are invalidated after the knobs move, otherwise the bake could reuse
  // results computed with the old white balance.
  auto neutralKnobs = [&] {
    if (temperature != nullptr) temperature->SetValue(kNeutralKnob);
    if (tint != nullptr) tint->SetValue(kNeutralKnob);
    InvalidateStages(1);
    State.InvalidateStages(0);
  };
  // Does nothing unless restoreKnobs is set, and clears the flag first, so it can be called on
  // several exit paths without restoring twice.
  auto giveKnobsBack = [&] {
    if (!restoreKnobs) return;
    restoreKnobs = false;
    if (temperature != nullptr) temperature->SetValue(keptTemperature);
    if (tint != nullptr) tint->SetValue(keptTint);
    InvalidateStages(1);
    State.InvalidateStages(0);
  };
  int32_t size = LutSizeForSaving();
  try {
    if (preset == nullptr) return false;
    // An extension that maps to no writer stops here, before any dialog opens or any LUT is
    // compiled.
    if (writer == TLutWriter::None) {
      ShowMessageProc(_("No file extension specified! Can not save 3DLUT file: ") + name);
      return false;
    }
    if (writer == TLutWriter::PNG && !dialogs.ShowPng(PngExportOptions)) return false;
    if (writer == TLutWriter::ICC) {
      if (DebugMode) DebugLogAdd("ChromletICCSaveDialogForm.Show", 0);
      const bool ok = dialogs.ShowIcc(size, IccExportOptions);
      if (DebugMode) DebugLogAdd("ChromletICCSaveDialogForm Done", 0);
      if (!ok) return false;
      if (IccExportOptions.Type == 3) {
        // A white balance reset applies only to a profile of type 3 that is built without a base
        // profile.
        if (!IccExportOptions.BaseOnICCProfile && IccExportOptions.ResetWhiteBalance) {
          neutralKnobs();
          restoreKnobs = true;
        }
        if (IccExportOptions.CreateCostyle)
          SaveCostyleFile(RemoveFileExtW(fileName) + u".costyle", ExtractFileNameW(fileName),
                          RemoveFileExtW(ExtractFileNameW(fileName)));
      }
    }
    if (writer == TLutWriter::DCP && UpperFileExtension(fileName) == ".DCP") {
      if (!dialogs.ShowDcp(size, DcpExportOptions)) return false;
      if (DcpExportOptions.ResetWhiteBalance) neutralKnobs();
    }
    // The writer has the last word on the size; for PNG the chosen image layout counts too.
    size = ExportLutSize(writer, size, PngExportOptions);
    lut = CompileLut(size, true, false);
    // The knobs are put back before the message is shown, so the window is already in its old
    // state while the user reads it.
    if (!lut) {
      giveKnobsBack();
      ShowMessageProc(_("Not enough memory to save 3DLUT"));
      return false;
    }
  } catch (...) {
    giveKnobsBack();
    ShowMessageProc(_("Exception 2.1 in Saving 3DLUT to ") + name);
    return false;
  }

  TPresetLines presetLines;
  std::string header;
  try {
    // presetLines stays empty when the preference forbids embedding or when the preset cannot be
    // written; the export then goes on without it.
    if (!Preferences().DontSavePresetsToLUTs) {
      std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
      if (WritePresetToStream(stream, true)) {
        // Encoding has to begin at the first byte, wherever writing left the read position.
        stream.seekg(0);
        presetLines = EncodeStreamBase64Lines(stream);
      }
    }
    // Log kind 0 means no log curve. The header then gets an empty log name, and the LUT's input
    // gamma falls back to the image's profile name.
    const int32_t outputLog = preset->LogEncoder != nullptr ? preset->LogEncoder->OutputLog->Value() : 0;
    const int32_t inputLog = preset->LogDecoder != nullptr ? preset->LogDecoder->InputLog->Value() : 0;
    const std::string profileName = Utf8(ImageProfileName);
    header = LutHeaderText(profileName, outputLog != 0 ? GetLogKindName(static_cast<uint8_t>(outputLog)) : std::string());
    lut->InputGamma = inputLog != 0 ? GetLogKindName(static_cast<uint8_t>(inputLog)) : profileName;
  } catch (...) {
    giveKnobsBack();
    ShowMessageProc(_("Exception 2.2 in Saving 3DLUT to ") + name);
    return false;
  }

  bool written = false;
  try {
    // Writers that can embed a preset take a null pointer to mean that there is none.
    const TPresetLines* lines = presetLines.empty() ? nullptr : &presetLines;
    const uint8_t gammaKind = BakeInputs().ImageGammaKind;
    void* workingProfile = DisplayTransforms.SourceProfile;
    switch (writer) {
      case TLutWriter::ACV:
      case TLutWriter::LRTemplate: {
        // The curve formats store the preset's four curves directly and ignore the compiled LUT.
        // Without a curves stage the export ends as not written.
        if (preset->Curves == nullptr) break;
        const TEnvelopeDots& m = *preset->Curves->Master->Curve;
        const TEnvelopeDots& r = *preset->Curves->Red->Curve;
        const TEnvelopeDots& g = *preset->Curves->Green->Curve;
        const TEnvelopeDots& b = *preset->Curves->Blue->Curve;
        written = writer == TLutWriter::ACV ? SaveACVCurves(fileName, m, &r, &g, &b)
                                            : SaveLRTemplateCurves(fileName, m, r, g, b, std::string());
        break;
      }
      case TLutWriter::DCP: {
        const TDcpExportOptions& dcp = DcpExportOptions;
        if (dcp.BaseDCPFile.empty()) {
          ShowMessageProc(_("Source DCP profile is not selected. Please selected the profile of the camera you're "
                            "creating your profile for."));
          break;
        }
        // The preset is saved beside the profile under the same base name, before the source
        // profiles are looked up, so it exists even if none is found.
        SavePresetToFile(RemoveFileExtW(fileName) + u".chp", true);
        TWideStringList bases;
        // The base file is treated as a search, so it can match several profiles. Each match gets
        // its own output, with a name worked out from the match and the number of matches.
        FindFilesW(dcp.BaseDCPFile, bases, false, false);
        if (bases.Count() == 0) {
          ShowMessageProc(_("Source DCP not found: ") + Utf8(dcp.BaseDCPFile));
          break;
        }
        const bool outputIsLog = preset->LogEncoder != nullptr && preset->LogEncoder->OutputLog->Value() != 0;
        for (int32_t i = 0; i < bases.Count(); ++i) {
          const std::u16string output = DcpOutputName(fileName, bases.Get(i), bases.Count());
          written = lut->Save3DLutDCP(bases.Get(i), output, dcp.Hues, dcp.Sats, dcp.Vals, workingProfile, outputIsLog,
                                      dcp.InheritToneCurve, dcp.InheritLookTable, dcp.InheritHSV,
                                      Utf8(RemoveFileExtW(ExtractFileNameW(output))), dcp.LightroomPresetsFolder);
        }
        break;
      }
      case TLutWriter::Houdini:
        written = lut->Save3dLutHoudini(fileName);
        break;
      case TLutWriter::Cube:
        written = lut->Save3dLutCube(fileName, lines, kCreator, header);
        break;
      case TLutWriter::SPI3D:
        written = lut->Save3dLutSPI3D(fileName);
        break;
      case TLutWriter::ICC: {
        const TIccExportOptions& icc = IccExportOptions;
        const bool input = icc.Type == 3;
        // A base profile is passed on only for type 3 with the option on; in the other cases an
        // empty name goes to SaveICC.
        const std::u16string base = icc.BaseOnICCProfile && input ? icc.BaseICCFile : std::u16string();
        written = lut->SaveICC(fileName, size, workingProfile, gammaKind, icc.DeviceClass(), icc.LogCLut, icc.Gamma18,
                               base, kRelativeColorimetric);
        break;
      }
      case TLutWriter::Nucoda:
        written = lut->Save3dLutNucoda(fileName, lines, kCreator);
        break;
      case TLutWriter::Compact:
        written = lut->SaveToCompactFile(fileName, Utf8(RemoveFileExtW(ExtractFileNameW(fileName))), true);
        break;
      case TLutWriter::PNG: {
        TImage64 image;
        image.Init();
        switch (PngExportOptions.Format) {
          case 1: lut->SaveToStripImage(image); break;
          case 2: lut->SaveToStripImageFlipped(image); break;
          case 3: lut->SaveToHaldImage(image); break;
          default: lut->SaveToGPUImage(image); break;
        }
        // The Data check catches a layout that produced no picture. The image is disposed by hand,
        // whether or not the file was written.
        written = image.Data != nullptr && SaveImage64ToFile8bit(image, fileName, TICCProfileBlob{});
        image.Dispose();
        break;
      }
      case TLutWriter::Cinespace:
        written = lut->Save3DLutCinespace(fileName);
        break;
      case TLutWriter::ThreeDL:
        written = lut->Save3dLut3DL(fileName, lines, kCreator, std::string(), header, true);
        if (!written) ShowMessageProc(_("Can not write file ") + name);
        break;
      case TLutWriter::None:
        break;
    }
  } catch (...) {
    ShowMessageProc(_("Exception 2.3 in Saving 3DLUT to ") + name);
    written = false;
  }
  giveKnobsBack();

  // Kept apart from the write, so a failure in reporting cannot turn a finished export into a
  // failed one.
  try {
    // Only an export that was written counts as a use of the online look it came from.
    if (written) ReportLutExport(*this);
  } catch (...) {
    ShowMessageProc(_("Exception 2.4 in Saving 3DLUT to ") + name);
  }
  return written;
}

}  // namespace chromlet
