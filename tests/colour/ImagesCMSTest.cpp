/*
 * Checks the conversion of 16-bit images between ICC profiles, and the creation, release and
 * sharing of the objects behind it. The main test sends one synthetic image through both Little
 * CMS's command-line converter and Image64ConvertToProfile, then compares pixels. The others cover
 * empty, mismatched and unusable input by return value and by captured message. Profiles and
 * images are released by hand, after the last call that uses them.
 */
#include "colour/ImagesCMS.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "colour/LCMS2Utils.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::HaveTool;

namespace fs = std::filesystem;

// Serialises an open profile without closing it; the handle still belongs to the caller.
TICCProfileBlob BlobOf(cmsHPROFILE p) {
  TICCProfileBlob b;
  SaveProfileToBlob(p, b);
  return b;
}

// A minimal uncompressed little-endian 16-bit RGB TIFF (one strip), alpha left out.
void WriteTiff16(const fs::path& file, const TImage64& img) {
  std::vector<uint8_t> out;
  auto u16 = [&out](uint16_t v) { out.push_back(v & 0xFF); out.push_back(v >> 8); };
  auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF); };
  const uint32_t bytes = static_cast<uint32_t>(img.Size) * 6;
  const uint16_t count = 10;
  // File offsets: the header takes 8 bytes and the directory 2 + 10 * 12 + 4 = 126, so the three
  // bit depths start at 134 and the pixels at 140. The count must match the number of entry calls
  // below, or both offsets are wrong.
  const uint32_t ifd = 8, bps = ifd + 2 + count * 12 + 4, data = bps + 6;
  out = {'I', 'I', 42, 0};
  u32(ifd);
  u16(count);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t n, uint32_t value) {
    u16(tag); u16(type); u32(n);
    // TIFF stores a single 16-bit value in the first half of the 4-byte field, so the other half
    // is padded. The three bit depths need 6 bytes and do not fit, so their entry holds an offset.
    if (type == 3 && n == 1) { u16(static_cast<uint16_t>(value)); u16(0); } else { u32(value); }
  };
  // TIFF requires directory entries in ascending tag order.
  entry(256, 3, 1, static_cast<uint32_t>(img.Width));
  entry(257, 3, 1, static_cast<uint32_t>(img.Height));
  entry(258, 3, 3, bps);
  entry(259, 3, 1, 1);  // no compression
  entry(262, 3, 1, 2);  // RGB
  entry(273, 4, 1, data);
  entry(277, 3, 1, 3);
  entry(278, 3, 1, static_cast<uint32_t>(img.Height));
  entry(279, 4, 1, bytes);
  entry(284, 3, 1, 1);  // chunky
  // A next-directory offset of 0 ends the file's list of images.
  u32(0);
  u16(16); u16(16); u16(16);
  for (int i = 0; i < img.Size; ++i) { u16(img.Data[i].R); u16(img.Data[i].G); u16(img.Data[i].B); }
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                              static_cast<std::streamsize>(out.size()));
}

// Width and height must be at least 2, because the ramps divide by w - 1 and h - 1. Blue peaks at
// 63 * 1040 = 65520, just inside 16 bits.
void FillTestImage(TImage64& img, int w, int h) {
  img.Init();
  img.Alloc(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      TRGBAPixel64& p = img.Pixel(x, y);
      p.R = static_cast<uint16_t>(x * 65535 / (w - 1));
      p.G = static_cast<uint16_t>(y * 65535 / (h - 1));
      p.B = static_cast<uint16_t>(((x * 7 + y * 13) % 64) * 1040);
      p.A = static_cast<uint16_t>(1000 + x);
    }
}

// The same 16-bit TIFF converted by Little CMS's tificc and by Image64ConvertToProfile.
TEST(Image64ConvertToProfile, AgreesWithTificc) {
  if (!HaveTool("tificc") || !HaveTool("convert")) GTEST_SKIP() << "tificc or convert missing";
  const fs::path dir = fs::temp_directory_path() / ("chromlet_tificc_" + std::to_string(getpid()));
  fs::create_directories(dir);
  constexpr int w = 64, h = 32;
  TImage64 src;
  FillTestImage(src, w, h);
  WriteTiff16(dir / "in.tif", src);
  cmsHPROFILE adobe = CreateAdobeRGBProfile();
  ASSERT_TRUE(cmsSaveProfileToFile(adobe, (dir / "adobe.icc").c_str()));
  const std::string d = dir.string();
  // -w16 keeps 16 bits per channel and -t1 selects relative colorimetric intent. The second tool
  // then strips the TIFF down to bare little-endian R, G, B values, which can be read straight
  // into the vector on a little-endian machine.
  const std::string cmd = "cd '" + d + "' && tificc -w16 -t1 -i '*sRGB' -o adobe.icc in.tif out.tif" +
                          " && convert out.tif -depth 16 -endian LSB rgb:out.raw";
  ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
  std::vector<uint16_t> want(static_cast<size_t>(w) * h * 3);
  {
    std::ifstream raw(dir / "out.raw", std::ios::binary);
    raw.read(reinterpret_cast<char*>(want.data()), static_cast<std::streamsize>(want.size() * 2));
    ASSERT_EQ(raw.gcount(), static_cast<std::streamsize>(want.size() * 2));
  }
  TImage64 dst;
  dst.Init();
  dst.Alloc(w, h);
  // Source alpha runs from 1000 upwards, so a 7 that survives shows that alpha was neither
  // converted nor copied.
  for (int i = 0; i < dst.Size; ++i) dst.Data[i].A = 7;
  ASSERT_TRUE(Image64ConvertToProfile(src, dst, TICCProfileBlob{}, BlobOf(adobe)));
  int worst = 0;
  for (int i = 0; i < dst.Size; ++i) {
    worst = std::max({worst, std::abs(dst.Data[i].R - want[i * 3]), std::abs(dst.Data[i].G - want[i * 3 + 1]),
                      std::abs(dst.Data[i].B - want[i * 3 + 2])});
    ASSERT_EQ(dst.Data[i].A, 7);  // alpha is not the transform's
  }
  EXPECT_LE(worst, 2);
  // Not the identity: sRGB's green lies inside Adobe RGB, so red appears.
  EXPECT_GT(dst.Pixel(0, h - 1).R, 20000);
  cmsCloseProfile(adobe);
  src.Dispose();
  dst.Dispose();
  fs::remove_all(dir);
}

TEST(Image64ConvertToProfile, EmptyBlobsAreSRGBAndSizesAreChecked) {
  TImage64 a, b;
  FillTestImage(a, 8, 4);
  FillTestImage(b, 8, 4);
  ASSERT_TRUE(Image64ConvertToProfile(a, a, TICCProfileBlob{}, TICCProfileBlob{}));  // in place
  for (int i = 0; i < a.Size; ++i) EXPECT_NEAR(a.Data[i].R, b.Data[i].R, 2);

  // Capturing starts here, ahead of the refused calls, so that the list at the end holds their
  // messages in call order.
  testing::MessageCapture capture;
  TImage64 small;
  FillTestImage(small, 4, 4);
  EXPECT_FALSE(Image64ConvertToProfile(a, small, TICCProfileBlob{}, TICCProfileBlob{}));
  TImage64 empty;
  empty.Init();
  EXPECT_FALSE(Image64ConvertToProfile(empty, a, TICCProfileBlob{}, TICCProfileBlob{}));

  // A profile that is no RGB profile: no transform, reported, and false.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  EXPECT_FALSE(Image64ConvertToProfile(a, b, TICCProfileBlob{}, BlobOf(lab)));
  cmsCloseProfile(lab);
  TICCProfileBlob junk;
  junk.Size = 16;
  // Sixteen zero bytes are shorter than the 128-byte ICC header, so this cannot load as a profile.
  junk.Data.reset(new uint8_t[16]{});
  EXPECT_FALSE(Image64ConvertToProfile(a, b, junk, TICCProfileBlob{}));
  // Four calls return false but three messages are expected: the two calls before the Lab profile
  // account for a single one.
  const std::vector<std::string> want = {
      "Image64ConvertToProfile Error: Images sizes differ!",
      "Image64ConvertToProfile: Error converting profile, failed to create Transform from sRGB built-in",
      "Image64ConvertToProfile: Error loading source profile"};
  EXPECT_EQ(testing::MessageCapture::Texts(), want);
  a.Dispose();
  b.Dispose();
  small.Dispose();
}

TEST(CMSTransforms, MadeAndFreed) {
  TCMSTransforms t;
  cmsHPROFILE display = cmsCreate_sRGBProfile();
  CreateCMSTransforms(t, display, nullptr, 0, INTENT_PERCEPTUAL);
  EXPECT_EQ(t.BGR8, nullptr);  // no source profile yet
  t.SourceProfile = CreateAdobeRGBProfile();
  cmsHPROFILE proof = CreateRec709Profile();
  // Little CMS applies a proofing profile only when the soft-proofing flag is set, so both are
  // passed.
  CreateCMSTransforms(t, display, proof, cmsFLAGS_SOFTPROOFING, INTENT_PERCEPTUAL);
  EXPECT_NE(t.BGR8, nullptr);
  EXPECT_NE(t.BGRA8, nullptr);
  EXPECT_NE(t.Proof, nullptr);
  EXPECT_NE(t.RGBA16, nullptr);
  FreeCMSTransforms(t);
  EXPECT_EQ(t.BGR8, nullptr);
  EXPECT_EQ(t.Proof, nullptr);
  // Freeing the transforms leaves the source profile open, so it is closed separately, like the
  // two profiles made here.
  cmsCloseProfile(t.SourceProfile);
  cmsCloseProfile(proof);
  cmsCloseProfile(display);

  TICCProfileBlob src;
  src.Flags = 3;
  src.Size = 4;
  src.Data.reset(new uint8_t[4]{1, 2, 3, 4});
  TICCProfileBlob dst;
  dst.Flags = 9;
  ShareICCProfileBlob(dst, src);
  // Sharing hands over the same buffer and its size without copying bytes, while the target keeps
  // its own Flags value of 9.
  EXPECT_EQ(dst.Data.get(), src.Data.get());
  EXPECT_EQ(dst.Size, 4u);
  EXPECT_EQ(dst.Flags, 9);
}

}  // namespace
}  // namespace chromlet
