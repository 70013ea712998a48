// The command line's pure parts.
#include "mainwindow/ChromletMain_CommandLine.h"

#include <array>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"

namespace chromlet {

namespace {

// Recognises command line switches and cuts out the values that follow them. A parameter is
// upper-cased by CommandLineUpper and looked up in one of two tables, which yields the switch and
// the length of its text. That length then goes, with the parameter in its original case, to
// CommandLineNumber or CommandLineFileValue. The remaining functions interpret single values, such
// as a LUT size, an action with its argument or chart corners, and build the help text. Nothing
// here keeps state between calls.
struct TSwitchText {
  const char* Text;
  bool Prefix;
  TCommandLineSwitch Switch;
};

using S = TCommandLineSwitch;

// Entries must be upper case, as they are compared with upper-cased text. The flag marks a switch
// that may be followed by more text; without it the whole parameter has to match, so
// "/EXPERIMENTAL" does not swallow "/EXPERIMENTALSTEP" whatever their order.
constexpr std::array kSettingsSwitches = {
    TSwitchText{"/?", true, S::Help},
    TSwitchText{"-?", true, S::Help},
    TSwitchText{"/LUTSIZE:", true, S::LutSize},
    TSwitchText{"/SAVETO:", true, S::SaveTo},
    TSwitchText{"/FASTCDNGLUT:", true, S::FastCDNGLut},
    TSwitchText{"/RAWMODE:", true, S::RawMode},
    TSwitchText{"/RAWDEMOSAIC:", true, S::RawDemosaic},
    TSwitchText{"/RAWHIGHLIGHT:", true, S::RawHighlight},
    TSwitchText{"/RAWNOUNIWB", false, S::RawNoUniWB},
    TSwitchText{"-RAWNOUNIWB", false, S::RawNoUniWB},
    TSwitchText{"/RAWUNIWB", false, S::RawUniWB},
    TSwitchText{"-RAWUNIWB", false, S::RawUniWB},
    TSwitchText{"/RAWNOWB", false, S::RawNoWB},
    TSwitchText{"-RAWNOWB", false, S::RawNoWB},
    TSwitchText{"/NOCMS", false, S::NoCMS},
    TSwitchText{"-NOCMS", false, S::NoCMS},
    TSwitchText{"/LOG:", true, S::Log},
    TSwitchText{"/MATCHINGSORTORDER:", true, S::MatchingSortOrder},
    TSwitchText{"/EXPERIMENTAL", false, S::Experimental},
    TSwitchText{"-EXPERIMENTAL", false, S::Experimental},
    TSwitchText{"/EXPERIMENTALSTEP", false, S::ExperimentalSteps},
    TSwitchText{"-EXPERIMENTALSTEP", false, S::ExperimentalSteps},
    TSwitchText{"/EXPERIMENTALSTEPS", false, S::ExperimentalSteps},
    TSwitchText{"-EXPERIMENTALSTEPS", false, S::ExperimentalSteps},
    TSwitchText{"/EXPERIMENTALG", false, S::ExperimentalG},
    TSwitchText{"-EXPERIMENTALG", false, S::ExperimentalG},
};

// The colon belongs to the prefix and keeps similar switches apart: "/CHART:" does not match
// "/CHARTXY:1,2". "/PLUGIN" has no colon and accepts any continuation.
constexpr std::array kOperationsSwitches = {
    TSwitchText{"/SAVE:", true, S::Save},
    TSwitchText{"/PLUGIN", true, S::Plugin},
    TSwitchText{"-PLUGIN", true, S::Plugin},
    TSwitchText{"/CHART:", true, S::Chart},
    TSwitchText{"/CHARTMATCHMODE:", true, S::ChartMatchMode},
    TSwitchText{"/CHARTXY:", true, S::ChartXY},
    TSwitchText{"/ACTION:", true, S::Action},
    TSwitchText{"-ACTION:", true, S::Action},
    TSwitchText{"/QUIT", false, S::Quit},
    TSwitchText{"-QUIT", false, S::Quit},
};

// The first fitting entry wins, so a new prefix that begins another entry's text would have to
// stand after it. The returned length can index the UTF-16 parameter because the switch texts are
// plain ASCII, one unit per character.
template <size_t N>
TCommandLineMatch MatchOf(const std::array<TSwitchText, N>& table, std::string_view upper) {
  for (const TSwitchText& s : table) {
    const std::string_view text(s.Text);
    // substr shortens to what is there, so a parameter shorter than the switch compares unequal
    // instead of throwing.
    if (s.Prefix ? upper.substr(0, text.size()) == text : upper == text) return {s.Switch, text.size()};
  }
  return {};
}

// The parameter after the switch; a switch longer than the parameter leaves nothing.
std::u16string_view After(const std::u16string& parameter, size_t switchLength) {
  return switchLength >= parameter.size() ? std::u16string_view() : std::u16string_view(parameter).substr(switchLength);
}

}  // namespace

// Meant for comparing only: values are cut from the original parameter, which keeps the case of
// file names.
std::string CommandLineUpper(const std::u16string& parameter) { return UpperCase(WideToUTF8(parameter)); }

TCommandLineMatch SettingsSwitchOf(std::string_view upper) { return MatchOf(kSettingsSwitches, upper); }

TCommandLineMatch OperationsSwitchOf(std::string_view upper) { return MatchOf(kOperationsSwitches, upper); }

bool IsCommandLineSwitch(std::string_view upper) {
  return SettingsSwitchOf(upper).Switch != S::None || OperationsSwitchOf(upper).Switch != S::None;
}

int32_t CommandLineNumber(const std::u16string& parameter, size_t switchLength) {
  std::u16string_view rest = After(parameter, switchLength);
  while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
  // With "/LUTSIZE: 33 x" and length 9, the rest is " 33 x"; the leading blank is dropped and the
  // number ends at the next one, leaving "33". Without an end character, npos takes the whole
  // rest.
  const size_t end = rest.find_first_of(u" \n&<");
  return StrToIntLenient(WideToUTF8(std::u16string(rest.substr(0, end))));
}

std::u16string CommandLineFileValue(const std::u16string& parameter, size_t switchLength) {
  const std::u16string_view rest = After(parameter, switchLength);
  // Blanks do not end the value, unlike in CommandLineNumber, since file names may contain them.
  return std::u16string(rest.substr(0, rest.find_first_of(u"\r\n<")));
}

int32_t CommandLineLutSize(int32_t n) {
  // Zero and negative numbers also become 17, while 17 to 256 pass unchanged and 300 becomes 256.
  if (n <= 16) return 17;
  return n > 256 ? 256 : n;
}

std::string CommandLineLutSizeCaption(std::string caption, int32_t size) {
  const size_t at = caption.find(" 64");
  // Replaces three characters, the blank included, and only at the first occurrence: "LUT 64x64"
  // with size 33 becomes "LUT 33x64". A caption without " 64" comes back unchanged.
  if (at != std::string::npos) caption.replace(at, 3, " " + std::to_string(size));
  return caption;
}

void SplitActionText(const std::u16string& text, std::u16string& name, std::u16string& argument) {
  // Only the first colon separates, so "LoadExtLut:C:\a.cube" keeps the drive's colon in the
  // argument. Without a colon the whole text is the name.
  const size_t colon = text.find(u':');
  name = text.substr(0, colon);
  argument = colon == std::u16string::npos ? std::u16string() : text.substr(colon + 1);
}

bool MasterCurveArgumentIsOn(const std::u16string& argument) {
  const std::string upper = CommandLineUpper(argument);
  // Everything except "off" in any case and "0" counts as on, an empty argument included.
  return upper != "OFF" && upper != "0";
}

bool ParseChartCorners(const std::u16string& value, int32_t (&corners)[8]) {
  const std::string text = WideToUTF8(value);
  size_t from = 0;
  for (int i = 0; i < 8; ++i) {
    // Fails when fewer than eight fields are present. The corners read before that are already
    // overwritten, so the caller must not use the array after false.
    if (from > text.size()) return false;
    const size_t comma = text.find(',', from);
    corners[i] = StrToIntLenient(std::string_view(text).substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    // One past the end marks the text as used up, whereas a trailing comma leaves the position at
    // the end and still gives one empty field. For "10,20" the position goes 0, 3, 6, and 6
    // exceeds the size 5, so the third round fails. Fields after the eighth are ignored.
    from = comma == std::string::npos ? text.size() + 1 : comma + 1;
  }
  return true;
}

std::string CommandLineHelpText() {
  static const char* const kLines[] = {
      "Chromlet command line parameters:",
      "   <image file name.jpg> - Load image",
      "   <image file name 1.jpg> <image file name 2.jpg> - Load image 1 and reference image 2",
      "   ImageFromPs - Load image from Photoshop",
      "   <preset file.chp> - Load Chromlet preset",
      "   /Chart:n - Activate color chart tool with the chart number n",
      "   /Chart:<filename.cie> - Activate color chart tool with the chart from file",
      "   /ChartXY:x1,y1,x2,y2,x3,y3,x4,y4 - Set color chart corners to specified coordinates",
      "   /ChartMatchMode:n - Match image with specified mode",
      "   /log:index - Set LOG decoding to the specified value (0-Off, 1-LogC, ...)",
      "   /LutSize:n - Set LUT size to specified value",
      "   /Save:<FileName> - Save processed image",
      "   /SaveTo:<FileName> - Set default LUT saving filename",
      "   /Quit - Quit after processing command line",
      "   /Action:TurnOffTab:<index> - Turn tab with specified index off (0-Channels, 1-Volume, ...)",
      "   /Action:SetSaturation:value - Set saturation to the specific value",
      "   /Action:SetTemperature:value - Set white balance correction to the specific value",
      "   /Action:LoadExtLut:<LutName> - Load 3DLUT as external LUT",
      "   /Action:SetExtLutPosition:<Index> - Set external LUT position",
      "   /Action:ExtLutExtractCurves - Extract RGB Curves from the External LUT",
      "   /Action:CurvesExtractMaster - Extract Master Curve from RGB Curves",
      "   /Action:SetMasterCurve:<on/off> - Set Master Curve on or off",
      "   /Action:AssignProfile:<FileName.icc> - Assign Profile from Filename.icc to image",
      "   /Action:SetBaseProfile:<FileName.icc> - Set ICC export base profile to Filename.icc",
      "   /Action:ExportLut:<FileName> - Export 3DLUT. File format is defined by extension",
      "   /Action:ProcessImageWithLUT - Apply LUT to the image and reset settings",
      "   /Action:SetChartExposureShift - Auto set color chart exposure shift to measured exposure",
      "   /Action:MatchDialog - Open Match colors dialog",
  };
  std::string text;
  for (const char* line : kLines) {
    // Separates the lines without putting a break before the first; the two breaks added at the
    // end leave a blank line after the text.
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text + "\n\n";
}

}  // namespace chromlet
