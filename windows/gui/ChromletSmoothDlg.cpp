/*
 * Lets the user tune LUT smoothing with a live preview. Showing the dialog copies the step's LUT,
 * and each computation smooths from that untouched copy into a second LUT, so changes of settings
 * do not pile up. The host is then given one of the two, depending on the effect check box.
 * Closing drops both copies, after which the compute and preview methods do nothing.
 */
#include "windows/gui/ChromletSmoothDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "components/gui/StyleGUI.h"
#include "core/WindowHelpers.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {
QString Tr(const char* text) { return QString::fromStdString(_(text)); }
}  // namespace

TChromletSmoothDlg::TChromletSmoothDlg(TSmoothingHost& host, QWidget* parent) : QDialog(parent), host_(host) {
  setObjectName("ChromletSmoothDlg");
  setWindowTitle(Tr("3DLUT Smoothing"));
  ApplyOwnSkin(this, TStyleType::stBlack);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x0B, 0x0B, 0x0B));
  setPalette(pal);

  ColorModelLabelBox = new QLabel(Tr("Method"), this);
  LutSmoothingMethodComboBox = new QComboBox(this);
  // Settings casts the combo index straight to TSmoothMethod, so the order of these names must
  // match the enumeration's values.
  for (const char* name : kSmoothMethodNames) LutSmoothingMethodComboBox->addItem(Tr(name));
  SmoothIterationsLabel = new QLabel(this);
  SmoothIterationsScrollBar = new QSlider(Qt::Horizontal, this);
  SmoothIterationsScrollBar->setRange(1, 20);
  SmoothIterationsScrollBar->setValue(1);
  SmoothIterationsScrollBar->setToolTip(Tr("Number of smoothing iterations. Increase to get more smooting."));
  ProtectNeutralsGlyphSwitch = new QCheckBox(Tr("Protect neutrals"), this);
  ProtectNeutralsGlyphSwitch->setToolTip(Tr("Lock neutral colors of 3DLUT from smoothing"));
  ProtectBlacksGlyphSwitch = new QCheckBox(Tr("Protect blacks"), this);
  ProtectBlacksGlyphSwitch->setToolTip(Tr("Lock dark colors of 3DLUT from smoothing"));
  ShowEffectCheckBox = new QCheckBox(Tr("Show effect"), this);
  ShowEffectCheckBox->setChecked(true);
  MatchOKButton = new QPushButton(Tr("OK"), this);
  MatchOKButton->setDefault(true);
  MatchCancelButton = new QPushButton(Tr("Cancel"), this);

  auto* grid = new QGridLayout;
  grid->addWidget(ColorModelLabelBox, 0, 0);
  grid->addWidget(LutSmoothingMethodComboBox, 0, 1);
  grid->addWidget(SmoothIterationsLabel, 1, 0);
  grid->addWidget(SmoothIterationsScrollBar, 1, 1);
  grid->addWidget(ProtectNeutralsGlyphSwitch, 2, 0, 1, 2);
  grid->addWidget(ProtectBlacksGlyphSwitch, 3, 0, 1, 2);
  grid->addWidget(ShowEffectCheckBox, 4, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(MatchOKButton);
  buttons->addWidget(MatchCancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  setMinimumWidth(340);
  // Room for the widest count, so the caption does not jump or cut while dragging.
  SmoothIterationsLabel->setMinimumWidth(SmoothIterationsLabel->fontMetrics().horizontalAdvance(Tr("Iterations") + ": 20") + 8);
  UpdateIterationsCaption();

  // Connected after the initial values are set, so building the dialog starts no computation.
  connect(LutSmoothingMethodComboBox, &QComboBox::currentIndexChanged, this, [this] { ApplyLutSmoothing(); });
  connect(ProtectNeutralsGlyphSwitch, &QCheckBox::toggled, this, [this] { ApplyLutSmoothing(); });
  connect(ProtectBlacksGlyphSwitch, &QCheckBox::toggled, this, [this] { ApplyLutSmoothing(); });
  connect(SmoothIterationsScrollBar, &QSlider::valueChanged, this, [this] {
    UpdateIterationsCaption();
    // While the handle is held only the caption follows; keyboard and wheel steps do not hold it
    // down and compute at once.
    if (!SmoothIterationsScrollBar->isSliderDown()) ApplyLutSmoothing();
  });
  // The end of a drag: one computation, not one per step passed.
  connect(SmoothIterationsScrollBar, &QSlider::sliderReleased, this, [this] { ApplyLutSmoothing(); });
  // Uses clicked rather than toggled, so the setChecked in showEvent does not send a LUT to the
  // host before the smoothing has run.
  connect(ShowEffectCheckBox, &QCheckBox::clicked, this, [this] { ShowSmoothingEffect(); });
  connect(MatchOKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(MatchCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TChromletSmoothDlg::~TChromletSmoothDlg() = default;

void TChromletSmoothDlg::UpdateIterationsCaption() {
  SmoothIterationsLabel->setText(Tr("Iterations") + ": " + QString::number(SmoothIterationsScrollBar->value()));
}

TSmoothSettings TChromletSmoothDlg::Settings() const {
  TSmoothSettings s;
  // An empty selection has index -1, which max turns into the first method.
  s.Method = static_cast<TSmoothMethod>(std::max(0, LutSmoothingMethodComboBox->currentIndex()));
  s.Iterations = SmoothIterationsScrollBar->value();
  s.ProtectNeutrals = ProtectNeutralsGlyphSwitch->isChecked();
  s.ProtectBlacks = ProtectBlacksGlyphSwitch->isChecked();
  // Read from the keyboard at each computation, so holding Alt while changing a control affects
  // that run only.
  s.ShowWeights = IsAltDown();
  return s;
}

void TChromletSmoothDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  UnsmoothedLut = std::make_unique<T3DLut>();
  // Without a LUT in the step the copy stays as default-constructed, and the dialog still works on
  // it.
  if (const T3DLut* step = host_.ExternalLutOfStep()) UnsmoothedLut->CopyFrom(step);
  SmoothedLut = std::make_unique<T3DLut>();
  ShowEffectCheckBox->setChecked(true);
  ApplyLutSmoothing();
}

void TChromletSmoothDlg::ApplyLutSmoothing() {
  // Null until the first show and again after done, so a control changed in code at those times is
  // harmless.
  if (!UnsmoothedLut) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Qualified because the member of the same name hides the free function.
  chromlet::ApplyLutSmoothing(*UnsmoothedLut, *SmoothedLut, Settings());
  ShowSmoothingEffect();
  QApplication::restoreOverrideCursor();
}

// Toggling the effect only swaps which finished LUT the host gets; nothing is computed again.
void TChromletSmoothDlg::ShowSmoothingEffect() {
  if (!UnsmoothedLut || !SmoothedLut) return;
  chromlet::ShowSmoothingEffect(host_, ShowEffectCheckBox->isChecked() ? *SmoothedLut : *UnsmoothedLut);
}

// OK and Cancel both pass through here, and neither sends the host anything; keeping or undoing
// the previewed LUT is left to the caller of Execute.
void TChromletSmoothDlg::done(int result) {
  QDialog::done(result);
  UnsmoothedLut.reset();
  SmoothedLut.reset();
}

// By the time exec returns, done has released both LUTs, so the caller has only the result to go
// by, along with the controls' values.
bool TChromletSmoothDlg::Execute() { return exec() == QDialog::Accepted; }

}  // namespace chromlet
