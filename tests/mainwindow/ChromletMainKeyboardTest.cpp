// The main window's key table: pages, tools, the developer counter, "/", Space and the
// numpad shortcuts.
#include <gtest/gtest.h>

#include "mainwindow/ChromletMain_Keyboard.h"

namespace chromlet {
namespace {

TKeyModifiers Mods(bool shift, bool ctrl, bool alt = false, bool keypad = false) { return {shift, ctrl, alt, keypad}; }

TEST(Keyboard, DigitsSelectOrTogglePagesOutsideTextEdits) {
  THiddenKeyCounter counter;
  EXPECT_EQ(FormKeyDown('3', {}, false, false, counter).SelectPage, 3);
  EXPECT_EQ(FormKeyDown('3', {}, true, false, counter).SelectPage, 0);  // typing into an edit
  EXPECT_EQ(FormKeyDown('8', {}, false, false, counter).SelectPage, 0);
  EXPECT_EQ(FormKeyDown('5', Mods(true, false), false, false, counter).TogglePage, 5);
  EXPECT_TRUE(FormKeyDown('8', Mods(true, false), false, false, counter).ToggleExternalLut);
  EXPECT_TRUE(FormKeyDown('9', Mods(true, false), false, false, counter).ToggleMaster);
  EXPECT_EQ(FormKeyDown('5', Mods(true, true), false, false, counter).TogglePage, 0);
  EXPECT_EQ(FormKeyDown('5', Mods(false, false, false, true), false, false, counter).SelectPage, 0);
  const TKeyDownEffects q = FormKeyDown('Q', {}, false, false, counter);
  EXPECT_EQ(q.Tool, 0);
  EXPECT_TRUE(q.NextSubTool);
  EXPECT_FALSE(FormKeyDown('E', {}, false, false, counter).NextSubTool);
  EXPECT_TRUE(FormKeyDown('E', Mods(true, false), false, false, counter).NextSubTool);
  EXPECT_EQ(FormKeyDown('I', {}, false, false, counter).Tool, 7);
  EXPECT_EQ(FormKeyDown('I', Mods(false, true), false, false, counter).Tool, -1);
}

TEST(Keyboard, SharedDeveloperCounter) {
  THiddenKeyCounter counter;
  // Ctrl+Shift+W, then Ctrl+Shift+H once: H acts.
  EXPECT_EQ(FormKeyDown('W', Mods(true, true), false, false, counter).Developer, TDeveloperAction::CountOnly);
  EXPECT_EQ(FormKeyDown('H', Mods(true, true), false, false, counter).Developer,
            TDeveloperAction::ToggleExperimentalH);
  EXPECT_EQ(counter.Count, 0);
  // H alone needs two presses; the counted combinations work in text edits too.
  EXPECT_EQ(FormKeyDown('H', Mods(true, true), true, false, counter).Developer, TDeveloperAction::None);
  EXPECT_EQ(FormKeyDown('H', Mods(true, true), true, false, counter).Developer,
            TDeveloperAction::ToggleExperimentalH);
  // Ctrl+Shift+U without experimental mode does nothing.
  EXPECT_EQ(FormKeyDown('U', Mods(true, true), false, false, counter).Developer, TDeveloperAction::None);
  EXPECT_EQ(FormKeyDown('U', Mods(true, true), false, true, counter).Developer, TDeveloperAction::SpectrumPlot);
  const TKeyDownEffects g = FormKeyDown('G', Mods(true, true), false, false, counter);
  EXPECT_EQ(g.Developer, TDeveloperAction::None);
  EXPECT_TRUE(g.UpdateCaptionAfterG);
}

TEST(Keyboard, SlashSpaceAndZoom) {
  THiddenKeyCounter counter;
  for (const TKeyModifiers& m : {Mods(false, false), Mods(true, true, true)}) {
    const TKeyDownEffects e = FormKeyDown(kKeySlash, m, false, false, counter);
    EXPECT_TRUE(e.ToggleMaskPreview);
    EXPECT_TRUE(e.Handled);
    EXPECT_EQ(e.Developer, TDeveloperAction::None);
    EXPECT_EQ(e.SelectPage, 0);
  }
  const TKeyDownEffects space = FormKeyDown(kKeySpace, {}, false, false, counter);
  EXPECT_TRUE(space.SpaceHeld);
  EXPECT_FALSE(FormKeyDown(kKeySpace, {}, true, false, counter).SpaceHeld);
  EXPECT_FLOAT_EQ(FormKeyDown(kKeyEqual, Mods(false, true), false, false, counter).Zoom, kZoomInFactor);
  EXPECT_FLOAT_EQ(FormKeyDown(kKeyPlus, Mods(false, true, false, true), false, false, counter).Zoom, kZoomInFactor);
  EXPECT_FLOAT_EQ(FormKeyDown(kKeyMinus, Mods(false, true), false, false, counter).Zoom, kZoomOutFactor);
  EXPECT_EQ(FormKeyDown(kKeyPlus, Mods(false, true), false, false, counter).Zoom, 0);
}

TEST(Keyboard, NumpadShortcuts) {
  struct Case {
    int32_t key;
    bool keypad;
    int32_t key2;
    bool keypad2;
  } cases[] = {
      {'1', true, '1', false}, {'0', true, '0', false}, {'3', true, '3', false}, {'5', true, '5', true},
      {kKeyPlus, true, kKeyEqual, false}, {kKeyMinus, true, kKeyMinus, false}, {'5', false, '5', false},
      {kKeyPlus, false, kKeyPlus, false},
  };
  for (const Case& c : cases) {
    int32_t key = c.key;
    TKeyModifiers m = Mods(false, false, false, c.keypad);
    NormalizeShortcutKey(key, m);
    EXPECT_EQ(key, c.key2) << c.key;
    EXPECT_EQ(m.Keypad, c.keypad2) << c.key;
  }
}

}  // namespace
}  // namespace chromlet
