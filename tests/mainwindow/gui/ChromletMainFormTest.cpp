// The main window offscreen: its shell (layout limits, skin colour, menus and shortcuts), a
// photo through the real calculator and renderer threads into the image view, the view mode
// on the renderer's strips, and closing with the threads stopped.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QMimeData>
#include <QUrl>
#include <QKeySequence>
#include <QMenuBar>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "components/gui/ChromletAbout.h"
#include "components/gui/ChromletHistory.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/FileDrop.h"
#include "components/gui/ImageWithZoom.h"
#include "components/gui/ProgressCancelDialog.h"
#include "components/gui/QuickStartTip.h"
#include "core/gui/ChromletWhatsNew.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/StyleGUI.h"
#include "core/Images64.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "components/gui/GSwitch.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"

namespace chromlet {
namespace {

TChromletApplication& App() { return testing::MainWindowApplication(); }

// The window on settings and a TEMP folder of its own, with the lock handed to the
// application as the program does, and taken back before the window goes.
struct TFormFixture : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<TChromletMainForm> form;

  void SetUp() override {
    App();
    ASSERT_TRUE(folder.isValid());
    ::setenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);
    ::setenv("TEMP", folder.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
    form = std::make_unique<TChromletMainForm>();
    App().SetDocumentMutex(&form->State.DocumentMutex);
    form->resize(1400, 900);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(form->State.FormShown.load());
  }
  void TearDown() override {
    if (form) {
      // A test's edits would make the close ask whether to save the LUT.
      form->SetUnmodified();
      form->close();
      App().SetDocumentMutex(nullptr);
      form.reset();
    }
  }

  bool LoadCoffee() { return form->LoadWorkingImage(QStringLiteral(CHROMLET_TEST_DATA "/components/coffee.png").toStdU16String()); }

  // Waits for a picture of the renderer's in the view (its middle is the photo, not the
  // background the view fills a new bitmap with) that is as wanted.
  bool WaitForPicture(const std::function<bool(const QImage&)>& wanted) {
    TImageWithZoom& view = *form->ImageWithZoom1;
    return QTest::qWaitFor([&] {
      const QImage& bitmap = view.ViewZoomMain.Bitmap;
      return view.MainReady && !bitmap.isNull() &&
             bitmap.pixelColor(bitmap.width() / 2, bitmap.height() / 2) != QColor(0x0B, 0x0B, 0x0B) &&
             wanted(bitmap);
    }, 20000);
  }
};

TEST_F(TFormFixture, ShellLayoutAndSkin) {
  EXPECT_EQ(form->minimumSize(), QSize(600, 500));
  ASSERT_NE(form->ToolsPanel, nullptr);
  EXPECT_EQ(form->ToolsPanel->minimumWidth(), 520);
  EXPECT_EQ(form->ToolsPanel->maximumWidth(), 1200);
  EXPECT_EQ(form->ToolsPanel->minimumHeight(), 500);
  ASSERT_NE(form->Splitter1, nullptr);
  ASSERT_EQ(form->Splitter1->count(), 2);
  EXPECT_EQ(form->Splitter1->widget(0), form->ToolsPanel);
  EXPECT_EQ(form->Splitter1->widget(1), form->ImagePanel);
  EXPECT_EQ(form->ImageWithZoom1->parentWidget(), form->ImagePanel);
  EXPECT_EQ(form->ImageWithZoom1->size(), form->ImagePanel->size());
  EXPECT_EQ(form->StyleGui1->BackgroundColor(), TColor(0x0B0B0B));
  EXPECT_EQ(form->ImageWithZoom1->BackgroundColor(), TColor(0x0B0B0B));
  // The tools panel is 560 wide: no version buttons until it is wider than 700.
  EXPECT_LE(form->ToolsPanel->width(), 700);
  EXPECT_FALSE(form->VersionRadioGroup->isVisible());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Chromlet"));
}

TEST_F(TFormFixture, MenusCarryTheirShortcutsOnce) {
  const std::map<std::string, QString> shortcuts = {
      {"MenuFileOpen1", QStringLiteral("Ctrl+O")}, {"SaveImage1", QStringLiteral("Ctrl+S")},
      {"MenuFileNew1", QStringLiteral("Ctrl+N")},  {"MenuExit", QStringLiteral("Ctrl+Q")},
      {"Nextwindow1", QStringLiteral("Ctrl+Tab")}, {"Loadnextimageinfolder1", QStringLiteral("Alt+Right")},
  };
  for (const auto& [name, keys] : shortcuts) {
    QAction* action = form->Action(name);
    ASSERT_NE(action, nullptr) << name;
    EXPECT_EQ(action->shortcut(), QKeySequence(keys)) << name;
  }
  // Only what this window does so far is enabled.
  EXPECT_TRUE(form->Action("MenuExit")->isEnabled());
  EXPECT_TRUE(form->Action("Nextwindow1")->isEnabled());
  EXPECT_TRUE(form->Action("MenuFileOpen1")->isEnabled());
  EXPECT_FALSE(form->Action("SaveImage1")->isEnabled());
  // No key is taken twice (Qt would call such a shortcut ambiguous and run neither).
  std::map<QString, QString> taken;
  for (QAction* action : form->findChildren<QAction*>()) {
    for (const QKeySequence& key : action->shortcuts()) {
      const QString text = key.toString();
      EXPECT_FALSE(taken.count(text)) << text.toStdString() << ": " << taken[text].toStdString() << " and "
                                      << action->objectName().toStdString();
      taken[text] = action->objectName();
    }
  }
  const QStringList titles = [&] {
    QStringList t;
    for (QAction* a : form->menuBar()->actions()) t << a->text();
    return t;
  }();
  EXPECT_EQ(titles, QStringList({"File", "Edit", "Image", "View", "Window", "Help"}));
}

// The largest channel difference between two pictures of one size, on every third pixel.
int WorstDifference(const QImage& first, const QImage& second) {
  const QImage a = first.convertToFormat(QImage::Format_RGB888), b = second.convertToFormat(QImage::Format_RGB888);
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (int y = 0; y < a.height(); y += 3)
    for (int x = 0; x < a.width(); x += 3) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
    }
  return worst;
}

TEST_F(TFormFixture, PhotoThroughTheThreadsIntoTheView) {
  ASSERT_TRUE(LoadCoffee());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Chromlet - coffee.png (sRGB)"));
  TImageWithZoom& view = *form->ImageWithZoom1;
  // The view keeps the last picture until the next one arrives (here the empty view's from
  // the first showing): the default preset grades nothing, so the picture of the photo is the
  // visible part through the identity LUT and the sRGB display transform, within two levels.
  EXPECT_TRUE(WaitForPicture([&](const QImage& picture) { return WorstDifference(picture, view.VisiblePartBitmap) <= 2; }))
      << "worst " << WorstDifference(view.ViewZoomMain.Bitmap, view.VisiblePartBitmap);
  // The photo (600 × 400) fitted into the pane.
  EXPECT_EQ(view.ViewZoomMain.ImageWidth, 600);
  EXPECT_EQ(view.ViewZoomMain.ImageHeight, 400);
  EXPECT_TRUE(form->State.ResultLut != nullptr);
  EXPECT_EQ(form->State.ViewOutput.Width, view.ViewZoomMain.Bitmap.width());
  EXPECT_EQ(form->State.ViewOutput.Height, view.ViewZoomMain.Bitmap.height());
}

TEST_F(TFormFixture, ViewModeOnTheRenderersStrips) {
  ASSERT_TRUE(LoadCoffee());
  TImageWithZoom& view = *form->ImageWithZoom1;
  ASSERT_TRUE(WaitForPicture([&](const QImage& picture) { return WorstDifference(picture, view.VisiblePartBitmap) <= 2; }));
  view.ViewMode = 6;  // grey
  form->State.UpdateImage(false, false);
  const auto grey = [&](const QImage& image) {
    // Inside the photo (its middle row), every sampled pixel grey.
    const int y = image.height() / 2;
    for (int x = image.width() / 4; x < image.width() * 3 / 4; x += 7) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - c.green()) > 2 || std::abs(c.green() - c.blue()) > 2) return false;
    }
    return true;
  };
  EXPECT_TRUE(WaitForPicture(grey));
  // The graded output the analyzer reads keeps its colours.
  const TImage32& output = form->State.ViewOutput;
  ASSERT_NE(output.Data, nullptr);
  const TBGRAPixel32 p = output.Pixel(output.Width / 2, output.Height / 2 + output.Height / 8);
  EXPECT_GT(std::abs(int(p.R) - int(p.B)), 20);
  view.ViewMode = 0;
  form->State.UpdateImage(false, false);
  EXPECT_TRUE(WaitForPicture([&](const QImage& picture) { return WorstDifference(picture, view.VisiblePartBitmap) <= 2; }));
}

TEST_F(TFormFixture, ClosingStopsTheThreads) {
  ASSERT_TRUE(LoadCoffee());
  ASSERT_TRUE(WaitForPicture([&](const QImage& picture) {
    return WorstDifference(picture, form->ImageWithZoom1->VisiblePartBitmap) <= 2;
  }));
  EXPECT_TRUE(form->State.LutCalculator != nullptr);
  EXPECT_TRUE(form->State.LutRendererThread != nullptr);
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->State.FormShown.load());
  EXPECT_TRUE(form->State.LutCalculator == nullptr);
  EXPECT_TRUE(form->State.LutRendererThread == nullptr);
  EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("config/Chromlet/settings.ini"))));
}

TEST_F(TFormFixture, TheOtherWindowsAndTheirItems) {
  // Before the program hands them over the items do nothing and stay disabled.
  EXPECT_FALSE(form->Action("About1")->isEnabled());
  EXPECT_FALSE(form->Action("WhatsNew1")->isEnabled());
  EXPECT_FALSE(form->Action("MenuWindowHistory")->isEnabled());
  TChromletMainForm::TForms forms;
  forms.ProgressCancel = new TProgressCancelDialog(form.get());
  forms.WhatsNew = new TChromletWhatsNewForm(form.get());
  forms.About = new TChromletAboutForm(form.get());
  forms.History = new TChromletHistoryForm(form.get());
  form->AttachForms(forms);
  EXPECT_TRUE(form->Action("About1")->isEnabled());
  EXPECT_TRUE(form->Action("WhatsNew1")->isEnabled());
  QAction* history = form->Action("MenuWindowHistory");
  ASSERT_TRUE(history->isEnabled());
  EXPECT_EQ(history->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
  // The history window is visible exactly when the item is checked; hiding it unchecks it.
  history->trigger();
  EXPECT_TRUE(history->isChecked());
  EXPECT_TRUE(forms.History->isVisible());
  forms.History->hide();
  EXPECT_FALSE(history->isChecked());
  history->trigger();
  EXPECT_TRUE(forms.History->isVisible());
  history->trigger();
  EXPECT_FALSE(forms.History->isVisible());
}

TEST_F(TFormFixture, AboutTextCarriesTheFigures) {
  ASSERT_TRUE(LoadCoffee());
  ASSERT_TRUE(WaitForPicture([&](const QImage& picture) {
    return WorstDifference(picture, form->ImageWithZoom1->VisiblePartBitmap) <= 2;
  }));
  form->State.CalcTimeTotal = 30;
  form->State.CalcCount = 4;
  const QString text = QString::fromStdU16String(form->AboutText());
  const QStringList lines = text.split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 12) << text.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Chromlet"));
  EXPECT_EQ(lines[1], QStringLiteral("Version: 1.54"));
  EXPECT_EQ(lines[2], QString());
  EXPECT_TRUE(text.contains(QStringLiteral("FreeImage version 3.")));
  EXPECT_TRUE(text.contains(QStringLiteral("LibRaw capabilities: ")));
  EXPECT_TRUE(text.contains(QStringLiteral("Little CMS")));
  EXPECT_TRUE(text.contains(QStringLiteral(" steps, 0 kb")));
  EXPECT_TRUE(text.contains(QStringLiteral("Average 3DLUT calc time: 7.50 ms [")));
  EXPECT_TRUE(text.contains(QStringLiteral("Average Matching calc time: 0.00 ms")));
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Last Color Chart matching time: 0 s")));
}

TEST_F(TFormFixture, NotificationAboveTheWindowsFoot) {
  form->move(100, 50);
  form->ShowNotification(u"Image is saved.");
  ASSERT_NE(form->PopupNotifier, nullptr);
  TQuickStartTipWindow* tip = form->PopupNotifier->Window();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->Caption(), u"Image is saved.");
  EXPECT_GE(tip->width(), 600);
  const QRect frame = form->frameGeometry();
  EXPECT_EQ(tip->y(), frame.top() + frame.height() - 100);
  EXPECT_NEAR(tip->x() + tip->width() / 2, frame.left() + frame.width() / 2, 1);
}

TEST_F(TFormFixture, DroppedImageOpensAndKeptFilesFolder) {
  QMimeData drop;
  drop.setUrls({QUrl::fromLocalFile(QStringLiteral(CHROMLET_TEST_DATA "/components/chelsea.png"))});
  ASSERT_NE(form->ImagePanelFileDrop, nullptr);
  EXPECT_EQ(form->ImagePanelFileDrop->DropControl(), form->ImagePanel);
  EXPECT_TRUE(form->ImagePanelFileDrop->ProcessDrop(&drop));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Chromlet - chelsea.png (sRGB)"));
  EXPECT_EQ(QString::fromStdU16String(TChromletMainForm::KeptFilesFolder()),
            folder.filePath(QStringLiteral("data")) + QStringLiteral("/Chromlet/"));
  // Closing takes the drop target off the panel.
  form->close();
  EXPECT_EQ(form->ImagePanelFileDrop->DropControl(), nullptr);
}

// The forms made after the window: the two matching items enabled, a view item carried into
// the analyzer window's switch, F7 showing and hiding the window.
TEST_F(TFormFixture, MatchingFormsAndAnalyzerItems) {
  form->CreateMatchingForms();
  ASSERT_NE(form->ColorMatchDlg, nullptr);
  ASSERT_NE(form->AnalyzerForm, nullptr);
  for (const char* name : {"Matchcolorstoreference1", "Matchcolorgradienttoreference1"}) {
    QAction* a = form->Action(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_TRUE(a->isEnabled()) << name;
  }
  QAction* wave = form->Action("AnalyzerWaveform1");
  ASSERT_NE(wave, nullptr);
  wave->setCheckable(true);
  wave->setChecked(true);
  wave->trigger();  // a checkable action flips on trigger: now off
  EXPECT_FALSE(form->AnalyzerForm->Switches[adWaveform]->State());
  EXPECT_TRUE(form->AnalyzerForm->isVisible());
  form->ViewAnalyzerwindowClick();
  EXPECT_FALSE(form->AnalyzerForm->isVisible());
  QTest::keyClick(form.get(), Qt::Key_F7);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->AnalyzerForm->isVisible(); }, 2000));
  form->AnalyzerForm->hide();
}

// The key preview: digits in an edit switch no page, the shared developer counter, "/" only
// toggles the mask preview, numpad 1 is the key 1 and numpad 5 is not, Space hides the chart
// overlay while held.
TEST_F(TFormFixture, KeyPreviewTable) {
  QTabWidget& pages = *form->PageControl1;
  while (pages.count() < 7) pages.addTab(new QWidget, QStringLiteral("page"));
  pages.setCurrentIndex(0);
  auto* edit = new QLineEdit(form->ToolsPanel);
  edit->show();
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
  QTest::keyClick(edit, Qt::Key_3);
  EXPECT_EQ(pages.currentIndex(), 0);
  EXPECT_EQ(edit->text(), QStringLiteral("3"));
  delete edit;
  form->ImageWithZoom1->setFocus();
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
  QTest::keyClick(target, Qt::Key_3);
  // The page selector's third item: the A/B page.
  EXPECT_EQ(form->PagesRadioGroup->ItemIndex(), 2);
  EXPECT_EQ(pages.currentWidget(), form->ABGridTabSheet);
  QTest::keyClick(target, Qt::Key_7);
  EXPECT_EQ(pages.currentWidget(), form->ToolsTabSheet);

  const bool h = form->ExperimentalH;
  QTest::keyClick(target, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(target, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(form->ExperimentalH, h);

  QAction* mask = form->Action("Showmaskpreview1");
  ASSERT_NE(mask, nullptr);
  mask->setEnabled(true);  // as the view modes will have it
  const bool masked = mask->isChecked();
  QTest::keyClick(target, Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(mask->isChecked(), masked);
  EXPECT_EQ(pages.currentWidget(), form->ToolsTabSheet);  // "/" selected no page

  int ones = 0, fives = 0;
  auto* one = new QAction(form.get());
  one->setShortcut(QKeySequence(Qt::Key_1));
  QObject::connect(one, &QAction::triggered, [&] { ++ones; });
  auto* five = new QAction(form.get());
  five->setShortcut(QKeySequence(Qt::Key_5));
  QObject::connect(five, &QAction::triggered, [&] { ++fives; });
  form->addAction(one);
  form->addAction(five);
  QTest::keyClick(target, Qt::Key_1, Qt::KeypadModifier);
  QTest::keyClick(target, Qt::Key_5, Qt::KeypadModifier);
  EXPECT_EQ(ones, 1);
  EXPECT_EQ(fives, 0);

  // Space hides the chart grid over the image while it is held; the chart panel stays.
  form->ChartCommandLine(TCommandLineSwitch::Chart, u"0");
  ASSERT_TRUE(form->ColorCheckerDisplacementGridBox->isVisible());
  QTest::keyPress(target, Qt::Key_Space);
  EXPECT_TRUE(form->SpaceHeld);
  EXPECT_FALSE(form->ColorCheckerDisplacementGridBox->isVisible());
  EXPECT_TRUE(form->ColorCheckerGridKivPanel->isVisible());
  QTest::keyRelease(target, Qt::Key_Space);
  EXPECT_FALSE(form->SpaceHeld);
  EXPECT_TRUE(form->ColorCheckerDisplacementGridBox->isVisible());
}

// The Image menu's split: 101 rows give 50 to the image and 51 to the reference; a crop on a
// fully transparent image shows its message and changes nothing.
TEST_F(TFormFixture, ImageMenuSplitAndCrop) {
  TImage64& image = form->WorkingImage();
  image.Realloc(40, 101);
  for (int32_t i = 0; i < image.Size; ++i) image.Data[i] = {30000, 20000, 10000, 0};
  form->SourceImageChanged();
  QAction* split = form->Action("Splitimagetoimageandreference2");
  ASSERT_NE(split, nullptr);
  EXPECT_TRUE(split->isEnabled());
  std::vector<std::string> shown;
  const TShowMessageProc saved = ShowMessageProc;
  static std::vector<std::string>* sink = nullptr;
  sink = &shown;
  ShowMessageProc = [](const std::string& text) { sink->push_back(text); };
  form->Action("Croptoalphachannelselection1")->trigger();
  EXPECT_EQ(image.Height, 101);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Please select rectangle with alpha selection tool first");
  // A skin mask request that fails shows its report and no "Alpha channel mask created".
  shown.clear();
  form->MenuImageAlphaExperimantalCreateSkinMaskClick();
  EXPECT_FALSE(shown.empty());
  for (const std::string& text : shown) std::printf("skin mask report: %s\n", text.c_str());
  if (form->PopupNotifier && form->PopupNotifier->Window() && form->PopupNotifier->Window()->isVisible()) {
    EXPECT_NE(form->PopupNotifier->Window()->Caption(), u"Alpha channel mask created");
  }
  ShowMessageProc = saved;
  split->trigger();
  EXPECT_EQ(form->WorkingImage().Height, 50);
  // The reference the view shows (its pane), not a copy of the window's that nothing shows.
  EXPECT_EQ(form->ImageWithZoom1->ReferenceImage.Height, 51);
  EXPECT_EQ(form->ImageWithZoom1->ReferenceImage.Width, 40);
}

// "Calculate Reverse LUT" under the progress dialog: Cancel leaves the External LUT as it was;
// a finished run replaces it by its inverse.
TEST_F(TFormFixture, ReverseExternalLutUnderTheProgressDialog) {
  TChromletMainForm::TForms forms;
  forms.ProgressCancel = new TProgressCancelDialog(form.get());
  form->AttachForms(forms);
  T3DLut* lut = form->ExternalLutStep();
  ASSERT_NE(lut, nullptr);
  lut->SetSize(17);
  lut->SetDefault();
  for (int32_t i = 0; i < lut->NumPoints; ++i) lut->PlaneR[i] = 0.1f + 0.8f * lut->PlaneR[i];
  T3DLut before;
  before.CopyFrom(lut);
  QTimer::singleShot(0, forms.ProgressCancel, [&] { forms.ProgressCancel->reject(); });
  EXPECT_FALSE(form->ExtLUTCalculateReverseLUTClick());
  for (int32_t i = 0; i < lut->NumPoints; ++i) ASSERT_EQ(lut->PlaneR[i], before.PlaneR[i]);
  EXPECT_FALSE(forms.ProgressCancel->isVisible());
  EXPECT_TRUE(form->ExtLUTCalculateReverseLUTClick());
  float r = 0.5f, g = 0.5f, b = 0.5f;
  lut->ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_NEAR(r, 0.5f, 1.0f / 16);  // (0.5 − 0.1) / 0.8, within a node step
  EXPECT_GT(r, 0.45f);
  EXPECT_FALSE(forms.ProgressCancel->isVisible());
}

}  // namespace
}  // namespace chromlet
