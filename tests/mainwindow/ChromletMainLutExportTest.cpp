// The writer dispatch's choices from texts: writer and size by extension, the LUT image sizes,
// the header text, the names of DNG camera profiles over several base profiles.
#include <gtest/gtest.h>

#include "mainwindow/ChromletMain_LutExport.h"
#include "mainwindow/ChromletMain_Presets.h"

namespace chromlet {
namespace {

// Turns file names and option structs into the choices an export makes and compares them with
// fixed values; nothing is written to disk. In the first test a name passes through
// UpperFileExtension and LutWriterOfExtension, and the writer found there, not the expected one,
// goes on to ExportLutSize, so one wrong writer can fail both checks. The tests share no state.
TEST(LutExportChoices, WriterAndSizeByExtension) {
  struct TCase {
    const char16_t* name;
    TLutWriter writer;
    int32_t size;  // with a saving size of 64 and the PNG defaults
  };
  // Only the last path component supplies the extension: dir.v2/a.3dl is ThreeDL, while dir.cube/a
  // gives None. None still returns the saving size 64, not zero.
  for (const TCase& c : {TCase{u"a.cube", TLutWriter::Cube, 64}, TCase{u"A.CUBE", TLutWriter::Cube, 64},
                         TCase{u"dir.v2/a.3dl", TLutWriter::ThreeDL, 64}, TCase{u"a.csp", TLutWriter::Cinespace, 32},
                         TCase{u"a.dcp", TLutWriter::DCP, 128}, TCase{u"a.xml", TLutWriter::DCP, 128},
                         TCase{u"a.icm", TLutWriter::ICC, 64}, TCase{u"a.icc", TLutWriter::ICC, 64},
                         TCase{u"a.png", TLutWriter::PNG, 25}, TCase{u"a.lrtemplate", TLutWriter::LRTemplate, 64},
                         TCase{u"a.acv", TLutWriter::ACV, 64}, TCase{u"a.spi3d", TLutWriter::SPI3D, 64},
                         TCase{u"a.lut", TLutWriter::Houdini, 64}, TCase{u"a.cms", TLutWriter::Nucoda, 64},
                         TCase{u"a.chs", TLutWriter::Compact, 64}, TCase{u"a.foo", TLutWriter::None, 64},
                         TCase{u"dir.cube/a", TLutWriter::None, 64}, TCase{u"a", TLutWriter::None, 64}}) {
    const std::u16string name = c.name;
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    const TLutWriter writer = LutWriterOfExtension(UpperFileExtension(name));
    EXPECT_EQ(writer, c.writer);
    EXPECT_EQ(ExportLutSize(writer, 64, TPngExportOptions{}), c.size);
  }
}

TEST(LutExportChoices, PngLayoutSizes) {
  // Format, size item → nodes; AmplifyColor is 32 whatever is chosen.
  const int32_t expected[4][2] = {{25, 64}, {16, 32}, {32, 32}, {25, 64}};
  for (int32_t format = 0; format < 4; ++format)
    for (int32_t item = 0; item < 2; ++item) EXPECT_EQ((TPngExportOptions{format, item}.Size()), expected[format][item]);
  EXPECT_EQ((TIccExportOptions{}.DeviceClass()), 0x61627374u);
  TIccExportOptions input;
  input.Type = 3;
  EXPECT_EQ(input.DeviceClass(), 0x73636E72u);
}

TEST(LutExportChoices, HeaderAndProfileNames) {
  // An empty gamma repeats the profile name on the second line; both lines end in CRLF.
  EXPECT_EQ(LutHeaderText("sRGB", ""), "#IMAGEPROFILE sRGB\r\n#OUTPUTGAMMA sRGB\r\n");
  EXPECT_EQ(LutHeaderText("sRGB", "Sony S-Log3"), "#IMAGEPROFILE sRGB\r\n#OUTPUTGAMMA Sony S-Log3\r\n");
  // With one base profile the chosen name is kept. With 2 or 3 the base's name, without folder and
  // extension, follows an underscore, so differently named bases give different outputs. The
  // output keeps its own ending: Look.xml with b.dcp gives Look_b.xml.
  EXPECT_EQ(DcpOutputName(u"/out/Look.dcp", u"/base/Nikon D200.dcp", 1), u"/out/Look.dcp");
  EXPECT_EQ(DcpOutputName(u"/out/Look.dcp", u"/base/Nikon D200.dcp", 2), u"/out/Look_Nikon D200.dcp");
  EXPECT_EQ(DcpOutputName(u"/out/Look.xml", u"/base/b.dcp", 3), u"/out/Look_b.xml");
}

}  // namespace
}  // namespace chromlet
