// The ICC profile blob: an owned byte copy of a profile, filled from FreeImage's profile record
// or from a Little CMS profile. Only FreeImage's and Little CMS's headers besides our own.
#include "core/Images_FreeImage.h"

#include <cstring>
#include <new>
#include <utility>

#include <FreeImage.h>
#include <lcms2.h>

namespace chromlet {

namespace {

// Null when the bytes cannot be had (no source, no length, or no memory).
std::shared_ptr<std::uint8_t[]> CopyBytes(const void* data, std::uint32_t size) {
  if (!data || size == 0) return nullptr;
  std::shared_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
  if (bytes) std::memcpy(bytes.get(), data, size);
  return bytes;
}

}  // namespace

TICCProfileBlob::TICCProfileBlob(const TICCProfileBlob& other)
    : Flags(other.Flags), Size(other.Size), Data(CopyBytes(other.Data.get(), other.Size)) {}

TICCProfileBlob& TICCProfileBlob::operator=(const TICCProfileBlob& other) {
  CopyProfileBlob(other, *this);
  return *this;
}

TICCProfileBlob::TICCProfileBlob(TICCProfileBlob&& other) noexcept
    : Flags(other.Flags), Size(std::exchange(other.Size, 0)), Data(std::move(other.Data)) {}

TICCProfileBlob& TICCProfileBlob::operator=(TICCProfileBlob&& other) noexcept {
  if (this != &other) {
    Flags = other.Flags;
    Size = std::exchange(other.Size, 0);
    Data = std::move(other.Data);
  }
  return *this;
}

void FreeProfileBlob(TICCProfileBlob& blob) {
  blob.Data.reset();
  blob.Size = 0;
}

void CopyProfileBlob(const TICCProfileBlob& source, TICCProfileBlob& target) {
  if (&source == &target) return;
  // The source may share its bytes with the target: take the copy before letting go.
  auto bytes = CopyBytes(source.Data.get(), source.Size);
  FreeProfileBlob(target);
  target.Flags = source.Flags;
  target.Size = source.Size;
  target.Data = std::move(bytes);
}

void CopyProfileBlob(const FIICCPROFILE* source, TICCProfileBlob& target) {
  FreeProfileBlob(target);
  if (!source) return;
  target.Flags = source->flags;
  target.Size = source->size;
  target.Data = CopyBytes(source->data, source->size);
}

void SaveProfileToBlob(void* profile, TICCProfileBlob& blob) {
  if (!profile) return;
  cmsUInt32Number length = 0;
  if (!cmsSaveProfileToMem(profile, nullptr, &length) || length == 0) return;
  std::shared_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[length]);
  if (!bytes) return;
  if (!cmsSaveProfileToMem(profile, bytes.get(), &length)) return;
  blob.Size = length;
  blob.Data = std::move(bytes);
}

}  // namespace chromlet
