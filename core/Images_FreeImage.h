// Image files through FreeImage: loading and saving the image records at every depth the
// program accepts, the ICC profile that travels with an image (TICCProfileBlob), the
// working-profile conversion on load, and EXIF metadata tags.
// This header names FreeImage's and Little CMS's types only by forward declaration, so that
// its users need neither library's headers (FreeImage's typedefs clash with LibRaw's).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "core/Images.h"
#include "core/Images128.h"
#include "core/Images64.h"
#include "core/ImagesVBPP.h"
#include "core/ShowMessageUniversal.h"

struct FIBITMAP;
struct FIICCPROFILE;

namespace chromlet {

// An owned copy of an ICC profile, laid out like FreeImage's FIICCPROFILE (Flags, Size, Data).
// An empty blob (Data null) stands for sRGB.
// Copying a blob copies its bytes; moving hands them over. The bytes sit behind a shared
// pointer so that the colour management can share one profile between holders without
// copying it and without any holder freeing it under another.
struct TICCProfileBlob {
  std::uint16_t Flags = 0;
  std::uint32_t Size = 0;
  std::shared_ptr<std::uint8_t[]> Data;

  TICCProfileBlob() = default;
  TICCProfileBlob(const TICCProfileBlob& other);
  TICCProfileBlob& operator=(const TICCProfileBlob& other);
  TICCProfileBlob(TICCProfileBlob&& other) noexcept;
  TICCProfileBlob& operator=(TICCProfileBlob&& other) noexcept;
  ~TICCProfileBlob() = default;

  bool IsEmpty() const { return !Data; }
};

// Data released, Size 0; Flags untouched.
void FreeProfileBlob(TICCProfileBlob& blob);
// Target freed, then Flags and Size copied, and a fresh copy of the bytes when the source has
// Data and Size > 0 (else the target's Data stays null). Copying a blob onto itself does nothing.
void CopyProfileBlob(const TICCProfileBlob& source, TICCProfileBlob& target);
// The same from FreeImage's own profile record of a bitmap (null counts as empty).
void CopyProfileBlob(const FIICCPROFILE* source, TICCProfileBlob& target);
// Serialises a Little CMS profile (cmsHPROFILE) into the blob, which is expected to be empty;
// Flags untouched. A profile that cannot be serialised leaves the blob empty.
void SaveProfileToBlob(void* profile, TICCProfileBlob& blob);

// File types by extension (any case): .JPG .JPEG .PNG .PSD .ICO .EXR .GIF .TGA .TIF .TIFF.
// Camera raw files are recognised by IsRawFile (core/Images_LibRaw.h).
bool IsImageFileSupported(const std::u16string& fileName);

// Loading. Rows arrive top-down whatever FreeImage's bottom-up storage; "Scale" multiplies the
// R, G, B of 128-bit float files before they become words.
bool LoadImage32FromFile(TImage32& image, const std::u16string& fileName);
// The stream is read from its current position to its end; 199 bytes or less are ignored.
bool LoadImage32FromStream(TImage32& image, std::istream& stream, bool report);
bool LoadImage64FromFile(TImage64& image, const std::u16string& fileName, bool dither,
                         float scale);
bool LoadImage64FromStream(std::istream& stream, TImage64& image, const std::u16string& name,
                           bool dither, float scale);
// The working-profile conversion of loaded images: 16-bit R, G, B from srcProfile into
// dstProfile (an empty blob stands for sRGB); Src and Dst may be one image. Colour management
// sits above core, so it installs its conversion here (InstallImagesCMS in colour/ImagesCMS.h);
// until then the procedure is empty.
using TImage64ConvertToProfileProc = bool (*)(const TImage64& src, TImage64& dst,
                                              const TICCProfileBlob& srcProfile,
                                              const TICCProfileBlob& dstProfile);
extern TProcedureVariable<TImage64ConvertToProfileProc> Image64ConvertToProfileProc;
// With a working profile in Profile (Data set) the image is converted into it from the file's
// embedded profile (none counts as sRGB) through Image64ConvertToProfileProc; without an
// installed conversion the pixels stay as loaded and that is reported. With an empty Profile the
// file's profile is returned in it. Dither is always on.
bool LoadImage64FromFileConvertToProfile(TImage64& image, const std::u16string& fileName,
                                         TICCProfileBlob& profile, float scale);
// Any depth: 8-bit bytes become words ×257 (with dither, plus 0..254 below 65280); 16-bit words
// as they are, grey into R, G and B; floats rounded(v × 65535), limited. The bitmap is unchanged.
bool FreeBitmapToImage64(FIBITMAP* bitmap, TImage64& image, bool dither, float scale);

// Saving. The format follows the extension; the profile is embedded when it has Data.
bool SaveImage32ToFile(const TImage32& image, const std::u16string& fileName,
                       const TICCProfileBlob& profile);
// 16-bit R, G, B without alpha. Returns whether the file was written (failures are reported).
bool SaveImage64ToFile(const TImage64& image, const std::u16string& fileName,
                       const TICCProfileBlob& profile);
bool SaveImage64ToFile8bit(const TImage64& image, const std::u16string& fileName,
                           const TICCProfileBlob& profile);
bool SaveImageVBPPToFile(const TImageVBPP& image, const std::u16string& fileName,
                         const TICCProfileBlob& profile);
bool SaveImage128ToFile(const TImage128& image, const std::u16string& fileName,
                        const TICCProfileBlob& profile);
// A 16-bit RGBA bitmap of the image that the caller unloads (FreeImage_Unload), or null.
FIBITMAP* CreateFreeBitmapFromImage64(const TImage64& image);
// The checked loader's bitmap (the caller unloads it), or null; refusal gets our header checks'
// reason (empty when FreeImage itself could not read the bytes, or the file is missing).
FIBITMAP* LoadFreeBitmapFromFile(const std::u16string& fileName, std::string& refusal);

// FreeImage's format (FREE_IMAGE_FORMAT) of a file name. Its own lookup splits the extension
// lists with strtok, so two threads may not run it at once: every caller goes through one lock.
int FreeImageFormatOfName(const std::string& name);
// The profile's bytes replace the bitmap's own profile; an empty blob leaves the bitmap as it is.
void EmbedProfile(FIBITMAP* bitmap, const TICCProfileBlob& profile);
// FreeImage's own answer before anything is written: the extension's format (fif) takes a bitmap
// of this type and depth. Refusals are reported as "Error in " + routine.
bool CanSave(const char* routine, const std::string& name, FIBITMAP* bitmap, int& fif);

// Metadata. Models are FreeImage's numbers: 1 the main EXIF directory, 2 the EXIF sub-directory.
bool FreeImage_AddStringTag(int model, FIBITMAP* bitmap, const std::string& key,
                            const std::string& text);
bool FreeImage_AddRationalTag(FIBITMAP* bitmap, int model, const std::string& key, double value);
bool FreeImage_AddShortTag(FIBITMAP* bitmap, int model, const std::string& key,
                           std::uint16_t value);
// ExposureTime × ISOSpeedRatings / N², N the f-number; 1 without those tags.
float ExposureFactorFromMetadata(FIBITMAP* bitmap, int model);
void MetadataToText(FIBITMAP* bitmap, int model, std::string& text);

}  // namespace chromlet
