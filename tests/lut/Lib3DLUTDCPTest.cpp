// DCP export and import of 3D LUTs, over hand-made profiles and the real ones of
// rawtherapee-data; the presets written beside the profile are read by lua5.4, xmllint and
// exiftool, the profile by exiftool.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>

#include "colour/LCMS2Utils.h"
#include "core/LogGamma.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"
#include "lut/dng_camera_profile.h"
#include "lut/dng_default.h"
#include "tests/lut/LutFormatsTestSupport.h"
#include "tests/lut/LutTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

namespace fs = std::filesystem;
using testing::LutFolder;
using testing::MessageCapture;

constexpr const char* kRawTherapeeProfiles = "/usr/share/rawtherapee/dcpprofiles";

// The first real profile with (or without) a LookTable; empty when the package is missing.
std::string RealProfile(bool withLookTable) {
  // An empty result tells the calling test to skip or to leave out its part with real profiles.
  if (!fs::is_directory(kRawTherapeeProfiles)) return {};
  std::vector<fs::path> files;
  for (const auto& f : fs::directory_iterator(kRawTherapeeProfiles))
    if (f.path().extension() == ".dcp") files.push_back(f.path());
  // The order of a directory listing is unspecified; sorting makes the choice of profile the same
  // on each run.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    TDNGCameraProfile p;
    // A file that fails to load is passed over, and each file gets a fresh profile object, so
    // nothing remains from the one before.
    if (p.LoadFromFile(f.string()) && bool(p.LookTable) == withLookTable) return f.string();
  }
  return {};
}

// Profiles go to "out" and presets to "presets", so a test can list each folder and state exactly
// what an export wrote.
class DCPExport : public LutFolder {
 protected:
  void SetUp() override {
    LutFolder::SetUp();
    fs::create_directories(Path("out"));
    fs::create_directories(Path("presets"));
  }
  // A small base profile: matrices only, no tone curve, no tables.
  std::string PlainBase(const std::string& model, const std::string& name = "base.dcp") {
    TDNGCameraProfile p;
    p.UniqueCameraModel = model;
    p.ProfileName = "Base";
    p.ColorMatrix1.Valid = p.ForwardMatrix1.Valid = true;
    // Elements 0, 4 and 8 are the diagonal of a 3 × 3 matrix, so both matrices become the
    // identity.
    for (int i : {0, 4, 8}) p.ColorMatrix1.M[i] = p.ForwardMatrix1.M[i] = 1.0;
    p.CalibrationIlluminant1 = 21;
    EXPECT_TRUE(p.SaveToFile(WPath(name)));
    return Path(name);
  }
  bool Export(T3DLut& lut, const std::string& base, int h, int s, int v, bool inheritTone, bool inheritLook,
              const std::string& output = "out/L.dcp") {
    // The profile's name is the output file's name without its extension: "out/L.dcp" gives "L". A
    // null working profile is passed throughout.
    return lut.Save3DLutDCP(UTF8ToWide(base), WPath(output), h, s, v, nullptr, false, inheritTone, inheritLook, true,
                            fs::path(output).stem().string(), WPath("presets"));
  }
  std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    // Only the folder's direct entries are listed, subfolders among them, and sorting lets the
    // tests compare with a fixed list.
    for (const auto& f : fs::directory_iterator(Path(folder))) names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Largest departure of the LookTable from (0, 1, 1).
void ExpectNearIdentity(const TDNGHSVTable& t, float hue, float scale) {
  float maxHue = 0, maxSat = 0, maxVal = 0;
  for (const auto& e : t.Entries) {
    maxHue = std::max(maxHue, std::fabs(e.HueShift));
    maxSat = std::max(maxSat, std::fabs(e.SatScale - 1));
    maxVal = std::max(maxVal, std::fabs(e.ValScale - 1));
  }
  EXPECT_LT(maxHue, hue);
  EXPECT_LT(maxSat, scale);
  EXPECT_LT(maxVal, scale);
}

TEST_F(DCPExport, IdentityOverAPlainBaseAndWhereTheFilesGo) {
  T3DLut lut;
  testing::MakeIdentity(lut, 17);
  const std::string base = PlainBase("Maker M");
  ASSERT_TRUE(Export(lut, base, 36, 16, 16, true, true));
  // The written file is not named as asked: the camera model of the base and a space are put
  // before "L.dcp". The presets keep the plain name.
  EXPECT_EQ(Files("out"), std::vector<std::string>{"Maker M L.dcp"});
  EXPECT_EQ(Files("presets"), (std::vector<std::string>{"L.lrtemplate", "L.xmp"}));
  TDNGCameraProfile p;
  ASSERT_TRUE(p.LoadFromFile(Path("out/Maker M L.dcp")));
  EXPECT_EQ(p.ProfileName, "L");
  EXPECT_EQ(p.ProfileCopyright, "Chromlet");
  EXPECT_EQ(p.UniqueCameraModel, "Maker M");
  EXPECT_EQ(p.LookTableEncoding, 1);
  ASSERT_TRUE(p.LookTable);
  // One entry for each cell of the table, 36 · 16 · 16 = 9216.
  EXPECT_EQ(p.LookTable->Entries.size(), 9216u);
  ExpectNearIdentity(*p.LookTable, 1.0f, 0.02f);
  // No tone curve in the base: the ACR3 default of 256 points, kept.
  ASSERT_TRUE(p.ToneCurve);
  ASSERT_EQ(p.ToneCurve->Count(), 256);
  EXPECT_NEAR(p.ToneCurve->Evaluate(0.25f), 0.52069f, 0.01f);

  // Without a presets folder they go beside the output file.
  ASSERT_TRUE(lut.Save3DLutDCP(UTF8ToWide(base), WPath("out/K.dcp"), 36, 16, 16, nullptr, false, false, false, false,
                               "K", u""));
  // The profile and presets named K join the earlier L profile in the same folder, which stays.
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"K.lrtemplate", "K.xmp", "Maker M K.dcp", "Maker M L.dcp"}));
  TDNGCameraProfile k;
  ASSERT_TRUE(k.LoadFromFile(Path("out/Maker M K.dcp")));
  EXPECT_NEAR(k.ToneCurve->Evaluate(0.25f), 0.25f, 0.01f) << "not inherited: the diagonal";
}

TEST_F(DCPExport, TheDefaultDivisionsAndTheExtremeHueWarning) {
  T3DLut lut;
  testing::MakeIdentity(lut, 9);
  const std::string base = PlainBase("Cam");
  ASSERT_TRUE(Export(lut, base, 180, 16, 64, false, false));
  TDNGCameraProfile p;
  ASSERT_TRUE(p.LoadFromFile(Path("out/Cam L.dcp")));
  // 180 hue, 16 saturation and 64 value divisions make 180 · 16 · 64 = 184320 entries.
  EXPECT_EQ(p.LookTable->Entries.size(), 184320u);
  EXPECT_EQ(p.LookTableDims[0], 180);

  // Red and cyan exchanged: a hue turn of half a circle meets its neighbour's.
  T3DLut swap;
  testing::MakeIdentity(swap, 9);
  // In the LUT's own RGB this sends hue h to 240 - h. The shift 240 - 2h is half a turn at hue 30,
  // and its sign flips between the neighbours on either side.
  for (int64_t i = 0; i < swap.NodeCount(); ++i) std::swap(swap.PlaneR[i], swap.PlaneB[i]);
  MessageCapture capture;
  // The extreme shifts give a warning only; the export still succeeds and writes the profile.
  ASSERT_TRUE(Export(swap, base, 36, 16, 16, false, false, "out/S.dcp"));
  EXPECT_TRUE(MessageCapture::Contains("Warning! Resulting profile has extreme hue shifts, that may cause image posterization"));
}

TEST_F(DCPExport, OverRealProfiles) {
  const std::string withLook = RealProfile(true), without = RealProfile(false);
  if (withLook.empty() || without.empty()) GTEST_SKIP() << "rawtherapee-data missing";
  T3DLut lut;
  testing::MakeIdentity(lut, 17);
  // No working profile: an sRGB one would clip the saturated colours of the LookTable's space.
  struct Case {
    const std::string* base;
    bool inheritLook;
  };
  // Either case should leave a table near the identity: the first base has no LookTable to
  // inherit, and the second has one that the export is told not to inherit.
  for (const Case c : {Case{&without, true}, Case{&withLook, false}}) {
    SCOPED_TRACE(*c.base);
    TDNGCameraProfile q;
    ASSERT_TRUE(q.LoadFromFile(*c.base));
    // The profile of the previous case is removed, so the load below cannot pick up an old file.
    for (const auto& f : Files("out")) fs::remove(Path("out/" + f));
    ASSERT_TRUE(lut.Save3DLutDCP(UTF8ToWide(*c.base), WPath("out/L.dcp"), 36, 16, 16, nullptr, false, true, c.inheritLook,
                                 true, "L", WPath("presets")));
    const std::string written = Path("out/" + q.UniqueCameraModel + " L.dcp");
    TDNGCameraProfile p;
    ASSERT_TRUE(p.LoadFromFile(written));
    ExpectNearIdentity(*p.LookTable, 1.5f, 0.03f);
    ASSERT_TRUE(p.ToneCurve);
    for (float x : {0.1f, 0.3f, 0.6f, 0.9f}) {
      // Inheriting from a base without a curve means inheriting the ACR3 default, so that is the
      // reference then.
      const float expected = q.ToneCurve ? q.ToneCurve->Evaluate(x) : dng_tone_curve_acr3_calc(x);
      EXPECT_NEAR(p.ToneCurve->Evaluate(x), expected, 0.01f) << x;
    }
    EXPECT_EQ(bool(p.HueSatMap1), bool(q.HueSatMap1));

    if (HaveTool("exiftool")) {
      const std::string out = Run("exiftool -a -G1 -s '" + written + "'");
      // The expected strings include exiftool's padding of the tag name and the line end, so the
      // value must match as a whole and not just begin with L.
      EXPECT_NE(out.find("ProfileName                     : L\n"), std::string::npos) << out;
      EXPECT_NE(out.find("UniqueCameraModel               : " + q.UniqueCameraModel + "\n"), std::string::npos) << out;
      EXPECT_NE(out.find("ProfileLookTableDims            : 36 16 16\n"), std::string::npos) << out;
      EXPECT_NE(out.find("ProfileCopyright                : Chromlet\n"), std::string::npos) << out;
    }
  }

  if (HaveTool("lua5.4")) {
    // The preset is a Lua program that sets the global s. Running it proves the syntax, and print
    // separates its values with tabs, hence the form of the expected line.
    const std::string script = "dofile('" + Path("presets/L.lrtemplate") +
                               "') local t = s.value.settings print(t.CameraProfile, #t.ToneCurvePV2012, s.title)";
    EXPECT_EQ(Run("lua5.4 -e \"" + script + "\" 2>&1"), "L\t4\tL\n");
  }
  if (HaveTool("xmllint")) {
    // With --noout xmllint prints nothing for well-formed XML; standard error is merged in, so a
    // complaint would make the output non-empty.
    EXPECT_EQ(Run("xmllint --noout '" + Path("presets/L.xmp") + "' 2>&1"), "");
  }
  if (HaveTool("exiftool")) {
    const std::string tags = Run("exiftool -s -XMP-crs:all '" + Path("presets/L.xmp") + "' 2>&1");
    EXPECT_NE(tags.find("CameraProfile                   : L\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("ToneCurvePV2012Red              : 0, 0, "), std::string::npos) << tags;
  }
}

TEST_F(DCPExport, CameraModelsCannotLeaveTheOutputFolder) {
  T3DLut lut;
  testing::MakeIdentity(lut, 9);
  fs::create_directories(Path("out/evil"));
  // Slashes and the line break become underscores, and so does the first dot of each pair:
  // "../evil/x", a line break and "name.." turn into "_._evil_x_name_.".
  const std::string base = PlainBase("../evil/x\nname..");
  ASSERT_TRUE(Export(lut, base, 36, 16, 16, false, false));
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"_._evil_x_name_. L.dcp", "evil"}));
  EXPECT_TRUE(Files("out/evil").empty());
  // The listing of the folder above would show a file that had climbed out of "out".
  EXPECT_EQ(Files(""), (std::vector<std::string>{"base.dcp", "out", "presets"}));
}

TEST_F(DCPExport, FailuresWriteNoProfile) {
  MessageCapture capture;
  T3DLut lut;
  testing::MakeIdentity(lut, 9);
  EXPECT_FALSE(Export(lut, Path("missing.dcp"), 36, 16, 16, false, false));
  EXPECT_TRUE(capture.Texts().empty()) << "an unreadable base has no message of its own";
  const std::string base = PlainBase("Cam");
  // One saturation division is too few for a table, and the export reports it instead of writing.
  EXPECT_FALSE(Export(lut, base, 36, 1, 16, false, false));
  EXPECT_TRUE(MessageCapture::Contains("Exception in T3DLut.Save3DLutDCP 1.1 " + Path("out/L.dcp")));
  T3DLut flat;
  // The third axis has 3 levels against 9 on the others, and the export takes only cubic LUTs.
  ASSERT_TRUE(flat.SetSize3(9, 9, 3));
  flat.SetDefault();
  // Both failures give the same text, so the first message must go before the second is looked
  // for.
  MessageCapture::Clear();
  EXPECT_FALSE(Export(flat, base, 36, 16, 16, false, false));
  EXPECT_TRUE(MessageCapture::Contains("Exception in T3DLut.Save3DLutDCP 1.1 " + Path("out/L.dcp")));
  // The folders are still empty after three failed exports, so neither a partial profile nor a
  // lone preset is left.
  EXPECT_TRUE(Files("out").empty());
  EXPECT_TRUE(Files("presets").empty());
}

// The fixture owns the linear ProPhoto profile: it is opened before each test, lent to the imports
// and closed afterwards, so the tests must not close it.
class DCPImport : public LutFolder {
 protected:
  void SetUp() override {
    LutFolder::SetUp();
    linear_ = CreateProPhotoRGBLinearProfile();
  }
  void TearDown() override {
    cmsCloseProfile(linear_);
    LutFolder::TearDown();
  }
  cmsHPROFILE linear_ = nullptr;
};

TEST_F(DCPImport, SizesFromTheTables) {
  struct Case {
    int h, s, v;
    int nodes;
  };
  // A profile without a table gives 33 nodes per axis, 36 hue divisions give 72 and 90 give 128.
  for (const Case c : {Case{0, 0, 0, 33}, Case{90, 30, 1, 128}, Case{36, 8, 8, 72}}) {
    SCOPED_TRACE(c.nodes);
    TDNGCameraProfile p;
    p.ProfileName = "Look";
    if (c.h) {
      p.LookTable = std::make_unique<TDNGHSVTable>(c.h, c.s, c.v);
      p.LookTable->SetIdentity();
    }
    T3DLut lut;
    double fm[9] = {};
    ASSERT_TRUE(lut.LoadFromDCPXML(p, true, fm, linear_));
    EXPECT_EQ(lut.NumLevels, c.nodes);
    EXPECT_EQ(WideToUTF8(lut.Name), "Look");
  }
}

TEST_F(DCPImport, TheACR3CurveAloneAndTheTables) {
  TDNGCameraProfile p;
  // A value set apart from the other elements, to be recognised in fm after the import.
  p.ForwardMatrix1.M[0] = 0.7;
  T3DLut lut;
  double fm[9] = {};
  ASSERT_TRUE(lut.LoadFromDCPXML(p, true, fm, linear_));
  ASSERT_EQ(lut.NumLevels, 33);
  // Red runs fastest, so the index is r + 33 · (g + 33 · b); level 8 of 0 to 32 is 0.25, and the
  // node is number 8984.
  const int64_t grey = 8 + 33 * (8 + 33 * 8);  // 0.25 on every axis
  EXPECT_NEAR(lut.PlaneR[grey], 0.52069f, 2e-3);
  EXPECT_NEAR(lut.PlaneB[grey], 0.52069f, 2e-3);
  EXPECT_EQ(fm[0], 0.7);

  // A hue shift of 30 degrees everywhere in HueSatMap1, applied only when asked.
  p.HueSatMap1 = std::make_unique<TDNGHSVTable>(6, 2, 1);
  p.HueSatMap1->SetIdentity();
  for (auto& e : p.HueSatMap1->Entries) e.HueShift = 30;
  p.ToneCurve = std::make_unique<TDNGHVTable>(2);
  // A straight curve takes the place of the ACR3 default, so the red node below shows the effect
  // of the hue table alone.
  p.ToneCurve->SetLinear();
  T3DLut shifted, plain;
  ASSERT_TRUE(shifted.LoadFromDCPXML(p, true, fm, linear_));
  ASSERT_TRUE(plain.LoadFromDCPXML(p, false, fm, linear_));
  const int64_t red = 32;  // (1, 0, 0)
  EXPECT_NEAR(plain.PlaneR[red], 1.0f, 2e-3);
  EXPECT_NEAR(plain.PlaneG[red], 0.0f, 2e-3);
  EXPECT_NEAR(shifted.PlaneR[red], 1.0f, 2e-3);
  EXPECT_NEAR(shifted.PlaneG[red], 0.5f, 2e-3) << "hue 30: green half way";

  MessageCapture capture;
  // The import cannot build its transform without a working profile and must fail with a message.
  EXPECT_FALSE(lut.LoadFromDCPXML(p, true, fm, nullptr));
  EXPECT_TRUE(MessageCapture::Contains("LoadFromDCPXML error: Failed to create transform to XYZ"));
}

TEST_F(DCPImport, FromStreams) {
  const std::string real = RealProfile(true);
  double fm[9] = {};
  T3DLut lut;
  {
    // A TIFF image is refused with one line.
    MessageCapture capture;
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end. The bytes after "II" are 2A 00, the little-endian 42 that the message shows as
    // 0000002A.
    std::istringstream junk(std::string("II*\0\x08\0\0\0\0\0", 10));
    EXPECT_FALSE(lut.LoadFromDCPStream(junk, u"junk.dcp", fm, linear_, true));
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error loading DNG, not a camera profile: MN: 0000002A"});
  }
  // The skip comes after the TIFF check, which therefore runs without the package too.
  if (real.empty()) GTEST_SKIP() << "rawtherapee-data missing";
  std::ifstream in(real, std::ios::binary);
  ASSERT_TRUE(lut.LoadFromDCPStream(in, u"real.dcp", fm, linear_, true));
  // The name comes from the argument and not from the profile's own name.
  EXPECT_EQ(lut.Name, u"real.dcp");
  EXPECT_GE(lut.NumLevels, 33);
  TDNGCameraProfile p;
  ASSERT_TRUE(p.LoadFromFile(real));
  EXPECT_EQ(fm[4], p.ForwardMatrix1.M[4]);
  // Black stays black, white stays bright, the grey axis rises.
  const int n = lut.NumLevels;
  EXPECT_NEAR(lut.PlaneG[0], 0.0f, 0.01f);
  float previous = -1;
  // With at least 33 levels the step n / 8 is 4 or more, so the loop advances; at 33 it visits
  // levels 0, 4, 8 up to 32 along the grey diagonal.
  for (int i = 0; i < n; i += n / 8) {
    const float g = lut.PlaneG[i + n * (i + n * i)];
    EXPECT_GT(g, previous);
    previous = g;
  }
}

// An RGB profile whose colorimetric tables are no sums of per-channel parts: XYZ from products
// of the channels, and a table of its own back.
cmsHPROFILE TableProfile() {
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigDisplayClass);
  cmsSetColorSpace(p, cmsSigRgbData);
  cmsSetPCS(p, cmsSigXYZData);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 3, 3);
  cmsStage* clut = cmsStageAllocCLutFloat(nullptr, 9, 3, 3, nullptr);
  cmsStageSampleCLutFloat(
      clut,
      [](const cmsFloat32Number in[], cmsFloat32Number out[], void*) -> cmsInt32Number {
        // The product breaks additivity: (1, 0, 0) gives 0.3 and (0, 1, 0) gives 0, yet (1, 1, 0)
        // gives 0.4. Summing the axes would therefore be wrong for this profile.
        out[0] = 0.3f * in[0] + 0.1f * in[0] * in[1] + 0.05f * in[2];
        out[1] = 0.2f * in[1] + 0.2f * in[0] * in[2];
        out[2] = 0.3f * in[2] * in[2] + 0.1f * in[1] * in[0];
        return 1;
      },
      nullptr, 0);
  // From here the pipeline owns the stage, and freeing the pipeline frees both; the profile keeps
  // its own copy of what is written as a tag.
  cmsPipelineInsertStage(a2b, cmsAT_BEGIN, clut);
  cmsWriteTag(p, cmsSigAToB0Tag, a2b);
  // The absolute colorimetric intent used by the tests reads the tables numbered 1, so writing
  // only number 0 would not be enough.
  cmsWriteTag(p, cmsSigAToB1Tag, a2b);
  cmsPipelineFree(a2b);
  cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 3);
  cmsStage* back = cmsStageAllocCLutFloat(nullptr, 9, 3, 3, nullptr);
  cmsStageSampleCLutFloat(
      back,
      [](const cmsFloat32Number in[], cmsFloat32Number out[], void*) -> cmsInt32Number {
        // The sampler feeds grid positions from 0 to 1, so the square roots never see a negative
        // number.
        out[0] = std::sqrt(in[0]) * (1 - 0.2f * in[1]);
        out[1] = std::sqrt(in[1]) + 0.1f * in[0] * in[2];
        out[2] = std::sqrt(in[2]);
        return 1;
      },
      nullptr, 0);
  cmsPipelineInsertStage(b2a, cmsAT_BEGIN, back);
  cmsWriteTag(p, cmsSigBToA0Tag, b2a);
  cmsWriteTag(p, cmsSigBToA1Tag, b2a);
  cmsPipelineFree(b2a);
  return p;
}

// The import's first step sums each node from the three axes when the working profile is a
// matrix-shaper, within a unit in the last place of single precision of the whole transform
// (and nearly always equal to it); a table-based profile takes the whole transform.
TEST(DCPImportSteps, GridNodesSummedFromTheAxes) {
  struct Case {
    const char* name;
    cmsHPROFILE profile;
    bool byAxes;
  };
  // The list holds open profiles, and the loop below closes each one at the end of its turn.
  std::vector<Case> cases = {{"sRGB", cmsCreate_sRGBProfile(), true},
                             {"AdobeRGB", CreateAdobeRGBProfile(), true},
                             {"ProPhoto", CreateProPhotoRGBProfile(), true},
                             {"Rec 709", CreateRec709Profile(), true},
                             {"table-based", TableProfile(), false}};
  // A profile file as it comes from disk (ICC version 2, D65 media white).
  if (cmsHPROFILE file = cmsOpenProfileFromFile("/usr/share/color/argyll/ref/sRGB.icm", "r"))
    cases.push_back({"Argyll sRGB.icm", file, true});
  TProfileHandle linear(CreateProPhotoRGBLinearProfile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTransformHandle toLinear(
        cmsCreateTransform(c.profile, TYPE_RGB_FLT, linear.get(), TYPE_RGB_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
    ASSERT_TRUE(toLinear);
    T3DLut lut;
    ASSERT_TRUE(lut.SetSize(65));
    lut.SetDefault();
    std::vector<float> nodes;
    // The result tells which way was taken, and the nodes are filled in both; a wrong choice for
    // the table-based profile would fail here as well as in the comparison.
    EXPECT_EQ(lutdetail::DCPGridToLinear(toLinear.get(), lut, nodes), c.byAxes);
    // The reference is interleaved as R G B per node, the layout of TYPE_RGB_FLT, and is then
    // transformed in place.
    std::vector<float> whole(3 * size_t(lut.NumPoints));
    for (size_t i = 0; i < size_t(lut.NumPoints); ++i) {
      whole[3 * i] = lut.PlaneR[i];
      whole[3 * i + 1] = lut.PlaneG[i];
      whole[3 * i + 2] = lut.PlaneB[i];
    }
    cmsDoTransform(toLinear.get(), whole.data(), whole.data(), static_cast<cmsUInt32Number>(lut.NumPoints));
    ASSERT_EQ(nodes.size(), whole.size());
    size_t equal = 0;
    float worst = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      equal += nodes[i] == whole[i];
      // The difference is absolute for values up to 1 and relative above, because the spacing of
      // single precision grows with the value.
      worst = std::max(worst, std::fabs(nodes[i] - whole[i]) / std::max(1.0f, std::fabs(whole[i])));
    }
    EXPECT_LE(worst, 1.2e-7f);  // one step of single precision at 1
    // There are 3 · 65³ = 823875 values, so a single unequal one already brings the share below
    // 0.999999: the table-based case has to match entirely.
    EXPECT_GT(double(equal) / double(whole.size()), c.byAxes ? 0.5 : 0.999999);
    cmsCloseProfile(c.profile);
  }
}

// The import's way back from linear ProPhoto: its gamma-1 curves swapped for an identity that
// needs no pow give the same values bit for bit, into matrix-shaper and table-based profiles,
// NaN, infinities, signed zeros, negative and large values included; other curves stay.
TEST(DCPImportSteps, LinearCurvesWithoutPowGiveTheSameBits) {
  TProfileHandle plain(CreateProPhotoRGBLinearProfile()), fast(CreateProPhotoRGBLinearProfile());
  lutdetail::UseLinearCurvesWithoutPow(fast.get());
  const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(fast.get(), cmsSigBlueTRCTag));
  ASSERT_NE(curve, nullptr);
  // This confirms that the curves were really replaced; otherwise the comparison below would set
  // two identical profiles against each other and prove nothing.
  EXPECT_EQ(cmsGetToneCurveParametricType(curve), 4);
  std::vector<float> input = {-0.0f, 0.0f, std::nanf(""), INFINITY, -INFINITY, 1e-30f, -1e-38f, 1.0f, 32766.0f,
                              32767.0f, 40000.0f, -3.0f};
  // The fixed seed repeats the same colours on each run, and the range from -0.5 to 1.6 reaches
  // past both ends of 0..1.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> spread(-0.5f, 1.6f);
  while (input.size() < 3 * 20000) input.push_back(spread(random));
  for (cmsHPROFILE out : {cmsCreate_sRGBProfile(), CreateAdobeRGBProfile(), TableProfile()}) {
    TTransformHandle a(cmsCreateTransform(plain.get(), TYPE_RGB_FLT, out, TYPE_RGB_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
    TTransformHandle b(cmsCreateTransform(fast.get(), TYPE_RGB_FLT, out, TYPE_RGB_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
    ASSERT_TRUE(a && b);
    std::vector<float> x = input, y = input;
    cmsDoTransform(a.get(), x.data(), x.data(), static_cast<cmsUInt32Number>(x.size() / 3));
    cmsDoTransform(b.get(), y.data(), y.data(), static_cast<cmsUInt32Number>(y.size() / 3));
    // Comparing bytes is stricter than ==, which holds -0 equal to 0 and would reject a NaN that
    // matches its twin.
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0);
    cmsCloseProfile(out);
  }
  TProfileHandle srgb(cmsCreate_sRGBProfile());
  lutdetail::UseLinearCurvesWithoutPow(srgb.get());
  const auto* kept = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), cmsSigRedTRCTag));
  ASSERT_NE(kept, nullptr);
  // The sRGB curve is no gamma of 1, so it must survive the call; its first parameter is still the
  // exponent 2.4.
  EXPECT_NEAR(cmsGetToneCurveParams(kept)[0], 2.4, 1e-9);
}

// Every profile of rawtherapee-data imported into sRGB: no dark node (each input channel at
// most 0.5) comes out with a channel at 0.999 or more. Saturation scaled past 1 by a table
// turned channels negative, and the tone curve gave 1 below its first point.
TEST(DCPImportReal, NoDarkNodeTurnsBright) {
  if (!fs::is_directory(kRawTherapeeProfiles)) GTEST_SKIP() << "rawtherapee-data missing";
  std::vector<fs::path> files;
  for (const auto& f : fs::directory_iterator(kRawTherapeeProfiles))
    if (f.path().extension() == ".dcp") files.push_back(f.path());
  std::sort(files.begin(), files.end());
  struct Result {
    bool loaded = false;
    int64_t bright = 0;
    std::string first;
  };
  // The vector has its full size before the threads start, and each thread writes only the element
  // of the file it took, so no lock is needed.
  std::vector<Result> results(files.size());
  std::atomic<size_t> next{0};
  // Each import bakes up to 128³ nodes, seconds apiece: the files are shared among threads,
  // each with its own working profile.
  auto work = [&] {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The atomic increment hands each index to one thread only, and a thread ends when its number
    // is past the last file.
    for (size_t i; (i = next++) < files.size();) {
      std::ifstream in(files[i], std::ios::binary);
      T3DLut lut;
      double fm[9] = {};
      Result& r = results[i];
      r.loaded = lut.LoadFromDCPStream(in, UTF8ToWide(files[i].filename().string()), fm, srgb, true);
      const int n = lut.NumLevels;
      // The test 2 · b <= n - 1 keeps levels up to 0.5 without division: with 33 levels b runs
      // from 0 to 16. A failed import skips the scan.
      for (int b = 0; r.loaded && 2 * b <= n - 1; ++b)
        for (int g = 0; 2 * g <= n - 1; ++g)
          for (int red = 0; 2 * red <= n - 1; ++red) {
            const int64_t k = red + int64_t(n) * (g + int64_t(n) * b);
            if (std::max({lut.PlaneR[k], lut.PlaneG[k], lut.PlaneB[k]}) < 0.999f) continue;
            // Each bright node is counted, but only the first is described, to keep the failure
            // message short.
            if (r.bright++ == 0) {
              char text[160];
              std::snprintf(text, sizeof text, "node (%d, %d, %d) of %d gives (%.3f, %.3f, %.3f)", red, g, b, n,
                            lut.PlaneR[k], lut.PlaneG[k], lut.PlaneB[k]);
              r.first = text;
            }
          }
    }
    cmsCloseProfile(srgb);
  };
  // hardware_concurrency may return 0 when the number is unknown; the lower limit then still gives
  // one thread.
  std::vector<std::thread> threads(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
  for (auto& t : threads) t = std::thread(work);
  // The results may be read only after the joins, when no thread writes to them any longer.
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(results[i].loaded) << files[i];
    EXPECT_EQ(results[i].bright, 0) << files[i].filename() << ": " << results[i].first;
  }
  // The loop above checks nothing when no file is found; the exact count rules out passing that
  // way.
  EXPECT_EQ(files.size(), 139u);
}

TEST(DCPCurves, GammaReExpressionOfCurvePoints) {
  TEnvelopeDots c;
  c.Count = 3;
  c.Dots[0] = {0, 0, 0};
  c.Dots[1] = {8192, 16384, 0};
  c.Dots[2] = {16384, 32768, 0};
  ProcessCurveGammaToLinear(c, gkSRGB);
  // X has 16384 for 1.0 and Y has 32768, so the middle dot is (0.5, 0.5). The linear value of 0.5
  // is about 0.214, which gives X = 3507 and Y = 7014.
  EXPECT_EQ(c.Dots[1].X, int32_t(std::nearbyint(GammaSRGBToLinear(0.5f) * 16384)));
  EXPECT_EQ(c.Dots[1].Y, int32_t(std::nearbyint(GammaSRGBToLinear(0.5f) * 32768)));
  EXPECT_EQ(c.Dots[2].X, 16384);
  EXPECT_FALSE(c.Calculated);
  ProcessCurveGammaChangeGammaProfile(c, gkLinear, gkSRGB);
  // The way back starts from rounded integers, so a difference of one unit is allowed.
  EXPECT_NEAR(c.Dots[1].X, 8192, 1);
  EXPECT_NEAR(c.Dots[1].Y, 16384, 1);
  EXPECT_EQ(c.Dots[0].Y, 0);
}

}  // namespace
}  // namespace chromlet
