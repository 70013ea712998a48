// Fuzz target: the image block of the host plug-in link, any header and any block size, read
// through LoadImageFromPlugin with a host that keeps only the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "connections/ChromletSharedMemory.h"
#include "connections/ChromletSharedMemory_internal.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

class ImageOnlyHost : public chromlet::TPluginLinkHost {
 public:
  chromlet::TImage64 image{};
  ImageOnlyHost() { image.Init(); }
  ~ImageOnlyHost() override { image.Dispose(); }
  chromlet::TImage64& WorkingImage() override { return image; }
  std::string WorkingImageFileName() override { return {}; }
  bool ModalPluginMode() override { return false; }
  bool RendererBlock() override { return true; }
  void RendererCreate() override {}
  void UpdateImage() override {}
  void SourceImageChanged() override {}
  void SetImageProfile(const std::string&, const chromlet::TICCProfileBlob&) override {}
  void ApplyImageProfiles() override {}
  void RefreshAfterNewImage() override {}
  void BringToFront() override {}
  bool SavePresetToFile(const std::u16string&) override { return false; }
  void SetUnmodified() override {}
};

int32_t Field(const std::vector<uint8_t>& block, size_t offset) {
  int32_t v;
  std::memcpy(&v, block.data() + offset, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  // A copy, so the block is writable and 4-aligned like a mapping.
  std::vector<uint8_t> block(data, data + size);
  ImageOnlyHost host;
  SetPluginLinkHost(&host);
  plugin_internal::AttachImageBlock(block.empty() ? nullptr : block.data(), block.size());
  PollPluginImage();
  const bool loaded = LoadImageFromPlugin();
  plugin_internal::AttachImageBlock(nullptr, 0);
  SetPluginLinkHost(nullptr);
  if (size < kSharedImageHeaderSize) {
    if (loaded) __builtin_trap();
    return 0;
  }
  if (Field(block, 12) != 0) __builtin_trap();  // the new-image flag is always cleared
  if (loaded) {
    const int64_t w = Field(block, 280), h = Field(block, 284), bpp = Field(block, 276);
    if (host.image.Width != w || host.image.Height != h) __builtin_trap();
    if (uint64_t(w) * uint64_t(h) * uint64_t(bpp) > size - kSharedImageHeaderSize) __builtin_trap();
  }
  return 0;
}
