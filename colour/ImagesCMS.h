// Colour-managed images: the display transforms of one image (with soft proofing) and the
// conversion of a 16-bit image from one ICC profile to another. The bitmap copies that use the
// display transforms are in colour/gui/ImagesCMS_Qt.h.
// Depends on Little CMS 2, the image records and the ICC profile blob of core.
#pragma once

#include <lcms2.h>

#include "core/Images.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"

namespace chromlet {

// Owned by the image view's owner. All four transforms deliver 8-bit B, G, R for the display.
struct TCMSTransforms {
  TICCProfileBlob Profile;               // the image's embedded profile (shared bytes)
  cmsHPROFILE SourceProfile = nullptr;   // opened by the owner before the transforms are made
  cmsHTRANSFORM BGR8 = nullptr;          // 8-bit B, G, R in
  cmsHTRANSFORM BGRA8 = nullptr;         // 8-bit B, G, R, A in (alpha ignored)
  cmsHTRANSFORM Proof = nullptr;         // as BGRA8, through the proofing profile
  cmsHTRANSFORM RGBA16 = nullptr;        // 16-bit R, G, B, A in (alpha ignored)
};

// A transform Little CMS cannot make stays nullptr; the copies then run without one.
void CreateCMSTransforms(TCMSTransforms& t, cmsHPROFILE displayProfile, cmsHPROFILE proofProfile,
                         cmsUInt32Number proofFlags, cmsUInt32Number intent);
void FreeCMSTransforms(TCMSTransforms& t);

// 16-bit R, G, B, A through a relative colorimetric transform; Src and Dst may be one image.
// An empty blob stands for sRGB. Dst's alpha words are left as they are.
bool Image64ConvertToProfile(const TImage64& src, TImage64& dst, const TICCProfileBlob& srcProfile,
                             const TICCProfileBlob& dstProfile);
bool Image64ConvertToProfileHandles(const TImage64& src, TImage64& dst, cmsHPROFILE srcProfile,
                                    cmsHPROFILE dstProfile);
// Makes Image64ConvertToProfile the image loader's working-profile conversion
// (Image64ConvertToProfileProc, core/Images_FreeImage.h). The program calls it at start-up.
void InstallImagesCMS();

// 8-bit B, G, R, A rows into dst of the same size as B, G, R with alpha 255: through the
// transform (8-bit B, G, R, A in, 3-byte B, G, R out, as BGRA8 and Proof), else copied. Rows
// of one image may go through one transform on several threads at once.
void Image32CMSCopyToImage32(const TImage32& src, TImage32& dst, cmsHTRANSFORM transform);

// Dst takes Src's size and bytes by reference (shared, not copied); Dst's flags stay.
void ShareICCProfileBlob(TICCProfileBlob& dst, const TICCProfileBlob& src);

}  // namespace chromlet
