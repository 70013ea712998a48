// Hostile image files (found by fuzzing FreeImage 3.18) end in a report and false, with bounded
// memory; crafted headers that claim more than their data are refused before decoding; and the
// listed formats in their common codings, as ImageMagick writes them, still load.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "core/Images_FreeImage_internal.h"
#include "core/UnicodeText.h"
#include "tests/core/ImagesTestTools.h"
#include "tests/core/TempFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/PeakMemory.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
namespace fi = freeimage_internal;

const std::string kHostile = std::string(CHROMLET_TEST_DATA) + "/core/hostile/";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using testing::PeakGrowthMB;

struct THostileCase {
  const char* file;
  const char* fileReason;    // after "Failed to load image: <path>"; empty: no second line
  const char* streamReason;  // the same through the stream loader
};

// The stream loader has no name to go by, so files without a signature (TGA, PGM) are simply
// not recognised there.
const THostileCase kHostileCases[] = {
    {"dds-4784128x12.dds", "Unsupported image file type: DDS", "Unsupported image file type: DDS"},
    {"exr-attribute-2gb.exr", "Corrupt EXR file: unterminated channel list",
     "Corrupt EXR file: unterminated channel list"},
    {"exr-header-hang.exr",
     "Corrupt EXR file: attribute 'channels' of 796262473 bytes runs past the end of the file",
     "Corrupt EXR file: attribute 'channels' of 796262473 bytes runs past the end of the file"},
    // OpenEXR stops the list at its early end and reads the rest as an attribute running past the
    // end of the file, which it then reads for ever.
    {"exr-channel-list-short.exr",
     "Corrupt EXR file: the channel list ends after 37 of the 55 bytes of attribute 'channels'",
     "Corrupt EXR file: the channel list ends after 37 of the 55 bytes of attribute 'channels'"},
    {"ico-16x167772144.ico", "The header gives an empty image size: 16 x -167772144",
     "The header gives an empty image size: 16 x -167772144"},
    {"ico-heap-overflow.ico", "Corrupt ICO file: 8192 bits per pixel",
     "Corrupt ICO file: 8192 bits per pixel"},
    {"ico-impossible-size.ico", "Corrupt ICO file: bitmap header of 3583313151 bytes",
     "Corrupt ICO file: bitmap header of 3583313151 bytes"},
    {"pgm-6x575535.pgm", "Unsupported image file type: PGM", ""},
    {"tga-590mb.tga", "Corrupt TGA file: image type 160, colour map type 60", ""},
    {"xpm-leak.xpm", "Unsupported image file type: XPM", "Unsupported image file type: XPM"},
    {"xpm-read-overflow.xpm", "Unsupported image file type: XPM", "Unsupported image file type: XPM"},
};

std::string Expected(const std::string& head, const char* reason) {
  return *reason ? head + "\n" + reason : head;
}

TEST(HostileImageFiles, EndInAReportAndFalseWithinBoundedMemory) {
  MessageCapture capture;
  for (const THostileCase& c : kHostileCases) {
    SCOPED_TRACE(c.file);
    const std::string path = kHostile + c.file;
    const std::string bytes = ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    testing::TImageOwner<TImage64> image;
    bool loaded = true;
    const double peak = PeakGrowthMB([&] {
      loaded = LoadImage64FromFile(image.img, UTF8ToWide(path), true, 1);
      std::istringstream stream(bytes);
      loaded = loaded || LoadImage64FromStream(stream, image.img, u"pasted", true, 1);
    });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(image.img.Data, nullptr);
    EXPECT_EQ(capture.Texts(), (std::vector<std::string>{
                                   Expected("Failed to load image: " + path, c.fileReason),
                                   Expected("Failed to load image: pasted", c.streamReason)}));
    if (peak >= 0) {
      EXPECT_LT(peak, 512.0);
    }
    capture.Clear();

    testing::TImageOwner<TImage32> image32;
    std::istringstream stream(bytes);
    EXPECT_FALSE(LoadImage32FromStream(image32.img, stream, true));
    // The 8-bit stream loader ignores streams of 199 bytes or less without a word.
    if (bytes.size() >= 200) {
      EXPECT_EQ(capture.Texts(), std::vector<std::string>{
                                     Expected("Failed to load image from stream", c.streamReason)});
    } else {
      EXPECT_TRUE(capture.Texts().empty());
    }
    capture.Clear();
  }
}

// ---- crafted headers ----

void PutBE32(std::string& s, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + std::size_t(i)] = char(v >> (24 - 8 * i));
}
void PutLE(std::string& s, std::size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + std::size_t(i)] = char(v >> (8 * i));
}
std::string LE(uint64_t v, int bytes) {
  std::string s(std::size_t(bytes), '\0');
  PutLE(s, 0, v, bytes);
  return s;
}

// A PNG signature, an IHDR and one IDAT of idat bytes (CRCs are not looked at here).
std::string Png(uint32_t w, uint32_t h, std::size_t idat) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  s += std::string("\0\0\0\x0dIHDR", 8) + std::string(13, '\0') + std::string(4, '\0');
  PutBE32(s, 16, w);
  PutBE32(s, 20, h);
  s[24] = 8;
  s[25] = 2;
  std::string chunk(8 + idat + 4, '\0');
  PutBE32(chunk, 0, uint32_t(idat));
  std::memcpy(&chunk[4], "IDAT", 4);
  return s + chunk;
}

std::string Tga(uint16_t w, uint16_t h, uint8_t type, std::size_t data) {
  std::string s(18, '\0');
  s[2] = char(type);
  PutLE(s, 12, w, 2);
  PutLE(s, 14, h, 2);
  s[16] = 24;
  return s + std::string(data, '\x7f');
}

// A little-endian TIFF with one strip: width, length, 8-bit RGB, the given compression.
std::string Tiff(uint32_t w, uint32_t h, uint16_t compression, uint32_t stripBytes, uint32_t stripAt = 0) {
  const uint16_t count = 7;
  std::string s = std::string("II*\0", 4) + LE(8, 4) + LE(count, 2);
  const std::size_t dataAt = 8 + 2 + count * 12 + 4 + 6;
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t n, uint32_t value) {
    s += LE(tag, 2) + LE(type, 2) + LE(n, 4) + LE(value, 4);
  };
  entry(256, 4, 1, w);
  entry(257, 4, 1, h);
  entry(258, 3, 1, 8);
  entry(259, 3, 1, compression);
  entry(273, 4, 1, stripAt ? stripAt : uint32_t(dataAt));
  entry(277, 3, 1, 3);
  entry(279, 4, 1, stripBytes);
  s += LE(0, 4) + std::string(6, '\0');
  return s + std::string(stripBytes, '\x55');
}

std::string ExrAttribute(const std::string& name, const std::string& type, const std::string& value) {
  return name + '\0' + type + '\0' + LE(value.size(), 4) + value;
}

// A single-part scan-line EXR with one half channel "Y"; chunkOffset 0 points at the table's end;
// extra: more attributes, after the required ones.
std::string Exr(int32_t w, int32_t h, uint8_t compression, std::size_t chunkBytes, uint64_t chunkOffset = 0,
                const std::string& extra = {}) {
  std::string s = LE(20000630, 4) + LE(2, 4);
  auto attribute = [&](const char* name, const char* type, const std::string& value) {
    s += ExrAttribute(name, type, value);
  };
  attribute("channels", "chlist", std::string("Y\0", 2) + LE(1, 4) + LE(0, 4) + LE(1, 4) + LE(1, 4) + '\0');
  attribute("compression", "compression", std::string(1, char(compression)));
  const std::string box = LE(0, 4) + LE(0, 4) + LE(uint32_t(w - 1), 4) + LE(uint32_t(h - 1), 4);
  attribute("dataWindow", "box2i", box);
  attribute("displayWindow", "box2i", box);
  attribute("lineOrder", "lineOrder", std::string(1, '\0'));
  attribute("pixelAspectRatio", "float", LE(0x3f800000, 4));
  attribute("screenWindowCenter", "v2f", LE(0, 8));
  attribute("screenWindowWidth", "float", LE(0x3f800000, 4));
  s += extra + '\0';
  static constexpr int kLines[10] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
  const std::size_t chunks = std::size_t((h + kLines[compression] - 1) / kLines[compression]);
  const uint64_t first = s.size() + chunks * 8;
  for (std::size_t i = 0; i < chunks; ++i) s += LE(chunkOffset ? chunkOffset : first + i * (8 + chunkBytes), 8);
  for (std::size_t i = 0; i < chunks; ++i) s += LE(i, 4) + LE(chunkBytes, 4) + std::string(chunkBytes, '\0');
  return s;
}

std::string Gif(uint16_t w, uint16_t h, std::size_t lzw) {
  std::string s = std::string("GIF89a") + LE(w, 2) + LE(h, 2) + std::string("\0\0\0", 3);
  s += std::string(1, '\x2c') + LE(0, 4) + LE(w, 2) + LE(h, 2) + std::string(1, '\0') + std::string(1, '\x08');
  for (std::size_t left = lzw; left > 0;) {
    const std::size_t n = std::min<std::size_t>(left, 255);
    s += char(n) + std::string(n, '\0');
    left -= n;
  }
  return s + std::string("\0;", 2);
}

std::string Jpeg(uint16_t w, uint16_t h, std::size_t entropy) {
  std::string s("\xff\xd8\xff\xc0\x00\x0b\x08", 7);
  s += char(h >> 8);
  s += char(h);
  s += char(w >> 8);
  s += char(w);
  s += std::string("\x01\x01\x11\x00\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 14);
  return s + std::string(entropy, '\0') + "\xff\xd9";
}

struct TClaimCase {
  const char* name;
  int fif;
  std::string bytes;
  const char* reason;  // empty: passes to FreeImage
};

TEST(ImageHeaderChecks, ClaimsBeyondTheDataAreRefused) {
  const TClaimCase cases[] = {
      // The free allowance and the deflate bound on either side.
      {"png 2048x2048 from nothing", FIF_PNG, Png(2048, 2048, 0), ""},
      {"png 30000x30000, 64 KB of data", FIF_PNG, Png(30000, 30000, 65536),
       "The file holds too little image data for 30000 x 30000 pixels"},
      {"png 30000x30000 at 1032:1", FIF_PNG, Png(30000, 30000, 2620000), ""},
      {"png 65536x65536", FIF_PNG, Png(65536, 65536, 16), "The image is too large: 65536 x 65536 pixels"},
      {"png 0 wide", FIF_PNG, Png(0, 5, 16), "The header gives an empty image size: 0 x 5"},
      {"tga raw, one row short", FIF_TARGA, Tga(4, 3, 2, 4 * 2 * 3),
       "The file holds too little image data for 4 x 3 pixels"},
      {"tga raw, whole", FIF_TARGA, Tga(4, 3, 2, 4 * 3 * 3), ""},
      // 4 bytes of RLE: one packet of at most 128 pixels.
      {"tga rle 129 pixels from one packet", FIF_TARGA, Tga(129, 1, 10, 4),
       "The file holds too little image data for 129 x 1 pixels"},
      {"tga rle 128 pixels from one packet", FIF_TARGA, Tga(128, 1, 10, 4), ""},
      {"tiff uncompressed strip short", FIF_TIFF, Tiff(3000, 3000, 1, 1000),
       "The file holds too little image data for 3000 x 3000 pixels"},
      {"tiff strip outside the file", FIF_TIFF, Tiff(4, 4, 1, 48, 1u << 30),
       "Corrupt TIFF file: image data block 0 lies outside the file"},
      {"tiff fax claims by pixels", FIF_TIFF, Tiff(20000, 20000, 4, 10),
       "The file holds too little image data for 20000 x 20000 pixels"},
      {"exr none, whole", FIF_EXR, Exr(8, 2, 0, 16), ""},
      {"exr zip 100000x40 in 8 bytes", FIF_EXR, Exr(100000, 100, 3, 8),
       "The file holds too little image data for 100000 x 100 pixels"},
      {"exr chunk outside", FIF_EXR, Exr(8, 2, 0, 16, 1u << 20),
       "Corrupt EXR file: chunk 0 lies outside the file"},
      {"exr offset table cut", FIF_EXR, Exr(8, 2, 0, 16).substr(0, Exr(8, 2, 0, 16).size() - 2 * 24 - 12),
       "Corrupt EXR file: the chunk offset table runs past the end of the file"},
      {"gif 40000x40000 from 255 bytes", FIF_GIF, Gif(40000, 40000, 255),
       "The file holds too little image data for 40000 x 40000 pixels"},
      {"gif small", FIF_GIF, Gif(300, 200, 20), ""},
      {"jpeg 40000x40000 from 100 bytes", FIF_JPEG, Jpeg(40000, 40000, 100),
       "The file holds too little image data for 40000 x 40000 pixels"},
      {"jpeg 65000x65000", FIF_JPEG, Jpeg(65000, 65000, 100), "The image is too large: 65000 x 65000 pixels"},
      {"jpeg 0 high (DNL)", FIF_JPEG, Jpeg(100, 0, 100), "The header gives an empty image size: 100 x 0"},
  };
  for (const TClaimCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fi::CheckImageBytes(c.fif, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.reason);
    // Every prefix is read inside its bounds (the sanitizer build watches).
    for (std::size_t n = 0; n < std::min<std::size_t>(c.bytes.size(), 400); ++n)
      fi::CheckImageBytes(c.fif, reinterpret_cast<const uint8_t*>(c.bytes.data()), n);
  }
}

// OpenEXR 3.1 reads these types by their own length whatever size the attribute gives, and
// reads on past the end of a file FreeImage hands it: a value of another length puts its header
// reader out of step, and a misread attribute that runs past the end repeats for ever.
TEST(ImageHeaderChecks, ExrAttributesTakeWhatOpenExrReads) {
  const std::string y = std::string("Y\0", 2) + LE(1, 4) + LE(0, 4) + LE(1, 4) + LE(1, 4);
  const std::string rg = std::string("R\0", 2) + LE(1, 4) + LE(0, 4) + LE(1, 4) + LE(1, 4) +
                         std::string("G\0", 2) + LE(1, 4) + LE(0, 4) + LE(1, 4) + LE(1, 4);
  struct TExrCase {
    const char* name;
    std::string extra;
    const char* reason;
  };
  std::vector<TExrCase> cases = {
      {"float of 8 bytes", ExrAttribute("foo", "float", LE(0x3f800000, 8)),
       "Corrupt EXR file: attribute 'foo' of type 'float' has 8 bytes, not 4"},
      {"v2f of 12 bytes", ExrAttribute("centre", "v2f", LE(0, 8) + std::string("R\0\0\0", 4)),
       "Corrupt EXR file: attribute 'centre' of type 'v2f' has 12 bytes, not 8"},
      {"box2i of 15 bytes", ExrAttribute("crop", "box2i", std::string(15, '\0')),
       "Corrupt EXR file: attribute 'crop' of type 'box2i' has 15 bytes, not 16"},
      {"empty int", ExrAttribute("n", "int", ""), "Corrupt EXR file: attribute 'n' of type 'int' has 0 bytes, not 4"},
      {"float vector of 10 bytes", ExrAttribute("weights", "floatvector", std::string(10, '\0')),
       "Corrupt EXR file: attribute 'weights' of type 'floatvector' has 10 bytes, not a multiple of 4"},
      {"float vector of 8 bytes", ExrAttribute("weights", "floatvector", std::string(8, '\0')), ""},
      {"empty float vector", ExrAttribute("weights", "floatvector", ""), ""},
      // Read by type, whatever the name.
      {"channel list with bytes after its end", ExrAttribute("layer", "chlist", rg + '\0' + y),
       "Corrupt EXR file: the channel list ends after 37 of the 55 bytes of attribute 'layer'"},
      {"channel list ending on its last byte", ExrAttribute("layer", "chlist", rg + '\0'), ""},
      {"channel list without its end", ExrAttribute("layer", "chlist", rg), "Corrupt EXR file: unterminated channel list"},
      {"ID manifest", ExrAttribute("idManifest", "idmanifest", LE(10, 8) + std::string("\x78\x9c\0\0", 4)),
       "EXR ID manifests are not supported"},
      // Types read by their size.
      {"string", ExrAttribute("owner", "string", "someone"), ""},
      {"empty string", ExrAttribute("owner", "string", ""), ""},
      {"string vector", ExrAttribute("multiView", "stringvector", LE(4, 4) + "left" + LE(5, 4) + "right"), ""},
      {"type of our own", ExrAttribute("note", "noteText", std::string("R\0\0\0", 4)), ""},
  };
  // Every fixed-size type at its own length (OpenEXR's exrstdattr, exrmaketiled and exrenvmap
  // write the common ones below, read back in ExrFromOpenExrToolsLoad).
  const std::pair<const char*, std::size_t> fixed[] = {
      {"box2i", 16}, {"box2f", 16}, {"chromaticities", 32}, {"compression", 1}, {"deepImageState", 1},
      {"double", 8}, {"envmap", 1}, {"float", 4}, {"int", 4}, {"keycode", 28}, {"lineOrder", 1},
      {"m33f", 36}, {"m33d", 72}, {"m44f", 64}, {"m44d", 128}, {"rational", 8}, {"tiledesc", 9},
      {"timecode", 8}, {"v2i", 8}, {"v2f", 8}, {"v2d", 16}, {"v3i", 12}, {"v3f", 12}, {"v3d", 24}};
  for (const auto& [type, size] : fixed) {
    cases.push_back({type, ExrAttribute("custom", type, std::string(size, '\0')), ""});
    cases.push_back({type, ExrAttribute("custom", type, std::string(size + 4, '\0')), "refused"});
  }
  for (const TExrCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Exr(8, 2, 0, 16, 0, c.extra);
    const std::string why =
        fi::CheckImageBytes(FIF_EXR, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (std::string(c.reason) == "refused") {
      EXPECT_NE(why.find("Corrupt EXR file: attribute 'custom' of type '"), std::string::npos) << why;
    } else {
      EXPECT_EQ(why, c.reason);
    }
  }
}

TEST(ImageHeaderChecks, RefusalReachesTheReportThroughTheLoader) {
  MessageCapture capture;
  std::istringstream stream(Png(30000, 30000, 65536));
  testing::TImageOwner<TImage64> image;
  const double peak = PeakGrowthMB([&] { EXPECT_FALSE(LoadImage64FromStream(stream, image.img, u"big.png", false, 1)); });
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{
                                 "Failed to load image: big.png\n"
                                 "The file holds too little image data for 30000 x 30000 pixels"});
  if (peak >= 0) {
    EXPECT_LT(peak, 64.0);  // FreeImage alone would have asked for 2.7 GB
  }
}

// ---- the listed formats in their common codings still load ----

TEST(ListedImageFormats, CommonCodingsLoad) {
  const std::string convert = testing::ConvertTool();
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert missing";
  testing::TempFolder folder;
  MessageCapture capture;
  // A 40 x 30 gradient with a flat band: compressible, not trivial.
  const std::string source = folder.File("source.png");
  ASSERT_EQ(std::system((convert + " -size 40x20 gradient:red-blue -size 40x10 xc:'#336699' -append " +
                         "-depth 8 '" + source + "'").c_str()),
            0);
  struct TVariant {
    const char* name;
    const char* options;
  };
  const TVariant variants[] = {
      {"plain.png", ""},
      {"interlaced.png", "-interlace PNG"},
      {"baseline.jpg", "-quality 90"},
      {"progressive.jpg", "-interlace JPEG -quality 90"},
      {"none.tif", "-compress none"},
      {"lzw.tif", "-compress lzw"},
      {"zip.tif", "-compress zip"},
      {"packbits.tif", "-compress rle"},
      {"jpeg.tif", "-compress jpeg"},
      {"tiled.tif", "-define tiff:tile-geometry=16x16"},
      // ImageMagick 6 writes TGA rows top-down under a bottom-left origin unless told the
      // orientation; FreeImage follows the header.
      {"plain.tga", "-type TrueColor -orient TopLeft -compress none"},
      {"rle.tga", "-type TrueColor -orient TopLeft -compress rle"},
      {"palette.tga", "-orient TopLeft -compress none"},
      {"plain.gif", ""},
      {"icon.ico", ""},
      // Its indexed PSD is one it cannot read back itself: true colour only.
      {"plain.psd", "-type TrueColor -compress none"},
      {"rle.psd", "-type TrueColor -compress rle"},
      {"none.exr", "-compress none"},
      {"zip.exr", "-compress zip"},
      {"piz.exr", "-compress piz"},
      {"b44.exr", "-compress b44"},
  };
  for (const TVariant& v : variants) {
    SCOPED_TRACE(v.name);
    const std::string file = folder.File(v.name);
    if (std::system((convert + " '" + source + "' " + v.options + " '" + file + "' 2>/dev/null").c_str()) != 0) {
      ADD_FAILURE() << "convert could not write " << v.name;
      continue;
    }
    // ImageMagick without a format's coder writes PNG under any name.
    EXPECT_EQ(FreeImage_GetFileType(file.c_str(), 0), FreeImage_GetFIFFromFilename(v.name));
    testing::TImageOwner<TImage64> image;
    ASSERT_TRUE(LoadImage64FromFile(image.img, UTF8ToWide(file), false, 1)) << ::testing::PrintToString(capture.Texts());
    EXPECT_EQ(image.img.Width, 40);
    EXPECT_EQ(image.img.Height, 30);
    // The flat band at the bottom: #336699 in every coding (JPEG and B44 within a few steps).
    const TRGBAPixel64 p = image.img.Data[25 * 40 + 20];
    EXPECT_NEAR(p.R / 257.0, 0x33, 4);
    EXPECT_NEAR(p.G / 257.0, 0x66, 4);
    EXPECT_NEAR(p.B / 257.0, 0x99, 4);
    const std::string bytes = ReadFile(file);
    std::istringstream stream(bytes);
    testing::TImageOwner<TImage64> fromStream;
    // TGA has no signature: only the file loader, which has its name, knows it.
    if (std::string(v.name).find(".tga") == std::string::npos) {
      EXPECT_TRUE(LoadImage64FromStream(stream, fromStream.img, u"pasted", false, 1));
    }
    capture.Clear();
  }
}

// OpenEXR's own tools write the attributes and layouts it knows (every common attribute type,
// a preview, string vectors, tiles with mipmap and ripmap levels, several parts): the header
// check passes each and FreeImage reads it.
TEST(ListedImageFormats, ExrFromOpenExrToolsLoad) {
  const std::string convert = testing::ConvertTool();
  for (const char* tool : {"exrstdattr", "exrmakepreview", "exrmaketiled", "exrmultipart", "exrmultiview"})
    if (!testing::HaveTool(tool)) GTEST_SKIP() << tool << " missing (package openexr)";
  if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert missing";
  testing::TempFolder folder;
  auto run = [&](const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  };
  const std::string src = folder.File("src.exr");
  ASSERT_TRUE(run(convert + " -size 40x30 gradient:red-blue png:- | " + convert + " png:- -compress piz '" + src + "'"));
  const std::string attrs = folder.File("attrs.exr");
  ASSERT_TRUE(run("exrstdattr -chromaticities 0.64 0.33 0.3 0.6 0.15 0.06 0.3127 0.329 -whiteLuminance 100"
                  " -adoptedNeutral 0.31 0.33 -owner someone -comments 'a test' -capDate '2024:01:02 03:04:05'"
                  " -utcOffset 0 -longitude 1 -latitude 2 -altitude 3 -focus 4 -expTime 0.01 -aperture 2.8"
                  " -isoSpeed 100 -envmap latlong -framesPerSecond 24 1 -keyCode 1 2 3 4 5 4 64 -timeCode 1 2"
                  " -wrapmodes clamp -string note hello -float f 1.5 -int i 7 '" + src + "' '" + attrs + "'"));
  const std::string preview = folder.File("preview.exr"), tiled = folder.File("tiled.exr");
  const std::string mipmap = folder.File("mipmap.exr"), ripmap = folder.File("ripmap.exr");
  const std::string parts = folder.File("parts.exr"), views = folder.File("views.exr");
  ASSERT_TRUE(run("exrmakepreview '" + attrs + "' '" + preview + "'"));
  ASSERT_TRUE(run("exrmaketiled '" + src + "' '" + tiled + "'"));
  ASSERT_TRUE(run("exrmaketiled -m -z zip '" + src + "' '" + mipmap + "'"));
  ASSERT_TRUE(run("exrmaketiled -r -t 16 16 '" + src + "' '" + ripmap + "'"));
  ASSERT_TRUE(run("exrmultipart -combine -i '" + src + "::first' '" + tiled + "::second' -o '" + parts + "'"));
  ASSERT_TRUE(run("exrmultiview -z zip left '" + src + "' right '" + src + "' '" + views + "'"));
  MessageCapture capture;
  for (const std::string& file : {src, attrs, preview, tiled, mipmap, ripmap, parts, views}) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadFile(file);
    EXPECT_EQ(fi::CheckImageBytes(FIF_EXR, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
    testing::TImageOwner<TImage64> image;
    EXPECT_TRUE(LoadImage64FromFile(image.img, UTF8ToWide(file), false, 1)) << ::testing::PrintToString(capture.Texts());
    EXPECT_EQ(image.img.Width, 40);
    EXPECT_EQ(image.img.Height, 30);
    capture.Clear();
  }
}

}  // namespace
}  // namespace chromlet
