// Writes the seed corpora of the fuzz targets with our own writers:
// fuzz_make_seeds <folder>, normally tests/fuzz/corpus. Each target's seeds go to <folder>/<Name>/.
// Seeds stay small (a few KB), so that the regression pass of every target is quick.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <FreeImage.h>
#include <lcms2.h>

#include <sstream>

#include "colour/ChannelMixerCircular.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_Masks.h"
#include "colour/ImagesStrings.h"
#include "core/LogGamma.h"
#include "connections/ChromletMidi.h"
#include "connections/HTTPThread.h"
#include "core/Images.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "core/MiscPortable.h"
#include "core/UBase64.h"
#include "core/UnicodeText.h"
#include "core/WideStringList.h"
#include "core/WideStringUtilsMy.h"
#include "grading/ControlledParameter.h"
#include "grading/Controller.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/DisplacementGridTools.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_Master.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_Basic.h"
#include "lut/dng_camera_profile.h"
#include "tests/patchgrid/SyntheticChart.h"
#include "tests/fuzz/ColorPairsFuzzFormat.h"
#include "matching/ColorChecker.h"
#include "matching/ColorCheckerData.h"

namespace {

namespace fs = std::filesystem;
// Builds small inputs by running the program's own writers, FreeImage, Little CMS and a Python
// script, adds some texts spelled by hand, and stores each as a file under this root folder. main
// sets the root before it calls a seed function, since WriteSeed builds its paths from it. Writers
// that fill a stream or a string hand their bytes straight to WriteSeed. Writers that need a path
// write to a Scratch file, which TakeFile or the keep lambda of ImageSeeds stores as a seed and
// removes.
fs::path gRoot;

// Makes the target's folder on first use and replaces a seed of the same name, so a second run
// refreshes the corpus. Seeds stored under names no longer in use stay in the folder.
void WriteSeed(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path dir = gRoot / target;
  fs::create_directories(dir);
  // Binary mode keeps CR LF, lone LF and zero bytes as they are. The temporary stream closes at
  // the end of this statement, so the file is complete when a caller reads it back.
  std::ofstream(dir / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The cast to unsigned makes the shifts well defined for negative numbers: 2 gives 02 00 00 00,
// and -1 gives four FF bytes.
std::string Int32LE(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
  return s;
}

// The loader's result is dropped here, so TakeFile and keep test that the file exists before they
// call this.
std::string ReadAll(const fs::path& path) {
  std::string bytes;
  chromlet::LoadFileToString(path.string(), bytes);
  return bytes;
}

// The same name gives the same path each time, so a scratch file has to be taken or removed before
// the next writer uses that name.
fs::path Scratch(const std::string& name) { return fs::temp_directory_path() / ("chromlet-seed-" + name); }

// The file our writer made, as a seed; false when the writer refused the format.
bool TakeFile(const std::string& target, const std::string& name, const fs::path& file) {
  if (!fs::exists(file)) return false;
  WriteSeed(target, name, ReadAll(file));
  // The removal is what makes the exists test above mean something. LutSeeds writes "a.cube"
  // twice; if the first file stayed, a refusal of the second would store the first one's bytes
  // under the second name.
  fs::remove(file);
  return true;
}

// Each seed is one leading character, a 32-bit little-endian number and then the encoded text. The
// three differ in all of these parts.
void Base64Seeds() {
  // The escape \xFF ends at the blank after it; a hex digit there would be read as part of the
  // escape. The text has no zero byte, as a string built from a plain literal would stop at it.
  const std::string bytes = "Chromlet \x01\x02\xFF preset block";
  WriteSeed("Base64", "base64", "=" + Int32LE(-1) + chromlet::Base64Encode(1, bytes.data(), bytes.size()));
  WriteSeed("Base64", "uuencode", "`" + Int32LE(2) + chromlet::Base64Encode(0, bytes.data(), bytes.size()));
  // The text mixes letters outside ASCII with "+", which opens an encoded run in UTF-7 and so must
  // be escaped itself, and with "~" and "\", which UTF-7 doesn't allow as direct characters.
  WriteSeed("Base64", "utf7", " " + Int32LE(3) + chromlet::WideStringToUTF7(u"Grün ✓ 色 + ~\\"));
}

// One 8 x 6 picture is written in many formats, as 8-bit, 16-bit and palette images, and a float
// gradient as EXR. Each file passes through keep, so both image targets start from the same seeds.
void ImageSeeds() {
  using namespace chromlet;
  TImage32 image;
  image.Init();
  image.Alloc(8, 6);
  // The values wrap at 256 in the third member, where i * 11 reaches 517: i = 24 gives 264, stored
  // as 8. The fourth member alternates between 128 and 255, so a writer that drops it changes the
  // picture.
  for (int i = 0; i < image.Size; ++i)
    image.Data[i] = {uint8_t(i * 5), uint8_t(255 - i * 3), uint8_t(i * 11), uint8_t(i % 2 ? 255 : 128)};
  TImage64 wide;
  wide.Init();
  wide.CopyFromImage32(image);
  TICCProfileBlob profile;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // The blob is filled while the handle is open and is used long after it is closed. It goes into
  // the 16-bit files; the 8-bit files get the blob left as constructed.
  SaveProfileToBlob(srgb, profile);
  cmsCloseProfile(srgb);
  const TICCProfileBlob none;
  auto keep = [](const fs::path& file, const std::string& name) {
    // The same bytes are stored under both targets. A format that left no file, or an empty one,
    // adds no seed, and the run goes on.
    for (const char* target : {"ImageStream", "ImageFile"})
      if (fs::exists(file) && fs::file_size(file) > 0) WriteSeed(target, name, ReadAll(file));
    // Removing a file that doesn't exist is no error for std::filesystem, so this needs no test
    // after a refused format.
    fs::remove(file);
  };
  for (const char* ext : {".png", ".jpg", ".tif", ".tga", ".psd"}) {
    const fs::path file = Scratch(std::string("img") + ext);
    // The result isn't looked at; keep judges by the file. Each extension has its own scratch
    // name, so the formats can't be mistaken for each other.
    SaveImage32ToFile(image, UTF8ToWide(file.string()), none);
    keep(file, std::string("rgba8") + ext);
  }
  // Icons and GIFs come from FreeImage's writers: ours keeps 32 bits, which neither takes at
  // this size.
  if (FIBITMAP* icon = CreateFreeBitmapFromImage64(wide)) {
    FIBITMAP* bits24 = FreeImage_ConvertTo24Bits(icon);
    // The icon needs a larger picture than 8 x 6, so it is stretched to a 16 x 16 square, and the
    // palette image is made from that same square.
    FIBITMAP* rescaled = FreeImage_Rescale(bits24, 16, 16, FILTER_BOX);
    FIBITMAP* bits32 = FreeImage_ConvertTo32Bits(rescaled);
    // GIF holds palette images only, so the colours are reduced here. The same bitmap also gives
    // the second icon, which takes the palette path where the first has 32 bits.
    FIBITMAP* palette = FreeImage_ColorQuantize(rescaled, FIQ_WUQUANT);
    const fs::path ico = Scratch("icon.ico"), gif = Scratch("image.gif"), ico8 = Scratch("icon8.ico");
    FreeImage_Save(FIF_ICO, bits32, ico.string().c_str(), 0);
    keep(ico, "rgba8.ico");
    FreeImage_Save(FIF_ICO, palette, ico8.string().c_str(), 0);
    keep(ico8, "palette.ico");
    FreeImage_Save(FIF_GIF, palette, gif.string().c_str(), 0);
    keep(gif, "palette.gif");
    // Each conversion returned a new bitmap and left its source alone, so all five are released
    // one by one. FreeImage_Unload ignores null, which covers a conversion that failed.
    for (FIBITMAP* b : {icon, bits24, rescaled, bits32, palette}) FreeImage_Unload(b);
  }
  for (const char* ext : {".png", ".tif"}) {
    const fs::path file = Scratch(std::string("img16") + ext);
    // Only the 16-bit files carry the sRGB profile, so the corpus holds images saved with it as
    // well as images saved without it.
    SaveImage64ToFile(wide, UTF8ToWide(file.string()), profile);
    keep(file, std::string("rgb16-profile") + ext);
  }
  // Float EXR in three codings: FreeImage's own writer (ours writes 16-bit integers only).
  FIBITMAP* f = FreeImage_AllocateT(FIT_RGBF, 8, 6);
  for (unsigned y = 0; y < 6; ++y) {
    // FreeImage numbers scan lines from the bottom, so y = 0 is the lowest row and the second
    // channel rises upwards from 0 to 1 (y / 5 over six rows). The first does so from left to
    // right (x / 7 over eight columns).
    auto* row = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(f, y));
    for (unsigned x = 0; x < 8; ++x) row[x] = {x / 7.0f, y / 5.0f, 0.5f};
  }
  // The first entry spells out std::pair to give the list its element type; the plain braces after
  // it are converted to that type.
  for (auto [name, flags] : {std::pair{"none", EXR_NONE}, {"zip", EXR_ZIP}, {"piz", EXR_PIZ}}) {
    const fs::path file = Scratch(std::string(name) + ".exr");
    FreeImage_Save(FIF_EXR, f, file.string().c_str(), flags);
    keep(file, std::string("rgbf-") + name + ".exr");
  }
  FreeImage_Unload(f);
  image.Dispose();
  wide.Dispose();
}

// Small DNG files from the raw tests' own writer (tests/core/make_dng.py), at 32 × 24, the
// smallest LibRaw opens: smaller ones end at libraw_open_file and test nothing after it.
void RawSeeds(const char*) {
  // The script is found from the test data folder: its parent's "core" folder. It isn't looked for
  // beside the program or in the working folder.
  const fs::path script = fs::path(CHROMLET_TEST_DATA).parent_path() / "core" / "make_dng.py";
  for (const char* kind : {"", "--mono"}) {
    const fs::path file = Scratch("seed.dng");
    // Both paths are put in single quotes so that blanks survive the shell. This holds for paths
    // that have no single quote themselves.
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + file.string() +
                            "' --width 32 --height 24 " + kind;
    // A nonzero status, as when Python can't be started, skips this seed and leaves the rest of
    // the run alone.
    if (std::system(cmd.c_str()) == 0)
      TakeFile("Raw", std::string(*kind ? "mono" : "rgb") + "-32x24.dng", file);
  }
}

// Chart scenes in getChartPoints' input layout: width - 1, height - 1, chart type, pixels.
void PatchgridSeeds() {
  // The two scenes share all options set here but the seed number.
  for (uint32_t seed : {1u, 2u}) {
    chromlet::testing::TSceneOptions o;
    o.Width = 96;
    o.Height = 72;
    o.Seed = seed;
    o.ClutterCount = 2;
    const chromlet::testing::TScene scene = chromlet::testing::RenderScene(o);
    std::string bytes;
    for (int v : {scene.Width - 1, scene.Height - 1}) {
      // Each side is stored less one, low byte first: a width of 96 becomes 95, written as 5F 00,
      // and a height of 72 becomes 71, written as 47 00.
      bytes += char(v & 0xFF);
      bytes += char(v >> 8);
    }
    bytes += '\0';
    bytes.append(scene.Bgra.begin(), scene.Bgra.end());
    WriteSeed("Patchgrid", "chart-" + std::to_string(seed), bytes);
  }
  // A 6 x 4 grid of patches on a dark body, 40 pixels apart: one 40-row band that the target
  // repeats down the image, so that mutations start from squares that reach the grid fit.
  constexpr int kPitch = 40, kWidth = 6 * kPitch, kHeight = 4 * kPitch;
  // A braced list of characters keeps the zero bytes, which a plain literal would not. The sides
  // are 240 and 160, stored as 239 and 159.
  std::string grid = {char(kWidth - 1), char((kWidth - 1) >> 8), char(kHeight - 1), char((kHeight - 1) >> 8), '\0'};
  // Only 40 of the 160 rows named in the header are written: 240 x 40 pixels of 4 bytes, or 38,400
  // bytes after the 5 header bytes.
  for (int y = 0; y < kPitch; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // A patch covers pixels 8 to 31 of its 40-pixel cell in both directions. That makes squares
      // of 24 pixels with 16 dark pixels between neighbours.
      const bool patch = x % kPitch >= 8 && x % kPitch < 32 && y >= 8 && y < 32;
      // x / kPitch runs from 0 to 5, so the band shows the first six chart colours. The pointer is
      // formed for body pixels too, but isn't read there.
      const uint8_t* rgb = chromlet::testing::kChartColours[x / kPitch];
      // Counting down writes the third colour number first, so a pixel is stored as blue, green,
      // red and then a full fourth byte.
      for (int c = 2; c >= 0; --c) grid += char(patch ? rgb[c] : 28);
      grid += char(255);
    }
  WriteSeed("Patchgrid", "grid-band", grid);
}

// Fills a grid that is near the identity but not equal to it: green is scaled by 0.9 and blue is
// raised by 0.01, so its top value is 1.01. n must be at least 2, as n - 1 is a divisor. The first
// index runs fastest. With n = 3, node 14 has red index 2, green index 1 and blue index 1, which
// gives 1.0, 0.45 and 0.51.
void Graded(chromlet::T3DLut& lut, int n) {
  lut.SetSize(n);
  for (int i = 0; i < lut.NumPoints; ++i) {
    lut.PlaneR[i] = float(i % n) / float(n - 1);
    lut.PlaneG[i] = float((i / n) % n) / float(n - 1) * 0.9f;
    lut.PlaneB[i] = float(i / (n * n)) / float(n - 1) + 0.01f;
  }
}

// Writes each LUT size through the .cube, .3dl and stream writers, then one 1D curve record, and
// adds 1D .cube texts by hand. Size 2 is the plain form and size 3 the one with extras.
void LutSeeds() {
  using namespace chromlet;
  const TPresetLines preset = {"QUJD", "ZGVm"};
  for (int n : {2, 3}) {
    T3DLut lut;
    Graded(lut, n);
    lut.Name = u"seed";
    const fs::path cube = Scratch("a.cube"), dl = Scratch("a.3dl");
    // Size 3 carries the preset lines and two extra header lines, and size 2 goes without them, so
    // the reader gets a seed of each kind.
    lut.Save3dLutCube(UTF8ToWide(cube.string()), n == 3 ? &preset : nullptr, "Chromlet seeds",
                      n == 3 ? "#INPUTGAMMA 2.2\n#IMAGEPROFILE sRGB\n" : "");
    TakeFile("Cube", "size" + std::to_string(n) + ".cube", cube);
    lut.Save3dLut3DL(UTF8ToWide(dl.string()), n == 3 ? &preset : nullptr, "Chromlet seeds", "", "", false);
    TakeFile("ThreeDL", "size" + std::to_string(n) + ".3dl", dl);
    // These two writers take a stream, so the record goes to WriteSeed without a scratch file.
    std::stringstream record, single;
    // The flag differs between the sizes, so the two records show both settings of it.
    lut.SaveToStream(record, n == 3);
    WriteSeed("LutStream", "3dlb-" + std::to_string(n), record.str());
    lut.SaveToStreamSingleChannel(single);
    WriteSeed("LutStream", "3dla-" + std::to_string(n), single.str());
  }
  T1DLut curve;
  curve.SetSize(4);
  std::stringstream record;
  curve.SaveToStream(record);
  WriteSeed("LutStream", "1dlb-4", record.str());
  // No 1D .cube writer of ours: the reader's own dialect, by hand.
  WriteSeed("Cube1D", "size4.cube",
            "TITLE \"curve\"\nLUT_1D_SIZE 4\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"
            "0 0 0\n0.3 0.31 0.32\n0.6 0.61 0.62\n1 1 1\n");
  // The short form: no title, no domain lines and just the two end points.
  WriteSeed("Cube1D", "size2.cube", "LUT_1D_SIZE 2\n0.0 0.0 0.0\n1.0 1.0 1.0\n");
}

void CompactSeeds() {
  using namespace chromlet;
  // Both passes use the same scratch path. That works because TakeFile removes the file before the
  // next pass writes it.
  for (const bool eightBit : {true, false}) {
    T3DLut lut;
    Graded(lut, 3);
    const fs::path file = Scratch("a.chs");
    lut.SaveToCompactFile(UTF8ToWide(file.string()), "Seed ✓", eightBit);
    TakeFile("Compact", eightBit ? "cubic3-8bit.chs" : "cubic3-16bit.chs", file);
  }
  T3DLut grid;
  // Three unequal sides, 4 x 3 x 2 or 24 nodes, so a reader that takes the grid for a cube or
  // swaps two sides meets a mismatch.
  grid.SetSize3(4, 3, 2);
  grid.SetDefault();
  const fs::path file = Scratch("grid.chs");
  grid.SaveToCompactFile(UTF8ToWide(file.string()), "grid", true);
  TakeFile("Compact", "grid4x3x2.chs", file);
}

// The fuzz target's image record: width, height, then R, G, B, A words, all little-endian.
std::string ImageRecord(const chromlet::TImage64& image) {
  std::string s;
  // Writes the low byte first and keeps 16 bits: 260 becomes 04 01. The target masks both sides
  // with 0x1FF, so an image with a side above 511 would be read back with a different size.
  const auto word = [&](uint32_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
  };
  word(uint32_t(image.Width));
  word(uint32_t(image.Height));
  // The four words are named one by one, so the record's order doesn't depend on how the pixel
  // struct is laid out in memory.
  for (int i = 0; i < image.Size; ++i)
    for (uint16_t v : {image.Data[i].R, image.Data[i].G, image.Data[i].B, image.Data[i].A}) word(v);
  return s;
}

// Saves one graded 4-level LUT in four image layouts. The target gives each record to its tile and
// Hald readers alike, so a seed also serves as wrong input for the readers it wasn't made for.
void LutImageSeeds() {
  using namespace chromlet;
  T3DLut lut;
  Graded(lut, 4);
  // Pairs a seed name with a pointer to the member that saves the layout. The four savers share
  // one signature, so a single loop can call them all.
  struct Layout {
    const char* name;
    void (T3DLut::*save)(TImage64&) const;
  };
  for (const Layout& l : {Layout{"tiles4", &T3DLut::SaveToGPUImage}, Layout{"hald4", &T3DLut::SaveToHaldImage},
                          Layout{"strip4", &T3DLut::SaveToStripImage},
                          Layout{"strip4-flipped", &T3DLut::SaveToStripImageFlipped}}) {
    TImage64 image;
    // Each pass has an image of its own: Init comes before the saver fills it, and Dispose after
    // the record is made.
    image.Init();
    (lut.*l.save)(image);
    WriteSeed("LutImage", l.name, ImageRecord(image));
    image.Dispose();
  }
}

// Small profiles made with Little CMS: abstract (Lab grid of 5 points), input class (matrix and
// curves) and a display profile the reader refuses.
void IccLutSeeds() {
  // Takes over the profile: it is closed here whether or not it could be saved, so callers can
  // pass a newly made one directly. A null profile is skipped.
  const auto save = [](cmsHPROFILE profile, const char* name) {
    cmsUInt32Number size = 0;
    // The first call has no buffer and only reports the size. The second call writes into a string
    // of that length.
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
      std::string bytes(size, '\0');
      cmsSaveProfileToMem(profile, bytes.data(), &size);
      WriteSeed("IccLut", name, bytes);
    }
    if (profile) cmsCloseProfile(profile);
  };
  save(cmsCreateBCHSWabstractProfile(5, 4, 1.1, 5, 10, 0, 0), "abstract-bchsw.icc");
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  // One curve serves all three channels. Little CMS keeps its own copies in the profile, so the
  // curve is freed once, right after the profile is made and before it is saved.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE input = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  // Little CMS makes RGB profiles as display profiles. Without this change of class, the seed
  // would be a second display profile.
  if (input) cmsSetDeviceClass(input, cmsSigInputClass);
  save(input, "input-rgb.icc");
  save(cmsCreate_sRGBProfile(), "display-srgb.icc");
}

// Serves three targets: the string list, as a file and as encoded values; the tag search, where a
// seed's first line is the tag and the rest is the text that holds it; and the colour value
// parser.
void TextSeeds() {
  using namespace chromlet;
  TWideStringList list;
  list.Add(u"C:\\Looks\\Teal & Orange.cube");
  list.Add(u"Grün ✓ 色");
  // An empty entry between the writer and the end of the file: a reader that drops blank lines
  // would return one entry fewer.
  list.Add(u"");
  const fs::path file = Scratch("list.txt");
  list.SaveToFile(UTF8ToWide(file.string()));
  TakeFile("WideStringList", "list.txt", file);
  std::string values;
  // The encoded values are joined with one line feed each, the last one included.
  for (const std::string& v : list.WriteData()) values += v + "\n";
  WriteSeed("WideStringList", "utf7-values", values);

  WriteSeed("TagText", "xml", "name\n<?xml version=\"1.0\"?><lut><name>Teal</name><size>33</size></lut>");
  WriteSeed("TagText", "json", "\"title\"\n{\"title\":\"A \\u00e9 \\\"q\\\"\",\"value\":-1.5e3,\"list\":[1,2]}");
  // Holds an HTML break, a bare line feed and a CR LF in one text, so that different ends of a
  // value are met.
  WriteSeed("TagText", "reply", "id=\nstatus=ok&id=42&name=x%20y<br>\nline two\r\n");

  // Colour values as the picker readout writes them, and as typed.
  std::string readout;
  // The three lower bytes are 64, 128 and 192. As they all differ, a swap of channels would show
  // in the text.
  FormatColorTextBGRA(0xFF4080C0u, 0, nullptr, 2.2f, readout);
  WriteSeed("ParseRGBValuesText", "readout", readout);
  FormatColorTextBGRA(0xFF4080C0u, 1, nullptr, 2.2f, readout);
  WriteSeed("ParseRGBValuesText", "readout-percent", readout);
  WriteSeed("ParseRGBValuesText", "labels", "  Red: 0.5 Green: 0.25 Blue: 1");
  // Mixes semicolons, commas, blanks, a tab and a line feed as separators, and ends in a negative
  // number with an exponent.
  WriteSeed("ParseRGBValuesText", "fields", "0.1;0.2;0.3\n10, 20,30\t-1e-1");
}

void HttpSeeds() {
  WriteSeed("JsonReply", "array", "[1,2]");
  WriteSeed("JsonReply", "login", "{\"result\":\"2\",\"session\":\"ab12\",\"folder1\":\"Film\",\"folder2\":\"Log\"}\n");
  // A top-level array, which the reply target expects to be wrapped as an object's "array" member,
  // with an escaped letter and a second item that lacks most members.
  WriteSeed("JsonReply", "listing", "[{\"id\":\"12\",\"lutname\":\"Teal \\u00e9\",\"favorite\":\"1\"},{\"id\":\"-3\"}]\r\n");
  WriteSeed("JsonReply", "error-page", "<html><body>banned</body></html>");
  chromlet::THttpRequest client;
  // The boundary must be the same text in all three calls; the closing line ends the body only if
  // it matches the parts before it.
  WriteMultipartField(client, "0A1B2C3D_Synapse_boundary", "session", "9f86d081");
  // The length of 5 is given because the data holds a zero byte, where a string made from the
  // literal alone would end after two bytes.
  WriteMultipartFile(client, "0A1B2C3D_Synapse_boundary", "userfile", "filename.jpg", std::string("\xff\xd8\0\r\n", 5));
  // In a multipart body, a CR LF stands between the last part's data and the boundary line that
  // follows.
  client.Body += "\r\n";
  WriteMultipartEnd(client, "0A1B2C3D_Synapse_boundary");
  WriteSeed("HttpReply", "multipart", client.Body);
  // %40 and %26 stand for "@" and "&". The second must stay inside its value, as a plain "&" would
  // start the next field.
  WriteSeed("HttpReply", "form", "desktop=1&email=a%40b&password=p%26w&session=ab&json=1");
  // One text with all three line ends, CR LF, LF and a lone CR, and a last line with none.
  WriteSeed("HttpReply", "lines", "ok\r\nsecond\nthird\rlast");
  WriteSeed("HttpReply", "headers", "X-One: 1\r\n\nX-Two: 2\n");
}

// Tag lines from our own statistics: an identity LUT's, a graded one's, and a look manager
// description holding a tag line among other text.
void LutTagSeeds() {
  using namespace chromlet;
  T3DLUTWithStatistics identity, graded;
  identity.SetSize(9);
  identity.SetDefault();
  // The tags are worked out from the grid, so the grid is filled first and the text is taken last.
  // The graded LUT follows the same order, with its size set by Graded.
  identity.Calctags();
  Graded(graded, 9);
  graded.Calctags();
  WriteSeed("LutTags", "identity", identity.TagsAsString());
  WriteSeed("LutTags", "graded", graded.TagsAsString());
  WriteSeed("LutTags", "description",
            "Teal look\r\nInput curve: sRGB (2.4)\r\nAuto Tags: " + graded.TagsAsString() + "\tuser tags<br>");
}

// Online LUT storage replies: listings, logins and the small answers.
void StorageSeeds() {
  // Mixes forms the parser must accept side by side: numbers in quotes and a bare one, an escaped
  // letter, a name whose last character is an escaped backslash right before the closing quote,
  // and an item with a negative id.
  WriteSeed("LutListing", "listing",
            "[{\"id\":\"12\",\"lutname\":\"Caf\\u00e9\",\"authorname\":\"Ann\",\"usecount\":\"4\",\"favorite\":\"1\","
            "\"blocked\":1},{\"id\":\"-3\",\"lutname\":\"Film\\\\\",\"folder\":\"Film\"}]\r\n");
  WriteSeed("LutListing", "error-id", "[{\"id\":\"5\",\"lutname\":\"a\"},{\"id\":\"-999\"}]");
  WriteSeed("LutListing", "not-a-list", "<html>502</html>");
  WriteSeed("LoginReply", "level1", "{\"result\":\"2\",\"session\":\"ab12\",\"folder1\":\"Film\",\"folder2\":\"Log\"}");
  // A negative code with nothing else. The login target demands that such a reply yields no
  // session, level or folders.
  WriteSeed("LoginReply", "refused", "{\"result\":\"-3\"}");
  // The code is a bare number here, where the other login seeds have it in quotes.
  WriteSeed("LoginReply", "bare", "{\"result\":0,\"session\":\"s\"}");
  // The three short answers differ in what surrounds them: a CR LF, a leading blank with a line
  // feed, and nothing.
  WriteSeed("StorageReplies", "one", "1\r\n");
  WriteSeed("StorageReplies", "ok", " ok\n");
  WriteSeed("StorageReplies", "refused", "-1");
}

// "CtrV" blocks of a controllers array: one value, a three-number wheel, and an empty array;
// a MIDI map as the settings store it.
struct TSeedController : chromlet::TController {
  std::vector<float> values;
  // The count is read from the member, as v is empty once it has been moved from. It ties
  // GetSubValue to indices below the count, and the list must hold at least one value because
  // GetControllerValueS returns the first.
  explicit TSeedController(std::vector<float> v) : values(std::move(v)) { controllersCount_ = int32_t(values.size()); }
  std::string GetName() const override { return "Seed"; }
  std::string GetText() const override { return {}; }
  std::string ClassName() const override { return "TSeedController"; }
  float GetControllerValueS() override { return values[0]; }
  float GetSubValue(int32_t i) override { return values[size_t(i)]; }
};

void ControllerSeeds() {
  using namespace chromlet;
  {
    TControllersArray array;
    std::ostringstream out;
    array.SaveControllerValues(out);
    WriteSeed("ControllerValues", "empty", out.str());
  }
  // Declared before the controllers that receive its address, so it is destroyed after them.
  TControllersArray array;
  TSeedController one({0.25f}), wheel({0.5f, -0.125f, 1.0f});
  one.SetControllerNumber(1);
  wheel.SetControllerNumber(3);
  one.SetControllersArray(&array);
  wheel.SetControllersArray(&array);
  std::ostringstream out;
  array.SaveControllerValues(out);
  WriteSeed("ControllerValues", "values", out.str());
  // The indices are the numbers given to the two controllers above. The map is a text of its own,
  // so the value block was written without it.
  array.NumberToMidi[1] = 7;
  array.NumberToMidi[3] = 21;
  WriteSeed("ControllerValues", "midimap", array.MidiMapToText());
}

// "DGRD" blocks from our grid writer: a small rectangular grid with a moved dot, a circular one.
void DisplacementGridSeeds() {
  using namespace chromlet;
  T2DEnvelopeDots rect;
  // Bounds and counts come first, since InitializeRectangular is given neither and has to find
  // them in the grid.
  rect.SetBounds(-1000, -1000, 1000, 1000);
  rect.SetNumberOfDotsRow(4);
  rect.SetNumberOfDotsCol(4);
  rect.InitializeRectangular(true);
  // Edits a copy of an inner dot of the 4 x 4 grid. The change reaches the grid only when the copy
  // is stored back below.
  TDotPoint d = rect.Dots[1][2];
  d.X += 150;
  d.Pinned = 1;
  d.Value = 40;
  rect.Dots[1][2] = d;
  std::ostringstream a;
  rect.SaveToStream(a);
  WriteSeed("DisplacementGridDots", "rectangular", a.str());
  T2DEnvelopeDots circ;
  circ.SetBounds(-500, -500, 500, 500);
  circ.SetNumberOfDotsRow(3);
  circ.SetNumberOfDotsCol(6);
  circ.InitializeCircular(true);
  std::ostringstream b;
  // This block is saved with a name, the first one without, so the corpus has both forms.
  circ.SaveToStream(b, u"circular");
  WriteSeed("DisplacementGridDots", "circular", b.str());
}


// Channel mixer presets from our writer: the identity and a mixed, brightened matrix.
void ChannelMixerPresetSeeds() {
  using namespace chromlet;
  TColorMatrix identity;
  const auto a = ChannelMixerPresetBytes(identity);
  // Built from a pair of iterators, so zero bytes in the preset stay part of the seed.
  WriteSeed("ChannelMixerPreset", "identity", std::string(a.begin(), a.end()));
  TColorMatrix mixed;
  // Taken three at a time, the numbers add up to 1.0, 1.3 and 1.1, so two groups brighten and one
  // keeps its sum. Two entries are negative.
  const double m[9] = {0.8, 0.3, -0.1, 0.1, 1.2, 0.0, -0.2, 0.25, 1.05};
  for (int i = 0; i < 9; ++i) mixed.M[i] = m[i];
  mixed.Offsets[1] = 0.05f;
  const auto b = ChannelMixerPresetBytes(mixed);
  WriteSeed("ChannelMixerPreset", "mixed", std::string(b.begin(), b.end()));
}

// Colour pairs as the chart tool hands them to the matching LUT.
void ColorPairSeeds() {
  using chromlet::fuzz::FuzzPair;
  std::vector<FuzzPair> chart;
  for (int i = 0; i < 24; ++i) {
    // 37, 11 and 5 share no factor with 24, so each channel visits the 24 steps in its own order
    // without repeating one. For i = 1 the colour is 13/24, 11/24, 5/24.
    const float r = float((i * 37) % 24) / 24, g = float((i * 11) % 24) / 24, b = float((i * 5) % 24) / 24;
    const bool grey = i >= 18;
    // The last six pairs are greys from 1/7 to 6/7, which leaves out pure black and white. Source
    // and destination are equal, so the greys ask for no change.
    const float v = float(i - 17) / 7;
    FuzzPair p{{grey ? v : r, grey ? v : g, grey ? v : b, 2},
               {grey ? v : 0.9f * r + 0.05f, grey ? v : g * g, grey ? v : 0.8f * b + 0.1f, 2}, grey};
    chart.push_back(p);
  }
  WriteSeed("ColorPairs", "chart24", chromlet::fuzz::EncodeColorPairs(0, 0, chart));
  // The second argument is a set of bits, here 2 and 4 together. The first differs between the
  // calls as well.
  WriteSeed("ColorPairs", "chart24-saturation-smooth", chromlet::fuzz::EncodeColorPairs(1, 2 | 4, chart));
  WriteSeed("ColorPairs", "chart24-interpolate", chromlet::fuzz::EncodeColorPairs(5, 1, chart));
  std::vector<FuzzPair> flat;
  // All sources share 0.5 as their second number, so they lie in one plane and say nothing about
  // the direction across it. All six also have the same destination.
  for (int i = 0; i < 6; ++i) flat.push_back({{float(i) / 6, 0.5f, float(i % 3) / 3, 1}, {0.2f, 0.3f, 0.4f, 1}, false});
  WriteSeed("ColorPairs", "coplanar", chromlet::fuzz::EncodeColorPairs(2, 0, flat));
  std::vector<FuzzPair> odd = chart;
  // Keeps the first eight pairs, which drops all the greys. The three edits below use indices
  // under 8 and rely on this size.
  odd.resize(8);
  odd[2].Source[0] = std::nanf("");
  odd[5].Destination[1] = 1e30f;
  // Two pairs with the same source and destination, which leaves a distance of zero between them.
  odd[6] = odd[4];
  WriteSeed("ColorPairs", "nan-huge-duplicate", chromlet::fuzz::EncodeColorPairs(3, 0, odd));
}

// Camera profiles from our writer: one with matrices only, one with every table.
void DNGCameraProfileSeeds() {
  using namespace chromlet;
  TDNGCameraProfile plain;
  plain.UniqueCameraModel = "Maker Model";
  plain.ProfileName = "Plain";
  plain.ColorMatrix1.Valid = plain.ColorMatrix2.Valid = plain.ForwardMatrix1.Valid = true;
  // 0, 4 and 8 are the diagonal of a 3 x 3 matrix kept as nine numbers in a row.
  for (int i : {0, 4, 8}) plain.ColorMatrix1.M[i] = plain.ColorMatrix2.M[i] = plain.ForwardMatrix1.M[i] = 1.0;
  plain.CalibrationIlluminant1 = 17;
  plain.CalibrationIlluminant2 = 21;
  const fs::path file = Scratch("profile.dcp");
  // TakeFile removes the scratch file, so the second profile can use the same path further down.
  if (plain.SaveToFile(UTF8ToWide(file.string()))) TakeFile("DNGCameraProfile", "plain.dcp", file);
  TDNGCameraProfile tables;
  tables.UniqueCameraModel = "Maker Model";
  tables.ProfileName = "Tables";
  tables.ProfileCopyright = "Chromlet";
  tables.ColorMatrix1 = plain.ColorMatrix1;
  tables.ForwardMatrix1 = plain.ForwardMatrix1;
  tables.HueSatMap1 = std::make_unique<TDNGHSVTable>(6, 3, 2);
  tables.HueSatMap1->SetIdentity();
  // Set after SetIdentity, which would overwrite it. The indices lie within the 6 x 3 x 2 table,
  // and the entry makes the first map differ from the second, which stays at identity.
  tables.HueSatMap1->Entry(2, 1, 1) = {12.0f, 1.1f, 0.9f};
  tables.HueSatMap2 = std::make_unique<TDNGHSVTable>(6, 3, 2);
  tables.HueSatMap2->SetIdentity();
  tables.LookTable = std::make_unique<TDNGHSVTable>(4, 2, 3);
  tables.LookTable->SetIdentity();
  tables.LookTableEncoding = 1;
  tables.ToneCurve = std::make_unique<TDNGHVTable>(9);
  tables.ToneCurve->SetACR3Default();
  tables.DefaultBlackRender = 1;
  // The offset is a fraction held in two numbers: -1 over 2, or -0.5.
  tables.BaselineExposureOffsetN = -1;
  tables.BaselineExposureOffsetD = 2;
  if (tables.SaveToFile(UTF8ToWide(file.string()))) TakeFile("DNGCameraProfile", "tables.dcp", file);
  // The import bakes the same two; a LookTable of 4 hues keeps its bake at 8 nodes a side.
  for (const char* name : {"plain.dcp", "tables.dcp"})
    WriteSeed("DCPImport", name, ReadAll(gRoot / "DNGCameraProfile" / name));
}

// Base profiles of the ICC export: an input profile of our own (a 5-point 'mft2' A2B0 with
// 256-entry shapers), Little CMS's sRGB (no A2B0) and its v4 Lab profile (an A2B0 of another type).
void IccBaseProfileSeeds() {
  using namespace chromlet;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  T3DLut lut;
  lut.SetSize(5);
  lut.SetDefault();
  const fs::path file = Scratch("base.icc");
  // The sRGB profile serves as the base for this export and must still be open, so it is closed
  // only later, by save.
  if (lut.SaveICC(UTF8ToWide(file.string()), 5, srgb, gkSRGB, cmsSigInputClass, false, false, u"", 1))
    TakeFile("IccBaseProfile", "input-mft2.icc", file);
  const auto save = [](cmsHPROFILE profile, const char* name) {
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
      std::string bytes(size, '\0');
      cmsSaveProfileToMem(profile, bytes.data(), &size);
      WriteSeed("IccBaseProfile", name, bytes);
    }
    if (profile) cmsCloseProfile(profile);
  };
  // save closes the handle, so srgb can't be used after this call.
  save(srgb, "srgb-matrix.icc");
  save(cmsCreateLab4Profile(nullptr), "lab-v4.icc");
}

// The compound parameters in both forms: each kind alone, and a section holding all five.
void CompoundParameterSeeds() {
  using namespace chromlet;
  TSectionPreset section{nullptr, nullptr, "RGBCurves", ""};
  auto* list = section.ParameterList.get();
  // This and the four constructors below are given the section and its list. That is how the
  // section saved at the end comes to hold all five parameters.
  auto* switches = new TControlledParameterSwitchesArray(&section, list, "TabSwitches", 7, false);
  switches->SetSwitch(2, true);
  auto* ranges = new TControlledParameterIntegerArray(&section, list, "Ranges", 3, 2);
  ranges->Values[1] = 420;
  auto* grid = new TControlledParameterGrid(&section, list, "RB", 3, 2, -1000, 1000, -1000, 1000);
  // As with the grid seeds, a copy of the dot is changed and then stored back. Index 1 is the last
  // one in the direction that has two dots.
  TDotPoint d = grid->Grid->Dots[1][1];
  d.X += 90;
  d.Pinned = 1;
  d.Value = 12;
  grid->Grid->Dots[1][1] = d;
  auto* wheel = new TControlledParameterColorWheel(&section, list, "Gain");
  wheel->Point = {-30, 45, 64};
  auto* curve = new TControlledParameterCurve(&section, list, "Master", 0);
  curve->Curve->AddDot(8192, 12000, 0);
  const std::pair<TControlledParameter*, const char*> kinds[] = {
      {switches, "switches"}, {ranges, "integers"}, {grid, "grid"}, {wheel, "wheel"}, {curve, "curve"}};
  for (auto [p, name] : kinds) {
    // Each kind is saved alone, as a record and as text, so the corpus has seeds for either form
    // that don't depend on the section around them.
    std::ostringstream out;
    p->SaveToStream(out);
    WriteSeed("CompoundParameter", std::string(name) + ".bin", out.str());
    WriteSeed("CompoundParameter", std::string(name) + ".xml", p->GetXML());
  }
  std::ostringstream out;
  section.SaveToStream(out);
  WriteSeed("CompoundParameter", "section.sec", out.str());
  WriteSeed("CompoundParameter", "section.xml", section.GetXML());
}


void ChartFileSeeds() {
  chromlet::TPatchgridTable table;
  chromlet::LoadChartReferenceTable(table, 0);
  const std::string colorChecker = table.PatchgridText("ColorChecker");
  WriteSeed("ChartFile", "colorchecker24.txt", colorChecker);
  // The form earlier versions wrote: no identifier, no NUMBER_OF_FIELDS.
  std::string earlier = colorChecker;
  // Each line must match the writer's text exactly, with its tab and CR LF. A line that isn't
  // found is left out of the change without an error.
  for (const std::string line : {"CGATS.17\r\n", "NUMBER_OF_FIELDS\t8\r\n"})
    if (const size_t at = earlier.find(line); at != std::string::npos) earlier.erase(at, line.size());
  WriteSeed("ChartFile", "colorchecker24-earlier.txt", earlier);
  table.Clear();
  table.Columns = 28;
  table.Rows = 3;
  // Must equal columns times rows, 28 x 3 = 84. With more than 26 columns, single letters run out
  // and the names need two.
  table.Alloc(84);
  table.FillCustom();
  table.Patches[5].Empty = true;
  WriteSeed("ChartFile", "custom28x3.txt", table.PatchgridText("two-letter columns"));
  std::string grey = "NUMBER_OF_SETS 6\nBEGIN_DATA_FORMAT\nSAMPLE_NAME LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n";
  // The names run from GS0 to GS5 and the lightness from 20 to 70. The six lines match the
  // NUMBER_OF_SETS written above.
  for (int i = 0; i < 6; ++i) grey += "GS" + std::to_string(i) + " " + std::to_string(20 + 10 * i) + " 0.1 -0.2\n";
  WriteSeed("ChartFile", "grey-zero-based.txt", grey + "END_DATA\n");
  // The CGATS layouts of other programs: rows lettered, names leading the lines; names quoted
  // in SAMPLE_LOC.
  std::string rows = "IT8.7/2\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                     "NUMBER_OF_SETS 12\nBEGIN_DATA\n";
  std::string quoted = "CTI3\nNUMBER_OF_FIELDS 5\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC LAB_L LAB_A LAB_B\n"
                       "END_DATA_FORMAT\nNUMBER_OF_SETS 12\nBEGIN_DATA\n";
  for (int i = 0; i < 12; ++i) {
    const std::string lab = " " + std::to_string(30 + 5 * i) + " " + std::to_string(i - 6) + " 2.5\n";
    // Four names to a letter: i = 0 gives A01, i = 4 gives B01 and i = 11 gives C04. The loop's 12
    // lines must agree with the count in both headers.
    rows += std::string(1, char('A' + i / 4)) + "0" + std::to_string(i % 4 + 1) + lab;
    quoted += std::to_string(i + 1) + " \"" + chromlet::PatchgridPatchName(i / 3, i % 3) + "\"" + lab;
  }
  WriteSeed("ChartFile", "rows-lettered.cie", rows + "END_DATA\n");
  WriteSeed("ChartFile", "quoted-loc.ti3", quoted + "END_DATA\n");
}
}  // namespace

// The two steps whose records carry a LUT: a small external LUT and the mask's selection.
void StepStreamSeeds() {
  using namespace chromlet;
  // Both steps are built with null for their two arguments, so their records are written without a
  // preset around them.
  TExternalLUT ext(nullptr, nullptr);
  ext.Blend->SetValue(0.6f);
  Graded(ext.ExternalLUT, 3);
  std::ostringstream a;
  ext.SaveToStream(a);
  WriteSeed("StepStream", "extlut.bin", a.str());
  TMaskAdjustments mask(nullptr, nullptr);
  mask.MaskType->SetValue(22);
  std::ostringstream b;
  mask.SaveToStream(b);
  WriteSeed("StepStream", "mask.bin", b.str());
}

// Image blocks of the plug-in link: a 288-byte header and the pixels of our own test images
// as bytes (TImage32, bottom row first as the plug-in writes), words (TImage64) and floats.
void PluginImageBlockSeeds() {
  using namespace chromlet;
  TImage32 image;
  image.Init();
  image.Alloc(4, 3);
  for (int i = 0; i < image.Size; ++i)
    image.Data[i] = {uint8_t(i * 20), uint8_t(200 - i * 9), uint8_t(i * 3), 255};
  TImage64 wide;
  wide.Init();
  wide.CopyFromImage32(image);
  const auto header = [&](int32_t bpp) {
    std::string h = Int32LE(0) + Int32LE(7) + Int32LE(0) + Int32LE(1) + Int32LE(0);
    h += std::string(256, '\0');
    // Five numbers, 256 zero bytes and three more numbers make 20 + 256 + 12 = 288 bytes.
    return h + Int32LE(bpp) + Int32LE(image.Width) + Int32LE(image.Height);
  };
  std::string bytes3 = header(3), bytes4 = header(4), words8 = header(8), floats12 = header(12);
  // Starts with the last row of the 4 x 3 image, pixels 8 to 11, and ends with pixels 0 to 3. All
  // four blocks are filled in this one pass, so they show the same picture.
  for (int y = image.Height - 1; y >= 0; --y)
    for (int x = 0; x < image.Width; ++x) {
      const TBGRAPixel32 p = image.Data[y * image.Width + x];
      bytes3 += {char(p.R), char(p.G), char(p.B)};
      bytes4 += {char(p.R), char(p.G), char(p.B), char(p.A)};
      const TRGBAPixel64 q = wide.Data[y * image.Width + x];
      // Copies the 8 bytes of the pixel as they lie in memory, unlike the byte forms above, which
      // name their channels.
      words8.append(reinterpret_cast<const char*>(&q), sizeof q);
      // Three floats of 4 bytes make the 12 bytes a pixel that the header states; the fourth
      // channel is dropped. Dividing by 65535 brings the words to 0 to 1.
      for (const uint16_t v : {q.R, q.G, q.B}) {
        const float f = float(v) / 65535.0f;
        floats12.append(reinterpret_cast<const char*>(&f), sizeof f);
      }
    }
  WriteSeed("PluginImageBlock", "bytes3", bytes3);
  WriteSeed("PluginImageBlock", "bytes4", bytes4);
  WriteSeed("PluginImageBlock", "words8", words8);
  WriteSeed("PluginImageBlock", "floats12", floats12);
  image.Dispose();
  wide.Dispose();
}

// MIDI input as length-prefixed messages: control changes on channels 1 and 16, a note-on, a
// clock byte and a system-exclusive run, packed by our own packer.
void MidiPackingSeeds() {
  const std::vector<std::vector<uint8_t>> messages = {
      {0xB0, 7, 1}, {0xBF, 21, 65}, {0xB3, 127, 64}, {0x90, 60, 100}, {0xF8}, {0xF0, 1, 2, 0xF7}};
  std::string seed;
  for (const auto& m : messages) {
    uint32_t packed = 0;
    // The packer only decides the length here, and the packed value isn't used. A refused message
    // gets length 4 and must hold at least 4 bytes, as the append below reads that many.
    const size_t n = chromlet::PackMidiMessage(m.data(), m.size(), packed) ? m.size() : 4;
    seed += char(n);
    seed.append(reinterpret_cast<const char*>(m.data()), n);
  }
  WriteSeed("MidiPacking", "messages", seed);
  // The same form by hand: a length byte of 3 and then one message of three bytes.
  WriteSeed("MidiPacking", "one", std::string("\x03\xB0\x07\x40", 4));
}

void ChromletPresetSeeds() {
  using namespace chromlet;
  TControllersArray array;
  TChromletPreset preset(&array);
  // Small grids, 27 nodes here and 8 for the mask, keep the preset within a few KB.
  preset.ExternalLUT->ExternalLUT.SetSizeIfChanged(3);
  preset.ExternalLUT->ExternalLUT.SetDefault();
  preset.Mask->Mask3D.SetSizeIfChanged(2);
  preset.Mask->Mask3D.SetDefault();
  preset.LogDecoder->CustomLog.SetSizeIfChanged(4);
  std::ostringstream full;
  preset.SavePresetToStream(full, true);
  WriteSeed("ChromletPreset", "v54", full.str());
  // Older versions take other paths through the reader and its upgrade rules.
  for (int32_t v : {45, 39, 20, 13, 8, 3}) {
    std::string old = full.str();
    // Overwrites the four version bytes at offsets 8 to 11, low byte first: 45 becomes 2D 00 00
    // 00. The rest stays as the present writer made it.
    for (int i = 0; i < 4; ++i) old[8 + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    // For 39 and below, the four bytes after the version are cut out, so what follows moves up
    // from offset 16 to 12. Of the versions listed, 45 alone keeps them.
    if (v <= 39) old.erase(12, 4);
    WriteSeed("ChromletPreset", "v" + std::to_string(v), old);
  }
  // The first third of the full preset, so the reader meets the end of the data in the middle.
  WriteSeed("ChromletPreset", "v54-short", full.str().substr(0, full.str().size() / 3));
  // Changes the preset itself, so the older form had to be saved before this.
  preset.ConvertToV2();
  std::ostringstream v2;
  preset.SaveV2PresetToStream(v2);
  WriteSeed("ChromletPreset", "v2", v2.str());
}

// Tag texts of whole presets: a new one, a graded one in the fixed wiring and the same as a free
// graph with a block moved.
void PresetTagTextSeeds() {
  using namespace chromlet;
  TControllersArray array;
  TChromletPreset preset(&array);
  WriteSeed("PresetTagText", "new.xml", preset.GetXML());
  preset.Basic->Exposure->SetValue(0.6f);
  preset.LogDecoder->InputLog->SetValue(1);
  preset.ChannelMixer->Enabled->SetValue(1);
  preset.Master->MasterSwitch->SetValue(1);
  preset.Mask->Enabled->SetValue(1);
  preset.CurvesEnabled->SetValue(1);
  TEnvelopeDots& red = *preset.Curves->Red->Curve;
  red.Count = 3;
  // The last dot moves up to index 2 before index 1 is overwritten. The other way round, the end
  // point would be lost.
  red.Dots[2] = red.Dots[1];
  red.Dots[1] = {8192, 11000};
  // The dots were written directly, so the curve has to work itself out again before it is used.
  red.Recalc();
  WriteSeed("PresetTagText", "graded.xml", preset.GetXML());
  preset.ConvertToV2();
  // Looks up both positions in the chain at the time of the move. This follows ConvertToV2, and
  // graded.xml was taken before, in the fixed wiring.
  preset.Chain->MoveBlock(preset.Chain->IndexOfEffect(preset.Curves), preset.Chain->IndexOfEffect(preset.Basic), 0);
  WriteSeed("PresetTagText", "free-graph.xml", preset.GetXML());
}

// Chains as the program writes them: empty, Input -> contrast -> A/B -> A/B, and a master step.
void EffectChainSeeds() {
  using namespace chromlet;
  TLUTEffectChain chain(nullptr);
  // Holds the chain by reference, so each call stores the chain as it stands at that moment, as a
  // stream and as text.
  const auto save = [&chain](const std::string& name) {
    std::ostringstream out;
    chain.SaveToStream(out);
    WriteSeed("EffectChain", name + ".chai", out.str());
    WriteSeed("EffectChain", name + ".xml", chain.GetXML());
  };
  save("empty");
  chain.InsertEffect(0, 0);
  // 999 lies far beyond the chain's length, so the caller needn't know the position for a block
  // that goes at the end.
  chain.InsertEffect(11, 999);
  chain.InsertEffect(7, 999);
  chain.InsertEffect(7, 999);
  save("two-ab");
  // Added to the chain that was just saved, so this seed still holds the blocks of the one before.
  chain.InsertEffect(15, 999);
  save("master");
}

// Needs exactly one argument, the corpus folder, and returns 2 without it. It returns 0 even when
// a writer refused a format, as the seed functions report nothing back.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
    return 2;
  }
  gRoot = argv[1];
  Base64Seeds();
  LutSeeds();
  LutTagSeeds();
  CompactSeeds();
  LutImageSeeds();
  IccLutSeeds();
  TextSeeds();
  HttpSeeds();
  StorageSeeds();
  ImageSeeds();
  RawSeeds(argv[0]);
  PatchgridSeeds();
  ControllerSeeds();
  CompoundParameterSeeds();
  DisplacementGridSeeds();
  ChannelMixerPresetSeeds();
  StepStreamSeeds();
  ColorPairSeeds();
  DNGCameraProfileSeeds();
  IccBaseProfileSeeds();
  PluginImageBlockSeeds();
  MidiPackingSeeds();
  ChartFileSeeds();
  ChromletPresetSeeds();
  PresetTagTextSeeds();
  EffectChainSeeds();
  return 0;
}
