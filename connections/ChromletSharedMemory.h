// The link to a host-application plug-in: two shared segments that the plug-in creates
// ("$LutShared$" for the LUT going out, "$LutSharedImage$" for the image coming in) and the
// preset file "LutPreset<n>.chp" in TEMP. Layouts (little-endian int32 unless said):
//   LUT block, 3,146,008 bytes: 4 preset number, 8 state (1 = a complete LUT is in place),
//     12 N (2..64), 16 zero, 20 float 1.0, 24 image name (UTF-8, 256 bytes, zero-padded),
//     280/1,048,856/2,097,432 the R, G, B planes, N³ floats each, red fastest.
//   Image block, 141,558,048 bytes: 4 preset number, 8 plug-in busy, 12 new-image flag,
//     16 preset-saved flag, 20 caption text (256 bytes), 276 bytes per pixel (3/4 bytes,
//     6/8 words, 12/16 floats; R, G, B first), 280 width, 284 height, 288 pixels, rows
//     bottom-up.
// The image block is outside input: every header field is read once and checked, and the
// pixels are read only when 288 + width × height × bytes per pixel fits the block.
// Main thread only. What the link needs of the main window is TPluginLinkHost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Images64.h"
#include "core/Images_FreeImage.h"

namespace chromlet {

class T3DLut;

inline constexpr size_t kSharedLutBlockSize = 3146008;
inline constexpr size_t kSharedImageBlockSize = 141558048;
inline constexpr size_t kSharedImageHeaderSize = 288;
inline constexpr int32_t kSharedLutMaxPoints = 64;
// The LUT calculator's idle event (a TNamedEvent, platform/SharedMemory.h) that the plug-in
// reads: set while no calculation is pending or running.
inline constexpr const char* kLutCalculatorIdleEventName = "LutCalculatorIdle";

// The main-window steps the link calls; the main window implements it, tests fake it.
class TPluginLinkHost {
 public:
  virtual ~TPluginLinkHost() = default;
  virtual TImage64& WorkingImage() = 0;
  virtual std::string WorkingImageFileName() = 0;  // name part only, UTF-8
  virtual bool ModalPluginMode() = 0;              // the preference "Modal Plug-In mode"
  // Holds the renderer; true when one was running and is now held.
  virtual bool RendererBlock() = 0;
  virtual void RendererCreate() = 0;
  virtual void UpdateImage() = 0;  // show result, asynchronous
  virtual void SourceImageChanged() = 0;
  // The working image's profile becomes this one (name and serialised profile).
  virtual void SetImageProfile(const std::string& profileName, const TICCProfileBlob& blob) = 0;
  // ManageColorProfile, ConvertReferenceToImageProfile and LoadInputProfile under the update
  // lock.
  virtual void ApplyImageProfiles() = 0;
  // Distribution calculator, page change handler, first on-image tool.
  virtual void RefreshAfterNewImage() = 0;
  virtual void BringToFront() = 0;
  // The current preset with the external LUT's preset included, as a binary preset file.
  virtual bool SavePresetToFile(const std::u16string& fileName) = 0;
  virtual void SetUnmodified() = 0;
};

// The host the routines below talk to; nullptr (the start) makes them do nothing.
void SetPluginLinkHost(TPluginLinkHost* host);

// Segment names without the leading "/"; tests give their own.
struct TPluginLinkNames {
  std::string LutBlock = "$LutShared$";
  std::string ImageBlock = "$LutSharedImage$";
};
void SetPluginLinkNames(const TPluginLinkNames& names);

// Rounds of 100 ms that SavePresetForPlugin waits for the plug-in's busy flag (100 = 10 s).
extern int PluginBusyWaitRounds;

extern bool LutPublishPending;
extern bool PresetHandOverPending;

bool OpenSharedLutMapping(bool reportErrors);
void CloseSharedLutMapping();
bool ChromletSMImageOpen();
void CloseSharedImageMapping();
bool IsSharedLutMappingOpen();
bool IsSharedImageMappingOpen();

void PublishLutToPlugin(const T3DLut& lut);
bool LoadImageFromPlugin();
void PollPluginImage();
bool SavePresetForPlugin();

// The preset number at offset 4 of the image block (0 when closed) and the caption text at 20
// (up to its first zero, at most 256 bytes).
int32_t PluginPresetNumber();
std::string PluginCaptionText();
// TEMP + "/LutPreset<n>.chp" for the current preset number.
std::u16string PluginPresetFileName();

}  // namespace chromlet
