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

}  // namespace chromlet
