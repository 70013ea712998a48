// The main window offscreen with the External LUT panel of the Tools page: its controls bound to
// the preset, loading through "Load LUT..." (a refused file changing nothing), the label with a
// carried preset, compiling the grade into the External LUT, swap, the embedded preset, the
// curve extraction's position rule, the thumbnail, and the named actions of the command line
// that reach the External LUT and the Transform page; the Image menu's tools that bake the
// grade, snapshot, swap, halve and change the alpha of the images; a dropped folder, the recent
// proofing profiles, the watches' colour transforms and the update check's reply stored
// (crudini reads it back from a local HTTP server's run).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/ImageWithZoom.h"
#include "components/FileDrop.h"
#include "components/gui/KivColorWatch.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/models/EnvGraphDots.h"
#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "grading/ChromletPresets.h"
#include "connections/PhotoshopAutomation.h"
#include "windows/gui/ChromletRadioGroup.h"
#include "windows/gui/ChromletPreferences.h"
#include "platform/SettingsStore.h"
#include "connections/ChromletOnlineLUTStorage.h"
#include "tests/core/RawFixture.h"
#include "grading/LUTProcessing_ABGrid.h"
#include "grading/LUTProcessing_ChannelMixer.h"
#include "grading/LUTProcessing_ExtLUT.h"
#include "grading/LUTProcessing_ModelSaturation.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/mainwindow/gui/MainWindowGuiApp.h"

namespace chromlet {
namespace {

TChromletApplication& App() { return testing::MainWindowApplication(); }

std::vector<std::string>& Messages() {
  static std::vector<std::string> texts;
  return texts;
}

bool Said(const std::string& wanted) {
  for (const std::string& m : Messages())
    if (m.find(wanted) != std::string::npos) return true;
  return false;
}

// A warm 5-node cube: red up, blue down.
void WriteWarmCube(const std::string& path) {
  std::ofstream out(path);
  out << "TITLE \"warm\"\nLUT_3D_SIZE 5\n";
  for (int b = 0; b < 5; ++b)
    for (int g = 0; g < 5; ++g)
      for (int r = 0; r < 5; ++r) {
        const double R = r / 4.0, G = g / 4.0, B = b / 4.0;
        out << std::min(1.0, R * 1.1 + 0.02) << " " << G << " " << B * 0.9 << "\n";
      }
}

// Mean absolute node difference of two LUTs of one size (1 when the sizes differ).
float Difference(const T3DLut& a, const T3DLut& b) {
  if (a.NumLevelsRH != b.NumLevelsRH || a.PlaneR == nullptr || b.PlaneR == nullptr) return 1;
  const int32_t n = a.NumLevelsRH * a.NumLevelsGS * a.NumLevelsBL;
  double sum = 0;
  for (int32_t i = 0; i < n; ++i)
    sum += std::abs(a.PlaneR[i] - b.PlaneR[i]) + std::abs(a.PlaneG[i] - b.PlaneG[i]) + std::abs(a.PlaneB[i] - b.PlaneB[i]);
  return float(sum / (3.0 * n));
}

struct TExtLutFixture : ::testing::Test {
  QTemporaryDir folder;
  TDefaultPreferences prefs;
  std::unique_ptr<TChromletMainForm> form;
  TShowMessageProc savedProc = nullptr;
  TShowMessageProc savedBox = nullptr;

  std::string Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)).toStdString(); }

  void SetUp() override {
    App();
    ASSERT_TRUE(folder.isValid());
    ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    ::setenv("TEMP", folder.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
    Messages().clear();
    savedProc = ShowMessageProc;
    ShowMessageProc = [](const std::string& text) { Messages().push_back(text); };
    savedBox = ShowMessage;
    ShowMessage = [](const std::string& text) { Messages().push_back(text); };
    form = std::make_unique<TChromletMainForm>(&prefs);
    App().SetDocumentMutex(&form->State.DocumentMutex);
    form->resize(1400, 900);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(form->LoadWorkingImage(QString::fromUtf8(CHROMLET_TEST_DATA "/components/coffee.png").toStdU16String()));
    WriteWarmCube(Path("warm.cube"));
  }
  void TearDown() override {
    if (form) {
      form->SetUnmodified();
      form->close();
      App().SetDocumentMutex(nullptr);
      form.reset();
    }
    ShowMessageProc = savedProc;
    ShowMessage = savedBox;
  }
  std::string Label() const { return form->UtilityLutNameLabelBox->text().toStdString(); }
  T3DLut& Ext() const { return form->State.Preset->ExternalLUT->ExternalLUT; }
  bool SwitchOn() const { return form->State.Preset->ExternalLUT->ExtLUTSwitch->GetBoolean(); }
  int32_t Position() const { return form->State.Preset->ExternalLUTPosition->Value(); }
  QAction* PopupItem(const char* name) const {
    return form->ExternalLutPopupMenu->findChild<QAction*>(QString::fromLatin1(name));
  }
};

TEST_F(TExtLutFixture, PanelControlsAreBoundAndARefusedFileChangesNothing) {
  ASSERT_NE(form->ExternalLutKivPanel, nullptr);
  EXPECT_EQ(form->ExternalLutKivPanel->parentWidget(), form->ToolsTabSheet);
  const std::vector<std::string> waiting = form->WaitingBindings();
  for (const char* name : {"ExternalLUTGlyphSwitch", "ExtLutBlendScrollBar", "UtilityLUTModeComboBox"})
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), name), 0) << name;
  EXPECT_EQ(Label(), "[No 3DLUT loaded]");
  EXPECT_FALSE(SwitchOn());
  // The blend slider shows the step's 0.75 as 100.
  EXPECT_EQ(form->ExtLutBlendScrollBar->GetValue(), 100);

  std::ofstream(Path("notalut.xml")) << "<xml/>";
  EXPECT_FALSE(form->LoadUtilityLutFile(UTF8ToWide(Path("notalut.xml"))));
  EXPECT_TRUE(Said("Can't load LUT, unknown file type: ")) << (Messages().empty() ? "" : Messages().back());
  EXPECT_EQ(Label(), "[No 3DLUT loaded]");
  EXPECT_FALSE(SwitchOn());

  ASSERT_TRUE(form->LoadUtilityLutFile(UTF8ToWide(Path("warm.cube"))));
  EXPECT_TRUE(SwitchOn());
  EXPECT_TRUE(form->ExternalLUTGlyphSwitch->State());
  EXPECT_NE(Label().find("warm.cube [Size: 5, No preset]"), std::string::npos) << Label();
  EXPECT_EQ(form->UtilityLutNameLabelBox->toolTip().toStdString(), Path("warm.cube"));
  EXPECT_EQ(form->LastUndoStepName, "Load External LUT from warm.cube");
  EXPECT_FALSE(PopupItem("DeleteExternalLUTPreset1")->isVisible());
  // The thumbnail is the picture through the LUT; a click changes its background.
  const QImage first = form->ExternalLutImage->pixmap().toImage();
  ASSERT_EQ(first.size(), QSize(75, 75));
  form->ExternalLutImageClick();
  EXPECT_EQ(form->ExtLutThumbnailMode, 1);
  EXPECT_NE(form->ExternalLutImage->pixmap().toImage(), first);

  // Shift+8 toggles the External LUT as a click on its switch does.
  form->ImageWithZoom1->setFocus();
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
  QTest::keyClick(target, Qt::Key_8, Qt::ShiftModifier);
  EXPECT_FALSE(SwitchOn());
  EXPECT_EQ(form->LastUndoStepName, "Switch Ext. LUT Off");
  QTest::keyClick(target, Qt::Key_8, Qt::ShiftModifier);
  EXPECT_TRUE(SwitchOn());
  EXPECT_EQ(form->LastUndoStepName, "Switch Ext. LUT On");
}

TEST_F(TExtLutFixture, CompileCarriesThePresetAndSwapExchangesGradeAndLut) {
  // Swap with a LUT that carries no preset is refused.
  ASSERT_TRUE(form->LoadUtilityLutFile(UTF8ToWide(Path("warm.cube"))));
  Messages().clear();
  form->MenuEditSwitchcurrentandExtLutClick();
  EXPECT_TRUE(Said("Can not swap current and Ext. LUT: external LUT doesnt't contain preset"));
  EXPECT_EQ(Ext().Name, UTF8ToWide(Path("warm.cube")));
  form->LoadExtLUTPresetloosingcurrentpresetsettings1Click();
  EXPECT_TRUE(Said("Can not load preset from Ext. LUT: external LUT doesn't contain preset"));

  // A grade: saturation up; compiled into the External LUT and reset.
  form->TransformSaturationKnob->SetValue(160);
  const float graded = form->State.Preset->ModelSaturation->Saturation->Value();
  form->CompileLUTandloaditasexternalLUT1andResetClick(true);
  EXPECT_EQ(Ext().Name, u"Compiled 3DLUT from Chromlet");
  EXPECT_TRUE(Ext().PresetStream != nullptr);
  EXPECT_NE(Label().find("Compiled 3DLUT from Chromlet [Size: "), std::string::npos) << Label();
  EXPECT_NE(Label().find(", Preset "), std::string::npos) << Label();
  EXPECT_TRUE(PopupItem("DeleteExternalLUTPreset1")->isVisible());
  EXPECT_EQ(Position(), 0);
  EXPECT_TRUE(SwitchOn());
  EXPECT_NE(form->State.Preset->ModelSaturation->Saturation->Value(), graded);  // reset
  EXPECT_EQ(form->LastUndoStepName, "Compile 3DLUT to external LUT");

  // Swap: the carried preset becomes the grade, the grade the External LUT at "Output".
  form->MenuEditSwitchcurrentandExtLutClick();
  EXPECT_FLOAT_EQ(form->State.Preset->ModelSaturation->Saturation->Value(), graded);
  EXPECT_EQ(Ext().Name, u"Compiled 3DLUT from Chromlet");
  EXPECT_EQ(Position(), 3);
  EXPECT_EQ(form->UtilityLUTModeComboBox->SelectorPosition(), 3);
  EXPECT_EQ(form->LastUndoStepName, "Swap current and external LUT");

  // The embedded preset can be dropped.
  form->DeleteExternalLUTPreset1Click();
  EXPECT_TRUE(Ext().PresetStream == nullptr);
  EXPECT_NE(Label().find(", No preset]"), std::string::npos) << Label();
  EXPECT_FALSE(PopupItem("DeleteExternalLUTPreset1")->isVisible());
}

TEST_F(TExtLutFixture, CurveExtractionNeedsInputOrOutputPosition) {
  ASSERT_TRUE(form->LoadUtilityLutFile(UTF8ToWide(Path("warm.cube"))));
  T3DLut before;
  before.CopyFrom(&Ext());
  form->SetExternalLutPosition(4);  // Mask
  Messages().clear();
  form->ExtractcurvefromExtLUT1Click();
  EXPECT_TRUE(Said("Before extracting curves from 3DLUT please set 3DLUT position to Input or Output."));
  EXPECT_EQ(Ext().Name, UTF8ToWide(Path("warm.cube")));
  EXPECT_EQ(Difference(Ext(), before), 0.0f);
  // The curves were extracted all the same: red rises above the diagonal.
  const TRGBCurvesAdjustments& curves = *form->State.Preset->Curves;
  EXPECT_GT(curves.Red->Curve->Count, 2);

  form->SetExternalLutPosition(0);
  form->ExtractcurvefromExtLUT1Click();
  EXPECT_EQ(Ext().Name, UTF8ToWide(Path("warm.cube")) + u"*");
  EXPECT_GT(Difference(Ext(), before), 0.001f);
  EXPECT_TRUE(form->State.Preset->Curves->IsActive());
  EXPECT_EQ(form->LastUndoStepName, "Extract RGB curves from Ext. LUT");
  // A second extraction marks once.
  form->ExtractcurvefromExtLUT1Click();
  EXPECT_EQ(Ext().Name, UTF8ToWide(Path("warm.cube")) + u"*");

  // Reset empties it; the extraction then refuses.
  form->ExternalLutPopupMenu->findChild<QAction*>("ResetExternalLUT1")->trigger();
  EXPECT_EQ(Label(), "[No 3DLUT loaded]");
  Messages().clear();
  form->ExtractcurvefromExtLUT1Click();
  EXPECT_TRUE(Said("Can't extract RGB curves from 3DLUT because it's empty."));
}

// The A/B grids fitted to the External LUT come nearer to it than the plain grade.
TEST_F(TExtLutFixture, ABGridExtractionApproximatesTheLut) {
  ASSERT_TRUE(form->LoadUtilityLutFile(UTF8ToWide(Path("warm.cube"))));
  T3DLut warm;
  warm.CopyFrom(&Ext());
  warm.ResetWeights();
  T3DLut identity;
  identity.SetSize(warm.NumLevelsRH);
  identity.SetDefault();
  identity.ResetWeights();
  const float before = identity.WeightedDifference(warm);
  const float delta = form->ExtractABgridfromExtLUT1Click();
  ASSERT_GE(delta, 0.0f);
  EXPECT_LT(delta, before * 0.8f) << "identity " << before;
  EXPECT_FALSE(SwitchOn());
  EXPECT_TRUE(form->State.Preset->ABGrid->Enabled->GetBoolean());
  EXPECT_EQ(form->LastUndoStepName, "Extract A/B grid from Ext. LUT");
  std::printf("A/B approximation of the warm LUT: %.4f (identity %.4f)\n", delta, before);

  // Curves + A/B: the curves become the External LUT at the input, the rest the A/B grids.
  ASSERT_TRUE(form->LoadUtilityLutFile(UTF8ToWide(Path("warm.cube"))));
  form->ExtractRGBCurvesABgridfromExtLUT1Click();
  EXPECT_EQ(Ext().Name, u"Curves from Ext. LUT");
  EXPECT_TRUE(SwitchOn());
  EXPECT_EQ(Position(), 0);
  EXPECT_TRUE(form->State.Preset->ABGrid->Enabled->GetBoolean());
  EXPECT_EQ(form->LastUndoStepName, "Extract RGB Curves and A/B grid from Ext. LUT");
  // The curves LUT alone already warms: red up at mid grey.
  float r = 0.5f, g = 0.5f, b = 0.5f;
  Ext().ProcessColorTetrahedralSingle(r, g, b);
  std::printf("curves LUT at mid grey: %.3f %.3f %.3f\n", r, g, b);
  EXPECT_GT(r, 0.55f);
  EXPECT_LT(b, 0.45f);
  Messages().clear();
  form->ExternalLutPopupMenu->findChild<QAction*>("ResetExternalLUT1")->trigger();
  form->ExtractRGBCurvesABgridfromExtLUT1Click();
  EXPECT_TRUE(Said("Can't decompose 3DLUT because it's empty."));
}

TEST_F(TExtLutFixture, NamedActionsOfTheCommandLine) {
  form->DoAction(u"LoadExtLut", UTF8ToWide(Path("warm.cube")));
  EXPECT_TRUE(SwitchOn());
  EXPECT_NE(Label().find("warm.cube"), std::string::npos) << Label();
  form->DoAction(u"SetSaturation", u"150");
  EXPECT_EQ(form->TransformSaturationKnob->GetValue(), 150);
  form->DoAction(u"SetTemperature", u"12.5");
  EXPECT_EQ(form->TransformWhiteBalanceKnob->GetValue(), 125);
  form->DoAction(u"SetTemperature", u"-3.04");
  EXPECT_EQ(form->TransformWhiteBalanceKnob->GetValue(), -30);
  form->DoAction(u"ExtLutExtractCurves", u"");
  EXPECT_EQ(Ext().Name, UTF8ToWide(Path("warm.cube")) + u"*");
  Messages().clear();
  form->DoAction(u"NoSuchAction", u"x");
  EXPECT_TRUE(Said("Unknown action: NOSUCHACTION\nx"));
}

TEST_F(TExtLutFixture, ImageToolsBakeSnapshotSwapHalveAndAlpha) {
  TImage64& working = form->WorkingImage();
  ASSERT_EQ(working.Width, 600);
  ASSERT_TRUE(form->LoadUtilityLutFile(UTF8ToWide(Path("warm.cube"))));
  form->State.UpdateImage(true, false);
  // The result LUT takes the warm grade (the calculator thread).
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const T3DLut* r = form->State.ResultLut.get();
    return r != nullptr && (r->ProcessColor(0x808080) & 0xFF) > 0x88;
  }, 20000));

  // Snapshot: the reference is the graded picture, named after the image.
  form->Action("Snapshotprocessedimageasreference1")->trigger();
  TImage64& reference = form->ImageWithZoom1->ReferenceImage;
  ASSERT_EQ(reference.Width, 600);
  const TRGBAPixel64 w = working.Data[working.Size / 2], r = reference.Data[reference.Size / 2];
  EXPECT_GT(int(r.R), int(w.R));
  EXPECT_LT(int(r.B), int(w.B));
  EXPECT_EQ(form->ReferenceImageFileName.substr(form->ReferenceImageFileName.size() - 21), u"coffee(Processed).png");

  // Resize 50%: Cancel keeps, OK halves.
  form->AskConfirmation = [](const std::string& q) {
    EXPECT_EQ(q, "Are you sure you want to reduce image size? This is not undoable!");
    return false;
  };
  form->Resizeimageto501Click();
  EXPECT_EQ(form->WorkingImage().Width, 600);
  form->AskConfirmation = [](const std::string&) { return true; };
  form->findChild<QAction*>("Resizeimageto501")->trigger();
  EXPECT_EQ(form->WorkingImage().Width, 300);
  EXPECT_EQ(form->WorkingImage().Height, 200);

  // Swap: the images and their names change places.
  const std::u16string workName = form->WorkingImageFileNameW, refName = form->ReferenceImageFileName;
  form->Action("Swapworkandreferenceimages1")->trigger();
  EXPECT_EQ(form->WorkingImage().Width, 600);
  EXPECT_EQ(form->ImageWithZoom1->ReferenceImage.Width, 300);
  EXPECT_EQ(form->WorkingImageFileNameW, refName);
  EXPECT_EQ(form->ReferenceImageFileName, workName);

  // Alpha: fill, then invert: nothing selected.
  form->findChild<QAction*>("FillAlphaChannel1")->trigger();
  EXPECT_EQ(form->WorkingImage().Data[0].A, 65535);
  form->findChild<QAction*>("InvertAlphaChannel1")->trigger();
  EXPECT_EQ(form->WorkingImage().Data[7].A, 0);
  // Alpha from the mask: the mask LUT's red result over each pixel.
  {
    std::unique_ptr<T3DLUTWithStatistics> mask = form->CompileLut(form->LutSizeForSaving(), true, true);
    ASSERT_TRUE(mask);
    TImage64 expected;
    expected.Realloc(form->WorkingImage().Width, form->WorkingImage().Height);
    std::copy(form->WorkingImage().Data, form->WorkingImage().Data + form->WorkingImage().Size, expected.Data);
    mask->ProcessImage64ToAlpha(expected, expected);
    form->findChild<QAction*>("CreateAlphaChannelfromMask1")->trigger();
    int32_t differing = 0, opaque = 0;
    for (int64_t i = 0; i < expected.Size; i += 97) {
      differing += form->WorkingImage().Data[i].A != expected.Data[i].A;
      opaque += form->WorkingImage().Data[i].A > 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(opaque, 0);
    std::printf("alpha from mask: %d of %lld sampled pixels above 0, centre %d\n", opaque,
                (long long)(expected.Size / 97 + 1), int(form->WorkingImage().Data[expected.Size / 2].A));
    expected.Dispose();
  }
  form->findChild<QAction*>("FillAlphaChannel1")->trigger();

  // Bake: the image takes the grade, the preset starts anew.
  const TRGBAPixel64 before = form->WorkingImage().Data[form->WorkingImage().Size / 2];
  form->Action("Processimagewithcurrentlutandreset1")->trigger();
  const TRGBAPixel64 after = form->WorkingImage().Data[form->WorkingImage().Size / 2];
  EXPECT_GT(int(after.R), int(before.R));
  EXPECT_LT(int(after.B), int(before.B));
  EXPECT_FALSE(SwitchOn());
  EXPECT_EQ(form->LastUndoStepName, "Start new preset");
}

std::string RunTool(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST_F(TExtLutFixture, DroppedFolderRecentProofingWatchesAndUpdateCheck) {
  // A dropped folder goes to the look manager, which shows.
  ASSERT_NE(form->LookManagerWindow(), nullptr);
  QDir().mkpath(QString::fromStdString(Path("looks")));
  TFileNameList dropped;
  dropped.Add(UTF8ToWide(Path("looks")));
  form->HandleDroppedFiles(dropped);
  EXPECT_TRUE(form->LookManagerWindow()->isVisible());
  form->LookManagerWindow()->hide();

  // A proofing profile goes into the recent list and its menu; a vanished one is reported.
  const std::string icc = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
  if (QFile::exists(QString::fromStdString(icc))) {
    const std::string copy = Path("proof.icc");
    QFile::copy(QString::fromStdString(icc), QString::fromStdString(copy));
    ASSERT_TRUE(form->LoadProofingProfile(UTF8ToWide(copy)));
    auto* recent = form->findChild<QMenu*>("menuRecentProofingProfilesMenu");
    ASSERT_NE(recent, nullptr);
    ASSERT_FALSE(recent->actions().isEmpty());
    EXPECT_NE(recent->actions().first()->text().toStdString().find("proof.icc"), std::string::npos);
    QFile::remove(QString::fromStdString(copy));
    Messages().clear();
    recent->actions().first()->trigger();
    EXPECT_TRUE(Said("Failed to load proofing profile from ")) << (Messages().empty() ? "" : Messages().back());
  }

  // The picker's watch reads Lab through the image's transform.
  form->MakeLABTransforms();
  ASSERT_NE(form->PickerColorWatch, nullptr);
  EXPECT_EQ(form->PickerColorWatch->ReadoutTransform, form->LabTransform);

  // The update check: a local service answering 1.0 records the check in the settings store.
  QTemporaryDir site;
  ASSERT_TRUE(site.isValid());
  std::ofstream(site.filePath("checkupdate.php").toStdString()) << "1.0";
  const std::string port = RunTool("/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind((\"127.0.0.1\", 0)); "
                                   "print(s.getsockname()[1]); s.close()'");
  ASSERT_FALSE(port.empty());
  QProcess server;
  server.setWorkingDirectory(site.path());
  server.start("/usr/bin/python3", {"-m", "http.server", QString::fromStdString(port), "--bind", "127.0.0.1"});
  ASSERT_TRUE(server.waitForStarted(5000));
  form->UpdateCheck.Address = "http://127.0.0.1:" + port + "/";
  form->UpdateCheck.LastUpdateCheck = 0;
  bool started = false;
  // The server needs a moment to listen; a refused request reads as 0 and records nothing.
  for (int attempt = 0; attempt < 20 && form->UpdateCheck.LastUpdateCheck == 0; ++attempt) {
    started = form->UpdateCheck.CheckForUpdate(NowAsDateTime()) || started;
    QTest::qWait(500);
  }
  server.kill();
  server.waitForFinished(5000);
  EXPECT_TRUE(started);
  EXPECT_GT(form->UpdateCheck.LastUpdateCheck, 40000.0);
  const std::string stored = RunTool("crudini --get '" + Path("config") + "/Chromlet/settings.ini' 'Software\\Chromlet' LastUpdateCheck");
  EXPECT_FALSE(stored.empty()) << "no LastUpdateCheck in the settings file";
}

// Keys typed on the image view on the A/B page (ImageWithZoom1KeyDown): the dot nearest the
// picked colour becomes the only selected one and the arrow moves it by 10; off the A/B page
// the key leaves the grid alone.
TEST_F(TExtLutFixture, ArrowOnTheImageMovesTheABDotNearestThePickedColour) {
  ASSERT_NE(form->DisplacementGridBox1, nullptr);
  form->PagesRadioGroup->SetItemIndex(2);
  QApplication::processEvents();
  ASSERT_TRUE(form->PageShown(form->ABGridTabSheet));
  form->ActiveGridBox = form->DisplacementGridBox1;
  T2DEnvelopeDots& g = *form->DisplacementGridBox1->EditedGrid();
  ASSERT_GT(g.DotCount(), 4);
  // Aim at a dot off the centre and select a different one first.
  const int32_t k = g.DotCount() - 1;
  const TDotPoint target = g.DotAt(k);
  g.DotAt(0).Selected = 1;
  form->PickerModelColor = {float(target.X) / 10.0f + 0.2f, float(target.Y) / 10.0f - 0.2f, 50.0f};
  form->ImageWithZoom1->setFocus();
  QTest::keyClick(form->ImageWithZoom1, Qt::Key_Right);
  // TDotPoint is packed: its fields are read by value.
  EXPECT_EQ(int32_t(g.DotAt(k).X), int32_t(target.X) + 10);
  EXPECT_EQ(int32_t(g.DotAt(k).Y), int32_t(target.Y));
  EXPECT_EQ(g.SelectedCount(), 1);
  EXPECT_EQ(g.CurrentCol * g.Rows + g.CurrentRow, k);
  EXPECT_EQ(int32_t(g.DotAt(0).X), int32_t(g.StartDots[0][0].X));

  form->PagesRadioGroup->SetItemIndex(0);
  QApplication::processEvents();
  const int32_t x = g.DotAt(k).X;
  QTest::keyClick(form->ImageWithZoom1, Qt::Key_Right);
  EXPECT_EQ(int32_t(g.DotAt(k).X), x);
}

// A raw file with "Load white balance from RAW": the temperature and tint knobs stand on the
// camera's balance and take it as their default, so that a reset returns there.
TEST_F(TExtLutFixture, RawWhiteBalanceBecomesTheKnobsDefault) {
  ASSERT_NE(form->TransformWhiteBalanceKnob, nullptr);
  ASSERT_NE(form->TransformTintKnob, nullptr);
  prefs.Values.LoadWhiteBalanceFromRaw = true;
  ASSERT_TRUE(testing::MakeDng(Path("shot.dng"), "--width 64 --height 48"));
  ASSERT_TRUE(form->LoadImage(UTF8ToWide(Path("shot.dng")), false, true, true));
  QApplication::processEvents();
  const int32_t temp = form->TransformWhiteBalanceKnob->GetControllerValue(), tint = form->TransformTintKnob->GetControllerValue();
  std::printf("raw balance: temperature knob %d (default %d), tint knob %d (default %d)\n", temp,
              form->TransformWhiteBalanceKnob->DefaultValue(), tint, form->TransformTintKnob->DefaultValue());
  EXPECT_EQ(form->TransformWhiteBalanceKnob->DefaultValue(), temp);
  EXPECT_EQ(form->TransformTintKnob->DefaultValue(), tint);
  EXPECT_TRUE(temp != 0 || tint != 0) << "the camera balance moved neither knob";
}

// "Import image from Huepad": without the account password only the message; with it the
// storage's image replaces the working image under the name "*** Huepad Image ***".
TEST_F(TExtLutFixture, HuepadImageNeedsThePasswordAndReplacesTheWorkingImage) {
  TChromletPreferencesForm preferences;
  form->OutputForms.Preferences = &preferences;
  QAction* item = form->Action("ImportimagefromHuepad1");
  ASSERT_NE(item, nullptr);
  QTemporaryDir site;
  ASSERT_TRUE(site.isValid());
  ASSERT_TRUE(QFile::copy(QString::fromUtf8(CHROMLET_TEST_DATA "/components/coffee.png"), site.filePath("huepadimage.php")));
  const std::string port = RunTool("/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind((\"127.0.0.1\", 0)); "
                                   "print(s.getsockname()[1]); s.close()'");
  ASSERT_FALSE(port.empty());
  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kLutStorageSettingsKey, true));
    store.WriteString(kLutStorageAddressValue, "http://127.0.0.1:" + port);
    store.WriteString(kLutStorageSigningKeyValue, std::string(86, 'A'));
    store.WriteString(kLutStorageEmailValue, "user@example.com");
    ASSERT_TRUE(store.CloseKey());
  }
  const std::u16string before = form->WorkingImageFileNameW;
  LutStorageSession = "S1";
  Messages().clear();
  item->trigger();
  EXPECT_EQ(std::count(Messages().begin(), Messages().end(),
                       std::string("You need to enter your personal account password to use this function.")), 1);
  EXPECT_TRUE(LutStorageSession.empty()) << "an empty password clears the session";
  EXPECT_EQ(form->WorkingImageFileNameW, before);

  QProcess server;
  server.setWorkingDirectory(site.path());
  server.start("/usr/bin/python3", {"-m", "http.server", QString::fromStdString(port), "--bind", "127.0.0.1"});
  ASSERT_TRUE(server.waitForStarted(5000));
  preferences.PersonalAccountPasswordEdit->setText(QStringLiteral("secret"));
  // A held session goes straight to the download; the server needs a moment to listen.
  for (int attempt = 0; attempt < 20 && form->WorkingImageFileNameW != u"*** Huepad Image ***"; ++attempt) {
    LutStorageSession = "S1";
    form->SetUnmodified();
    item->trigger();
    if (form->WorkingImageFileNameW != u"*** Huepad Image ***") QTest::qWait(300);
  }
  server.kill();
  server.waitForFinished(5000);
  EXPECT_EQ(form->WorkingImageFileNameW, u"*** Huepad Image ***");
  EXPECT_GT(form->WorkingImage().Width, 1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("ChromletImage.jpg")))) << "the download is deleted";
  form->OutputForms.Preferences = nullptr;
  LutStorageSession.clear();
}

// "Import image from Photoshop" by the connection choice: a custom Photoshop without
// photoshop.exe in its folder only shows the configuration message; MLVProducer without its
// path only the registry message; a COM choice names its version's class and reports that
// Photoshop is not there. The working image stays in each case.
TEST_F(TExtLutFixture, ImageFromHostFollowsTheConnectionChoice) {
  TChromletPreferencesForm preferences;
  form->OutputForms.Preferences = &preferences;
  QAction* item = form->Action("ImportimagefromPhotoshop1");
  ASSERT_NE(item, nullptr);
  TRadioGroupBox* connection = preferences.RadioGroup("MacPhotoshopRadioGroup");
  ASSERT_NE(connection, nullptr);
  const std::u16string before = form->WorkingImageFileNameW;
  const auto only = [&](const std::string& text) {
    return Messages().size() == 1 && Messages()[0] == text;
  };
  ASSERT_EQ(connection->ItemCount(), 13);  // "Default" first
  connection->SetItemIndex(9);  // "Custom Adobe Photoshop"
  Messages().clear();
  item->trigger();
  EXPECT_TRUE(only("Custom Adobe Photoshop path is not configured. Please choose custom path in preferences."))
      << (Messages().empty() ? std::string("no message") : Messages()[0]);
  connection->SetItemIndex(12);  // "MLVProducer"
  Messages().clear();
  item->trigger();
  EXPECT_TRUE(only("MLVProducer path not found in registry. Please update MLVProducer and run it."))
      << (Messages().empty() ? std::string("no message") : Messages()[0]);
  connection->SetItemIndex(1);  // "Adobe Photoshop CS6"
  Messages().clear();
  item->trigger();
  EXPECT_EQ(PhotoshopProgID, "Photoshop.Application.50");
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(form->WorkingImageFileNameW, before);
  PhotoshopProgID = "Photoshop.Application";
  form->OutputForms.Preferences = nullptr;
}

// "/Action:CurvesExtractMaster" on the preset's curves: a bent master goes into the three
// channels and becomes the diagonal; run again, the diagonal master is extracted back from
// the channels.
TEST_F(TExtLutFixture, CurvesExtractMasterActionMovesTheMasterIntoTheChannelsAndBack) {
  TRGBCurvesAdjustments& curves = *form->State.Preset->Curves;
  TEnvelopeDots& master = *curves.Master->Curve;
  master.AddDot(8192, 22000, 0);
  master.Recalc();
  ASSERT_EQ(master.Count, 3);
  const int32_t bent = master.GetValue(8192);
  ASSERT_GT(bent, 20000);
  form->DoAction(u"CurvesExtractMaster", u"");
  EXPECT_EQ(master.Count, 2);
  EXPECT_NEAR(master.GetValue(8192), 16384, 200);
  for (TControlledParameterCurve* c : {curves.Red, curves.Green, curves.Blue})
    EXPECT_NEAR(c->Curve->GetValue(8192), bent, 300) << c->Curve->GetValue(8192);
  EXPECT_EQ(form->LastUndoStepName, "Extract Master curve from RGB curves");
  form->DoAction(u"CurvesExtractMaster", u"");
  EXPECT_NEAR(master.GetValue(8192), bent, 300) << master.GetValue(8192);
  for (TControlledParameterCurve* c : {curves.Red, curves.Green, curves.Blue})
    EXPECT_NEAR(c->Curve->GetValue(8192), 16384, 300) << c->Curve->GetValue(8192);
  std::printf("master at mid %d -> channels %d -> master back %d\n", bent, curves.Red->Curve->GetValue(8192),
              master.GetValue(8192));
}

// A DCP's matrix goes into the channel-mixer grid (the External LUT then on "Output"); the
// channel mixer extracted from a matrix-only LUT is that matrix, and the LUT keeps about the
// identity.
TEST_F(TExtLutFixture, CameraMatrixAndMixerExtractionGoIntoTheMixerGrid) {
  TChannelMixerAdjustments& mixer = *form->State.Preset->ChannelMixer;
  TColorMatrix m;
  const double rows[9] = {0.9, 0.08, 0.02, 0.05, 0.9, 0.05, 0.0, 0.12, 0.88};
  std::copy(std::begin(rows), std::end(rows), m.M);
  form->ApplyCameraMatrixToMixer(m);
  TColorMatrix got;
  mixer.GetMatrix(got);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.M[r * 3 + c], m.M[r * 3 + c], 0.01) << r << "," << c;
  EXPECT_EQ(Position(), 3);
  EXPECT_TRUE(form->PagesRadioGroup->GetSwitchState(0));

  // Empty: the message and nothing else.
  mixer.ResetGrid();
  const int32_t steps = form->UndoStepsRecorded;
  form->ExtractchannelmixerfromExtLUT1Click();
  EXPECT_TRUE(Said("Can not extract channel mixer matrix: External LUT is empty."));
  EXPECT_EQ(form->UndoStepsRecorded, steps);

  // A 9-node LUT that only mixes (linear nodes: the mixer's own gamma switch off, exponent 1).
  T3DLut& e = Ext();
  form->State.BeginStructureChange();
  e.SetSizeIfChanged(9);
  e.SetDefault();
  for (int32_t i = 0; i < e.NodeCount(); ++i) {
    const double r = e.PlaneR[i], g = e.PlaneG[i], b = e.PlaneB[i];
    e.PlaneR[i] = float(m.M[0] * r + m.M[1] * g + m.M[2] * b);
    e.PlaneG[i] = float(m.M[3] * r + m.M[4] * g + m.M[5] * b);
    e.PlaneB[i] = float(m.M[6] * r + m.M[7] * g + m.M[8] * b);
  }
  e.Name = u"mix.cube";
  form->State.EndStructureChange();
  form->ChannelMixerAutoGammaGlyphSwitch->SetState(false);
  form->ChannelMixerGammaGlyphScrollBar->SetValue(100);
  T3DLut identity;
  identity.SetSizeIfChanged(9);
  identity.SetDefault();
  const float before = Difference(e, identity);
  ASSERT_GT(before, 0.005f);
  form->ExtractchannelmixerfromExtLUT1Click();
  mixer.GetMatrix(got);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.M[r * 3 + c], m.M[r * 3 + c], 0.02) << r << "," << c;
  // Clamping the inverse mix to 0..1 leaves the LUT its edges: less than half the mix stays.
  EXPECT_LT(Difference(e, identity), before / 2) << before;
  EXPECT_EQ(e.Name, u"mix.cube*");
  EXPECT_EQ(form->LastUndoStepName, "Extract channel mixer matrix from External LUT");
  ASSERT_NE(PopupItem("ExtractchannelmixerfromExtLUT1"), nullptr);
}

// Files dropped on the External LUT panel load as the External LUT; an image dropped on the
// Curves page gives its curves.
TEST_F(TExtLutFixture, DropsOnTheExternalLutPanelAndTheCurvesPage) {
  const auto drop = [](QWidget* target, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
  };
  ASSERT_FALSE(SwitchOn());
  drop(form->ExternalLutKivPanel, Path("warm.cube"));
  EXPECT_TRUE(SwitchOn());
  EXPECT_EQ(Ext().NumLevelsRH, 5);
  EXPECT_NE(Label().find("warm"), std::string::npos) << Label();

  drop(form->CurvesTabSheet, CHROMLET_TEST_DATA "/components/coffee.png");
  EXPECT_EQ(form->LastUndoStepName, "Extract curves");
}

}  // namespace
}  // namespace chromlet
