// Image files through FreeImage: loading into and saving from the image records.
// FreeImage keeps rows bottom-up (scan line 0 is the bottom row); the records keep them
// top-down, so every copy turns the rows over. Pixel layouts exchanged: standard 32-bit bitmaps
// as bytes B, G, R, A (TImage32), FIT_RGBA16 as words R, G, B, A (TImage64), FIT_RGB16 as
// R, G, B words, FIT_RGBAF/FIT_RGBF as R, G, B(, A) singles 0..1, FIT_UINT16 as grey words.
// 8-bit values become words ×257; floats become rounded(v × 65535) limited to 0..65535.
// Files are mapped and decoded from memory, like streams, after their header checks
// (Images_FreeImage_Check.cpp); FreeImage gets the UTF-8 name only to name the format.
// Only FreeImage's headers besides ours: LibRaw's typedefs clash with them.
#include "core/Images_FreeImage.h"

#include <FreeImage.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/DebugLog.h"
#include "core/Images_FreeImage_internal.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"

namespace chromlet {

// Goes by the name alone; the file need not exist. The lock lets one caller at a time into the
// lookup, so other code should ask through here as well. A name FreeImage does not recognise gives
// FIF_UNKNOWN.
int FreeImageFormatOfName(const std::string& name) {
  static std::mutex lock;
  const std::lock_guard<std::mutex> hold(lock);
  return FreeImage_GetFIFFromFilename(name.c_str());
}

namespace {

// Smaller streams cannot hold an image worth loading (headers alone of most formats).
constexpr std::size_t kMinStreamBytes = 200;

// FreeImage's own notices go to the debug log.
void FreeImageMessage(FREE_IMAGE_FORMAT, const char* text) {
  if (text && DebugMode) DebugLogAdd(std::string("FreeImage: ") + text);
}

// FreeImage's TIFF writer asks libtiff about every EXIF tag, and libtiff answers each unknown
// one with "TIFFFieldWithTag: Internal error, unknown tag ..." on its own error channel,
// which FreeImage does not take over. Harmless, so filtered out; every other libtiff error
// still reaches the handler that was there before. libtiff is FreeImage's, so it is found
// among the loaded symbols rather than linked a second time.
using TTiffErrorHandler = void (*)(const char* module, const char* format, va_list args);
using TTiffSetErrorHandler = TTiffErrorHandler (*)(TTiffErrorHandler);
// Set once while the filter is installed. It stays null when libtiff had no handler or was not
// found, and the filter then drops the message instead of calling through it.
TTiffErrorHandler gTiffPreviousHandler = nullptr;

void TiffErrorFilter(const char* module, const char* format, va_list args) {
  if (module && std::strcmp(module, "TIFFFieldWithTag") == 0) return;
  if (gTiffPreviousHandler) gTiffPreviousHandler(module, format, args);
}

void InstallMessageFilter() {
  // The loaders and savers come through here before their FreeImage work, possibly on several
  // threads. call_once makes the others wait until the handlers are in place, and keeps a second
  // installation from saving TiffErrorFilter as its own predecessor, which would recurse without
  // end.
  static std::once_flag once;
  std::call_once(once, [] {
    FreeImage_SetOutputMessage(FreeImageMessage);
    // When the symbol is not among the loaded ones, libtiff keeps the handler it has and loading
    // goes on as usual.
    if (auto set = reinterpret_cast<TTiffSetErrorHandler>(dlsym(RTLD_DEFAULT, "TIFFSetErrorHandler")))
      gTiffPreviousHandler = set(TiffErrorFilter);
  });
}

struct TBitmapUnload {
  void operator()(FIBITMAP* b) const {
    if (b) FreeImage_Unload(b);
  }
};
using TBitmap = std::unique_ptr<FIBITMAP, TBitmapUnload>;

std::string UpperExtension(const std::string& name) {
  const auto slash = name.find_last_of("/\\");
  const auto dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/pic" gives an empty text, while
  // "x/photo.tif" gives ".TIF". Only the letters a to z are raised, which leaves the bytes of
  // UTF-8 names intact.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = name.substr(dot);
  for (auto& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

// A decoded bitmap, or the reason the bytes were not handed to FreeImage (empty when FreeImage
// itself could not read them).
struct TLoaded {
  // Owned here and null after any failure. Callers test this pointer for success, since an empty
  // Refusal alone does not mean that an image was decoded.
  TBitmap Bitmap;
  std::string Refusal;
};

// Only the listed formats reach FreeImage, and only after their header checks: both file and
// stream loads decode from memory, so FreeImage reads exactly the bytes that were checked.
TLoaded LoadBitmapFromBytes(const BYTE* data, std::size_t size, FREE_IMAGE_FORMAT fallback) {
  InstallMessageFilter();
  TLoaded out;
  // FreeImage takes the length as a 32-bit DWORD, so a larger size would be cut by the cast below
  // and only part of the data would be seen.
  if (size > 0xFFFFFFFFu) {
    out.Refusal = "The file is larger than 4 GB";
    return out;
  }
  // FreeImage wraps this buffer without copying it, so data must stay valid until
  // FreeImage_CloseMemory. The const_cast is only for the signature; the memory is read and not
  // written, which matters for a read-only mapping.
  FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
  if (!memory) return out;
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(memory, 0);
  // The content decides first and the name only fills in when it tells nothing: a PNG named .jpg
  // is decoded as PNG.
  if (fif == FIF_UNKNOWN) fif = fallback;
  if (fif != FIF_UNKNOWN) {
    // The format is tested before CheckImageBytes, so a format outside the accepted set gets its
    // own message and the header check sees accepted formats only.
    if (!freeimage_internal::IsAcceptedFormat(fif)) {
      const char* format = FreeImage_GetFormatFromFIF(fif);
      out.Refusal = std::string("Unsupported image file type: ") + (format ? format : "?");
    } else {
      out.Refusal = freeimage_internal::CheckImageBytes(fif, data, size);
    }
    // An accepted format that this FreeImage build cannot read leaves both the bitmap and the
    // refusal empty, which callers report as a plain failure.
    if (out.Refusal.empty() && FreeImage_FIFSupportsReading(fif))
      out.Bitmap.reset(FreeImage_LoadFromMemory(fif, memory, 0));
  }
  FreeImage_CloseMemory(memory);
  return out;
}

// The file's bytes mapped read-only for the load; the extension names the format when the
// content does not (TGA has no signature).
TLoaded LoadBitmapFromFile(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  void* map = MAP_FAILED;
  std::size_t size = 0;
  // Folders, pipes and devices are left out, since their size says nothing about what could be
  // mapped. An empty file is left out too, because mmap rejects a length of 0.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    size = static_cast<std::size_t>(info.st_size);
    map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  // The mapping stays valid after the descriptor is closed, so the close can come first and serve
  // both outcomes. Failures up to this point carry no refusal text.
  if (map == MAP_FAILED) return {};
  // The name is only a fallback for the format. The decoded bitmap holds its own pixels, so the
  // mapping can be removed as soon as this call returns.
  TLoaded loaded = LoadBitmapFromBytes(static_cast<const BYTE*>(map), size,
                                       FREE_IMAGE_FORMAT(FreeImageFormatOfName(name)));
  ::munmap(map, size);
  return loaded;
}

// Empty for streams of fewer than kMinStreamBytes bytes (tooShort set) or unreadable content.
TLoaded LoadBitmapFromStream(std::istream& stream, bool& tooShort) {
  // Reads from the stream's current position to its end and leaves it there; a caller wanting the
  // bytes again has to seek back.
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(stream)),
                          std::istreambuf_iterator<char>());
  tooShort = bytes.size() < kMinStreamBytes;
  if (tooShort) return {};
  return LoadBitmapFromBytes(bytes.data(), bytes.size(), FIF_UNKNOWN);
}

std::string FailedText(const std::string& head, const TLoaded& loaded) {
  return loaded.Refusal.empty() ? head : head + "\n" + loaded.Refusal;
}

bool LargeEnough(FIBITMAP* bitmap) {
  // A null bitmap counts as too small, so this one test covers both a failed load and images only
  // one pixel wide or high.
  return bitmap && FreeImage_GetWidth(bitmap) >= 2 && FreeImage_GetHeight(bitmap) >= 2;
}

// 4-byte B, G, R, A rows top-down; a 24-bit bitmap becomes opaque 32-bit first.
bool BitmapToImage32(FIBITMAP* bitmap, TImage32& image) {
  // Owns the temporary copy until the function returns, while bitmap merely points at it. The
  // bitmap passed in stays the caller's.
  TBitmap converted;
  if (FreeImage_GetBPP(bitmap) != 32) {
    converted.reset(FreeImage_ConvertTo32Bits(bitmap));
    if (!converted) return false;
    bitmap = converted.get();
  }
  image.Realloc(static_cast<int32_t>(FreeImage_GetWidth(bitmap)),
                static_cast<int32_t>(FreeImage_GetHeight(bitmap)));
  if (!image.Data) return false;
  // The final TRUE asks for the top row first, which does the turning over in this path. The row
  // pitch is Width * 4, so the record is filled without padding.
  FreeImage_ConvertToRawBits(reinterpret_cast<BYTE*>(image.Data), bitmap, image.Width * 4, 32,
                             FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
  return true;
}

// Shared by the file and stream loaders of TImage32; messages differ only where reportLoad says.
bool LoadImage32FromBitmap(FIBITMAP* bitmap, TImage32& image, bool reportConvert) {
  // The type is tested along with the depth because other FreeImage types, such as single-channel
  // floats, also have 32 bits per pixel. Only this branch keeps alpha; whatever goes through 24
  // bits comes out opaque.
  if (FreeImage_GetImageType(bitmap) == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 32)
    return BitmapToImage32(bitmap, image);
  TBitmap bits24(FreeImage_ConvertTo24Bits(bitmap));
  if (!bits24 && FreeImage_GetImageType(bitmap) == FIT_UINT16) {
    // 16-bit grey has no direct road to 24 bits: through 16-bit RGB, then shifted right by 8.
    if (TBitmap rgb16{FreeImage_ConvertToRGB16(bitmap)}) bits24.reset(FreeImage_ConvertTo24Bits(rgb16.get()));
  }
  if (!bits24) {
    if (reportConvert) ShowMessageProc("LoadImage32FromFile error - can't convert image to 24bits");
    return false;
  }
  if (FreeImage_GetBPP(bits24.get()) != 24) {
    ShowMessageProc("LoadImage32FromFile Unsupported Image Bit Depth - " +
                    std::to_string(FreeImage_GetBPP(bits24.get())));
    return false;
  }
  return BitmapToImage32(bits24.get(), image);
}

std::uint16_t FloatToWord(float v) {
  // As TImage128 → TImage64: rounded(v × 65535), limited; NaN counts as 0.
  const float w = v * 65535.0f;
  if (!(w > 0.0f)) return 0;
  if (w >= 65535.0f) return 65535;
  return static_cast<std::uint16_t>(std::nearbyint(w));
}

// The 8-bit path of FreeBitmapToImage64: bytes ×257, then the dither.
bool EightBitToImage64(FIBITMAP* bitmap, TImage64& image, bool dither) {
  TImage32 image32;
  // Init comes first so that Dispose below is valid even when the conversion fails before anything
  // is allocated.
  image32.Init();
  const bool ok = BitmapToImage32(bitmap, image32);
  if (ok) {
    image.CopyFromImage32(image32);
    // A fixed seed: the same file loads to the same pixels in every run and on every thread.
    if (dither) image.AddNoise(255, 0x5DEECE66Dull);
  }
  image32.Dispose();
  return ok;
}

void ReportSave(const char* routine, const std::string& name, const std::string& why) {
  ShowMessageProc(std::string("Error in ") + routine + ": " + name + "\n" + why);
}

bool SaveChecked(const char* routine, const std::string& name, FIBITMAP* bitmap) {
  int fif = FIF_UNKNOWN;
  // CanSave reports its own refusals, so only a failed write needs a message here and the user
  // sees one message per failure.
  if (!CanSave(routine, name, bitmap, fif)) return false;
  // The flags of 0 leave quality and compression at the format's defaults.
  if (!FreeImage_Save(static_cast<FREE_IMAGE_FORMAT>(fif), bitmap, name.c_str(), 0)) {
    ReportSave(routine, name, "FreeImage could not write the file");
    return false;
  }
  return true;
}

// Image rows into a FIT_RGBA16 bitmap: bitmap scan line y := image row Height − 1 − y.
void CopyRowsToRGBA16(const TImage64& image, FIBITMAP* bitmap) {
  // Needs a 64-bit bitmap of the image's size; callers test the depth before calling. The bytes
  // can be copied unchanged because both sides hold R, G, B, A words.
  for (int32_t y = 0; y < image.Height; ++y)
    std::memcpy(FreeImage_GetScanLine(bitmap, y), image.Row(image.Height - 1 - y),
                std::size_t(image.Width) * sizeof(TRGBAPixel64));
}

TBitmap NewRGBA16(const TImage64& image) {
  // Saving 64-bit images starts with this allocation, so the message handlers are in place before
  // the conversions and the write that follow.
  InstallMessageFilter();
  return TBitmap(FreeImage_AllocateT(FIT_RGBA16, image.Width, image.Height, 64));
}

}  // namespace

bool CanSave(const char* routine, const std::string& name, FIBITMAP* bitmap, int& format) {
  const auto fif = FREE_IMAGE_FORMAT(FreeImageFormatOfName(name));
  // Set before any refusal, so the caller can read the format even when the result is false.
  format = fif;
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(fif)) {
    ReportSave(routine, name, "No image file type for writing this file name");
    return false;
  }
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
  // Standard bitmaps are asked about by depth and the other types by type, because FreeImage keeps
  // separate tables for them. A FIT_RGB16 bitmap bound for a JPEG name is turned down here rather
  // than failing during the write.
  const bool ok = type == FIT_BITMAP
                      ? FreeImage_FIFSupportsExportBPP(fif, static_cast<int>(FreeImage_GetBPP(bitmap)))
                      : FreeImage_FIFSupportsExportType(fif, type);
  if (!ok)
    ReportSave(routine, name,
               "The file type cannot hold " + std::to_string(FreeImage_GetBPP(bitmap)) +
                   " bits per pixel");
  return ok;
}

void EmbedProfile(FIBITMAP* bitmap, const TICCProfileBlob& profile) {
  if (!profile.Data || profile.Size == 0) return;
  // Any profile the bitmap already carries is replaced. FreeImage copies the bytes, so the blob
  // remains the caller's. An empty blob returns before this and leaves the bitmap's own profile in
  // place.
  FreeImage_DestroyICCProfile(bitmap);
  FreeImage_CreateICCProfile(bitmap, profile.Data.get(), static_cast<long>(profile.Size));
}

FIBITMAP* LoadFreeBitmapFromFile(const std::u16string& fileName, std::string& refusal) {
  TLoaded loaded = LoadBitmapFromFile(WideToUTF8(fileName));
  refusal = loaded.Refusal;
  // Ownership passes to the caller, who must call FreeImage_Unload. A null result with an empty
  // refusal means that the file could not be opened or decoded. Exceptions are not caught here,
  // unlike in the loaders below.
  return loaded.Bitmap.release();
}

bool IsImageFileSupported(const std::u16string& fileName) {
  static constexpr const char* kExtensions[] = {".JPG", ".JPEG", ".PNG", ".PSD", ".ICO",
                                                ".EXR", ".GIF",  ".TGA", ".TIF", ".TIFF"};
  // Judged by the extension alone, without opening the file, so a true result does not promise
  // that loading will succeed.
  const std::string ext = UpperExtension(WideToUTF8(fileName));
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char* e) { return ext == e; });
}

bool LoadImage32FromFile(TImage32& image, const std::u16string& fileName) {
  const std::string name = WideToUTF8(fileName);
  try {
    const TLoaded loaded = LoadBitmapFromFile(name);
    // The refusal, if there is one, becomes the second line of the message, so the user learns why
    // the file was turned down.
    if (!LargeEnough(loaded.Bitmap.get())) {
      ShowMessageProc(FailedText("Failed to load image: " + name, loaded));
      return false;
    }
    return LoadImage32FromBitmap(loaded.Bitmap.get(), image, true);
  } catch (...) {
    ShowMessageProc("Exception in Images_FreeImage.LoadImage32FromFile");
    return false;
  }
}

bool LoadImage32FromStream(TImage32& image, std::istream& stream, bool report) {
  try {
    bool tooShort = false;
    const TLoaded loaded = LoadBitmapFromStream(stream, tooShort);
    // A short stream fails without a message even when report is set. With report off, decoding
    // and conversion failures are silent too, but an exception still shows one.
    if (tooShort) return false;
    if (!LargeEnough(loaded.Bitmap.get())) {
      if (report) ShowMessageProc(FailedText("Failed to load image from stream", loaded));
      return false;
    }
    return LoadImage32FromBitmap(loaded.Bitmap.get(), image, report);
  } catch (...) {
    ShowMessageProc("Exception in Images_FreeImage.LoadImage32FromStream");
    return false;
  }
}

bool FreeBitmapToImage64(FIBITMAP* bitmap, TImage64& image, bool dither, float scale) {
  if (!bitmap) return false;
  const auto width = static_cast<int32_t>(FreeImage_GetWidth(bitmap));
  const auto height = static_cast<int32_t>(FreeImage_GetHeight(bitmap));
  const unsigned bpp = FreeImage_GetBPP(bitmap);
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
  // Depth alone does not tell the layout, since other types also have 32 bits per pixel, so depth
  // is trusted only for standard bitmaps.
  const bool standard = type == FIT_BITMAP;
  const bool supported = type == FIT_RGBAF || type == FIT_RGBF || type == FIT_RGBA16 ||
                         type == FIT_RGB16 || type == FIT_UINT16 || (standard && bpp <= 32);
  // The type is checked before the image is reallocated, so a refused bitmap leaves the caller's
  // pixels as they were.
  if (!supported) {
    ShowMessageProc("Convert FreeBitmaptoImage64: Unsupported Image Bit Depth - " +
                    std::to_string(bpp) + " ColorType: " +
                    std::to_string(static_cast<int>(FreeImage_GetColorType(bitmap))));
    return false;
  }
  if (standard && bpp != 32 && bpp != 24) {
    // Palette, grey and the small packed depths all take the 8-bit road, without dither.
    TBitmap bits24(FreeImage_ConvertTo24Bits(bitmap));
    // A failed conversion gives a null bits24 and thus false, with no message from this function.
    return bits24 && EightBitToImage64(bits24.get(), image, false);
  }
  if (standard) return EightBitToImage64(bitmap, image, dither);

  // From here on the old pixels are given up; the switch below handles exactly the types that
  // passed the test above and are not standard.
  image.Realloc(width, height);
  if (!image.Data) return false;
  for (int32_t y = 0; y < height; ++y) {
    const BYTE* line = FreeImage_GetScanLine(bitmap, height - 1 - y);
    TRGBAPixel64* out = image.Row(y);
    switch (type) {
      case FIT_RGBAF: {
        // scale is applied before the limit, so brighter values can be brought into range: 2.0
        // with a scale of 0.25 gives 0.5 and is stored as 32768. Alpha is converted unscaled.
        const auto* p = reinterpret_cast<const FIRGBAF*>(line);
        for (int32_t x = 0; x < width; ++x)
          out[x] = {FloatToWord(p[x].red * scale), FloatToWord(p[x].green * scale),
                    FloatToWord(p[x].blue * scale), FloatToWord(p[x].alpha)};
        break;
      }
      case FIT_RGBF: {
        const auto* p = reinterpret_cast<const FIRGBF*>(line);
        for (int32_t x = 0; x < width; ++x)
          out[x] = {FloatToWord(p[x].red), FloatToWord(p[x].green), FloatToWord(p[x].blue), 65535};
        break;
      }
      case FIT_RGBA16:
        // A plain copy is enough because the file's words already have the order of TRGBAPixel64.
        std::memcpy(out, line, std::size_t(width) * sizeof(TRGBAPixel64));
        break;
      case FIT_RGB16: {
        const auto* p = reinterpret_cast<const FIRGB16*>(line);
        // Sources without alpha get 65535, fully opaque.
        for (int32_t x = 0; x < width; ++x) out[x] = {p[x].red, p[x].green, p[x].blue, 65535};
        break;
      }
      default: {  // FIT_UINT16: grey into R, G and B
        const auto* p = reinterpret_cast<const std::uint16_t*>(line);
        for (int32_t x = 0; x < width; ++x) out[x] = {p[x], p[x], p[x], 65535};
        break;
      }
    }
  }
  return true;
}

bool LoadImage64FromFile(TImage64& image, const std::u16string& fileName, bool dither,
                         float scale) {
  const std::string name = WideToUTF8(fileName);
  try {
    const TLoaded loaded = LoadBitmapFromFile(name);
    if (!LargeEnough(loaded.Bitmap.get())) {
      ShowMessageProc(FailedText("Failed to load image: " + name, loaded));
      return false;
    }
    return FreeBitmapToImage64(loaded.Bitmap.get(), image, dither, scale);
  } catch (...) {
    ShowMessageProc("Exception in Images_FreeImage.LoadImage64FromFile");
    return false;
  }
}

bool LoadImage64FromStream(std::istream& stream, TImage64& image, const std::u16string& name,
                           bool dither, float scale) {
  try {
    bool tooShort = false;
    const TLoaded loaded = LoadBitmapFromStream(stream, tooShort);
    // tooShort is not tested separately: a short stream leaves the bitmap null and is reported
    // here, unlike in LoadImage32FromStream.
    if (!LargeEnough(loaded.Bitmap.get())) {
      ShowMessageProc(FailedText("Failed to load image: " + WideToUTF8(name), loaded));
      return false;
    }
    return FreeBitmapToImage64(loaded.Bitmap.get(), image, dither, scale);
  } catch (...) {
    ShowMessageProc("Exception in Images_FreeImage.LoadImage64FromStream");
    return false;
  }
}

// Null until some code installs a conversion. Without one, images are still loaded but keep the
// colours of their own profile.
TProcedureVariable<TImage64ConvertToProfileProc> Image64ConvertToProfileProc = nullptr;

bool LoadImage64FromFileConvertToProfile(TImage64& image, const std::u16string& fileName,
                                         TICCProfileBlob& profile, float scale) {
  const std::string name = WideToUTF8(fileName);
  try {
    TLoaded file = LoadBitmapFromFile(name);
    TBitmap& bitmap = file.Bitmap;
    if (!LargeEnough(bitmap.get())) {
      ShowMessageProc(FailedText("Failed to load image: " + name, file));
      return false;
    }
    // Dither is always on here, which affects only 24-bit and 32-bit standard bitmaps.
    const bool loaded = FreeBitmapToImage64(bitmap.get(), image, true, scale);
    if (!loaded) return false;
    TICCProfileBlob embedded;
    // The profile belongs to the bitmap, so it has to be taken before the reset. Releasing the
    // bitmap at this point also frees the decoded pixels before the conversion needs memory.
    CopyProfileBlob(FreeImage_GetICCProfile(bitmap.get()), embedded);
    bitmap.reset();
    // profile works both ways: with data it names the target to convert to, and empty it receives
    // the profile found in the file.
    if (profile.Data) {
      // Copied into a local so that the test and the call use the same pointer. The image is
      // passed as both source and destination, so an installed conversion must be able to work in
      // place.
      if (const TImage64ConvertToProfileProc convert = Image64ConvertToProfileProc)
        convert(image, image, embedded, profile);
      else
        ShowMessageProc("LoadImage64FromFileConvertToProfile: no profile conversion installed, " + name +
                        " stays in its own profile");
    } else {
      profile = std::move(embedded);
    }
    return loaded;
  } catch (...) {
    ShowMessageProc("Exception in LoadImage64FromFileConvertToProfile");
    return false;
  }
}

bool SaveImage32ToFile(const TImage32& image, const std::u16string& fileName,
                       const TICCProfileBlob& profile) {
  const std::string name = WideToUTF8(fileName);
  try {
    // An empty image gives false without a message.
    if (!image.Data || image.Width <= 0 || image.Height <= 0) return false;
    InstallMessageFilter();
    // FreeImage makes its own copy of the rows, so the const_cast does not lead to writes into the
    // image. TRUE says the first row is the top one.
    TBitmap bitmap(FreeImage_ConvertFromRawBits(
        reinterpret_cast<BYTE*>(const_cast<TBGRAPixel32*>(image.Data)), image.Width,
        image.Height, image.Width * 4, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
        FI_RGBA_BLUE_MASK, TRUE));
    if (!bitmap) return false;
    EmbedProfile(bitmap.get(), profile);
    const std::string ext = UpperExtension(name);
    // JPEG is recognised by the extension because the depth must be lowered before CanSave asks
    // whether the format can hold it; 32 bits would be refused.
    if (ext == ".JPG" || ext == ".JPEG") {
      // JPEG holds no alpha; FreeImage copies the profile along with the pixels.
      TBitmap bits24(FreeImage_ConvertTo24Bits(bitmap.get()));
      if (!bits24) return false;
      bitmap = std::move(bits24);
    }
    return SaveChecked("SaveImage32ToFile", name, bitmap.get());
  } catch (...) {
    ShowMessageProc("Exception in SaveImage32ToFile: " + name);
    return false;
  }
}

bool SaveImage64ToFile(const TImage64& image, const std::u16string& fileName,
                       const TICCProfileBlob& profile) {
  const std::string name = WideToUTF8(fileName);
  const std::string head = "Exception in SaveImage64ToFile: " + name;
  // Declared outside the try blocks so that each stage can have its own message while working on
  // the same bitmap.
  TBitmap bitmap;
  try {
    bitmap = NewRGBA16(image);
    if (!bitmap) {
      ShowMessageProc(head + "\nFailed to Create TFreeBitmap");
      return false;
    }
  } catch (...) {
    ShowMessageProc(head + "\nFailed to Create TFreeBitmap");
    return false;
  }
  try {
    if (FreeImage_GetBPP(bitmap.get()) != 64) {
      if (TBitmap to64{FreeImage_ConvertToType(bitmap.get(), FIT_RGBA16, TRUE)}) bitmap = std::move(to64);
      if (FreeImage_GetBPP(bitmap.get()) != 64)
        if (TBitmap to48{FreeImage_ConvertToRGB16(bitmap.get())}) bitmap = std::move(to48);
    }
    const unsigned bpp = FreeImage_GetBPP(bitmap.get());
    // The copy below knows two layouts only, four words or three words per pixel, so any other
    // depth stops here.
    if (bpp != 48 && bpp != 64) {
      ShowMessageProc(head + "\nFailed to set BitsPerPixel to 64\nBitsPerPixel = " +
                      std::to_string(bpp));
      return false;
    }
  } catch (...) {
    ShowMessageProc(head + "\nFailed to convert to 16 bit");
    return false;
  }
  // Kept outside the try so the handler can name the row that was being copied.
  int32_t y = 0;
  try {
    const bool wide = FreeImage_GetBPP(bitmap.get()) == 64;
    for (y = 0; y < image.Height; ++y) {
      BYTE* line = FreeImage_GetScanLine(bitmap.get(), y);
      const TRGBAPixel64* row = image.Row(image.Height - 1 - y);
      if (wide) {
        std::memcpy(line, row, std::size_t(image.Width) * sizeof(TRGBAPixel64));
      } else {
        auto* p = reinterpret_cast<FIRGB16*>(line);
        // In the three-word layout alpha is left out pixel by pixel, because the sizes differ and
        // memcpy would shift the channels.
        for (int32_t x = 0; x < image.Width; ++x) p[x] = {row[x].R, row[x].G, row[x].B};
      }
    }
  } catch (...) {
    char address[16];
    std::snprintf(address, sizeof address, "%08X",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(
                      FreeImage_GetScanLine(bitmap.get(), y))));
    ShowMessageProc(head + "\nFailed to copy data to FreeBitmap\nLine: " + std::to_string(y) +
                    "/" + std::to_string(image.Height) + "\nScanline: " + address +
                    "\nIndex: " + std::to_string(std::int64_t(image.Height - 1 - y) * image.Width) +
                    "\nBitsPerPixel: " + std::to_string(FreeImage_GetBPP(bitmap.get())));
    return false;
  }
  try {
    // The file gets 48 bits per pixel, so the image's alpha is not saved. The throw leads to the
    // handler of this stage, which reports and returns false.
    if (FreeImage_GetBPP(bitmap.get()) != 48) {
      TBitmap rgb16(FreeImage_ConvertToRGB16(bitmap.get()));
      if (!rgb16) throw std::runtime_error("ConvertToRGB16");
      bitmap = std::move(rgb16);
    }
    // Embedded after the conversion, so it is the bitmap being written that carries the profile.
    EmbedProfile(bitmap.get(), profile);
  } catch (...) {
    ShowMessageProc(head + "\nFailed to create profile");
    return false;
  }
  try {
    return SaveChecked("SaveImage64ToFile", name, bitmap.get());
  } catch (...) {
    ShowMessageProc(head);
    return false;
  }
}

bool SaveImage64ToFile8bit(const TImage64& image, const std::u16string& fileName,
                           const TICCProfileBlob& profile) {
  const std::string name = WideToUTF8(fileName);
  try {
    TBitmap bitmap = NewRGBA16(image);
    if (!bitmap) return false;
    if (FreeImage_GetBPP(bitmap.get()) != 64) {
      try {
        if (TBitmap to64{FreeImage_ConvertToType(bitmap.get(), FIT_RGBA16, TRUE)}) bitmap = std::move(to64);
      } catch (...) {
        ShowMessageProc("Exception in SaveImage64ToFile8bit: " + name + "\nFailed to convert to 16 bit");
        return false;
      }
      // CopyRowsToRGBA16 writes eight bytes per pixel, so a bitmap of any other depth must not
      // reach it.
      if (FreeImage_GetBPP(bitmap.get()) != 64) return false;
    }
    CopyRowsToRGBA16(image, bitmap.get());
    // Words are cut to their high byte without dither, so 32896 becomes 128 and bytes that were
    // once multiplied by 257 come back exactly. Alpha is dropped, and the profile goes onto this
    // new bitmap.
    TBitmap bits24(FreeImage_ConvertTo24Bits(bitmap.get()));
    if (!bits24) return false;
    EmbedProfile(bits24.get(), profile);
    return SaveChecked("SaveImage64ToFile8bit", name, bits24.get());
  } catch (...) {
    ShowMessageProc("Exception in SaveImage64ToFile8Bit: " + name);
    return false;
  }
}

bool SaveImageVBPPToFile(const TImageVBPP& image, const std::u16string& fileName,
                         const TICCProfileBlob& profile) {
  // The 16-bit record is asked first, in line with the other TImageVBPP methods. An object with no
  // pixels gives false without a message.
  if (image.Image64.Data) return SaveImage64ToFile(image.Image64, fileName, profile);
  if (image.Image32.Data) return SaveImage32ToFile(image.Image32, fileName, profile);
  return false;
}

bool SaveImage128ToFile(const TImage128& image, const std::u16string& fileName,
                        const TICCProfileBlob& profile) {
  TImage64 image64;
  // Init makes the Dispose at the end valid when the image is empty or Alloc fails; both cases
  // return false without a message from here.
  image64.Init();
  bool saved = false;
  if (image.Data && image64.Alloc(image.Width, image.Height)) {
    // Singles are brought down to words before saving, so the file holds 16 bits per channel
    // whatever format the name asks for.
    image.CopyToImage64(image64);
    saved = SaveImage64ToFile(image64, fileName, profile);
  }
  image64.Dispose();
  return saved;
}

FIBITMAP* CreateFreeBitmapFromImage64(const TImage64& image) {
  if (image.Width <= 0 || image.Height <= 0) {
    ShowMessageProc("Error in CreateFreeBitmapFromImage64: Zero size");
    return nullptr;
  }
  TBitmap bitmap = NewRGBA16(image);
  if (!bitmap) return nullptr;
  if (FreeImage_GetBPP(bitmap.get()) != 64) {
    ShowMessageProc("Error in CreateFreeBitmapFromImage64: Failed to create 64-bit FreeBitmap. Width=" +
                    std::to_string(image.Width) + " Height=" + std::to_string(image.Height));
    return bitmap.release();
  }
  // An image with a size but no pixels still yields a bitmap of that size, with nothing copied
  // into it. The result belongs to the caller, who must unload it.
  if (image.Data) CopyRowsToRGBA16(image, bitmap.get());
  return bitmap.release();
}

}  // namespace chromlet
