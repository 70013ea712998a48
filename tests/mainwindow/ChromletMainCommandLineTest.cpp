// The command line's pure parts: the switch tables, the values after a switch, the help text.
#include <gtest/gtest.h>

#include <string>

#include "mainwindow/ChromletMain_CommandLine.h"

namespace chromlet {
namespace {

using S = TCommandLineSwitch;

// Each text is looked up in both tables, and no row here expects a match in more than one.
// IsCommandLineSwitch must agree with the pair: true as soon as either table knows the text.
TEST(CommandLineSwitches, TablesMatchPrefixAndExactForms) {
  struct Case {
    const char* upper;
    S settings;
    S operations;
  };
  // Rows that share a beginning guard the matching: "/CHARTXY:" and "/CHARTMATCHMODE:" must not
  // end as Chart, nor "/SAVETO:" as Save. Help accepts trailing characters ("-?X"), while
  // "/QUITNOW" is refused because Quit needs the whole text. An absolute path also starts with
  // "/", so "/HOME/USER/PHOTO.JPG" has to come out as no switch at all.
  const Case cases[] = {
      {"/LUTSIZE:33", S::LutSize, S::None},
      {"/?", S::Help, S::None},
      {"-?X", S::Help, S::None},
      {"/RAWUNIWB", S::RawUniWB, S::None},
      {"/RAWUNIWBX", S::None, S::None},  // exact form
      {"-NOCMS", S::NoCMS, S::None},
      {"/EXPERIMENTALSTEPS", S::ExperimentalSteps, S::None},
      {"/EXPERIMENTALG", S::ExperimentalG, S::None},
      {"/CHART:3", S::None, S::Chart},
      {"/CHARTXY:1,2", S::None, S::ChartXY},
      {"/CHARTMATCHMODE:1", S::None, S::ChartMatchMode},
      {"/SAVE:/TMP/A.TIF", S::None, S::Save},
      {"/SAVETO:/TMP/A", S::SaveTo, S::None},
      {"-ACTION:EXPORTLUT:X", S::None, S::Action},
      {"/QUIT", S::None, S::Quit},
      {"/QUITNOW", S::None, S::None},
      {"/PLUGIN", S::None, S::Plugin},
      {"/HOME/USER/PHOTO.JPG", S::None, S::None},
      {"-PSN_0_1234", S::None, S::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsSwitchOf(c.upper).Switch, c.settings) << c.upper;
    EXPECT_EQ(OperationsSwitchOf(c.upper).Switch, c.operations) << c.upper;
    EXPECT_EQ(IsCommandLineSwitch(c.upper), c.settings != S::None || c.operations != S::None) << c.upper;
  }
  // The tables are written in capitals, so typed text goes through this conversion before a
  // lookup; it also turns UTF-16 into a narrow string.
  EXPECT_EQ(CommandLineUpper(u"/LutSize:33"), "/LUTSIZE:33");
}

TEST(CommandLineValues, NumbersFileValuesAndSizes) {
  // The offset of the first character after the colon, 9 here. The same offset serves "/LutSize:"
  // because changing the case keeps the length.
  const size_t n = std::string("/LUTSIZE:").size();
  EXPECT_EQ(CommandLineNumber(u"/LutSize:33", n), 33);
  // Spaces before the digits are skipped, and the number ends at the first character that is not a
  // digit, here the space before "rest".
  EXPECT_EQ(CommandLineNumber(u"/LutSize:  64 rest", n), 64);
  EXPECT_EQ(CommandLineNumber(u"/LutSize:12&x", n), 12);
  EXPECT_EQ(CommandLineNumber(u"/Log:a", 5), 0);  // a letter selects "Off"
  EXPECT_EQ(CommandLineNumber(u"/Log:", 5), 0);
  // The offset 5 lies past the end of this two-character text; the result must be 0, with nothing
  // read beyond the text.
  EXPECT_EQ(CommandLineNumber(u"/L", 5), 0);
  // Kept as typed, spaces kept, ending at CR, LF or "<".
  EXPECT_EQ(CommandLineFileValue(u"/SaveTo:/Home/My Luts/Look.cube", 8), u"/Home/My Luts/Look.cube");
  EXPECT_EQ(CommandLineFileValue(u"/SaveTo:a.cube<junk", 8), u"a.cube");
  EXPECT_EQ(CommandLineFileValue(u"/SaveTo:a\r\nb", 8), u"a");
  struct Size {
    int32_t in, out;
  };
  // Sizes are held between 17 and 256, and a value inside that range passes unchanged: 8 and -5
  // become 17, 300 becomes 256, 33 stays 33.
  for (const Size s : {Size{8, 17}, Size{16, 17}, Size{17, 17}, Size{33, 33}, Size{256, 256}, Size{300, 256}, Size{-5, 17}})
    EXPECT_EQ(CommandLineLutSize(s.in), s.out) << s.in;
  // Only the number in the caption is replaced, 64 by 33; a caption without a number comes back as
  // it was.
  EXPECT_EQ(CommandLineLutSizeCaption("Always save 3DLUT with size 64", 33), "Always save 3DLUT with size 33");
  EXPECT_EQ(CommandLineLutSizeCaption("No size here", 33), "No size here");
}

TEST(CommandLineValues, ActionSplitMasterCurveAndCorners) {
  std::u16string name, argument;
  SplitActionText(u"ExportLut:/tmp/a:b.cube", name, argument);
  EXPECT_EQ(name, u"ExportLut");
  EXPECT_EQ(argument, u"/tmp/a:b.cube");  // split at the first ":" only
  // The same two strings are used again on purpose: an action without ":" must clear the argument
  // left by the previous call, not merely leave it alone.
  SplitActionText(u"ProcessImageWithLUT", name, argument);
  EXPECT_EQ(name, u"ProcessImageWithLUT");
  EXPECT_EQ(argument, u"");
  // Off is the word "off" in any case or exactly "0". The comparison takes the whole text, neither
  // a prefix nor a numeric value, so "offf", "00" and a missing argument all mean on.
  for (const char16_t* off : {u"off", u"OFF", u"Off", u"0"}) EXPECT_FALSE(MasterCurveArgumentIsOn(off));
  for (const char16_t* on : {u"on", u"1", u"", u"00", u"offf"}) EXPECT_TRUE(MasterCurveArgumentIsOn(on));
  // Four corners as x,y pairs, in the order of /ChartXY. The array starts uninitialised, so the
  // parse is asserted before any element is read.
  int32_t corners[8];
  ASSERT_TRUE(ParseChartCorners(u"1,2,3,4,5,6,7,8", corners));
  EXPECT_EQ(corners[0], 1);
  EXPECT_EQ(corners[7], 8);
  // A list that is too short is refused as a whole. The array is not checked afterwards, so
  // callers should go by the return value.
  EXPECT_FALSE(ParseChartCorners(u"1,2,3", corners));
}

TEST(CommandLineHelp, TextByteForByte) {
  const std::string want =
      "Chromlet command line parameters:\n"
      "   <image file name.jpg> - Load image\n"
      "   <image file name 1.jpg> <image file name 2.jpg> - Load image 1 and reference image 2\n"
      "   ImageFromPs - Load image from Photoshop\n"
      "   <preset file.chp> - Load Chromlet preset\n"
      "   /Chart:n - Activate color chart tool with the chart number n\n"
      "   /Chart:<filename.cie> - Activate color chart tool with the chart from file\n"
      "   /ChartXY:x1,y1,x2,y2,x3,y3,x4,y4 - Set color chart corners to specified coordinates\n"
      "   /ChartMatchMode:n - Match image with specified mode\n"
      "   /log:index - Set LOG decoding to the specified value (0-Off, 1-LogC, ...)\n"
      "   /LutSize:n - Set LUT size to specified value\n"
      "   /Save:<FileName> - Save processed image\n"
      "   /SaveTo:<FileName> - Set default LUT saving filename\n"
      "   /Quit - Quit after processing command line\n"
      "   /Action:TurnOffTab:<index> - Turn tab with specified index off (0-Channels, 1-Volume, ...)\n"
      "   /Action:SetSaturation:value - Set saturation to the specific value\n"
      "   /Action:SetTemperature:value - Set white balance correction to the specific value\n"
      "   /Action:LoadExtLut:<LutName> - Load 3DLUT as external LUT\n"
      "   /Action:SetExtLutPosition:<Index> - Set external LUT position\n"
      "   /Action:ExtLutExtractCurves - Extract RGB Curves from the External LUT\n"
      "   /Action:CurvesExtractMaster - Extract Master Curve from RGB Curves\n"
      "   /Action:SetMasterCurve:<on/off> - Set Master Curve on or off\n"
      "   /Action:AssignProfile:<FileName.icc> - Assign Profile from Filename.icc to image\n"
      "   /Action:SetBaseProfile:<FileName.icc> - Set ICC export base profile to Filename.icc\n"
      "   /Action:ExportLut:<FileName> - Export 3DLUT. File format is defined by extension\n"
      "   /Action:ProcessImageWithLUT - Apply LUT to the image and reset settings\n"
      "   /Action:SetChartExposureShift - Auto set color chart exposure shift to measured exposure\n"
      "   /Action:MatchDialog - Open Match colors dialog\n"
      "\n";
  // The whole text is compared as one string, so a changed space, a reordered line or a lost blank
  // line at the end fails. A new or reworded switch needs the same edit in both places.
  EXPECT_EQ(CommandLineHelpText(), want);
}

}  // namespace
}  // namespace chromlet
