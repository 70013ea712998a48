// Image documents of the main window: the file opener, the working and reference images (raw
// files with their LogC side file, EXR), drops, paste, folder stepping, turns and flips, and
// File Information. A new image is decoded apart and replaces the open one only when it came
// through whole, so a broken file never costs the image or the grade in the window.
#include <FreeImage.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <set>

#include "colour/RGBLabXYZ.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivPanel.h"
#include "components/Histograms.h"
#include "core/DebugLog.h"
#include "core/FileLists.h"
#include "core/Images_FreeImage.h"
#include "core/Images_LibRaw.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "core/gui/RecentFiles_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/models/LibCurves.h"
#include "lut/Lib3DLUT.h"
#include "connections/PhotoshopAutomation.h"
#include "mainwindow/ChromletMain_ColorManagement.h"
#include "mainwindow/ChromletMain_Documents.h"
#include "mainwindow/ChromletMain_Presets.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "components/gui/EnvGraph.h"
#include "mainwindow/gui/ChromletMain.h"
#include "windows/gui/ChromletLutManager.h"
#include "components/gui/FileDrop.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// The log is written only while DebugMode is on; otherwise the call does nothing beyond building
// its argument.
void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

std::string U8(const std::u16string& text) { return WideToUTF8(text); }

// Fills only the first "%s". A text without one comes back unchanged, and a "%s" inside the value
// itself is not filled in again, because the search runs once, before the replacement.
std::string Format(std::string text, const std::string& value) {
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// A message box for the user that the debug log also keeps.
void Report(const std::string& text) {
  Debug(text);
  ShowMessageProc(text);
}

// The masks for stepping to the next or previous file in a folder, for the working and the
// reference image alike.
constexpr const char* kImageMasks = "*.jpg;*.jpeg;*.png;*.tif;*.tiff";
// LoadImage compares a missing file with this name below the exchange folder, so that a failed
// Photoshop import gets its own message instead of "not found".
constexpr const char16_t* kExchangeImageName = u"/ChromletImage.tif";

// The raw decoder's highlight and demosaic codes are the items' indexes.
int32_t ItemOr(int32_t item, int32_t fallback) { return item < 0 ? fallback : item; }

std::u16string FolderOf(const std::u16string& fileName) { return ExtractFilePathW(fileName); }

// A bitmap that keeps only the file's metadata, for the raw decoder and File Information.
FIBITMAP* MetadataCopyOf(const std::u16string& fileName) {
  // The caller owns the result and has to unload it. An unknown format, or one that can't be read
  // without pixels, gives an empty 10 x 10 carrier; null comes back only when that carrier can't
  // be allocated.
  const std::string name = U8(fileName);
  // The file's contents decide the format first; the name is asked only when they are not
  // recognised.
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.c_str(), 0);
  if (fif == FIF_UNKNOWN) fif = FREE_IMAGE_FORMAT(FreeImageFormatOfName(name));
  FIBITMAP* copy = FreeImage_Allocate(10, 10, 24);
  if (copy == nullptr || fif == FIF_UNKNOWN || !FreeImage_FIFSupportsNoPixels(fif)) return copy;
  // Only the header is read, so a large image costs no pixel memory here. A header that fails to
  // load leaves the carrier without tags, which is no error.
  if (FIBITMAP* header = FreeImage_Load(fif, name.c_str(), FIF_LOAD_NOPIXELS)) {
    FreeImage_CloneMetadata(copy, header);
    FreeImage_Unload(header);
  }
  return copy;
}

// CMYK and Lab files would come through the image library as four channels read as RGBA.
bool IsSeparatedColorFile(const std::u16string& fileName) {
  // False means "not known to be CMYK": an unrecognised format, or one without header-only
  // loading, goes on to the normal decoder, which then decides.
  const std::string name = U8(fileName);
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.c_str(), 0);
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsNoPixels(fif)) return false;
  // Without TIFF_CMYK the library converts a CMYK TIFF to RGB while loading, and the colour type
  // read below would no longer show what the file holds.
  FIBITMAP* header = FreeImage_Load(fif, name.c_str(), FIF_LOAD_NOPIXELS | (fif == FIF_TIFF ? TIFF_CMYK : 0));
  if (header == nullptr) return false;
  const FREE_IMAGE_COLOR_TYPE type = FreeImage_GetColorType(header);
  FreeImage_Unload(header);
  return type == FIC_CMYK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The file opener

void TChromletMainForm::LoadFile(const std::u16string& fileNameIn, bool warnExistingTiff, bool resolveLastNames) {
  // The name is classified twice: here as it was given, to drop what can't be opened at all, and
  // again after trimming and after a "last used" name has been swapped for a real file, since that
  // file may be of another kind.
  const TFileOpenAction action = FileOpenActionOf(fileNameIn);
  if (action == TFileOpenAction::Nothing) return;
  Debug("Load file " + U8(fileNameIn));
  std::u16string fileName = fileNameIn;
  TrimRightSpacesW(fileName);
  // A "last used" name becomes the first entry of its recent list. With an empty list the name
  // stays as it is. The last image is not handled here but in LoadImage.
  if (resolveLastNames) {
    const TRecentFiles* list = nullptr;
    switch (LastNameListOf(fileName)) {
      case TLastNameList::Swatches: list = &RecentSwatches; break;
      case TLastNameList::Presets: list = &RecentPresets; break;
      case TLastNameList::Luts: list = &RecentLuts; break;
      case TLastNameList::None: break;
    }
    if (list != nullptr && list->Files.Count() > 0) fileName = list->Files.Get(0);
  }
  try {
    const TFileOpenAction resolved = FileOpenActionOf(fileName);
    // OpenFileOfKind has the first say; when it returns true the file is dealt with and the switch
    // below is skipped.
    if (OpenFileOfKind(fileName, resolved)) return;
    // Null when no preset is open; each curve case then returns without doing anything.
    TRGBCurvesAdjustments* curves = State.Preset ? State.Preset->Curves : nullptr;
    // The calculator reads the curves while it bakes: it waits while a file replaces them.
    struct TCalculatorHold {
      // Blocks in the constructor and unblocks in the destructor, so every return in the switch,
      // and an exception on its way to the catch below, lets the calculator go on. An image passes
      // null and holds nothing here: LoadImage blocks the calculator itself around its matrix
      // change.
      TLUTCalculator* Calculator;
      explicit TCalculatorHold(TLUTCalculator* c) : Calculator(c) {
        if (Calculator != nullptr) Calculator->Block();
      }
      ~TCalculatorHold() {
        if (Calculator != nullptr) Calculator->Unblock();
      }
    } hold(resolved == TFileOpenAction::Image ? nullptr : State.LutCalculator.get());
    // Shared end of the curve cases, run only after a loader has returned true: all stages from 0
    // on are recomputed, the image is refreshed, and then the undo step is added. A failed load
    // adds no undo step.
    const auto curvesLoaded = [this](const std::string& undoName) {
      InvalidateStages(0);
      State.UpdateImage(true, false);
      AddUndoStep(undoName);
    };
    switch (resolved) {
      case TFileOpenAction::ACVCurves:
        // Photoshop curve files bring a master curve besides the three channels; the JSON kind
        // further down sets red, green and blue and leaves the master as it is.
        if (curves != nullptr &&
            LoadACVCurves(fileName, curves->Master->Curve.get(), curves->Red->Curve.get(), curves->Green->Curve.get(),
                          curves->Blue->Curve.get()))
          curvesLoaded(_("Load curves"));
        return;
      case TFileOpenAction::SplineCurve:
        if (curves != nullptr && LoadSplineCurve(fileName, *curves->Master->Curve)) curvesLoaded(_("Load curves"));
        return;
      case TFileOpenAction::JSONCurves:
        if (curves != nullptr &&
            LoadJSONCurves(fileName, *curves->Red->Curve, *curves->Green->Curve, *curves->Blue->Curve))
          curvesLoaded(_("Load curves"));
        return;
      case TFileOpenAction::LRTemplateCurves:
        if (curves != nullptr &&
            LoadLRTemplateCurves(fileName, *curves->Master->Curve, *curves->Red->Curve, *curves->Green->Curve,
                                 *curves->Blue->Curve)) {
          // The template's curves are drawn in MelissaRGB (gamma kind 6).
          const uint8_t kind = GetImageColorSpace();
          // The target kind is read once before the loop, so the four curves end up in the same
          // space. The conversion has to come before curvesLoaded, or the refresh and the undo
          // step would take the unconverted points.
          for (TControlledParameterCurve* c : {curves->Master, curves->Red, curves->Green, curves->Blue})
            ProcessCurveGammaChangeGammaProfile(*c->Curve, 6, kind);
          curvesLoaded(Format(_("Load curves from %s"), U8(ExtractFileNameW(fileName))));
        }
        return;
      case TFileOpenAction::CaptureOneCurves:
        if (curves != nullptr &&
            LoadCaptureOneCurves(fileName, *curves->Master->Curve, *curves->Red->Curve, *curves->Green->Curve,
                                 *curves->Blue->Curve, nullptr))
          curvesLoaded(_("Load Capture One Curves"));
        return;
      case TFileOpenAction::Image:
        LoadImage(fileName, false, true, warnExistingTiff);
        return;
      default:
        // Presets, LUTs, profiles, charts, swatches and batch presets have their openers in the
        // commands that own those files.
        Report(_("Can't open this file type yet: ") + U8(fileName));
        return;
    }
  } catch (...) {
    Report("Exception in LoadFile " + U8(fileName));
  }
}

// ---------------------------------------------------------------------------------------------
// The working image

bool TChromletMainForm::LoadWorkingImage(const std::u16string& fileName) { return LoadImage(fileName, true, true, false); }

// Decodes into a local image and swaps it in only once it is complete, then settles the file
// names, the profile and the log decoder, and refreshes the window. Returns true when the image
// was taken over. With silent set, the log question and the messages of the two catch blocks are
// left out; a missing or undecodable file is still reported.
bool TChromletMainForm::LoadImage(const std::u16string& fileNameIn, bool silent, bool zoomToFit, bool warnExistingTiff) {
  if (ImageWithZoom1 == nullptr) return false;
  std::u16string fileName = fileNameIn;
  // A "last image" name stands for the first recent image. With an empty list it stays as it is
  // and has to pass the file check below like any other name.
  if (IsLastImageName(fileName) && RecentImages.Files.Count() > 0) fileName = RecentImages.Files.Get(0);
  const TChromletPreferences prefs = Preferences();
  bool loaded = false;
  // The two early returns below skip the common end of this method, so they call this to bring
  // back the renderer that was blocked before decoding, and to redraw the old image.
  const auto refreshAfterFailure = [this] {
    RepaintImageView();
    GetProcessingBitmap();
    State.RendererCreate();
    State.UpdateImage(true, false);
  };

  // A missing file is reported and then runs on to the common end with loaded still false: the
  // caption and the view are refreshed, but the recent list stays untouched.
  if (!FileExistsW(fileName)) {
    if (fileName == UTF8ToWide(PhotoshopExchangeFolder()) + kExchangeImageName)
      Report(_("Failed to import image from Photoshop. Please check that correct Photoshop version is configured in "
               "preferences and Photoshop has a document open."));
    else
      Report(_("File ") + U8(fileName) + _(" not found"));
  } else {
    TImage64 image;
    image.Init();
    TICCProfileBlob profile;
    FIBITMAP* metadata = nullptr;
    const bool raw = IsRawFile(fileName);
    const bool exr = UpperExtension(fileName) == ".EXR";
    int32_t outputColor = kRawOutputCamera;
    // Full 16-bit range until the raw decoder reports the file's own maximum; LogMaximumColor is
    // derived from it further down.
    TRGBAPixel64 rawMaximum{65535, 65535, 65535, 65535};
    try {
      // The renderer must not read the source while its buffer is being replaced. It starts again
      // in refreshAfterFailure or at the end of this method.
      State.RendererBlock();
      if (raw) {
        outputColor = RawOutputColorOfItem(prefs.LibRawColor);
        // An empty carrier that the raw decoder gets along with the image; it becomes
        // MetadataBitmap when the load succeeds.
        metadata = FreeImage_Allocate(10, 10, 24);
        TColorMatrix matrix;
        // Multipliers of 1 are neutral: if the decoder leaves them alone, the white balance below
        // is computed from a plain grey.
        float mulR = 1, mulG = 1, mulB = 1;
        bool decoded = false;
        {
          // The decoder's own messages are gathered and go to the debug log, so the user sees one
          // message about the failure. The block ends before that Report, which must not be
          // gathered too.
          TReportCollector held;
          // An unset preference (below 0) becomes item 3 for demosaicing and item 2 for
          // highlights; 0 and above are passed on as they are.
          decoded = LoadImage64FromRawFile(image, fileName, outputColor, metadata, matrix, mulR, mulG, mulB,
                                           prefs.LibrawDenoise, ItemOr(prefs.LibrawDemosaic, 3),
                                           ItemOr(prefs.LibrawHighlights, 2), rawMaximum, prefs.LibrawUniWB);
          for (const std::string& text : held.Texts()) Debug(text);
        }
        // A decoder that returns true without pixel data counts as failed too. This return doesn't
        // pass through the catch below, so the image and the metadata are released here by hand.
        if (!decoded || image.Data == nullptr) {
          image.Dispose();
          if (metadata != nullptr) FreeImage_Unload(metadata);
          Report(_("No image loaded from ") + U8(fileName));
          refreshAfterFailure();
          return false;
        }
        // The grade's white balance and camera matrix follow the raw file.
        if (State.Preset && State.Preset->Basic != nullptr) {
          // Several controls change in a row; the lock is held over all of them, and one refresh
          // follows at the end of the load. The increment and the decrement have to stay paired.
          State.UpdateLock += 1;
          // All three multipliers must be above zero, because the next step divides by them.
          if (prefs.LoadWhiteBalanceFromRaw && mulR > 0 && mulG > 0 && mulB > 0) {
            TBasicAdjustments& basic = *State.Preset->Basic;
            // The reciprocals give the colour in which the camera recorded a neutral grey.
            // Multipliers of 2, 1 and 1.6 give 0.5, 1 and 0.625: red was recorded at half
            // strength, which is why it needs doubling.
            basic.SetWhiteBalanceFromColor(false, false, 1.0f / mulR, 1.0f / mulG, 1.0f / mulB, 0, false);
            // Only an exposure at exactly 0.5 is replaced; any other value in the grade is kept.
            if (basic.Exposure->Value() == 0.5f) basic.Exposure->SetValue(0.395f);
            // The camera's balance is where the temperature and tint knobs reset to.
            for (TGlyphScrollBarWithCaption* knob : {TransformWhiteBalanceKnob, TransformTintKnob})
              if (knob != nullptr) knob->SetDefaultValue(knob->GetControllerValue());
          }
          // In the camera's own space the camera matrix goes into the channel mixer.
          if (prefs.LoadColorMatrixFromRaw && outputColor == kRawOutputCamera && State.Preset->ChannelMixer != nullptr) {
            // The calculator must not bake while the matrix is half replaced. LoadFile doesn't
            // hold it for images, so the block is taken here.
            if (State.LutCalculator) State.LutCalculator->Block();
            State.Preset->ChannelMixer->SetMatrix(RawMatrixForItem(matrix, prefs.LibRawColor));
            State.Preset->ChannelMixer->Enabled->SetValue(1);
            if (State.Preset->TabSwitches != nullptr) State.Preset->TabSwitches->SetSwitch(0, true);
            if (State.LutCalculator) State.LutCalculator->Unblock();
          }
          State.UpdateLock -= 1;
        }
      } else {
        // The factor follows what happens to an EXR afterwards: 1 when it is turned into sRGB,
        // 1/16 when it goes through the LogC conversion below.
        const float scale = prefs.OpenEXRinSRGB ? 1.0f : 1.0f / 16.0f;
        bool decoded = false;
        // A CMYK file is not decoded at all. It leaves decoded false and so ends in the message
        // about colour modes below.
        if (!IsSeparatedColorFile(fileName)) {
          TReportCollector held;
          decoded = LoadImage64FromFileConvertToProfile(image, fileName, profile, scale);
          for (const std::string& text : held.Texts()) Debug(text);
        }
        // Images less than 2 pixels wide or high are refused along with those that failed to
        // decode. No metadata has been read yet, so only the image needs releasing.
        if (!decoded || image.Data == nullptr || image.Width < 2 || image.Height < 2) {
          image.Dispose();
          Report(Format(_("No image loaded from %s. Please check that your image is in RGB color space. CMYK and LAB "
                          "modes are not supported"),
                        U8(fileName)));
          refreshAfterFailure();
          return false;
        }
        metadata = MetadataCopyOf(fileName);
      }

      // The new image is whole: it replaces the open one.
      ImageWithZoom1->Source.Dispose();
      ImageWithZoom1->Source.Image64 = image;  // the record takes the buffer over
      // The view and the local record now point to the same pixels. Emptying the local one keeps
      // the Dispose in the catch below from freeing the buffer that is on screen.
      image.Init();
      if (MetadataBitmap != nullptr) FreeImage_Unload(MetadataBitmap);
      MetadataBitmap = metadata;
      // Handed over to MetadataBitmap; without this a later exception would unload the same bitmap
      // through the catch.
      metadata = nullptr;
      // These are the names for an ordinary image. The LogC branch below overwrites both: the raw
      // or EXR file becomes RawSourceFileName and the side file the working name.
      WorkingImageFileNameW = fileName;
      RawSourceFileName.clear();
      ImageProfileSource = fileName;
      ImageProfileBlob = profile;
      // A reference, not a copy: the conversions below change the open image in place.
      TImage64& working = ImageWithZoom1->Source.Image64;

      // An EXR opened as sRGB is treated like an ordinary picture from here on: no side file, no
      // log decoding, and it keeps its own name as the working name.
      if (exr && prefs.OpenEXRinSRGB) {
        Image64ConvertLinearToSRGB(working);
      } else if (raw || exr) {
        Image64ConvertLinearToLogC(working, 8.0f);
        // Only a raw file with a known maximum sets the clipping level. It is computed after the
        // LogC conversion because it is needed on the log scale of the converted image.
        if (rawMaximum.R != 0 && raw) {
          LogMaximumColor = LogMaximumColorOf(rawMaximum, working);
          if (State.Preset && State.Preset->LogDecoder != nullptr)
            State.Preset->LogDecoder->MaxColor->SetValue(static_cast<int32_t>(LogMaximumColor));
        }
        const std::u16string side = LogCSideFileName(fileName);
        // Replaces the profile taken over above, since the pixels are now LogC in a space chosen
        // by the preferences. An EXR has no raw output colour and passes 0 instead.
        ImageProfileBlob = BuiltInProfileBlob(RawAssignedProfileName(raw ? outputColor : 0, prefs.LibRawColor));
        // An existing side file is not overwritten, so a TIFF saved earlier with other raw
        // settings stays on disk. The freshly decoded image is the one shown, and only callers
        // that ask for it get the warning.
        if (FileExistsW(side)) {
          if (warnExistingTiff)
            Report(Format(_("Warning: %s already exists. Your RAW image will be loaded, but tiff will not be saved. If you "
                            "want to resave this RAW with different conversion options (color profile, highlights, "
                            "demosaic), please delete existing TIFF file first."),
                          U8(side)));
        } else {
          bool saved = false;
          {
            TReportCollector held;
            // The image is saved after the conversion and together with the new profile, so the
            // TIFF holds the same LogC pixels as the window.
            saved = SaveImageVBPPToFile(ImageWithZoom1->Source, side, ImageProfileBlob);
            for (const std::string& text : held.Texts()) Debug(text);
          }
          // The decoded image stays open: only the side file is missing.
          if (!saved) Report(_("Can't save the LogC TIFF file ") + U8(side) + _(", the RAW image is loaded without it"));
        }
        // The raw path is kept apart so that stepping through the folder goes on from the raw file
        // and not from its TIFF.
        RawSourceFileName = fileName;
        // Set whether the side file was just written, was there before or could not be saved, so
        // code that reads this name has to check that the file exists.
        WorkingImageFileNameW = side;
        // The pixels are LogC now, so the grade has to decode them. The undo step that follows is
        // added last, to include this switch along with the white balance, the matrix and the
        // maximum.
        if (State.Preset && State.Preset->LogDecoder != nullptr) State.Preset->LogDecoder->InputLog->SetValue(1);
        AddUndoStep(_("Set settings from RAW file"));
      }
      // Asked only for ordinary images and only while decoding is switched on. Raw files and EXR
      // are left out, and a silent load keeps the grade as it is without asking.
      if (!raw && !exr && State.Preset && State.Preset->LogDecoder != nullptr &&
          State.Preset->LogDecoder->InputLog->Value() != 0 && prefs.WarnAboutLogLoading && !silent) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Chromlet"),
                        QString::fromStdString(_("You have LOG decoding enabled and you're loading a non-RAW image. If "
                                                 "your image is not LOG-encoded, LOG decoding will overcontrast it. Do "
                                                 "you want to turn off LOG decoding?")),
                        QMessageBox::Yes | QMessageBox::No, this);
        // The box owns the check box, so its state has to be read while the box still exists.
        auto* dontAsk = new QCheckBox(QString::fromStdString(_("Don't ask again")), &box);
        box.setCheckBox(dontAsk);
        const bool yes = box.exec() == QMessageBox::Yes;
        // The preferences are fetched again and written back whole with this one field changed.
        // That happens for Yes and No alike, so "Don't ask again" holds whichever button was
        // pressed.
        TChromletPreferences changed = Preferences();
        changed.WarnAboutLogLoading = !dontAsk->isChecked();
        prefs_->SetPreferences(changed);
        if (yes) State.Preset->LogDecoder->InputLog->SetValue(0);
      }
      // Has to come after the branches above, because they settle which profile and file name
      // belong to the image.
      LoadInputProfile();
      loaded = true;
    } catch (...) {
      // After the hand-over both locals are empty, so this releases only what the load still owns
      // itself. An exception from decoding leaves the open image untouched.
      image.Dispose();
      if (metadata != nullptr) FreeImage_Unload(metadata);
      if (!silent)
        Report(_("Can't load image: ") + U8(fileName) + "\n" + _("Memory usage: ") +
               std::to_string(ProcessMemoryUsage() / 1048576) + " Mb ");
    }
  }

  try {
    UpdateCaption();
    if (loaded) {
      State.UpdateLock += 1;
      // The reference is shown in the working image's profile, which may just have changed. The
      // lock holds back updates until the common refresh below.
      ConvertReferenceToImageProfile();
      State.UpdateLock -= 1;
    }
  } catch (...) {
    if (!silent) Report(_("Can't open image: ") + U8(fileName));
  }
  if (loaded) {
    // The name that was opened goes into the list, for a raw file the raw itself and not its LogC
    // side file. Opening it again therefore decodes it anew.
    RecentImages.Add(fileName);
    if (QMenu* menu = Menu("MenuFileRecentImages")) UpdateMenu(RecentImages, menu);
    if (zoomToFit) {
      // The panes are laid out first, since the zoom that fits depends on their size.
      State.UpdateLock += 1;
      ImageWithZoom1->LayoutPanes();
      ImageWithZoom1->ZoomToFit();
      State.UpdateLock -= 1;
    }
    SourceImageChanged();
  }
  // Reached after success, after an exception and for a missing file; it ends the block taken
  // before decoding.
  State.RendererCreate();
  State.UpdateImage(true, false);
  return loaded;
}

// Called after the working image has been replaced or turned: it drops everything computed from
// the old pixels, rebuilds the processing bitmap and tells the look manager. The caller must have
// put the new image into Source already.
void TChromletMainForm::SourceImageChanged() {
  Debug("SourceImageChanged Start");
  if (ImageWithZoom1 == nullptr) return;
  // The result tells whether this call has to start the renderer again; when a caller had blocked
  // it before, that stays the caller's task.
  const bool held = State.RendererBlock();
  State.UpdateLock += 1;
  ImageWithZoom1->LayoutPanes();
  ImageWithZoom1->SourceImageChanged();
  RepaintImageView();
  // Two sets of stages are dropped, the window's own and those in State; leaving out either would
  // keep results of the previous image.
  InvalidateStages(0);
  State.InvalidateStages(0);
  GetProcessingBitmap();
  ImageWithZoom1->InvalidateBefore();
  State.UpdateLock -= 1;
  // The renderer starts again only when no outer caller holds the update lock any more. Inside a
  // wider change the restart is left to that caller.
  if (State.UpdateLock.load() == 0 && held) State.RendererCreate();
  GetProcessingBitmap();
  State.UpdateImage(true, false);
  const TImage64& image = ImageWithZoom1->Source.Image64;
  // The size is remembered here, at the one point that both loading and turning the working image
  // pass through.
  LastImageWidth = image.Width;
  LastImageHeight = image.Height;
  LookManagerImageChanged();
  Debug("SourceImageChanged End");
}

// ---------------------------------------------------------------------------------------------
// The reference image

void TChromletMainForm::LoadReferencePicture(const std::u16string& fileName) {
  // A missing file is passed over without a message. This also stops the placeholder name of a
  // pasted reference, which is no path.
  if (ImageWithZoom1 == nullptr || !FileExistsW(fileName)) return;
  Debug("Load reference " + U8(fileName));
  try {
    // Set before decoding, so it also names a file that then fails to load, and the next step
    // through the folder moves on from there instead of trying the same file again.
    ReferenceImageFileName = fileName;
    const bool noWorking = ImageProfileBlob.IsEmpty() && ImageWithZoom1->Source.IsEmpty();
    TImage64 image;
    image.Init();
    // A working image without a profile of its own is sRGB: the reference is converted into
    // that, and the working image keeps its interpretation.
    const bool workingIsSRGB = ImageProfileBlob.IsEmpty() && !ImageWithZoom1->Source.IsEmpty();
    // Three cases. A known working profile is the target. A working image without a profile makes
    // it sRGB. With no working image at all the target is empty, and the reference's own profile
    // can come back in it.
    TICCProfileBlob target = workingIsSRGB ? BuiltInProfileBlob("sRGB") : ImageProfileBlob;
    bool decoded = false;
    {
      TReportCollector held;
      decoded = LoadImage64FromFileConvertToProfile(image, fileName, target, 1.0f);
      for (const std::string& text : held.Texts()) Debug(text);
    }
    if (!decoded || image.Data == nullptr) {
      // The old reference is still in place at this point, so a file that can't be read leaves it
      // on screen.
      image.Dispose();
      Report(_("No image loaded from ") + U8(fileName));
      return;
    }
    const bool held = State.RendererBlock();
    ImageWithZoom1->ReferenceImage.Dispose();
    ImageWithZoom1->ReferenceImage = image;
    // Runs only when there was neither a working image nor a profile: the reference then brings
    // the profile for the window. An sRGB working image keeps its empty profile, as before.
    if (ImageProfileBlob.IsEmpty() && !workingIsSRGB) ImageProfileBlob = target;
    ReferenceProfileBlob = ImageProfileBlob;
    // The input profile is loaded anew only in the case where this reference could have set it;
    // otherwise the working image's profile is unchanged.
    if (noWorking) LoadInputProfile();
    ImageWithZoom1->LayoutPanes();
    ImageWithZoom1->ZoomReferenceToFit();
    ImageWithZoom1->InvalidateReference();
    ImageWithZoom1->MakeVisiblePartReference();
    RepaintImageView();
    if (held) State.RendererCreate();
  } catch (...) {
    Report("Exception in LoadReferencePicture");
  }
}

void TChromletMainForm::MenuLoadreferenceimageClick() {
  try {
    // The filter holds pairs of description and mask, parted by "|". The dialog starts in the
    // folder of the current reference, and an empty result means it was cancelled.
    const std::u16string name = NewOpenFileDialog(
        this, u"*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr|*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr|*.*|*.*",
        FolderOf(ReferenceImageFileName));
    if (name.empty()) return;
    LoadReferencePicture(name);
    // Setting the check mark from code doesn't emit triggered, the signal the menu is connected
    // to, so the handler has to be called by hand afterwards. The other callers follow the same
    // order: first the mark, then ShowReference1Click.
    if (QAction* show = Action("ShowReference1")) show->setChecked(true);
    ShowReference1Click();
  } catch (...) {
    Report("Chromlet: Exception in MenuLoadReferenceImage");
  }
}

// Takes the wanted state from the menu item's check mark, so a caller sets the mark before
// calling. Without the menu item the reference counts as switched off.
void TChromletMainForm::ShowReference1Click() {
  if (ImageWithZoom1 == nullptr) return;
  QAction* show = Action("ShowReference1");
  const bool on = show != nullptr && show->isChecked();
  if (on) {
    // Outside compare mode the view shows one picture at a time, so showing the reference unchecks
    // "before" and "result". Switching it off checks "result" again, so that something stays
    // selected.
    if (!ImageWithZoom1->Compare)
      if (QAction* before = Action("MenuViewShowBefore1")) before->setChecked(false);
    if (QAction* result = Action("ShowResult1")) result->setChecked(false);
  } else if (QAction* result = Action("ShowResult1")) {
    result->setChecked(true);
  }
  ImageWithZoom1->SetShowReference(on);
  if (!ImageWithZoom1->SplitCompare) ImageWithZoom1->InvalidateBefore();
  ImageWithZoom1->LayoutPanes();
  if (on) ImageWithZoom1->MakeVisiblePartReference();
  GetProcessingBitmap();
  RepaintImageView();
  State.UpdateImage(true, false);
}

// ---------------------------------------------------------------------------------------------
// Dialogs, folder stepping, drops, paste

void TChromletMainForm::LoadImageButtonClick() {
  try {
    // The raw masks are used twice, within "All images" and as an entry of their own. Each entry
    // is a description and a mask parted by "|".
    const std::string masks = kRawMasks;
    const std::string all = "*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr;" + masks;
    const std::string filter = "All images (" + all + ")|" + all + "|RAW files (" + masks + ")|" + masks + "|*.*|*.*";
    const std::u16string name = NewOpenFileDialog(this, UTF8ToWide(filter), FolderOf(WorkingImageFileNameW));
    if (name.empty()) return;
    LoadImage(name, false, true, true);
    // Remembered once a file has been chosen, whether or not it could be loaded.
    LastImageFolder = FolderOf(name);
    // If only the reference is on view, the new working image would stay hidden, so the view
    // switches back to the result. In compare mode both are visible and nothing changes.
    if (ImageWithZoom1 != nullptr && ImageWithZoom1->ShowReference() && !ImageWithZoom1->Compare) {
      if (QAction* show = Action("ShowReference1")) show->setChecked(false);
      ShowReference1Click();
    }
  } catch (...) {
    Report("Exception in LoadImageButtonClick");
  }
}

void TChromletMainForm::MenuFileLoadNextFileClick(bool next) {
  // For a raw image the working name is the LogC side file; stepping has to start from the raw
  // file the user opened.
  const std::u16string base = RawSourceFileName.empty() ? WorkingImageFileNameW : RawSourceFileName;
  // An image pasted from the clipboard carries a placeholder instead of a path. It fails this
  // check, so stepping does nothing then.
  if (base.empty() || !FileExistsW(base)) return;
  const std::u16string name = next ? GetNextFileInFolder(base, kImageMasks) : GetPrevFileInFolder(base, kImageMasks);
  // Getting the open file back, letter case aside, counts as finding no other: the image is not
  // loaded again and a notification is shown.
  if (!name.empty() && UpperCase(U8(name)) != UpperCase(U8(WorkingImageFileNameW)))
    LoadImage(name, false, true, true);
  else
    ShowNotification(_(next ? "No next image found in the folder" : "No previous image found in the folder"));
}

void TChromletMainForm::MenuFileLoadNextReferenceFileClick(bool next) {
  const std::u16string base = ReferenceImageFileName;
  // Without a reference, or after one was pasted, there is no file to start from and the command
  // does nothing.
  if (base.empty() || !FileExistsW(base)) return;
  const std::u16string name = next ? GetNextFileInFolder(base, kImageMasks) : GetPrevFileInFolder(base, kImageMasks);
  if (!name.empty() && UpperCase(U8(name)) != UpperCase(U8(ReferenceImageFileName)))
    LoadReferencePicture(name);
  else
    ShowNotification(_(next ? "No next image found in the folder" : "No previous image found in the folder"));
}

void TChromletMainForm::SetupFileDrops() {
  if (ImagePanel == nullptr) return;
  // Can be called again: the drop object is made once and belongs to the window, and later calls
  // only attach it to the panel anew.
  if (ImagePanelFileDrop == nullptr) {
    ImagePanelFileDrop = new TFileDrop(this);
    ImagePanelFileDrop->setObjectName(QStringLiteral("ImagePanelFileDrop"));
    ImagePanelFileDrop->OnDrop = [this](TFileDrop*) { ImagePanelFileDropDrop(); };
  }
  ImagePanelFileDrop->SetDropControl(ImagePanel);
  ImagePanelFileDrop->SetEnableDrop(true);
  SetupLaterFileDrops();
}

void TChromletMainForm::SetupLaterFileDrops() {
  // Makes one drop target, or attaches an existing one again. A control that doesn't exist is
  // passed over, so its drop object is not made either.
  const auto target = [this](TFileDrop*& drop, const char* name, QWidget* control, std::function<void(const std::u16string&)> handler) {
    if (control == nullptr) return;
    if (drop == nullptr) {
      drop = new TFileDrop(this);
      drop->setObjectName(QString::fromLatin1(name));
      // Only the pointer to the name is captured, so callers must pass a string literal that
      // outlives the drop object.
      drop->OnDrop = [this, handler = std::move(handler), name](TFileDrop* sender) {
        // Exceptions are caught here because Qt doesn't support throwing out of an event handler.
        try {
          // Only the first file of a drop is used; the curves and the external LUT take one file
          // at a time.
          if (sender->WideFileNames().Count() > 0) handler(sender->WideFileNames().Get(0));
        } catch (...) {
          ShowMessageProc(std::string("Exception in ") + name);
        }
      };
    }
    drop->SetDropControl(control);
    drop->SetEnableDrop(true);
  };
  target(CurvesFileDrop, "CurvesFileDrop", CurvesTabSheet, [this](const std::u16string& name) { FileDrop2Drop(name); });
  target(ExternalLutFileDrop, "ExternalLutFileDrop", ExternalLutKivPanel,
         [this](const std::u16string& name) { FileDrop3Drop(name); });
}

// Files dropped on the curves tab are told apart by extension. A file of none of the four curve
// kinds goes to ExtractCurves. An undo step follows only when the loader or the extraction
// succeeded.
void TChromletMainForm::FileDrop2Drop(const std::u16string& fileName) {
  const std::string ext = UpperFileExtension(fileName);
  if (ext == ".ACV") {
    if (LoadPhotoshopCurves(fileName)) RecordUndoStep(_("Load curves"));
  } else if (ext == ".COPRESET") {
    if (LoadCaptureOneCurvesFile(fileName)) RecordUndoStep(_("Load curves"));
  } else if (ext == ".LRTEMPLATE") {
    // LoadFile adds the undo step for this kind itself, so none is recorded here.
    LoadFile(fileName, false, true);
  } else if (ext == ".JSON") {
    if (CurvesMRGBGraphBox == nullptr) return;
    // The file is read into copies that start with the present curves, so a failed read returns
    // without having touched the graph.
    TEnvelopeDots r, g, b;
    r.CopyFrom(CurvesMRGBGraphBox->GetEnvelope(1));
    g.CopyFrom(CurvesMRGBGraphBox->GetEnvelope(2));
    b.CopyFrom(CurvesMRGBGraphBox->GetEnvelope(3));
    if (!LoadJSONCurves(fileName, r, g, b)) return;
    const TEnvelopeDots* read[3] = {&r, &g, &b};
    // Red, green and blue are envelopes 1 to 3, hence the i + 1: the red copy at index 0 goes back
    // to envelope 1. Envelope 0 is not touched. Each one is recalculated after its points have
    // changed.
    for (int i = 0; i < 3; ++i) {
      CurvesMRGBGraphBox->GetEnvelope(i + 1).CopyFrom(*read[i]);
      CurvesMRGBGraphBox->GetEnvelope(i + 1).Recalc();
    }
    CurvesMRGBGraphBox->Invalidate();
    InvalidateStages(0);
    State.UpdateImage(true, false);
    RecordUndoStep(_("Load curves from ") + WideToUTF8(ExtractFileNameW(fileName)));
  } else if (ExtractCurves(fileName)) {
    RecordUndoStep(_("Extract curves"));
  }
}

void TChromletMainForm::FileDrop3Drop(const std::u16string& fileName) {
  if (!fileName.empty()) LoadExternalLut(fileName);
}

void TChromletMainForm::SaveKeptSwatches() {
  // The file name is appended directly, so the folder has to come with its closing separator. An
  // empty folder name means there is nowhere to keep the swatches.
  const std::u16string kept = KeptFilesFolder();
  if (!Preferences().SaveSwatchesOnClose || AnalyzerForm == nullptr || kept.empty()) return;
  // Creates missing parent folders as well, and does no harm when the folder is already there.
  QDir().mkpath(QString::fromStdU16String(kept));
  // Nothing kept, no file: an old one would come back at the next start.
  AnalyzerForm->SaveSwatchesFile(kept + u"ColorSwatches.aco", true, true, true);
}

// The counterpart of SaveKeptSwatches, under the same preference and with the same path. A missing
// file is normal, since nothing may have been kept, and gives no message.
void TChromletMainForm::LoadKeptSwatches() {
  const std::u16string kept = KeptFilesFolder();
  if (!Preferences().SaveSwatchesOnClose || AnalyzerForm == nullptr || kept.empty()) return;
  if (FileExistsW(kept + u"ColorSwatches.aco")) AnalyzerForm->LoadSwatchesFile(kept + u"ColorSwatches.aco", false, false);
}

void TChromletMainForm::ImagePanelFileDropDrop() {
  if (ImagePanelFileDrop != nullptr) HandleDroppedFiles(ImagePanelFileDrop->WideFileNames());
}

// Sorts a drop: folders go to the look manager, images become the working or the reference image,
// and the rest goes to LoadFile by kind. The images are counted beforehand, because exactly two
// are taken as a pair.
void TChromletMainForm::HandleDroppedFiles(const TFileNameList& list) {
  if (ImageWithZoom1 == nullptr) return;
  const auto isImage = [](const std::u16string& name) { return IsImageFileSupported(name) || IsRawFile(name); };
  int32_t images = 0;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (isImage(list.Get(i))) ++images;
  // With only the reference on view, both images of a pair would be loaded as the reference.
  // Switching it off first lets the first one become the working image.
  if (images == 2 && !ImageWithZoom1->Compare && ImageWithZoom1->ShowReference()) {
    if (QAction* show = Action("ShowReference1")) show->setChecked(false);
    ShowReference1Click();
  }
  int32_t imageIndex = 0;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const std::u16string name = list.Get(i);
    if (IsFolderPathW(name)) {
      // A folder goes to the look manager, which then shows.
      Debug("Dropped folder " + U8(name));
      // The cast gives null when there is no look manager window or it is of another type; the
      // folder is then passed over.
      if (auto* manager = qobject_cast<TChromletLutManagerForm*>(LookManagerWindow())) {
        manager->SetFolder(name);
        manager->show();
        manager->raise();
      }
      continue;
    }
    if (!isImage(name)) {
      LoadFile(name, true, true);
      continue;
    }
    // Counts images only, so a folder or a LUT between the two pictures of a pair doesn't shift
    // which one is second.
    ++imageIndex;
    // Two images: the first goes to LoadFile, the second becomes the reference. One image while
    // only the reference is on view replaces the reference. Three images in the normal view are
    // opened one after another, and the last stays open.
    if ((ImageWithZoom1->ShowReference() && !ImageWithZoom1->Compare) || (images == 2 && imageIndex == 2))
      LoadReferencePicture(name);
    else
      LoadFile(name, true, true);
  }
}

void TChromletMainForm::PasteButtonClick() {
  if (ImageWithZoom1 == nullptr) return;
  bool pasted = false;
  try {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Copied files come before pixels: they take the same way as a drop on the image panel. If the
    // drop object doesn't take them, the clipboard is still searched for an image.
    if (data != nullptr && data->hasUrls()) {
      if (ImagePanelFileDrop != nullptr && ImagePanelFileDrop->ProcessDrop(data)) return;
    }
    if (data != nullptr && data->hasImage()) {
      // RGB888 fixes the layout the loop below relies on: three bytes per pixel in the order red,
      // green, blue, without alpha.
      const QImage bitmap = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGB888);
      if (bitmap.width() >= 1 && bitmap.height() >= 1) {
        TImage64 image;
        image.Init();
        if (image.Alloc(bitmap.width(), bitmap.height())) {
          for (int y = 0; y < bitmap.height(); ++y) {
            // Rows are fetched one by one because QImage pads them to a multiple of 4 bytes: at a
            // width of 5 a row holds 15 bytes of pixels but takes up 16.
            const uchar* row = bitmap.constScanLine(y);
            // The cast comes before the multiplication, so the offset of a very large image is not
            // computed in int.
            TRGBAPixel64* out = image.Data + static_cast<size_t>(y) * bitmap.width();
            // Eight bits become sixteen by multiplying by 256: 128 gives 32768 and 255 gives
            // 65280, so white stays a little below 65535. Alpha is set to fully opaque.
            for (int x = 0; x < bitmap.width(); ++x)
              out[x] = {static_cast<uint16_t>(row[3 * x] * 256), static_cast<uint16_t>(row[3 * x + 1] * 256),
                        static_cast<uint16_t>(row[3 * x + 2] * 256), 65535};
          }
          if (ImageWithZoom1->ShowReference() && !ImageWithZoom1->Compare) {
            if (QAction* show = Action("ShowReference1")) show->setChecked(false);
            ShowReference1Click();
          }
          const bool held = State.RendererBlock();
          ImageWithZoom1->Source.Dispose();
          ImageWithZoom1->Source.Image64 = image;
          // A placeholder that is no path. The folder commands check that the file exists and so
          // leave a pasted image alone.
          WorkingImageFileNameW = u" *** Image from clipboard ***";
          RawSourceFileName.clear();
          ImageProfileBlob = BuiltInProfileBlob("sRGB");
          ImageProfileSource = WorkingImageFileNameW;
          ImageWithZoom1->LayoutPanes();
          ImageWithZoom1->ZoomToFit();
          if (held) State.RendererCreate();
          // The order counts: the sRGB profile set above is loaded first, then the reference is
          // converted to it, and only then are the stages rebuilt from both.
          LoadInputProfile();
          ConvertReferenceToImageProfile();
          SourceImageChanged();
          pasted = true;
        }
      }
    }
    // Also shown when the clipboard held an image but no memory could be had for it.
    if (!pasted) Report(_("No image in clipboard"));
  } catch (...) {
    Report("Chromlet: Exception in PasteButtonClick 1");
  }
  // Runs after a failure too, so the renderer is started again even when the paste broke off while
  // it was blocked. Files taken by the drop object returned earlier and don't get here.
  try {
    UpdateCaption();
    State.RendererCreate();
    State.UpdateImage(true, false);
  } catch (...) {
    Report("Chromlet: Exception in PasteButtonClick");
  }
}

void TChromletMainForm::Pasteimageasreference1Click() {
  if (ImageWithZoom1 == nullptr) return;
  try {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data != nullptr && data->hasUrls()) {
      const QList<QUrl> urls = data->urls();
      // Only the first entry counts, and it has to be a local file; a web address copied from a
      // browser gives the message.
      if (urls.isEmpty() || !urls.first().isLocalFile())
        Report(_("Error: 0 files in clipboard"));
      else
        LoadReferencePicture(urls.first().toLocalFile().toStdU16String());
    } else if (data != nullptr && data->hasImage()) {
      const QImage bitmap = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGB888);
      TImage64 image;
      image.Init();
      if (!bitmap.isNull() && image.Alloc(bitmap.width(), bitmap.height())) {
        for (int y = 0; y < bitmap.height(); ++y) {
          const uchar* row = bitmap.constScanLine(y);
          TRGBAPixel64* out = image.Data + static_cast<size_t>(y) * bitmap.width();
          for (int x = 0; x < bitmap.width(); ++x)
            out[x] = {static_cast<uint16_t>(row[3 * x] * 256), static_cast<uint16_t>(row[3 * x + 1] * 256),
                      static_cast<uint16_t>(row[3 * x + 2] * 256), 65535};
        }
        // Converted in place, from no profile of its own to that of the working image, because the
        // two are shown side by side in one space.
        Image64ConvertToProfile(image, image, TICCProfileBlob{}, ImageProfileBlob);
        const bool held = State.RendererBlock();
        ImageWithZoom1->ReferenceImage.Dispose();
        // The view takes over the pixel buffer, as with the working image; the local record must
        // not be disposed after this.
        ImageWithZoom1->ReferenceImage = image;
        ReferenceProfileBlob = ImageProfileBlob;
        // No path either, so stepping through the references stops at its file check until a
        // reference is loaded from disk.
        ReferenceImageFileName = u" *** Image from clipboard ***";
        ImageWithZoom1->LayoutPanes();
        ImageWithZoom1->ZoomReferenceToFit();
        ImageWithZoom1->InvalidateReference();
        ImageWithZoom1->MakeVisiblePartReference();
        if (held) State.RendererCreate();
        if (QAction* show = Action("ShowReference1")) show->setChecked(true);
        ShowReference1Click();
      }
    } else {
      Report(_("No image in clipboard"));
    }
  } catch (...) {
    Report("Chromlet: Exception in PasteImageAsReference 1");
  }
  State.UpdateImage(true, false);
}

// ---------------------------------------------------------------------------------------------
// Turns, flips, information

void TChromletMainForm::TurnCW1Click(bool clockwise) {
  if (ImageWithZoom1 == nullptr) return;
  const bool held = State.RendererBlock();
  // Turns what the user is looking at: the reference when it alone is on view, otherwise the
  // working image, which is also the one turned in compare mode.
  if (ImageWithZoom1->Compare || !ImageWithZoom1->ShowReference()) {
    if (clockwise)
      ImageWithZoom1->Source.RotateClockwise();
    else
      ImageWithZoom1->Source.RotateCounterClockwise();
    if (held) State.RendererCreate();
    SourceImageChanged();
  } else {
    // The turning methods belong to TImageVBPP, so the reference's bare record is wrapped in one
    // for the turn.
    TImageVBPP reference;
    reference.Image64 = ImageWithZoom1->ReferenceImage;
    if (clockwise)
      reference.RotateClockwise();
    else
      reference.RotateCounterClockwise();
    // Copied back after the turn because the record's width, height and buffer may have changed.
    // The wrapper is then emptied, so that it no longer points to pixels the view owns.
    ImageWithZoom1->ReferenceImage = reference.Image64;
    reference.Image64.Init();
    ImageWithZoom1->InvalidateReference();
    ImageWithZoom1->MakeVisiblePartReference();
    if (held) State.RendererCreate();
  }
  // A quarter turn swaps the sides, 6000 x 4000 becoming 4000 x 6000, so the zoom has to be worked
  // out anew.
  ImageWithZoom1->RecalcZooms(true, false);
  RepaintImageView();
  GetProcessingBitmap();
  State.UpdateImage(true, false);
}

// Acts on the working image even while the reference is shown, unlike the turns. The size stays
// the same, and only the view's own SourceImageChanged is called, not the window's method of that
// name.
void TChromletMainForm::FlipVertical1Click() {
  if (ImageWithZoom1 == nullptr) return;
  const bool held = State.RendererBlock();
  ImageWithZoom1->Source.FlipVertical();
  ImageWithZoom1->SourceImageChanged();
  if (held) State.RendererCreate();
  ImageWithZoom1->RecalcZooms(true, false);
  RepaintImageView();
  GetProcessingBitmap();
  State.UpdateImage(true, false);
}

void TChromletMainForm::FlipHorizontal1Click() {
  if (ImageWithZoom1 == nullptr) return;
  const bool held = State.RendererBlock();
  ImageWithZoom1->Source.FlipHorizontal();
  ImageWithZoom1->SourceImageChanged();
  if (held) State.RendererCreate();
  ImageWithZoom1->RecalcZooms(true, false);
  RepaintImageView();
  GetProcessingBitmap();
  State.UpdateImage(true, false);
}

// The caller has to make sure that ImageWithZoom1 exists. Without an open image the text still
// comes out, with no levels counted.
std::u16string TChromletMainForm::FileInformationText() {
  const TImage64& image = ImageWithZoom1->Source.Image64;
  // Values of all three channels go into one set: a pixel of 10, 20, 20 adds two levels. There can
  // be at most 65536, and an image widened from 8 bits has no more than 256, which shows the true
  // depth of a 16-bit file.
  std::set<uint16_t> levels;
  for (int32_t i = 0; image.Data != nullptr && i < image.Size; ++i) {
    levels.insert(image.Data[i].R);
    levels.insert(image.Data[i].G);
    levels.insert(image.Data[i].B);
  }
  std::string text = "Image Width: " + std::to_string(image.Width) + "\nImage Height: " + std::to_string(image.Height) +
                     "\nUnique levels: " + std::to_string(levels.size()) + "\n";
  // Size and levels are already in the text, so a failure while reading the tags costs only the
  // metadata part.
  try {
    std::string main, exif;
    if (MetadataBitmap != nullptr) {
      MetadataToText(MetadataBitmap, FIMD_EXIF_MAIN, main);
      MetadataToText(MetadataBitmap, FIMD_EXIF_EXIF, exif);
    }
    // The number of tags in each group; without metadata both headings still appear, with 0.
    const unsigned mainCount = MetadataBitmap != nullptr ? FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, MetadataBitmap) : 0;
    const unsigned exifCount = MetadataBitmap != nullptr ? FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, MetadataBitmap) : 0;
    text += "--- MAIN (" + std::to_string(mainCount) + ") ---\n" + main + "\n";
    text += "--- EXIF (" + std::to_string(exifCount) + ") ---\n" + exif + "\n";
  } catch (...) {
    Report("Exception in getting metadata");
  }
  return UTF8ToWide(text);
}

void TChromletMainForm::FileInformation1Click() {
  if (ImageWithZoom1 == nullptr) return;
  ShowMessageProc(U8(FileInformationText()));
}

void TChromletMainForm::FreeDocuments() {
  // Cleared after unloading, so that a second call, or a load that comes later, doesn't unload the
  // same bitmap again.
  if (MetadataBitmap != nullptr) FreeImage_Unload(MetadataBitmap);
  MetadataBitmap = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Menu items

void TChromletMainForm::SetupDocumentMenus() {
  // Enables a menu item and connects it; a name that the menu doesn't have is passed over. Each
  // call adds a connection, so running this setup twice would make every command run twice.
  const auto hook = [this](const char* name, const std::function<void()>& handler) {
    QAction* item = Action(name);
    if (item == nullptr) return;
    item->setEnabled(true);
    connect(item, &QAction::triggered, this, handler);
  };
  hook("MenuFileOpen1", [this] { LoadImageButtonClick(); });
  hook("Loadnextimageinfolder1", [this] { MenuFileLoadNextFileClick(true); });
  hook("Loadpreviousimageinfolder1", [this] { MenuFileLoadNextFileClick(false); });
  hook("Loadreferenceimage1", [this] { MenuLoadreferenceimageClick(); });
  hook("Loadnextreferenceimageinfolder1", [this] { MenuFileLoadNextReferenceFileClick(true); });
  hook("Loadpreviousreferenceimageinfolder1", [this] { MenuFileLoadNextReferenceFileClick(false); });
  hook("FileInformation1", [this] { FileInformation1Click(); });
  hook("Pasteimage1", [this] { PasteButtonClick(); });
  hook("Pasteimageasreference1", [this] { Pasteimageasreference1Click(); });
  hook("ShowReference1", [this] { ShowReference1Click(); });
  // Both turns share one handler and differ only in the flag, as do the commands for the next and
  // the previous file.
  hook("TurnCW1", [this] { TurnCW1Click(true); });
  hook("TurnCCW1", [this] { TurnCW1Click(false); });
  hook("FlipVertical1", [this] { FlipVertical1Click(); });
  hook("FlipHorizontal1", [this] { FlipHorizontal1Click(); });
  // The item is connected only when there is a preferences window to open.
  if (prefs_->HasWindow()) hook("MenuFilePreferences", [this] { MenuFilePreferencesClick(); });
  if (QMenu* recent = Menu("MenuFileRecentImages")) {
    recent->menuAction()->setEnabled(true);
    // Recent images go straight to LoadImage without being classified by LoadFile. The name is the
    // one that was opened, so a raw file is decoded again, with the warning if its side file
    // exists.
    RecentImages.OnOpenFile = [this](const std::u16string& name) { LoadImage(name, false, true, true); };
    UpdateMenu(RecentImages, recent);
  }
  SetupColorManagementMenus();
}

}  // namespace chromlet
