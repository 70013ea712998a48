// The command line's pure parts: which switch a parameter is, the values after a switch, the
// help text and the action split. The window's three passes (mainwindow/gui) read parameters
// through these. Parameters compare upper-cased; numbers are the leading integer (0 when there
// is none). Depends on core only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace chromlet {

enum class TCommandLineSwitch {
  None,
  // The settings pass
  Help,
  LutSize,
  SaveTo,
  FastCDNGLut,
  RawMode,
  RawDemosaic,
  RawHighlight,
  RawNoUniWB,
  RawUniWB,
  RawNoWB,
  NoCMS,
  Log,
  MatchingSortOrder,
  Experimental,
  ExperimentalSteps,
  ExperimentalG,
  // The operations pass
  Save,
  Plugin,
  Chart,
  ChartMatchMode,
  ChartXY,
  Action,
  Quit,
};

struct TCommandLineMatch {
  TCommandLineSwitch Switch = TCommandLineSwitch::None;
  size_t Length = 0;  // characters of the switch text, where its value begins
};

// The parameter upper-cased (UTF-8).
std::string CommandLineUpper(const std::u16string& parameter);
// The switch of the settings pass, or None.
TCommandLineMatch SettingsSwitchOf(std::string_view upper);
// The switch of the operations pass ("/SAVE:" included), or None.
TCommandLineMatch OperationsSwitchOf(std::string_view upper);
// Whether either pass takes the parameter as a switch.
bool IsCommandLineSwitch(std::string_view upper);

// The word after the switch (leading spaces skipped, ending at a space, line feed, "&" or "<")
// read as a leading integer.
int32_t CommandLineNumber(const std::u16string& parameter, size_t switchLength);
// The text after the switch as typed, up to a carriage return, line feed or "<" (spaces kept).
std::u16string CommandLineFileValue(const std::u16string& parameter, size_t switchLength);
// The save size of "/LutSize:": 16 and less give 17, above 256 gives 256.
int32_t CommandLineLutSize(int32_t n);
// The "Always save" caption with its first " 64" replaced by a blank and the size.
std::string CommandLineLutSizeCaption(std::string caption, int32_t size);
// "/Action:" text split at its first ":" (none: all of it is the name).
void SplitActionText(const std::u16string& text, std::u16string& name, std::u16string& argument);
// "SetMasterCurve" switches the master curve off for "OFF" (any case) and "0" only.
bool MasterCurveArgumentIsOn(const std::u16string& argument);
// "/ChartXY:" corners: eight comma-separated integers; false when fewer are given.
bool ParseChartCorners(const std::u16string& value, int32_t (&corners)[8]);

// The help message, its lines joined by line feeds and ended by two.
std::string CommandLineHelpText();

}  // namespace chromlet
