// The file opener (as the command line and drops use it) hands presets and LUTs to their own
// commands: a preset file loads, a LUT we exported opens its preset in place of the LUT, and a
// LUT without one becomes the External LUT. "/FASTCDNGLUT:" turns the LUT button into "Apply".
#include <fstream>
#include <string>

#include "components/gui/GSwitch.h"
#include "core/UnicodeText.h"
#include "grading/ChromletPresets.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "tests/mainwindow/presets/MainFormFixture.h"

namespace chromlet {
namespace {

// Path and WPath name the same file in the fixture's folder, as UTF-8 for the test's own streams
// and as UTF-16 for the form's calls. The other two helpers go through State.Preset at each call,
// so they show what the last load left.
struct TOpenFileFixture : TMainFormFixture {
  std::string Path(const char* name) { return folder.filePath(QString::fromUtf8(name)).toStdString(); }
  std::u16string WPath(const char* name) { return UTF8ToWide(Path(name)); }
  int32_t GradedX() { return form->State.Preset->ABGrid->Highlights->Grid->DotAt(10).X; }
  const T3DLut& ExternalStep() { return form->State.Preset->ExternalLUT->ExternalLUT; }
};

TEST_F(TOpenFileFixture, PresetsAndLutsOpenByTheirKind) {
  form->NewPreset(false);
  const int32_t start = GradedX();
  // This one dot stands for the whole grade: GradedX() becomes start + 120, so a restored preset
  // can be told from a default one. Pinned is set by hand because the dot is written directly.
  form->State.Preset->ABGrid->Highlights->Grid->DotAt(10).X += 120;
  form->State.Preset->ABGrid->Highlights->Grid->DotAt(10).Pinned = 1;
  const int32_t graded = GradedX();
  ASSERT_TRUE(form->SavePresetAs(WPath("graded.chp")));
  ASSERT_TRUE(form->SavePresetAs(WPath("graded.lux")));
  ASSERT_TRUE(form->ExportLut(WPath("graded.cube")));
  ASSERT_TRUE(form->ExportLut(WPath("graded.3dl")));
  {
    // The enclosing block closes the stream, so the text is on disk before LoadFile reads it.
    std::ofstream plain(Path("plain.cube"));
    plain << "LUT_3D_SIZE 9\n";
    // Red runs fastest over 729 nodes, and the channels are rotated: node r=8, g=0, b=0 writes "0
    // 0 1", so this LUT is no identity.
    for (int b = 0; b < 9; ++b)
      for (int g = 0; g < 9; ++g)
        for (int r = 0; r < 9; ++r) plain << g / 8.0 << ' ' << b / 8.0 << ' ' << r / 8.0 << '\n';
  }

  struct TCase {
    const char* Name;
    bool OpensThePreset;  // else the External LUT
    // The full path follows this text in the undo caption. Preset files have the colon and LUT
    // files do not; the External LUT case never reads it, hence nullptr.
    const char* UndoPrefix;
  };
  const TCase cases[] = {
      {"graded.chp", true, "Load preset: "},
      {"graded.lux", true, "Load preset: "},
      {"graded.cube", true, "Load preset "},
      {"graded.3dl", true, "Load preset "},
      {"plain.cube", false, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without a fresh preset, the dot left by the previous case would pass the check even if
    // nothing loaded.
    form->NewPreset(false);
    ASSERT_EQ(GradedX(), start);
    // Up to 2 levels counts as no LUT loaded; plain.cube brings 9.
    ASSERT_LE(ExternalStep().NumLevels, 2);
    messages.clear();
    form->LoadFile(WPath(c.Name), false, false);
    EXPECT_TRUE(messages.empty()) << messages.front();
    if (c.OpensThePreset) {
      EXPECT_EQ(GradedX(), graded);
      EXPECT_EQ(form->CurrentUndoList->UndoCaption(), c.UndoPrefix + Path(c.Name));
      EXPECT_EQ(form->PresetFileName, WPath(c.Name));
      EXPECT_LE(ExternalStep().NumLevels, 2) << "the LUT went to the External LUT as well";
      EXPECT_TRUE(form->State.Unmodified) << "closing would ask to save what was just opened";
    } else {
      EXPECT_EQ(GradedX(), start);
      EXPECT_EQ(ExternalStep().NumLevels, 9);
      EXPECT_EQ(form->LastExtLutFileName, WPath(c.Name));
    }
  }
}

TEST_F(TOpenFileFixture, TheLinkedFileSwitchCaptionsTheLutButtonApply) {
  TGlyphSwitch* button = form->LutToPhotoshopGlyphSwitch;
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Caption(), u"LUT to PS");
  form->CommandLine = {u"/FASTCDNGLUT:" + WPath("linked.cube")};
  form->ProcessCommandLineSettings();
  EXPECT_TRUE(form->LinkedFileMode);
  EXPECT_EQ(form->LinkedLutFileName, WPath("linked.cube"));
  EXPECT_EQ(button->Caption(), u"Apply");
  EXPECT_EQ(button->toolTip(), QStringLiteral("Apply LUT to Fast Cinema DNG Processor project"));
  // The linked mode and its argument are cleared before the fixture's tear-down runs.
  form->LinkedFileMode = false;
  form->CommandLine.clear();
}

}  // namespace
}  // namespace chromlet
