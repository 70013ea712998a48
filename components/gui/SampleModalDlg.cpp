/*
 * Builds a fixed-size dialog around an equaliser plot and keeps a single instance for all calls.
 * ShowSampleModal makes the dialog if there is none, passes the new spectrum and limits to
 * Prepare, then runs it modally and returns the result. Prepare must come before exec, since the
 * dialog otherwise shows what the previous call left in it.
 */
#include "components/gui/SampleModalDlg.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "components/gui/EQFrequencyPlot.h"
#include "components/gui/GraphBox.h"
#include "components/gui/StyleGUI.h"
#include "components/gui/WaveFormViewer.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {
// The QPointer becomes null when the dialog is destroyed together with its owner, so the next call
// makes a new one and doesn't use a dangling pointer.
QPointer<TSampleModalDlg>& Kept() {
  static QPointer<TSampleModalDlg> dialog;
  return dialog;
}
}  // namespace

TSampleModalDlg::TSampleModalDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      frame_(new QFrame(this)),
      graph_(new TGraphBox(this)),
      viewer_(new TWaveFormViewer(this)),
      plot_(new TEQFrequencyPlot(this)),
      ok_(new QPushButton(this)),
      cancel_(new QPushButton(this)) {
  setObjectName(QStringLiteral("Dialog"));
  setWindowTitle(QString::fromStdString(_("Dialog")));
  setFixedSize(706, 435);
  frame_->setObjectName(QStringLiteral("Bevel1"));
  frame_->setFrameShape(QFrame::Box);
  frame_->setGeometry(8, 8, 690, 377);
  graph_->setObjectName(QStringLiteral("GraphBox1"));
  graph_->setGeometry(24, 24, 657, 329);
  // The graph, the viewer and the plot share one rectangle. The graph is hidden, and the plot is
  // raised below so that it lies over the viewer.
  graph_->hide();
  viewer_->setObjectName(QStringLiteral("WaveFormViewer1"));
  viewer_->setGeometry(24, 24, 657, 329);
  plot_->setObjectName(QStringLiteral("EQFrequencyPlot1"));
  plot_->setGeometry(24, 24, 657, 329);
  plot_->SetNumBands(6);
  plot_->Axis.ViewDBRange = 24;
  plot_->Axis.GainDBRange = 18;
  plot_->Editable = false;  // shown only: no band handles
  plot_->raise();
  ok_->setObjectName(QStringLiteral("OKBtn"));
  ok_->setText(QString::fromStdString(_("OK")));
  ok_->setGeometry(541, 396, 75, 25);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  cancel_->setObjectName(QStringLiteral("CancelBtn"));
  cancel_->setText(QString::fromStdString(_("Cancel")));
  cancel_->setGeometry(622, 396, 75, 25);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centred in the part of the primary screen left free by task bars: an area of 1920 × 1040 at
    // the origin gives (607, 302).
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  skin_ = ApplyOwnSkin(this, TStyleType::stBlack);
}

void TSampleModalDlg::Prepare(const TSample32& spectrum, double rate, double highest, double lowest) {
  spectrum_.CopyFrom(spectrum);
  plot_->Axis.MinFrequency = float(lowest);
  plot_->Axis.MaxFrequency = float(highest);
  // The plot gets a pointer to the dialog's own member and not to the caller's sample, so the
  // pointer stays valid as long as the dialog lives. Without data it gets null.
  plot_->Analyzer = spectrum_.Data ? &spectrum_ : nullptr;
  // Zero, negative and NaN rates all become 0.
  plot_->PeriodRate = rate > 0 ? rate : 0;
  plot_->update();
}

int ShowSampleModal(const TSample32& spectrum, QWidget* owner, double rate, double highest, double lowest) {
  // The owner counts just when the dialog is made; later calls with another owner keep the first
  // one as parent.
  if (!Kept()) Kept() = new TSampleModalDlg(owner);
  Kept()->Prepare(spectrum, rate, highest, lowest);
  return Kept()->exec();
}

// Null as well after the kept dialog has been destroyed, so callers must check the result.
TSampleModalDlg* SampleModalDlg() { return Kept(); }

}  // namespace chromlet
