// Gallery page 27: the skin's switches, sliders, label boxes, labelled sliders and panels in
// every state, the four palettes side by side, and Qt's own widgets under the skin.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivPanel.h"
#include "components/gui/LabelBox.h"
#include "components/gui/StyleGUI.h"
#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "tests/components/gallery/Gallery.h"

namespace chromlet::gallery {

namespace {

// Vertical step between rows in the switch and bar panels. A switch is 25 pixels high by default,
// which leaves 6 between rows.
constexpr int kRowHeight = 31;

// The parent owns the label, so callers may drop the returned pointer. The height is fixed at 18
// pixels; a heading differs only in being bold and 13 pixels rather than 11.
QLabel* Label(QWidget* parent, const QString& text, int x, int y, int w, bool heading = false) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, w, 18);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(heading ? 13 : 11);
  f.setBold(heading);
  label->setFont(f);
  return label;
}

TKivPanel* Panel(QWidget* parent, const QString& name, int x, int y, int w, int h) {
  auto* panel = new TKivPanel(parent);
  panel->setObjectName(name);
  panel->setGeometry(x, y, w, h);
  return panel;
}

// Converted from art once, on the first call, and then shared by reference. The result goes in
// where a caption is expected, and its leading '#' sets it apart from the plain text captions on
// this page.
const std::string& EyeIcon() {
  static const std::string icon = HexFromArt({
      "                ",
      "                ",
      "                ",
      "     .+###+.    ",
      "   .##+...+##.  ",
      "  +#+  .#.  +#+ ",
      " .##  +###+  ##.",
      " ##.  #####  .##",
      " .##  +###+  ##.",
      "  +#+  .#.  +#+ ",
      "   .##+...+##.  ",
      "     .+###+.    ",
      "                ",
      "                ",
      "                ",
      "                ",
  });
  return icon;
}

// Made the same way as the eye: a curve rising between a vertical and a horizontal axis. Each row
// of art must stay 16 characters wide, or its pixels shift or fall off the right edge.
const std::string& CurveIcon() {
  static const std::string icon = HexFromArt({
      "                ",
      " #            .#",
      " #           .# ",
      " #          +#. ",
      " #        .##.  ",
      " #      .+#+    ",
      " #    .+#+.     ",
      " #   +#+.       ",
      " #  +#.         ",
      " # +#.          ",
      " #.#.           ",
      " ##.            ",
      " ############## ",
      "                ",
      "                ",
      "                ",
  });
  return icon;
}

// Creates a switch owned by its parent. The caption serves three purposes: it is the face of the
// switch, its tooltip and, for a selector, the source of the number of modes, so the count follows
// the caption when fields are added or removed. For picture switches the tooltip is therefore the
// hex text.
TGlyphSwitch* Switch(QWidget* parent, const std::string& name, const std::string& caption, TSwitchKind kind, int x,
                     int y, int w = 75, int h = 25) {
  auto* sw = new TGlyphSwitch(parent);
  sw->setObjectName(QString::fromStdString(name));
  sw->SetKind(kind);
  sw->setGeometry(x, y, w, h);
  sw->SetCaption(UTF8ToWide(caption));
  sw->setToolTip(QString::fromStdString(caption));
  if (kind == TSwitchKind::skSelector) sw->SelectorModesCount = CountSemicolonFields(caption);
  return sw;
}

// Only leaves a note on the widget; nothing changes until ApplyStates reads it. That function acts
// on "hover" and "pressed", and any other word has no effect there.
void Mark(QWidget* w, const char* state) { w->setProperty("galleryState", QString::fromLatin1(state)); }
// GrabPage reads this one, so the focus samples show their focus in a grabbed picture and not in a
// window that is merely left open.
void MarkFocus(QWidget* w) { w->setProperty("galleryFocus", true); }

// One row of a kind in the six states: off, on, hover, pressed, disabled, focus.
void SwitchRow(QWidget* panel, int y, const QString& title, const std::string& base, const std::string& caption,
               TSwitchKind kind) {
  Label(panel, title, 10, y + 4, 110);
  const bool selector = kind == TSwitchKind::skSelector;
  // Columns are 80 pixels apart from x = 125, which leaves 5 between switches of the default 75.
  // The column number is also the last digit of the object name, such as Tumbler0 to Tumbler5.
  for (int c = 0; c < 6; ++c) {
    auto* sw = Switch(panel, base + std::to_string(c), caption, kind, 125 + c * 80, y);
    if (selector) {
      // A selector has positions instead of on and off: the first three columns show 0, 1 and 2,
      // and the pressed, disabled and focus columns all show 1. The caption needs at least three
      // fields for this.
      sw->SetSelectorPositionSilent(c < 3 ? c : 1);
    } else if (c == 1) {
      // Only the "on" column is switched on; the other columns keep the state the switch was
      // created with.
      sw->SetStateSilent(true);
    }
    // Hover and pressed are deferred to ApplyStates, while disabling takes effect here, during the
    // build.
    if (c == 2) Mark(sw, "hover");
    if (c == 3) Mark(sw, "pressed");
    if (c == 4) sw->setEnabled(false);
    if (c == 5) MarkFocus(sw);
  }
}

// The position is set against the range the bar is created with, so a caller wanting another range
// changes it afterwards, as the "Min = Max" row does. The tooltip shows the object name, since a
// bar has no caption to repeat.
TGlyphScrollBar* Bar(QWidget* parent, const std::string& name, int x, int y, int position, int w = 216, int h = 17) {
  auto* bar = new TGlyphScrollBar(parent);
  bar->setObjectName(QString::fromStdString(name));
  bar->setGeometry(x, y, w, h);
  bar->SetPosition(position);
  bar->setToolTip(QString::fromStdString(name));
  return bar;
}

TGlyphScrollBarWithCaption* Slider(QWidget* parent, const std::string& name, const std::string& caption, int x, int y,
                                   int w, int min, int max, int value) {
  auto* s = new TGlyphScrollBarWithCaption(parent);
  s->setObjectName(QString::fromStdString(name));
  s->setGeometry(x, y, w, 17);
  // Both limits go in before the value, so a value such as 6500 in 2000 to 10000 is set with its
  // own range already in place.
  s->SetMin(min);
  s->SetMax(max);
  s->SetValue(value);
  s->SetCaption(UTF8ToWide(caption));
  s->setToolTip(QString::fromStdString(caption));
  return s;
}

// The height is fixed at 18 pixels, so a caller that needs more, such as the two-line sample,
// resizes the box afterwards.
TLabelBox* Box(QWidget* parent, const std::string& name, const std::string& caption, int x, int y, int w) {
  auto* box = new TLabelBox(parent);
  box->setObjectName(QString::fromStdString(name));
  box->setGeometry(x, y, w, 18);
  box->SetCaption(UTF8ToWide(caption));
  box->SetTabStop(true);
  box->setToolTip(QString::fromStdString(caption));
  return box;
}

// A small form with a skin of its own, holding one sample of the main controls. Style names go
// into the object names, so the same control can be told apart in the four blocks.
void PaletteBlock(QWidget* page, TStyleType style, int x, int y) {
  auto* block = new QWidget(page);
  block->setObjectName(QString::fromLatin1(StyleTypeName(style)));
  block->setGeometry(x, y, 300, 172);
  // The skin is a child of the block and not of the page, which ties it to this part of the widget
  // tree. The window's constructor later finds it by searching its children for skins.
  auto* skin = new TStyleGui(block);
  skin->hide();
  Label(block, QString::fromLatin1(StyleTypeName(style)), 8, 4, 150, true);
  auto* panel = Panel(block, QStringLiteral("Panel_%1").arg(StyleTypeName(style)), 6, 26, 288, 140);
  // Switches stand 80 pixels apart, at x = 10, 90 and 170, in two rows. The picture switch alone
  // is narrower, 32 pixels instead of 75.
  Switch(panel, std::string("PalOff_") + StyleTypeName(style), "Off", TSwitchKind::skTumbler, 10, 10);
  Switch(panel, std::string("PalOn_") + StyleTypeName(style), "On", TSwitchKind::skTumbler, 90, 10)->SetStateSilent(true);
  Switch(panel, std::string("PalButton_") + StyleTypeName(style), "Reset", TSwitchKind::skButton, 170, 10);
  Switch(panel, std::string("PalSel_") + StyleTypeName(style), "Lab;LCh;HSP", TSwitchKind::skSelector, 10, 42)
      ->SetSelectorPositionSilent(1);
  Switch(panel, std::string("PalGlow_") + StyleTypeName(style), "Glow", TSwitchKind::skTumblerWithoutButton, 90, 42)
      ->SetStateSilent(true);
  Switch(panel, std::string("PalIcon_") + StyleTypeName(style), EyeIcon(), TSwitchKind::skTumbler, 170, 42, 32, 25);
  // The slider ends at 10 + 268 = 278, and so does the scroll bar below it at 140 + 138, which
  // leaves the panel's 10 pixel margin on the right.
  auto* slider = Slider(panel, std::string("PalSlider_") + StyleTypeName(style), "Saturation", 10, 78, 268, -100, 100, 35);
  slider->SetGradientColors(0x808080, 0x2020E0);
  Box(panel, std::string("PalBox_") + StyleTypeName(style), "Label box 42", 10, 104, 120);
  Bar(panel, std::string("PalBar_") + StyleTypeName(style), 140, 104, 70, 138, 17);
  // Applied last, when all the block's controls exist. The window applies the form's black style
  // after the pages are built and then sets this style again from what the skin remembers, so the
  // choice made here has to stay stored in the skin.
  skin->SetStyleType(style);
}

void BuildPage27(QWidget* page) {
  // The window takes its size from the largest page, so this must be set by the time the builder
  // returns. Everything below is placed by hand inside these 1490 × 1000 pixels.
  page->resize(1490, 1000);
  int y = 8;

  // Glyph switches: six states of every kind and caption form.
  Label(page, QStringLiteral("Glyph switches"), 12, y, 300, true);
  // Room for 12 rows: 32 + 12 × 31 = 404 pixels. The last row starts at 28 + 11 × 31 = 369 and its
  // switches end at 394. A further row needs the 12 raised here and in the slider position below,
  // which is derived from it.
  auto* switches = Panel(page, QStringLiteral("SwitchPanel"), 10, y + 20, 610, 32 + 12 * kRowHeight);
  static const char* kColumns[6] = {"off", "on", "hover", "pressed", "disabled", "focus"};
  // The column titles repeat the 125 and 80 used in SwitchRow, plus 4 pixels of indent. A change
  // to one has to be made in the other, or titles and switches drift apart.
  for (int c = 0; c < 6; ++c) Label(switches, QString::fromLatin1(kColumns[c]), 125 + c * 80 + 4, 8, 72);
  int ry = 28;
  SwitchRow(switches, ry, QStringLiteral("Tumbler"), "Tumbler", "Grid", TSwitchKind::skTumbler);
  // Each call moves ry down before using it, so rows can be reordered freely as long as the first
  // one takes ry unchanged.
  SwitchRow(switches, ry += kRowHeight, QStringLiteral("Button"), "Button", "Reset", TSwitchKind::skButton);
  SwitchRow(switches, ry += kRowHeight, QStringLiteral("Indicator"), "Indicator", "Clip", TSwitchKind::skIndicator);
  SwitchRow(switches, ry += kRowHeight, QStringLiteral("Without button"), "Plain", "Glow", TSwitchKind::skTumblerWithoutButton);
  // Three fields, one for each of the positions 0, 1 and 2 that the first three columns show.
  SwitchRow(switches, ry += kRowHeight, QStringLiteral("Selector 0, 1, 2"), "Selector", "Lab;LCh;HSP", TSwitchKind::skSelector);
  SwitchRow(switches, ry += kRowHeight, QStringLiteral("Picture #"), "Icon", EyeIcon(), TSwitchKind::skTumbler);
  SwitchRow(switches, ry += kRowHeight, QStringLiteral("Picture button"), "IconButton", CurveIcon(), TSwitchKind::skButton);
  SwitchRow(switches, ry += kRowHeight, QStringLiteral("Cross X"), "Cross", "X", TSwitchKind::skButton);
  SwitchRow(switches, ry += kRowHeight, QStringLiteral("Sub-tools >"), "SubTools", ">Tools", TSwitchKind::skTumbler);
  SwitchRow(switches, ry += kRowHeight, QStringLiteral("Empty caption"), "Empty", "", TSwitchKind::skTumbler);
  SwitchRow(switches, ry += kRowHeight, QStringLiteral("Long caption"), "Long", "Highlights and shadows", TSwitchKind::skTumbler);
  SwitchRow(switches, ry += kRowHeight, QStringLiteral("Cut at ~"), "Tilde", "Curves~ (hidden part)", TSwitchKind::skTumbler);

  // Glyph scroll bars.
  const int bx = 632;
  Label(page, QStringLiteral("Glyph scroll bars"), bx + 2, y, 300, true);
  // As high as the switch panel beside it: the ten bars take a row each, and the vertical pair
  // uses the remaining two.
  auto* bars = Panel(page, QStringLiteral("BarPanel"), bx, y + 20, 360, 32 + 12 * kRowHeight);
  // One row of the table below. An empty state means that no event is sent; the name also picks
  // out the rows that need extra setup in the loop.
  struct TBarRow { const char* title; const char* name; int position; const char* state; };
  static const TBarRow kBars[] = {
      {"default", "BarDefault", 30, ""},    {"gradient rail", "BarGradient", 60, ""}, {"hover", "BarHover", 45, "hover"},
      {"dragging", "BarDragging", 50, "pressed"}, {"focus", "BarFocus", 40, ""},   {"disabled", "BarDisabled", 40, ""},
      {"at Min", "BarMin", 0, ""},          {"at Max", "BarMax", 100, ""},       {"Min = Max", "BarEmpty", 0, ""},
      {"Reverse", "BarReverse", 30, ""},
  };
  ry = 28;
  for (const TBarRow& row : kBars) {
    Label(bars, QString::fromLatin1(row.title), 10, ry - 1, 100);
    auto* bar = Bar(bars, row.name, 110, ry, row.position);
    // The names are plain character pointers, so one side is made a std::string to compare the
    // text and not the addresses.
    if (std::string(row.name) == "BarGradient") {
      bar->GradientColor1 = 0x0000C0;
      bar->GradientColor2 = 0xC0C000;
    }
    if (std::string(row.name) == "BarFocus") MarkFocus(bar);
    if (std::string(row.name) == "BarDisabled") bar->setEnabled(false);
    // Done after Bar has set position 0, so the range closes onto the position the bar already
    // has.
    if (std::string(row.name) == "BarEmpty") bar->SetMax(0);
    if (std::string(row.name) == "BarReverse") bar->Reverse = true;
    if (*row.state) {
      Mark(bar, row.state);
      // The press lands on the thumb, where a drag starts.
      const TGlyphScrollBarRects r = bar->GetRects();
      // The point is in the bar's own coordinates: the middle of the thumb across, and 8 as the
      // middle of a bar 17 pixels high. Without it ApplyStates would aim at the centre of the
      // whole bar, which need not be on the thumb.
      bar->setProperty("galleryPoint", QPointF((r.Thumb.Left + r.Thumb.Right) / 2.0, 8.0));
    }
    ry += kRowHeight;
  }
  Label(bars, QStringLiteral("vertical"), 10, ry + 2, 100);
  auto* vertical = new TGlyphScrollBar(bars);
  vertical->setObjectName(QStringLiteral("BarVertical"));
  vertical->SetKind(TScrollBarKind::sbVertical);
  // After ten rows ry is 28 + 310 = 338, so the two vertical bars run from 332 to 392 and stay
  // inside the 404 pixel panel. The kind is set first, so size and position are given to a bar
  // that is already vertical.
  vertical->setGeometry(110, ry - 6, 17, 60);
  vertical->SetPosition(25);
  auto* verticalFocus = new TGlyphScrollBar(bars);
  verticalFocus->setObjectName(QStringLiteral("BarVerticalFocus"));
  verticalFocus->SetKind(TScrollBarKind::sbVertical);
  verticalFocus->setGeometry(140, ry - 6, 17, 60);
  verticalFocus->SetPosition(75);
  MarkFocus(verticalFocus);

  // Label boxes.
  const int lx = 1004;
  Label(page, QStringLiteral("Label boxes"), lx + 2, y, 300, true);
  // The right edge is 1004 + 476 = 1480, leaving the same 10 pixel margin as on the left of the
  // page.
  auto* boxes = Panel(page, QStringLiteral("BoxPanel"), lx, y + 20, 476, 196);
  ry = 12;
  Label(boxes, QStringLiteral("default"), 10, ry, 100);
  Box(boxes, "BoxDefault", "Contrast 40", 110, ry, 150);
  // From here on the title's call moves ry down by 26 and the box after it uses the new value, so
  // a title must come before its box.
  Label(boxes, QStringLiteral("locked, hint"), 10, ry += 26, 100);
  auto* locked = Box(boxes, "BoxLocked", "Locked 17", 110, ry, 150);
  locked->Locked = true;
  locked->Hint = u"A locked box only shows its hint";
  Label(boxes, QStringLiteral("focus"), 10, ry += 26, 100);
  MarkFocus(Box(boxes, "BoxFocus", "Focused 55", 110, ry, 150));
  Label(boxes, QStringLiteral("disabled"), 10, ry += 26, 100);
  Box(boxes, "BoxDisabled", "Disabled 12", 110, ry, 150)->setEnabled(false);
  Label(boxes, QStringLiteral("left, right"), 10, ry += 26, 100);
  Box(boxes, "BoxLeft", "Left", 110, ry, 150)->SetAlignment(TAlignment::taLeftJustify);
  // Shares the row with the left-aligned box: 110 + 150 + a gap of 10 gives 270.
  Box(boxes, "BoxRight", "Right", 270, ry, 150)->SetAlignment(TAlignment::taRightJustify);
  Label(boxes, QStringLiteral("long caption"), 10, ry += 26, 100);
  Box(boxes, "BoxLong", "A caption far longer than the box can hold", 110, ry, 150);
  Label(boxes, QStringLiteral("two lines"), 10, ry += 26, 100);
  // The seventh row is at 12 + 6 × 26 = 168. Starting 4 pixels higher and growing to 30, the box
  // ends at 194, just inside the panel's 196.
  auto* twoLines = Box(boxes, "BoxLines", "Line one\nLine two", 110, ry - 4, 150);
  twoLines->resize(150, 30);

  // Labelled sliders.
  const int sy = y + 20 + 32 + 12 * kRowHeight + 34;
  Label(page, QStringLiteral("Labelled sliders"), 12, sy - 22, 300, true);
  // Eleven rows of 27 pixels with 10 above and below. The palettes' position repeats the same sum,
  // so a new row has to be counted in both places.
  auto* sliders = Panel(page, QStringLiteral("SliderPanel"), 10, sy, 476, 20 + 11 * 27);
  ry = 10;
  // Draws the row's title, returns its y for the slider and moves on to the next row. It captures
  // ry by reference, so it must be called exactly once for each slider.
  auto row = [&](const char* title) {
    Label(sliders, QString::fromLatin1(title), 10, ry, 100);
    const int at = ry;
    ry += 27;
    return at;
  };
  Slider(sliders, "SliderDefault", "Exposure", 110, row("default"), 250, 0, 100, 40);
  auto* scaled = Slider(sliders, "SliderScaled", "Hue shift", 110, row("scale 0.01, unit"), 250, -1000, 1000, 250);
  // The slider keeps whole numbers and the scale is a factor on them: 250 stands for 2.5, and the
  // range of -1000 to 1000 for -10 to 10.
  scaled->SetValueScale(0.01f);
  scaled->SetUnitsStr("\xC2\xB0");
  Slider(sliders, "SliderMin", "Black level", 110, row("at Min"), 250, -100, 100, -100);
  Slider(sliders, "SliderMax", "White level", 110, row("at Max"), 250, -100, 100, 100);
  Slider(sliders, "SliderWide", "Temperature", 110, row("Max 10000, 251"), 251, 2000, 10000, 6500);
  Slider(sliders, "SliderLong", "Highlight compression strength", 110, row("long caption"), 250, 0, 100, 70);
  auto* gradient = Slider(sliders, "SliderGradient", "Saturation", 110, row("gradient"), 250, -100, 100, 20);
  gradient->SetGradientColors(0x808080, 0x2020E0);
  Slider(sliders, "SliderNarrow", "Narrow", 110, row("too narrow: no bar"), 120, 0, 100, 50);
  Slider(sliders, "SliderDisabled", "Disabled", 110, row("disabled"), 250, 0, 100, 60)->setEnabled(false);
  MarkFocus(Slider(sliders, "SliderFocus", "Focused", 110, row("focus"), 250, 0, 100, 25));
  auto* editing = Slider(sliders, "SliderEditing", "Editing", 110, row("number field open"), 250, 0, 100, 33);
  // ApplyStates clicks the slider's value box for this mark, press and release, so the number
  // field opens only after the window is up.
  editing->setProperty("galleryOpenEdit", true);

  // The four palettes side by side.
  const int py = sy + 20 + 11 * 27 + 34;
  Label(page, QStringLiteral("Palettes"), 12, py - 22, 300, true);
  // Blocks are 300 pixels wide and 310 apart. They start at y = 817 and end at 989, near the
  // bottom of the page, so anything that grows above pushes them off it.
  PaletteBlock(page, TStyleType::stBlack, 10, py);
  PaletteBlock(page, TStyleType::stWhite, 320, py);
  PaletteBlock(page, TStyleType::stGray, 630, py);
  PaletteBlock(page, TStyleType::stBlue, 940, py);

  // Qt's own widgets under the skin.
  const int qy = sy;
  Label(page, QStringLiteral("Qt widgets"), 502, qy - 22, 300, true);
  // Groups the stock widgets in the free space to the right of the sliders and above the palettes.
  // The 80 pixel height holds two rows of 24, at 4 and 36.
  auto* qt = new QWidget(page);
  qt->setObjectName(QStringLiteral("QtWidgets"));
  qt->setGeometry(500, qy, 780, 80);
  auto* edit = new QLineEdit(QStringLiteral("An edit field"), qt);
  edit->setGeometry(0, 4, 160, 24);
  // Left without text, because Qt shows a placeholder only while the field is empty.
  auto* placeholder = new QLineEdit(qt);
  placeholder->setPlaceholderText(QStringLiteral("placeholder"));
  placeholder->setGeometry(0, 36, 160, 24);
  auto* spin = new QSpinBox(qt);
  spin->setGeometry(176, 4, 90, 24);
  // Fits the spin box's default range of 0 to 99, so no limits need setting.
  spin->setValue(42);
  auto* combo = new QComboBox(qt);
  combo->addItems({QStringLiteral("Tetrahedral"), QStringLiteral("Trilinear"), QStringLiteral("Tricubic")});
  combo->setGeometry(176, 36, 130, 24);
  auto* check = new QCheckBox(QStringLiteral("Check box"), qt);
  check->setChecked(true);
  check->setGeometry(322, 4, 120, 24);
  auto* radio = new QRadioButton(QStringLiteral("Radio button"), qt);
  radio->setChecked(true);
  radio->setGeometry(322, 36, 120, 24);
  auto* list = new QListWidget(qt);
  list->addItems({QStringLiteral("First look"), QStringLiteral("Second look"), QStringLiteral("Third look")});
  // Rows count from 0, so the second entry is the one shown as selected.
  list->setCurrentRow(1);
  list->setGeometry(458, 4, 160, 58);
  auto* disabledEdit = new QLineEdit(QStringLiteral("disabled edit"), qt);
  disabledEdit->setEnabled(false);
  disabledEdit->setGeometry(634, 4, 130, 24);
}

}  // namespace

// Defines a static object whose constructor adds the page before main runs. The number is pasted
// into the variable's name, so it has to be a plain literal and can be used only once in a file.
CHROMLET_GALLERY_PAGE(27, "Switches, sliders, label boxes", BuildPage27);

}  // namespace chromlet::gallery
