// The MIDI assignment dialog and the smoothing dialog offscreen. CHROMLET_SHOT_DIR, when set,
// receives grabs of both for looking at.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "connections/ChromletMidi.h"
#include "grading/ControlledParameter.h"
#include "grading/Controller.h"
#include "tests/support/MessageCapture.h"
#include "tests/windows/gui/WindowsGuiApp.h"
#include "windows/gui/ChromletControls.h"
#include "windows/gui/ChromletSmoothDlg.h"

namespace chromlet {
namespace {

void EnsureApp() {
  testing::WindowsGuiApplication();
}

void Shot(QWidget& w, const char* name) {
  if (const char* dir = std::getenv("CHROMLET_SHOT_DIR")) w.grab().save(QString(dir) + "/" + name);
}

// A port source with named ports, as the driver would list them.
struct TNamedPorts {
  // Static because the factory is a plain function pointer and Make has no object to ask; a test
  // sets it before the dialog lists the ports.
  static inline unsigned count = 2;
  class Port : public TMidiInPort {
   public:
    int PortCount(unsigned& c) override {
      c = count;
      return 0;
    }
    int OpenPort(unsigned) override { return 0; }
    int PortName(unsigned port, std::string& name) override {
      name = port == 0 ? "Keys MIDI 1" : "Pads MIDI 1";
      return 0;
    }
    int SetReceiver(TReceiver, void*) override { return 0; }
    void ClosePort() override {}
  };
  static std::unique_ptr<TMidiInPort> Make(int& error) {
    error = 0;
    return std::make_unique<Port>();
  }
};


TEST(MidiDialog, GridEditsAndStoringWithoutADevice) {
  EnsureApp();
  testing::MessageCapture capture;
  // The factory is global, so the previous one is kept and put back at the end for the tests that
  // follow.
  const TMidiInFactory saved = MidiInFactory;
  TNamedPorts::count = 0;
  MidiInFactory = &TNamedPorts::Make;
  TChromletControlsForm dialog;
  TControllersArray controllers;
  TChromletMIDIListener listener;
  dialog.Controllers = &controllers;
  dialog.Listener = &listener;
  dialog.show();
  // Without ports the list is not empty: its single entry is the notice itself.
  ASSERT_EQ(dialog.MidiInDevicesComboBox->count(), 1);
  EXPECT_EQ(dialog.MidiInDevicesComboBox->itemText(0), "No MIDI input devices found");
  EXPECT_EQ(dialog.ControlsStringGrid->columnWidth(0), 150);
  EXPECT_EQ(dialog.ControlsStringGrid->columnWidth(1), 120);
  EXPECT_EQ(dialog.ControlsStringGrid->horizontalHeaderItem(1)->text(), "MIDI CC");

  // Rows as ListBoundParameters would give them.
  dialog.Rows = {{5, "Exposure", ""}, {9, "Contrast", ""}, {11, "Gamma", ""}, {12, "Tint", ""}, {13, "Hue", ""},
                 {14, "Lift", ""}};
  dialog.ControlsStringGrid->setRowCount(6);
  for (int r = 0; r < 6; ++r) {
    // The table takes ownership of its items. They all have to exist before the typing below,
    // since an entry in one row can clear another.
    dialog.ControlsStringGrid->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(dialog.Rows[r].Name)));
    dialog.ControlsStringGrid->setItem(r, 1, new QTableWidgetItem());
  }
  // A number typed twice stays with the later row, so the first 7 is cleared. "x", "-3" and "200"
  // are rejected, controller numbers ending at 127, and " 12 " is trimmed.
  const char* typed[] = {"7", "7", "x", "-3", "200", " 12 "};
  for (int r = 0; r < 6; ++r) dialog.ControlsStringGrid->item(r, 1)->setText(typed[r]);
  const char* shown[] = {"", "7", "", "", "", "12"};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(dialog.ControlsStringGrid->item(r, 1)->text().toStdString(), shown[r]) << r;
  Shot(dialog, "midi-dialog.png");
  dialog.OKButtonClick();
  // Row 1 is parameter 9 and row 5 is parameter 14. An empty row stores 0, and MidiToNumber holds
  // the reverse direction.
  EXPECT_EQ(controllers.NumberToMidi[9], 7);
  EXPECT_EQ(controllers.NumberToMidi[14], 12);
  EXPECT_EQ(controllers.NumberToMidi[5], 0);
  EXPECT_EQ(controllers.NumberToMidi[12], 0);
  EXPECT_EQ(controllers.MidiToNumber[7], 9);
  EXPECT_EQ(listener.DeviceNumber, 0u);
  EXPECT_TRUE(capture.Texts().empty());

  // With ports: "None" and their names, the listener's device selected.
  TNamedPorts::count = 2;
  listener.DeviceNumber = 2;
  dialog.show();
  // Called directly as well, so the list is filled anew for the changed port count.
  dialog.FormShow();
  ASSERT_EQ(dialog.MidiInDevicesComboBox->count(), 3);
  EXPECT_EQ(dialog.MidiInDevicesComboBox->itemText(0), "None");
  EXPECT_EQ(dialog.MidiInDevicesComboBox->itemText(2), "Pads MIDI 1");
  // The device number is one above the port number, 0 being "None": device 2 is port 1, "Pads MIDI
  // 1".
  EXPECT_EQ(dialog.MidiInDevicesComboBox->currentIndex(), 2);
  dialog.hide();
  MidiInFactory = saved;
}

class SmoothHost : public TSmoothingHost {
 public:
  T3DLut step;
  int blocks = 0, unblocks = 0;
  // Hands out the host's own LUT, so what the dialog writes is at once visible to the test. The
  // host must outlive the dialog.
  T3DLut* ExternalLutOfStep() override { return &step; }
  void BlockCalculator() override { ++blocks; }
  void UnblockCalculator() override { ++unblocks; }
  void InvalidateAllStages() override {}
  void DrawSignalPath() override {}
  void UpdateImageShown() override {}
  void UpdateExtLutName() override {}
  void AddUndoStep(const std::string&) override {}
};

TEST(SmoothDialog, ShowsAndPutsEitherLutIntoTheStep) {
  EnsureApp();
  SmoothHost host;
  host.step.SetSize(9);
  host.step.SetDefault();
  // A fixed seed keeps the noise the same from run to run. It goes into green only, the plane
  // compared below, and gives the smoothing something to change.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-0.05f, 0.05f);
  for (int32_t i = 0; i < host.step.NumPoints; ++i) host.step.PlaneG[i] += d(rng);
  T3DLut original;
  // Copied before the dialog exists, so it holds the step as it was before smoothing.
  original.CopyFrom(&host.step);
  TChromletSmoothDlg dialog(host);
  EXPECT_EQ(dialog.windowTitle(), "3DLUT Smoothing");
  EXPECT_EQ(dialog.LutSmoothingMethodComboBox->count(), 9);
  EXPECT_EQ(dialog.LutSmoothingMethodComboBox->itemText(8), "Gamma");
  EXPECT_EQ(dialog.SmoothIterationsScrollBar->minimum(), 1);
  EXPECT_EQ(dialog.SmoothIterationsScrollBar->maximum(), 20);
  // Execute blocks until the dialog closes, so the steps are queued first and run inside its event
  // loop.
  QTimer::singleShot(0, &dialog, [&] {
    dialog.SmoothIterationsScrollBar->setValue(10);
    dialog.ProtectNeutralsGlyphSwitch->setChecked(true);
    Shot(dialog, "smooth-dialog.png");
    EXPECT_NE(std::memcmp(host.step.PlaneG, original.PlaneG, sizeof(float) * size_t(original.NumPoints)), 0);
    dialog.ShowEffectCheckBox->click();  // off: the unsmoothed LUT
    dialog.MatchOKButton->click();
  });
  EXPECT_TRUE(dialog.Execute());
  // Compared byte for byte: accepting with the effect off must put back the very values, not close
  // ones.
  EXPECT_EQ(std::memcmp(host.step.PlaneG, original.PlaneG, sizeof(float) * size_t(original.NumPoints)), 0);
  EXPECT_EQ(host.blocks, host.unblocks);
  // A lower limit, as the number of recalculations may vary; what has to match is blocks and
  // unblocks.
  EXPECT_GE(host.blocks, 3);
  EXPECT_EQ(dialog.UnsmoothedLut, nullptr);
}

}  // namespace
}  // namespace chromlet
