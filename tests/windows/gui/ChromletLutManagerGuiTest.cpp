// The Look Manager offscreen with a fake main window: thumbnails of .cube files made by
// Python equal ffmpeg's lut3d renders, the geometry, keys, the trash, "Explore...", and the
// online side against the local test server.
#include "windows/gui/ChromletLutManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QScrollBar>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "components/gui/KivImage.h"
#include "components/gui/KivScrollBox.h"
#include "connections/ChromletOnlineLUTStorage.h"
#include "connections/HTTPThread.h"
#include "connections/gui/ChromletLutSubmitDialog.h"
#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "windows/ChromletLoadSave.h"
#include "platform/MainThread.h"
#include "platform/SettingsStore.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/core/TempFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/SettingsSandbox.h"
#include "tests/support/TestHttpServer.h"
#include "tests/windows/gui/LoadSaveWindowStub.h"
#include "tests/windows/gui/WindowsGuiApp.h"

namespace chromlet {
namespace {

using nlohmann::json;

void EnsureApp() {
  testing::WindowsGuiApplication();
  // Another suite of this program may have left its own runner behind.
  MarkMainThread();
  InstallQtMainThreadRunner();
}

// Plays the main window for the Look Manager: it records what the form hands over, and its return
// values steer which way the form goes next. The form keeps a reference to it, so it has to
// outlive the form.
class FakeLookHost : public TLutManagerHost {
 public:
  TImageVBPP image;
  std::vector<std::u16string> externalLoads;
  int newPresets = 0;
  std::vector<std::string> presetStreams, undo, notes;
  std::string password = "pw";
  const TImageVBPP* WorkingImage() override { return &image; }
  // Refusing makes the form fall back to a new preset plus the file as External LUT, which the key
  // test counts.
  bool LoadPresetFile(const std::u16string&) override { return false; }
  void NewPreset() override { ++newPresets; }
  bool LoadExternalLut(const std::u16string& f) override {
    externalLoads.push_back(f);
    return true;
  }
  // The stream is recorded even when refused. It is accepted only if it starts with "CHRP", since
  // rfind from position 0 can match nowhere but at the start.
  bool LoadPresetFromStream(std::istream& s, const std::string&) override {
    presetStreams.push_back(std::string(std::istreambuf_iterator<char>(s), {}));
    return presetStreams.back().rfind("CHRP", 0) == 0;
  }
  // Only the name is kept and the stream is not read, so a test can send filler bytes as the LUT.
  bool LoadExternalLutFromStream(std::istream&, const std::u16string& name) override {
    externalLoads.push_back(name);
    return true;
  }
  // Left empty, an export fails; a test that needs one puts its own function here.
  std::function<bool(const std::u16string&)> exportLut;
  bool ExportLut(const std::u16string& f) override { return exportLut ? exportLut(f) : false; }
  void AddUndoStep(const std::string& name) override { undo.push_back(name); }
  void ShowNotification(const std::string& text) override { notes.push_back(text); }
  std::string AccountEmail() override { return "a@example.org"; }
  std::string AccountPassword() override { return password; }
  // Not owned. A test that points it to a local object must set it back to null before that object
  // goes.
  TLoadSaveMainWindow* loadSave = nullptr;
  TLoadSaveMainWindow* LoadSave() override { return loadSave; }
};

// What the upload asks of the main window.
class FakeLoadSave : public testing::LoadSaveWindowStub {
 public:
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int32_t size, bool, bool) override {
    auto lut = std::make_unique<T3DLUTWithStatistics>();
    lut->SetSize(size);
    lut->SetDefault();
    return lut;
  }
  bool SavePresetToFile(const std::string& fileName, bool) override {
    std::ofstream(fileName) << "CHRP preset";
    return true;
  }
  bool WriteProcessedImage(const std::string&, bool, bool) override { return true; }
  bool LoadAlphaFromImageFile(const std::string&) override { return false; }
  void ShowNotification(const std::string& text) override { notifications.push_back(text); }
  std::string InputCurveNames() const override { return "Off;LogC;Load Custom 1DLUT"; }
  int32_t InputCurvePosition() const override { return 0; }
  void SetWorkingImageFileName(const std::string&) override {}
  void SetPresetFileName(const std::string&) override {}
  std::string AccountPassword() const override { return "pw"; }
  bool AllowStatistics() const override { return false; }
  std::string ProgramVersionText() const override { return "1.0"; }
  std::vector<std::string> notifications;
};

// A 4000 × 3000 photo-like picture (16 bits), so the thumbnails are 300 × 225.
void FillImage(TImageVBPP& image) {
  // A width of 400 reduced to 300 turns the height of 300 into 300 * 300 / 400 = 225.
  image.Realloc(400, 300, true);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      TRGBAPixel64& p = image.Image64.Data[size_t(y) * 400 + x];
      // The ramps stay within 16 bits: 399 * 163 = 65037 and 299 * 218 = 65182. Blue is a sawtooth
      // that starts again each 256 steps along x + y, which gives the picture hard edges.
      p.R = uint16_t(x * 163);
      p.G = uint16_t(y * 218);
      p.B = uint16_t(((x + y) % 256) * 256);
      p.A = 65535;
    }
}

// .cube files written by Python (numpy-free), each a different grade.
void WriteCubes(const std::string& folder, int count) {
  // Look k rotates the channels by k and raises them to the power 1 + 0.1 * k. Look 0 is the
  // identity; in look 1 red takes green to the power 1.1. Red varies fastest, as the .cube format
  // wants, over 9 * 9 * 9 = 729 rows.
  const std::string script = R"PY(
import sys, os
folder, count = sys.argv[1], int(sys.argv[2])
n = 9
for k in range(count):
    with open(os.path.join(folder, "look %02d.cube" % k), "w") as f:
        f.write("LUT_3D_SIZE %d\n" % n)
        for b in range(n):
            for g in range(n):
                for r in range(n):
                    x = [r / (n - 1), g / (n - 1), b / (n - 1)]
                    y = [min(1, max(0, x[(c + k) % 3] ** (1 + 0.1 * k))) for c in range(3)]
                    f.write("%.6f %.6f %.6f\n" % tuple(y))
)PY";
  // The temporary stream is destroyed at the end of this statement, so the script is complete on
  // disk before Python starts.
  std::ofstream(folder + "/make.py") << script;
  // The path stands in single quotes for the shell, so a folder with an apostrophe in its name
  // cannot be passed here; the "Explore..." test moves its file afterwards for that reason.
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + folder + "/make.py' '" + folder + "' " + std::to_string(count)).c_str()), 0);
  std::filesystem::remove(folder + "/make.py");
}

// A negative Tag marks a picture not drawn yet, and a thumbnail with a negative Position is not
// waited for. An empty list counts as drawn, so callers that expect files also wait for the
// rescan.
bool AllDrawn(const TChromletLutManagerForm& form) {
  for (const auto& t : form.Thumbs)
    if (t.Position >= 0 && t.Image->Tag < 0) return false;
  return true;
}

// Gives each test a form of its own on a temporary folder. The order matters: the image is filled
// before the form is built on the host, and TearDown destroys the form while host and folder still
// exist, because the members would otherwise go in reverse order, the folder first.
class LookManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    FillImage(host.image);
    form = std::make_unique<TChromletLutManagerForm>(host, nullptr);
    form->resize(1000, 700);
    // Item and folder paths in the form end in a slash, so the home folder gets one as well.
    form->HomeFolder = UTF8ToWide(folder.Path() + "/");
  }
  void TearDown() override { form.reset(); }
  // The parameter hides the fixture's folder member. An ASSERT that fails here ends this helper
  // but not the test.
  void Open(const std::string& folder) {
    form->SetFolder(UTF8ToWide(folder));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Both conditions are needed: before the rescan the list may still be empty, and AllDrawn
    // would be true at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->RescanNeeded && AllDrawn(*form); }, 20000));
  }
  FakeLookHost host;
  std::unique_ptr<TChromletLutManagerForm> form;
  testing::TempFolder folder;
};

// Compares the form's own LUT rendering with ffmpeg's, on the same reduced picture and the same
// .cube files. The list, the geometry and the unreadable file are checked first, as they do not
// need ffmpeg.
TEST_F(LookManagerTest, ThumbnailsMatchFfmpegRenders) {
  WriteCubes(folder.Path(), 3);
  std::filesystem::create_directory(folder.File("Warm"));
  // The header announces 729 rows and one follows, so the file cannot be read as a LUT.
  std::ofstream(folder.File("broken.cube")) << "LUT_3D_SIZE 9\n0 0 0\n";
  Open(folder.Path());
  // Folders first, then the files in name order.
  ASSERT_EQ(form->Items.size(), 5u);
  // A folder is told from a file by its closing slash. After "Warm/" come broken.cube and the
  // three looks, so look k stands at index 2 + k.
  EXPECT_EQ(form->Items[0], UTF8ToWide(folder.File("Warm/")));
  EXPECT_EQ(form->ThumbWidth, 300);
  EXPECT_EQ(form->ThumbHeight, 225);
  // Three cells of 325 pixels take 975 of the form's 1000; a fourth would not fit.
  EXPECT_EQ(form->Grid.Columns, 3);
  EXPECT_EQ(form->Grid.CellWidth, 325);
  // The unreadable file: the document icon, no description.
  const auto& broken = form->Thumbs[1];
  EXPECT_EQ(WideToUTF8(ItemCaption(form->Items[1])), "broken.cube");
  EXPECT_FALSE(broken.HasDescription);
  EXPECT_TRUE(broken.Image->toolTip().isEmpty());
  EXPECT_NE(form->Thumbs[2].Image->toolTip().toStdString().find("Auto Tags: "), std::string::npos);
  // Pictures for a look by eye, taken only when the variable is set. The second click closes the
  // filters again, so the rest of the test sees the same form either way.
  if (const char* dir = std::getenv("CHROMLET_SHOT_DIR")) {
    form->grab().save(QString(dir) + "/look-manager.png");
    form->FilterLUTsGlyphSwitch->click();
    QTest::qWait(50);
    form->grab().save(QString(dir) + "/look-manager-filters.png");
    form->FilterLUTsGlyphSwitch->click();
  }

  // From here on the result depends on the external tool; the checks above have already run.
  if (!testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  // ffmpeg gets the form's already reduced picture and not the original, so that a difference can
  // come only from applying the LUT and not from scaling.
  QImage reduced(form->ReducedImage.Width, form->ReducedImage.Height, QImage::Format_RGB32);
  Image32CopyTo(form->ReducedImage, reduced);
  ASSERT_FALSE(reduced.isNull());
  reduced = reduced.convertToFormat(QImage::Format_RGB888);
  ASSERT_TRUE(reduced.save(QString::fromStdString(folder.File("reduced.png"))));
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const std::string cube = folder.File("look 0" + std::to_string(k) + ".cube");
    const std::string out = folder.File("ff" + std::to_string(k) + ".png");
    // The picture is widened to 16 bits before the LUT and cut back to 8 afterwards, so rounding
    // happens once, at the end. The double quotes are for the shell; the single quotes inside
    // belong to the filter and protect the path.
    const std::string cmd = "ffmpeg -v error -y -i '" + folder.File("reduced.png") +
                            "' -vf \"format=rgb48le,lut3d=file='" + cube + "':interp=tetrahedral,format=rgb24\" '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    QImage expected(QString::fromStdString(out));
    expected = expected.convertToFormat(QImage::Format_RGB888);
    const QImage got = form->Thumbs[2 + k].Image->Background().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(got.size(), expected.size());
    int worst = 0;
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) {
        const QColor a = got.pixelColor(x, y), b = expected.pixelColor(x, y);
        worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
      }
    // The largest difference over all pixels and channels may be one step of 255, which leaves
    // room for different rounding.
    EXPECT_LE(worst, 1);
  }
}

TEST_F(LookManagerTest, EightBitWorkingImageAndNoImage) {
  testing::MessageCapture capture;
  TImage32 eight;
  eight.Init();
  // The 8-bit copy has to be taken before Dispose, as it is made from the 16-bit pixels.
  host.image.CopyToImage32(eight);
  host.image.Dispose();
  host.image.Image32 = eight;  // the record owns the pixels now
  WriteCubes(folder.Path(), 1);
  Open(folder.Path());
  EXPECT_EQ(form->ThumbHeight, 225);
  EXPECT_FALSE(form->Thumbs[0].Image->Background().isNull());
  // Without an image there is no aspect ratio to keep, so the cells become square, 300 by 300
  // where the photo gave 300 by 225.
  form->SetImage(nullptr);  // the placeholder at the maximum size
  EXPECT_EQ(form->ThumbWidth, 300);
  EXPECT_EQ(form->ThumbHeight, 300);
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllDrawn(*form); }, 5000));
  // Neither the 8-bit image nor the missing one may bring up a message.
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{});
}

TEST_F(LookManagerTest, KeysWalkTheFoldersAndZoom) {
  std::filesystem::create_directories(folder.File("Warm"));
  std::filesystem::create_directories(folder.File("Cool"));
  WriteCubes(folder.File("Warm"), 2);
  Open(folder.File("Warm"));
  ASSERT_EQ(form->Items.size(), 2u);

  form->PreviewsScrollBox->setFocus();
  // Nothing is selected yet, so the first press of Right goes to item 0. Moving the selection also
  // loads the look, which the host's counters show.
  QTest::keyClick(form->PreviewsScrollBox, Qt::Key_Right);
  EXPECT_EQ(form->SelectedIndex, 0);
  ASSERT_EQ(host.externalLoads.size(), 1u);  // no preset in the file: the External LUT
  EXPECT_EQ(host.newPresets, 1);
  QTest::keyClick(form->PreviewsScrollBox, Qt::Key_Backspace);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->RescanNeeded; }, 5000));
  // The parent folder now lists "Cool/" and "Warm/".
  ASSERT_EQ(form->Items.size(), 2u);
  ASSERT_GE(form->SelectedIndex, 0);
  // Going up selects the folder just left, so the keys can lead straight back into it.
  EXPECT_EQ(form->Items[form->SelectedIndex], UTF8ToWide(folder.File("Warm/")));
  QTest::keyClick(form->PreviewsScrollBox, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(form->MaxThumbWidth, 330);
  QTest::keyClick(form->PreviewsScrollBox, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  // Exactly 300 again; taking ten percent off 330 would have given 297 and made the size drift.
  EXPECT_EQ(form->MaxThumbWidth, 300);
  // The search narrows by name; folders stay.
  form->QuickSearchEdit->setText("nothing");
  // The text occurs in neither "Cool" nor "Warm", and both remain visible.
  EXPECT_EQ(form->VisibleCount, 2);
}

TEST_F(LookManagerTest, TwoThousandFilesScroll) {
  // Starting at 10000 gives all names the same length, so name order equals number order and file
  // i has index i. The single letter is no LUT, which is enough here: the test is about scrolling
  // and not about the pictures.
  for (int i = 0; i < 2000; ++i) std::ofstream(folder.File("f" + std::to_string(10000 + i) + ".cube")) << "x";
  form->SetFolder(UTF8ToWide(folder.Path()));
  form->show();
  // Waits for the list only. AllDrawn would be the wrong condition, as thumbnails far from the
  // visible part stay undrawn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->RescanNeeded && form->Thumbs.size() == 2000; }, 20000));
  EXPECT_EQ(form->VisibleCount, 2000);
  QScrollBar* bar = form->PreviewsScrollBox->verticalScrollBar();
  bar->setValue(bar->maximum());
  QTest::qWait(400);
  // The timer works near the scroll position: the last rows are drawn, the middle waits.
  bool nearEnd = false;
  // One drawn thumbnail among the last twenty is enough, since how far the timer gets in the wait
  // above depends on the machine.
  for (int i = 1980; i < 2000; ++i) nearEnd = nearEnd || form->Thumbs[i].Image->Tag >= 0;
  EXPECT_TRUE(nearEnd);
  EXPECT_LT(form->Thumbs[1000].Image->Tag, 0);
  form->Thumbs[1000].Image->OnClick(form->Thumbs[1000].Image);  // not drawn yet: nothing
  EXPECT_TRUE(host.externalLoads.empty());
  EXPECT_EQ(form->SelectedIndex, -1);
  const QRect last = form->Thumbs[1999].Image->geometry();
  // The content must be tall enough for the last row, or the scroll bar could not reach it.
  EXPECT_LE(last.bottom(), form->PreviewsContent->height());
  // Subtracting the scroll value gives the position in the view: at the very end the last row must
  // not lie above its top edge.
  EXPECT_GE(last.top() - bar->value(), 0);
}

TEST_F(LookManagerTest, DeleteMovesTheFileToTheTrash) {
  // XDG_DATA_HOME points here for the deletion, so the file goes to a trash of the test's own and
  // not to the user's.
  testing::TempFolder data;
  ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
  // The confirmation is a global function pointer. It is replaced because a real question would
  // block the test, and put back right after the deletion, before an ASSERT could leave the test
  // early.
  const TDeleteConfirmProc saved = DeleteConfirmProc;
  DeleteConfirmProc = [](const std::string&) { return true; };
  WriteCubes(folder.Path(), 2);
  Open(folder.Path());
  form->DeleteLUT(0, true);
  DeleteConfirmProc = saved;
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_FALSE(std::filesystem::exists(folder.File("look 00.cube")));
  // The freedesktop trash keeps two files for each entry: the file itself under files, and a
  // .trashinfo record of the same name under info.
  EXPECT_TRUE(std::filesystem::exists(data.Path() + "/Trash/files/look 00.cube"));
  EXPECT_TRUE(std::filesystem::exists(data.Path() + "/Trash/info/look 00.cube.trashinfo"));
  ASSERT_EQ(form->Items.size(), 1u);
  // look 01 has moved up to index 0, and its Tag is not negative, so its picture did not go back
  // to waiting.
  EXPECT_EQ(form->Thumbs[0].Image->Tag, 0);
  EXPECT_EQ(host.notes, std::vector<std::string>{"LUT \"" + folder.File("look 00.cube") + "\" deleted"});
}

// Answers the next confirmation box once it shows.
void AnswerNextQuestion(QMessageBox::StandardButton answer) {
  // Arm this before the call that asks, because that call blocks until the box is answered. The
  // timer may fire before the box is up, so the lambda goes on running events for up to five
  // seconds until one is the active modal window.
  QTimer::singleShot(0, [answer] {
    (void)QTest::qWaitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }, 5000);
    // After a timeout there is no box, and nothing is clicked.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->button(answer)->click();
  });
}

TEST_F(LookManagerTest, UpdateWithCurrentSettingsRewritesTheFileAndItsPicture) {
  WriteCubes(folder.Path(), 2);
  std::vector<std::u16string> exported;
  host.exportLut = [&](const std::u16string& name) {
    exported.push_back(name);
    // The current LUT: every colour to mid grey.
    std::ofstream out(WideToUTF8(name));
    // A LUT of size 2 has 2 * 2 * 2 = 8 rows. The stream closes when the lambda returns, so the
    // form finds the whole file when it reads it again.
    out << "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) out << "0.5 0.5 0.5\n";
    return true;
  };
  Open(folder.Path());
  const QImage before = form->Thumbs[1].Image->Background();
  const QImage other = form->Thumbs[0].Image->Background();
  // The menu commands act on the thumbnail whose menu was asked for last, so the request has to
  // come before the click. Emitting the signal needs no mouse, and the popup is hidden again at
  // once.
  form->Thumbs[1].Image->customContextMenuRequested(QPoint(5, 5));
  form->LutPopupMenu->hide();
  // Cancel keeps the file.
  AnswerNextQuestion(QMessageBox::Cancel);
  // Returns once the box is answered. The chosen thumbnail stays chosen after Cancel, so the
  // second call below needs no new menu request.
  form->Updatewithcurrentsettings1Click();
  EXPECT_TRUE(exported.empty());
  AnswerNextQuestion(QMessageBox::Ok);
  form->Updatewithcurrentsettings1Click();
  ASSERT_EQ(exported, std::vector<std::u16string>{UTF8ToWide(folder.File("look 01.cube"))});
  // The new picture is drawn later by the form, so its Tag has to leave the negative range again
  // before the pixels are compared.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Thumbs[1].Image->Tag >= 0; }, 10000));
  const QImage after = form->Thumbs[1].Image->Background().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after, before.convertToFormat(QImage::Format_RGB888));
  const QColor mid = after.pixelColor(after.width() / 2, after.height() / 2);
  // 0.5 * 255 is 127.5, so about 128 is expected whatever the colour was before. The tolerance
  // covers rounding.
  EXPECT_NEAR(mid.red(), 128, 2);
  EXPECT_NEAR(mid.green(), 128, 2);
  EXPECT_NEAR(mid.blue(), 128, 2);
  // The other thumbnail is left as it was.
  EXPECT_EQ(form->Thumbs[0].Image->Background(), other);
}

TEST_F(LookManagerTest, ExploreHandsTheFolderOverAsOneArgument) {
  // A name with a quote, a blank and a line break.
  const std::string odd = folder.File("it's a\nlook");
  std::filesystem::create_directories(odd);
  WriteCubes(folder.Path(), 1);
  // The look is written to the plain folder first and then moved, because WriteCubes puts its path
  // in single quotes and the apostrophe would end them.
  std::filesystem::rename(folder.File("look 00.cube"), odd + "/look 00.cube");
  testing::TempFolder bin;
  const std::string opener = bin.File("xdg-open");
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << bin.File("got") << "'\n";
  ::chmod(opener.c_str(), 0755);
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (bin.Path() + ":" + path).c_str(), 1);
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied before the variable is changed, as setenv may invalidate the pointer from getenv. The
  // address set next leads nowhere, so no file manager can be reached over D-Bus and the folder
  // has to go through the opener in PATH.
  const std::string savedBus = bus ? bus : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  Open(odd);
  form->Thumbs[0].Image->customContextMenuRequested(QPoint(5, 5));
  form->LutPopupMenu->hide();
  form->MenuLookManagerExploreClick();
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(bin.File("got")); }, 5000));
  // The shell creates the output file before printf fills it, so its existence alone does not mean
  // that the text is there.
  QTest::qWait(100);
  std::ifstream in(bin.File("got"));
  // The extra parentheses keep the line from being read as a function declaration.
  const std::string got((std::istreambuf_iterator<char>(in)), {});
  ::setenv("PATH", path.c_str(), 1);
  if (bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(got, "1|" + odd + "/");
}

// ---- Online ----

const std::string kKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ABCDEFGHIJKLMNOPQRSTUV";

// Adds what the online side needs: settings in a sandbox, a captured message list and a session
// token. Configure must run before the form goes online, since it stores the server's address and
// key and sets the session, so that no login comes before the first listing.
class LookManagerOnlineTest : public LookManagerTest {
 protected:
  void Configure(const testing::TestHttpServer& server) {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kLutStorageSettingsKey, true));
    store.WriteString(kLutStorageAddressValue, server.Url(""));
    store.WriteString(kLutStorageSigningKeyValue, kKey);
    ASSERT_TRUE(store.CloseKey());
    LutStorageSession = "s3ss";
  }
  void TearDown() override {
    // The form is destroyed last, in the base class, after the HTTP threads have ended, so that no
    // reply can arrive for a form that is gone.
    EXPECT_TRUE(QTest::qWaitFor([] { return LiveHttpThreadCount.load() == 0; }, 20000));
    LutStorageSession.clear();
    LookManagerTest::TearDown();
  }
  // Four entries that the tests address by index: 0 is a folder with a negative id and a name
  // ending in backslashes, 1 the LUT "Teal" with id 12, 2 a web link, and 3 a link to a local
  // path.
  static std::string Listing() {
    return "[{\"id\":\"-3\",\"lutname\":\"Film\\\\\\\\\",\"folder\":\"Film\"},"
           "{\"id\":\"12\",\"lutname\":\"Teal\",\"authorname\":\"Ann\",\"manualtags\":\"teal\"},"
           "{\"id\":\"13\",\"lutname\":\"Web\",\"url\":\"https://example.org/look\"},"
           "{\"id\":\"14\",\"lutname\":\"Local\",\"url\":\"/etc/passwd\"}]";
  }
  testing::SettingsSandbox settings;
  testing::MessageCapture messages;
};

TEST_F(LookManagerOnlineTest, AccessDeniedOnceLogsInAgain) {
  // The replies follow the expected requests: the listing is refused, a login returns a new
  // session, and the listing is then asked for again.
  testing::TestHttpServer server(json::array({{{"body", "ACCESS DENIED"}},
                                              {{"body", "{\"result\":\"2\",\"session\":\"n3w\"}"}},
                                              {{"body", Listing()}},
                                              {{"size", 10}}}));
  ASSERT_TRUE(server.Running());
  Configure(server);
  form->show();
  form->LUTStorageGlyphSwitchClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Items.size() == 4; }, 20000));
  // The counter is what keeps the form from logging in over and over when each answer is a
  // refusal.
  EXPECT_EQ(form->ReloginCount, 1);
  EXPECT_TRUE(form->OnlineMode);
  EXPECT_EQ(LutStorageSession, "n3w");
  // A refusal that the new login resolves is not shown to the user.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
}

TEST_F(LookManagerOnlineTest, AccessDeniedTwiceShowsTheMessage) {
  testing::TestHttpServer server(json::array({{{"body", "ACCESS DENIED"}},
                                              {{"body", "{\"result\":\"2\",\"session\":\"n3w\"}"}},
                                              {{"body", "access denied"}}}));
  ASSERT_TRUE(server.Running());
  Configure(server);
  form->show();
  form->LUTStorageGlyphSwitchClick();
  // Waits for the message and not for items, because the list stays empty in this case.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Texts().empty(); }, 20000));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                  "Error connecting to Nimbara: Access denied. Please check your password in preferences."});
  EXPECT_TRUE(form->Items.empty());
}

// A compact LUT file padded to size bytes (or cut to it).
std::string CompactLut(const testing::TempFolder& folder, size_t size) {
  T3DLut lut;
  // Five points a side keep the file under 1000 bytes, so padding can bring it to the exact sizes
  // the test needs.
  lut.SetSize(5);
  lut.SetDefault();
  const std::u16string file = UTF8ToWide(folder.File("p.chs"));
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return a
  // string.
  EXPECT_TRUE(lut.SaveToCompactFile(file, "p", true));
  std::ifstream in(folder.File("p.chs"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Taking the larger size means that the LUT's own bytes are not cut; size 0 gives the plain
  // file, larger sizes add zeros at the end.
  bytes.resize(std::max(bytes.size(), size), '\0');
  return bytes;
}

// Hands replies straight to the form's receiving methods to test their size limits. The two limits
// differ by one: a preview needs more than 1000 bytes, a folder icon at least 1000.
TEST_F(LookManagerOnlineTest, PreviewsAndIconsAtTheirLimits) {
  testing::TestHttpServer server(json::array({{{"body", Listing()}}}));
  ASSERT_TRUE(server.Running());
  Configure(server);
  form->show();
  form->SetFolder(u"online:");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Items.size() == 4; }, 20000));
  // The timer would go on asking for pictures by itself and could fill the thumbnails that the
  // test is about to fill by hand.
  form->Timer1->stop();
  // The form finds the thumbnail through the id in the query: 12 is "Teal", index 1.
  const std::string address = "https://h/lutload.php?id=12&email=x";
  const std::string lut = CompactLut(folder, 0);
  ASSERT_LE(lut.size(), 1000u);
  // The refused size has to come first: nothing in the loop resets HasDescription, so it would
  // still be true after the accepted one.
  for (size_t size : {size_t(1000), size_t(1001)}) {
    SCOPED_TRACE(size);
    form->Thumbs[1].Image->setToolTip({});
    std::istringstream reply(CompactLut(folder, size));
    form->StoragePreviewReceived(address, reply);
    EXPECT_EQ(form->Thumbs[1].HasDescription, size > 1000);
  }
  // Author and user tags come from the listing's entry, not from the LUT file.
  EXPECT_NE(form->Thumbs[1].Description.find("Author: Ann"), std::string::npos);
  EXPECT_NE(form->Thumbs[1].Description.find("User Tags: teal"), std::string::npos);

  QImage icon(40, 30, QImage::Format_RGB32);
  icon.fill(QColor(200, 10, 10));
  // Holds BMP data, despite the name.
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // BMP is uncompressed, and 40 * 30 pixels at three bytes make 3600, so the resize below cuts
    // the data to size. The header at the front survives, and the same picture is tried at 999 and
    // 1000 bytes.
    icon.save(&buffer, "BMP");
  }
  std::string bytes(png.constData(), size_t(png.size()));
  for (size_t size : {size_t(999), size_t(1000)}) {
    SCOPED_TRACE(size);
    std::string padded = bytes;
    padded.resize(size, '\0');
    // Cleared for each size, so that a picture seen afterwards can only come from this reply.
    form->Thumbs[0].Image->SetBackground(QImage());
    std::istringstream reply(padded);
    form->StorageFolderIconReceived("https://h/luticon.php?folder=Film&email=x", reply);
    EXPECT_EQ(!form->Thumbs[0].Image->Background().isNull(), size >= 1000);
  }
}

TEST_F(LookManagerOnlineTest, LinksOpenOnlyWebAddressesAndShiftClickLoadsTheExternalLut) {
  testing::TempFolder bin;
  std::ofstream(bin.File("xdg-open")) << "#!/bin/sh\necho \"$1\" >> '" << bin.File("opened") << "'\n";
  ::chmod(bin.File("xdg-open").c_str(), 0755);
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (bin.Path() + ":" + path).c_str(), 1);
  // The second reply is for the download by the shift-click. Its 1500 letters are no LUT, which
  // does not matter, as the host takes the stream unread.
  testing::TestHttpServer server(json::array({{{"body", Listing()}}, {{"body", std::string(1500, 'L')}}}));
  ASSERT_TRUE(server.Running());
  Configure(server);
  form->show();
  form->SetFolder(u"online:");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Items.size() == 4; }, 20000));
  form->Timer1->stop();
  // The local path is clicked first, so if it were opened its line would stand in the file along
  // with the web address that the test waits for.
  form->ProcessImageClick(3);  // a local path: nothing
  form->ProcessImageClick(2);  // https: the opener
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(bin.File("opened")); }, 5000));
  QTest::qWait(200);
  ::setenv("PATH", path.c_str(), 1);
  std::ifstream in(bin.File("opened"));
  const std::string opened((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(opened, "https://example.org/look\n");
  EXPECT_TRUE(host.externalLoads.empty());

  // Replaces the query of the keyboard, which a test cannot hold down.
  form->ShiftHeld = [] { return true; };
  form->ProcessImageClick(1);
  // The name is the entry's name with .chs added.
  EXPECT_EQ(host.externalLoads, std::vector<std::u16string>{u"Teal.chs"});
  EXPECT_EQ(host.newPresets, 1);
  // The id is kept globally, where ReportLutExport reads it for the use report.
  EXPECT_EQ(CurrentOnlineLutId, 12);
  EXPECT_EQ(host.undo, std::vector<std::string>{"Load preset from Teal"});
  // With Shift the download is not offered as a preset at all; it goes straight to the External
  // LUT slot.
  EXPECT_TRUE(host.presetStreams.empty());
  // A global that neither TearDown resets, so later tests would otherwise start with LUT 12 as the
  // current one.
  CurrentOnlineLutId = -1;
}

TEST_F(LookManagerOnlineTest, Favourites) {
  // The blank and the line break around "ok" must not spoil the answer.
  testing::TestHttpServer server(json::array({{{"body", Listing()}}, {{"body", " ok\n"}}, {{"body", "no"}}}));
  ASSERT_TRUE(server.Running());
  Configure(server);
  form->show();
  form->SetFolder(u"online:");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Items.size() == 4; }, 20000));
  form->Timer1->stop();
  form->Thumbs[1].Image->customContextMenuRequested(QPoint(3, 3));
  form->LutPopupMenu->hide();
  EXPECT_TRUE(form->Addtofavorites1->isVisible());
  EXPECT_FALSE(form->Removefromfavorites1->isVisible());
  // Returns after the service has answered, so the entry can be checked on the next line.
  form->SetFavorite(true);
  EXPECT_TRUE(form->OnlineEntries[1].favorite);
  form->SetFavorite(false);  // the service says no
  // The flag follows the service's answer and not the click: the refused removal leaves the
  // favourite as it was.
  EXPECT_TRUE(form->OnlineEntries[1].favorite);
  EXPECT_EQ(host.notes, (std::vector<std::string>{"LUT \"Teal\" added to Favorites", "Failed to remove Teal from Favorites"}));
  form->Thumbs[0].Image->customContextMenuRequested(QPoint(3, 3));  // a folder: neither
  form->LutPopupMenu->hide();
  EXPECT_FALSE(form->Addtofavorites1->isVisible());
  EXPECT_FALSE(form->Removefromfavorites1->isVisible());
}

// An update of an online LUT is an upload of the new one, then the deletion of the old one by its
// id, then a new listing. The replies below are in that order.
TEST_F(LookManagerOnlineTest, UpdateWithCurrentSettingsUploadsAndDeletesTheOldOne) {
  testing::TestHttpServer server(json::array({{{"body", Listing()}}, {{"body", "1"}}, {{"body", "1"}},
                                              {{"body", Listing()}}, {{"size", 10}}, {{"size", 10}}}));
  ASSERT_TRUE(server.Running());
  Configure(server);
  FakeLoadSave main;
  host.loadSave = &main;
  form->show();
  form->SetFolder(u"online:");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Items.size() == 4; }, 20000));
  form->Timer1->stop();
  form->Thumbs[1].Image->customContextMenuRequested(QPoint(3, 3));
  form->LutPopupMenu->hide();
  // The question, then the upload dialog prefilled from the entry: OK to both, as they come.
  std::string dialogName;
  // A repeating timer, because two modal windows come one after the other while
  // Updatewithcurrentsettings1Click blocks; each tick deals with whichever is up.
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      box->button(QMessageBox::Ok)->click();
    } else if (TChromletLutSubmitDlg* d = ChromletLutSubmitDlg(); d != nullptr && d->isVisible()) {
      // Read before OK is clicked, while the dialog still shows what the entry filled in.
      dialogName = d->LutNameEdit->text().toStdString();
      d->TermsAgreementCheckBox->setChecked(true);
      d->OKBtn->click();
      // The dialog is the last window to answer; without this the timer would keep ticking through
      // the rest of the test.
      answer.stop();
    }
  });
  answer.start();
  form->Updatewithcurrentsettings1Click();
  EXPECT_EQ(dialogName, "Teal");
  EXPECT_EQ(main.notifications, std::vector<std::string>{"LUT successfully submitted."});
  // At least four and not exactly four, since requests for pictures may follow the second listing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests().size() >= 4; }, 20000));
  const auto r = server.Requests();
  EXPECT_EQ(r[1]["path"], "/lutsubmit.php");
  // The old one goes: the delete names its id.
  EXPECT_EQ(r[2]["query"]["method"][0], "delete");
  EXPECT_EQ(r[2]["query"]["id"][0], "12");
  // And the folder is listed again.
  EXPECT_EQ(r[3]["path"].get<std::string>().rfind("/lutbrowse.php?", 0), 0u);
  // The script's name and question mark take 15 characters, so 15 more of the query are compared;
  // the rest may differ between the two listings.
  EXPECT_EQ(r[3]["path"].get<std::string>().substr(0, 30), r[0]["path"].get<std::string>().substr(0, 30));
  // The local window is destroyed before TearDown gets to the form, so the host must not keep
  // pointing to it.
  host.loadSave = nullptr;
}

}  // namespace
}  // namespace chromlet
