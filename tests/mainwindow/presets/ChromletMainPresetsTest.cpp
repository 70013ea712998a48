// Preset files through the main window: save, load and save again to the same bytes in both
// binary forms and the tag text, refused streams and files that leave the document and the
// history as they were, presets inside LUT files, and the recent-presets list in the settings.
#include <QFile>
#include <QMenu>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/RecentFiles.h"
#include "core/UBase64.h"
#include "core/UnicodeText.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_CLGrid.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_ModelCurves.h"
#include "tests/mainwindow/presets/MainFormFixture.h"

namespace chromlet {
namespace {

struct TPresetsFixture : TMainFormFixture {
  std::string Path(const char* name) { return folder.filePath(QString::fromUtf8(name)).toStdString(); }
  std::u16string WPath(const char* name) { return UTF8ToWide(Path(name)); }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A grade of stored values: grid dots moved (and so pinned) as the editors move them.
  void Grade() {
    TChromletPreset& p = *form->State.Preset;
    auto move = [](T2DEnvelopeDots& grid, int32_t k, int32_t dx, int32_t dy) {
      grid.DotAt(k).X += dx;
      grid.DotAt(k).Y += dy;
      grid.DotAt(k).Pinned = 1;
    };
    move(*p.ABGrid->Highlights->Grid, 10, 120, 0);
    move(*p.ABGrid->Highlights->Grid, 12, 0, -80);
    move(*p.CLGrid->AL->Grid, 5, 0, 60);
  }
  int32_t GradedX() { return form->State.Preset->ABGrid->Highlights->Grid->DotAt(10).X; }
  void TearDown() override {
    UseEffectChain = false;
    TMainFormFixture::TearDown();
  }
};

TEST_F(TPresetsFixture, SaveLoadSaveGivesTheSameBytes) {
  for (const bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "CHP2" : "CHRP");
    UseEffectChain = chain;
    form->NewPreset(false);
    const int32_t start = GradedX();
    Grade();
    const int32_t graded = GradedX();
    ASSERT_TRUE(form->SavePresetAs(WPath("a.chp")));
    EXPECT_EQ(LastNotification(), u"Preset saved.");
    form->NewPreset(false);
    ASSERT_EQ(GradedX(), start);
    const int32_t steps = form->CurrentUndoList->Count();
    ASSERT_TRUE(form->LoadPreset(WPath("a.chp")));
    EXPECT_EQ(GradedX(), graded);
    EXPECT_EQ(form->CurrentUndoList->Count(), steps + 1);
    EXPECT_EQ(form->CurrentUndoList->UndoCaption(), "Load preset: " + Path("a.chp"));
    EXPECT_EQ(form->PresetFileName, WPath("a.chp"));
    EXPECT_EQ(form->PresetBaseName, WPath("a"));
    EXPECT_TRUE(form->State.Unmodified);
    ASSERT_TRUE(form->SavePresetAs(WPath("b.chp")));
    const std::string a = Bytes(Path("a.chp")), b = Bytes(Path("b.chp"));
    ASSERT_GT(a.size(), 100u);
    EXPECT_EQ(a.substr(0, 4), chain ? "CHP2" : "CHRP");
    EXPECT_TRUE(a == b) << "the second save differs from the first";
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(TPresetsFixture, LuxNamesGetTheTagTextAndOpenAgain) {
  Grade();
  const int32_t graded = GradedX();
  ASSERT_TRUE(form->SavePresetAs(WPath("look.lux")));
  const std::string text = Bytes(Path("look.lux"));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], '<');
  form->NewPreset(false);
  ASSERT_NE(GradedX(), graded);
  form->LoadPresetNamed(WPath("look.lux"));
  EXPECT_EQ(GradedX(), graded);
  EXPECT_EQ(form->CurrentUndoList->UndoCaption(), "Load preset: " + Path("look.lux"));
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(TPresetsFixture, RefusedStreamsLeaveDocumentAndHistory) {
  Grade();
  form->AddUndoStep("Graded");
  const int32_t graded = GradedX();
  const int32_t steps = form->CurrentUndoList->Count();
  ASSERT_TRUE(form->SavePresetToFile(WPath("whole.chp"), true));
  const std::string whole = Bytes(Path("whole.chp"));

  // An unknown magic is never read: the stream stays where it was.
  std::istringstream unknown("abcXXXX" + whole.substr(4));
  unknown.seekg(3);
  EXPECT_FALSE(form->LoadPresetFromStream(unknown, u"unknown", false));
  EXPECT_EQ(unknown.tellg(), std::streampos(3));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Failed to load preset from stream, data corrupt");

  struct TCase {
    const char* name;
    std::string bytes;
  };
  for (const TCase& c : {TCase{"bad-magic.chp", "JUNK" + whole.substr(4)}, TCase{"truncated.chp", whole.substr(0, 60)},
                         TCase{"empty.chp", ""}}) {
    SCOPED_TRACE(c.name);
    messages.clear();
    std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
    EXPECT_FALSE(form->LoadPreset(WPath(c.name)));
    EXPECT_FALSE(messages.empty());
    EXPECT_EQ(GradedX(), graded);
    EXPECT_EQ(form->CurrentUndoList->Count(), steps);
    EXPECT_EQ(form->PresetFileName, u"Empty preset");
  }
  // Undo still goes back to the default preset.
  messages.clear();
  form->MenuEditUndoClick();
  EXPECT_NE(GradedX(), graded);
  EXPECT_EQ(LastNotification(), u"Undo Graded");
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(TPresetsFixture, PresetsInsideLutFiles) {
  Grade();
  const int32_t graded = GradedX();
  ASSERT_TRUE(form->ExportLut(WPath("graded.cube")));
  ASSERT_TRUE(form->ExportLut(WPath("graded.3dl")));
  for (const char* name : {"graded.cube", "graded.3dl"}) {
    SCOPED_TRACE(name);
    form->NewPreset(false);
    ASSERT_NE(GradedX(), graded);
    const int32_t steps = form->CurrentUndoList->Count();
    EXPECT_TRUE(form->LoadPresetFile(WPath(name), true));
    EXPECT_EQ(GradedX(), graded);
    EXPECT_EQ(form->CurrentUndoList->Count(), steps + 1);
    EXPECT_EQ(form->CurrentUndoList->UndoCaption(), "Load preset " + Path(name));
    EXPECT_EQ(form->PresetFileName, WPath(name));
  }

  // A .cube without a preset: false, nothing said; "Load preset..." still remembers the file.
  std::ofstream(Path("plain.cube")) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  const std::u16string before = form->PresetFileName;
  const int32_t steps = form->CurrentUndoList->Count();
  EXPECT_FALSE(form->LoadPresetFile(WPath("plain.cube"), true));
  EXPECT_TRUE(messages.empty()) << messages.front();
  form->LoadPresetNamed(WPath("plain.cube"));
  EXPECT_EQ(form->RecentPresets.Files.Get(0), WPath("plain.cube"));

  // A preset block that does not load: false, the name kept, no step added.
  std::istringstream junk(std::string(300, 'x'));
  std::string cube = Bytes(Path("plain.cube")) + "#64BLOB\n";
  for (const std::string& line : EncodeStreamBase64Lines(junk)) cube += "#" + line + "\n";
  std::ofstream(Path("broken.cube")) << cube;
  EXPECT_FALSE(form->LoadPresetFile(WPath("broken.cube"), true));
  EXPECT_EQ(form->PresetFileName, before);
  EXPECT_EQ(form->CurrentUndoList->Count(), steps);
}

TEST_F(TPresetsFixture, RecentPresetsReachTheSettingsAtOnce) {
  ASSERT_TRUE(form->SavePresetAs(WPath("kept.chp")));
  // Another reader of the store sees the name without the window closing (a kill -9 keeps it).
  TRecentFiles stored;
  ASSERT_TRUE(stored.LoadFromRegistry("Chromlet", "Presets"));
  ASSERT_GE(stored.Files.Count(), 1);
  EXPECT_EQ(stored.Files.Get(0), WPath("kept.chp"));
  QAction* recent = form->Action("MenuFileRecentPresets");
  ASSERT_NE(recent->menu(), nullptr);
  ASSERT_EQ(recent->menu()->actions().size(), 1);
  EXPECT_EQ(recent->menu()->actions()[0]->text().toStdU16String(), WPath("kept.chp"));
}

// Files before version 20 stored the mixer's wheels warped onto the primaries' triangle, so the
// mix is recomputed from the grid on loading. A version-19 file is the version-1 form without the
// reserved word after the version and without the blocks added since (each is read only when the
// version has it).
TEST_F(TPresetsFixture, AVersion19PresetRecomputesItsMixerFromTheGrid) {
  UseEffectChain = false;
  form->NewPreset(false);
  TChromletPreset& p = *form->State.Preset;
  // A stored mix that the grid does not give: only the recomputation brings it back to the grid's.
  TColorMatrix stored;
  stored.M[1] = 0.3;
  stored.M[0] = 0.7;
  p.ChannelMixer->SetMatrix(stored);
  std::ostringstream out;
  ASSERT_TRUE(form->WritePresetToStream(out, false));
  std::string bytes = out.str();
  ASSERT_EQ(bytes.substr(0, 4), "CHRP");
  auto word = [&bytes](size_t at) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  ASSERT_EQ(word(8), 54);
  ASSERT_EQ(word(12), 0);
  const auto load = [&](const std::string& stream) {
    std::istringstream in(stream);
    return form->LoadPresetFromStream(in, u"old.chp", false);
  };

  ASSERT_TRUE(load(bytes));
  TColorMatrix m;
  p.ChannelMixer->GetMatrix(m);
  EXPECT_NEAR(m.M[1], 0.3, 1e-3) << "a current file keeps its stored mix";

  // Where the two model curves that came with versions 24 and 31 lie: after the controllers'
  // block, both A/B grids and two older curves (read back into the objects that wrote them).
  std::istringstream scan(bytes);
  scan.seekg(20);
  int32_t block = 0;
  scan.read(reinterpret_cast<char*>(&block), 4);
  scan.seekg(24 + block);
  ASSERT_TRUE(p.ABGrid->Highlights->Grid->LoadFromStream(scan, true));
  ASSERT_TRUE(p.ABGrid->Shadows->Grid->LoadFromStream(scan, false));
  ASSERT_TRUE(p.ModelCurves->Luminance->Curve->LoadFromStream(scan));
  ASSERT_TRUE(p.ModelCurves->SatLuma->Curve->LoadFromStream(scan));
  const auto from = static_cast<size_t>(scan.tellg());
  ASSERT_TRUE(p.ModelCurves->Saturation->Curve->LoadFromStream(scan));
  ASSERT_TRUE(p.ModelCurves->LumaSat->Curve->LoadFromStream(scan));
  const auto to = static_cast<size_t>(scan.tellg());
  std::string old = bytes;
  old.erase(from, to - from);
  const int32_t v19 = 19;
  std::memcpy(old.data() + 8, &v19, 4);
  old.erase(12, 4);
  ASSERT_TRUE(load(old));
  // The same dots read the old way give another mix; the page's own grid handler agrees with it.
  p.ChannelMixer->GetMatrix(m);
  EXPECT_GT(std::abs(m.M[0] - 0.7), 0.05) << "the stored mix stayed";
  form->ChannelMixerDisplacementGridBoxChange(nullptr);
  TColorMatrix again;
  p.ChannelMixer->GetMatrix(again);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.M[i], again.M[i], 1e-6) << "element " << i;
  EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
}  // namespace chromlet
