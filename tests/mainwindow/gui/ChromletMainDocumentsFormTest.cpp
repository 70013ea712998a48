// The main window offscreen with its documents: the command line's passes on a list of its own,
// bad files after a good image, raw files with their LogC side file, EXR, drops of two images,
// the settings in the store read back by crudini, and assigning, converting and exporting the
// image profile checked by tificc and exiftool.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "components/gui/FileDrop.h"
#include "components/gui/KivPanel.h"
#include "colour/ImagesCMS.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "mainwindow/ChromletMain_ColorManagement.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/SettingsStore.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/core/RawFixture.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"

namespace chromlet {
namespace {

// The main window tests use the one application object from MainWindowGuiApp.h; a fixture creates
// its own window but no application.
TChromletApplication& App() { return testing::MainWindowApplication(); }

// The list outlives a single test because it is a static. SetUp clears it, and a test clears it
// again between its phases so that Count sees just the messages of the phase at hand.
std::vector<std::string>& Messages() {
  static std::vector<std::string> texts;
  return texts;
}
// Put into ShowMessageProc by SetUp, so a message is recorded where a dialog would otherwise wait
// for an answer nobody gives.
void CaptureMessage(const std::string& text) { Messages().push_back(text); }

// Counts the messages that contain the text, not its occurrences: a message holding it twice still
// adds 1.
int Count(const std::string& wanted) {
  int n = 0;
  for (const std::string& m : Messages()) n += m.find(wanted) != std::string::npos ? 1 : 0;
  return n;
}

// Runs the command through the shell and returns its standard output without trailing newlines and
// spaces, so exiftool's "16 16 16\n" compares as "16 16 16". The exit status is not passed on; a
// tool that cannot be started gives an empty string. Error output is included only where the
// command itself says 2>&1.
std::string RunTool(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    // A longer line arrives in pieces of up to 511 characters, which are simply joined again.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Gives each test a folder, preferences and a window of its own. The window keeps working with the
// address of prefs, so prefs is declared before form and is destroyed after it.
struct TDocumentsFixture : ::testing::Test {
  QTemporaryDir folder;
  TDefaultPreferences prefs;
  std::unique_ptr<TChromletMainForm> form;
  TShowMessageProc savedProc = nullptr;

  // Gives an absolute name, which matters on the command line: an argument starting with the
  // folder's path is taken as a file and not as a switch.
  std::string Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)).toStdString(); }
  std::u16string PathW(const char* name) const { return UTF8ToWide(Path(name)); }

  // The environment is set before a window exists, so settings, data and temporary files land in
  // the test's folder and not in the user's. A failed ASSERT here skips the test body, yet
  // TearDown still runs; it therefore has to cope with a null form.
  void SetUp() override {
    App();
    InstallImagesCMS();  // as the program's start-up does
    ASSERT_TRUE(folder.isValid());
    ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    ::setenv("TEMP", folder.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
    Messages().clear();
    // Kept for TearDown, because the message procedure is a global that would otherwise go on
    // pointing at this test's recorder.
    savedProc = ShowMessageProc;
    ShowMessageProc = &CaptureMessage;
    prefs.Values.SaveReferenceImage = false;
    // Both test images come from one picture: photo.jpg as it is and ref.png mirrored left to
    // right. They have the same size but different pixels, so working image and reference can be
    // told apart.
    const std::string coffee = CHROMLET_TEST_DATA "/components/coffee.png";
    ASSERT_EQ(std::system(("convert '" + coffee + "' -quality 95 '" + Path("photo.jpg") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("convert '" + coffee + "' -flop '" + Path("ref.png") + "'").c_str()), 0);
  }
  // Opens the window the way the program does: the arguments are in place before show(), and the
  // tests look at their effect right after it. Pass quits as true when the list holds "/Quit",
  // since waiting for a window that has already closed would fail.
  void Show(std::vector<std::u16string> commandLine, bool quits = false) {
    form = std::make_unique<TChromletMainForm>(&prefs);
    form->CommandLine = std::move(commandLine);
    // The application gets a pointer to a mutex inside the form, so whoever destroys the form must
    // first set that pointer back to null.
    App().SetDocumentMutex(&form->State.DocumentMutex);
    form->resize(1400, 900);
    form->show();
    // "/Quit" closes the window as soon as it is shown.
    if (!quits) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
  }
  // May run twice for one test: CommandLineSizesAndMasterCurve calls it by hand, and the framework
  // calls it again at the end. The second run finds no form and just restores the message
  // procedure.
  void TearDown() override {
    if (form) {
      // Some tests leave an edited grade behind; the flag is set so that the window closes as one
      // without changes.
      form->State.Unmodified = true;
      form->close();
      // Stands before form.reset() because the mutex dies with the form, and the application must
      // not keep its address.
      App().SetDocumentMutex(nullptr);
      form.reset();
    }
    ShowMessageProc = savedProc;
  }
  // Refers to the image inside the window, so a load, turn or conversion shows through it at once.
  // A test that needs the earlier pixels has to copy them first.
  TImage64& Working() { return form->ImageWithZoom1->Source.Image64; }
};

TEST_F(TDocumentsFixture, CommandLinePasses) {
  Show({u"/LutSize:8", u"-psn_0_4711", u"x", PathW("photo.jpg"), PathW("ref.png"), u"/Action:SetMasterCurve:off",
        u"/Action:Bogus:some:arg", u"/NoSuchSwitch", u"/Quit"},
       true);
  // The requested 8 is below the smallest accepted size and becomes 17; the caption is built from
  // the adopted number, not from the typed one.
  EXPECT_EQ(prefs.Values.SaveLutSize, 17);
  EXPECT_EQ(prefs.Values.AlwaysSave64Caption, "Always save 3DLUT with size 17");
  // An absolute path is a file: the first image is the working image, the second the reference.
  EXPECT_EQ(form->WorkingImageFileNameW, PathW("photo.jpg"));
  EXPECT_EQ(form->ReferenceImageFileName, PathW("ref.png"));
  EXPECT_EQ(Working().Width, 600);
  EXPECT_EQ(form->ImageWithZoom1->ReferenceImage.Width, 600);
  // The switch came after the two files, and its effect is still there once they are loaded.
  EXPECT_FALSE(form->State.Preset->Curves->MasterEnabled->GetBoolean());
  // The action's name is reported in capitals, while everything after its colon stays as typed,
  // further colons included: "Bogus:some:arg" gives "BOGUS" and "some:arg".
  EXPECT_EQ(Count("Unknown action: BOGUS\nsome:arg"), 1);
  EXPECT_EQ(Count("Unknown parameter: /NoSuchSwitch"), 1);
  EXPECT_EQ(Count("Unknown parameter"), 1);  // neither the paths, nor -psn, nor "x"
  EXPECT_EQ(Count("No image loaded"), 0);
  EXPECT_TRUE(form->State.Closing.load());
}

// Covers the upper limit (300 becomes 256) and a size that is kept (33). Two actions stand in each
// list and run in order: in the second round "off" is followed by "on", so the final true shows
// that the last one wins. That action also starts with a dash instead of a slash.
TEST_F(TDocumentsFixture, CommandLineSizesAndMasterCurve) {
  struct Case {
    const char16_t* size;
    int32_t want;
    const char16_t* master;
    bool on;
  };
  for (const Case& c : {Case{u"/LutSize:300", 256, u"/Action:SetMasterCurve:0", false},
                        Case{u"/LutSize:33", 33, u"-Action:SetMasterCurve:on", true}}) {
    // The preferences outlive the window of the previous round, so they go back to their defaults;
    // SaveReferenceImage then has to be switched off again, as SetUp did.
    prefs.Values = TChromletPreferences{};
    prefs.Values.SaveReferenceImage = false;
    Show({c.size, u"/Action:SetMasterCurve:off", c.master});
    EXPECT_EQ(prefs.Values.SaveLutSize, c.want);
    EXPECT_EQ(form->State.Preset->Curves->MasterEnabled->GetBoolean(), c.on);
    EXPECT_EQ(Count("Unknown"), 0);
    // Destroys this round's window before the next one is made. It also puts the original message
    // procedure back, which is why CaptureMessage is installed anew below.
    TearDown();
    Messages().clear();
    ShowMessageProc = &CaptureMessage;
  }
}

TEST_F(TDocumentsFixture, BadFilesAfterAGoodImageKeepItAndTheGrade) {
  Show({PathW("photo.jpg")});
  ASSERT_EQ(Working().Width, 600);
  // Takes the pixels into a buffer of its own, since the working image's buffer is the very thing
  // a failed load might change.
  const TImage64 before = [&] {
    TImage64 copy;
    copy.Init();
    copy.Alloc(Working().Width, Working().Height);
    std::copy(Working().Data, Working().Data + Working().Size, copy.Data);
    return copy;
  }();
  // The switched-off master curve and the cleared flag are the marks of the edited grade; each
  // failed load below must leave both as they are.
  form->State.Preset->Curves->MasterEnabled->SetBoolean(false);
  form->State.Unmodified = false;  // an edited grade
  {
    std::ifstream in(Path("photo.jpg"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // 300 bytes keep the JPEG signature but not the picture, so the file is recognised and then
    // fails while being decoded.
    std::ofstream(Path("truncated.jpg"), std::ios::binary) << bytes.substr(0, 300);
  }
  std::ofstream(Path("text.jpg")) << "This is no image at all, only a note with a .jpg name.\n";
  ASSERT_TRUE(testing::MakeDng(Path("good.dng"), "--width 64 --height 48"));
  {
    std::ifstream in(Path("good.dng"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The first 200 bytes stay intact, so the file still starts like a DNG. From there every
    // seventh byte is overwritten (200, 207, 214 and so on), and the second half is cut off as
    // well.
    for (size_t i = 200; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(0xA5);
    std::ofstream(Path("corrupt.dng"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  // Unlike the other three this is a sound file; it is turned down for its colour model, not for
  // damage.
  ASSERT_EQ(std::system(("convert '" + Path("photo.jpg") + "' -colorspace CMYK '" + Path("cmyk.tif") + "'").c_str()), 0);
  for (const char* bad : {"truncated.jpg", "text.jpg", "corrupt.dng", "cmyk.tif"}) {
    Messages().clear();
    EXPECT_FALSE(form->LoadImage(PathW(bad), false, true, true)) << bad;
    EXPECT_EQ(Count("No image loaded from " + Path(bad)), 1) << bad;
    // Exactly one message per bad file: a second one from a lower layer would fail here. The check
    // for an empty list comes before back(), which must not be called on an empty vector.
    EXPECT_EQ(Messages().size(), 1u) << bad << ": " << (Messages().empty() ? "" : Messages().back());
    EXPECT_EQ(form->WorkingImageFileNameW, PathW("photo.jpg")) << bad;
    // An ASSERT, because the comparison below reads before.Size pixels from the working image and
    // must not run on one of another size.
    ASSERT_EQ(Working().Width, before.Width) << bad;
    EXPECT_TRUE(std::equal(before.Data, before.Data + before.Size, Working().Data,
                           [](const TRGBAPixel64& a, const TRGBAPixel64& b) {
                             return a.R == b.R && a.G == b.G && a.B == b.B;
                           }))
        << bad;
    EXPECT_FALSE(form->State.Unmodified) << bad;
    EXPECT_FALSE(form->State.Preset->Curves->MasterEnabled->GetBoolean()) << bad;
  }
  // A missing file says so; the grade stays edited.
  Messages().clear();
  EXPECT_FALSE(form->LoadImage(PathW("missing.jpg"), false, true, true));
  EXPECT_EQ(Count("File " + Path("missing.jpg") + " not found"), 1);
  EXPECT_FALSE(form->State.Unmodified);
  // The snapshot is const, so Dispose() is called on a non-const copy of it.
  TImage64 copy = before;
  copy.Dispose();
}

TEST_F(TDocumentsFixture, RawFileGetsItsLogCSideFile) {
  Show({});
  ASSERT_TRUE(testing::MakeDng(Path("shot.dng"), "--width 64 --height 48"));
  ASSERT_TRUE(form->LoadImage(PathW("shot.dng"), false, true, true));
  // The side file lies next to the raw file, with "_LogC.tif" in place of the extension. After the
  // load it is the working file, and the raw file's own name is kept in RawSourceFileName.
  const std::string side = Path("shot_LogC.tif");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(side)));
  EXPECT_EQ(form->WorkingImageFileNameW, UTF8ToWide(side));
  EXPECT_EQ(form->RawSourceFileName, PathW("shot.dng"));
  EXPECT_EQ(form->State.Preset->LogDecoder->InputLog->Value(), 1);
  // In the camera's space the camera matrix is the channel mixer's, and the Channels page is on.
  EXPECT_TRUE(form->State.Preset->ChannelMixer->Enabled->GetBoolean());
  TColorMatrix mixer;
  form->State.Preset->ChannelMixer->GetMatrix(mixer);
  // An identity matrix has 1 in M[0] and 0 in M[1]. A difference of more than 0.001 in either
  // shows that a camera matrix has been filled in.
  EXPECT_TRUE(std::abs(mixer.M[0] - 1) > 1e-3 || std::abs(mixer.M[1]) > 1e-3) << mixer.M[0] << " " << mixer.M[1];
  // The default " RAW Color space " item 3 ("RAW - sRGB") assigns sRGB, which travels in the file.
  EXPECT_EQ(RunTool("exiftool -s3 -ICC_Profile:ProfileDescription '" + side + "'").substr(0, 4), "sRGB");
  EXPECT_EQ(RunTool("exiftool -s3 -BitsPerSample '" + side + "'"), "16 16 16");
  const std::string tiff = RunTool("tiffinfo '" + side + "' 2>&1");
  EXPECT_NE(tiff.find("Image Width: 64 Image Length: 48"), std::string::npos) << tiff;
  EXPECT_NE(tiff.find("ICC Profile: <present>"), std::string::npos) << tiff;
  EXPECT_EQ(Count("already exists"), 0);
  // A second load warns and still decodes the raw file.
  ASSERT_TRUE(form->LoadImage(PathW("shot.dng"), false, true, true));
  EXPECT_EQ(Count("Warning: " + side + " already exists."), 1);
  EXPECT_EQ(Working().Width, 64);
  // Where the side file cannot be written (a folder without write access; for a user who
  // writes anywhere, a folder in its place) the decoded image stays and the failed save is told.
  QDir().mkpath(QString::fromStdString(Path("locked")));
  // The raw file has to be created before write access is taken away from its folder.
  ASSERT_TRUE(testing::MakeDng(Path("locked/shot.dng"), "--width 64 --height 48"));
  ::chmod(Path("locked").c_str(), 0555);
  if (::access(Path("locked").c_str(), W_OK) == 0) {
    ::chmod(Path("locked").c_str(), 0755);
    QDir().mkpath(QString::fromStdString(Path("locked/shot_LogC.tif")));
  }
  Messages().clear();
  // The result is true although the side file fails, because the image itself was decoded. Write
  // access is given back right after the load, so the temporary folder can be emptied when the
  // test ends.
  EXPECT_TRUE(form->LoadImage(PathW("locked/shot.dng"), false, true, true));
  ::chmod(Path("locked").c_str(), 0755);
  EXPECT_EQ(Count("Can't save the LogC TIFF file"), 1);
  EXPECT_EQ(form->RawSourceFileName, PathW("locked/shot.dng"));
  EXPECT_EQ(Working().Width, 64);
}

TEST_F(TDocumentsFixture, ExrWithAndWithoutTheSRGBOption) {
  ASSERT_EQ(std::system(("convert '" + Path("photo.jpg") + "' -resize 32x24 -colorspace RGB -define exr:color-type=RGB '" +
                         Path("scene.exr") + "'")
                            .c_str()),
            0);
  Show({});
  // With the option at its default the EXR is the working file under its own name. The check that
  // no side file exists also makes sure that the one found later comes from the second load.
  ASSERT_TRUE(form->LoadImage(PathW("scene.exr"), false, true, true));
  EXPECT_EQ(form->WorkingImageFileNameW, PathW("scene.exr"));
  EXPECT_TRUE(form->RawSourceFileName.empty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("scene_LogC.tif"))));
  // With the option off the same file takes the raw files' way: a LogC side file, its source in
  // RawSourceFileName and the log decoder's input set to item 1.
  prefs.Values.OpenEXRinSRGB = false;
  ASSERT_TRUE(form->LoadImage(PathW("scene.exr"), false, true, true));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("scene_LogC.tif"))));
  EXPECT_EQ(form->RawSourceFileName, PathW("scene.exr"));
  EXPECT_EQ(form->State.Preset->LogDecoder->InputLog->Value(), 1);
}

TEST_F(TDocumentsFixture, DropOfTwoImagesAndLastNames) {
  Show({});
  QMimeData drop;
  drop.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("photo.jpg"))),
                QUrl::fromLocalFile(QString::fromStdString(Path("ref.png")))});
  // Hands the data straight to the drop handler, without mouse or drag events. The order of the
  // addresses decides: the first image becomes the working image, the second the reference.
  ASSERT_TRUE(form->ImagePanelFileDrop->ProcessDrop(&drop));
  EXPECT_EQ(form->WorkingImageFileNameW, PathW("photo.jpg"));
  EXPECT_EQ(form->ReferenceImageFileName, PathW("ref.png"));
  EXPECT_EQ(form->RecentImages.Files.Get(0), PathW("photo.jpg"));
  // "*LAST*" with an image extension opens the newest recent image.
  form->WorkingImageFileNameW.clear();
  // The name was cleared just before, so photo.jpg can only come back from the recent list, whose
  // entry 0 is the newest.
  EXPECT_TRUE(form->LoadImage(u"*LAST*.jpg", false, true, true));
  EXPECT_EQ(form->WorkingImageFileNameW, PathW("photo.jpg"));
}

TEST_F(TDocumentsFixture, SettingsInTheStore) {
  const std::string ini = Path("config") + "/Chromlet/settings.ini";
  // The folder is made first, because an ofstream creates a file but not the folders above it.
  QDir().mkpath(QString::fromStdString(Path("config") + "/Chromlet"));
  // A version-19 store with the old raw item, a small LUT size item and a text splitter.
  std::ofstream(ini) << "[Software\\Chromlet]\nSettingsVersion=dword:00000013\nSplitterLeft=\"wide\"\n"
                        "ICCMode=dword:00000002\nProofingProfileFileName=\"/x/proof.icc\"\n";
  prefs.Values.LibRawColor = 2;
  prefs.Values.LUTSize = 16;
  Show({});
  // The old item numbers are moved on while the window opens with this store: raw item 2 becomes
  // 3, and LUT size item 16 becomes 25.
  EXPECT_EQ(prefs.Values.LibRawColor, 3);
  EXPECT_EQ(prefs.Values.LUTSize, 25);
  EXPECT_EQ(prefs.Values.DefaultGridSize, 2);
  // The stored SplitterLeft is the text "wide" and not a number, so the panel gets 576 instead.
  // Saving replaces the text with that number: 0x240 is 2 * 256 + 4 * 16 = 576.
  EXPECT_EQ(form->ToolsPanel->width(), 576);
  EXPECT_EQ(form->ICCMode, 2);
  EXPECT_EQ(form->ProofingProfileFileName, u"/x/proof.icc");
  // The name from the store is enough to enable the action; the test puts no profile at that path.
  EXPECT_TRUE(form->Action("Softproofing1")->isEnabled());
  form->SaveSettingsToRegistry();
  // crudini is a process of its own and reads the file right after the save, so the settings must
  // be on disk when SaveSettingsToRegistry returns. Numbers are stored as "dword:" with eight
  // hexadecimal digits, texts in double quotes.
  EXPECT_EQ(RunTool("crudini --get '" + ini + "' 'Software\\Chromlet' SettingsVersion"), "dword:00000036");  // 54
  EXPECT_EQ(RunTool("crudini --get '" + ini + "' 'Software\\Chromlet' Version"), "\"1.54\"");
  EXPECT_EQ(RunTool("crudini --get '" + ini + "' 'Software\\Chromlet' ICCMode"), "dword:00000002");
  EXPECT_EQ(RunTool("crudini --get '" + ini + "' 'Software\\Chromlet' SplitterLeft"), "dword:00000240");  // 576
  EXPECT_FALSE(RunTool("crudini --get '" + ini + "' 'Software\\Chromlet' WindowWidth").empty());
  EXPECT_EQ(Count("Exception"), 0);
  // A store that cannot be written is told, with the reason.
  std::ofstream(Path("plain-file")) << "not a folder";
  ::setenv("XDG_CONFIG_HOME", Path("plain-file").c_str(), 1);
  // No folder can be made below a plain file, so this save has to fail. The variable changes while
  // the window is open, which means that the store must look up its place at each save.
  form->SaveSettingsToRegistry();
  ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
  EXPECT_EQ(Count("Exception while writing settings: "), 1);
  for (const std::string& m : Messages()) {
    if (m.find("Exception while writing settings: ") == 0) {
      // The fixed text is 34 characters long, so more than 36 means that at least three characters
      // of reason follow it.
      EXPECT_GT(m.size(), 36u) << m;  // LastError follows
    }
  }
}

TEST_F(TDocumentsFixture, AssignConvertAndExportTheImageProfile) {
  const std::string colord = "/usr/share/color/icc/colord/";
  if (!QFile::exists(QString::fromStdString(colord + "AdobeRGB1998.icc"))) GTEST_SKIP() << "colord-data is missing";
  // On an image without a profile, ImageMagick's -profile attaches the profile and leaves the
  // pixels alone.
  ASSERT_EQ(std::system(("convert '" + Path("photo.jpg") + "' -resize 64x48 -depth 16 -profile '" + colord +
                         "sRGB.icc' '" + Path("tagged.tif") + "'")
                            .c_str()),
            0);
  Show({PathW("tagged.tif")});
  ASSERT_EQ(Working().Width, 64);
  EXPECT_EQ(form->GetImageColorSpace(), 0);
  // A copy, because the conversion further down rewrites the working pixels in place.
  const std::vector<TRGBAPixel64> original(Working().Data, Working().Data + Working().Size);
  // Assigning changes the name, not the pixels.
  form->MenuEditConvertClick("AdobeRGB (1998)", true);
  EXPECT_NE(form->ImageProfileName.find(u"AdobeRGB"), std::u16string::npos);
  EXPECT_EQ(form->GetImageColorSpace(), 4);
  EXPECT_EQ(Working().Data[100].R, original[100].R);
  EXPECT_NE(form->windowTitle().indexOf(QStringLiteral("AdobeRGB")), -1);
  // Converting to ProPhoto changes the pixels as tificc does, within a level of 8 bits.
  form->MenuEditConvertClick("sRGB", true);
  form->MenuEditConvertClick("ProPhoto RGB", false);
  EXPECT_EQ(form->GetImageColorSpace(), 5);
  // tificc gets this exported profile as its target, so both conversions aim at the same profile
  // and the comparison tests the arithmetic alone. Its -t1 asks for the relative colorimetric
  // intent and -w16 for 16-bit output.
  form->MenuImageExportimageprofileClick(UTF8ToWide(Path("prophoto.icc")));
  EXPECT_NE(RunTool("exiftool -s3 -ProfileDescription '" + Path("prophoto.icc") + "'").find("ProPhoto"), std::string::npos);
  ASSERT_EQ(std::system(("tificc -t1 -i '" + colord + "sRGB.icc' -o '" + Path("prophoto.icc") + "' -w16 '" +
                         Path("tagged.tif") + "' '" + Path("tificc.tif") + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  TImage64 reference;
  reference.Init();
  ASSERT_TRUE(LoadImage64FromFile(reference, PathW("tificc.tif"), false, 1.0f));
  // The loop indexes both images with one counter, so equal sizes are a precondition.
  ASSERT_EQ(reference.Size, Working().Size);
  int worst = 0;
  for (int32_t i = 0; i < reference.Size; ++i)
    for (auto [a, b] : {std::pair{reference.Data[i].R, Working().Data[i].R}, std::pair{reference.Data[i].G, Working().Data[i].G},
                        std::pair{reference.Data[i].B, Working().Data[i].B}})
      worst = std::max(worst, std::abs(int(a >> 8) - int(b >> 8)));
  reference.Dispose();
  // The shift by 8 cuts a 16-bit value down to its 8-bit level. Two values one step apart can fall
  // on either side of a level, as 0x80FF (128) and 0x8100 (129) do, so a difference of 1 is
  // allowed.
  EXPECT_LE(worst, 1);
  // A reference with a profile of its own beside a working image without one: the reference is
  // converted into sRGB, the working image keeps its sRGB reading.
  ASSERT_TRUE(form->LoadImage(PathW("ref.png"), false, true, true));
  EXPECT_TRUE(form->ImageProfileBlob.IsEmpty());
  // The first -profile attaches sRGB, the second converts from it into AdobeRGB. The file
  // therefore shows the same colours as tagged.tif with other numbers, and tagged.tif can serve as
  // the expected result below.
  ASSERT_EQ(std::system(("convert '" + Path("photo.jpg") + "' -resize 64x48 -depth 16 -profile '" + colord +
                         "sRGB.icc' -profile '" + colord + "AdobeRGB1998.icc' '" + Path("adobe.tif") + "'")
                            .c_str()),
            0);
  form->LoadReferencePicture(PathW("adobe.tif"));
  EXPECT_TRUE(form->ImageProfileBlob.IsEmpty());
  EXPECT_EQ(form->ImageProfileName, u"sRGB");
  ASSERT_EQ(form->ImageWithZoom1->ReferenceImage.Width, 64);
  {
    TImage64 tagged;
    tagged.Init();
    ASSERT_TRUE(LoadImage64FromFile(tagged, PathW("tagged.tif"), false, 1.0f));
    // Compares the green channel alone. Without the conversion into sRGB the AdobeRGB numbers
    // would be compared with sRGB ones.
    int worstRef = 0;
    for (int32_t i = 0; i < tagged.Size; ++i)
      worstRef = std::max(worstRef, std::abs(int(tagged.Data[i].G >> 8) - int(form->ImageWithZoom1->ReferenceImage.Data[i].G >> 8)));
    tagged.Dispose();
    EXPECT_LE(worstRef, 2);  // back in sRGB through two 16-bit conversions
  }
  // An image without a profile of its own exports nothing.
  Messages().clear();
  ASSERT_TRUE(form->LoadImage(PathW("ref.png"), false, true, true));
  form->MenuImageExportimageprofileClick(UTF8ToWide(Path("none.icc")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("none.icc"))));
}

// Image files carrying colord's profiles (embedded by ImageMagick) and Little CMS-made linear
// and ACES ones (embedded by our writer): the gamma kind the window reads from each.
TEST_F(TDocumentsFixture, GammaKindOfTaggedImages) {
  const std::string colord = "/usr/share/color/icc/colord/";
  if (!QFile::exists(QString::fromStdString(colord + "Rec709.icc"))) GTEST_SKIP() << "colord-data is missing";
  Show({});
  struct Case {
    const char* profile;  // a colord file, or a built-in profile
    bool file;
    uint8_t kind;
  };
  // The kind follows the tone curve and not the primaries: "sRGB Linear" and "ACES Linear" have
  // different primaries, and both give 1.
  const Case cases[] = {{"sRGB.icc", true, 0},          {"AdobeRGB1998.icc", true, 4}, {"ProPhotoRGB.icc", true, 5},
                        {"Rec709.icc", true, 2},        {"sRGB Linear", false, 1},     {"ACES Linear", false, 1},
                        {"ACEScc AP1", false, 12},      {"ACEScct AP1", false, 13},    {"DCI-P3", false, 15}};
  int n = 0;
  for (const Case& c : cases) {
    // The running number gives each case a file of its own, so no case can read the profile of the
    // one before.
    const std::string name = Path(("tagged" + std::to_string(n++) + ".tif").c_str());
    if (c.file) {
      ASSERT_EQ(std::system(("convert '" + Path("photo.jpg") + "' -resize 32x24 -depth 16 -profile '" + colord + c.profile +
                             "' '" + name + "'")
                                .c_str()),
                0);
    } else {
      TImage64 image;
      image.Init();
      image.Alloc(32, 24);
      // The colour is arbitrary, as the test looks at the profile and never at the pixels.
      image.Fill({30000, 20000, 10000, 65535});
      ASSERT_TRUE(SaveImage64ToFile(image, UTF8ToWide(name), BuiltInProfileBlob(c.profile)));
      image.Dispose();
    }
    ASSERT_TRUE(form->LoadImage(UTF8ToWide(name), false, true, true)) << c.profile;
    EXPECT_FALSE(form->ImageProfileBlob.IsEmpty()) << c.profile;
    EXPECT_EQ(form->GetImageColorSpace(), c.kind) << c.profile << ": " << WideToUTF8(form->ImageProfileName);
  }
  EXPECT_EQ(Count("Failed to load ICC"), 0);
}

TEST_F(TDocumentsFixture, DisableCMSAndBack) {
  Show({PathW("photo.jpg")});
  form->Action("mnuDisableCMS")->trigger();
  EXPECT_EQ(form->ICCMode, 3);
  EXPECT_EQ(form->MonitorProfileText, u"<CMS DISABLED>");
  // The transform is null as long as colour management is off, so code using it must check first.
  // Going back to the automatic mode builds it again.
  EXPECT_EQ(form->LabTransform, nullptr);
  EXPECT_NE(form->windowTitle().indexOf(QStringLiteral("!CMS DISABLED!")), -1);
  form->Action("Automaticcolorprofile1")->trigger();
  EXPECT_EQ(form->ICCMode, 0);
  EXPECT_NE(form->LabTransform, nullptr);
  EXPECT_EQ(form->windowTitle().indexOf(QStringLiteral("!CMS DISABLED!")), -1);
  // Offscreen there is no X11 root window: sRGB.
  EXPECT_EQ(form->MonitorProfileText, u"<none>");
}

}  // namespace
}  // namespace chromlet

namespace chromlet {
namespace {

TEST_F(TDocumentsFixture, TurnsFlipsFolderSteppingAndInformation) {
  QDir().mkpath(QString::fromStdString(Path("steps")));
  // The images get a folder of their own, so that stepping meets exactly two files. The "!" forces
  // 60 by 40, a shape in which a quarter turn shows by its swapped sides. The Make tag is written
  // after the copying and so marks b.jpg alone.
  ASSERT_EQ(std::system(("convert '" + Path("photo.jpg") + "' -resize 60x40! '" + Path("steps/a.jpg") + "' && cp '" +
                         Path("steps/a.jpg") + "' '" + Path("steps/b.jpg") +
                         "' && exiftool -q -overwrite_original -Make=Chromlet '" + Path("steps/b.jpg") + "'")
                            .c_str()),
            0);
  Show({PathW("steps/a.jpg")});
  ASSERT_EQ(Working().Width, 60);
  // Held by value, because each turn and flip rearranges the pixels. The corner is then followed
  // by its index: 39 ends the first row of the 40 wide image, 59 that of the 60 wide one, and Size
  // - 1 = 2399 is the last pixel.
  const TRGBAPixel64 topLeft = Working().Data[0];
  form->TurnCW1Click(true);
  EXPECT_EQ(Working().Width, 40);
  EXPECT_EQ(Working().Height, 60);
  // Turned clockwise, the old top-left corner is the new top-right one.
  EXPECT_EQ(Working().Data[39].R, topLeft.R);
  form->TurnCW1Click(false);
  EXPECT_EQ(Working().Width, 60);
  EXPECT_EQ(Working().Data[0].R, topLeft.R);
  form->FlipHorizontal1Click();
  EXPECT_EQ(Working().Data[59].R, topLeft.R);
  form->FlipVertical1Click();
  EXPECT_EQ(Working().Data[Working().Size - 1].R, topLeft.R);
  // Folder stepping among the folder's images in sorted order; past the last nothing loads.
  form->MenuFileLoadNextFileClick(true);
  EXPECT_EQ(form->WorkingImageFileNameW, PathW("steps/b.jpg"));
  // At the last file the step leaves the current image in place and does not wrap round to a.jpg.
  form->MenuFileLoadNextFileClick(true);
  EXPECT_EQ(form->WorkingImageFileNameW, PathW("steps/b.jpg"));
  form->MenuFileLoadNextFileClick(false);
  EXPECT_EQ(form->WorkingImageFileNameW, PathW("steps/a.jpg"));
  // Goes back to b.jpg, since the information text is to show the tag that a.jpg lacks.
  form->MenuFileLoadNextFileClick(true);
  const std::string info = WideToUTF8(form->FileInformationText());
  // 32 characters are just these two lines: 15, one line break and 16.
  EXPECT_EQ(info.substr(0, 32), "Image Width: 60\nImage Height: 40");
  EXPECT_NE(info.find("Unique levels: "), std::string::npos);
  EXPECT_NE(info.find("--- MAIN ("), std::string::npos);
  EXPECT_NE(info.find("Chromlet"), std::string::npos);  // the Make tag exiftool wrote
  EXPECT_NE(info.find("--- EXIF ("), std::string::npos);
}

TEST_F(TDocumentsFixture, PasteAnImageAndAsReference) {
  Show({});
  QImage bitmap(32, 16, QImage::Format_RGB888);
  bitmap.fill(QColor(200, 100, 50));
  QApplication::clipboard()->setImage(bitmap);
  // Reads the clipboard back before relying on it, so a platform that holds no image skips the
  // test instead of failing it.
  if (!QApplication::clipboard()->mimeData()->hasImage()) GTEST_SKIP() << "no clipboard on this platform";
  form->PasteButtonClick();
  EXPECT_EQ(form->WorkingImageFileNameW, u" *** Image from clipboard ***");
  ASSERT_EQ(Working().Width, 32);
  // An 8-bit value moves into the high byte and the low byte stays 0: 200 becomes 51200. The
  // bitmap has no alpha channel, so alpha is filled with 65535, fully opaque.
  EXPECT_EQ(Working().Data[0].R, 200 * 256);
  EXPECT_EQ(Working().Data[0].A, 65535);
  EXPECT_FALSE(form->ImageProfileBlob.IsEmpty());  // a pasted image carries sRGB
  form->MenuImageExportimageprofileClick(UTF8ToWide(Path("pasted.icc")));
  EXPECT_NE(RunTool("exiftool -s3 -ProfileDescription '" + Path("pasted.icc") + "'").find("sRGB"), std::string::npos);
  form->Pasteimageasreference1Click();
  EXPECT_EQ(form->ImageWithZoom1->ReferenceImage.Width, 32);
  EXPECT_TRUE(form->Action("ShowReference1")->isChecked());
  // The clipboard belongs to the shared application and would otherwise carry the image into later
  // tests.
  QApplication::clipboard()->clear();
}

}  // namespace
}  // namespace chromlet

namespace chromlet {
namespace {

// A preferences window as the window sees it: one stored control (the demosaic choice) and a
// modal run that changes it and answers as told.
class TFakePreferencesWindow : public TDefaultPreferences {
 public:
  // What ShowModal returns: true stands for OK, false for Cancel.
  bool Answer = false;
  int32_t ChosenDemosaic = 0;
  int Shown = 0;
  bool HasWindow() const override { return true; }
  // Changes the values before it answers, as a user does who moves a control and then presses
  // either button. After Cancel the caller has to bring the stored values back.
  bool ShowModal() override {
    ++Shown;
    Values.LibrawDemosaic = ChosenDemosaic;
    Values.RawSettingsChanged = true;
    return Answer;
  }
  // A value that is not in the store leaves the current one untouched.
  void LoadFromSettings() override {
    TSettingsStore key;
    if (key.OpenKey("Software\\Chromlet\\", false))
      if (auto v = key.ReadInteger("LibrawDemosaic")) Values.LibrawDemosaic = *v;
  }
  void SaveToSettings() override {
    TSettingsStore key;
    if (key.OpenKey("Software\\Chromlet\\", true)) {
      key.WriteInteger("LibrawDemosaic", Values.LibrawDemosaic);
      key.CloseKey();
    }
  }
};

TEST_F(TDocumentsFixture, PreferencesCancelRestoresAndOkIsStoredAtOnce) {
  // Show() is not used here because it would pass the fixture's prefs. This object is a local, so
  // the form must be destroyed inside the test body; TearDown would come too late.
  TFakePreferencesWindow window;
  window.Values.SaveReferenceImage = false;
  form = std::make_unique<TChromletMainForm>(&window);
  App().SetDocumentMutex(&form->State.DocumentMutex);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  EXPECT_EQ(window.Values.LibrawDemosaic, 3);  // none chosen: item 3
  // Puts item 3 into the store first, so that Cancel has a stored value to return to.
  form->SaveSettingsToRegistry();
  ASSERT_TRUE(form->Action("MenuFilePreferences")->isEnabled());
  // Cancel after choosing another demosaic method: the stored one comes back.
  window.ChosenDemosaic = 1;
  form->Action("MenuFilePreferences")->trigger();
  EXPECT_EQ(window.Shown, 1);
  EXPECT_EQ(window.Values.LibrawDemosaic, 3);
  // OK: in the store before the window closes (a crash now loses nothing).
  window.ChosenDemosaic = 4;
  window.Answer = true;
  form->Action("MenuFilePreferences")->trigger();
  EXPECT_EQ(window.Values.LibrawDemosaic, 4);
  const std::string ini = Path("config") + "/Chromlet/settings.ini";
  EXPECT_EQ(RunTool("crudini --get '" + ini + "' 'Software\\Chromlet' LibrawDemosaic"), "dword:00000004");
  EXPECT_EQ(RunTool("crudini --get '" + ini + "' 'Software\\Chromlet' SettingsVersion"), "dword:00000036");
  // The next start reads it.
  TFakePreferencesWindow next;
  // A fresh object that has seen no dialog, so the 4 can only come from the store.
  next.LoadFromSettings();
  EXPECT_EQ(next.Values.LibrawDemosaic, 4);
  // The window reads its preferences until it is gone.
  form->close();
  App().SetDocumentMutex(nullptr);
  form.reset();
}

}  // namespace
}  // namespace chromlet
