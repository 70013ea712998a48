// The raw loader. LibRaw decodes into its own buffers; the decoded image is parked in a private
// swap file while LibRaw is closed, and only then is the 16-bit image allocated and read back
// in place, so LibRaw's buffers and the image never exist together.
// Pixels: LibRaw's memory image is rows from the top, 3 words R, G, B (or 1 grey word) per
// pixel, linear 16-bit (gamma 1, no auto-brightening); its processed buffer is 4 words per pixel.
// Only LibRaw's headers here besides ours: FreeImage's typedefs clash with them.
#include "core/Images_LibRaw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <libraw/libraw.h>
#include <iterator>
#include <memory>

#include "core/Images_FreeImage.h"
#include "core/Images_LibRaw_internal.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/TextParsing.h"
#include "platform/Translation.h"

namespace chromlet {

namespace libraw_internal {

// Walks the table in its own order, so the names come out in that order whatever the bit values.
// Names are joined by ", " with nothing before the first.
std::string CapabilitiesText(unsigned bits) {
  // Named by the flags of the LibRaw version built against; unknown bits are left out.
  struct Capability { unsigned bit; const char* name; };
  static constexpr Capability kCapabilities[] = {
      {LIBRAW_CAPS_RAWSPEED, "RawSpeed"},
      {LIBRAW_CAPS_DNGSDK, "DNG SDK"},
#if LIBRAW_COMPILE_CHECK_VERSION_NOTLESS(0, 19)
      {LIBRAW_CAPS_GPRSDK, "GoPro SDK"},
      {LIBRAW_CAPS_UNICODEPATHS, "Unicode paths"},
      {LIBRAW_CAPS_X3FTOOLS, "X3F tools"},
      {LIBRAW_CAPS_RPI6BY9, "RPi 6by9"},
#else
      {LIBRAW_CAPS_DEMOSAICSGPL2, "Demosaics GPL2"},
      {LIBRAW_CAPS_DEMOSAICSGPL3, "Demosaics GPL3"},
#endif
  };
  std::string text;
  for (const auto& c : kCapabilities) {
    if (!(bits & c.bit)) continue;
    if (!text.empty()) text += ", ";
    text += c.name;
  }
  // The test is on the text, not on bits, so a set holding only flags missing from the table also
  // gives "Default".
  return text.empty() ? "Default" : text;
}

std::uint16_t ClipLevelFor(int highlights) { return highlights != 0 ? 42000 : 65535; }

// Divides each camera multiplier by its daylight counterpart, a zero red or blue divisor counting
// as 1. Green is the mean of the two green ratios when both can be formed, otherwise the one that
// can, otherwise cam[1] as it stands. For example cam {2, 1, 1.5, 0} with pre {2, 1, 1.25, 0}
// gives R 1, G 1, B 1.2.
TMultipliers AsShotMultipliers(const std::array<float, 4>& cam, const std::array<float, 4>& pre) {
  TMultipliers m;
  const float p0 = pre[0] != 0 ? pre[0] : 1.0f;
  const float p2 = pre[2] != 0 ? pre[2] : 1.0f;
  m.R = cam[0] / p0;
  m.B = cam[2] / p2;
  if (cam[3] != 0 && pre[3] != 0 && pre[1] != 0)
    m.G = (cam[1] / pre[1] + cam[3] / pre[3]) / 2;
  else if (cam[3] != 0 && pre[3] != 0)
    m.G = cam[3] / pre[3];
  else if (pre[1] != 0)
    m.G = cam[1] / pre[1];
  else
    m.G = cam[1];
  // One zero channel discards all three for 1, 1, 1. CarryMultipliers takes the reciprocal of
  // each, so a zero must not leave here.
  if (m.R == 0 || m.G == 0 || m.B == 0) m = TMultipliers{};
  return m;
}

// Each row sums to about 1 (0.715146 + 0.284856 for Adobe RGB red), so equal R, G and B stay equal
// and greys remain neutral. A changed coefficient has to keep that sum.
TMatrix3 OutputSpaceFromSRGB(int outputColor) {
  if (outputColor == kRawOutputAdobeRGB)
    return {0.715146, 0.284856, 0, 0, 1, 0, 0, 0.041166, 0.958839};
  if (outputColor == kRawOutputProPhotoRGB)
    return {0.529317, 0.330092, 0.140588, 0.098368, 0.873465, 0.028169,
            0.016879, 0.117663, 0.865457};
  return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

TMatrix3 MatrixProduct(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  return r;
}

// Works on reciprocals because 1/multiplier is the colour that the multipliers turn into neutral;
// that colour goes through the matrix and is inverted again. With the Adobe RGB matrix alone, a
// red multiplier of 2 beside 1 and 1 gives 0.715146 × 0.5 + 0.284856 = 0.642429, so red becomes
// about 1.557. All three inputs must be nonzero.
TMultipliers CarryMultipliers(const TMatrix3& m, TMultipliers mul) {
  const double v[3] = {1.0 / mul.R, 1.0 / mul.G, 1.0 / mul.B};
  float out[3];
  for (int r = 0; r < 3; ++r) {
    const double i = m[r * 3] * v[0] + m[r * 3 + 1] * v[1] + m[r * 3 + 2] * v[2];
    // A matrix with negative entries can bring the sum to zero or below; the floor keeps the
    // result positive and at most 100000.
    out[r] = static_cast<float>(1.0 / std::max(0.00001, i));
  }
  return {out[0], out[1], out[2]};
}

TRawSwapFile::TRawSwapFile(const std::string& folder) {
  const std::string pattern =
      (folder.empty() ? std::string(".") : folder) + "/chromletlibraw-XXXXXX.tmp";
  path_ = pattern;
  // The 4 is the length of ".tmp", which mkstemps must skip to find the six X characters. It
  // writes the chosen name into path_ itself, so path_ has to hold the pattern beforehand.
  fd_ = mkstemps(path_.data(), 4);
  if (fd_ < 0) path_ = pattern;  // mkstemps may have filled in the pattern before failing
}

TRawSwapFile::~TRawSwapFile() {
  // Without an open descriptor path_ is only the pattern tried, so nothing is closed or unlinked.
  if (fd_ < 0) return;
  close(fd_);
  unlink(path_.c_str());
}

// Appends at the current file position and loops because write may accept only part of the data.
// Each request is capped at 1 GiB, since one call on Linux cannot transfer arbitrarily large
// sizes. False may leave a partly written file behind.
bool TRawSwapFile::Write(const void* data, std::uint64_t size) {
  if (fd_ < 0 || (!data && size > 0)) return false;
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, p, std::min<std::uint64_t>(size, 1u << 30));
    // An interrupted call has written nothing and is repeated. A result of zero counts as failure
    // on the next line, so the loop cannot spin without progress.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::uint64_t>(n);
  }
  return true;
}

// Rewinds first, because writing leaves the position at the end of the data. Reaching the end of
// the file early is not an error: the smaller count is returned and the caller must compare it
// with what it expected.
std::int64_t TRawSwapFile::Read(void* data, std::uint64_t capacity) {
  if (fd_ < 0 || lseek(fd_, 0, SEEK_SET) != 0) return -1;
  auto* p = static_cast<char*>(data);
  std::int64_t total = 0;
  while (capacity > 0) {
    const ssize_t n = read(fd_, p, std::min<std::uint64_t>(capacity, 1u << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    p += n;
    total += n;
    capacity -= static_cast<std::uint64_t>(n);
  }
  return total;
}

std::int64_t TRawSwapFile::FileSize() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

}  // namespace libraw_internal

using namespace libraw_internal;

namespace {

// Larger images are read from LibRaw's processed buffer instead of a memory image.
constexpr std::int64_t kMaxMemoryImagePixels = 64000000;

// libraw_close once, on every path.
class TLibRawHandle {
 public:
  explicit TLibRawHandle(libraw_data_t* h) : h_(h) {}
  ~TLibRawHandle() { Close(); }
  TLibRawHandle(const TLibRawHandle&) = delete;
  TLibRawHandle& operator=(const TLibRawHandle&) = delete;
  libraw_data_t* get() const { return h_; }
  void Close() {
    if (h_) libraw_close(h_);
    // Clearing the pointer lets the loader close LibRaw early while the destructor still runs
    // later without closing it a second time.
    h_ = nullptr;
  }

 private:
  libraw_data_t* h_;
};

std::string MemoryUsageText() {
  return "Memory usage: " + std::to_string(ProcessMemoryUsage() / 1048576) + " Mb ";
}

}  // namespace

// Compares the extension, as "*" plus its upper-case form, with each whole entry of kRawMasks:
// "photo.cr2" becomes "*.CR2" and matches, while "photo.cr" does not. Only ASCII letters change
// case. A dot before the last slash belongs to a folder, so "dir.nef/photo" is not raw.
bool IsRawFile(const std::u16string& fileName) {
  const std::string name = WideToUTF8(fileName);
  const auto slash = name.find_last_of("/\\");
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  auto upper = [](std::string s) {
    for (auto& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  const std::string mask = "*" + upper(name.substr(dot));
  const std::string masks = upper(kRawMasks);
  std::size_t start = 0;
  while (start <= masks.size()) {
    // The last mask has no ";" after it, so find returns npos and min turns that into the end of
    // the string. The next start then lies past the end and stops the loop before compare could
    // throw.
    const auto end = std::min(masks.find(';', start), masks.size());
    if (masks.compare(start, end - start, mask) == 0) return true;
    start = end + 1;
  }
  return false;
}

void LibRawCapabilitiesText(std::string& text) { text = CapabilitiesText(libraw_capabilities()); }

void AddRawMetadataTags(void* libRawHandle, FIBITMAP* bitmap) {
  auto* raw = static_cast<libraw_data_t*>(libRawHandle);
  if (!raw || !bitmap) return;
  constexpr int kExifSubDirectory = 2;
  // LibRaw's text fields are fixed arrays, not always terminated.
  auto addText = [&](const char* tag, const auto& field) {
    // The field arrives as a reference to an array, so sizeof is the array's full length and
    // bounds strnlen. Passed as a pointer, it would measure only the pointer.
    FreeImage_AddStringTag(kExifSubDirectory, bitmap, tag,
                           std::string(field, strnlen(field, sizeof field)));
  };
  addText("CameraInfo", raw->idata.make);
  addText("Model", raw->idata.model);
  addText("Software", raw->idata.software);
  addText("CameraOwnerName", raw->other.artist);
  addText("LensMake", raw->lens.LensMake);
  addText("LensModel", raw->lens.Lens);
  FreeImage_AddRationalTag(bitmap, kExifSubDirectory, "FNumber", raw->other.aperture);
  FreeImage_AddRationalTag(bitmap, kExifSubDirectory, "FocalLength", raw->other.focal_len);
  FreeImage_AddRationalTag(bitmap, kExifSubDirectory, "Shutter", raw->other.shutter);
  // The tag holds 16 bits, and converting a float outside that range to an integer is undefined,
  // so the value is limited before it is rounded.
  const float iso = std::clamp(raw->other.iso_speed, 0.0f, 65535.0f);
  FreeImage_AddShortTag(bitmap, kExifSubDirectory, "ISOSpeedRatings",
                        static_cast<std::uint16_t>(std::nearbyint(iso)));
}

bool LoadImage64FromRawFile(TImage64& image, const std::u16string& fileName, int outputColor,
                            FIBITMAP* metadataBitmap, TColorMatrix& matrix, float& mulR,
                            float& mulG, float& mulB, int noiseReduction, int demosaic,
                            int highlights, TRGBAPixel64& clipLevel, bool unitMultipliers) {
  return libraw_internal::LoadImage64FromRawFileLimited(
      image, fileName, outputColor, metadataBitmap, matrix, mulR, mulG, mulB, noiseReduction,
      demosaic, highlights, clipLevel, unitMultipliers, kMaxMemoryImagePixels);
}

// Runs in fixed stages: open, unpack, set the parameters, process, read the multipliers and
// matrix, park the pixels in the swap file, close LibRaw, then allocate and read back. The
// parameters must precede libraw_dcraw_process, which uses them, and anything needed from the
// handle must be taken before it is closed.
bool libraw_internal::LoadImage64FromRawFileLimited(
    TImage64& image, const std::u16string& fileName, int outputColor, FIBITMAP* metadataBitmap,
    TColorMatrix& matrix, float& mulR, float& mulG, float& mulB, int noiseReduction,
    int demosaic, int highlights, TRGBAPixel64& clipLevel, bool unitMultipliers,
    std::int64_t memoryImageLimit) {
  if (demosaic < 0) demosaic = 0;
  image.Dispose();
  const std::string utf8Name = WideToUTF8(fileName);
  const std::string failedAt = "Exception in LoadImage64FromRawFile ";

  TLibRawHandle raw(libraw_init(0));
  if (!raw.get()) {
    ShowMessage("Failed to initialize LibRaw");
    return false;
  }
  // libraw_open_wfile has no wide-character file system to serve on Linux: the UTF-8 name.
  try {
    // A file that LibRaw cannot open, or cannot unpack below, returns false without a message;
    // only an exception is reported.
    if (libraw_open_file(raw.get(), utf8Name.c_str()) != LIBRAW_SUCCESS) return false;
  } catch (...) {
    ShowMessage("Exception in LibRaw.dll in libraw_open_file, file name: " + utf8Name);
    return false;
  }

  try {
    if (libraw_unpack(raw.get()) != LIBRAW_SUCCESS) return false;
    libraw_set_output_bps(raw.get(), 16);
    libraw_set_highlight(raw.get(), highlights);
    libraw_set_output_color(raw.get(), outputColor);
    libraw_set_demosaic(raw.get(), demosaic);
    libraw_set_fbdd_noiserd(raw.get(), noiseReduction);
    libraw_set_gamma(raw.get(), 0, 1.0f);
    libraw_set_gamma(raw.get(), 1, 1.0f);
    libraw_set_no_auto_bright(raw.get(), 1);
    libraw_set_bright(raw.get(), 1.0f);
    libraw_adjust_sizes_info_only(raw.get());
    // LibRaw takes four user multipliers, the fourth for a second green. Setting all to 1 leaves
    // the channels unbalanced against each other.
    if (unitMultipliers)
      for (int i = 0; i < 4; ++i) libraw_set_user_mul(raw.get(), i, 1.0f);
    clipLevel.R = clipLevel.G = clipLevel.B = ClipLevelFor(highlights);

    int e = LIBRAW_SUCCESS;
    try {
      e = libraw_dcraw_process(raw.get());
    } catch (...) {
      ShowMessage("Exception in LibRaw.dll:libraw_dcraw_process, file name: " + utf8Name);
      return false;
    }
    if (e != LIBRAW_SUCCESS) {
      if (e == LIBRAW_UNSUFFICIENT_MEMORY)
        ShowMessage("Not enough memory in libraw_dcraw_process " + std::to_string(e) + "\n" +
                    libraw_strerror(e) + "\n" + MemoryUsageText());
      else
        ShowMessage("Error in libraw_dcraw_process " + std::to_string(e) + "\n" +
                    libraw_strerror(e));
      return false;
    }
  } catch (...) {
    ShowMessage(failedAt + "0");
    return false;
  }

  // An exception in this stage or the matrix stage is reported but does not end the load. The
  // multipliers are assigned only after all LibRaw calls have returned, so they change together or
  // not at all.
  try {
    std::array<float, 4> cam{}, pre{};
    for (int i = 0; i < 4; ++i) {
      cam[i] = libraw_get_cam_mul(raw.get(), i);
      pre[i] = libraw_get_pre_mul(raw.get(), i);
    }
    const TMultipliers m = AsShotMultipliers(cam, pre);
    mulR = m.R;
    mulG = m.G;
    mulB = m.B;
  } catch (...) {
    ShowMessage(failedAt + "2");
  }

  TMatrix3 camToOutput{};
  try {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) matrix.M[i * 3 + j] = libraw_get_rgb_cam(raw.get(), i, j);
    std::copy(std::begin(matrix.M), std::end(matrix.M), camToOutput.begin());
    // LibRaw's matrix leads to sRGB, so the wider spaces need one more step. The product goes back
    // into matrix for the caller and stays in camToOutput for carrying the multipliers.
    if (outputColor == kRawOutputAdobeRGB || outputColor == kRawOutputProPhotoRGB) {
      camToOutput = MatrixProduct(OutputSpaceFromSRGB(outputColor), camToOutput);
      std::copy(camToOutput.begin(), camToOutput.end(), matrix.M);
    }
  } catch (...) {
    ShowMessage(failedAt + "3");
  }

  // Steps 10 to 12: the decoded pixels go to the swap file.
  int32_t width = 0, height = 0;
  bool grey = false, fromMemoryImage = false;
  std::unique_ptr<TRawSwapFile> swap;
  try {
    // With camera output the pixels stay in camera space, so the multipliers already fit them.
    if (outputColor != kRawOutputCamera) {
      const TMultipliers m = CarryMultipliers(camToOutput, {mulR, mulG, mulB});
      mulR = m.R;
      mulG = m.G;
      mulB = m.B;
    }
    width = libraw_get_iwidth(raw.get());
    height = libraw_get_iheight(raw.get());
    const std::int64_t pixels = std::int64_t(width) * height;
    const std::string tempFolder = WideToUTF8(GetTempFolder());
    swap = std::make_unique<TRawSwapFile>(tempFolder);
    // The memory image is a further copy beside LibRaw's processed buffer: at the limit of
    // 64,000,000 pixels, RGB takes 384,000,000 bytes. Without one, the processed buffer is written
    // instead.
    if (width > 0 && height > 0 && pixels <= memoryImageLimit) {
      libraw_processed_image_t* mem = nullptr;
      try {
        int err = 0;
        mem = libraw_dcraw_make_mem_image(raw.get(), &err);
      } catch (...) {
        ShowMessage(failedAt + "4.1");
        return false;
      }
      if (!mem) {
        ShowMessage("Not enough memory to make memory image in LibRaw. Will try to continue");
      } else {
        // Releases the memory image on the early return as well as at the end of this block,
        // before the handle is closed.
        std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> hold(
            mem, libraw_dcraw_clear_mem);
        const std::int64_t words = std::int64_t(mem->width) * mem->height * mem->colors;
        // Only the pixel count is compared with LibRaw's sizes, so a picture with its sides
        // swapped passes, and its own width and height are then taken. A 100 × 50 RGB image must
        // hold 15000 words, 30000 bytes.
        if (mem->bits != 16 || (mem->colors != 1 && mem->colors != 3) ||
            std::int64_t(mem->width) * mem->height != pixels ||
            std::int64_t(mem->data_size) != words * 2 || !swap->Write(mem->data, mem->data_size)) {
          ShowMessage("Failed to save RAW temp file to " + swap->Path());
          return false;
        }
        width = mem->width;
        height = mem->height;
        grey = mem->colors == 1;
        fromMemoryImage = true;
      }
    }
    if (!fromMemoryImage) {
      // One colour sits in the first word of LibRaw's 4-word pixels.
      grey = raw.get()->idata.colors == 1;
      const auto* buffer = raw.get()->image;
      // A failed write shows a message but does not return. The incomplete file is caught below,
      // where reading fails or the size differs from the expected one.
      if (!buffer || pixels <= 0 ||
          !swap->Write(buffer, static_cast<std::uint64_t>(pixels) * sizeof(TRGBAPixel64))) {
        ShowMessage(FillPlaceholder(_("Error writing swap file to %s. Please check that the folder exists, "
                                      "permissions are granted and there is enough free disk space."),
                                    "%s", tempFolder));
      }
    }
  } catch (...) {
    ShowMessage(failedAt + "4");
    return false;
  }

  // Steps 13 to 16: LibRaw goes before the image is allocated.
  try {
    // The tags are copied from fields inside the handle, so this has to come before Close.
    if (metadataBitmap) AddRawMetadataTags(raw.get(), metadataBitmap);
    raw.Close();

    const std::int64_t pixels = std::int64_t(width) * height;
    // The size of the finished image at 8 bytes per pixel, which also limits the read. Packed data
    // of 2 or 6 bytes per pixel fills only the front of the buffer.
    const std::int64_t expected = pixels * std::int64_t(sizeof(TRGBAPixel64));
    if (pixels <= 0 || !image.Alloc(width, height)) {
      ShowMessage("LoadImage64FromRawFile error reading swap file");
      image.Dispose();
      return false;
    }
    const std::int64_t got = swap->Read(image.Data, static_cast<std::uint64_t>(expected));
    if (got < 0) {
      ShowMessage("LoadImage64FromRawFile error reading swap file");
      image.Dispose();
      return false;
    }
    // Converts the bytes read to their size as 4-word pixels: for 1000 pixels, 6000 bytes of RGB
    // or 2000 of grey both become 8000. The file size is checked too, since a file longer than the
    // buffer would otherwise look complete.
    const std::int64_t scaled = !fromMemoryImage ? got : grey ? got * 8 / 2 : got * 8 / 6;
    const std::int64_t fileSize = swap->FileSize();
    if (scaled != expected || fileSize != got) {
      ShowMessage("LoadImage64FromRawFile error reading swap file: wrong size");
      image.Dispose();
      return false;
    }
    swap.reset();
    // Memory-image pixels are still packed and are widened within the image's own buffer. Pixels
    // from the processed buffer already have four words, so only grey needs its first word copied
    // to G and B.
    if (fromMemoryImage) {
      if (grey)
        RawImageConvert16to64(image.Data, image.Size);
      else
        RawImageConvert48to64(image.Data, image.Size);
    } else if (grey) {
      for (int32_t i = 0; i < image.Size; ++i) image.Data[i].G = image.Data[i].B = image.Data[i].R;
    }
    // Comes last so that it replaces whatever the fourth word holds after reading or widening.
    image.SetAlpha(65535);
  } catch (...) {
    ShowMessage(failedAt + "5");
    image.Dispose();
    return false;
  }
  return true;
}

}  // namespace chromlet
