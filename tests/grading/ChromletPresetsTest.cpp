/*
 * Exercises how a preset is built, wired, saved and loaded, in the binary "CHRP" and "CHP2" forms
 * and as tag text. Most tests shape a preset, turn it into bytes through the small writers at the
 * top, load those bytes into the same or another preset and compare values, wiring or a second
 * save. Files of older versions are put together here from the current block writers, with blocks
 * left out by version number, and cut files are made by taking a prefix of a whole one. A preset
 * works on a controllers array declared before it, so the array outlives it. Tests that need bytes
 * from the Python script skip when none were loaded.
 */
#include "grading/ChromletPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "PythonFixtures.h"
#include "core/DebugLog.h"
#include "core/UnicodeText.h"
#include "grading/Controller.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/models/EnvGraphDots.h"
#include "grading/LUTProcessing_2DCurves.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_Basic.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_LogEncoder.h"
#include "grading/LUTProcessing_Masks.h"
#include "grading/LUTProcessing_Master.h"
#include "grading/LUTProcessing_Clipping.h"
#include "grading/LUTProcessing_FilmCurve.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "grading/LUTProcessing_Volume.h"
#include "lut/Lib3DLUT.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

// The function-local static runs the script once, at the first call, and later callers share the
// same map by reference. An empty map is what REQUIRE_FIXTURES takes as a missing python3.
const std::map<std::string, std::string>& Fixtures() {
  static const auto fixtures = testing::LoadPythonFixtures("make_presets.py");
  return fixtures;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test go on to Fixtures().at(), which throws on an empty map.
#define REQUIRE_FIXTURES() \
  if (Fixtures().empty()) GTEST_SKIP() << "python3 missing"

// The smallest controller that can hold a value. The plain and the silent setter both store it, so
// a test can read what a load wrote whichever of the two the load used.
struct TValueControl : TController {
  float valueS = 0.0f;
  std::string GetName() const override { return "value"; }
  std::string GetText() const override { return ""; }
  std::string ClassName() const override { return "TValueControl"; }
  float GetControllerValueS() override { return valueS; }
  void SetControllerValueS(float v) override { valueS = v; }
  void SetControllerValueSSilent(float v) override { valueS = v; }
};

std::string Saved(TChromletPreset& preset) {
  std::ostringstream out;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a string. After a failure the bytes written so far are still returned.
  EXPECT_TRUE(preset.SavePresetToStream(out, false));
  return out.str();
}

std::string GridBytes(const T2DEnvelopeDots& grid) {
  std::ostringstream out;
  grid.SaveToStream(out);
  return out.str();
}

void PutInt(std::string& s, int32_t v) {
  // Lowest byte first, whatever the machine's own order: 54 gives 36 00 00 00 in hex. The cast to
  // unsigned keeps the shift free of sign bits for negative values.
  for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

// A version-v file that ends after the "Highlights" grid: the later blocks take their defaults.
std::string ShortFile(TChromletPreset& preset, int32_t v) {
  // The header is the mark, a zero and the version, and from version 40 on one more zero: 12 bytes
  // for version 39, 16 for version 40.
  std::string s = "CHRP";
  PutInt(s, 0);
  PutInt(s, v);
  if (v > 39) PutInt(s, 0);
  std::ostringstream ctrv;
  // The controllers' values are taken at the moment of the call, so a test that wants a certain
  // value in the file must set it before calling ShortFile.
  preset.ControllersArray->SaveControllerValues(ctrv);
  return s + ctrv.str() + GridBytes(*preset.ABGrid->Highlights->Grid);
}


std::string CurveBytes(const TControlledParameterCurve* c) {
  std::ostringstream out;
  c->Curve->SaveToStream(out);
  return out.str();
}

// A whole file of an older version, laid out as that version had it, from our block writers.
std::string OldFile(TChromletPreset& p, int32_t v) {
  // Blocks follow one another without a table of contents, so the order here and the version tests
  // below must match the reader exactly. For version 13 this leaves out the saturation and
  // luma/saturation curves, mask curves 2 and 3 and the decoder's colour, but keeps the 2D,
  // volume, mixer and C/L grids, mask curve 1, the reference colour and the external LUT.
  std::string s = ShortFile(p, v) + GridBytes(*p.ABGrid->Shadows->Grid) + CurveBytes(p.ModelCurves->Luminance) +
                  CurveBytes(p.ModelCurves->SatLuma);
  if (v >= 24) s += CurveBytes(p.ModelCurves->Saturation);
  if (v >= 31) s += CurveBytes(p.ModelCurves->LumaSat);
  for (auto* c : {p.Curves->Master, p.Curves->Red, p.Curves->Green, p.Curves->Blue}) s += CurveBytes(c);
  if (v >= 4)
    for (auto* g : {p.Curves2D->RG, p.Curves2D->RB, p.Curves2D->GB}) s += GridBytes(*g->Grid);
  if (v > 4) s += GridBytes(*p.Volume->VolumeGrid->Grid);
  if (v > 6) s += GridBytes(*p.ChannelMixer->ChannelMixerGrid->Grid);
  if (v >= 9) s += GridBytes(*p.CLGrid->AL->Grid) + GridBytes(*p.CLGrid->BL->Grid);
  if (v > 9) s += CurveBytes(p.Mask->Curve1);
  if (v > 14) s += CurveBytes(p.Mask->Curve2) + CurveBytes(p.Mask->Curve3);
  // The reference colour came with the first mask curve but sits behind all three of them, which
  // is why the test for version 9 is repeated instead of being joined with the one above.
  if (v > 9) PutInt(s, p.Mask->ReferenceColor->Value());
  if (v > 18) PutInt(s, p.LogDecoder->MaxColor->Value());
  // The external LUT is the last block written here. The mask's LUT and the custom log, which
  // FileBlocks puts behind it for version 54, are not part of these older files.
  if (v >= 12) {
    std::ostringstream lut;
    p.ExternalLUT->ExternalLUT.SaveToStream(lut, false);
    s += lut.str();
  }
  return s;
}

// The name test.chp matters: the tests of cut files expect it in the message. The version read is
// dropped, so tests that check it call LoadPresetFromStream themselves.
bool Load(TChromletPreset& preset, const std::string& bytes, bool keepMask = false) {
  std::istringstream in(bytes);
  int32_t version = -1;
  return preset.LoadPresetFromStream(in, u"test.chp", keepMask, version);
}

TEST(ChromletPreset, NewPresetHoldsEveryStepInTheFixedOrder) {
  TControllersArray array;
  TChromletPreset preset(&array);
  // Effect types by position in the chain. Position and type are different numbers: type 15 stands
  // last, at position 17, while position 15 holds type 16.
  const int32_t order[] = {0, 2, 1, 5, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 15};
  ASSERT_EQ(preset.Chain->BlockCount(), 18);
  for (int32_t i = 0; i < 18; ++i) EXPECT_EQ(preset.Chain->GetEffect(i)->EffectType, order[i]) << i;
  EXPECT_EQ(preset.Mode, 1);
  EXPECT_EQ(preset.InputStep, preset.Chain->GetEffect(0));
  EXPECT_EQ(static_cast<void*>(preset.Master), static_cast<void*>(preset.Chain->GetEffect(17)));
  EXPECT_EQ(preset.Chain->OutputBlock, 17);
  EXPECT_NE(preset.Mask, nullptr);
  EXPECT_NE(preset.ExternalLUT, nullptr);
  EXPECT_EQ(preset.ColorModelParameter->Value(), 10);
  EXPECT_EQ(preset.TabSwitches->Switches.size(), 7u);

  // Building the version-1 form again on a finished preset must not register the preset-level
  // parameters twice. The loop therefore counts the matches for a name instead of stopping at the
  // first, and a duplicate would show as 2.
  preset.CreateV1Preset();
  for (const char* name : {"TabSwitches", "ExternalLUTPosition", "ColorModel", "HueTwist", "MaskDestination",
                           "CurvesEnabled"}) {
    int count = 0;
    for (int i = 0; i < preset.ParameterCount(); ++i) count += preset.GetParameter(i)->Name == name;
    EXPECT_EQ(count, 1) << name;
  }
  EXPECT_EQ(preset.ParameterCount(), 7);  // the chain and the six

  // The typed pointers are looked up again after the chain has changed. With no block of the type
  // left, Master must become null and not keep the address of the deleted block.
  preset.Chain->DeleteEffect(17);  // no Master any more
  preset.FindStepsByType();
  EXPECT_EQ(preset.Master, nullptr);

  // A second A/B grid, selected: the typed reference stays on the first.
  TControllersArray otherArray;
  TChromletPreset other(&otherArray);
  other.ConvertToV2();
  TLUTProcessingUnit* first = other.ABGrid;
  // Position 999 lies far past the end, and the next line relies on the new block having become
  // the last one.
  other.Chain->InsertEffect(7, 999);
  other.Chain->ActiveBlock = other.Chain->BlockCount() - 1;
  other.FindStepsByType();
  EXPECT_EQ(other.ABGrid, first);
}

int32_t Index(const TChromletPreset& p, const TControlledParameter* step) { return p.Chain->IndexOfEffect(step); }
// Gives a reference into the chain's own Blocks, good only until blocks are added, removed or
// moved, so the tests fetch it again after a change. The step must be in the chain: a negative
// index would turn into a huge subscript.
const TLUTEffectBlock& BlockOf(const TChromletPreset& p, const TControlledParameter* step) {
  return p.Chain->Blocks[static_cast<size_t>(Index(p, step))];
}

// Input1 to Input3 hold positions in the chain, and 0 is the Input block. The test checks the
// default wiring, then the wiring with the external LUT moved to the mask, then what conversion to
// version 2 changes.
TEST(ChromletPreset, FixedWiring) {
  TControllersArray array;
  TChromletPreset preset(&array);
  // Input -> Ext. LUT -> Log Decoder ... RGB Curves -> Curves 2D -> Mask -> Master.
  EXPECT_EQ(BlockOf(preset, preset.ExternalLUT).Input1, 0);
  EXPECT_EQ(BlockOf(preset, preset.LogDecoder).Input1, Index(preset, preset.ExternalLUT));
  EXPECT_EQ(BlockOf(preset, preset.Master).Input1, Index(preset, preset.Mask));
  const TLUTEffectBlock& mask = BlockOf(preset, preset.Mask);
  EXPECT_EQ(mask.Input1, Index(preset, preset.Curves2D));
  EXPECT_EQ(mask.Input2, 0);
  EXPECT_EQ(mask.Input3, 0);
  EXPECT_EQ(mask.Height, 2);
  int32_t walked = 0;
  // Follows Input1 from the output back to Input. Positions do not simply fall along the way: the
  // log decoder at 1 reads the external LUT at 15, which reads 0. A block left out of the path
  // would give a count below 17.
  for (int32_t k = preset.Chain->OutputBlock; k > 0; k = preset.Chain->Blocks[static_cast<size_t>(k)].Input1) ++walked;
  EXPECT_EQ(walked, 18 - 1);  // every block but Input lies on the main path
  EXPECT_TRUE(BlockOf(preset, preset.Clipping).AlwaysHidden);
  EXPECT_TRUE(BlockOf(preset, preset.FilmCurve).HideWhenInactive);

  // Position 5 takes the external LUT off the main path: the log decoder now reads Input directly,
  // and the LUT, itself fed from Input, goes to the mask's second input. The checks come after
  // UpdateChain, which carries the new setting into the wiring.
  preset.ExternalLUTPosition->SetValue(5);
  preset.UpdateChain();
  EXPECT_EQ(BlockOf(preset, preset.LogDecoder).Input1, 0);
  EXPECT_EQ(BlockOf(preset, preset.Mask).Input2, Index(preset, preset.ExternalLUT));
  EXPECT_EQ(BlockOf(preset, preset.ExternalLUT).Input1, 0);

  preset.ConvertToV2();
  EXPECT_EQ(preset.Mode, 2);
  EXPECT_FALSE(BlockOf(preset, preset.Clipping).AlwaysHidden);
  EXPECT_EQ(preset.Chain->ActiveBlock, Index(preset, preset.ABGrid));
}

TEST(ChromletPreset, VersionTwoForm) {
  TControllersArray array;
  TChromletPreset preset(&array);
  preset.ConvertToV2();
  preset.ABGrid->Brightness->SetValue(0.3f);
  std::ostringstream out;
  ASSERT_TRUE(preset.SaveV2PresetToStream(out));
  const std::string bytes = out.str();
  ASSERT_GT(bytes.size(), 20u);
  // The length 16 must be given, since a string built from the literal alone would stop at the
  // first zero byte, after "CHP2". The bytes are the mark, a zero, the version 54 (36 in hex) and
  // another zero, and the chain's record starts right behind them.
  EXPECT_EQ(bytes.substr(0, 16), std::string("CHP2\0\0\0\0\x36\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(bytes.substr(16, 4), "Chai");

  // Into a mode-1 preset: the preset-level parameters stay as they were.
  TControllersArray otherArray;
  TChromletPreset other(&otherArray);
  other.MaskDestination->SetValue(3);
  other.HueTwist->SetValue(0.125f);
  std::istringstream in(bytes);
  int32_t version = 0;
  ASSERT_TRUE(other.LoadV2PresetFromStream(in, u"v2.chp", false, version));
  EXPECT_EQ(version, 54);
  EXPECT_EQ(other.MaskDestination->Value(), 3);
  EXPECT_FLOAT_EQ(other.HueTwist->Value(), 0.125f);
  ASSERT_NE(other.ABGrid, nullptr);
  EXPECT_FLOAT_EQ(other.ABGrid->Brightness->Value(), 0.3f);
  std::ostringstream again;
  ASSERT_TRUE(other.SaveV2PresetToStream(again));
  // The bytes match although HueTwist and MaskDestination differ between the two presets, which
  // shows that the version-2 form carries neither of them.
  EXPECT_EQ(again.str(), bytes);

  // Sixteen bytes, as long as a real header, so the refusal comes from the version-1 mark and not
  // from a short read.
  std::istringstream wrong("CHRPxxxxxxxxxxxx");
  EXPECT_FALSE(other.LoadV2PresetFromStream(wrong, u"v2.chp", false, version));
  std::istringstream empty("");
  EXPECT_FALSE(other.LoadV2PresetFromStream(empty, u"v2.chp", false, version));
}

TEST(ChromletPreset, WriterFollowsTheTable) {
  REQUIRE_FIXTURES();
  TControllersArray array;
  TChromletPreset preset(&array);
  // Two colours with different bytes in each place, so swapped integers or a wrong byte order
  // would show in the comparison with the fixture.
  preset.Mask->ReferenceColor->SetValue(0x00123456);
  preset.LogDecoder->MaxColor->SetValue(0x00ABCDEF);
  const std::string bytes = Saved(preset);
  const std::string& head = Fixtures().at("head54");
  ASSERT_GT(bytes.size(), head.size());
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.substr(head.size(), 4), "DGRD");
  // The two integers sit right before the external LUT's record.
  const size_t lut = bytes.find("3DLB");
  ASSERT_NE(lut, std::string::npos);
  EXPECT_EQ(bytes.substr(lut - 8, 8), Fixtures().at("tail_ints"));
}

TEST(ChromletPreset, SaveLoadSaveGivesIdenticalBytes) {
  TControllersArray array;
  TChromletPreset preset(&array);
  {
    // A grid dot, a curve dot, a colour and a LUT are moved away from their defaults. Otherwise a
    // load that ignored the file would still save the same bytes from a new preset.
    T2DEnvelopeDots& grid = *preset.Volume->VolumeGrid->Grid;
    TDotPoint d = grid.Dots[0][0];
    d.Value = 37;
    d.X += 11;
    grid.Dots[0][0] = d;
    TEnvelopeDots& curve = *preset.ModelCurves->Luminance->Curve;
    curve.Dots[1].Y = 30000;
    // Dots were written directly, so the curve is recalculated before it is used or saved.
    curve.Recalc();
    preset.Mask->ReferenceColor->SetValue(0x00102030);
    preset.ExternalLUT->ExternalLUT.SetSizeIfChanged(5);
    preset.ExternalLUT->ExternalLUT.SetDefault();
  }
  const std::string first = Saved(preset);
  TControllersArray array2;
  TChromletPreset loaded(&array2);
  int lutEvents = 0;
  loaded.OnLutLoaded = [&](TChromletPreset*, int32_t) { ++lutEvents; };
  std::istringstream in(first);
  int32_t version = 0;
  ASSERT_TRUE(loaded.LoadPresetFromStream(in, u"a.chp", false, version));
  EXPECT_EQ(version, 54);
  // One load must raise the event once, not once for every LUT record in the file.
  EXPECT_EQ(lutEvents, 1);
  EXPECT_EQ(loaded.Mask->ReferenceColor->Value(), 0x00102030);
  const std::string second = Saved(loaded);

  const std::string dir = ::testing::TempDir();
  // The unnamed streams are closed at the end of their statements, so both files are complete on
  // disk before cmp reads them. The two files stay in the temporary directory afterwards.
  std::ofstream(dir + "first.chp", std::ios::binary) << first;
  std::ofstream(dir + "second.chp", std::ios::binary) << second;
  EXPECT_EQ(std::system(("cmp -s '" + dir + "first.chp' '" + dir + "second.chp'").c_str()), 0);
}

TEST(ChromletPreset, FileEndingAfterHighlightsTakesTheDefaults) {
  TControllersArray array;
  TChromletPreset preset(&array);
  const std::string bytes = ShortFile(preset, 54);
  // The settings are changed after the file was made, so it is the load that must bring them back
  // to 0. The shadows grid, also missing from the file, is handled differently: its edited dot
  // must survive.
  preset.ExternalLUT->ExtLUTSwitch->SetValue(1);
  preset.ExternalLUTPosition->SetValue(3);
  preset.MaskDestination->SetValue(4);
  TDotPoint d = preset.ABGrid->Shadows->Grid->Dots[0][0];
  d.Value = 55;
  preset.ABGrid->Shadows->Grid->Dots[0][0] = d;
  const std::string shadows = GridBytes(*preset.ABGrid->Shadows->Grid);
  EXPECT_TRUE(Load(preset, bytes));
  EXPECT_EQ(preset.ExternalLUT->ExtLUTSwitch->Value(), 0);
  EXPECT_EQ(preset.ExternalLUTPosition->Value(), 0);
  EXPECT_EQ(preset.MaskDestination->Value(), 0);
  EXPECT_EQ(GridBytes(*preset.ABGrid->Shadows->Grid), shadows);

  // Ending between later blocks is the same; ending inside one is a failure.
  std::string upToMixer = ShortFile(preset, 54) + shadows;
  for (auto* c : {preset.ModelCurves->Luminance, preset.ModelCurves->SatLuma, preset.ModelCurves->Saturation,
                  preset.ModelCurves->LumaSat, preset.Curves->Master, preset.Curves->Red, preset.Curves->Green,
                  preset.Curves->Blue})
    upToMixer += CurveBytes(c);
  for (auto* g : {preset.Curves2D->RG, preset.Curves2D->RB, preset.Curves2D->GB, preset.Volume->VolumeGrid,
                  preset.ChannelMixer->ChannelMixerGrid})
    upToMixer += GridBytes(*g->Grid);
  // The load before has set the switch back to 0, so it is turned on again to make the next check
  // mean something.
  preset.ExternalLUT->ExtLUTSwitch->SetValue(1);
  EXPECT_TRUE(Load(preset, upToMixer));
  EXPECT_EQ(preset.ExternalLUT->ExtLUTSwitch->Value(), 0);
  EXPECT_FALSE(Load(preset, upToMixer.substr(0, upToMixer.size() - 5)));
}

TEST(ChromletPreset, RefusedStreamsAndTheKeepMask) {
  REQUIRE_FIXTURES();
  TControllersArray array;
  TChromletPreset preset(&array);
  {
    std::istringstream in("CHP2xxxxxxxxxxxx");
    int32_t version = 0;
    EXPECT_FALSE(preset.LoadPresetFromStream(in, u"b.chp", false, version));
    // A stream with the other form's mark is handed back at its start, so the same stream can go
    // on to the version-2 loader. The check also needs the stream in a good state, since tellg
    // gives -1 after a failure.
    EXPECT_EQ(in.tellg(), 0);
  }
  EXPECT_FALSE(Load(preset, ""));
  // A failed load with the keep-mask flag releases the mask for the next load.
  EXPECT_FALSE(Load(preset, Fixtures().at("bad_ctrv"), true));
  // The keep-mask flag works by isolating the mask's parameters during the load. If the early
  // return left them isolated, a later load without the flag would pass over them.
  EXPECT_FALSE(preset.Mask->MaskType->Isolate);
  EXPECT_FALSE(preset.Mask->Curve1->Isolate);
  EXPECT_FALSE(preset.TabSwitches->Switches[6]);  // a refused file leaves the preset as it was

  // With the flag the mask's reference colour and LUT stay; without it they are read.
  TControllersArray otherArray;
  TChromletPreset other(&otherArray);
  other.Mask->ReferenceColor->SetValue(0x00445566);
  other.Mask->Mask3D.SetSizeIfChanged(3);
  other.Mask->Mask3D.SetDefault();
  const std::string file = Saved(other);
  // The value 7 and the size of 3 levels tell the two presets apart: with the flag the 7 stays and
  // the mask LUT does not take 3 levels, and without it both come from the file.
  preset.Mask->ReferenceColor->SetValue(7);
  ASSERT_TRUE(Load(preset, file, true));
  EXPECT_EQ(preset.Mask->ReferenceColor->Value(), 7);
  EXPECT_NE(preset.Mask->Mask3D.NumLevels, 3);
  EXPECT_FALSE(preset.Mask->ReferenceColor->Isolate);
  ASSERT_TRUE(Load(preset, file, false));
  EXPECT_EQ(preset.Mask->ReferenceColor->Value(), 0x00445566);
  EXPECT_EQ(preset.Mask->Mask3D.NumLevels, 3);
}

// What a load may change, as text: the tag text of the whole preset and both binary forms.
std::string Fingerprint(TChromletPreset& preset) {
  // No single form is enough, as the version-2 one leaves out preset-level parameters such as
  // HueTwist. The mode is added so that a refused version-2 file which had already switched the
  // preset would be noticed.
  std::ostringstream v2;
  EXPECT_TRUE(preset.SaveV2PresetToStream(v2));
  return preset.GetXML() + Saved(preset) + v2.str() + std::to_string(preset.Mode);
}

// Every block of a version-1 file differs from the preset it is loaded into.
void GradeEveryBlock(TChromletPreset& p) {
  for (T2DEnvelopeDots* grid : {p.ABGrid->Highlights->Grid.get(), p.ABGrid->Shadows->Grid.get(), p.Curves2D->RG->Grid.get(),
                                p.Volume->VolumeGrid->Grid.get(), p.ChannelMixer->ChannelMixerGrid->Grid.get(),
                                p.CLGrid->BL->Grid.get()}) {
    // Values are changed relative to what they are, here and for the curves, so the result differs
    // from the default without the default being known.
    TDotPoint d = grid->Dots[0][0];
    d.Value += 17;
    grid->Dots[0][0] = d;
  }
  for (auto* c : {p.ModelCurves->Luminance, p.Curves->Green, p.Mask->Curve2}) {
    TEnvelopeDots& curve = *c->Curve;
    curve.Dots[curve.Count - 1].Y -= 1000;
    curve.Recalc();
  }
  p.Mask->ReferenceColor->SetValue(0x123456);
  p.LogDecoder->MaxColor->SetValue(0xE0E0F0);
  // Two levels make 8 nodes, so index 3 is within the plane. The value is written after the resize
  // and SetDefault so that neither can replace it.
  p.ExternalLUT->ExternalLUT.SetSizeIfChanged(2);
  p.ExternalLUT->ExternalLUT.SetDefault();
  p.ExternalLUT->ExternalLUT.PlaneG[3] = 0.5f;
  p.LogDecoder->CustomLog.SetSize(4);
}

// The blocks of the version-1 file of p, in file order, as the writer lays them out.
std::vector<std::string> FileBlocks(TChromletPreset& p) {
  // The result has 27 entries, and joined together they must equal what Saved gives. A change to
  // the writer's order or to the version number has to be made here too.
  std::string head = "CHRP";
  for (const int32_t v : {0, 54, 0}) PutInt(head, v);
  std::ostringstream ctrv;
  p.ControllersArray->SaveControllerValues(ctrv);
  std::vector<std::string> blocks{head, ctrv.str(), GridBytes(*p.ABGrid->Highlights->Grid),
                                  GridBytes(*p.ABGrid->Shadows->Grid)};
  for (auto* c : {p.ModelCurves->Luminance, p.ModelCurves->SatLuma, p.ModelCurves->Saturation, p.ModelCurves->LumaSat,
                  p.Curves->Master, p.Curves->Red, p.Curves->Green, p.Curves->Blue})
    blocks.push_back(CurveBytes(c));
  for (auto* g : {p.Curves2D->RG, p.Curves2D->RB, p.Curves2D->GB, p.Volume->VolumeGrid, p.ChannelMixer->ChannelMixerGrid,
                  p.CLGrid->AL, p.CLGrid->BL})
    blocks.push_back(GridBytes(*g->Grid));
  for (auto* c : {p.Mask->Curve1, p.Mask->Curve2, p.Mask->Curve3}) blocks.push_back(CurveBytes(c));
  for (const int32_t v : {p.Mask->ReferenceColor->Value(), p.LogDecoder->MaxColor->Value()}) {
    // The two colours are separate blocks because a file may end between them.
    std::string s;
    PutInt(s, v);
    blocks.push_back(s);
  }
  std::ostringstream ext, mask, log;
  p.ExternalLUT->ExternalLUT.SaveToStream(ext, false);
  p.Mask->Mask3D.SaveToStreamSingleChannel(mask);
  p.LogDecoder->CustomLog.SaveToStream(log);
  for (const std::ostringstream* s : {&ext, &mask, &log}) blocks.push_back(s->str());
  return blocks;
}

// A file cut inside a block is refused with one report and leaves the preset as it was. It may
// end where older versions ended (the reader looks for bytes left there) and then loads.
TEST(ChromletPreset, CutFilesAreRefusedWithOneReportAndChangeNothing) {
  // Cuts one good file at many lengths and loads each piece. Offsets come from FileBlocks, and
  // each cut is stored with whether the load must succeed.
  TControllersArray fileArray;
  TChromletPreset fromFile(&fileArray);
  GradeEveryBlock(fromFile);
  const std::string file = Saved(fromFile);
  const std::vector<std::string> blocks = FileBlocks(fromFile);
  // Counts of whole blocks after which the file still loads: up to the controllers, either A/B
  // grid, the RGB curves, the 2D curves, the volume and mixer grids, the C/L grids, the mask's
  // colour, the log decoder's brightest colour and each LUT record.
  const std::vector<size_t> endsAllowed = {2, 3, 4, 12, 15, 16, 17, 19, 23, 24, 25, 26, 27};
  std::vector<std::pair<size_t, bool>> cuts;  // length, loads
  size_t at = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const size_t size = blocks[i].size();
    // One byte in, the middle and one byte short of the end. A 4-byte colour is cut at 1, 2 and 3,
    // and the test below drops lengths that are not strictly inside a very small block.
    for (const size_t inside : {size_t(1), size / 2, size - 1})
      if (inside > 0 && inside < size) cuts.emplace_back(at + inside, false);
    at += size;
    // The block with index i completes i + 1 blocks. The header alone is count 1, which is not
    // among the allowed ends.
    cuts.emplace_back(at, std::find(endsAllowed.begin(), endsAllowed.end(), i + 1) != endsAllowed.end());
  }
  // Stops here if FileBlocks and the writer disagree, since the cuts would then no longer fall
  // where the table says.
  ASSERT_EQ(at, file.size());
  // Covers the header byte by byte from just behind the mark, where the exact message is known.
  for (size_t cut = 4; cut < 16; ++cut) cuts.emplace_back(cut, false);

  TControllersArray array;
  auto edited = [&array] {
    auto p = std::make_unique<TChromletPreset>(&array);
    // An exposure away from the default makes a load that resets the preset before failing visible
    // in the fingerprint.
    p->Basic->Exposure->SetValue(0.7f);
    return p;
  };
  std::unique_ptr<TChromletPreset> preset = edited();
  const std::string before = Fingerprint(*preset);
  // Offset of the luminance curve: the four blocks in front of it are the header, the controllers
  // and both A/B grids.
  const size_t luminance = blocks[0].size() + blocks[1].size() + blocks[2].size() + blocks[3].size();
  for (const auto& [cut, loads] : cuts) {
    SCOPED_TRACE(cut);
    // A new capture for each cut, so that the count below is of this load's messages alone.
    testing::MessageCapture capture;
    ASSERT_EQ(Load(*preset, file.substr(0, cut)), loads);
    const std::vector<std::string> texts = capture.Texts();
    if (loads) {
      // The text is evaluated only when the check fails, so front() is not called on an empty
      // list.
      EXPECT_TRUE(texts.empty()) << texts.front();
      // A load that succeeded has changed the preset, so the next cut starts from a new one with
      // the same edit, which must again match the fingerprint taken at the start.
      preset = edited();
      continue;
    }
    EXPECT_EQ(texts.size(), 1u);
    if (cut >= 4 && cut < 16) {
      EXPECT_EQ(texts, std::vector<std::string>{"Can not load preset: file test.chp is corrupt"});
    }
    // Strictly inside the curve: a cut at its start is an allowed end. The curve reader has
    // already reported the error, and the loader must not add a message of its own.
    if (cut > luminance && cut < luminance + blocks[4].size()) {
      EXPECT_EQ(texts, std::vector<std::string>{"TEnvelopeDots.LoadFromStream - Error reading curve, file corrupt"});
    }
    // Compared as a bool so that a failure does not print two very long texts. ASSERT ends the
    // test, because later cuts would start from a damaged preset.
    ASSERT_TRUE(Fingerprint(*preset) == before);
  }
  // The counter-check: the whole file does change the fingerprint, so the equalities above were
  // not the result of a fingerprint that cannot see the load.
  EXPECT_TRUE(Load(*preset, file));
  EXPECT_FALSE(Fingerprint(*preset) == before);
}

TEST(ChromletPreset, CutVersionTwoFilesAreRefusedWithOneReportAndChangeNothing) {
  TControllersArray fileArray;
  TChromletPreset fromFile(&fileArray);
  GradeEveryBlock(fromFile);
  fromFile.ConvertToV2();
  std::ostringstream out;
  ASSERT_TRUE(fromFile.SaveV2PresetToStream(out));
  const std::string file = out.str();
  TControllersArray array;
  TChromletPreset preset(&array);
  preset.Basic->Exposure->SetValue(0.7f);
  const std::string before = Fingerprint(preset);
  // The first three cuts fall inside the 16-byte header, 16 leaves a header without a chain, and
  // the rest end inside the chain's data. None may load, so one preset serves for the whole loop.
  for (const size_t cut : {size_t(4), size_t(9), size_t(15), size_t(16), size_t(40), file.size() / 3, file.size() / 2,
                           file.size() - 1}) {
    SCOPED_TRACE(cut);
    testing::MessageCapture capture;
    std::istringstream in(file.substr(0, cut));
    int32_t version = 0;
    EXPECT_FALSE(preset.LoadV2PresetFromStream(in, u"v2.chp", false, version));
    EXPECT_EQ(capture.Texts().size(), 1u);
    if (cut < 16) {
      EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Can not load preset: file v2.chp is corrupt"});
    }
    ASSERT_TRUE(Fingerprint(preset) == before);
  }
  std::istringstream in(file);
  int32_t version = 0;
  EXPECT_TRUE(preset.LoadV2PresetFromStream(in, u"v2.chp", false, version));
  EXPECT_EQ(preset.Mode, 2);
}

TEST(ChromletPreset, DebugLogNestingClosesOnEveryPath) {
  REQUIRE_FIXTURES();
  TControllersArray array;
  TChromletPreset preset(&array);
  const std::string good = Saved(preset);
  // The level is compared with its value before the loads and not with zero, so nesting already
  // open at this point does no harm.
  const int level = DebugLogNestingLevel();
  DebugMode = true;
  // Different ways out of the loader: refused controllers, a wrong mark, an empty stream, a full
  // load and a cut in the last record. EXPECT lets the loop finish, so the global DebugMode is
  // switched off again.
  for (const std::string& bytes : {Fixtures().at("bad_ctrv"), std::string("XXXX"), std::string(), good,
                                   good.substr(0, good.size() - 3)}) {
    Load(preset, bytes, true);
    EXPECT_EQ(DebugLogNestingLevel(), level) << bytes.size();
  }
  DebugMode = false;
}

TEST(ChromletPreset, VersionOneHeaderBeforeVersionForty) {
  REQUIRE_FIXTURES();
  TControllersArray array;
  TChromletPreset preset(&array);
  // Before version 40 the header has no fourth integer. A reader that expected one would take the
  // first 4 bytes of the controllers' block for it.
  const std::string& head = Fixtures().at("head39");
  EXPECT_TRUE(Load(preset, head + GridBytes(*preset.ABGrid->Highlights->Grid)));
}

// Version x rule: the setting before a load of a short file of that version, and what it ends as.
struct TUpgradeCase {
  const char* rule;
  int32_t version;
  std::function<void(TChromletPreset&)> before;
  std::function<void(TChromletPreset&)> check;
};

TEST(ChromletPreset, UpgradeRules) {
  // Makes the setting and its check as a pair of functions. They copy from and to, because both
  // run after this function has returned.
  auto inputLog = [](int32_t from, int32_t to) {
    return std::make_pair([from](TChromletPreset& p) { p.LogDecoder->InputLog->SetValue(from); },
                          [to](TChromletPreset& p) { EXPECT_EQ(p.LogDecoder->InputLog->Value(), to); });
  };
  const std::pair<int32_t, std::pair<int32_t, int32_t>> logCases[] = {
      {45, {2, 4}},    // threshold 1, step 2
      {51, {20, 21}},  // threshold 19 of v < 52
      {53, {25, 25}},  // only threshold 26 of v < 54: 25 stays
      {53, {27, 28}},
      {54, {40, 40}},  // the current version changes nothing
      {47, {23, 29}},  // 22, 23, 24 step it to 26; 26 does not; 19, 24 and 26 give 27, 28, 29
  };
  for (const auto& [version, fromTo] : logCases) {
    TControllersArray array;
    TChromletPreset preset(&array);
    const auto [before, check] = inputLog(fromTo.first, fromTo.second);
    before(preset);
    ASSERT_TRUE(Load(preset, ShortFile(preset, version))) << version;
    SCOPED_TRACE("InputLog, version " + std::to_string(version));
    check(preset);
  }

  // Rules add up in order of version, each working on the result of the one before. Mask type 15
  // from version 13 becomes 18, then 19, then 20. Colour model 9 from version 12 becomes 10, 11
  // and then 13, while from version 16 it goes to 11 at once and then to 13.
  const TUpgradeCase cases[] = {
      {"v<44 film curve off, v<27 output log 0", 26,
       [](TChromletPreset& p) { p.LogEncoder->OutputLog->SetValue(5); },
       [](TChromletPreset& p) { EXPECT_EQ(p.LogEncoder->OutputLog->Value(), 0); }},
      {"v<35 ext LUT switch from position, position - 1, v<37 + 1", 34,
       [](TChromletPreset& p) { p.ExternalLUTPosition->SetValue(2); },
       // The short file sets position 0 first: switch off, position stays 0.
       [](TChromletPreset& p) {
         EXPECT_EQ(p.ExternalLUT->ExtLUTSwitch->Value(), 0);
         EXPECT_EQ(p.ExternalLUTPosition->Value(), 0);
       }},
      {"v<36 2D curves on, mask type above 7 + 1", 35,
       [](TChromletPreset& p) {
         p.Curves2D->RBEnabled->SetValue(0);
         p.Mask->MaskType->SetValue(9);
       },
       [](TChromletPreset& p) {
         EXPECT_EQ(p.Curves2D->RBEnabled->Value(), 1);
         EXPECT_EQ(p.Mask->MaskType->Value(), 10);
       }},
      {"v<14 mask type above 2 + 3, v<21 above 17 + 1, v<36 above 7 + 1", 13,
       [](TChromletPreset& p) { p.Mask->MaskType->SetValue(15); },
       [](TChromletPreset& p) { EXPECT_EQ(p.Mask->MaskType->Value(), 20); }},
      {"v<13 colour model + 1, v<14 above 0 + 1, v<25 above 10 + 2", 12,
       [](TChromletPreset& p) { p.ColorModelParameter->SetValue(9); },
       [](TChromletPreset& p) { EXPECT_EQ(p.ColorModelParameter->Value(), 13); }},
      {"v<17 colour model 9 becomes 11, then v<25 + 2", 16,
       [](TChromletPreset& p) { p.ColorModelParameter->SetValue(9); },
       [](TChromletPreset& p) { EXPECT_EQ(p.ColorModelParameter->Value(), 13); }},
      {"v<25 tab switch 2 on", 24, [](TChromletPreset&) {},
       [](TChromletPreset& p) { EXPECT_TRUE(p.TabSwitches->Switches[2]); }},
      {"v<47 exposure from the A/B brightness", 46,
       [](TChromletPreset& p) { p.ABGrid->Brightness->SetValue(0.625f); },
       [](TChromletPreset& p) {
         // The parameter is looked up by name among the others of its step. The flag makes the
         // check fail if it is not there, where the loop alone would pass without comparing
         // anything.
         bool found = false;
         for (int i = 0; i < p.Basic->ParameterCount(); ++i)
           if (auto* f = dynamic_cast<TControlledParameterSingle*>(p.Basic->GetParameter(i));
               f && f->Name == "Exposure") {
             EXPECT_FLOAT_EQ(f->Value(), 0.625f);
             found = true;
           }
         EXPECT_TRUE(found);
       }},
  };
  for (const auto& c : cases) {
    TControllersArray array;
    TChromletPreset preset(&array);
    // The setting is made first, then the short file is written from this same preset and loaded
    // back into it, so the upgrade works on the value just set.
    c.before(preset);
    ASSERT_TRUE(Load(preset, ShortFile(preset, c.version))) << c.rule;
    SCOPED_TRACE(c.rule);
    c.check(preset);
  }
}

TEST(ChromletPreset, OlderLayoutsAndTheirGridAndCurveRules) {
  struct TCase {
    int32_t version;
    int32_t x, y, value;  // the volume grid's first dot after the load, from 12, -7, 40
    bool saturationReset, lumaSatReset;
  };
  const TCase cases[] = {
      {31, 12, -7, 40, false, false},
      {30, 12, -7, 40, false, true},
      {23, 12, -7, 40, true, true},  // x and y times 10 only below 22
      {21, 120, -70, 40, true, true},
      {20, 120, -70, 40, true, true},
      {13, 120, -70, 20, true, true},  // halved below 14, then moved by the wheel conversion
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    TControllersArray writerArray;
    TChromletPreset writer(&writerArray);
    TDotPoint d = writer.Volume->VolumeGrid->Grid->Dots[0][0];
    d.X = 12;
    d.Y = -7;
    d.Value = 40;
    writer.Volume->VolumeGrid->Grid->Dots[0][0] = d;
    writer.Mask->ReferenceColor->SetValue(0x00A0B0C0);
    // Three sets of numbers tell the outcomes apart: 200 and 300 come from the file, 100 and 5 are
    // what the target held before the load, and 32767 and 16384 are the reset values.
    writer.ModelCurves->Saturation->Curve->Dots[1].Y = 200;
    writer.ModelCurves->Saturation->Curve->Recalc();
    writer.ModelCurves->LumaSat->Curve->Dots[0].Y = 300;
    writer.ModelCurves->LumaSat->Curve->Recalc();
    // Four more bytes behind the last block of that version. The load must still succeed and not
    // take them for a block that came in later.
    const std::string bytes = OldFile(writer, c.version) + "TAIL";

    TControllersArray array;
    TChromletPreset preset(&array);
    TEnvelopeDots& sat = *preset.ModelCurves->Saturation->Curve;
    sat.Dots[1].Y = 100;
    sat.Recalc();
    TEnvelopeDots& lumaSat = *preset.ModelCurves->LumaSat->Curve;
    lumaSat.Dots[0].Y = 5;
    lumaSat.Recalc();
    std::istringstream in(bytes);
    int32_t version = 0;
    ASSERT_TRUE(preset.LoadPresetFromStream(in, u"old.chp", false, version));
    // The colour stands near the end of the file, so reading it correctly shows that the reader
    // took exactly the blocks this version has. One too many or too few would shift it.
    EXPECT_EQ(preset.Mask->ReferenceColor->Value(), 0x00A0B0C0);
    const TDotPoint got = preset.Volume->VolumeGrid->Grid->Dots[0][0];
    if (c.version >= 20) {  // below 20 the wheel conversion moves the dot as well
      EXPECT_EQ(got.X, c.x);
      EXPECT_EQ(got.Y, c.y);
    }
    if (c.version >= 20) {
      EXPECT_EQ(got.Value, c.value);
    }
    EXPECT_EQ(sat.Count, 2);
    // Below version 24 the file has no saturation curve, and the old 100 must not stay: the curve
    // is reset and tab switch 4 goes on with it. The luma/saturation curve follows the same idea
    // below version 31.
    EXPECT_EQ(sat.Dots[1].Y, c.saturationReset ? 32767 : 200);
    EXPECT_EQ(preset.TabSwitches->Switches[4], c.saturationReset);
    EXPECT_EQ(lumaSat.Dots[0].Y, c.lumaSatReset ? 16384 : 300);
  }
}

TEST(ChromletPreset, TagTextOfThePresetLevelParameters) {
  TControllersArray array;
  TChromletPreset preset(&array);
  preset.HueTwist->SetValue(0.25f);
  preset.MaskDestination->SetValue(6);
  preset.TabSwitches->SetSwitch(3, true);
  const std::string dir = ::testing::TempDir();
  ASSERT_TRUE(preset.SaveTabPresetToFile(UTF8ToWide(dir + "whole.xml"), preset.HueTwist));
  const std::string whole = preset.GetXML();
  // With a start position of 0, rfind tries that one place only, so this tests that the text
  // begins with the tag.
  EXPECT_EQ(whole.rfind("<tab section=\"ChromletPreset\">", 0), 0u);
  std::ofstream(dir + "all.xml", std::ios::binary) << whole;

  TControllersArray otherArray;
  TChromletPreset other(&otherArray);
  ASSERT_TRUE(other.LoadPresetXMLFromFile(UTF8ToWide(dir + "all.xml")));
  EXPECT_FLOAT_EQ(other.HueTwist->Value(), 0.25f);
  EXPECT_EQ(other.MaskDestination->Value(), 6);
  EXPECT_TRUE(other.TabSwitches->Switches[3]);
  // The target already had its 18 blocks before the load, so reading the chain must fill those and
  // not append 18 more.
  EXPECT_EQ(other.Chain->BlockCount(), 18);
  EXPECT_EQ(other.Chain->OutputBlock, 17);
  EXPECT_NE(other.Master, nullptr);
}

// A block's type and inputs alone, so that two chains can be compared as vectors. The stream
// operator lets gtest print a difference as type:input1,input2,input3.
struct TBlockWiring {
  int Type, Input1, Input2, Input3;
  bool operator==(const TBlockWiring&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const TBlockWiring& w) {
    return out << w.Type << ":" << w.Input1 << "," << w.Input2 << "," << w.Input3;
  }
};

std::vector<TBlockWiring> WiringOf(const TLUTEffectChain& chain) {
  std::vector<TBlockWiring> w;
  for (const TLUTEffectBlock& b : chain.Blocks) w.push_back({b.BlockType, b.Input1, b.Input2, b.Input3});
  return w;
}

// The tag text read into a preset that already has its 18 blocks keeps the saved wiring: the
// fixed order (the log decoder reads the external LUT, a later block) and a free graph of a
// converted preset.
TEST(ChromletPreset, TagTextKeepsTheWholeWiring) {
  for (const bool converted : {false, true}) {
    SCOPED_TRACE(converted ? "version 2, rewired" : "version 1");
    testing::MessageCapture capture;
    TControllersArray array;
    TChromletPreset saved(&array);
    if (converted) {
      saved.ConvertToV2();
      TLUTEffectChain& chain = *saved.Chain;
      // RGB curves in front of the A/B grid, and the master's input 2 from clipping.
      chain.MoveBlock(chain.IndexOfEffect(saved.Curves), chain.IndexOfEffect(saved.ABGrid), 0);
      // The positions are looked up again here because the move above has shifted blocks.
      chain.ChangeByUser(200 + chain.IndexOfEffect(saved.Master), chain.IndexOfEffect(saved.Clipping));
      TControllersArray freshArray;
      TChromletPreset fresh(&freshArray);
      // Makes sure the rewiring really differs from the default. If it did not, a load that
      // ignored the saved wiring would pass as well.
      ASSERT_NE(WiringOf(chain), WiringOf(*fresh.Chain));
    }
    // Block 1 is read before block 15, so a reader that checked inputs against the blocks read so
    // far would lose this one.
    ASSERT_EQ(saved.Chain->Blocks[1].Input1, 15);  // a reference to a later block
    const std::string xml = saved.GetXML();
    const std::string file = ::testing::TempDir() + (converted ? "wiring-v2.xml" : "wiring-v1.xml");
    std::ofstream(file, std::ios::binary) << xml;

    TControllersArray otherArray;
    TChromletPreset other(&otherArray);
    ASSERT_TRUE(other.LoadPresetXMLFromFile(UTF8ToWide(file)));
    EXPECT_EQ(WiringOf(*other.Chain), WiringOf(*saved.Chain));
    EXPECT_EQ(other.Chain->Blocks[1].Input1, 15);
    EXPECT_EQ(other.Chain->OutputBlock, saved.Chain->OutputBlock);
    EXPECT_TRUE(other.GetXML() == xml);  // not printed: the text is long
    // Master must point at the block in this preset's own chain after the load, not at one
    // replaced while reading.
    EXPECT_EQ(other.Master, other.Chain->GetEffect(other.Chain->OutputBlock));
    EXPECT_TRUE(capture.Texts().empty()) << capture.Texts().front();
  }
}

TEST(ChromletPreset, ControllerThirtySixRescaled) {
  // Starting from 16, version 15 leaves the value alone, version 13 gives 6.5 and version 12 gives
  // 6, so the three versions fall on different sides of the rescaling steps.
  const std::pair<int32_t, float> cases[] = {{12, 6.0f}, {13, 6.5f}, {15, 16.0f}};
  for (const auto& [version, expected] : cases) {
    TControllersArray array;
    TValueControl control;
    // The number is set before the control joins the array. The control is declared between the
    // array and the preset, so it outlives the preset and is gone before the array.
    control.SetControllerNumber(36);
    control.SetControllersArray(&array);
    TChromletPreset preset(&array);
    // Set before ShortFile runs, which writes the controllers' values as they are at that moment.
    control.valueS = 16.0f;
    ASSERT_TRUE(Load(preset, ShortFile(preset, version)));
    EXPECT_FLOAT_EQ(control.valueS, expected) << version;
  }
}

}  // namespace
}  // namespace chromlet
