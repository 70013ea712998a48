/*
 * Collects the registered pages, builds them into one tabbed window under a shared skin, and turns
 * the result into a picture. Registrations fill the list behind Pages(), which the window's
 * constructor walks once, so a page registered later gets no tab. Builders leave dynamic
 * properties on their controls; ApplyStates turns some into synthetic events or method calls, and
 * GrabPage reads the focus one. The window has to be shown before these two run, as they rely on
 * visibility and global positions.
 */
#include "tests/components/gallery/Gallery.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/StyleGUI.h"

namespace chromlet::gallery {

// A function-local static is created on first use, so registrations running during static
// initialisation in other files find a live list whatever their order.
std::vector<TPage>& Pages() {
  static std::vector<TPage> pages;
  return pages;
}

// Sorting after each insertion keeps the list ascending by issue, so its front is the lowest
// number.
TRegistration::TRegistration(int issue, const char* title, std::function<void(QWidget*)> build) {
  Pages().push_back({issue, QString::fromUtf8(title), std::move(build)});
  std::sort(Pages().begin(), Pages().end(), [](const TPage& a, const TPage& b) { return a.Issue < b.Issue; });
}

TGalleryWindow::TGalleryWindow() : skin_(nullptr), tabs_(new QTabWidget(this)) {
  setWindowTitle(QStringLiteral("Chromlet gallery"));
  setObjectName(QStringLiteral("GalleryWindow"));
  skin_ = new TStyleGui(this);
  skin_->setObjectName(QStringLiteral("StyleGui1"));
  skin_->Loading = true;
  skin_->hide();
  int width = 0, height = 0;
  for (const TPage& p : Pages()) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Page%1").arg(p.Issue));
    // A page is a form of its own: the form's background, not the page control's face.
    page->setAutoFillBackground(true);
    p.Build(page);
    width = std::max(width, page->width());
    height = std::max(height, page->height());
    tabs_->addTab(page, QStringLiteral("%1 %2").arg(p.Issue).arg(p.Title));
    pages_.emplace_back(p.Issue, page);
  }
  // The page area gets the largest page size; the tab bar's height and 4 more pixels come on top.
  tabs_->setGeometry(0, 0, width, height + tabs_->tabBar()->sizeHint().height() + 4);
  resize(tabs_->size());
  skin_->Loading = false;
  skin_->SetStyleType(TStyleType::stBlack);
  // Blocks with a skin of their own (the palettes side by side) take it back after the form's.
  for (TStyleGui* nested : findChildren<TStyleGui*>())
    if (nested != skin_) nested->SetStyleType(nested->StyleType());
}

QWidget* TGalleryWindow::Page(int issue) const {
  for (const auto& [n, page] : pages_)
    if (n == issue) return page;
  return nullptr;
}

void TGalleryWindow::ShowPage(int issue) {
  if (QWidget* page = Page(issue)) tabs_->setCurrentWidget(page);
}

void ApplyStates(QWidget* page) {
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (auto* slider = qobject_cast<TGlyphScrollBarWithCaption*>(w); slider && slider->property("galleryOpenEdit").toBool()) {
      const QPointF at(slider->ValueBox()->width() / 2.0, slider->ValueBox()->height() / 2.0);
      QMouseEvent press(QEvent::MouseButtonPress, at, slider->ValueBox()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, at, slider->ValueBox()->mapToGlobal(at), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(slider->ValueBox(), &press);
      QApplication::sendEvent(slider->ValueBox(), &release);
    }
    // A control whose menu or popup shows on the sheet opens it through an invokable method.
    if (const QString method = w->property("galleryInvoke").toString(); !method.isEmpty())
      QMetaObject::invokeMethod(w, method.toLatin1().constData());
    // The state is read after the two steps above, so a control can open its editor or menu
    // without having one.
    const QString state = w->property("galleryState").toString();
    if (state.isEmpty()) continue;
    const QPointF at = w->property("galleryPoint").isValid() ? w->property("galleryPoint").toPointF()
                                                               : QPointF(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    if (state == QLatin1String("hover") || state == QLatin1String("pressed")) {
      QEnterEvent enter(at, at, global);
      QApplication::sendEvent(w, &enter);
    }
    // No release follows, so the control stays held down for the picture.
    if (state == QLatin1String("pressed")) {
      QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w, &press);
    }
  }
}

QImage GrabPage(QWidget* page) {
  QWidget* window = page->window();
  window->activateWindow();
  // Gives up after 100 rounds of at most 10 ms, so a window that never becomes active cannot hang
  // the grab.
  for (int i = 0; i < 100 && !window->isActiveWindow(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  QApplication::processEvents();
  QImage sheet = page->grab().toImage();
  const qreal ratio = sheet.devicePixelRatio();
  QPainter canvas(&sheet);
  for (QWidget* w : page->findChildren<QWidget*>()) {
    // Controls on tabs that are not current are invisible and skipped.
    if (!w->property("galleryFocus").toBool() || !w->isVisible()) continue;
    // Only one widget holds the focus at a time, so each sample is focused, grabbed and pasted
    // over the sheet in turn.
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage shot = w->grab().toImage();
    const QPoint at = w->mapTo(page, QPoint(0, 0));
    // A shaped control (a knob's ellipse) pastes only its shape.
    canvas.setClipping(!w->mask().isEmpty());
    if (!w->mask().isEmpty()) canvas.setClipRegion(w->mask().translated(at));
    canvas.drawImage(QPointF(at), shot);
    canvas.setClipping(false);
  }
  // Open menus, popups and hint windows are windows of their own: pasted where they stand.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = top->windowType();
    if (!top->isVisible() || top == window || (type != Qt::Popup && type != Qt::ToolTip)) continue;
    const QImage shot = top->grab().toImage();
    canvas.drawImage(QPointF(page->mapFromGlobal(top->pos())), shot);
  }
  canvas.end();
  sheet.setDevicePixelRatio(ratio);
  if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
  return sheet;
}

// Packs four pixels into a byte, leftmost in the high bits: "+#. " gives 2, 3, 1, 0, or 10110100,
// written "B4". Sixteen rows make '#' and 128 digits. Short rows are padded with blanks, columns
// past 16 are ignored, and unknown characters count as blank.
std::string HexFromArt(const std::vector<std::string>& rows) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex = "#";
  for (const std::string& row : rows) {
    for (size_t b = 0; b < 16; b += 4) {
      int byte = 0;
      for (size_t q = 0; q < 4; ++q) {
        const char c = b + q < row.size() ? row[b + q] : ' ';
        const int v = c == '#' ? 3 : c == '+' ? 2 : c == '.' ? 1 : 0;
        byte |= v << (6 - 2 * int(q));
      }
      hex += digits[byte >> 4];
      hex += digits[byte & 15];
    }
  }
  return hex;
}

}  // namespace chromlet::gallery
