/*
 * Browses folders of LUT files, on disk or in online storage, as a grid of thumbnails showing the
 * working image through each LUT. SetFolder only records a request; ScanLuts fills Items, and
 * ArrangeImages matches one thumbnail to each item and places those that pass the filters. A timer
 * then renders one missing thumbnail per tick. Items, Thumbs and, online, OnlineEntries share one
 * index and must change together. A thumbnail's Tag is its index once rendered and -index - 1
 * while it still waits. Clicks and keys end in LoadLUT, which hands the LUT to the host.
 */
#include "windows/gui/ChromletLutManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <sstream>

#include "components/gui/KivImage.h"
#include "components/gui/KivScrollBox.h"
#include "components/gui/SettingsSelectors.h"
#include "components/gui/StyleGUI.h"
#include "core/DebugLog.h"
#include "core/FileLists.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WideStringList.h"
#include "core/WindowHelpers.h"
#include "core/gui/Images_Qt.h"
#include "core/LogGamma.h"
#include "platform/Translation.h"
#include "windows/ChromletLoadSave.h"

namespace chromlet {

namespace {

QString Tr(const char* text) { return QString::fromStdString(_(text)); }
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// One thumbnail is started per tick, so 25 visible items take about 2.5 seconds or longer to fill,
// while the window stays responsive in between.
constexpr int32_t kTimerMs = 100;
constexpr TColor kBevelSelected = 0xFFFFFF;
constexpr TColor kBevelOther = 0x505050;
constexpr int32_t kFilterPanelWidth = 214;
constexpr int32_t kTopPanelHeight = 34;
// ScanLuts appends this list directly to the folder path, so the folder must end with a separator
// by then.
constexpr const char* kLutMasks = "*.3dl;*.cube;*.png;*.tif;*.tiff;*.icc;*.icm;*.dcp";

// Kept per process rather than per window, so the missing preset folder is reported once even if
// the window is made again.
bool gHomeWarningShown = false;

// The file manager's "show this file", else its folder opened by xdg-open.
bool DefaultShowInFileManager(const std::string& path) {
  // The session bus may be absent, for example without a desktop session; the folder is then
  // opened by the fallback below.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString()} << QString();
    // The call blocks the window for up to 3000 ms while it waits. An error or a timeout comes
    // back as a message of another type and leads to the fallback.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
  }
  // The fallback opens the folder that holds the file and cannot mark the file itself.
  return ShellOpen(WideToUTF8(ExtractFilePathW(UTF8ToWide(path))));
}

// "Are you sure" before a file goes to the trash.
bool ConfirmTrash(const std::string& path) {
  return QMessageBox::question(QApplication::activeWindow(), Tr("Confirmation"),
                               Tr("Move to trash") + " \"" + Q(path) + "\"?",
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool AskOkCancel(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, Tr("Confirmation"), text, QMessageBox::Ok | QMessageBox::Cancel) ==
         QMessageBox::Ok;
}

// The icons are drawn here, so no picture file has to ship with the program.
QImage MakeFolderImage() {
  QImage img(96, 72, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x90, 0x78, 0x40), 2));
  p.setBrush(QColor(0xC8, 0xA4, 0x50));
  p.drawRoundedRect(QRectF(4, 4, 36, 16), 3, 3);
  p.setBrush(QColor(0xE0, 0xB8, 0x5C));
  p.drawRoundedRect(QRectF(4, 12, 88, 56), 4, 4);
  return img;
}

QImage MakeDocumentImage() {
  QImage img(64, 80, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
  p.setBrush(QColor(0xD8, 0xD8, 0xD8));
  QPolygonF page({QPointF(6, 4), QPointF(42, 4), QPointF(58, 20), QPointF(58, 76), QPointF(6, 76)});
  p.drawPolygon(page);
  p.drawLine(QPointF(42, 4), QPointF(42, 20));
  p.drawLine(QPointF(42, 20), QPointF(58, 20));
  // Five text lines at y = 32, 42, 52, 62 would need a limit of 72; with the limit of 64 the loop
  // draws four.
  for (int y = 32; y <= 64; y += 10) p.drawLine(QPointF(14, y), QPointF(50, y));
  return img;
}

QImage MakeFavoriteImage() {
  QImage img(28, 28, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    // Ten corners alternate between the outer radius 13 and the inner radius 5.5 in steps of 36
    // degrees. The start at -90 degrees points the first corner upwards: i = 0 gives (14, 1) on
    // the 28-pixel image.
    const double r = i % 2 ? 5.5 : 13, a = -M_PI / 2 + i * M_PI / 5;
    star << QPointF(14 + r * std::cos(a), 14 + r * std::sin(a));
  }
  p.setPen(QPen(QColor(0x60, 0x48, 0x00), 1.5));
  p.setBrush(QColor(0xFF, 0xC8, 0x20));
  p.drawPolygon(star);
  return img;
}

// The neutral picture without a working image: hue across, lightness down, a grey strip.
void MakePlaceholder(TImage32& image, int32_t w, int32_t h) {
  image.Realloc(w, h);
  // Realloc may leave no data, for instance for an empty size; the image then stays without
  // pixels, and UpdatePreview does nothing for it.
  if (!image.Data) return;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The upper five sixths carry colour and the rest the grey ramp. With h = 120, rows 0 to 99
      // are coloured, their lightness falling from 0.85 at the top through 0.5 at row 50, and rows
      // 100 to 119 are grey. The coloured height is zero only when no row takes the first branch,
      // so the division is never by zero.
      const QColor c = y < h * 5 / 6 ? QColor::fromHslF(float(x) / w, 0.7f, 0.15f + 0.7f * (1.0f - float(y) / (h * 5 / 6)))
                                     : QColor::fromRgbF(float(x) / w, float(x) / w, float(x) / w);
      TBGRAPixel32& px = image.Data[size_t(y) * w + x];
      px.R = uint8_t(c.red());
      px.G = uint8_t(c.green());
      px.B = uint8_t(c.blue());
      px.A = 255;
    }
}

}  // namespace

// Held in a variable so that another way of showing a file can be put in its place;
// MenuLookManagerExploreClick also copes with an empty one.
std::function<bool(const std::string& path)> ShowInFileManager = &DefaultShowInFileManager;

// The host is kept by reference and must outlive this window. The folder is not scanned here:
// scanning starts with a showing or a timer tick.
TChromletLutManagerForm::TChromletLutManagerForm(TLutManagerHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host) {
  setObjectName("ChromletLutManagerForm");
  setWindowTitle(Tr("Look Manager"));
  setMinimumSize(330, 330);
  resize(1030, 720);
  // The modifier keys are read through replaceable functions, so loading can be driven without a
  // real keyboard.
  ShiftHeld = [] { return IsShiftDown(); };
  AltHeld = [] { return IsAltDown(); };
  std::u16string home = GetExeFolderW() + u"Presets/";
  RemoveDoubledSlashesW(home);
  HomeFolder = home;
  FolderImage = MakeFolderImage();
  DocumentImage = MakeDocumentImage();
  FavoriteIconImage = MakeFavoriteImage();
  ReducedImage.Init();
  // A confirmation installed earlier by someone else is kept.
  if (!DeleteConfirmProc) DeleteConfirmProc = &ConfirmTrash;
  // The handlers wired in BuildLayout start Timer1, which is created just below, so none of them
  // may fire before then. The curve list is filled afterwards with its signals blocked.
  BuildLayout();
  Timer1 = new QTimer(this);
  Timer1->setInterval(kTimerMs);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  UpdateInputCurveFilter();
}

// ReducedImage holds memory of its own and needs the explicit Dispose; the widgets are freed by
// their Qt parents.
TChromletLutManagerForm::~TChromletLutManagerForm() { ReducedImage.Dispose(); }

void TChromletLutManagerForm::BuildLayout() {
  ApplyOwnSkin(this, TStyleType::stBlack);
  LUTManagerPanel = new QWidget(this);
  auto button = [this](const QString& glyph, const char* hint, auto handler) {
    auto* b = new QToolButton(LUTManagerPanel);
    b->setText(glyph);
    b->setToolTip(Tr(hint));
    b->setAccessibleName(Tr(hint));
    b->setFixedSize(28, 26);
    // Without focus on the buttons, the arrow keys keep working in the preview grid after a click
    // on the bar.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, handler);
    return b;
  };
  ThumbnailZoomInGlyphSwitch = button("+", "Larger thumbnails", [this] { Zoom(true); });
  ThumbnailZoomOutGlyphSwitch = button(QString::fromUtf8("\u2212"), "Smaller thumbnails", [this] { Zoom(false); });
  // The button is checkable, so by the time of the click its state is already the new one. The
  // timer is started again because items that become visible may still lack a picture, and hidden
  // ones are never rendered.
  FilterLUTsGlyphSwitch = button(QString::fromUtf8("\u2261"), "Filter LUTs by properties", [this] {
    FilterPanel->setVisible(FilterLUTsGlyphSwitch->isChecked());
    FormResize();
    ArrangeImages(false);
    Timer1->start();
  });
  FilterLUTsGlyphSwitch->setCheckable(true);
  HomeFolderGlyphSwitch = button(QString::fromUtf8("\u2302"), "Go to home preset folder", [this] { SetFolder(u""); });
  FavoriteFolderGlyphSwitch = button(QString::fromUtf8("\u2605"), "Go to favorite 3DLUT folder. Shift-Click to set Favorite folder",
                                     [this] { FavoriteFolderGlyphSwitchClick(); });
  FolderUpGlyphSwitch = button(QString::fromUtf8("\u2191"), "Go to the parent folder", [this] { FolderUpGlyphSwitchClick(); });
  LUTStorageGlyphSwitch = button(QString::fromUtf8("\u2601"), "Open Online Nimbara", [this] { LUTStorageGlyphSwitchClick(); });
  LutManagerKivSettingsDirectorySelector = new TKivSettingsDirectorySelector(LUTManagerPanel);
  LutManagerKivSettingsDirectorySelector->OnChange = [this](TKivSettingsDirectorySelector* s) {
    // ScanLuts raises Busy while it writes the current folder into this field, so a change
    // reported then is not mistaken for a request by the user.
    if (Busy == 0) SetFolder(s->Directory());
  };
  QuickSearchEdit = new QLineEdit(Tr("Search..."), LUTManagerPanel);
  QuickSearchEdit->installEventFilter(this);
  // This fires for the hint text as well; SearchText turns the hint into an empty search, so
  // setting or clearing it does not hide items.
  connect(QuickSearchEdit, &QLineEdit::textChanged, this, [this] {
    ArrangeImages(false);
    Timer1->start();
  });
  connect(QuickSearchEdit, &QLineEdit::returnPressed, this, [this] { PreviewsScrollBox->setFocus(); });

  // The lists scroll as a whole when the window is too low for all of them.
  auto* filterScroll = new QScrollArea(this);
  filterScroll->setFrameShape(QFrame::NoFrame);
  filterScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  filterScroll->setWidgetResizable(true);
  FilterPanel = filterScroll;
  FilterPanel->setVisible(false);
  auto* filterInner = new QWidget;
  filterScroll->setWidget(filterInner);
  auto* filterLayout = new QVBoxLayout(filterInner);
  filterLayout->setContentsMargins(6, 4, 6, 4);
  filterLayout->setSpacing(2);
  filterLayout->addWidget(new QLabel(Tr("Input Curve:"), filterInner));
  InputLogComboBox = new QComboBox(filterInner);
  filterLayout->addWidget(InputLogComboBox);
  connect(InputLogComboBox, &QComboBox::currentIndexChanged, this, [this] {
    ArrangeImages(false);
    Timer1->start();
  });
  struct ListDef {
    const char* caption;
    std::vector<const char*> items;
  };
  // The table is indexed by the fl constants, so its rows must stay in the order of their values.
  // The order array below changes only the place in the panel.
  const ListDef defs[kLutFilterListCount] = {
      {"Saturation:", {"Grayscale", "Low", "Normal", "High"}},
      {"Color cast:", {"Neutral", "Warm", "Cool", "Other"}},
      {"Contrast:", {"Limited range", "Low", "Normal", "High"}},
      {"Skin saturation:", {"Preserve", "Warmer", "Cooler"}},
      {"Skin lightness:", {"Preserve", "Lighter", "Darker"}},
      {"Hue changes:", {"None", "Subtle", "Medium", "Extreme"}},
  };
  // The panel's order: input curve, cast, saturation, skin saturation, skin lightness,
  // contrast, hue changes, colours.
  const int order[kLutFilterListCount] = {flCast, flSaturation, flSkinTone, flSkinLightness, flContrast, flHueChanges};
  for (int k : order) {
    filterLayout->addWidget(new QLabel(Tr(defs[k].caption), filterInner));
    auto* list = new QListWidget(filterInner);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const char* item : defs[k].items) list->addItem(Tr(item));
    // The height fits all rows, since the list has no scroll bar of its own: the rows, the frame
    // on both sides and 2 pixels to spare. The items must be present first, because the row height
    // is taken from row 0.
    list->setFixedHeight(int(defs[k].items.size()) * list->sizeHintForRow(0) + 2 * list->frameWidth() + 2);
    connect(list, &QListWidget::itemSelectionChanged, this, [this] {
      ArrangeImages(false);
      Timer1->start();
    });
    FilterLists[k] = list;
    filterLayout->addWidget(list);
  }
  filterLayout->addWidget(new QLabel(Tr("Colors:"), filterInner));
  FilterColorsListBox = new QListWidget(filterInner);
  FilterColorsListBox->setSelectionMode(QAbstractItemView::MultiSelection);
  FilterColorsListBox->setFlow(QListView::TopToBottom);
  FilterColorsListBox->setWrapping(true);
  FilterColorsListBox->setGridSize(QSize(46, 17));
  FilterColorsListBox->setFixedHeight(6 * 17 + 2 * FilterColorsListBox->frameWidth() + 2);
  FilterColorsListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The items run through the six hues for each of four levels, so an index is level * 6 + hue: "G
  // 1" is 2 * 6 + 2 = 14. A box six rows high that fills from top to bottom puts each level in its
  // own column, and four columns of 46 pixels fit the panel.
  for (const char* level : {"x", "-", "1", "+"})
    for (const char* hue : {"R", "Y", "G", "C", "B", "P"})
      FilterColorsListBox->addItem(QString(hue) + " " + level);
  connect(FilterColorsListBox, &QListWidget::itemSelectionChanged, this, [this] {
    ArrangeImages(false);
    Timer1->start();
  });
  filterLayout->addWidget(FilterColorsListBox);
  auto* reset = new QToolButton(filterInner);
  reset->setText(Tr("Reset filters"));
  connect(reset, &QToolButton::clicked, this, [this] { ResetGridButtonClick(); });
  filterLayout->addWidget(reset);
  filterLayout->addStretch();

  PreviewsScrollBox = new TKivScrollBox(this);
  PreviewsScrollBox->setObjectName("PreviewsScrollBox");
  PreviewsScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PreviewsScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PreviewsScrollBox->setWidgetResizable(false);
  PreviewsScrollBox->setFocusPolicy(Qt::StrongFocus);
  PreviewsContent = new QWidget;
  PreviewsContent->setAutoFillBackground(true);
  PreviewsScrollBox->setWidget(PreviewsContent);
  // Keys pressed in the scroll box go to this window's keyPressEvent, so arrows move the selection
  // instead of scrolling.
  PreviewsScrollBox->OnKeyDown = [this](TKivScrollBox*, QKeyEvent* e) { keyPressEvent(e); };
  PreviewsScrollBox->viewport()->installEventFilter(this);

  LutPopupMenu = new QMenu(this);
  // The menu entries act on the item under the pointer when the menu was opened, not on the
  // selected one; PopupIndex gives -1 once that index no longer fits.
  Open1 = LutPopupMenu->addAction(Tr("Open"), this, [this] { ProcessImageClick(PopupIndex()); });
  // Loads on top of the present settings, as the last argument keeps the preset. The next entry
  // differs only in passing false, which starts a new preset first. Both open a folder item
  // instead of loading it.
  LoadasExtLUT1 = LutPopupMenu->addAction(Tr("Load as Ext. LUT"), this, [this] {
    const int32_t i = PopupIndex();
    if (i < 0) return;
    SelectedIndex = i;
    UpdateSelectionBevels();
    if (IsFolderItem(Items[i])) ProcessImageClick(i);
    else LoadLUT(i, true, true);
  });
  ResetandloadasExtLUT1 = LutPopupMenu->addAction(Tr("Reset and load as Ext. LUT"), this, [this] {
    const int32_t i = PopupIndex();
    if (i < 0) return;
    SelectedIndex = i;
    UpdateSelectionBevels();
    if (IsFolderItem(Items[i])) ProcessImageClick(i);
    else LoadLUT(i, true, false);
  });
  Addtofavorites1 = LutPopupMenu->addAction(Tr("Add to favorites"), this, [this] { SetFavorite(true); });
  Removefromfavorites1 = LutPopupMenu->addAction(Tr("Remove from favorites"), this, [this] { SetFavorite(false); });
  MenuLookManagerExplore = LutPopupMenu->addAction(Tr("Explore..."), this, [this] { MenuLookManagerExploreClick(); });
  Deletefile1 = LutPopupMenu->addAction(Tr("Delete file"), this, [this] { DeleteLUT(PopupIndex(), true); });
  Updatewithcurrentsettings1 =
      LutPopupMenu->addAction(Tr("Update with current settings"), this, [this] { Updatewithcurrentsettings1Click(); });
}

// Rebuilds the list while keeping the chosen position, cut to the new length. Signals are blocked,
// because clearing and refilling would otherwise rearrange the grid several times.
void TChromletLutManagerForm::UpdateInputCurveFilter() {
  const int keep = std::max(0, InputLogComboBox->currentIndex());
  QSignalBlocker block(InputLogComboBox);
  InputLogComboBox->clear();
  InputLogComboBox->addItem(Tr("Any"));
  std::string names = GetLogKindNames(true);
  size_t start = 0;
  // Splits the names at semicolons. For "A;B" the rounds give end = 1 and end = 3, and start then
  // becomes 4, past the size of 3, which ends the loop. The comparison with <= keeps the last
  // name, which has no semicolon after it.
  while (start <= names.size()) {
    const size_t end = std::min(names.find(';', start), names.size());
    InputLogComboBox->addItem(Tr(names.substr(start, end - start).c_str()));
    start = end + 1;
  }
  InputLogComboBox->setCurrentIndex(std::min(keep, InputLogComboBox->count() - 1));
}

// Takes a snapshot of the filter panel. Curve index 0 is "Any", and the names are copied with that
// entry included, so InputCurve indexes them directly. The flag lists hold one value per row in
// row order.
TLutFilters TChromletLutManagerForm::Filters() const {
  TLutFilters f;
  f.Enabled = FilterLUTsGlyphSwitch->isChecked();
  f.InputCurve = std::max(0, InputLogComboBox->currentIndex());
  for (int i = 0; i < InputLogComboBox->count(); ++i) f.InputCurveNames.push_back(InputLogComboBox->itemText(i).toStdString());
  for (int k = 0; k < kLutFilterListCount; ++k)
    for (int i = 0; i < FilterLists[k]->count(); ++i) f.Selected[k].push_back(FilterLists[k]->item(i)->isSelected());
  for (int i = 0; i < FilterColorsListBox->count(); ++i) f.Colors.push_back(FilterColorsListBox->item(i)->isSelected());
  return f;
}

void TChromletLutManagerForm::ResetGridButtonClick() {
  // Selecting every row is the reset state of these lists. Signals are blocked so that the grid is
  // arranged once at the end rather than after each list. The curve choice and the search text are
  // left as they are.
  for (QListWidget* list : FilterLists) {
    QSignalBlocker block(list);
    list->selectAll();
  }
  {
    QSignalBlocker block(FilterColorsListBox);
    FilterColorsListBox->selectAll();
  }
  ArrangeImages(false);
  Timer1->start();
}

std::string TChromletLutManagerForm::SearchText() const {
  const QString t = QuickSearchEdit->text();
  // The hint is stored as real text in the field, so both its English and its translated form
  // count as no search. The result is upper case, to match the upper-case item names built in
  // ArrangeImages.
  if (t == "Search..." || t == Tr("Search...")) return {};
  return t.toUpper().toStdString();
}

void TChromletLutManagerForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The order matters: the size preference sets the limits that SetImage uses, and SetImage sets
  // the thumbnail size that the grid needs. Work put off while the window was hidden, a new image
  // or a rescan, is caught up here.
  const int32_t size = std::clamp(host_.ThumbnailSizePreference(), kMinThumbnailSize, kMaxThumbnailSize);
  MaxThumbWidth = MaxThumbHeight = size;
  if (ImageChanged) SetImage(host_.WorkingImage());
  if (RescanNeeded)
    ScanLuts();
  else if (ImageChanged)
    ArrangeImages(true);
  Timer1->start();
  QPalette pal = PreviewsContent->palette();
  pal.setColor(QPalette::Window, ColorToQColor(BackgroundColor));
  PreviewsContent->setPalette(pal);
  FilterPanel->setVisible(FilterLUTsGlyphSwitch->isChecked());
  FormResize();
}

void TChromletLutManagerForm::closeEvent(QCloseEvent* event) {
  // Stopping the timer ends background rendering; a later showing starts it again and goes on with
  // the thumbnails still waiting.
  Timer1->stop();
  host_.LookManagerClosed();
  QWidget::closeEvent(event);
}

void TChromletLutManagerForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TChromletLutManagerForm::FormResize() {
  const int w = width(), h = height();
  LUTManagerPanel->setGeometry(0, 0, w, kTopPanelHeight);
  int x = 4;
  for (QToolButton* b : {ThumbnailZoomInGlyphSwitch, ThumbnailZoomOutGlyphSwitch, FilterLUTsGlyphSwitch,
                         HomeFolderGlyphSwitch, FavoriteFolderGlyphSwitch, FolderUpGlyphSwitch, LUTStorageGlyphSwitch}) {
    b->move(x, 4);
    x += 30;
  }
  // The search field shrinks in narrow windows. At w = 1030 it starts at 880 and is 143 wide; at
  // the minimum of 330 it starts at 250. The seven buttons leave x at 214, so the folder field
  // gets 880 - 7 - 214 - 4 = 655 pixels in the first case and 25 in the second.
  const int searchLeft = w - (w <= 500 ? 80 : 150);
  QuickSearchEdit->setGeometry(searchLeft, 5, w - 7 - searchLeft, 24);
  LutManagerKivSettingsDirectorySelector->setGeometry(x + 4, 5, std::max(10, searchLeft - 7 - x - 4), 24);
  const int left = FilterPanel->isVisible() ? kFilterPanelWidth : 0;
  if (FilterPanel->isVisible()) FilterPanel->setGeometry(0, kTopPanelHeight, kFilterPanelWidth, h - kTopPanelHeight);
  PreviewsScrollBox->setGeometry(left, kTopPanelHeight, w - left, h - kTopPanelHeight - 1);
  // The number of columns depends on the box width, so each resize needs a new arrangement; the
  // pictures already rendered are kept.
  ArrangeImages(false);
}

bool TChromletLutManagerForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QuickSearchEdit) {
    if (event->type() == QEvent::FocusIn && (QuickSearchEdit->text() == "Search..." || QuickSearchEdit->text() == Tr("Search...")))
      QuickSearchEdit->clear();
    if (event->type() == QEvent::FocusOut && QuickSearchEdit->text().isEmpty()) QuickSearchEdit->setText(Tr("Search..."));
  } else if (watched == PreviewsScrollBox->viewport() && event->type() == QEvent::MouseButtonPress) {
    PreviewsScrollBox->setFocus();
  }
  // The events are only watched, not consumed, so the edit field and the viewport still handle
  // them as usual.
  return QWidget::eventFilter(watched, event);
}

// Makes the reduced picture that every local thumbnail is rendered from. The image is read only
// during this call and not kept. A null or empty image leads to the drawn colour chart, so LUTs
// can be judged without an open picture.
void TChromletLutManagerForm::SetImage(const TImageVBPP* image) {
  Timer1->stop();
  ImageChanged = true;
  const bool has = image != nullptr && !image->IsEmpty();
  ThumbnailSizeFor(has ? image->GetWidth() : 0, has ? image->GetHeight() : 0, MaxThumbWidth, MaxThumbHeight,
                   ThumbWidth, ThumbHeight);
  ReducedImage.Dispose();
  ReducedImage.Init();
  if (has) {
    if (image->Image64.Data != nullptr) {
      image->Image64.MakeThumbnail(ReducedImage, ThumbWidth, ThumbHeight, 0);
    } else {
      // The thumbnail is made from 64-bit data, so a 32-bit image is first copied into a temporary
      // one, which must be disposed afterwards.
      TImage64 wide;
      wide.Init();
      wide.CopyFromImage32(image->Image32);
      wide.MakeThumbnail(ReducedImage, ThumbWidth, ThumbHeight, 0);
      wide.Dispose();
    }
    ReducedImage.SetAlpha(255);
  } else {
    MakePlaceholder(ReducedImage, ThumbWidth, ThumbHeight);
  }
  QImage hover;
  if (ReducedImage.Data != nullptr) {
    hover = QImage(ReducedImage.Width, ReducedImage.Height, QImage::Format_RGB32);
    Image32CopyTo(ReducedImage, hover);
  }
  // This copy of the unprocessed picture is drawn over a thumbnail under the pointer. It is two
  // pixels narrower, and max keeps the width at 1 or more.
  HoverBitmap = hover.isNull() ? QImage() : hover.copy(0, 0, std::max(1, hover.width() - 2), hover.height());
  sharedBlack_ = QImage(ThumbWidth, ThumbHeight, QImage::Format_RGB32);
  sharedBlack_.fill(Qt::black);
  for (size_t i = 0; i < Thumbs.size(); ++i)
    if (Thumbs[i].Image->Tag >= 0) Thumbs[i].Image->Tag = -Thumbs[i].Image->Tag - 1;
  // In a hidden window ImageChanged stays set, so showEvent prepares the picture again with the
  // size limits valid by then.
  if (isVisible()) {
    ImageChanged = false;
    Timer1->start();
  }
}

void TChromletLutManagerForm::SetFolder(const std::u16string& text) {
  // Asking for the present folder again does nothing. A caller that wants a reload must clear
  // RequestedFolder first, as ProcessImageClick does, or call RequestRescan.
  if (text == RequestedFolder) return;
  std::u16string folder, cameFrom;
  ResolveFolderRequest(text, folder, cameFrom);
  CameFrom = cameFrom;
  // Tested a second time, because different texts can resolve to the same folder.
  if (folder == RequestedFolder) return;
  if (IsOnlineFolder(folder)) {
    OnlineMode = true;
    MenuLookManagerExplore->setVisible(false);
  } else {
    MenuLookManagerExplore->setVisible(true);
    // A missing folder on disk leaves RequestedFolder and the grid unchanged. An empty request
    // passes, since ScanLuts reads it as the home folder.
    if (!folder.empty() && !DirectoryExistsW(folder)) return;
    OnlineMode = false;
  }
  RequestedFolder = folder;
  RequestRescan();
}

// The scan is put off to the next timer tick, or to the next showing when the window is hidden.
// Several requests in a row therefore cost one scan.
void TChromletLutManagerForm::RequestRescan() {
  RescanNeeded = true;
  PreviewsScrollBox->verticalScrollBar()->setValue(0);
  if (isVisible()) Timer1->start();
}

// Returns false only when an online listing was requested and its answer is still to come; the
// timer tick then stops there. Busy, finished and failed scans all return true.
bool TChromletLutManagerForm::ScanLuts() {
  if (Busy > 0) return true;
  try {
    // Cleared before the work, so a scan that fails is not repeated at every tick.
    RescanNeeded = false;
    ++Busy;
    SelectedIndex = -1;
    Timer1->stop();
    std::u16string requested = RequestedFolder, cameFrom;
    // A request that ends in a parent reference is cut to the real folder, and the folder it came
    // from is remembered so it can be selected below.
    if (CutParentReference(requested, cameFrom)) {
      CameFrom = cameFrom;
      RequestedFolder = requested;
    }
    CurrentFolder = RequestedFolder.empty() ? HomeFolder : RequestedFolder;
    // The home folder by its path rather than as an empty field.
    LutManagerKivSettingsDirectorySelector->SetDirectory(CurrentFolder);
    // Busy must be back at its old value before ArrangeImages is called, because that method
    // returns at once while Busy is 1 or more.
    --Busy;
    if (!DirectoryExistsW(HomeFolder) && !gHomeWarningShown) {
      gHomeWarningShown = true;
      ShowMessageProc(_("Preset bundle not found at ") + WideToUTF8(HomeFolder) + "\n" +
                      _("In order to use bundled presets, please reinstall the application"));
    }
    if (IsOnlineFolder(CurrentFolder)) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      OnlineEntries.clear();
      // With Items empty, the next call deletes all thumbnails, so the old folder is gone before
      // the answer arrives.
      Items.clear();
      ArrangeImages(true);
      // The answer may come after the window has been destroyed; the guarded pointer is then null
      // and the reply is dropped.
      QPointer<TChromletLutManagerForm> self(this);
      BrowseStorageFolder(StorageFolderOf(CurrentFolder), host_.AccountEmail(), [self](const std::string& text) {
        if (self) self->StorageListReceived(text);
      });
      return false;
    }
    // The file masks and the comparison with the parent entry below both need the path to end in a
    // separator.
    if (!CurrentFolder.empty() && CurrentFolder.back() != u'/' && CurrentFolder.back() != u'\\') CurrentFolder += u'/';
    if (DirectoryExistsW(CurrentFolder)) {
      TWideStringList list;
      FindFilesW(CurrentFolder + UTF8ToWide(kLutMasks), list, true, false);
      Items.clear();
      for (int i = 0; i < list.Count(); ++i) Items.push_back(list.Get(i));
      // The parent folder can appear as the first entry; it is removed because going up has its
      // own button and keys.
      if (!Items.empty() && (Items[0] == CurrentFolder + u".." || Items[0] == CurrentFolder + u"../"))
        Items.erase(Items.begin());
      OnlineEntries.clear();
      if (!CameFrom.empty()) {
        // After going up, the folder just left is selected. The match is exact, so a path written
        // differently leaves nothing selected.
        const auto it = std::find(Items.begin(), Items.end(), CameFrom);
        SelectedIndex = it == Items.end() ? -1 : int32_t(it - Items.begin());
      }
      // The thumbnails are reused for the new files, so their old pictures, descriptions and tags
      // must be reset.
      ArrangeImages(true);
    }
    Timer1->start();
    UpdateSelectionBevels();
    if (SelectedIndex >= 0 && ThumbVisible(SelectedIndex)) PreviewsScrollBox->ensureWidgetVisible(Thumbs[SelectedIndex].Image);
  } catch (...) {
    // The exception may have come while Busy was raised; left at 1 it would block each later scan
    // and arrangement.
    Busy = 0;
    ShowMessageProc("Exception in ScanLuts");
  }
  return true;
}

// Brings Thumbs to the length of Items and gives the items that pass the filters consecutive
// places in the grid. With resetPictures the pictures are thrown away and rendered again; without
// it only places and visibility change. It does nothing while a scan holds Busy or before a usable
// thumbnail size is known.
void TChromletLutManagerForm::ArrangeImages(bool resetPictures) {
  if (Busy >= 1 || ThumbWidth <= 10 || PreviewsScrollBox == nullptr) return;
  const int32_t count = int32_t(Items.size());
  try {
    const std::string search = SearchText();
    const int32_t boxW = PreviewsScrollBox->width(), boxH = PreviewsScrollBox->height();
    Grid = ArrangeGrid(boxW, boxH, ThumbWidth, ThumbHeight);
    // Surplus widgets are deleted from the end; missing ones are created in the loop below, so
    // existing widgets are reused from folder to folder.
    while (int32_t(Thumbs.size()) > count) {
      delete Thumbs.back().Image;
      Thumbs.pop_back();
    }
    const TLutFilters filters = Filters();
    int32_t position = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (i >= int32_t(Thumbs.size())) {
        TThumb t;
        t.Image = new TKivImage(PreviewsContent);
        t.Image->setFocusPolicy(Qt::NoFocus);
        t.Image->SetBevel(1);
        t.Image->SetBackground(sharedBlack_);
        // The form -i - 1 gives index 0 a negative value too: 0 becomes -1 and 4 becomes -5. The
        // same formula turns the value back.
        t.Image->Tag = -i - 1;
        t.Image->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(t.Image, &QWidget::customContextMenuRequested, this, [this, img = t.Image](const QPoint& at) {
          // The index is read from the tag when the menu opens, not captured at creation, because
          // deletions shift it. The menu also works on thumbnails that still wait for their
          // picture.
          const int32_t idx = img->Tag >= 0 ? img->Tag : -img->Tag - 1;
          popupIndex_ = idx;
          const bool online = OnlineMode && idx < int32_t(OnlineEntries.size());
          Addtofavorites1->setVisible(online && OnlineEntries[idx].id >= 1 && !OnlineEntries[idx].favorite);
          Removefromfavorites1->setVisible(online && OnlineEntries[idx].id > 0 && OnlineEntries[idx].favorite);
          LutPopupMenu->popup(img->mapToGlobal(at));
        });
        t.Image->OnClick = [this](TKivImage* s) {
          // Clicks are ignored until the thumbnail has been rendered, as a negative tag is not an
          // index.
          if (s->Tag >= 0) ProcessImageClick(s->Tag);
        };
        t.Image->OnDblClick = [this](TKivImage* s) {
          if (s->Tag < 0) return;
          const int32_t idx = s->Tag;
          SelectedIndex = idx;
          // The kind of item is read before it is processed, because processing can change folder
          // or lists and make the index mean something else.
          const bool folder = IsFolderItem(Items[idx]);
          const bool onlineLut = OnlineMode && idx < int32_t(OnlineEntries.size()) && OnlineEntries[idx].id > 0;
          lastLoadedPreset_ = false;
          ProcessImageClick(idx);
          // A double click closes the window only after a load: online for an entry with a
          // positive id, on disk when the file was taken as a preset. Opening a folder, or loading
          // a file as an external LUT, leaves it open.
          if (!folder && (OnlineMode ? onlineLut : lastLoadedPreset_)) close();
        };
        t.Image->OnMouseEnter = [this](TKivImage* s) {
          // HoveredTag tells ThumbnailPaint which item gets the unprocessed picture; update asks
          // for the repaint that shows it.
          if (!s->Background().isNull()) HoveredTag = s->Tag;
          s->update();
        };
        t.Image->OnMouseLeave = [this](TKivImage* s) {
          HoveredTag = -1;
          s->update();
        };
        t.Image->OnPaint = [this](TKivImage* s, QPainter& p) { ThumbnailPaint(s, p); };
        Thumbs.push_back(t);
      }
      TThumb& t = Thumbs[i];
      if (resetPictures) {
        t.Image->SetBackground(sharedBlack_);
        t.Image->Tag = -i - 1;
        t.Description.clear();
        t.HasDescription = false;
        t.Image->setToolTip({});
      }
      t.Image->SetCaption(ItemCaption(Items[i]));
      t.Image->SetColor(BackgroundColor);
      const bool folder = IsFolderItem(Items[i]);
      // The whole path is put in upper case, not just the caption, so the text handed to the
      // visibility check also contains the folder names.
      const std::string upperName = QString::fromStdU16String(Items[i]).toUpper().toStdString();
      const bool visible = LutItemVisible(folder, upperName, search, t.HasDescription, t.Description, filters);
      if (visible) {
        const TThumbRect r = ThumbnailRect(Grid, position, ThumbWidth, ThumbHeight, 0);
        t.Image->setGeometry(r.Left, r.Top, r.Width, r.Height);
        // Position counts visible items only, and -1 marks a hidden one. If items 0 and 2 of three
        // pass, they get positions 0 and 1 and stand side by side.
        t.Position = position++;
        t.Image->show();
      } else {
        t.Position = -1;
        t.Image->hide();
      }
    }
    VisibleCount = position;
    // The content is at least as high as the viewport, so a short list still fills the box with
    // the background colour.
    PreviewsContent->resize(std::max(1, PreviewsScrollBox->viewport()->width()),
                            std::max(ScrollRange(Grid, VisibleCount), PreviewsScrollBox->viewport()->height()));
  } catch (...) {
    ShowMessageProc("Exception in ArrangeImages 0, ");
  }
}

// Renders one waiting thumbnail per tick and stops itself when the window is hidden, no thumbnails
// exist or none waits. Anything that creates new work must start the timer again.
void TChromletLutManagerForm::Timer1Timer() {
  try {
    if (!isVisible()) {
      Timer1->stop();
      return;
    }
    if (RescanNeeded && !ScanLuts()) return;
    const int32_t count = int32_t(Thumbs.size());
    if (count == 0) {
      Timer1->stop();
      return;
    }
    // The search begins at the items scrolled into view, so these get their pictures first. The
    // index is cut to the last item, since the grid can have empty places at its end.
    const int32_t start = std::min(TimerStartIndex(Grid, PreviewsScrollBox->verticalScrollBar()->value()), count - 1);
    int32_t found = -1;
    for (int32_t k = 0; k < count && found < 0; ++k) {
      // Wraps round the list: with 10 items and start 7 the order is 7, 8, 9, 0, 1 and so on.
      // Filtered-out items are passed over until they become visible.
      const int32_t i = (start + k) % count;
      if (Thumbs[i].Position >= 0 && Thumbs[i].Image->Tag < 0) found = i;
    }
    if (found < 0) {
      Timer1->stop();
      return;
    }
    // Returns with the timer still running, so the same item is tried again at the next tick once
    // fewer requests are open.
    if (OnlineMode && LiveHttpThreadCount.load() > 10) return;
    UpdatePreview(found);
  } catch (...) {
    ShowMessageProc("Exception in LutManager Timer");
  }
}

void TChromletLutManagerForm::UpdatePreview(int32_t index) {
  if (index < 0 || index >= int32_t(Thumbs.size()) || ReducedImage.Data == nullptr || Thumbs[index].Image->Tag >= 0) return;
  try {
    TKivImage* img = Thumbs[index].Image;
    // The item counts as rendered before the work starts. A file that fails to load is then not
    // tried again at each tick, and a request already sent is not sent twice.
    img->Tag = index;
    img->SetBevelColor(index == SelectedIndex ? kBevelSelected : kBevelOther);
    if (OnlineMode) {
      if (index >= int32_t(OnlineEntries.size())) return;
      const TOnlineLutRecord& e = OnlineEntries[index];
      if (e.id < kOnlineFolderIdLowest) return;
      QPointer<TChromletLutManagerForm> self(this);
      // Two answers are possible, a folder icon or a preview, each with its own handler. Both
      // arrive later, when the list may have changed or the window may be gone, hence the guarded
      // pointer.
      FetchStorageIcon(
          e.id, e.folder, host_.AccountEmail(),
          [self](const std::string& address, std::istream& reply) {
            if (self) self->StorageFolderIconReceived(address, reply);
          },
          [self](const std::string& address, std::istream& reply) {
            if (self) self->StoragePreviewReceived(address, reply);
          });
      return;
    }
    if (IsFolderItem(Items[index])) {
      UpdatePreviewLUT(index, Items[index], nullptr);
      return;
    }
    T3DLUTWithStatistics lut;
    TReportCollector quiet;  // an unreadable file gets the document icon, not a box
    const bool ok = lut.LoadFromFile(Items[index], false, nullptr, 0, false);
    // A file that could not be read is passed on as null, which gives it the document icon.
    UpdatePreviewLUT(index, Items[index], ok ? &lut : nullptr);
  } catch (...) {
    ShowMessageProc("Exception in UpdatePreview, " + std::to_string(index));
  }
}

// Puts the picture, tooltip and caption on one thumbnail. A null or empty LUT stands for a folder
// or an unreadable file and gets an icon and no description.
void TChromletLutManagerForm::UpdatePreviewLUT(int32_t index, const std::u16string& name, T3DLUTWithStatistics* lut) {
  if (index < 0 || index >= int32_t(Thumbs.size())) return;
  TThumb& t = Thumbs[index];
  // The step is part of the error message: 1 is the rendering, 2 the tooltip, 3 the icon and 4 the
  // caption. "3 17" means the icon of item 17 failed.
  int step = 1;
  try {
    if (lut != nullptr && !IsLutEmpty(lut)) {
      TImage32 out;
      out.Init();
      out.Realloc(ReducedImage.Width, ReducedImage.Height);
      lut->ProcessImage(ReducedImage, out, false);
      // The result is made fully opaque, whatever alpha the processing left.
      out.SetAlpha(255);
      QImage picture(out.Width, out.Height, QImage::Format_RGB32);
      Image32CopyTo(out, picture);
      out.Dispose();
      t.Image->SetBackground(picture);
      // The tags must be computed before the description, which is built from the LUT and later
      // used by the filters.
      lut->Calctags();
      t.Description = LutDescription(*lut);
      t.HasDescription = true;
      // The item has a description from now on, so the filters may judge it differently; it can
      // vanish from the grid right after being rendered.
      if (FilterLUTsGlyphSwitch->isChecked()) ArrangeImages(false);
    } else {
      t.Description.clear();
      t.HasDescription = false;
    }
    step = 2;
    t.Image->setToolTip(Q(t.Description));
    step = 3;
    if (lut == nullptr || IsLutEmpty(lut)) {
      QImage back(ThumbWidth, ThumbHeight, QImage::Format_RGB32);
      back.fill(ColorToQColor(BackgroundColor));
      QPainter p(&back);
      const QImage& icon = IsFolderItem(name) ? FolderImage : DocumentImage;
      // Centres the icon in the area above the lowest 4 pixels. On a 160 by 120 thumbnail the 96
      // by 72 folder lands at x = 32 and y = 58 - 36 = 22.
      p.drawImage((ThumbWidth - icon.width()) / 2, (ThumbHeight - 4) / 2 - icon.height() / 2, icon);
      p.end();
      t.Image->SetBackground(back);
    }
    step = 4;
    t.Image->SetCaption(ItemCaption(name));
    t.Image->update();
  } catch (...) {
    ShowMessageProc("Exception in UpdatePreviewLUT " + std::to_string(step) + " " + std::to_string(index));
  }
}

void TChromletLutManagerForm::ThumbnailPaint(TKivImage* sender, QPainter& canvas) {
  const int32_t index = sender->Tag;
  if (index < 0 || index >= int32_t(Items.size())) return;
  // Draws the unprocessed picture over the LUT's version while the pointer rests on a local file,
  // which gives a quick before and after. Folders and online items are left alone.
  if (index == HoveredTag && !IsFolderItem(Items[index]) && !OnlineMode && !HoverBitmap.isNull())
    canvas.drawImage(sender->Bevel(), sender->Bevel(), HoverBitmap);
  if (OnlineMode && index < int32_t(OnlineEntries.size()) && OnlineEntries[index].favorite)
    canvas.drawImage(sender->width() - 35, 3, FavoriteIconImage);
}

void TChromletLutManagerForm::UpdateSelectionBevels() {
  // A waiting thumbnail keeps the plain colour even when selected; UpdatePreview sets the
  // selection colour when it renders the item.
  for (int32_t i = 0; i < int32_t(Thumbs.size()); ++i)
    Thumbs[i].Image->SetBevelColor(i == SelectedIndex && Thumbs[i].Image->Tag >= 0 ? kBevelSelected : kBevelOther);
}

// Handles a click or Enter: a folder is opened, a file is loaded. Online entries that stand for an
// error or carry an address are dealt with first and never reach the loading part.
void TChromletLutManagerForm::ProcessImageClick(int32_t index) {
  if (index < 0 || index >= int32_t(Items.size())) return;
  if (host_.DebugMode()) DebugLogAdd("LutMan.ProcessImageClick start");
  if (OnlineMode && index < int32_t(OnlineEntries.size())) {
    try {
      const TOnlineLutRecord& e = OnlineEntries[index];
      if (host_.DebugMode()) DebugLogAdd("LutMan.ProcessImageClick online, " + e.url);
      if (e.id == kOnlineErrorEntryId) {
        const std::u16string folder = RequestedFolder;
        // Clicking the error entry asks for the same folder again. The request must be cleared
        // first, or SetFolder would see no change and return.
        RequestedFolder.clear();
        SetFolder(folder);
        return;
      }
      if (!e.url.empty()) {
        // Only a web address is passed to the system; an entry with other text in its address does
        // nothing when clicked.
        if (IsWebAddress(e.url)) ShellOpen(e.url);
        return;
      }
    } catch (...) {
      ShowMessageProc("Exception in ProcessImageClick online");
      return;
    }
  }
  try {
    SelectedIndex = index;
    UpdateSelectionBevels();
    if (IsFolderItem(Items[index])) {
      if (OnlineMode && index < int32_t(OnlineEntries.size()))
        SetFolder(u"online:" + UTF8ToWide(OnlineEntries[index].folder));
      else
        SetFolder(Items[index]);
    } else {
      // Shift loads the file as an external LUT, and Alt keeps the present settings when an
      // external LUT is loaded.
      LoadLUT(index, ShiftHeld(), AltHeld());
    }
    // Focus returns to the grid, so the arrow keys go on from the clicked item.
    PreviewsScrollBox->setFocus();
  } catch (...) {
    ShowMessageProc("Exception in ProcessImageClick");
  }
}

// First tries the item as a preset, unless an external LUT was asked for, and otherwise or on
// failure loads it as an external LUT. The result is true only for a loaded preset, so false does
// not mean that nothing was loaded. Folders are refused.
bool TChromletLutManagerForm::LoadLUT(int32_t index, bool asExternalLut, bool keepPreset) {
  if (index < 0 || index >= int32_t(Items.size()) || IsFolderItem(Items[index])) return false;
  bool loaded = false;
  try {
    if (OnlineMode) {
      if (index >= int32_t(OnlineEntries.size())) return false;
      // Taken as a copy, so the entry stays valid whatever the host calls below do to the list.
      const TOnlineLutRecord e = OnlineEntries[index];
      if (e.id <= 0 || !e.url.empty()) return false;
      QApplication::setOverrideCursor(Qt::WaitCursor);
      std::unique_ptr<std::stringstream> stream =
          asExternalLut ? DownloadStorageLut(e.id, host_.AccountEmail()) : DownloadStoragePreset(e.id, host_.AccountEmail());
      // A failed download gives no stream; nothing in the host is changed then, and only the
      // cursor is restored.
      if (stream) {
        stream->seekg(0);
        if (!asExternalLut) {
          loaded = host_.LoadPresetFromStream(*stream, e.lutname);
          if (loaded) host_.SetWorkingAndPresetName(e.lutname);
        }
        if (!loaded) {
          if (!keepPreset) host_.NewPreset();
          // The attempt to read a preset may have left the stream at its end or in a failed state.
          // The state must be cleared before seeking, since seekg does nothing on a failed stream.
          stream->clear();
          stream->seekg(0);
          host_.LoadExternalLutFromStream(*stream, UTF8ToWide(e.lutname + ".chs"));
          host_.PageChanged();
        }
        CurrentOnlineLutId = e.id;
        // Both ways of loading end in one undo step that carries the LUT's name.
        host_.AddUndoStep(_("Load preset from ") + e.lutname);
      }
      QApplication::restoreOverrideCursor();
      return loaded;
    }
    const std::u16string& file = Items[index];
    if (host_.LoadLutsAsPresets() && !asExternalLut) {
      loaded = host_.LoadPresetFile(file);
      if (loaded) host_.AddRecentPreset(file);
    }
    if (!loaded) {
      // Without keepPreset the old settings are dropped before the LUT is attached, so the picture
      // shows the LUT alone. The order matters, as a new preset made afterwards would take the
      // LUT's place.
      if (!keepPreset) host_.NewPreset();
      host_.LoadExternalLut(file);
      host_.PageChanged();
    }
  } catch (...) {
    ShowMessageProc("Exception in LoadLUT");
  }
  // Tells the double-click handler whether a local file was taken as a preset, and so whether the
  // window may close.
  lastLoadedPreset_ = loaded;
  return loaded;
}

// Deletes the file or online entry and then removes it from each parallel list, which avoids a
// rescan and keeps the pictures already rendered. On failure the lists stay as they are. The
// parameter notify silences the messages for callers that delete as part of another action.
void TChromletLutManagerForm::DeleteLUT(int32_t index, bool notify) {
  if (index < 0 || index >= int32_t(Items.size())) return;
  try {
    const std::string name = WideToUTF8(Items[index]);
    bool ok = false;
    if (OnlineMode) {
      if (index < int32_t(OnlineEntries.size())) ok = DeleteStorageLut(OnlineEntries[index].id, host_.AccountEmail());
    } else {
      ok = DeleteToRecycleBin(name, true);
    }
    if (ok) {
      delete Thumbs[index].Image;
      Thumbs.erase(Thumbs.begin() + index);
      Items.erase(Items.begin() + index);
      for (size_t i = size_t(index); i < Thumbs.size(); ++i) {
        int32_t& tag = Thumbs[i].Image->Tag;
        // Items behind the deleted one move down by one, in both forms of the tag: rendered 5
        // becomes 4, and waiting -6, which also means 5, becomes -5, which means 4.
        tag = tag < 0 ? tag + 1 : tag - 1;
      }
      if (index < int32_t(OnlineEntries.size())) OnlineEntries.erase(OnlineEntries.begin() + index);
      // The selection stays on the same file: it is cleared if that file was deleted and moves
      // down by one if it stood behind it.
      if (SelectedIndex == index) SelectedIndex = -1;
      else if (SelectedIndex > index) --SelectedIndex;
      if (notify) host_.ShowNotification(_("LUT ") + "\"" + name + "\"" + _(" deleted"));
    } else if (notify) {
      host_.ShowNotification(_("Failed to delete ") + "\"" + name + "\"");
    }
    ArrangeImages(false);
  } catch (...) {
    ShowMessageProc("Exception in DeleteLUT");
  }
}

void TChromletLutManagerForm::MoveSelection(int32_t steps) {
  std::vector<bool> visible(Thumbs.size());
  // Items hidden by the filters are marked, so that the steps can be counted over what the user
  // sees.
  for (size_t i = 0; i < Thumbs.size(); ++i) visible[i] = Thumbs[i].Position >= 0;
  SelectAndLoad(MoveSelectionTarget(visible, SelectedIndex, steps));
}

void TChromletLutManagerForm::SelectAndLoad(int32_t index) {
  if (Thumbs.empty()) return;
  // Steps past either end stop at the first or last item. Reaching the item already selected
  // returns below without loading it again.
  index = std::clamp(index, 0, int32_t(Thumbs.size()) - 1);
  if (index == SelectedIndex) return;
  SelectedIndex = index;
  // Moving with the keys loads each item at once, as a preset where possible and with a fresh
  // preset otherwise. A folder is only selected here; Enter opens it.
  LoadLUT(index, false, false);
  if (ThumbVisible(index)) PreviewsScrollBox->ensureWidgetVisible(Thumbs[index].Image, 0, 0);
  UpdateSelectionBevels();
}

void TChromletLutManagerForm::Zoom(bool in) {
  MaxThumbWidth = ZoomThumbnailSize(MaxThumbWidth, in);
  MaxThumbHeight = ZoomThumbnailSize(MaxThumbHeight, in);
  // The width is stored as the one size preference; showEvent applies it to both directions.
  host_.SetThumbnailSizePreference(MaxThumbWidth);
  // The reduced picture has to be made again in the new size first, because ArrangeImages lays the
  // grid out from the thumbnail size computed there.
  SetImage(host_.WorkingImage());
  ArrangeImages(true);
}

void TChromletLutManagerForm::FolderUpGlyphSwitchClick() {
  const std::u16string request = FolderUpRequest(CurrentFolder);
  // An empty request means there is nowhere to go up to, and the folder stays.
  if (!request.empty()) SetFolder(request);
}

void TChromletLutManagerForm::FavoriteFolderGlyphSwitchClick() {
  // Ctrl picks the second favourite folder, both for setting it with Shift and for opening it.
  const int which = IsCtrlDown() ? 1 : 0;
  if (ShiftHeld()) {
    if (AskOkCancel(this, Tr("Are you sure you want to set ") + Q(CurrentFolder) + Tr(" as favorite 3DLUT folder?")))
      host_.SetFavoriteFolder(which, CurrentFolder);
    return;
  }
  if (host_.FavoriteFolder(0).empty()) {
    ShowMessageProc(_("Favorite 3DLUT folder is not set yet. Please set it with shift-clicking favorite button or in the "
                      "preferences window."));
    return;
  }
  SetFolder(host_.FavoriteFolder(which));
}

void TChromletLutManagerForm::MenuLookManagerExploreClick() {
  const int32_t i = PopupIndex();
  if (i < 0) return;
  SelectedIndex = i;
  UpdateSelectionBevels();
  const std::string path = WideToUTF8(Items[i]);
  if (!ShowInFileManager || !ShowInFileManager(path)) ShowMessageProc("Can't execute xdg-open " + path);
}

void TChromletLutManagerForm::Updatewithcurrentsettings1Click() {
  const int32_t i = PopupIndex();
  if (i < 0 || IsFolderItem(Items[i])) return;
  const QString text = Tr("Are you sure you want to overwrite ") + "\"" + Q(Items[i]) + "\"" + Tr(" as with your current LUT?");
  if (!AskOkCancel(this, text)) return;
  if (OnlineMode) {
    if (i >= int32_t(OnlineEntries.size()) || host_.LoadSave() == nullptr) return;
    const TOnlineLutRecord entry = OnlineEntries[i];
    if (LUTSubmitOnline(*host_.LoadSave(), &entry)) {
      // The update is sent as a new submission, so the old entry is deleted quietly once that has
      // succeeded, and the rescan shows the new one. If the submission fails, the old entry stays.
      DeleteLUT(i, false);
      RequestRescan();
    }
    return;
  }
  if (host_.ExportLut(Items[i])) {
    // UpdatePreview skips items whose tag is not negative, so the item must be marked as waiting
    // before it can show the newly written file.
    Thumbs[i].Image->Tag = -i - 1;
    UpdatePreview(i);
  }
}

int32_t TChromletLutManagerForm::PopupIndex() const {
  // The index was stored when the menu opened, and the list can shrink while the menu is up; a
  // value out of range becomes -1, which the callers treat as nothing to do.
  return popupIndex_ >= 0 && popupIndex_ < int32_t(Items.size()) ? popupIndex_ : -1;
}

void TChromletLutManagerForm::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const bool keypad = e->modifiers() & Qt::KeypadModifier;
  const int32_t count = int32_t(Thumbs.size());
  if (ctrl && keypad && e->key() == Qt::Key_Plus) return Zoom(true);
  if (ctrl && keypad && e->key() == Qt::Key_Minus) return Zoom(false);
  // The Ctrl combinations with Up and Down must be tested before the general Ctrl case below,
  // which passes other combinations to the base class.
  if (e->key() == Qt::Key_Backspace || (ctrl && e->key() == Qt::Key_Up)) return FolderUpGlyphSwitchClick();
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || (ctrl && e->key() == Qt::Key_Down)) {
    // Enter does nothing while the selected item is hidden by the filters, so no unseen file gets
    // loaded.
    if (ThumbVisible(SelectedIndex)) ProcessImageClick(SelectedIndex);
    return;
  }
  if (ctrl) return QWidget::keyPressEvent(e);
  switch (e->key()) {
    // One step more than there are items reaches the end from any position, even with nothing
    // selected.
    case Qt::Key_Home: return MoveSelection(-count - 1);
    case Qt::Key_End: return MoveSelection(count + 1);
    // A page is the visible grid: with 5 columns and 4 rows the selection moves by 20 items. Up
    // and Down move by one row, which is 5 items here.
    case Qt::Key_PageUp: return MoveSelection(-Grid.Columns * Grid.Rows);
    case Qt::Key_PageDown: return MoveSelection(Grid.Columns * Grid.Rows);
    case Qt::Key_Left: return MoveSelection(-1);
    case Qt::Key_Right: return MoveSelection(1);
    case Qt::Key_Up: return MoveSelection(-Grid.Columns);
    case Qt::Key_Down: return MoveSelection(Grid.Columns);
    default: QWidget::keyPressEvent(e);
  }
}

}  // namespace chromlet
