#include "mainwindow/ChromletMain_Keyboard.h"

namespace chromlet {

TKeyDownEffects FormKeyDown(int32_t key, const TKeyModifiers& m, bool textEditFocused, bool experimentalMode,
                            THiddenKeyCounter& counter) {
  TKeyDownEffects e;
  if (m.Ctrl) {
    if (key == kKeyEqual || (m.Keypad && key == kKeyPlus)) e.Zoom = kZoomInFactor;
    if (key == kKeyMinus) e.Zoom = kZoomOutFactor;
  }
  if (key == kKeySlash) {
    e.ToggleMaskPreview = true;
    e.Handled = true;
    return e;
  }
  if (key == kKeyShift) e.UpdateCursor = true;
  if (m.Ctrl && m.Shift) {
    switch (key) {
      case 'W':
        counter.Count1();
        e.Developer = TDeveloperAction::CountOnly;
        break;
      case 'U':
        if (experimentalMode) e.Developer = TDeveloperAction::SpectrumPlot;
        break;
      case 'Q':
        if (counter.Press()) e.Developer = TDeveloperAction::ExperimentalOn;
        break;
      case 'F':
        if (counter.Press()) e.Developer = TDeveloperAction::ExperimentalOnAndUpdate;
        break;
      case 'T':
        if (experimentalMode) e.Developer = TDeveloperAction::TestFilter;
        break;
      case 'N':
        if (counter.Press()) e.Developer = TDeveloperAction::ToggleChainEngine;
        break;
      case 'B':
        if (experimentalMode) e.Developer = TDeveloperAction::ChartMeasurementExport;
        break;
      case 'C':
        if (experimentalMode) e.Developer = TDeveloperAction::DeveloperDumps;
        break;
      case 'H':
        if (counter.Press()) e.Developer = TDeveloperAction::ToggleExperimentalH;
        break;
      case 'G':
        if (counter.Press()) e.Developer = TDeveloperAction::ToggleExperimentalG;
        e.UpdateCaptionAfterG = true;
        break;
      default: break;
    }
  }
  if (textEditFocused) return e;
  if (!m.Ctrl && !m.Alt) {
    static constexpr char kTools[] = "QWERTYUI";
    for (int32_t i = 0; i < 8; ++i)
      if (key == kTools[i]) {
        e.Tool = i;
        // Q always steps to the next sub-tool; E, Y and U with Shift.
        e.NextSubTool = i == 0 || (m.Shift && (i == 2 || i == 5 || i == 6));
      }
  }
  if (key >= '1' && key <= '9' && !m.Keypad) {
    const int32_t digit = key - '0';
    if (m.Shift && !m.Ctrl && !m.Alt) {
      if (digit <= 7) e.TogglePage = digit;
      if (digit == 8) e.ToggleExternalLut = true;
      if (digit == 9) e.ToggleMaster = true;
    } else if (!m.Shift && !m.Ctrl && !m.Alt && digit <= 7) {
      e.SelectPage = digit;
    }
  }
  if (key == kKeySpace) {
    e.SpaceHeld = true;
    e.UpdateCursor = true;
  }
  if (key == kKeyAlt || key == kKeyShift) e.UpdateCursor = true;
  return e;
}

void NormalizeShortcutKey(int32_t& key, TKeyModifiers& m) {
  if (!m.Keypad) return;
  if (key == kKeyPlus) key = kKeyEqual;
  if (key == kKeyPlus || key == kKeyEqual || key == kKeyMinus || (key >= '0' && key <= '3')) m.Keypad = false;
}

}  // namespace chromlet
