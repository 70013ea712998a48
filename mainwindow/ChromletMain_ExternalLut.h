// The External LUT of the main window without the toolkit: reading a LUT file by its
// extension, loading it into the step (switch, undo step, new image), the panel's label text,
// stepping through a folder's LUTs and the popup menu's operations on the loaded LUT. The
// window implements TExternalLutHost; tests fake it.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

#include "core/ColorMatrix.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

inline constexpr const char* kExtLutMasks = "*.3dl;*.cube;*.png;*.tif;*.tiff;*.icc;*.icm;*.dcp";
inline constexpr const char* kNoExtLutCaption = "[No 3DLUT loaded]";
inline constexpr const char* kCompiledExtLutName = "Compiled 3DLUT from Chromlet";

// What a read needs of the document and the preferences.
struct TExtLutReadContext {
  void* ImageProfile = nullptr;  // cmsHPROFILE of the working image, may be null
  uint8_t ImageGammaKind = 0;    // TGammaKind of the working image
  bool InputICCForCaptureOne = false;
  bool DCPApplyHueSat = true;
};

// A camera profile's matrix for the channel mixer (already in the working space's primaries
// for ProPhoto and sRGB images).
struct TExtLutReadResult {
  bool HasMatrix = false;
  TColorMatrix Matrix;
};

// The matrix a DCP read hands to the channel mixer: XYZ-to-ProPhoto × M for gamma kind 5,
// XYZ-to-sRGB × M for kind 0, M for the others.
TColorMatrix DCPMatrixForImage(const double (&forwardMatrix)[9], uint8_t imageGammaKind);

// Reads the stream into lut by fileName's upper-cased extension. A refused file leaves lut as
// it was and returns false (the reader's or the type's message was shown). The embedded preset
// of a .cube or .3dl comes along as lut's preset stream.
bool ReadExternalLut(std::istream& stream, const std::u16string& fileName, const TExtLutReadContext& context,
                     T3DLut& lut, TExtLutReadResult& result);

// What loading needs of the window.
class TExternalLutHost {
 public:
  virtual ~TExternalLutHost() = default;
  virtual TExtLutReadContext ReadContext() = 0;
  // The step loading and the label use (the selected chain block's, or the preset's).
  virtual T3DLut* ExternalLutStep() = 0;
  // The channel mixer takes a camera profile's matrix; the position goes to "Output".
  virtual void ApplyCameraMatrix(const TColorMatrix& matrix) = 0;
  // UpdateExtLutName, DrawSignalPath, the chain's active block cleared, InvalidateStages(1).
  virtual void AfterExternalLutRead() = 0;
  // With the update lock raised: ExternalLUTGlyphSwitch on.
  virtual void SwitchExternalLutOn() = 0;
  virtual void DrawSignalPath() = 0;
  virtual void UpdateImage() = 0;
  virtual void AddUndoStep(const std::string& name) = 0;
  virtual void Notify(const std::string& text) = 0;
};

// The file-reading part shared by the panel, the opener and the command line: remembers the
// name as the last one read, reads into the host's step; true when the LUT was taken.
bool ReadExternalLutFile(TExternalLutHost& host, const std::u16string& fileName, std::u16string& lastFileName);
bool ReadExternalLutStream(TExternalLutHost& host, std::istream& stream, const std::u16string& fileName,
                           std::u16string& lastFileName);
// Read, and only when the LUT was taken: switch on, redraw, new image, undo step
// "Load External LUT from " + fileName.
bool LoadExternalLut(TExternalLutHost& host, const std::u16string& fileName, std::u16string& lastFileName);
bool LoadExternalLutFromStream(TExternalLutHost& host, std::istream& stream, const std::u16string& fileName,
                               std::u16string& lastFileName);

// The name label: "[No 3DLUT loaded]" for an empty LUT or one without a name, else the
// (shortened) name and " [Size: N, Preset K kb]" or " [Size: N, No preset]".
std::string ExtLutCaption(const T3DLut* lut, const std::string& shortenedName);
bool ExtLutHasPreset(const T3DLut* lut);

// Previous, next or random among the folder's LUTs.
enum class TExtLutStep { Previous, Next, Random };
// The file to load, or "" with the notification text in message (nothing when the current
// name is empty). random picks another file than the current one in at most four tries.
std::u16string StepExtLutFile(const std::u16string& current, TExtLutStep step, std::string& message,
                              const std::function<std::u16string(const std::u16string&)>& randomPick = {});
// Loads it through LoadExternalLut, or notifies.
bool StepExternalLut(TExternalLutHost& host, TExtLutStep step, std::u16string& lastFileName);

// ---- Popup-menu operations on the preset's External LUT (each true when it changed it) ----

void ResetExternalLut(T3DLut& lut);
bool ResizeExternalLutX2(T3DLut& lut);
bool HalveExternalLut(T3DLut& lut);
bool ProcessExternalLutByItself(T3DLut& lut);
// GetLutInfoText, a line feed, the statistics report.
std::string ExternalLutStatisticsText(const T3DLut& lut);
// "Calculate Reverse LUT": true when the inverse replaced lut; a cancelled run (progress
// returning true) leaves lut as it was. An empty LUT is refused with its message.
bool ReverseExternalLut(T3DLut& lut, const TLutProgressCallback& progress);
// The name gets one "*" (earlier ones removed): the LUT was changed by an extraction.
void MarkExternalLutChanged(T3DLut& lut);
// The built-in target profiles of "sRGB to AdobeRGB / MelissaRGB / ProPhoto".
enum class TExtLutProfileTarget { AdobeRGB, MelissaRGB, ProPhoto };
bool ConvertExternalLutProfile(T3DLut& lut, TExtLutProfileTarget target);

}  // namespace chromlet

namespace chromlet {

// What fitting the A/B grids to a LUT needs of the window.
class TABApproximationHost {
 public:
  virtual ~TABApproximationHost() = default;
  // Grids reset, Curves page off (remembered), A/B page on, External LUT off, stages dropped.
  virtual void BeginApproximation() = 0;
  // With the update lock raised: colour model, grid shape, hue twist position, the threshold
  // position (only with the double grid) and the grid size applied.
  virtual void SetCandidate(int32_t colorModel, int32_t shape, float hueTwist, float threshold) = 0;
  // FitGridsToLut into the A/B grids, then the preview LUT baked synchronously.
  virtual const T3DLut* FitAndBake(const T3DLut& target, int32_t layers) = 0;
  // Between candidates: the progress dialog's bar and the window's events; true cancels.
  virtual bool Progress(int32_t done, int32_t total) = 0;
  // The Curves page switch back; cancelled: the settings from before the search as well.
  virtual void EndApproximation(bool cancelled) = 0;
  virtual void AddUndoStep(const std::string& name) = 0;
  virtual void UpdateImage() = 0;
};

inline constexpr int32_t kGridColorModels = 16;

// The A/B grids fitted to target. With search every colour model and shape (×2), hue twist
// position (0, 1) and, with the double grid, 8 threshold positions are tried (64 or 512 bakes)
// and the nearest (weighted difference) is kept. Returns the final difference, or −1 when
// cancelled (then nothing is recorded).
float OptimizeABApproximation(const T3DLut& target, bool search, bool doubleGrid, TABApproximationHost& host);
// "Optimize A/B approximation, AVG Delta: " with three decimals.
std::string ABApproximationUndoName(float delta);

}  // namespace chromlet
