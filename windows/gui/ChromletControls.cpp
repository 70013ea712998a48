/*
 * Edits which MIDI controller drives each grading parameter, and which MIDI input device is open.
 * FormShow loads the devices and assignments, each committed cell is checked together with the
 * whole column, and OK stores the result and reopens or closes the input. Rows is the working copy
 * between these steps: the assignments are stored only on OK, so Cancel drops the edits.
 * validating_ is set while the code fills cells, because the table reports those changes just like
 * the user's. Controllers and Listener may each be null, and their part is then skipped.
 */
#include "windows/gui/ChromletControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "components/gui/StyleGUI.h"
#include "connections/ChromletMidi.h"
#include "core/ShowMessageUniversal.h"
#include "grading/Controller.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {
QString Tr(const char* text) { return QString::fromStdString(_(text)); }
}  // namespace

TChromletControlsForm::TChromletControlsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ChromletControlsForm");
  setWindowTitle(Tr("Controls"));
  ApplyOwnSkin(this, TStyleType::stBlack);
  MidiInDevicesComboBox = new QComboBox(this);
  ControlsStringGrid = new QTableWidget(0, 2, this);
  ControlsStringGrid->setColumnWidth(0, 150);
  ControlsStringGrid->setColumnWidth(1, 120);
  ControlsStringGrid->verticalHeader()->setVisible(false);
  ControlsStringGrid->verticalHeader()->setDefaultSectionSize(22);
  ControlsStringGrid->setShowGrid(true);
  ControlsStringGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  ControlsStringGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  OKButton = new QPushButton(Tr("OK"), this);
  CancelButton = new QPushButton(Tr("Cancel"), this);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(Tr("MIDI input device:"), this));
  top->addWidget(MidiInDevicesComboBox, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(ControlsStringGrid, 1);
  layout->addLayout(buttons);
  resize(400, 420);

  // A committed edit (Enter, Tab, Up and Down, another cell chosen: the view commits an open
  // editor when its current cell changes) arrives as a changed item.
  connect(ControlsStringGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Only the assignment column counts. The handler takes rows from 1, so the table's row 0 is
    // passed as 1.
    if (item->column() == 1) ControlsStringGridSetEditText(item->row() + 1);
  });
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TChromletControlsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TChromletControlsForm::FormShow() {
  MidiInDevicesComboBox->clear();
  const std::vector<std::string> items = MidiDeviceItems(ListMidiInPorts());
  for (const std::string& item : items) MidiInDevicesComboBox->addItem(QString::fromStdString(item));
  // The item index doubles as the device number; without a listener, number 0 is used for the
  // selection.
  MidiInDevicesComboBox->setCurrentIndex(MidiDeviceSelection(items.size(), Listener ? Listener->DeviceNumber : 0));

  Rows = Controllers ? MidiGridRows(*Controllers) : std::vector<TMidiGridRow>();
  // setItem and setText emit itemChanged. Without the flag, each cell filled here would be taken
  // for an edit and checked against a half-filled table.
  validating_ = true;
  ControlsStringGrid->clearContents();
  ControlsStringGrid->setRowCount(static_cast<int>(Rows.size()));
  ControlsStringGrid->setHorizontalHeaderLabels({Tr("Parameter"), Tr("MIDI CC")});
  for (size_t r = 0; r < Rows.size(); ++r) {
    auto* name = new QTableWidgetItem(QString::fromStdString(Rows[r].Name));
    // The parameter name is read-only; the edit triggers apply to the whole table, so the flag is
    // removed per item.
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    ControlsStringGrid->setItem(static_cast<int>(r), 0, name);
    ControlsStringGrid->setItem(static_cast<int>(r), 1, new QTableWidgetItem(QString::fromStdString(Rows[r].Cell)));
  }
  validating_ = false;
}

// Handles a committed cell; row counts from 1. The whole column goes to CommitMidiCell and is then
// copied back to Rows and the table, so a change it makes to another row shows up as well.
void TChromletControlsForm::ControlsStringGridSetEditText(int row) {
  if (validating_ || row < 1 || row > static_cast<int>(Rows.size())) return;
  std::vector<std::string> cells;
  for (int r = 0; r < static_cast<int>(Rows.size()); ++r) {
    QTableWidgetItem* item = ControlsStringGrid->item(r, 1);
    cells.push_back(item ? item->text().toStdString() : std::string());
  }
  CommitMidiCell(cells, static_cast<size_t>(row - 1));
  // Writing the corrected text emits itemChanged again; the flag stops this method from calling
  // itself.
  validating_ = true;
  for (int r = 0; r < static_cast<int>(Rows.size()); ++r) {
    Rows[r].Cell = cells[r];
    if (QTableWidgetItem* item = ControlsStringGrid->item(r, 1); item && item->text().toStdString() != cells[r])
      item->setText(QString::fromStdString(cells[r]));
  }
  validating_ = false;
}

// Takes over the table and the device choice, then closes the dialog. Moving the focus first ends
// an open cell editor, so its text reaches the item before the cells are read.
void TChromletControlsForm::OKButtonClick() {
  // Cells still being edited count as they stand.
  if (QWidget* editor = ControlsStringGrid->focusWidget(); editor && editor != ControlsStringGrid)
    ControlsStringGrid->setFocus();
  // Reads the cells from the table once more and passes each through ValidMidiCellText, so that
  // Rows is up to date before it is stored.
  for (int r = 0; r < static_cast<int>(Rows.size()); ++r)
    if (QTableWidgetItem* item = ControlsStringGrid->item(r, 1)) Rows[r].Cell = ValidMidiCellText(item->text().toStdString());
  if (Controllers) StoreMidiAssignments(*Controllers, Rows);
  if (Listener) {
    // An empty list has index -1, which as uint32_t would be 4294967295, so it is raised to 0, no
    // input.
    Listener->DeviceNumber = static_cast<uint32_t>(std::max(0, MidiInDevicesComboBox->currentIndex()));
    // Device 0 (or the lone "no devices" item) means no input.
    if (MidiInDevicesComboBox->count() == 1 && MidiInDevicesComboBox->itemText(0) == Tr("No MIDI input devices found"))
      Listener->DeviceNumber = 0;
    // "None" closes the input; only a chosen device that does not open is a failure.
    if (Listener->DeviceNumber == 0)
      Listener->CloseMidiIn();
    else if (!Listener->RestartMidiIn())
      ShowMessageProc(_("Failed to open Midi In port"));
  }
  // Also reached when the port did not open: the assignments and the device number are kept and
  // the dialog closes after the message.
  accept();
}

}  // namespace chromlet
