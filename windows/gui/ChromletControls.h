// The "Controls" dialog: the MIDI input device and a control-change number per bound
// parameter. Its rules are Qt-free (windows/ChromletControls.h); the map lives in the main
// window's controllers array, the device in its MIDI listener.
#pragma once

#include <QDialog>

#include <vector>

#include "windows/ChromletControls.h"

class QComboBox;
class QPushButton;
class QTableWidget;

namespace chromlet {

class TChromletMIDIListener;

class TChromletControlsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletControlsForm(QWidget* parent = nullptr);

  // Not owned; set by the main window before showing.
  TControllersArray* Controllers = nullptr;
  TChromletMIDIListener* Listener = nullptr;

  QComboBox* MidiInDevicesComboBox = nullptr;
  QTableWidget* ControlsStringGrid = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // The rows behind the grid, rebuilt at every showing.
  std::vector<TMidiGridRow> Rows;

  void FormShow();
  void OKButtonClick();
  // Validates the cell of row (from 1) in column 1 and empties its doubles.
  void ControlsStringGridSetEditText(int row);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool validating_ = false;
};

}  // namespace chromlet
