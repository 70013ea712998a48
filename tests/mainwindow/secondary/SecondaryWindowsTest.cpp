// The main window with its secondary windows offscreen: the separate image window toggled
// and closed, the Look Manager and the dialogs made once and freed with the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QSplitter>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <iterator>
#include <memory>

#include "components/gui/ImageWithZoom.h"
#include "components/gui/KivPanel.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "connections/ChromletSharedMemory.h"
#include "lut/Lib3DLUT.h"
#include "tests/connections/PluginPeer.h"
#include "tests/support/MessageCapture.h"
#include "windows/ChromletLoadSave.h"
#include "windows/gui/ChromletImageWindow.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"

namespace chromlet {
namespace {

// Drives a real main form through its menu actions and its LUT button, then checks the widget
// tree, the shared blocks and the files that result. The fixture builds a fresh form for each test
// and registers its document mutex with the application while the form lives. In the two plug-in
// tests a PluginPeer plays the plug-in: it creates both blocks, the test opens them under names of
// its own, and flags are set and read back through the peer. Link names, replaceable procs and
// mappings outlive a test, so a test that changes them puts them back as its last steps.
TChromletApplication& App() { return testing::MainWindowApplication(); }

struct SecondaryWindowsTest : ::testing::Test {
  // Removed with its contents when the fixture is destroyed, which comes after TearDown has freed
  // the form.
  QTemporaryDir folder;
  std::unique_ptr<TChromletMainForm> form;

  void SetUp() override {
    // Qt needs the application object before the first widget is constructed, so it is fetched
    // ahead of the form.
    App();
    // The environment variables set next are built from this folder's path, so a folder that could
    // not be created ends the test here.
    ASSERT_TRUE(folder.isValid());
    ::setenv("XDG_CONFIG_HOME", folder.filePath("config").toLocal8Bit().constData(), 1);
    ::setenv("TEMP", folder.path().toLocal8Bit().constData(), 1);
    // Built after the environment is redirected, so anything the form looks up through those
    // variables while it is constructed lands in the temporary folder.
    form = std::make_unique<TChromletMainForm>();
    // The application is handed the address of a member of the form, so it must be given null
    // before the form is freed, or the pointer would dangle.
    App().SetDocumentMutex(&form->State.DocumentMutex);
    form->resize(1400, 900);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void TearDown() override {
    // Null when the test has already freed the form itself or when SetUp stopped before making it;
    // gtest runs TearDown in both cases.
    if (form) {
      form->close();
      App().SetDocumentMutex(nullptr);
      form.reset();
    }
  }
  QAction* Item() { return form->Action("MenuViewSeparateimageWindow"); }
};

TEST_F(SecondaryWindowsTest, ImagePanelMovesOutAndBack) {
  ASSERT_NE(Item(), nullptr);
  EXPECT_TRUE(Item()->isEnabled());
  // Taken before the first toggle and compared through the whole loop: the window exists from the
  // start and the same object is shown and hidden each time.
  auto* window = static_cast<TChromletImageWindowForm*>(form->SeparateImageWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->minimumSize(), QSize(200, 200));
  // Both widths are recorded while the panel is still docked, as the values that must be back
  // after the last toggle.
  const int toolsMax = form->ToolsPanel->maximumWidth();
  const int toolsWidth = form->ToolsPanel->width();
  // An even number of triggers, so the loop ends docked: i = 0 moves the panel out, i = 1 brings
  // it back, and i = 19 brings it back for the last time.
  for (int i = 0; i < 20; ++i) {
    Item()->trigger();
    const bool separate = i % 2 == 0;
    ASSERT_EQ(Item()->isChecked(), separate);
    EXPECT_EQ(form->ImagePanel->window() == window, separate);
    EXPECT_EQ(window->isVisible(), separate);
    // Moving the panel to the other window takes it out of the splitter, which leaves one child;
    // docking it makes two again.
    EXPECT_EQ(form->Splitter1->count(), separate ? 1 : 2);
    EXPECT_EQ(form->minimumWidth(), separate ? 520 : 600);
    // Lets the event loop handle the layout and window events of this toggle before the next one.
    QTest::qWait(5);
  }
  // Index 1 is the second place. A panel put back in front of the tools would still give a count
  // of 2, so the position is checked as well.
  EXPECT_EQ(form->Splitter1->widget(1), form->ImagePanel);
  EXPECT_EQ(form->ToolsPanel->maximumWidth(), toolsMax);
  // The splitter's layout settles in the event loop, so the width is read after events have run.
  QTest::qWait(20);
  EXPECT_EQ(form->ToolsPanel->width(), toolsWidth);  // the division as it was

  // The close button of the image window returns the panel and unchecks the item.
  Item()->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Chromlet image window"));
  EXPECT_EQ(form->ImageWithZoom1->size(), window->size());
  // QWidget::close delivers the close event before it returns, so the checks below need no wait.
  window->close();
  EXPECT_FALSE(Item()->isChecked());
  EXPECT_EQ(form->ImagePanel->window(), form.get());
  EXPECT_EQ(form->Splitter1->count(), 2);
}

TEST_F(SecondaryWindowsTest, ClosingWhileSeparate) {
  Item()->trigger();
  ASSERT_EQ(form->ImagePanel->window(), form->SeparateImageWindow());
  form->close();
  // The same order as in TearDown, which then finds a null form and does nothing.
  App().SetDocumentMutex(nullptr);
  form.reset();  // the panel goes home before its host window goes (ASan checks the frees)
}

TEST_F(SecondaryWindowsTest, LookManagerAndDialogsExistOnce) {
  ASSERT_NE(form->LookManagerWindow(), nullptr);
  // The form is the Qt parent, so it deletes this widget, yet the widget is a window of its own
  // and not a part of the form's area.
  EXPECT_EQ(form->LookManagerWindow()->parentWidget(), form.get());
  EXPECT_TRUE(form->LookManagerWindow()->isWindow());
  EXPECT_GE(form->LookManagerWindow()->minimumWidth(), 330);
  form->Action("Lookmanager1")->trigger();
  EXPECT_TRUE(form->LookManagerWindow()->isVisible());
  form->Action("Lookmanager1")->trigger();
  EXPECT_FALSE(form->LookManagerWindow()->isVisible());
  // Neither dialog has been opened here, so they must exist from the form's construction or be
  // made on request.
  EXPECT_NE(form->ControlsDialog(), nullptr);
  EXPECT_NE(form->SmoothDialog(), nullptr);
}

// "/PLUGIN" with the plug-in still holding the last preset: 31 tries, false, and the button's
// message.
TEST_F(SecondaryWindowsTest, PluginThatNeverTakesThePreset) {
  testing::PluginPeer peer;
  ASSERT_TRUE(peer.Running());
  TPluginLinkNames names;
  // The process id in the names keeps two runs at the same time from sharing a block.
  names.LutBlock = "chromlet-i42-" + std::to_string(::getpid()) + "-lut";
  names.ImageBlock = "chromlet-i42-" + std::to_string(::getpid()) + "-img";
  SetPluginLinkNames(names);
  ASSERT_EQ(peer.Ask("create lut " + names.LutBlock + " 3146008"), "ok");
  ASSERT_EQ(peer.Ask("create img " + names.ImageBlock + " 141558048"), "ok");
  // Opening comes last: the names must be set and the peer must have created the blocks under
  // them.
  ASSERT_TRUE(OpenSharedLutMapping(true));
  ASSERT_TRUE(ChromletSMImageOpen());
  ASSERT_EQ(peer.Ask("set img 16 1"), "ok");  // the preset flag: the last preset not taken yet
  int tries = 0;
  const auto savedSave = SavePresetForPluginProc;
  const auto savedSleep = PluginRetrySleep;
  // The wrapper counts the calls and passes each on to the real function, so every try meets the
  // flag that the peer has set.
  SavePresetForPluginProc = [&] {
    ++tries;
    return SavePresetForPlugin();
  };
  // The pause between tries is replaced by nothing, so the retries cost no waiting time.
  PluginRetrySleep = [](int) {};
  testing::MessageCapture capture;
  form->PluginMode = true;
  form->LUTToPhotoshopButtonClick(false);
  // Put back straight after the click, since the wrapper refers to the local counter and must not
  // outlive it.
  SavePresetForPluginProc = savedSave;
  PluginRetrySleep = savedSleep;
  EXPECT_EQ(tries, 31);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Failed to send LUT Preset to Plug-in"});
  EXPECT_EQ(peer.Ask("get img 16"), "1");
  CloseSharedLutMapping();
  CloseSharedImageMapping();
  SetPluginLinkNames(TPluginLinkNames());
}

// "/PLUGIN" with the plug-in ready: the button publishes the grade compiled at the saving size
// (64 nodes, not the working 25), hands the preset file over and closes the window; the
// preset flag tells the plug-in to take it.
TEST_F(SecondaryWindowsTest, PluginThatTakesThePresetClosesTheWindow) {
  testing::PluginPeer peer;
  ASSERT_TRUE(peer.Running());
  TPluginLinkNames names;
  names.LutBlock = "chromlet-h33-" + std::to_string(::getpid()) + "-lut";
  names.ImageBlock = "chromlet-h33-" + std::to_string(::getpid()) + "-img";
  SetPluginLinkNames(names);
  ASSERT_EQ(peer.Ask("create lut " + names.LutBlock + " 3146008"), "ok");
  ASSERT_EQ(peer.Ask("create img " + names.ImageBlock + " 141558048"), "ok");
  ASSERT_TRUE(OpenSharedLutMapping(true));
  ASSERT_TRUE(ChromletSMImageOpen());
  ASSERT_EQ(peer.Ask("set img 16 0"), "ok");
  // Starts at 0 so that the 1 read after the click can come only from the publishing.
  ASSERT_EQ(peer.Ask("set lut 8 0"), "ok");
  ASSERT_EQ(form->State.LutSize, 25);
  ASSERT_EQ(form->LutSizeForSaving(), 64);
  testing::MessageCapture capture;
  form->PluginMode = true;
  form->LUTToPhotoshopButtonClick(false);
  // gtest evaluates the streamed text only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(capture.Texts().empty()) << capture.Texts().front();
  EXPECT_EQ(peer.Ask("get lut 12"), "64");
  EXPECT_EQ(peer.Ask("get lut 8"), "1");
  // What the plug-in reads is the compiled grade, node for node.
  const std::unique_ptr<T3DLUTWithStatistics> compiled = form->CompileLut(64, true, false);
  ASSERT_TRUE(compiled);
  // The first node, its neighbour, the end of the first row (63), the end of the first 64 × 64
  // layer (4095), one inner node (132165) and the last (262143). A wrong stride or swapped axes
  // would show up in some of them.
  const int indices[] = {0, 1, 63, 64 * 64 - 1, 64 * 64 * 32 + 64 * 17 + 5, 64 * 64 * 64 - 1};
  std::string command = "lut";
  for (int i : indices) command += " " + std::to_string(i);
  const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(peer.Ask(command))).object();
  EXPECT_EQ(reply.value("n").toInt(), 64);
  const QJsonArray planes = reply.value("planes").toArray();
  ASSERT_EQ(planes.size(), 3);
  // These pointers belong to the compiled table and hold as long as it lives.
  const float* const ours[3] = {compiled->PlaneR, compiled->PlaneG, compiled->PlaneB};
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < int(std::size(indices)); ++k)
      EXPECT_FLOAT_EQ(float(planes[p].toArray()[k].toDouble()), ours[p][indices[k]]) << p << " " << indices[k];
  EXPECT_EQ(peer.Ask("get img 16"), "1");
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdU16String(PluginPresetFileName())));
  EXPECT_TRUE(form->State.Unmodified);
  // The button has closed the form itself; TearDown still has to free it.
  EXPECT_FALSE(form->isVisible());
  CloseSharedLutMapping();
  CloseSharedImageMapping();
  SetPluginLinkNames(TPluginLinkNames());
}

// "/FASTCDNGLUT:": the button writes the linked file, which OpenColorIO's checker reads.
TEST_F(SecondaryWindowsTest, LinkedFileReadByOpenColorIO) {
  const std::string file = folder.filePath("linked.cube").toStdString();
  form->LinkedFileMode = true;
  form->LinkedLutFileName = QString::fromStdString(file).toStdU16String();
  form->LUTToPhotoshopButtonClick(false);
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(file)));
  EXPECT_EQ(form->PresetBaseName, form->LinkedLutFileName);
  // The skip comes after the checks on the written file, so those run even where the tool is not
  // installed.
  if (std::system("command -v ociochecklut >/dev/null 2>&1") != 0) GTEST_SKIP() << "ociochecklut missing";
  const std::string command = "ociochecklut '" + file + "' 0.25 0.5 0.75 > " +
                              folder.filePath("ocio.txt").toStdString() + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  QFile out(folder.filePath("ocio.txt"));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  // The empty preset is the identity, within the float text of the file.
  const QString text = QString::fromUtf8(out.readAll());
  // simplified() turns line breaks and runs of blanks into single blanks, so the last three words
  // are the converted colour whatever text comes before them.
  const QStringList words = text.simplified().split(QLatin1Char(' '));
  // Fewer than three words would make the index below negative.
  ASSERT_GE(words.size(), 3) << text.toStdString();
  const double expected[3] = {0.25, 0.5, 0.75};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(words[words.size() - 3 + i].toDouble(), expected[i], 1e-5) << text.toStdString();
}

}  // namespace
}  // namespace chromlet
