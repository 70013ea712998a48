// Gallery page 31: the settings selectors, picture controls, scroll box and bevels, the tip
// window and the notifier, the 29 cursors with their hot spots, and the small windows laid
// into the page as they look when shown: about box, history, progress, spectrum dialog and
// wave window.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "components/FFT.h"
#include "components/gui/ChromletAbout.h"
#include "components/gui/ChromletHistory.h"
#include "components/gui/Cursors.h"
#include "components/gui/EQFrequencyPlot.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/GraphBox.h"
#include "components/gui/KivBevel.h"
#include "components/gui/KivImage.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivScrollBox.h"
#include "components/gui/ProgressCancelDialog.h"
#include "components/gui/QuickStartTip.h"
#include "components/gui/SampleModalDlg.h"
#include "components/gui/SettingsSelectors.h"
#include "components/gui/WaveFormViewer.h"
#include "components/gui/WaveWindow.h"
#include "core/Images64.h"
#include "core/Sample32.h"
#include "tests/components/gallery/Gallery.h"

namespace chromlet::gallery {

namespace {

// Builds one page of live controls at absolute pixel positions, each group under a bold heading.
// BuildPage31 calls a function per group with the group's corner, and the widgets become children
// of the page or of a panel on it, so Qt's parent ownership frees them. Forms that would open as
// windows of their own go through Embed, which makes them child widgets before showing them. The
// spectrum dialog and the wave window also queue a zero-delay timer, so their readouts are filled
// in only once the event loop runs.
QLabel* Label(QWidget* parent, const QString& text, int x, int y, int w, bool heading = false) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, w, 18);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(heading ? 13 : 11);
  f.setBold(heading);
  label->setFont(f);
  return label;
}

// The object name identifies the panel from outside this function. Coordinates of controls added
// to it count from the panel's own corner, not from the page's.
TKivPanel* Panel(QWidget* parent, const QString& name, int x, int y, int w, int h) {
  auto* panel = new TKivPanel(parent);
  panel->setObjectName(name);
  panel->setGeometry(x, y, w, h);
  return panel;
}

// A window laid into the page: no frame, placed like a control.
template <class T>
T* Embed(T* window, int x, int y) {
  // The flags have to change first: setWindowFlags hides a widget that switches between window and
  // child, and only as a child does its position count from the parent's corner. That is why move
  // and show follow. The pointer comes back with its own type, so a caller can chain ShowTip or
  // resize.
  window->setWindowFlags(Qt::Widget);
  window->move(x, y);
  window->show();
  return window;
}

// A small picture for the picture controls: a dark-to-warm ramp with a light disc.
QImage Swatch(int w, int h) {
  // The format constructor leaves the pixels uninitialised; the loop below writes each of them
  // with an opaque colour before the disc is painted.
  QImage picture(w, h, QImage::Format_ARGB32);
  // Integer ramps: red rises and blue falls with x, green rises with y. For a 40 by 30 picture the
  // first pixel is (40, 60, 120) and the last one (215, 118, 62), so no channel leaves 0..255.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) picture.setPixelColor(x, y, QColor(40 + 180 * x / w, 60 + 60 * y / h, 120 - 60 * x / w));
  QPainter canvas(&picture);
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(QColor(235, 225, 200));
  canvas.drawEllipse(QPointF(w * 0.65, h * 0.4), h * 0.22, h * 0.22);
  return picture;
}

// The 29 cursor pictures on grey swatches, with red ticks on the swatch edges at the hot spot,
// the slot and the name under each (a long name on two lines).
class TCursorSheet : public QWidget {
 public:
  // The cell is wider than the swatch to give the name room, and its height holds the swatch plus
  // the text below it. The sheet's size and the positions in paintEvent both derive from these
  // numbers, so they can be changed here alone.
  static constexpr int kColumns = 10, kCellW = 80, kCellH = 62, kSwatch = 36;
  explicit TCursorSheet(QWidget* parent) : QWidget(parent) {
    // The row count is rounded up so that a part-filled last row gets its full height: 29 slots
    // give (29 + 9) / 10 = 3 rows, which is 800 by 186 pixels.
    resize(kColumns * kCellW, (kCursorSlots + kColumns - 1) / kColumns * kCellH);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter canvas(this);
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(9);
    canvas.setFont(small);
    const QFontMetrics metrics(small);
    // Read again at each paint rather than stored, because the ratio can change when the window
    // moves to another screen.
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < kCursorSlots; ++i) {
      const TCursorResource& r = CursorResources()[i];
      // Slots fill the rows from left to right: slot index 13 falls in column 3 of row 1, so its
      // cell starts at (240, 62).
      const int cx = i % kColumns * kCellW, cy = i / kColumns * kCellH;
      const QRect swatch(cx + (kCellW - kSwatch) / 2, cy + 2, kSwatch, kSwatch);
      canvas.fillRect(swatch, QColor(96, 96, 96));
      canvas.setPen(QColor(40, 40, 40));
      // A one-pixel pen draws a QRect's outline one pixel beyond its width and height; taking one
      // off each keeps the border inside the filled swatch.
      canvas.drawRect(swatch.adjusted(0, 0, -1, -1));
      // Centres the picture by its resource size. The ticks below add the hot spot to this same
      // point, so picture and marks stay aligned when the size differs between cursors.
      const QPoint at(swatch.left() + (kSwatch - r.Width) / 2, swatch.top() + (kSwatch - r.Height) / 2);
      canvas.drawImage(at, DrawCursorPicture(r.Name, ratio));
      // The two ticks straddle the swatch's top and left edges, two pixels outside and two inside.
      // Read together they give the hot column and the hot row without covering the picture's
      // centre.
      canvas.fillRect(at.x() + r.HotX, swatch.top() - 2, 1, 4, QColor(230, 40, 40));
      canvas.fillRect(swatch.left() - 2, at.y() + r.HotY, 4, 1, QColor(230, 40, 40));
      // The first three characters of the resource name are dropped and the slot number goes in
      // front, so the width test below measures the text as it will be drawn.
      QString name = QStringLiteral("%1 %2").arg(r.Slot).arg(QString::fromLatin1(r.Name).mid(3));
      // Too long for the cell: broken after the longest leading word that fits.
      if (metrics.horizontalAdvance(name) > kCellW - 4) {
        // Stays -1 while no usable break is found; the name is then left on one line.
        int best = -1;
        // The order of the words doesn't matter, since the longest fitting cut wins. In a name
        // with ALPHAMARQUEE both that word and ALPHA are found, and the shorter one is used only
        // if the longer prefix is too wide.
        for (const char* word : {"ALPHAMARQUEE", "ALPHA", "TATSHIFT", "TATSET", "PUSHOUT", "PUSHIN", "PICKER", "ZOOM", "HAND"}) {
          const int found = name.indexOf(QLatin1String(word));
          const int cut = found < 0 ? -1 : found + int(std::strlen(word));
          // A word that isn't found gives -1 and can't beat the start value. A cut at the very end
          // is refused too, as it would add an empty second line and shorten nothing.
          if (cut > best && cut < name.size() && metrics.horizontalAdvance(name.left(cut)) <= kCellW - 4) best = cut;
        }
        if (best > 0) name.insert(best, QLatin1Char('\n'));
      }
      canvas.setPen(QColor(200, 200, 200));
      // Without Qt::TextSingleLine the inserted newline starts a second line, and 24 pixels leave
      // room for two lines of the 9-pixel font.
      canvas.drawText(QRect(cx, swatch.bottom() + 2, kCellW, 24), Qt::AlignHCenter | Qt::AlignTop, name);
    }
  }
};

// Stacks five captioned rows by moving one running offset, ry, down the panel. With the steps used
// here the last row starts at 202 and ends at 226, inside the panel's 236, so a further row needs
// a taller panel.
void Selectors(QWidget* page, int x, int y, int w) {
  Label(page, QStringLiteral("Settings selectors"), x + 2, y, 300, true);
  auto* panel = Panel(page, QStringLiteral("SelectorPanel"), x, y + 20, w, 236);
  const int sw = w - 20;
  int ry = 8;
  // Captures ry by reference and advances it past the caption, so a control placed right after the
  // call lands below its text. The text is read as UTF-8 because one caption contains an accented
  // letter.
  auto caption = [&](const char* text) {
    Label(panel, QString::fromUtf8(text), 10, ry, sw);
    ry += 16;
  };
  caption("folder, shortened to the label");
  auto* folder = new TKivSettingsDirectorySelector(panel);
  folder->setObjectName(QStringLiteral("FolderSelector"));
  folder->setGeometry(10, ry, sw, 22);
  folder->SetDirectory(u"/home/ann/Pictures/Chromlet/LUT presets/Film looks/Warm");
  ry += 28;
  caption("folder, typing (Esc keeps the old one)");
  auto* typing = new TKivSettingsDirectorySelector(panel);
  typing->setObjectName(QStringLiteral("FolderTyping"));
  typing->setGeometry(10, ry, sw, 22);
  typing->SetDirectory(u"/home/ann/Pictures");
  // The state is only recorded as a property on the selector's inner label; no mouse event is sent
  // here.
  typing->Label()->setProperty("galleryState", QStringLiteral("pressed"));
  ry += 28;
  caption("online: address");
  auto* online = new TKivSettingsDirectorySelector(panel);
  online->setObjectName(QStringLiteral("FolderOnline"));
  online->setGeometry(10, ry, sw, 22);
  // The prefix travels inside the directory string itself; no other call tells this selector that
  // the folder is online.
  online->SetDirectory(u"online:https://looks.example.org/chromlet");
  ry += 28;
  caption("file (\u00C9cran.icc, UTF-8 kept)");
  auto* file = new TKivSettingsFileSelector(panel);
  file->setObjectName(QStringLiteral("FileSelector"));
  file->setGeometry(10, ry, sw, 24);
  file->SetFileName(u"/home/ann/.local/share/color/icc/\u00C9cran calibr\u00E9.icc");
  ry += 30;
  caption("file, empty / disabled folder");
  // Gets no file name at all, so it shows the selector's initial state.
  auto* empty = new TKivSettingsFileSelector(panel);
  empty->setObjectName(QStringLiteral("FileEmpty"));
  // Two selectors share this row. With sw = 305 each is 148 wide; the first ends at 158 and the
  // second starts at 166, which leaves a gap of 8.
  empty->setGeometry(10, ry, sw / 2 - 4, 24);
  auto* disabled = new TKivSettingsDirectorySelector(panel);
  disabled->setObjectName(QStringLiteral("FolderDisabled"));
  disabled->setGeometry(10 + sw / 2 + 4, ry, sw / 2 - 4, 22);
  disabled->SetDirectory(u"/media/archive");
  disabled->setEnabled(false);
}

void PictureControls(QWidget* page, int x, int y, int w) {
  Label(page, QStringLiteral("Picture controls, scroll box, bevels"), x + 2, y, w, true);
  auto* panel = Panel(page, QStringLiteral("PicturePanel"), x, y + 20, w, 254);
  Label(panel, QStringLiteral("picture, bevel 2"), 10, 6, 100);
  auto* image = new TKivImage(panel);
  image->setObjectName(QStringLiteral("ImagePlain"));
  image->setGeometry(10, 24, 100, 50);
  image->SetBackground(Swatch(40, 30));
  image->SetBevel(2);
  image->SetColor(0x00302820);
  Label(panel, QStringLiteral("caption"), 120, 6, 90);
  auto* captioned = new TKivImage(panel);
  captioned->setObjectName(QStringLiteral("ImageCaption"));
  captioned->setGeometry(120, 24, 90, 50);
  captioned->SetBackground(Swatch(90, 36));
  captioned->SetColor(0x00202020);
  captioned->SetCaption(u"Before");
  Label(panel, QStringLiteral("dragged 14, 6"), 220, 6, 90);
  auto* dragged = new TKivImageDraggable(panel);
  dragged->setObjectName(QStringLiteral("ImageDraggable"));
  dragged->setGeometry(220, 24, 90, 50);
  dragged->SetColor(0x00181818);
  dragged->SetBevel(1);
  // The shifts are set directly to stand for a finished drag. Nothing moves by itself: the OnPaint
  // handler below reads them each time it draws.
  dragged->XShift = 14;
  dragged->YShift = 6;
  const QImage big = Swatch(120, 70);
  // The picture is captured by value because the handler runs long after this function has
  // returned. The cast holds because the handler is attached to a TKivImageDraggable and to
  // nothing else.
  dragged->OnPaint = [big](TKivImage* sender, QPainter& canvas) {
    auto* d = static_cast<TKivImageDraggable*>(sender);
    // Keeps the picture off the outermost pixel on each side of the control.
    canvas.setClipRect(QRect(1, 1, d->width() - 2, d->height() - 2));
    // The fixed offset hides part of the larger picture at the left and top, so a drag can bring
    // it in. With shifts of 14 and 6 it is drawn from (-16, -8) and still covers the whole 90 by
    // 50 control.
    canvas.drawImage(QPoint(d->XShift - 30, d->YShift - 14), big);
  };

  Label(panel, QStringLiteral("scroll box"), 10, 82, 100);
  auto* box = new TKivScrollBox(panel);
  box->setObjectName(QStringLiteral("ScrollBox"));
  box->setGeometry(10, 100, 150, 140);
  auto* content = new QWidget;
  // The rows are placed by hand without a layout, so the content needs an explicit size. The
  // twelfth row ends at 6 + 11 * 26 + 20 = 312, within 320, and that is well over the box's 140,
  // so there is something to scroll.
  content->resize(128, 320);
  for (int i = 0; i < 12; ++i) {
    auto* item = new QLabel(QStringLiteral("Preset %1").arg(i + 1), content);
    item->setGeometry(8, 6 + i * 26, 110, 20);
  }
  box->setWidget(content);

  // Bevels: every shape, lowered and raised.
  Label(panel, QStringLiteral("bevel"), 172, 82, 50);
  Label(panel, QStringLiteral("lowered"), 222, 82, 44);
  Label(panel, QStringLiteral("raised"), 270, 82, 44);
  struct TRow { TBevelShape shape; const char* name; };
  // The loop below runs to a literal 6, which has to match the number of entries here.
  static const TRow kShapes[] = {{TBevelShape::bsBox, "box"},           {TBevelShape::bsFrame, "frame"},
                                 {TBevelShape::bsTopLine, "top"},       {TBevelShape::bsBottomLine, "bottom"},
                                 {TBevelShape::bsLeftLine, "left"},     {TBevelShape::bsRightLine, "right"}};
  for (int i = 0; i < 6; ++i) {
    const int by = 102 + i * 23;
    Label(panel, QString::fromLatin1(kShapes[i].name), 172, by + 1, 48);
    for (int s = 0; s < 2; ++s) {
      // On a darker cell, so that the lines show where the bevel's rectangle is.
      auto* cell = new QWidget(panel);
      cell->setGeometry(222 + s * 48, by, 40, 19);
      // A plain child widget lets its parent's background through; without this flag the palette
      // colour set below would not be painted.
      cell->setAutoFillBackground(true);
      QPalette p = cell->palette();
      p.setColor(QPalette::Window, QColor(0x14, 0x14, 0x14));
      cell->setPalette(p);
      auto* bevel = new TKivBevel(cell);
      // The suffix gives the style, 0 for lowered and 1 for raised, as in Bevel_box_0. The same
      // index places the cell under its heading, at 222 or 270.
      bevel->setObjectName(QStringLiteral("Bevel_%1_%2").arg(QString::fromLatin1(kShapes[i].name)).arg(s));
      bevel->SetShape(kShapes[i].shape);
      bevel->SetStyle(s == 0 ? TBevelStyle::bsLowered : TBevelStyle::bsRaised);
      bevel->SetFlat(false);
      bevel->setGeometry(0, 0, 40, 19);
    }
  }
}

void TipWindows(QWidget* page, int x, int y) {
  Label(page, QStringLiteral("Tip window: one line, two lines"), x + 2, y, 500, true);
  auto* one = new TQuickStartTipWindow(page);
  one->setObjectName(QStringLiteral("TipOneLine"));
  one->SetCaption(u"Hold Space and drag to move the picture.");
  Embed(one, x, y + 22)->ShowTip(0);
  auto* two = new TQuickStartTipWindow(page);
  two->setObjectName(QStringLiteral("TipTwoLines"));
  // The text carries a line break and a bare ampersand, so both can be checked in the drawn tip.
  two->SetCaption(u"Click a colour in the picture to pick it.\nShift adds it to the selection & keeps the others.");
  // The second tip starts 73 pixels below the first.
  Embed(two, x, y + 22 + 65 + 8)->ShowTip(0);
}

// The notifier: a tip with a large centred line, sized as PopupCentered sizes it.
void Notifier(QWidget* page, int x, int y) {
  Label(page, QStringLiteral("Notifier"), x + 2, y, 300, true);
  auto* note = new TQuickStartTipWindow(page);
  note->setObjectName(QStringLiteral("Notifier"));
  note->Label()->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Caption and font have to be in place before the width is computed below, since the label's
  // size hint depends on both.
  QFont large(QStringLiteral("Arial"));
  large.setPointSize(20);
  note->Label()->setFont(large);
  note->SetCaption(u"LUT saved");
  // The text width plus 50, held to 200..320: a hint of 180 gives 230, one of 140 is raised to 200
  // and one of 300 is cut to 320. The upper limit also keeps the notifier inside the 325-pixel
  // column.
  const int width = std::min(320, std::max(200, note->Label()->sizeHint().width() + 50));
  note->resize(width, 30);
  Embed(note, x, y + 22)->ShowTip(0);
}

void AboutBox(QWidget* page, int x, int y) {
  Label(page, QStringLiteral("About box"), x + 2, y, 300, true);
  auto* about = new TChromletAboutForm(page);
  // The form isn't resized after this, so it appears at the size it has by itself.
  about->SetAboutText(
      u"Chromlet 1.0 \u2014 colour grading and LUT building\n"
      u"\n"
      u"Copyright \u00A9 the Chromlet authors. Licensed under the terms in LICENSE.\n"
      u"Colour management by Little CMS, raw decoding by LibRaw, image files by FreeImage.\n"
      u"\n"
      u"Click anywhere to close.");
  Embed(about, x, y + 22);
}

void History(QWidget* page, int x, int y, int w, int h) {
  Label(page, QStringLiteral("History"), x + 2, y, w, true);
  auto* history = new TChromletHistoryForm(page);
  history->HistoryListBox()->addItems({QStringLiteral("Open image"), QStringLiteral("Exposure +0.30"),
                                       QStringLiteral("White balance 5600 K"), QStringLiteral("Curve: S"),
                                       QStringLiteral("Saturation \u221210"), QStringLiteral("Hue shift 4\u00B0"),
                                       QStringLiteral("Apply LUT")});
  // Rows count from 0, so this selects "Curve: S" and leaves three entries after the current one.
  history->HistoryListBox()->setCurrentRow(3);
  Embed(history, x, y + 22)->resize(w, h);
}

void Progress(QWidget* page, int x, int y) {
  Label(page, QStringLiteral("Progress: \u201CSmoothing LUT\u201D (application-modal)"), x + 2, y, 424, true);
  // Embedded as a child it is no longer a window, so window modality doesn't block the rest of the
  // page.
  auto* progress = new TProgressCancelDialog(page);
  progress->setObjectName(QStringLiteral("ProgressDialog"));
  progress->ProgressGauge()->setValue(42);
  Embed(progress, x, y + 22);
}

void Graph(QWidget* page, int x, int y, int w, int h) {
  Label(page, QStringLiteral("Graph box"), x + 2, y, w, true);
  auto* graph = new TGraphBox(page);
  graph->setObjectName(QStringLiteral("GraphBox"));
  graph->setGeometry(x, y + 22, w, h);
  graph->Color = 0x00141414;
  graph->GridColor = 0x002E2E2E;
  graph->ZeroLineColor = 0x00505050;
  graph->WaveColor = 0x00E0C080;
  graph->Wave2Color = 0x004080E0;
  graph->GridStep = 16;
  graph->Level = 0.6f;
  graph->Border = false;
  // The graph keeps only pointers to the samples, so they must outlive this function; static
  // storage gives them that. Building the page again refills the same two arrays with the same
  // values.
  static TSample32 wave(200), wave2(200);
  for (int i = 0; i < 200; ++i) {
    // A decaying sine that starts within 0.8 and has shrunk to about 0.29 at sample 160. The
    // second wave keeps its amplitude of 0.5, so the two curves are easy to tell apart.
    wave[i] = float(0.8 * std::sin(i * 0.09) * std::exp(-i / 160.0));
    wave2[i] = float(0.5 * std::cos(i * 0.05));
  }
  graph->Wave = &wave;
  graph->Wave2 = &wave2;
}

void SpectrumDialog(QWidget* page, int x, int y) {
  Label(page, QStringLiteral("Spectrum dialog: stripes of period 4 over noise, read in pixels"), x + 2, y, 706, true);
  // An image of 1100 x 24 with stripes of period 4 and of 11, and some noise.
  TImage64 image;
  image.Alloc(1100, 24);
  // The fixed seed repeats the same noise on each run, so the drawn spectrum doesn't change from
  // one run to the next.
  std::mt19937 random(31);
  std::normal_distribution<double> noise(0, 2500);
  for (int32_t r = 0; r < 24; ++r)
    for (int32_t c = 0; c < 1100; ++c) {
      // The period-4 part is a square stripe, two columns up and two down, and the period-11 part
      // a sine. Together they stay within 18768..46768 before noise, so the clamp below acts only
      // on extreme noise and keeps the conversion to 16 bits in range.
      const double v = 32768 + 9000 * ((c % 4) < 2 ? 1 : -1) + 5000 * std::sin(2 * M_PI * c / 11) + noise(random);
      const auto g = uint16_t(std::clamp(v, 0.0, 65535.0));
      // Rows lie one after another: row 2, column 5 is element 2205. Equal channels make the image
      // grey.
      image.Data[size_t(r) * 1100 + size_t(c)] = {g, g, g, 65535};
    }
  TSample32 spectrum(512);
  CalcImage32FFT(image, spectrum, 256);
  // The pixels may go only now that the transform has read them; the dialog works from the
  // spectrum alone.
  image.Dispose();
  // On this scale a stripe of period p lies at rate / p. The rate is 17600, so period 4 is at 4400
  // and period 11 at 1600. The 256 in the Prepare call below has to agree with the one given to
  // the transform.
  const double rate = 16.0 * 1100;
  auto* dialog = new TSampleModalDlg(page);
  dialog->Prepare(spectrum, rate, rate / 2, rate / 2 / 256);
  Embed(dialog, x, y + 22);
  // The mouse over the period-4 peak shows the readout.
  TEQFrequencyPlot* plot = dialog->EQFrequencyPlot1();
  // Runs when control returns to the event loop, so the plot's width is read after the page is
  // built. Passing the plot as context drops the call if the plot is destroyed first.
  QTimer::singleShot(0, plot, [plot, rate] {
    const QPointF at(EQFrequencyToX(plot->Axis, plot->width(), rate / 4), 120);
    // sendEvent delivers at once and doesn't take ownership, so the event can live on the stack.
    // With no button held it counts as hovering, not as a drag.
    QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
  });
}

void WaveWindow(QWidget* page, int x, int y, int w, int h) {
  Label(page, QStringLiteral("Wave window: the 89 semitone markers (each C in rose), detune 12 cents"), x + 2, y, w, true);
  auto* wave = new TWaveWindowForm(page);
  TSample32 samples(6000);
  for (int i = 0; i < samples.Length; ++i) {
    const double t = double(i) / samples.Length;
    // A floor of 0.15 with a broad bump at 35% of the length and a narrow one at 80%. The envelope
    // is about 0.90 at the first and 0.45 at the second, so the samples stay inside -1..1.
    const double envelope = 0.15 + 0.75 * std::exp(-std::pow((t - 0.35) / 0.18, 2)) + 0.3 * std::exp(-std::pow((t - 0.8) / 0.06, 2));
    samples[i] = float(envelope * std::sin(i * 0.37) * (0.7 + 0.3 * std::sin(i * 0.011)));
  }
  Embed(wave, x, y + 22)->resize(w, h);
  wave->WaveFormViewer1()->ShowMarkers = true;
  wave->SetSamples(samples);
  wave->TuneScrollBar()->SetPosition(12);
  // The labels as the mouse over the loudest part leaves them, once the window has its size.
  QTimer::singleShot(0, wave, [wave, w] { wave->ReadAt(w * 35 / 100); });
}

void BuildPage31(QWidget* page) {
  // The groups don't arrange themselves; each position below is chosen to clear its neighbour. The
  // picture controls, for example, end at 270 + 20 + 254 = 544 and the history starts at 554, so a
  // group that grows means moving those below it.
  page->resize(1880, 1016);
  LoadCursors();
  // First column: the about box, the cursors, the progress dialog and a graph box.
  AboutBox(page, 10, 6);
  Label(page, QStringLiteral("Cursors: slot, name, hot spot marked in red on the edges"), 12, 666, 600, true);
  auto* cursors = new TCursorSheet(page);
  cursors->setObjectName(QStringLiteral("CursorSheet"));
  cursors->move(10, 688);
  Progress(page, 10, 884);
  Graph(page, 446, 884, 365, 93);
  // Second column: the spectrum dialog, the wave window and the tip windows.
  SpectrumDialog(page, 825, 6);
  WaveWindow(page, 825, 472, 706, 300);
  TipWindows(page, 825, 804);
  // Third column: selectors, picture controls and bevels, history and the notifier.
  Selectors(page, 1545, 6, 325);
  PictureControls(page, 1545, 270, 325);
  History(page, 1545, 554, 325, 200);
  Notifier(page, 1545, 790);
}

}  // namespace

// Nothing else here calls BuildPage31; the page is reached only through this entry.
CHROMLET_GALLERY_PAGE(31, "Small controls and windows", BuildPage31);

}  // namespace chromlet::gallery
