// Gallery page 30: radio groups (pictures, inner switches, a sub-tool menu open), combo boxes
// (a popup of 27 choices open in three columns), check boxes, multi-range bars, knobs in every
// state, colour plates and colour watches in several readout modes, on the dark skin.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>

#include "components/StyleGUI.h"
#include "components/gui/KivColorPlate.h"
#include "components/gui/KivColorWatch.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/KivPanel.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/Knob.h"
#include "components/gui/MultiRangeScrollbar.h"
#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "tests/components/gallery/Gallery.h"

namespace chromlet::gallery {

namespace {

// The anonymous namespace keeps the name local, so another page can define its own Label without a
// clash at link time. Text longer than w is cut, as there is no word wrap.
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

// Records a state name, here "hover" or "pressed", as a property. The widget itself is not put
// into that state by this call.
void Mark(QWidget* w, const char* state) { w->setProperty("galleryState", QString::fromLatin1(state)); }
void MarkFocus(QWidget* w) { w->setProperty("galleryFocus", true); }

// The art is 16 rows of 16 characters; keep both counts when editing a picture. The static is
// converted once, on the first call, and the returned reference stays valid until the program
// ends, as with the other icon functions.
const std::string& MoveIcon() {
  static const std::string icon = HexFromArt({
      "                ", "       #        ", "      ###       ", "     # # #      ", "       #        ",
      "  #    #    #   ", " ##    #    ##  ", "###############.", " ##    #    ##  ", "  #    #    #   ",
      "       #        ", "     # # #      ", "      ###       ", "       #        ", "                ",
      "                ",
  });
  return icon;
}

const std::string& PullIcon() {
  static const std::string icon = HexFromArt({
      "                ", " #           #  ", "  #         #   ", "   #       #    ", "    ##   ##     ",
      "    ###.###     ", "      +#+       ", "     .###.      ", "      +#+       ", "    ###.###     ",
      "    ##   ##     ", "   #       #    ", "  #         #   ", " #           #  ", "                ",
      "                ",
  });
  return icon;
}

const std::string& PushIcon() {
  static const std::string icon = HexFromArt({
      "                ", " ###       ###  ", " ##         ##  ", " # #       # #  ", "    #     #     ",
      "     #   #      ", "      +#+       ", "      ###       ", "      +#+       ", "     #   #      ",
      "    #     #     ", " # #       # #  ", " ##         ##  ", " ###       ###  ", "                ",
      "                ",
  });
  return icon;
}

const std::string& GridIcon() {
  static const std::string icon = HexFromArt({
      "                ", " #### #### #### ", " #  # #  # #  # ", " #### #### #### ", "                ",
      " #### #### #### ", " #  # #+## #  # ", " #### #### #### ", "                ", " #### #### #### ",
      " #  # #  # #  # ", " #### #### #### ", "                ", "                ", "                ",
      "                ",
  });
  return icon;
}

const std::string& PickerIcon() {
  static const std::string icon = HexFromArt({
      "                ", "           .##. ", "          .####.", "        . ######", "         #####+ ",
      "        #####.  ", "       +###+    ", "      +#+.#     ", "     +#+ .      ", "    +#+         ",
      "   +#+          ", "  +#+           ", " .#+            ", " ##.            ", "                ",
      "                ",
  });
  return icon;
}

const std::string& EyeIcon() {
  static const std::string icon = HexFromArt({
      "                ", "                ", "                ", "     .+###+.    ", "   .##+...+##.  ",
      "  +#+  .#.  +#+ ", " .##  +###+  ##.", " ##.  #####  .##", " .##  +###+  ##.", "  +#+  .#.  +#+ ",
      "   .##+...+##.  ", "     .+###+.    ", "                ", "                ", "                ",
      "                ",
  });
  return icon;
}

// Builds a group from UTF-8 items. An item can carry markers in front of its caption: [xN] for an
// inner switch, ^ for no button, |> or > for sub-tools, and a backquote before the hint. They are
// passed on as they are; the group reads them.
TKivRadioGroup* Group(QWidget* parent, const std::string& name, const std::vector<std::string>& items, int x, int y, int w,
                      int h, int columns, int index) {
  auto* group = new TKivRadioGroup(parent);
  group->setObjectName(QString::fromStdString(name));
  group->setGeometry(x, y, w, h);
  group->SetColumns(columns);
  // The update bracket groups the additions into one change of the list. Each BeginUpdate needs
  // its EndUpdate before the index is set.
  group->Items().BeginUpdate();
  for (const std::string& item : items) group->Items().Add(UTF8ToWide(item));
  group->Items().EndUpdate();
  // Comes after the items, because the index refers to them. Items count from 0, and -1 selects
  // none.
  group->SetItemIndex(index);
  group->setToolTip(QString::fromStdString(name));
  return group;
}

// All choices come in one string, separated by semicolons. Positions count from 0, so a list of
// three choices takes 0 to 2.
TKivComboBoxController* Combo(QWidget* parent, const std::string& name, const std::string& choices, int x, int y, int w,
                              int position) {
  auto* combo = new TKivComboBoxController(parent);
  combo->setObjectName(QString::fromStdString(name));
  combo->setGeometry(x, y, w, 22);
  combo->SetCaption(UTF8ToWide(choices));
  // The number of positions is read back from the caption just set, so it has to follow SetCaption
  // and come before the position is chosen.
  combo->SelectorModesCount = combo->ItemsCount();
  combo->SetSelectorPositionSilent(position);
  combo->setToolTip(QString::fromStdString(name));
  return combo;
}

// The tick lives in an inner switch with two positions, 1 for checked and 0 for not. The tooltip
// shows the caption, while the other helpers show the object name.
TKivCheckBox* Check(QWidget* parent, const std::string& name, const std::string& caption, int x, int y, int w, bool checked) {
  auto* box = new TKivCheckBox(parent);
  box->setObjectName(QString::fromStdString(name));
  box->setGeometry(x, y, w, 20);
  box->SetCaption(UTF8ToWide(caption));
  box->Switch()->SetSelectorPositionSilent(checked ? 1 : 0);
  box->setToolTip(QString::fromStdString(caption));
  return box;
}

// A rail in the skin's look, drawn for the bar's size and the screen's ratio.
QImage Rail(int w, int h) {
  TStylePalette palette;
  SetStylePalette(palette, TStyleType::stBlack);
  // There is no widget to ask here, so the ratio comes from the application. The rail is then
  // drawn with that scale and comes out in screen pixels.
  const qreal ratio = qApp->devicePixelRatio();
  TWorkImage64 picture;
  DrawGlyphScrollBarRail(picture.Image, w, h, false, palette, palette.PanelColor, kNoGradientColor, kNoGradientColor,
                         TSkinScale{float(ratio)});
  // The size is taken from the drawn picture rather than from w and h, because the drawing was
  // scaled by the ratio.
  QImage rail(picture.Image.Width, picture.Image.Height, QImage::Format_ARGB32);
  Image64CopyTo(picture.Image, rail);
  // RGB32 drops the alpha channel, so the bar gets an opaque picture. The ratio set afterwards
  // makes it show at w by h widget pixels.
  rail = rail.convertToFormat(QImage::Format_RGB32);
  rail.setDevicePixelRatio(ratio);
  return rail;
}

TMultiRangeScrollBar* Bar(QWidget* parent, const std::string& name, int x, int y, int w, int dots, bool rail) {
  auto* bar = new TMultiRangeScrollBar(parent);
  bar->setObjectName(QString::fromStdString(name));
  bar->setGeometry(x, y, w, 16);
  // Maximum and thumb count go in before the positions and colours that depend on them.
  bar->SetMax(1000);
  bar->SetDotCount(dots);
  // Five colours, so dots must not exceed 5; a sixth thumb would read past the end of the table.
  static const TColor kColours[5] = {0x3030E0, 0x30C030, 0xE06030, 0x30C0E0, 0xE0E0E0};
  for (int i = 0; i < dots; ++i) {
    bar->SetDotColor(i, kColours[i]);
    // Spreads the thumbs evenly from 100 to 900. Three thumbs give 100, 500, 900 and five give
    // 100, 300, 500, 700, 900. With a single thumb the divisor would be 0, so it is raised to 1
    // and the thumb stays at 100.
    bar->SetDotPosition(i, 100 + i * 800 / std::max(dots - 1, 1));
  }
  if (rail) bar->SetPicRail(Rail(w, 16));
  bar->setToolTip(QString::fromStdString(name));
  return bar;
}

// A knob's cap: a shaded disc, lit from the upper left, with a dark rim.
QImage Cap(int size) {
  const qreal ratio = qApp->devicePixelRatio();
  // Rounding up keeps a fractional ratio from cutting the edge: size 24 at ratio 1.3 is 31.2, so
  // the picture gets 32 pixels.
  QImage cap(int(std::ceil(size * ratio)), int(std::ceil(size * ratio)), QImage::Format_ARGB32_Premultiplied);
  // Set before the painter is created, so the drawing below can use widget units at any screen
  // ratio.
  cap.setDevicePixelRatio(ratio);
  cap.fill(Qt::transparent);
  QPainter p(&cap);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset leaves room for the smoothed edge inside the picture.
  const QRectF disc(0.5, 0.5, size - 1.0, size - 1.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1C, 0x1C, 0x1C));
  p.drawEllipse(disc);
  // The light's centre lies up and to the left of the middle. For size 32 it is at (11.2, 9.6)
  // with a radius of 24, so the lower right falls towards the dark end.
  QRadialGradient face(QPointF(size * 0.35, size * 0.3), size * 0.75);
  face.setColorAt(0.0, QColor(0x9A, 0x9A, 0x9A));
  face.setColorAt(1.0, QColor(0x4A, 0x4A, 0x4A));
  p.setBrush(face);
  // The face is 1.5 pixels smaller on each side than the dark disc under it, and what remains
  // visible of that disc is the rim.
  p.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
  return cap;
}

// The range is set before the value, which should lie in -100..100. Without cap no glyph is set,
// and the knob draws itself with what it has.
TKnob* Knob(QWidget* parent, const std::string& name, int x, int y, int size, int value, bool cap = true) {
  auto* knob = new TKnob(parent);
  knob->setObjectName(QString::fromStdString(name));
  knob->setGeometry(x, y, size, size);
  knob->SetMin(-100);
  knob->SetMax(100);
  knob->SetValue(value);
  knob->SetMargin(0);
  if (cap) knob->SetGlyph(Cap(size));
  knob->setToolTip(QString::fromStdString(name));
  return knob;
}

// c fills the plate; bevel is the width of the edge, with 0 for none. The value goes in through
// the silent setter.
TKivColorPlate* Plate(QWidget* parent, const std::string& name, int x, int y, int w, int h, TColor c, int bevel, TColor bevelColor) {
  auto* plate = new TKivColorPlate(parent);
  plate->setObjectName(QString::fromStdString(name));
  plate->setGeometry(x, y, w, h);
  plate->SetBevel(bevel);
  plate->SetBevelColor(bevelColor);
  plate->SetControllerValueSilent(int32_t(c));
  plate->setToolTip(QString::fromStdString(name));
  return plate;
}

// mode picks the readout by number. The samples below use 0 for RGB, 3 for HSV, 6 for LAB, 12 for
// xyY and 14 for CMYK, and 99 as a mode that gives no text.
TKivColorWatch* Watch(QWidget* parent, const std::string& name, int x, int y, int w, TColor c1, TColor c2, int mode) {
  auto* watch = new TKivColorWatch(parent);
  watch->setObjectName(QString::fromStdString(name));
  watch->setGeometry(x, y, w, 34);
  watch->SetColor1(c1);
  watch->SetColor2(c2);
  watch->SetReadoutMode(mode);
  watch->setToolTip(QString::fromStdString(name));
  return watch;
}

void BuildRadioGroups(QWidget* page) {
  Label(page, QStringLiteral("Radio groups"), 12, 8, 300, true);
  auto* panel = Panel(page, QStringLiteral("RadioPanel"), 10, 28, 700, 330);
  int y = 12;
  // Writes the row's title, returns the row's top and moves y on by height + 12. Each call
  // advances y, so call it once per row; a second call in the same statement would also depend on
  // the order in which arguments are evaluated. Row one is at 12 with height 16, so row two starts
  // at 40.
  auto row = [&](const char* title, int height) {
    // Centres the 18-pixel label on the row: a row of 66 puts it 24 lower, a row of 16 puts it 1
    // higher.
    Label(panel, QString::fromUtf8(title), 10, y + (height - 18) / 2, 135);
    const int at = y;
    y += height + 12;
    return at;
  };
  // Columns may exceed the number of items: three items sit in a row laid out for seven.
  Group(panel, "RadioRow", {"Off", "R^", "Rv"}, 150, row("one row of three, 161 \xC3\x97 16", 16), 161, 16, 7, 1);
  auto* pages = Group(panel, "RadioPages", {"[x21]Channels", "[x22]Curves", "[x23]Grids", "Masks"}, 150,
                      row("inner switches [xN]", 24), 360, 24, 4, 1);
  // Switches are addressed from 0, not by the N in the caption. The first and third are on and the
  // second stays off, so both states show, and "Masks" has no switch at all.
  pages->SetSwitchState(0, true);
  pages->SetSwitchState(2, true);
  Group(panel, "RadioPlain", {"^Low", "^Mid", "^High"}, 150, row("without button ^", 22), 300, 22, 3, 2);
  // Seven items in three columns need three rows, the last with one item, so 66 pixels leave 22
  // for each. Index 4 is HSV, in the middle row.
  Group(panel, "RadioGrid", {"Lab", "LCh", "HSP", "HSV", "YUV", "CMYK", "RGBW"}, 150, row("Columns 3, seven items", 66), 300,
        66, 3, 4);
  // The empty string is still an item of the list, so Green keeps index 2 although its neighbour
  // is not shown.
  Group(panel, "RadioEmpty", {"Red", "", "Green", "Blue"}, 150, row("an empty item hidden", 22), 300, 22, 4, 0);
  Group(panel, "RadioDisabled", {"One", "Two", "Three"}, 150, row("disabled", 22), 300, 22, 3, 1)->setEnabled(false);
  // The captions are written as UTF-8 bytes, Cyrillic and Chinese, so they do not depend on the
  // encoding the compiler assumes for the source.
  Group(panel, "RadioUtf8",
        {"\xD0\xAF\xD1\x80\xD0\xBA\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C", "\xD0\x9A\xD1\x80\xD0\xB8\xD0\xB2\xD1\x8B\xD0\xB5",
         "\xE8\x89\xB2\xE5\xBD\xA9", "\xE6\x9B\xB2\xE7\xBA\xBF"},
        150, row("UTF-8 captions", 22), 360, 22, 4, 2);
  MarkFocus(Group(panel, "RadioFocus", {"A", "B", "C", "D"}, 150, row("focus, none selected", 22), 200, 22, 4, -1));

  // The tool palette: pictures with hints, a sub-tool group with its menu open (inside the
  // panel), a plain picture.
  Label(panel, QStringLiteral("tool palette"), 530, 12, 100);
  // Five items at 22 pixels each give the height. The second string is one item with two
  // sub-tools: each starts with |> and holds picture, name and hint, parted by backquotes. It is
  // also the selected item.
  auto* tools = Group(panel, "RadioTools",
                      {MoveIcon() + "`Move single point",
                       "|>" + PullIcon() + "`Pull`Pull points into current color|>" + PushIcon() +
                           "`Push`Push points away from current color",
                       GridIcon() + "`Move four points", PickerIcon() + "`Pick a colour", "^" + EyeIcon() + "`Plain picture"},
                      540, 32, 30, 5 * 22, 1, 1);
  // The pointer is tested before use, as an item need not have a sub-tool group. Index 1 is the
  // item holding Pull and Push.
  if (auto* subtools = tools->SubtoolGroup(1)) {
    subtools->setObjectName(QStringLiteral("RadioSubtools"));
    // Selects Push, the second sub-tool.
    subtools->SetItemIndex(1);
    // Stores only the name of the method to call; the menu is not opened while the page is being
    // built.
    subtools->setProperty("galleryInvoke", QStringLiteral("ShowSubtoolMenu"));
  }
  Label(panel, QStringLiteral("stacked, off"), 530, 160, 100);
  // Three sub-tools share a box one item high, 22 pixels. Grid, index 2, is chosen, and then the
  // whole group is switched off.
  auto* stacked = Group(panel, "RadioStackedOff",
                        {">" + PullIcon() + "`Pull`Pull points", ">" + PushIcon() + "`Push`Push points",
                         ">" + GridIcon() + "`Grid`Grid points"},
                        540, 180, 30, 22, 1, 2);
  stacked->SetStacked(true);
  stacked->SetState(false);
}

void BuildBars(QWidget* page) {
  Label(page, QStringLiteral("Multi-range scroll bars"), 12, 370, 300, true);
  auto* panel = Panel(page, QStringLiteral("BarPanel"), 10, 390, 700, 196);
  int y = 12;
  // Rows are 26 apart for bars 16 high. Seven rows start at 12 and the last ends at 184, inside
  // the panel's 196; an eighth would not fit.
  auto row = [&](const char* title) {
    Label(panel, QString::fromUtf8(title), 10, y - 1, 135);
    const int at = y;
    y += 26;
    return at;
  };
  auto* three = Bar(panel, "BarThree", 150, row("three thumbs 100, 500, 900"), 400, 3, true);
  three->SetDotPosition(0, 100);
  three->SetDotPosition(1, 500);
  three->SetDotPosition(2, 900);
  Bar(panel, "BarPlain", 150, row("no rail picture"), 400, 3, false);
  Bar(panel, "BarFive", 150, row("five thumbs"), 400, 5, true);
  // The literal is split before the 1 on purpose. A hex escape takes all hex digits that follow,
  // so joined together the 1 would become part of \x92.
  Bar(panel, "BarHidden", 150, row("middle thumb coloured \xE2\x88\x92" "1"), 400, 3, true)->SetDotColor(1, TColor(-1));
  auto* dragging = Bar(panel, "BarDragging", 150, row("dragging"), 400, 3, true);
  Mark(dragging, "pressed");
  // Read after Bar has set size, range and positions, because the middle thumb's place follows
  // from them. The point is the thumb's centre, with y = 8 being half the bar's height.
  const TMultiRangeThumb t = dragging->GetThumbRect(1);
  dragging->setProperty("galleryPoint", QPointF((t.Rect.Left + t.Rect.Right) / 2.0, 8.0));
  MarkFocus(Bar(panel, "BarFocus", 150, row("focus"), 400, 3, true));
  Bar(panel, "BarDisabled", 150, row("disabled"), 400, 3, true)->setEnabled(false);
}

void BuildChecks(QWidget* page) {
  Label(page, QStringLiteral("Check boxes"), 12, 598, 300, true);
  auto* panel = Panel(page, QStringLiteral("CheckPanel"), 10, 618, 700, 106);
  Check(panel, "CheckOff", "Show effect", 12, 12, 200, false);
  Check(panel, "CheckOn", "Show effect", 232, 12, 200, true);
  Check(panel, "CheckDisabled", "Disabled, checked", 452, 12, 200, true)->setEnabled(false);
  // The hover mark goes on the inner switch, while the focus mark below goes on the check box as a
  // whole.
  Mark(Check(panel, "CheckHover", "Hover", 12, 42, 200, false)->Switch(), "hover");
  MarkFocus(Check(panel, "CheckFocus", "Focus", 232, 42, 200, true));
  Check(panel, "CheckUtf8", "\xD0\x9F\xD0\xBE\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD1\x82\xD1\x8C \xE6\x95\x88\xE6\x9E\x9C", 452, 42,
        200, false);
  // Only 10 pixels wide, the extreme case in which the switch takes nearly all the room. The
  // caption is explained by a separate label beside it.
  Check(panel, "CheckNarrow", "Ten pixels", 12, 72, 10, true);
  Label(panel, QString::fromUtf8("10 \xC3\x97 20: a label 1 pixel wide"), 32, 73, 200);
  Check(panel, "CheckLong", "A caption longer than its box can hold", 232, 72, 200, false);
}

void BuildPlates(QWidget* page) {
  Label(page, QStringLiteral("Colour plates"), 12, 736, 300, true);
  auto* panel = Panel(page, QStringLiteral("PlatePanel"), 10, 756, 700, 84);
  struct TPlateSample { const char* name; const char* title; TColor colour; int bevel; TColor bevelColour; int w; };
  static const TPlateSample kPlates[] = {
      {"PlateFlat", "no bevel", 0x2060D0, 0, 0, 36},         {"PlateBevel", "bevel 2, 36 \xC3\x97 21", 0x30A040, 2, 0, 36},
      {"PlateGrey", "bevel 1, grey", 0xB04020, 1, 0x808080, 36}, {"PlateWhite", "white", 0xFFFFFF, 1, 0x484848, 36},
      {"PlateBlack", "black", 0x000000, 1, 0x808080, 36},   {"PlateWide", "60 wide", 0x20C0E0, 2, 0x202020, 60},
  };
  // Plates stand 104 apart and their titles are 100 wide, so titles do not touch. After the six
  // samples x is 636, and the focused plate takes that place; its 36 pixels end at 672 of 700.
  int x = 12;
  for (const TPlateSample& s : kPlates) {
    Plate(panel, s.name, x, 14, s.w, 21, s.colour, s.bevel, s.bevelColour);
    Label(panel, QString::fromUtf8(s.title), x, 42, 100);
    x += 104;
  }
  auto* focused = Plate(panel, "PlateFocus", x, 14, 36, 21, 0x7030A0, 2, 0x808080);
  MarkFocus(focused);
  Label(panel, QStringLiteral("focus"), x, 42, 60);
}

void BuildCombos(QWidget* page) {
  Label(page, QStringLiteral("Combo boxes"), 732, 8, 300, true);
  auto* panel = Panel(page, QStringLiteral("ComboPanel"), 730, 28, 360, 124);
  // One list serves the four small combo boxes, which differ in position and state only.
  const std::string interpolation = "Tetrahedral;Trilinear;Tricubic";
  Combo(panel, "ComboDefault", interpolation, 12, 12, 160, 0);
  Mark(Combo(panel, "ComboHover", interpolation, 188, 12, 160, 1), "hover");
  MarkFocus(Combo(panel, "ComboFocus", interpolation, 12, 44, 160, 2));
  Combo(panel, "ComboDisabled", interpolation, 188, 44, 160, 1)->setEnabled(false);
  static const char* kLogs =
      "None;Linear;S-Log;S-Log2;S-Log3;LogC;LogC4;C-Log;C-Log2;C-Log3;V-Log;N-Log;F-Log;F-Log2;D-Log;Log3G10;"
      "Log3G12;BMD Film;BMD Film 4K;BMD Film Gen5;ACEScc;ACEScct;Cineon;Protune;HLG;PQ;DaVinci Intermediate";
  Label(panel, QStringLiteral("27 log curves, open:"), 12, 80, 150);
  // Position 13 is the fourteenth of the 27 names, so the open popup has its selected entry well
  // inside the list rather than at an end.
  auto* logs = Combo(panel, "ComboLogs", kLogs, 12, 96, 160, 13);
  // As with the sub-tool menu, only the method's name is stored. The page places nothing between
  // this panel's bottom at 152 and the knob panel at 434, which leaves room for the popup.
  logs->setProperty("galleryInvoke", QStringLiteral("Click"));
}

void BuildKnobs(QWidget* page) {
  // Split for the same reason as the bar's title: the digits of 100 would otherwise be read as
  // part of the hex escape.
  Label(page, QString::fromUtf8("Knobs (\xE2\x88\x92" "100..100, RangeAngle 270)"), 732, 414, 340, true);
  auto* panel = Panel(page, QStringLiteral("KnobPanel"), 730, 434, 360, 290);
  struct TKnobSample { const char* name; const char* title; int value; };
  static const TKnobSample kRow[] = {{"KnobMiddle", "0: up", 0}, {"KnobMin", "Min", -100}, {"KnobMax", "Max", 100},
                                     {"KnobValue", "50", 50},    {"KnobFocus", "focus", -40}};
  // The step of 68 puts the fifth knob at 288, ending at 320 of 360. The titles are 60 wide and
  // start 6 to the left of their knobs.
  int x = 16;
  for (const TKnobSample& s : kRow) {
    TKnob* knob = Knob(panel, s.name, x, 14, 32, s.value);
    // The name is wrapped in std::string to compare the text. Comparing two const char pointers
    // would compare addresses.
    if (std::string(s.name) == "KnobFocus") MarkFocus(knob);
    Label(panel, QString::fromUtf8(s.title), x - 6, 50, 60);
    x += 68;
  }
  x = 16;
  auto* disabled = Knob(panel, "KnobDisabled", x, 90, 32, 30);
  disabled->setEnabled(false);
  Label(panel, QStringLiteral("disabled"), x - 6, 126, 60);
  x += 68;
  auto* locked = Knob(panel, "KnobLocked", x, 90, 32, -60);
  // Locked is the knob's own flag. The widget stays enabled for Qt, unlike the disabled knob
  // beside it.
  locked->Locked = true;
  Label(panel, QStringLiteral("locked"), x - 6, 126, 60);
  x += 68;
  auto* held = Knob(panel, "KnobHeld", x, 90, 32, 70);
  held->HintShowOnPress = true;
  // The hint is fixed text and does not follow the knob, so it has to be changed along with the
  // value 70 above.
  held->Hint = u"Saturation 70";
  Mark(held, "pressed");
  // Placed 28 pixels below the knob instead of the usual 4, which leaves room for the hint in
  // between.
  Label(panel, QStringLiteral("held, hint"), x - 6, 150, 64);
  x += 68;
  Knob(panel, "KnobBare", x, 90, 32, 0, false);
  Label(panel, QStringLiteral("no cap"), x - 6, 126, 60);
  x += 68;
  auto* wide = Knob(panel, "KnobAngle", x, 90, 32, 100);
  // At Max the pointer stands half the range angle from the middle: 90 degrees here against 135
  // with 270. The value 100 is chosen so that the difference shows.
  wide->SetRangeAngle(180);
  Label(panel, QStringLiteral("angle 180"), x - 8, 126, 64);
  Knob(panel, "KnobLarge", 16, 180, 48, 25);
  Label(panel, QStringLiteral("48 pixels"), 16, 232, 60);
  Knob(panel, "KnobSmall", 100, 192, 24, -25);
  Label(panel, QStringLiteral("24 pixels"), 90, 232, 60);
}

void BuildWatches(QWidget* page) {
  // Right of the open combo popup, which reaches x = 1180.
  Label(page, QStringLiteral("Colour watches"), 1192, 8, 280, true);
  auto* panel = Panel(page, QStringLiteral("WatchPanel"), 1190, 28, 290, 430);
  int y = 10;
  // The title takes 18 pixels and the watch stands right under it, so the returned top is y + 18.
  // With a watch of 34 and a step of 60, 8 pixels stay free; the seventh row ends at 422 of 430.
  auto row = [&](const char* title) {
    Label(panel, QString::fromUtf8(title), 12, y, 270);
    const int at = y + 18;
    y += 60;
    return at;
  };
  auto* rgb = Watch(panel, "WatchRgb", 12, row("RGB 0..255, plates together, titles"), 245, 0x3070C8, 0x4090E0, 0);
  rgb->SetColorPlatesTogether(true);
  rgb->SetColor1Title("In");
  rgb->SetColor2Title("Out");
  // Called after both titles are set, so the text is built with them.
  rgb->UpdateText();
  auto* lab = Watch(panel, "WatchLab", 12, row("LAB, second line as deltas"), 245, 0x3070C8, 0x4090E0, 6);
  lab->SetShowDeltas(true);
  auto* hsv = Watch(panel, "WatchHsv", 12, row("HSV, title \"Darkest\", one plate"), 245, 0x202830, 0, 3);
  // The second colour is a dummy 0 here, since both its numbers and its plate are turned off.
  hsv->SetShowSecondNumbers(false);
  hsv->SetShowSecondColorPlate(false);
  hsv->SetTitle("Darkest");
  // Layout comes first because the plate and the title have changed the room; the text is then
  // rebuilt for the new arrangement.
  hsv->Layout();
  hsv->UpdateText();
  auto* stacked = Watch(panel, "WatchStacked", 12, row("xyY, plates stacked, status G"), 245, 0x10A0F0, 0x2050C0, 12);
  stacked->SetColorPlatesTogether(true);
  stacked->SetHorizontalCompare(true);
  stacked->SetStatus("G");
  Watch(panel, "WatchCmyk", 12, row("CMYK"), 245, 0xC04080, 0x40C080, 14);
  // The same colours and mode as the first watch, so the width of 40 is what makes the difference.
  Watch(panel, "WatchNarrow", 12, row("40 wide: plates only"), 40, 0x3070C8, 0x4090E0, 0);
  Watch(panel, "WatchMode99", 12, row("mode 99: no text"), 245, 0x808080, 0x404040, 99);
}

// Each builder makes its own panel at fixed coordinates. The lowest panel ends at 840 and the
// rightmost at 1480, so the page size leaves 10 pixels; enlarge it when a panel grows. The order
// of the calls also sets the default tab order.
void BuildPage30(QWidget* page) {
  page->resize(1490, 850);
  BuildRadioGroups(page);
  BuildBars(page);
  BuildChecks(page);
  BuildPlates(page);
  BuildCombos(page);
  BuildKnobs(page);
  BuildWatches(page);
}

}  // namespace

CHROMLET_GALLERY_PAGE(30, "Radio groups, combo boxes, bars, knobs, plates, watches", BuildPage30);

}  // namespace chromlet::gallery
