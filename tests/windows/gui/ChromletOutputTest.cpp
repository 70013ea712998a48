// The Save-LUT command and the image outputs with a faked main window and file dialog; the
// written images are read back by ImageMagick and exiftool.
#include <QApplication>
#include <QClipboard>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "tests/windows/gui/WindowsGuiApp.h"
#include "tests/support/FolderTest.h"
#include "tests/support/MessageCapture.h"
#include "tests/windows/gui/LoadSaveWindowStub.h"
#include "windows/ChromletLoadSave.h"

namespace chromlet {
namespace {

using testing::HaveTool;
using testing::MessageCapture;
using testing::RunTool;

// Runs the LUT-save, image-write, clipboard and Photoshop-export functions against a stub window
// and checks what they record, report and write to disk. OutputWindow supplies the state those
// functions read (preferences, file names, bitmaps, profile) and logs what they call back. The
// OutputTest fixture answers the file dialog from its own fields, so a test sets its answer first,
// calls the function, then looks at the requests, the messages and the files. The tests share
// process-wide hooks for the dialog and the confirmation, which the fixture clears after each
// test.
void EnsureApplication() {
  testing::WindowsGuiApplication();
}

// Red halved by every compiled LUT, so a processed file differs from its source.
class OutputWindow : public testing::LoadSaveWindowStub {
 public:
  std::vector<int32_t> compiledSizes;
  bool compileFails = false;
  std::string workingName;
  std::vector<std::string> notifications;

  // The size is logged before the failure check, so a refused compile still shows up in
  // compiledSizes. Only the red plane is changed after SetDefault, which leaves green and blue as
  // they were.
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int32_t size, bool, bool) override {
    compiledSizes.push_back(size);
    if (compileFails) return nullptr;
    auto lut = std::make_unique<T3DLUTWithStatistics>();
    lut->SetSize(size);
    lut->SetDefault();
    for (int32_t i = 0; i < lut->NumPoints; ++i) lut->PlaneR[i] *= 0.5f;
    return lut;
  }
  bool SavePresetToFile(const std::string&, bool) override { return true; }
  // Not what the tests exercise: they call the free function of the same name, which takes the
  // window as its first argument.
  bool WriteProcessedImage(const std::string&, bool, bool) override { return false; }
  bool LoadAlphaFromImageFile(const std::string&) override { return false; }
  void ShowNotification(const std::string& text) override { notifications.push_back(text); }
  std::string InputCurveNames() const override { return "Off"; }
  int32_t InputCurvePosition() const override { return 0; }
  // Updates names as well as the log, because a later SaveImageOverwrite takes its target from
  // names.WorkingImageFileName.
  void SetWorkingImageFileName(const std::string& name) override {
    workingName = name;
    names.WorkingImageFileName = UTF8ToWide(name);
  }
  void SetPresetFileName(const std::string&) override {}
  std::string AccountPassword() const override { return {}; }
  bool AllowStatistics() const override { return false; }
  std::string ProgramVersionText() const override { return "1.54"; }

  // A 16-bit gradient with a half-transparent right half.
  void MakeImage(int32_t w, int32_t h) {
    working.Init();
    working.Alloc(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        TRGBAPixel64& p = working.Data[y * w + x];
        // Red runs from 0 in the first column to 65535 in the last, green likewise by row. The max
        // keeps a one-pixel side from dividing by zero.
        p.R = uint16_t(x * 65535 / std::max(w - 1, 1));
        p.G = uint16_t(y * 65535 / std::max(h - 1, 1));
        p.B = 20000;
        p.A = x < w / 2 ? 65535 : 32768;
      }
  }
  ~OutputWindow() override {
    working.Dispose();
    reference.Dispose();
  }
};

// Returns the file's bytes unchanged in a buffer the blob owns, so a test can compare an embedded
// profile with the same file byte for byte.
TICCProfileBlob AdobeProfile() {
  std::string bytes;
  LoadFileToString("/usr/share/color/icc/colord/AdobeRGB1998.icc", bytes);
  TICCProfileBlob blob;
  blob.Size = uint32_t(bytes.size());
  blob.Data.reset(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), blob.Data.get());
  return blob;
}

class OutputTest : public testing::FolderTest {
 protected:
  // The application has to exist before a test touches the clipboard. The provider captures this
  // fixture, so it may not stay installed past TearDown.
  void SetUp() override {
    EnsureApplication();
    InstallFileDialogProvider([this](const TFileDialogRequest& request) {
      requests.push_back(request);
      TFileDialogReply reply;
      // An empty answer stands for a cancelled dialog.
      reply.Accepted = !answer.isEmpty();
      if (reply.Accepted) reply.Files = {answer};
      // A negative answerFilter hands back the filter the dialog was opened with, as a user who
      // leaves it alone would.
      reply.FilterIndex = answerFilter >= 0 ? answerFilter : request.FilterIndex;
      return reply;
    });
  }
  // Empty functions remove both hooks. The confirm proc of the backup test refers to locals of
  // that test's body, so it must not be left for the next test.
  void TearDown() override {
    InstallFileDialogProvider({});
    InstallOutputConfirmProc({});
  }
  std::vector<TFileDialogRequest> requests;
  QString answer;
  int answerFilter = -1;
};

// ---- Save-LUT command ----

TEST_F(OutputTest, LutSaveProposalFollowsTheFolderMethod) {
  const std::u16string img = WPath("img") + u"/", looks = WPath("looks") + u"/", custom = WPath("custom");
  std::filesystem::create_directories(Path("img"));
  std::filesystem::create_directories(Path("looks"));
  std::filesystem::create_directories(Path("custom"));
  // One call of ProposeLutSaveName: preset base name, image name, folder method and custom folder,
  // then the expected folder and file name.
  struct Case {
    std::u16string base, image;
    int method;
    std::u16string dir;
    TLutSaveProposal want;
  };
  // Method 0 takes the folder and stem of the preset base, or of the image if there is no base,
  // and its name keeps the full path. Method 1 uses the custom folder if it exists, otherwise
  // none, with a bare stem. Method 2 takes its folder from the base alone, so without one the
  // folder stays empty and the image gives only the stem. A marker such as *Clipboard* has no
  // usable stem, which leaves ".3dl".
  const std::vector<Case> cases = {
      {u"", img + u"shot.tif", 0, u"", {img, img + u"shot"}},
      {looks + u"warm.chp", img + u"shot.tif", 0, u"", {looks, looks + u"warm"}},
      {u"", img + u"shot.tif", 1, u"/no/such/folder", {u"", u"shot"}},
      {u"", img + u"shot.tif", 1, custom, {custom + u"/", u"shot"}},
      {u"", u"*Clipboard*", 0, u"", {u"", u".3dl"}},
      {u"", u"*Clipboard*", 2, u"", {u"", u".3dl"}},
      {looks + u"warm.cube", img + u"shot.tif", 2, u"", {looks, u"warm"}},
      {u"", img + u"shot.tif", 2, u"", {u"", u"shot"}},
      {u"", img + u"shot.tif", 1, u"", {u"", u"shot"}},  // an empty custom folder is "/": none
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProposeLutSaveName(c.base, c.image, c.method, c.dir), c.want)
        << WideToUTF8(c.base) << " | " << WideToUTF8(c.image) << " | " << c.method;
  // The result is 1-based, with 0 for an item outside 0 to 7. Index 6 is skipped: item 4 gives 5,
  // but item 5 gives 7.
  const std::vector<std::pair<int, int>> index = {{-1, 0}, {0, 1}, {1, 2}, {4, 5}, {5, 7}, {6, 8}, {7, 9}, {8, 0}};
  for (auto [item, want] : index) EXPECT_EQ(LutSaveFilterIndex(item), want) << item;
  // The old preset's folder is kept and the saved LUT's name is put in it. The ".cube" ending is
  // dropped, while ".spi3d" in the next check stays.
  EXPECT_EQ(PresetFileNameAfterSave(u"/p/old.chp", u"/x/look.cube"), u"/p/look");
  EXPECT_EQ(PresetFileNameAfterSave(u"Empty preset", u"/x/look.spi3d"), u"look.spi3d");
}

TEST_F(OutputTest, SaveLutTakesTheChosenFileAndTellsTheOutcome) {
  OutputWindow window;
  // Item 5 maps to the 1-based filter 7, which the dialog request carries as 6.
  window.prefs.DefaultSaveFormat = 5;  // "PNG LUT"
  window.names.WorkingImageFileName = WPath("shot.tif");
  window.names.PresetFileName = u"Empty preset";
  // No extension is given, so the chosen filter has to supply ".cube".
  answer = QString::fromStdString(Path("look"));
  answerFilter = 1;  // "*.cube"
  EXPECT_TRUE(SaveLutWithDialog(window));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].FilterIndex, 6);  // 0-based: the PNG LUT type
  EXPECT_EQ(requests[0].NameFilters.size(), 10);
  ASSERT_EQ(window.exported.size(), 1u);
  EXPECT_EQ(window.exported[0], WPath("look.cube"));
  EXPECT_EQ(window.names.PresetBaseName, WPath("look.cube"));
  EXPECT_EQ(window.names.PresetFileName, u"look");
  EXPECT_EQ(window.notifications.back(), "3DLUT is saved.");
  EXPECT_EQ(window.updates, 1);

  // The next dialog proposes the same name; a cancelled one changes nothing.
  answer.clear();
  EXPECT_FALSE(SaveLutWithDialog(window));
  EXPECT_EQ(requests.back().FileName.toStdString(), Path("look"));
  EXPECT_EQ(window.exported.size(), 1u);

  // A failed write (a cancelled option dialog too) and an exception are not saves.
  answer = QString::fromStdString(Path("look.bak"));
  // The export is still attempted and logged, but reports failure. ".bak" does not count as a LUT
  // extension, so ".cube" is appended rather than put in its place.
  window.exportResult = false;
  EXPECT_FALSE(SaveLutWithDialog(window));
  EXPECT_EQ(window.exported.back(), WPath("look.bak.cube"));
  EXPECT_EQ(window.notifications.back(), "Failed to save 3DLUT to " + Path("look.bak.cube"));
  MessageCapture messages;
  window.exportThrows = true;
  EXPECT_FALSE(SaveLutWithDialog(window));
  EXPECT_EQ(messages.Texts().back(), "Exception in Saving 3DLUT to " + Path("look.bak.cube"));
  // One update each for the saved, the failed and the throwing export.
  EXPECT_EQ(window.updates, 3);  // not after the cancelled dialog
}

// The given name bypasses both the dialog and the filter's extension, so the path must reach the
// export unaltered.
TEST_F(OutputTest, SaveToModeWritesExactlyTheNamedFileWithoutADialog) {
  OutputWindow window;
  window.names.SaveToGiven = true;
  window.names.SaveToFileName = WPath("look.spi3d");
  EXPECT_TRUE(SaveLutWithDialog(window));
  EXPECT_TRUE(requests.empty());
  ASSERT_EQ(window.exported.size(), 1u);
  EXPECT_EQ(window.exported[0], WPath("look.spi3d"));
}

// ---- Image outputs ----

TEST_F(OutputTest, FileDepthQualityAndProfileFollowTheExtension) {
  if (!HaveTool("identify") || !HaveTool("exiftool")) GTEST_SKIP() << "ImageMagick or exiftool missing";
  OutputWindow window;
  window.MakeImage(64, 48);
  window.prefs.JPEGQuality = 3;  // "Superb (100)"
  window.profile = AdobeProfile();
  // With this on, the LUT is compiled at SaveLutSize, here 17. Once it is switched off further
  // down, the compile uses 25 instead.
  window.prefs.AlwaysSave64 = true;
  window.prefs.SaveLutSize = 17;
  ASSERT_TRUE(WriteProcessedImage(window, WPath("out.jpg"), false, false));
  EXPECT_EQ(window.compiledSizes, std::vector<int32_t>{17});
  // The 16-bit source comes out as 8 bits per channel, at quality 100 and with no chroma
  // subsampling.
  EXPECT_EQ(RunTool("identify -format '%[jpeg:sampling-factor] %Q %z' " + Path("out.jpg")), "1x1,1x1,1x1 100 8");
  std::string adobe;
  LoadFileToString("/usr/share/color/icc/colord/AdobeRGB1998.icc", adobe);
  EXPECT_EQ(RunTool("exiftool -b -ICC_Profile " + Path("out.jpg")), adobe);

  // The third argument makes the written file the working image, hence the name check that
  // follows.
  ASSERT_TRUE(WriteProcessedImage(window, WPath("out.png"), true, false));
  EXPECT_EQ(window.workingName, Path("out.png"));
  EXPECT_EQ(RunTool("identify -format '%z %A' " + Path("out.png")), "16 True");
  EXPECT_EQ(RunTool("exiftool -b -ICC_Profile " + Path("out.png")), adobe);
  // The graded red is half the source's where alpha is full, mixed by alpha where it is half.
  const auto red = [&](int x) {
    return std::stoi(RunTool("convert " + Path("out.png") + " -format '%[fx:int(p{" + std::to_string(x) +
                             ",0}.r*65535+0.5)]' info:"));
  };
  // Column 31 is the last with full alpha: its source red is 32247, so about 16123 is expected.
  EXPECT_NEAR(red(31), 31 * 65535 / 63 / 2, 2);
  // Column 63 has source red 65535 and graded red near 32768. At half alpha the two are averaged
  // to about 49151; the tolerance of 2 absorbs rounding.
  EXPECT_NEAR(red(63), (65535 + 32768) / 2, 2);

  window.profile = TICCProfileBlob{};
  // Without the alpha channel the half-transparent right side must read as opaque, so the minimum
  // alpha is 1. The empty profile means none is embedded.
  window.prefs.SaveAlphaChannel = false;
  window.prefs.AlwaysSave64 = false;
  ASSERT_TRUE(WriteProcessedImage(window, WPath("out.tif"), false, false));
  EXPECT_EQ(window.compiledSizes.back(), 25);
  EXPECT_EQ(RunTool("identify -format '%z %[fx:minima.a]' " + Path("out.tif")), "16 1");
  EXPECT_EQ(RunTool("exiftool -b -ICC_Profile " + Path("out.tif")), "");
}

TEST_F(OutputTest, AFailedCompileOrWriteLeavesNoFileAndTheOldOneWhole) {
  OutputWindow window;
  window.MakeImage(8, 8);
  Write("keep.tif", "old bytes");
  MessageCapture messages;
  // The compile fails before the target is touched, and the working name is not set even though
  // the call asks for it.
  window.compileFails = true;
  EXPECT_FALSE(WriteProcessedImage(window, WPath("keep.tif"), true, false));
  EXPECT_EQ(Read("keep.tif"), "old bytes");
  EXPECT_TRUE(window.workingName.empty());
  window.compileFails = false;
  EXPECT_FALSE(WriteProcessedImage(window, WPath("keep.xyz"), false, false));
  EXPECT_FALSE(FileExistsW(WPath("keep.xyz")));
  EXPECT_EQ(messages.Texts().back(), "Failed to save image to " + Path("keep.xyz"));
  // A rename that fails (a folder in the way) leaves no temporary file behind.
  std::filesystem::create_directories(Path("ro/keep.tif/inside"));
  EXPECT_FALSE(WriteProcessedImage(window, WPath("ro/keep.tif"), false, false));
  EXPECT_TRUE(std::filesystem::is_directory(Path("ro/keep.tif/inside")));
  // The single entry is the keep.tif folder itself; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("ro")), {}), 1);
  // A window without an image has nothing to write, so both outputs must return false.
  OutputWindow empty;
  EXPECT_FALSE(WriteProcessedImage(empty, WPath("none.tif"), false, false));
  EXPECT_FALSE(SaveReferenceImage(empty, WPath("ref.tif")));
}

TEST_F(OutputTest, SaveImageKeepsABackupOfTheOriginal) {
  OutputWindow window;
  window.MakeImage(16, 16);
  // Creates the file and also makes it the working image, which SaveImageOverwrite then picks up.
  ASSERT_TRUE(WriteProcessedImage(window, WPath("shot.tif"), true, true));
  const std::string original = Read("shot.tif");
  int asked = 0;
  bool answerOk = true;
  std::vector<std::string> questions;
  // Captured by reference, so changing answerOk later changes the reply of the installed proc.
  InstallOutputConfirmProc([&](QWidget*, const std::u16string& text) {
    ++asked;
    questions.push_back(WideToUTF8(text));
    return answerOk;
  });
  SaveImageOverwrite(window);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(questions[0], "File " + Path("shot.tif") +
                              " already exists. Do you want to save corrected image and overwrite the original file?");
  EXPECT_EQ(Read("shot.bak.tif"), original);
  // The save halves red once more, so the bytes must differ from the first version.
  EXPECT_NE(Read("shot.tif"), original);
  EXPECT_EQ(window.backupName, WPath("shot.bak.tif"));
  EXPECT_EQ(window.notifications.back(), "Image is saved.");
  // The saving state is switched on for the write and off again afterwards.
  EXPECT_EQ(window.savingStates, (std::vector<bool>{true, false}));
  SaveImageOverwrite(window);  // the backup stays the first original
  EXPECT_EQ(Read("shot.bak.tif"), original);

  // Cancel leaves everything; a backup that cannot be written stops the save.
  answerOk = false;
  const std::string graded = Read("shot.tif");
  SaveImageOverwrite(window);
  EXPECT_EQ(Read("shot.tif"), graded);
  answerOk = true;
  window.names.WorkingImageFileName = WPath("sub/shot.tif");
  std::filesystem::create_directories(Path("sub"));
  std::filesystem::copy_file(Path("shot.tif"), Path("sub/shot.tif"));
  // A dangling link in the backup's place: not an existing file, and the copy may not follow it.
  std::filesystem::create_symlink(Path("sub/nowhere/x"), Path("sub/shot.bak.tif"));
  MessageCapture messages;
  SaveImageOverwrite(window);
  EXPECT_EQ(messages.Texts().front(), "Failed to save backup file " + Path("sub/shot.bak.tif"));
  // The backup comes before the overwrite, so its failure leaves the image as it was.
  EXPECT_EQ(Read("sub/shot.tif"), graded);

  // A marker name goes to "Save Image as...", which proposes the "+" name.
  EXPECT_EQ(BackupImageFileNameFor(u"/a/shot.tif"), u"/a/shot.bak.tif");
  EXPECT_EQ(ProposedImageSaveName(u"/a/shot.tif", true), u"/a/shot+.tif");
  window.names.WorkingImageFileName = u"*Clipboard*";
  answer = QString::fromStdString(Path("noext"));
  // This filter names no extension to append, so "noext" cannot be matched to an image format.
  answerFilter = 3;  // "*.*"
  SaveImageOverwrite(window);
  EXPECT_EQ(messages.Texts().back(), "Can't save: no file extension");
  window.names.WorkingImageFileName = WPath("shot.tif");
  window.prefs.AddPlusSymbolToImageFilenames = true;
  // The filter is still "*.*", but this name brings its own extension and is used as it stands.
  answer = QString::fromStdString(Path("as.png"));
  SaveImageAs(window);
  EXPECT_EQ(requests.back().FileName.toStdString(), Path("shot+.tif"));
  EXPECT_TRUE(FileExistsW(WPath("as.png")));
}

TEST_F(OutputTest, ClipboardCopyIsHalvedToAtMost2400000Pixels) {
  // Each halving applies to both sides: 24,000,000 pixels become 6,000,000, then 1,500,000, which
  // is under the limit.
  EXPECT_EQ(ClipboardHalvings(6000, 4000), 2);
  // Exactly 2,400,000 pixels, which is still allowed; one more row in the next check costs a
  // halving.
  EXPECT_EQ(ClipboardHalvings(2000, 1200), 0);
  EXPECT_EQ(ClipboardHalvings(2000, 1201), 1);
  EXPECT_EQ(ClipboardHalvings(12000, 8000), 2);  // at most twice
  OutputWindow window;
  window.MakeImage(6000, 4000);
  ASSERT_TRUE(CopyProcessedImageToClipboard(window));
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied.width(), 1500);
  EXPECT_EQ(copied.height(), 1000);
}

// Settings 0 to 3 each have a fixed flag value, and an out-of-range setting gives 0.
TEST_F(OutputTest, JpegFlagsAreTheLibrarysOwn) {
  EXPECT_EQ(JpegSaveFlags(0), 512);
  EXPECT_EQ(JpegSaveFlags(1), 256);
  EXPECT_EQ(JpegSaveFlags(2), 95);
  EXPECT_EQ(JpegSaveFlags(3), 65664);
  EXPECT_EQ(JpegSaveFlags(-1), 0);
}

TEST_F(OutputTest, PhotoshopExportRefusesOtherHosts) {
  OutputWindow window;
  window.MakeImage(4, 4);
  MessageCapture messages;
  // Marks the host as something other than Photoshop. An image is loaded, so the refusal cannot
  // come from a lack of one.
  window.prefs.MLVProducerConnection = true;
  ExportImageToPhotoshopLayer(window);
  EXPECT_EQ(messages.Texts().back(), "This function is for Photoshop Only");
  EXPECT_TRUE(window.photoshopName.empty());
}

}  // namespace
}  // namespace chromlet
