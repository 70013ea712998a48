/*
 * Exchanges LUTs, images and presets with a plug-in through two shared memory blocks. Outgoing,
 * PublishLutToPlugin copies a LUT into its block and raises the state flag last; incoming,
 * PollPluginImage sees the new-image flag and has LoadImageFromPlugin turn the pixels into the
 * host's working image. SavePresetForPlugin writes a preset file named after the number in the
 * image block, then raises a flag there. The host and the open blocks are file-level state, so the
 * host must be set and the blocks opened before these steps do anything.
 */
#include "connections/ChromletSharedMemory.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <thread>

#include <lcms2.h>

#include "colour/LCMS2Utils.h"
#include "connections/ChromletSharedMemory_internal.h"
#include "core/DebugLog.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "platform/SharedMemory.h"

namespace chromlet {

static_assert(std::endian::native == std::endian::little, "the blocks are little-endian");
// The two sizes the plug-in creates: the header and three planes of 64³ floats; the header
// and 4096 × 2160 pixels of 16 bytes.
static_assert(kSharedLutBlockSize == 280 + 3 * size_t(262144) * sizeof(float));
static_assert(kSharedImageBlockSize == kSharedImageHeaderSize + size_t(4096) * 2160 * 16);

bool LutPublishPending = false;
bool PresetHandOverPending = false;
int PluginBusyWaitRounds = 100;

namespace {

// LUT block offsets.
constexpr size_t kLutPresetNumber = 4, kLutState = 8, kLutN = 12, kLutZero = 16, kLutOne = 20,
                 kLutName = 24, kLutNameBytes = 256, kLutPlaneR = 280, kLutPlaneBytes = 1048576;
// Image block offsets.
constexpr size_t kImgPresetNumber = 4, kImgBusy = 8, kImgNewImage = 12, kImgPresetSaved = 16,
                 kImgCaption = 20, kImgCaptionBytes = 256, kImgPixelBytes = 276, kImgWidth = 280,
                 kImgHeight = 284;

// Borrowed, not owned: the host must outlive its registration or be unset with nullptr first.
TPluginLinkHost* gHost = nullptr;
TPluginLinkNames gNames;
TSharedMemoryView gLutView;
TSharedMemoryView gImageView;
// The image block in use: the mapped segment, or a block attached by a test.
uint8_t* gImageData = nullptr;
size_t gImageSize = 0;

uint8_t* LutData() { return gLutView.Data(); }

// Flags the peer changes under us go through atomics; the offsets are 4-aligned in a
// page-aligned mapping.
std::atomic_ref<int32_t> Flag(uint8_t* block, size_t offset) {
  return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(block + offset));
}

int32_t ReadInt(const uint8_t* block, size_t offset) {
  int32_t v;
  std::memcpy(&v, block + offset, 4);
  return v;
}
void WriteInt(uint8_t* block, size_t offset, int32_t v) { std::memcpy(block + offset, &v, 4); }

}  // namespace

namespace plugin_internal {

void AttachImageBlock(uint8_t* block, size_t size) {
  // The view is closed before the pointer is replaced, so gImageData does not go on pointing into
  // an unmapped segment. ChromletSMImageOpen therefore calls this first and sets the pointer only
  // after Open succeeded.
  gImageView.Close();
  gImageData = block;
  gImageSize = block ? size : 0;
}

}  // namespace plugin_internal

void SetPluginLinkHost(TPluginLinkHost* host) { gHost = host; }
void SetPluginLinkNames(const TPluginLinkNames& names) { gNames = names; }
bool IsSharedLutMappingOpen() { return gLutView.IsOpen(); }
bool IsSharedImageMappingOpen() { return gImageData != nullptr; }

bool OpenSharedLutMapping(bool reportErrors) {
  int error = 0;
  // NotFound is the ordinary case of a plug-in that is not running and stays silent unless
  // reportErrors is set. A failed mapping is reported either way.
  switch (gLutView.Open(gNames.LutBlock, kSharedLutBlockSize, error)) {
    case TSharedMemoryView::TOpenResult::Opened:
      return true;
    case TSharedMemoryView::TOpenResult::NotFound:
      if (reportErrors)
        ShowMessageProc(" Can not connect to plug-in, error (" + std::to_string(error) +
                        "), please check that plug-in is running");
      return false;
    case TSharedMemoryView::TOpenResult::MapFailed:
      break;
  }
  ShowMessageProc("Failed to Create file mapping, (" + std::to_string(error) + ")");
  return false;
}

void CloseSharedLutMapping() { gLutView.Close(); }

bool ChromletSMImageOpen() {
  try {
    plugin_internal::AttachImageBlock(nullptr, 0);
    int error = 0;
    switch (gImageView.Open(gNames.ImageBlock, kSharedImageBlockSize, error)) {
      case TSharedMemoryView::TOpenResult::Opened:
        gImageData = gImageView.Data();
        gImageSize = gImageView.Size();
        return true;
      case TSharedMemoryView::TOpenResult::NotFound:
        return false;
      case TSharedMemoryView::TOpenResult::MapFailed:
        break;
    }
    ShowMessageProc("Failed to Create image file mapping, (" + std::to_string(error) + ")");
  } catch (...) {
    ShowMessageProc("Exception in ChromletSMImageOpen");
  }
  return false;
}

void CloseSharedImageMapping() { plugin_internal::AttachImageBlock(nullptr, 0); }

int32_t PluginPresetNumber() {
  if (!gImageData || gImageSize < kSharedImageHeaderSize) return 0;
  return Flag(gImageData, kImgPresetNumber).load(std::memory_order_relaxed);
}

std::string PluginCaptionText() {
  if (!gImageData || gImageSize < kSharedImageHeaderSize) return {};
  char text[kImgCaptionBytes];
  // The caption may fill all 256 bytes without a zero, so strnlen bounds its length. Working on a
  // copy keeps that length valid if the plug-in rewrites the text meanwhile.
  std::memcpy(text, gImageData + kImgCaption, sizeof text);
  return std::string(text, strnlen(text, sizeof text));
}

std::u16string PluginPresetFileName() {
  return GetTempFolder() + u"/LutPreset" + UTF8ToWide(std::to_string(PluginPresetNumber())) +
         u".chp";
}

void PublishLutToPlugin(const T3DLut& lut) {
  const int32_t n = lut.NumLevels;
  // Each plane has a fixed room of 1,048,576 bytes, which 64³ × 4 fills exactly. With n = 33 only
  // 143,748 bytes of each plane are written, and the next plane still starts at its fixed offset.
  if (!gHost || n < 2 || n > kSharedLutMaxPoints || !lut.PlaneR || !lut.PlaneG || !lut.PlaneB ||
      !gLutView.IsOpen())
    return;
  if (lut.NumLevelsRH != n || lut.NumLevelsGS != n || lut.NumLevelsBL != n) return;
  uint8_t* block = LutData();
  // State 1 says that the previous LUT still waits for the plug-in. Outside modal mode it is left
  // alone and only the pending flag is set; the new LUT is not stored, so a later call has to
  // bring it again.
  if (Flag(block, kLutState).load(std::memory_order_acquire) == 1 && !gHost->ModalPluginMode()) {
    LutPublishPending = true;
    return;
  }
  LutPublishPending = false;
  if (gImageData && gImageSize >= kSharedImageHeaderSize)
    WriteInt(block, kLutPresetNumber, PluginPresetNumber());
  WriteInt(block, kLutN, n);
  WriteInt(block, kLutZero, 0);
  const float one = 1.0f;
  std::memcpy(block + kLutOne, &one, 4);
  const std::string name = gHost->WorkingImageFileName();
  const std::string cut = CutUTF8(name, kLutNameBytes);
  // Zeroing first removes the tail of a longer earlier name. A name cut to the full 256 bytes has
  // no terminating zero, so a reader must stop at the end of the field.
  std::memset(block + kLutName, 0, kLutNameBytes);
  std::memcpy(block + kLutName, cut.data(), cut.size());
  const size_t planeBytes = size_t(n) * size_t(n) * size_t(n) * sizeof(float);
  std::memcpy(block + kLutPlaneR, lut.PlaneR, planeBytes);
  std::memcpy(block + kLutPlaneR + kLutPlaneBytes, lut.PlaneG, planeBytes);
  std::memcpy(block + kLutPlaneR + 2 * kLutPlaneBytes, lut.PlaneB, planeBytes);
  // Last, with release: a peer that sees 1 sees the planes.
  Flag(block, kLutState).store(1, std::memory_order_release);
}

bool LoadImageFromPlugin() {
  // Only a block attached by a test can be shorter than its header.
  if (!gImageData || !gHost || gImageSize < kSharedImageHeaderSize) return false;
  if (DebugMode) DebugLogAdd("ChromletSMImageLoad Start", 1);
  struct TEnd {
    ~TEnd() {
      if (DebugMode) DebugLogAdd("ChromletSMImageLoad End", -1);
    }
  } end;
  uint8_t* block = gImageData;
  // Clear the flag before reading: the plug-in changes the pixels only after it was cleared.
  Flag(block, kImgNewImage).store(0, std::memory_order_relaxed);
  // The full fence keeps the reads below from moving ahead of the cleared flag; acquire or release
  // order alone does not order a store before later reads.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Each field once; only the copies are used from here on.
  const int32_t pixelBytes = ReadInt(block, kImgPixelBytes);
  const int32_t width = ReadInt(block, kImgWidth);
  const int32_t height = ReadInt(block, kImgHeight);
  if (width == 0) {
    ShowMessageProc("Error opening image from Plug-In: Width is zero");
    return false;
  }
  if (width < 0 || height <= 0) return false;

  // From here on the renderer may be held, so each return below goes through fail or the final
  // RendererCreate. The checks above can return directly because nothing was held yet.
  const bool held = gHost->RendererBlock();
  TImage64& image = gHost->WorkingImage();
  image.Dispose();
  const auto fail = [held](const std::string& text) {
    if (!text.empty()) ShowMessageProc(text);
    if (held) gHost->RendererCreate();  // a return here must not leave the renderer held
    return false;
  };
  const std::string sizes = " Image Width: " + std::to_string(width) +
                            " Image Height: " + std::to_string(height);
  // Other values must stop here, because the switch below treats whatever is not 3, 4, 6 or 8 as
  // floats.
  const bool known = pixelBytes == 3 || pixelBytes == 4 || pixelBytes == 6 || pixelBytes == 8 ||
                     pixelBytes == 12 || pixelBytes == 16;
  if (!known)
    return fail("SMImageLoad failed, incorrect PixelBytes: " + std::to_string(pixelBytes) + sizes);
  // 288 + w·h·bpp within the block, in 64 bits: w, h < 2^31 and bpp ≤ 16 cannot overflow.
  const uint64_t need = uint64_t(width) * uint64_t(height) * uint64_t(pixelBytes);
  const size_t room = gImageSize - kSharedImageHeaderSize;
  if (need > room)
    return fail("SMImageLoad failed, image larger than the block: PixelBytes: " +
                std::to_string(pixelBytes) + sizes);
  const uint8_t* pixels = block + kSharedImageHeaderSize;
  switch (pixelBytes) {
    case 3: case 4: image.CopyFromRawBytes(pixels, room, width, height, pixelBytes == 4); break;
    case 6: case 8: image.CopyFromRawWords(pixels, room, width, height, pixelBytes == 8); break;
    default: image.CopyFromRawFloat(pixels, room, width, height, pixelBytes == 16 ? 1 : 0); break;
  }
  if (image.IsEmpty()) return fail("");
  image.FlipVertical();

  gHost->SourceImageChanged();
  TICCProfileBlob blob;
  // The block has no field for a profile, so Rec 709 is assigned. If the profile cannot be
  // created, the blob stays empty and the name is set all the same.
  if (cmsHPROFILE rec709 = CreateRec709Profile()) {
    SaveProfileToBlob(rec709, blob);
    cmsCloseProfile(rec709);
  }
  gHost->SetImageProfile("Rec 709 (HDTV)", blob);
  gHost->ApplyImageProfiles();
  gHost->RefreshAfterNewImage();
  if (held) {
    gHost->RendererCreate();
    gHost->UpdateImage();
  }
  return true;
}

void PollPluginImage() {
  if (!gImageData || gImageSize < kSharedImageHeaderSize || !gHost) return;
  if (Flag(gImageData, kImgNewImage).load(std::memory_order_acquire) <= 0) return;
  // Loading clears the flag before it checks the header, so a rejected image is not tried again at
  // the next poll. The window comes to the front either way.
  LoadImageFromPlugin();
  gHost->BringToFront();
}

bool SavePresetForPlugin() {
  if (!gLutView.IsOpen() || !gImageData || gImageSize < kSharedImageHeaderSize || !gHost)
    return false;
  // A flag still raised means that the plug-in has not taken the last preset, whose file may have
  // the same name, so the new save is put off.
  if (Flag(gImageData, kImgPresetSaved).load(std::memory_order_acquire) >= 1) {
    PresetHandOverPending = true;
    return false;
  }
  PresetHandOverPending = false;
  // The busy flag is tested before each sleep, so an idle plug-in costs no wait. With 100 rounds
  // the wait lasts about 10 s at most; then the save goes ahead even if the flag is still up.
  for (int i = 0; i < PluginBusyWaitRounds &&
                  Flag(gImageData, kImgBusy).load(std::memory_order_acquire) > 0;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const bool saved = gHost->SavePresetToFile(PluginPresetFileName());
  if (saved) {
    // Raised only once the file is written, since it announces that file to the plug-in. After a
    // failed save it stays down and the preset is not marked as unmodified.
    Flag(gImageData, kImgPresetSaved).store(1, std::memory_order_release);
    gHost->SetUnmodified();
  }
  return saved;
}

}  // namespace chromlet
