/*
 * Builds and frees the Little CMS transforms that take an image to the display, and runs pixels
 * through transforms for 8-bit and 16-bit images. The display transforms need an open
 * SourceProfile first and last until FreeCMSTransforms. For 16-bit images, Image64ConvertToProfile
 * opens both profiles, lets Image64ConvertToProfileHandles do the work and closes them again,
 * while callers of the handle version keep ownership of theirs.
 */
#include "colour/ImagesCMS.h"

#include <cstdint>
#include <string>
#include <vector>

#include "colour/LCMS2Utils.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

bool HasPixels(const TImage64& image) { return image.Data != nullptr && image.Size > 0; }

// The result is null when Little CMS cannot read the blob; otherwise the caller has to close it.
cmsHPROFILE OpenBlobOrSRGB(const TICCProfileBlob& blob) {
  if (blob.Data && blob.Size > 0) return cmsOpenProfileFromMem(blob.Data.get(), blob.Size);
  return cmsCreate_sRGBProfile();
}

// Clearing the handle makes a repeated call do nothing.
void Delete(cmsHTRANSFORM& t) {
  if (t) cmsDeleteTransform(t);
  t = nullptr;
}

}  // namespace

void CreateCMSTransforms(TCMSTransforms& t, cmsHPROFILE displayProfile, cmsHPROFILE proofProfile,
                         cmsUInt32Number proofFlags, cmsUInt32Number intent) {
  // Handles already in t are overwritten below without being deleted, so FreeCMSTransforms must
  // run before the transforms are made again.
  if (!t.SourceProfile || !displayProfile) return;
  t.BGRA8 = cmsCreateTransform(t.SourceProfile, TYPE_BGRA_8, displayProfile, TYPE_BGR_8, intent, 0);
  t.RGBA16 = cmsCreateTransform(t.SourceProfile, TYPE_RGBA_16, displayProfile, TYPE_BGR_8, intent, 0);
  // Little CMS simulates the proofing profile only if proofFlags contains cmsFLAGS_SOFTPROOFING;
  // without it this acts as a plain display transform.
  if (proofProfile)
    t.Proof = cmsCreateProofingTransform(t.SourceProfile, TYPE_BGRA_8, displayProfile, TYPE_BGR_8,
                                         proofProfile, intent, intent, proofFlags);
  t.BGR8 = cmsCreateTransform(t.SourceProfile, TYPE_BGR_8, displayProfile, TYPE_BGR_8, intent, 0);
}

// Profile and SourceProfile stay as they are; closing the source profile is left to the owner.
void FreeCMSTransforms(TCMSTransforms& t) {
  Delete(t.RGBA16);
  Delete(t.BGR8);
  Delete(t.BGRA8);
  Delete(t.Proof);
}

void Image32CMSCopyToImage32(const TImage32& src, TImage32& dst, cmsHTRANSFORM transform) {
  if (src.Data == nullptr || dst.Data == nullptr || src.Width != dst.Width || src.Height != dst.Height) return;
  const int32_t width = src.Width;
  // The transform writes 3 bytes per pixel but dst has 4, so each row goes through this buffer and
  // is then widened. As a row is read completely before it is written, src and dst may be the same
  // image.
  std::vector<uint8_t> bgr(transform != nullptr ? static_cast<size_t>(width) * 3 : 0);
  for (int32_t y = 0; y < src.Height; ++y) {
    const TBGRAPixel32* s = src.Row(y);
    TBGRAPixel32* d = dst.Row(y);
    if (transform == nullptr) {
      for (int32_t x = 0; x < width; ++x) d[x] = {s[x].B, s[x].G, s[x].R, 255};
      continue;
    }
    cmsDoTransform(transform, s, bgr.data(), static_cast<cmsUInt32Number>(width));
    for (int32_t x = 0; x < width; ++x) d[x] = {bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2], 255};
  }
}

bool Image64ConvertToProfile(const TImage64& src, TImage64& dst, const TICCProfileBlob& srcProfile,
                             const TICCProfileBlob& dstProfile) {
  if (!HasPixels(src) || !HasPixels(dst)) return false;
  if (src.Size != dst.Size) {
    ShowMessageProc("Image64ConvertToProfile Error: Images sizes differ!");
    return false;
  }
  cmsHPROFILE in = OpenBlobOrSRGB(srcProfile);
  if (!in) {
    ShowMessageProc("Image64ConvertToProfile: Error loading source profile");
    return false;
  }
  cmsHPROFILE out = OpenBlobOrSRGB(dstProfile);
  if (!out) {
    ShowMessageProc("Image64ConvertToProfile: Error loading destination profile");
    cmsCloseProfile(in);
    return false;
  }
  // The conversion's own result: a transform that cannot be made is a failure, not success.
  const bool ok = Image64ConvertToProfileHandles(src, dst, in, out);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
  return ok;
}

void InstallImagesCMS() { Image64ConvertToProfileProc = &Image64ConvertToProfile; }

bool Image64ConvertToProfileHandles(const TImage64& src, TImage64& dst, cmsHPROFILE srcProfile,
                                    cmsHPROFILE dstProfile) {
  if (!HasPixels(src) || !HasPixels(dst)) return false;
  if (src.Size != dst.Size) {
    ShowMessageProc("Image64ConvertToProfile Error: Images sizes differ!");
    return false;
  }
  if (!srcProfile) {
    ShowMessageProc("Image64ConvertToProfile: Error loading source profile");
    return false;
  }
  if (!dstProfile) {
    ShowMessageProc("Image64ConvertToProfile: Error loading destination profile");
    return false;
  }
  // With equal pixel layouts on both sides the conversion can run in place. Flags of 0 leave out
  // cmsFLAGS_COPY_ALPHA, which is why dst keeps its alpha. The transform cannot be made for a
  // profile that is not RGB, such as CMYK.
  cmsHTRANSFORM t = cmsCreateTransform(srcProfile, TYPE_RGBA_16, dstProfile, TYPE_RGBA_16,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  if (!t) {
    ShowMessageProc(
        "Image64ConvertToProfile: Error converting profile, failed to create Transform from " +
        GetProfileDescription(srcProfile));
    return false;
  }
  // Little CMS counts in pixels here, so all rows are converted in one call as one unbroken block.
  cmsDoTransform(t, src.Data, dst.Data, static_cast<cmsUInt32Number>(src.Size));
  cmsDeleteTransform(t);
  return true;
}

void ShareICCProfileBlob(TICCProfileBlob& dst, const TICCProfileBlob& src) {
  dst.Size = src.Size;
  dst.Data = src.Data;
}

}  // namespace chromlet
