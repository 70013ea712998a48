/*
 * Keeps two sets of xy chromaticities, side 1 for input and side 2 for output, in text fields that
 * are the only store of the values. Choosing a space writes its primaries and may select a white
 * item, which in turn writes the white point; a changed field redraws the dots. updateCounter_
 * separates the code's own writes from typing: at zero EditChange switches the side's lists to
 * Custom, above zero it leaves them alone. On show the output side is filled first, because input
 * primaries are derived from a given matrix relative to it.
 */
#include "windows/gui/ChromletColorMatrixDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <tuple>

#include "colour/ChannelMixerCircular.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/StyleGUI.h"
#include "core/ShowMessageUniversal.h"
#include "core/gui/Images_Qt.h"
#include "grading/models/DisplacementGridDots.h"
#include "platform/Translation.h"
#include "windows/cieStandardObserver2deg.h"

namespace chromlet {

namespace {

constexpr int32_t kDialogWidth = 669, kDialogHeight = 279;
constexpr int32_t kGridSize = 263;
// One colour per primary, in the order red, green, blue that the dot columns follow.
constexpr TColor kDotColors[3] = {255, 32768, 16711680};

QString Tr(const char* text) { return QString::fromStdString(_(text)); }

}  // namespace

TChromletColorMatrixDlg::TChromletColorMatrixDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("ChromletColorMatrixDlg");
  setWindowTitle(Tr("Create color matrix"));
  setFixedSize(kDialogWidth, kDialogHeight);
  // An all-zero matrix means that none was given; FormShow tests the first element for this.
  MatrixZero(GivenMatrix);
  try {
    StyleGui1 = new TStyleGui(this);
    StyleGui1->hide();

    XYDisplacementGridBox = new TDisplacementGridBox(this);
    XYDisplacementGridBox->setObjectName("XYDisplacementGridBox");
    XYDisplacementGridBox->setGeometry(8, 8, kGridSize, kGridSize);
    XYDisplacementGridBox->SetGridSize(3, 2);
    // Grid units are thousandths of xy, so the visible range is -0.1 to 0.9 on both axes.
    // UpdateGridDots scales by the same 1000.
    XYDisplacementGridBox->SetMinX(-100);
    XYDisplacementGridBox->SetMaxX(900);
    XYDisplacementGridBox->SetMinY(-100);
    XYDisplacementGridBox->SetMaxY(900);
    // Disabled, so the grid takes no mouse or key input: the dots only follow the fields.
    XYDisplacementGridBox->setEnabled(false);
    T2DEnvelopeDots& grid = *XYDisplacementGridBox->EditedGrid();
    grid.PinAll();
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t r = 0; r < 2; ++r) {
        TDotPoint d = grid.Dots[size_t(c)][size_t(r)];
        d.Color = kDotColors[c];
        grid.Dots[size_t(c)][size_t(r)] = d;
      }

    auto* layout = new QGridLayout;
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(4);
    // The grid is placed by hand, outside the layout, so the left margin reserves its space: it
    // ends at 8 + 263 = 271 and the fields start at 281.
    layout->setContentsMargins(kGridSize + 18, 8, 10, 8);
    const char* rowNames[4] = {"Red", "Green", "Blue", "White"};
    auto makeSide = [&](int32_t side, int32_t column) {
      auto* title = new QLabel(side == 1 ? Tr("Input") : Tr("Output"), this);
      title->setStyleSheet("font-weight: bold");
      layout->addWidget(title, 0, column, 1, 2);
      auto* primaries = new QComboBox(this);
      primaries->setObjectName(side == 1 ? "InputPrimariesComboBox" : "OutputPrimariesComboBox");
      primaries->setMaxVisibleItems(20);
      auto* white = new QComboBox(this);
      white->setObjectName(side == 1 ? "InputWhiteComboBox" : "OutputWhiteComboBox");
      for (const char* name : kMatrixWhiteNames) white->addItem(Tr(name));
      layout->addWidget(primaries, 1, column, 1, 2);
      auto& edits = side == 1 ? InputEdits : OutputEdits;
      for (int32_t r = 0; r < 4; ++r) {
        if (r == 3) layout->addWidget(white, 5, column, 1, 2);
        // The white list takes layout row 5, between the blue fields in row 4 and the white fields
        // in row 6. The row labels below use the same mapping.
        const int32_t row = r < 3 ? 2 + r : 6;
        for (int32_t k = 0; k < 2; ++k) {
          auto* e = new QLineEdit(QStringLiteral("0.00"), this);
          e->setObjectName(QString::fromLatin1(side == 1 ? "Input" : "Output") + rowNames[r] + (k == 0 ? "XEdit" : "YEdit"));
          e->setProperty("Tag", side);
          e->setToolTip(Tr(rowNames[r]) + (k == 0 ? " x" : " y"));
          e->installEventFilter(this);
          // Each row holds an x, y pair: green y is r = 1, k = 1, index 3, and white x is index 6.
          // ReadSide and WriteSide depend on this order.
          edits[size_t(2 * r + k)] = e;
          layout->addWidget(e, row, column + k);
          // textChanged also fires for setText, not just for typing, which is why the code's own
          // writes need updateCounter_.
          connect(e, &QLineEdit::textChanged, this, [this, side] { EditChange(side); });
        }
      }
      connect(primaries, &QComboBox::currentIndexChanged, this, [this, side] { PrimariesComboBoxChange(side); });
      connect(white, &QComboBox::currentIndexChanged, this, [this, side] { WhiteComboBoxChange(side); });
      return std::pair{primaries, white};
    };
    std::tie(InputPrimariesComboBox, InputWhiteComboBox) = makeSide(1, 1);
    std::tie(OutputPrimariesComboBox, OutputWhiteComboBox) = makeSide(2, 4);
    for (int32_t r = 0; r < 4; ++r) {
      auto* label = new QLabel(Tr(rowNames[r]), this);
      layout->addWidget(label, r < 3 ? 2 + r : 6, 0);
    }
    layout->setColumnMinimumWidth(3, 14);
    OKButton = new QPushButton(Tr("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(Tr("Cancel"), this);
    layout->setRowStretch(7, 1);
    layout->addWidget(OKButton, 8, 2, 1, 2);
    layout->addWidget(CancelButton, 8, 4, 1, 2);
    setLayout(layout);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    ++updateCounter_;
    FillPrimariesLists();
    InputWhiteComboBox->setCurrentIndex(0);
    OutputWhiteComboBox->setCurrentIndex(0);
    --updateCounter_;
    StyleGui1->SetStyleType(TStyleType::stBlack);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ChromletColorMatrixDlg.FormCreate");
  }
}

TChromletColorMatrixDlg::~TChromletColorMatrixDlg() = default;

// Rebuilds both lists and keeps their selection by index; an empty list has index -1 and gets item
// 0. Signals are blocked because clearing and refilling moves the current index, which would
// otherwise run PrimariesComboBoxChange halfway through.
void TChromletColorMatrixDlg::FillPrimariesLists() {
  ++updateCounter_;
  for (QComboBox* list : {InputPrimariesComboBox, OutputPrimariesComboBox}) {
    const int32_t selected = list->currentIndex();
    list->blockSignals(true);
    list->clear();
    // A space without a name still gets an item, so that the list index stays equal to the index
    // in kMatrixSpaces.
    for (int32_t i = 0; i < kMatrixSpaceCount; ++i) list->addItem(*kMatrixSpaces[i].Name ? Tr(kMatrixSpaces[i].Name) : QString());
    list->setCurrentIndex(selected >= 0 ? selected : 0);
    list->blockSignals(false);
  }
  --updateCounter_;
}

void TChromletColorMatrixDlg::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, such as a restore after minimizing.
  // Running FormShow for them would overwrite what the user has entered.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TChromletColorMatrixDlg::FormShow() {
  // The diagram depends only on the grid's size and range, so it is drawn at the first show and
  // kept. It takes its limits from the grid, so that the dots land on the right chromaticities.
  if (!backgroundDrawn_) {
    TImage32 diagram{};
    const double xMin = XYDisplacementGridBox->MinX() / 1000.0, xMax = XYDisplacementGridBox->MaxX() / 1000.0;
    const double yMin = XYDisplacementGridBox->MinY() / 1000.0, yMax = XYDisplacementGridBox->MaxY() / 1000.0;
    MakeChromaticityDiagram(diagram, XYDisplacementGridBox->width(), XYDisplacementGridBox->height(), yMax, yMin, xMax,
                            xMin);
    QImage picture(diagram.Width, diagram.Height, QImage::Format_RGB32);
    Image32CopyTo(diagram, picture);
    diagram.Dispose();
    XYDisplacementGridBox->SetBackground(picture);
    backgroundDrawn_ = true;
  }
  PrimariesComboBoxChange(2);
  // With no matrix, or an identity that says nothing about the spaces, the input side simply takes
  // the values of its selected space.
  if (GivenMatrix.M[0] == 0 || MatrixIsIdentity(GivenMatrix)) {
    PrimariesComboBoxChange(1);
    return;
  }
  try {
    TMatrixSide output = Output();
    double wx, wy;
    // The matrix is interpreted against the white of the selected output item. An item that yields
    // none, such as Custom, is replaced by 6504 K daylight for this calculation; the output fields
    // stay as they are.
    if (!WhiteOfItem(OutputWhiteComboBox->currentIndex(), wx, wy)) DaylightWhite(6504, wx, wy);
    output.Wx = wx, output.Wy = wy;
    TMatrixSide input = Input();
    if (PrimariesFromGivenMatrix(GivenMatrix, output, input)) {
      // The counter is zero here, so a field whose text changes moves both input lists to Custom
      // through EditChange. Setting the primaries list afterwards covers the case where no text
      // changed.
      WriteSide(1, input, true, false);
      ++updateCounter_;
      InputPrimariesComboBox->setCurrentIndex(kMatrixSpaceCustom);
      --updateCounter_;
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ChromletColorMatrixDlg.InputPrimariesComboBoxChange");
  }
}

// Gives the white point of a list item. On false, x and y are left unset and must not be used:
// this happens for Custom, and for the profile item when there is no usable working profile.
bool TChromletColorMatrixDlg::WhiteOfItem(int32_t item, double& x, double& y) const {
  if (item == mwAutoByProfile) {
    TMatrixSide s;
    if (!WorkingProfile || !SideFromProfile(WorkingProfile(), s)) return false;
    x = s.Wx, y = s.Wy;
    return true;
  }
  if (item >= mwD50 && item <= mwD65) {
    DaylightWhite(kMatrixWhiteKelvin[item], x, y);
    return true;
  }
  return false;
}

// Fills one side from its selected space. Does nothing while the code itself is changing the
// lists, before the main window has been shown, or for a space that is neither a table entry nor
// taken from the profile, so the fields keep their values.
void TChromletColorMatrixDlg::PrimariesComboBoxChange(int32_t side) {
  if (updateCounter_ > 0) return;
  if (MainFormShown && !MainFormShown()) return;
  QComboBox* list = side == 1 ? InputPrimariesComboBox : OutputPrimariesComboBox;
  QComboBox* white = side == 1 ? InputWhiteComboBox : OutputWhiteComboBox;
  const int32_t i = list->currentIndex();
  if (i < 0 || i >= kMatrixSpaceCount) return;
  try {
    const TMatrixSpace& s = kMatrixSpaces[i];
    TMatrixSide values = ReadSide(side);
    int32_t whiteItem = s.White;
    if (s.Kind == msFromProfile) {
      if (!WorkingProfile || !SideFromProfile(WorkingProfile(), values)) return;
    } else if (s.Kind == msTable) {
      values.Rx = s.Rx, values.Ry = s.Ry, values.Gx = s.Gx, values.Gy = s.Gy, values.Bx = s.Bx, values.By = s.By;
    } else {
      return;
    }
    ++updateCounter_;
    WriteSide(side, values, true, false);
    // A negative white item means that the space prescribes no white, and the current selection
    // stays.
    if (whiteItem >= 0) white->setCurrentIndex(whiteItem);
    --updateCounter_;
    // Qt signals only a changed index. If the white item was already selected, nothing has run
    // yet, so the white fields are refreshed explicitly.
    WhiteComboBoxChange(side);
    ++updateCounter_;
    // With the counter raised this only redraws the dots. At zero it would turn the space just
    // chosen into Custom.
    EditChange(side);
    --updateCounter_;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in ChromletColorMatrixDlg.InputPrimariesComboBoxChange");
  }
}

// Writes the white point of the selected item into the side's fields. It does not test
// updateCounter_, so it also runs when PrimariesComboBoxChange selects the item. Custom keeps the
// numbers already there.
void TChromletColorMatrixDlg::WhiteComboBoxChange(int32_t side) {
  QComboBox* white = side == 1 ? InputWhiteComboBox : OutputWhiteComboBox;
  const int32_t item = white->currentIndex();
  if (item < 0 || item == mwCustom) return;
  try {
    double x, y;
    if (!WhiteOfItem(item, x, y)) return;
    TMatrixSide values = ReadSide(side);
    values.Wx = x, values.Wy = y;
    ++updateCounter_;
    // Touches only the two white fields; the raised counter keeps EditChange from resetting the
    // item just chosen.
    WriteSide(side, values, false, true);
    --updateCounter_;
    UpdateGridDots();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in InputWhiteComboBoxChange: " + std::to_string(item));
  }
}

// Runs for each changed field. A change by the user makes both the space and the white of that
// side Custom, even if only one number differs. The counter is raised meanwhile so that
// PrimariesComboBoxChange ignores the new index.
void TChromletColorMatrixDlg::EditChange(int32_t side) {
  if (updateCounter_ == 0) {
    ++updateCounter_;
    if (side == 1) {
      InputPrimariesComboBox->setCurrentIndex(kMatrixSpaceCustom);
      InputWhiteComboBox->setCurrentIndex(mwCustom);
    } else {
      OutputPrimariesComboBox->setCurrentIndex(kMatrixSpaceCustom);
      OutputWhiteComboBox->setCurrentIndex(mwCustom);
    }
    --updateCounter_;
  }
  UpdateGridDots();
}

// Copies the primaries to the dots: column is the primary, row 0 the input side and row 1 the
// output side. The white points have no dots.
void TChromletColorMatrixDlg::UpdateGridDots() {
  T2DEnvelopeDots& grid = *XYDisplacementGridBox->EditedGrid();
  if (grid.Cols < 3 || grid.Rows < 2) return;
  for (int32_t row = 0; row < 2; ++row) {
    const TMatrixSide s = ReadSide(row + 1);
    const double xy[3][2] = {{s.Rx, s.Ry}, {s.Gx, s.Gy}, {s.Bx, s.By}};
    for (int32_t c = 0; c < 3; ++c) {
      TDotPoint d = grid.Dots[size_t(c)][size_t(row)];
      // Rounded to thousandths, so x = 0.64 becomes 640. The clamp keeps a huge typed number
      // within int32_t; the bounds are long to match the result of lround.
      d.X = int32_t(std::clamp(std::lround(xy[c][0] * 1000), -100000L, 100000L));
      d.Y = int32_t(std::clamp(std::lround(xy[c][1] * 1000), -100000L, 100000L));
      grid.Dots[size_t(c)][size_t(row)] = d;
    }
  }
  XYDisplacementGridBox->update();
}

// Parses the fields afresh on each call, so the result always reflects the current text. A field
// not yet created reads as 0.
TMatrixSide TChromletColorMatrixDlg::ReadSide(int32_t side) const {
  const auto& e = side == 1 ? InputEdits : OutputEdits;
  auto v = [&](int32_t i) { return e[size_t(i)] ? ReadMatrixField(e[size_t(i)]->text().toStdString()) : 0.0; };
  return {v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7)};
}

// Writes the primaries (fields 0 to 5), the white (6 and 7) or both. Callers raise updateCounter_
// first unless the lists should go to Custom.
void TChromletColorMatrixDlg::WriteSide(int32_t side, const TMatrixSide& s, bool primaries, bool white) {
  auto& e = side == 1 ? InputEdits : OutputEdits;
  const double values[8] = {s.Rx, s.Ry, s.Gx, s.Gy, s.Bx, s.By, s.Wx, s.Wy};
  for (int32_t i = 0; i < 8; ++i) {
    if ((i < 6 && !primaries) || (i >= 6 && !white)) continue;
    e[size_t(i)]->setText(QString::fromStdString(WriteMatrixField(values[i])));
  }
}

// Up and Down in a field step its value by 0.0005. The new text arrives through EditChange like
// typed input, so the lists go to Custom and the dots move; returning true keeps the key from
// being handled further.
bool TChromletColorMatrixDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (edit && (key == Qt::Key_Up || key == Qt::Key_Down)) {
      const double v = ReadMatrixField(edit->text().toStdString()) + (key == Qt::Key_Up ? 0.0005 : -0.0005);
      edit->setText(QString::fromStdString(WriteMatrixField(v)));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace chromlet
