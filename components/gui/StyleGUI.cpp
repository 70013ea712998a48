/*
 * Colours a window's widgets from one palette and draws the pictures for its switches and scroll
 * bars. SetStyleType fills the palette, drops the switches' old pictures and, unless Loading is
 * set, walks the owner with UpdateGui. That walk carries a background colour down the widget tree:
 * switches are subscribed, other widgets go to SkinControl. DrawGlyphSwitch and DrawGlyphScrollBar
 * render in device pixels and hand the images to the control. The list switches_ and each switch's
 * Skinner() must agree, which Subscribe and Unsubscribe maintain, with reentry_ stopping calls
 * that come back during a change.
 */
#include "components/gui/StyleGUI.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/HexBitmaps.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivPanel.h"
#include "components/gui/LabelBox.h"
#include "core/Images64_Draw.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {

// Classes of later units, told apart by name: the skin reaches them through their published
// properties only.
constexpr const char* kRadioGroup = "chromlet::TKivRadioGroup";
constexpr const char* kComboBox = "chromlet::TKivComboBoxController";
constexpr const char* kColorPlate = "chromlet::TKivColorPlate";
constexpr const char* kDirectorySelector = "chromlet::TKivSettingsDirectorySelector";
constexpr const char* kEnvelopeGraphBox = "chromlet::TEnvelopeGraphBox";
constexpr TColor kRulerColor = 3289650;  // $323232

// Compares meta-objects, so a subclass with its own Q_OBJECT does not match, while qobject_cast
// would accept it. A subclass without Q_OBJECT shares its parent's meta-object and does match.
template <class T>
bool IsExactly(const QObject* o) {
  return o->metaObject() == &T::staticMetaObject;
}

// The full class name must match, namespace included, so here too a subclass with its own Q_OBJECT
// is left out.
bool IsNamed(const QObject* o, const char* className) { return std::strcmp(o->metaObject()->className(), className) == 0; }

void SetColourProperty(QObject* o, const char* name, TColor c) {
  // Without the check, setProperty on an undeclared name would quietly create a dynamic property
  // that nothing reads. The value goes in as uint, the type the Color properties are declared
  // with.
  if (o->metaObject()->indexOfProperty(name) >= 0) o->setProperty(name, QVariant::fromValue(uint(c)));
}

TColor ColourProperty(const QObject* o, const char* name, TColor fallback) {
  if (o->metaObject()->indexOfProperty(name) < 0) return fallback;
  return o->property(name).toUInt();
}

void SetFontColour(QWidget* w, TColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, ColorToQColor(c));
  p.setColor(QPalette::Text, ColorToQColor(c));
  w->setPalette(p);
}

// Linear per channel: t 0 gives a, t 1 gives b. From 40 to 200 at 0.35 the result is 40 + 160 *
// 0.35 = 96. Keep t within 0 to 1, or a channel can leave 0 to 255.
QColor Mix(const QColor& a, const QColor& b, double t) {
  return QColor(int(std::lround(a.red() + (b.red() - a.red()) * t)), int(std::lround(a.green() + (b.green() - a.green()) * t)),
                int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

// Only a selector splits its caption at semicolons; other kinds ignore j. A field starting with
// '#' loses its spaces, and everything from the first '~' on is cut: "Play~x" becomes "Play", "#12
// 34~a" becomes "#1234".
std::u16string CaptionField(const std::u16string& caption, bool selector, int j) {
  std::u16string s = selector ? GetSemicolonFieldW(caption, j) : caption;
  if (!s.empty() && s.front() == u'#') std::erase(s, u' ');
  if (const size_t tilde = s.find(u'~'); tilde != std::u16string::npos) s.erase(tilde);
  return s;
}

// A centred caption wider than its control shrinks until it fits (not below 9 px) instead of
// losing its ends.
int32_t FittedTextHeight(const std::u16string& s, int32_t textHeight, unsigned fontStyle, int32_t room) {
  QFont font(QStringLiteral("Arial"));
  font.setBold(fontStyle & kFontBold);
  font.setItalic(fontStyle & kFontItalic);
  const QString text = QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
  int32_t height = textHeight;
  // Steps down one pixel at a time in unscaled pixels. From 16 it measures 16 to 10; if even 10 is
  // too wide, 9 is returned without being measured.
  for (; height > 9; --height) {
    font.setPixelSize(height);
    if (QFontMetrics(font).horizontalAdvance(text) <= room) break;
  }
  return height;
}

// The caption's own drawing on the content image: the sub-tool mark, the cross, a text
// picture or the text.
void DrawCaptionText(TImage64& content, std::u16string s, TRGBAPixel64 c, int32_t w, int32_t h, int32_t x,
                     int alignment, int32_t textHeight, unsigned fontStyle, TSkinScale scale) {
  try {
    // The length test keeps short captions as text: ">>" is printed as it stands, while ">Cut"
    // draws the corner mark and goes on with "Cut".
    if (s.size() > 3 && s.front() == u'>') {
      DrawGlyphSwitchCornerMark(content, w, h, scale);
      s.erase(0, 1);
    }
    if (s.empty()) return;
    if (s == u"X") {
      DrawGlyphSwitchCross(content, w, h, c, scale);
      return;
    }
    if (s.front() == u'#') {
      std::erase(s, u' ');
      const std::string hex = WideToUTF8(s);
      const int32_t size = HexCaptionGlyphSize(hex);
      const int32_t length = static_cast<int32_t>(hex.size());
      // A longer hex text moves the picture up. The '#' is counted too: with h 24, size 16 and 65
      // characters, 65 / 8 is 8 and top is (24 - 8 - 1) / 2 = 7. The division needs a size of at
      // least 2.
      const int32_t top = (h - length / (size / 2) - 1) / 2;
      DrawGlyphFromHexScaled(content, x, top, size, hex, c, 1, scale);
      return;
    }
    // Alignment 2 centres the text on x, 0 starts it at x. Fitting is done in unscaled pixels
    // against w - 4, and only the next call scales position and height.
    if (alignment == 2) textHeight = FittedTextHeight(s, textHeight, fontStyle, w - 4);
    DrawText(content, scale.Start(x), scale.Start(h / 2), s, scale.Start(textHeight), fontStyle, c, alignment);
  } catch (...) {
    ShowMessage("Exception in DrawGlyphSwitch-DrawText");
  }
}

}  // namespace

TStyleGui::TStyleGui(QWidget* owner) : TGUISkinner(owner) {
  // The palette is filled at once, so drawing before the first SetStyleType already has colours.
  SetStylePalette(palette_, styleType_);
  resize(16, 16);
}

TStyleGui::~TStyleGui() {
  try {
    // Each switch holds a pointer to its skinner, so all listed ones are detached before this
    // object goes. Unsubscribe normally removes the entry itself.
    while (!switches_.empty()) {
      TGlyphSwitch* first = switches_.front();
      Unsubscribe(first);
      // Whatever Unsubscribe could not take out must not keep the loop going.
      if (!switches_.empty() && switches_.front() == first) switches_.erase(switches_.begin());
    }
  } catch (...) {
    ShowMessage("Exception in TStyleGUI.Destroy " + objectName().toStdString());
  }
}

void TStyleGui::SetStyleType(TStyleType style) {
  try {
    styleType_ = style;
    SetStylePalette(palette_, style);
    // Pictures drawn in the old palette go; each switch asks again when it paints.
    for (TGlyphSwitch* sw : switches_) sw->DropSkinGlyphs();
    // With Loading set, only the palette changes; the caller must run UpdateGui itself, as
    // ApplyOwnSkin does.
    if (Loading) return;
    QWidget* owner = parentWidget();
    if (owner) UpdateGui(owner, true, palette_.BackgroundColor);
    // Only a skin that sits directly on a window changes the application's palette and font; one
    // on an inner panel stays local.
    if (owner && owner->isWindow()) ApplyToApplication();
  } catch (...) {
    ShowMessage("Exception in TStyleGui.SetStyleType");
  }
}

QColor TStyleGui::FocusColor() const { return ColorToQColor(palette_.TextColor); }

QColor TStyleGui::HoverColor() const {
  return Mix(ColorToQColor(palette_.ButtonLightColor), ColorToQColor(palette_.TextColor), 0.35);
}


QPalette TStyleGui::MakeQtPalette() const {
  const QColor window = ColorToQColor(palette_.BackgroundColor);
  const QColor text = ColorToQColor(palette_.TextColor);
  const QColor panel = ColorToQColor(palette_.PanelColor);
  const QColor face = ColorToQColor(palette_.ButtonFaceColor);
  const QColor light = ColorToQColor(palette_.ButtonLightColor);
  const QColor shade = ColorToQColor(palette_.ButtonShadeColor);
  // Taking the highlight 35% of the way from panel to text works for dark and light styles alike.
  // Panel grey 32 and text grey 224 give 99, which is not above 128, so the highlighted text is
  // white.
  const QColor highlight = Mix(panel, text, 0.35);
  const QColor highlighted = highlight.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white);
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, panel);
  p.setColor(QPalette::AlternateBase, face);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::BrightText, ColorToQColor(palette_.TumblerTextColor));
  p.setColor(QPalette::Button, face);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Light, light);
  p.setColor(QPalette::Midlight, Mix(face, light, 0.5));
  p.setColor(QPalette::Mid, shade);
  p.setColor(QPalette::Dark, shade);
  p.setColor(QPalette::Shadow, QColor(Qt::black));
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, highlighted);
  p.setColor(QPalette::ToolTipBase, panel);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, Mix(text, panel, 0.45));
  p.setColor(QPalette::Link, Mix(QColor(0x4A, 0x90, 0xD9), text, 0.25));
  p.setColor(QPalette::LinkVisited, Mix(QColor(0x9A, 0x6A, 0xD0), text, 0.25));
  const QColor disabledText = Mix(text, window, 0.5);
  // setColor without a group writes the active, inactive and disabled groups together, so the
  // disabled colours must be set after the general ones.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabledText);
  p.setColor(QPalette::Disabled, QPalette::Base, window);
  p.setColor(QPalette::Disabled, QPalette::Highlight, Mix(highlight, window, 0.5));
  return p;
}

void TStyleGui::ApplyToApplication() const {
  if (!qApp) return;
  // Fusion draws from the palette, whereas native styles may ignore parts of it. The style is
  // replaced only when needed, because setStyle makes Qt polish the widgets again.
  if (!QApplication::style() || QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(MakeQtPalette());
  QFont f = QApplication::font();
  f.setFamily(QStringLiteral("Arial"));
  // A size in pixels, unlike one in points, does not change with the screen's DPI setting, so
  // texts keep their fit in layouts measured in pixels.
  f.setPixelSize(12);
  QApplication::setFont(f);
}

// The colour is the background that the container's children stand on. kSkinBackgroundColor is a
// placeholder for the palette's own background.
void TStyleGui::UpdateGui(QWidget* container, bool onlyMissing, TColor colour) {
  if (colour == kSkinBackgroundColor) colour = palette_.BackgroundColor;
  if (!container) {
    ShowMessage("StyleGui Update Container NULL");
    return;
  }
  // A copy of the list, so a child added during styling does not disturb the loops below.
  const QObjectList children = container->children();
  try {
    if (container->isWindow() || container == parentWidget()) {
      QPalette p = MakeQtPalette();
      container->setPalette(p);
      container->setAutoFillBackground(true);
    }
    // These containers have a Color of their own, which replaces the inherited one for everything
    // inside. A TKivPanel in a window is given PanelColor, so a switch in that panel gets
    // PanelColor and not the window's background.
    if (IsExactly<TKivPanel>(container) || IsNamed(container, kRadioGroup) || IsExactly<TGlyphScrollBarWithCaption>(container))
      colour = ColourProperty(container, "Color", colour);
    for (QObject* child : children) {
      if (child == this) continue;
      if (IsExactly<TKivPanel>(child) || IsExactly<TGlyphScrollBarWithCaption>(child))
        SetColourProperty(child, "Color", palette_.PanelColor);
    }
  } catch (...) {
    ShowMessage("Exception in TStyleGui.UpdateGui");
  }
  try {
    // The cast accepts subclasses, so combo boxes and other derived switches are subscribed as
    // well. No pictures are drawn in this walk.
    auto restyle = [&](QWidget* w) {
      if (auto* sw = dynamic_cast<TGlyphSwitch*>(w)) {
        // The switch paints its Color behind a plain caption: it takes its container's.
        sw->SetColor(colour);
        Subscribe(sw);
      } else {
        SkinControl(w, onlyMissing, colour);
      }
    };
    restyle(container);
    for (QObject* child : children) {
      auto* w = qobject_cast<QWidget*>(child);
      if (!w || w == this) continue;
      // A child is styled here with its parent's colour and again as the container of its own
      // UpdateGui call, so styling has to bear repetition. For a switch already listed, Subscribe
      // returns early.
      restyle(w);
      // The insides of a colour plate are left alone. A child window is styled itself, but its
      // contents are not visited.
      if (!IsNamed(w, kColorPlate) && !w->isWindow()) UpdateGui(w, onlyMissing, colour);
    }
  } catch (...) {
    ShowMessage("TStyleGui.UpdateGui Exception, container: " + container->objectName().toStdString());
  }
}

// The tests below are independent, not a chain, so one control can match several. Where IsExactly
// or IsNamed is used, derived classes keep their own look.
void TStyleGui::SkinControl(QWidget* control, bool onlyMissing, TColor colour) {
  if (!control || control == this) return;
  if (colour == kSkinBackgroundColor) colour = palette_.BackgroundColor;
  if (auto* tabs = qobject_cast<QTabWidget*>(control); tabs && !onlyMissing) {
    // Style sheets want "#rrggbb", while a TColor has red in the low byte: 0x0000FF has to become
    // "#ff0000".
    const auto hex = [](TColor c) { return ColorToQColor(c).name(); };
    tabs->setDocumentMode(true);
    tabs->tabBar()->setDrawBase(false);
    tabs->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { background: %1; color: %2; border: 1px solid %3; padding: 3px 12px; margin-right: 2px; }"
                       "QTabBar::tab:selected { background: %4; color: %5; }"
                       "QTabBar::tab:hover:!selected { background: %6; }")
            .arg(hex(palette_.ButtonShadeColor), hex(palette_.OffTextColor), hex(palette_.FrameColor),
                 hex(palette_.ButtonFaceColor), hex(palette_.TumblerTextColor),
                 Mix(ColorToQColor(palette_.ButtonShadeColor), ColorToQColor(palette_.ButtonLightColor), 0.5).name()));
  }
  if (IsNamed(control, kDirectorySelector)) SetColourProperty(control, "Color", colour);
  if (IsNamed(control, kRadioGroup)) {
    // Called by name because the class is not included here, so UpdateButtons must stay a slot or
    // Q_INVOKABLE in the radio group.
    QMetaObject::invokeMethod(control, "UpdateButtons");
    SetColourProperty(control, "FontColor", palette_.TextColor);
    SetColourProperty(control, "Color", colour);
  }
  if (auto* panel = qobject_cast<TKivPanel*>(control); panel && IsExactly<TKivPanel>(control)) {
    panel->SetColor(palette_.PanelColor);
    panel->SetBevelColor1(palette_.FrameColor & 0xFFFFFFu);
    panel->SetBevelColor2(palette_.InnerFrameColor & 0xFFFFFFu);
  }
  // UpdateGui sends switches to Subscribe instead, so this part serves direct calls and draws the
  // pictures at once. The last argument selects the combo layout.
  if (auto* sw = qobject_cast<TGlyphSwitch*>(control)) {
    if (IsExactly<TGlyphSwitch>(control)) {
      sw->SetColor(colour);
      DrawGlyphSwitch(sw, onlyMissing, false);
    } else if (IsNamed(control, kComboBox)) {
      sw->SetColor(colour);
      DrawGlyphSwitch(sw, onlyMissing, true);
    }
  }
  if (auto* bar = qobject_cast<TGlyphScrollBar*>(control); bar && IsExactly<TGlyphScrollBar>(control)) DrawGlyphScrollBar(bar);
  if (auto* box = qobject_cast<TLabelBox*>(control); box && IsExactly<TLabelBox>(control)) {
    box->SetFontColor(palette_.TextColor);
    box->SetColor(colour);
  }
  if (qobject_cast<QLabel*>(control)) SetFontColour(control, palette_.TextColor);
  if (IsExactly<QCheckBox>(control) || IsExactly<QRadioButton>(control) || IsExactly<QGroupBox>(control))
    SetFontColour(control, palette_.TextColor);
  // QLabel, scroll areas and many other Qt widgets derive from QFrame, so a looser test would
  // repaint them too. Without autoFillBackground the Window colour set here would not be painted.
  if (IsExactly<QFrame>(control)) {
    QPalette p = control->palette();
    p.setColor(QPalette::Window, ColorToQColor(palette_.BackgroundColor));
    control->setPalette(p);
    control->setAutoFillBackground(true);
  }
  // inherits() also leaves out subclasses of the colour plate, which IsNamed would let through.
  // Controllers without a Color property are passed over by SetColourProperty.
  if (dynamic_cast<TController*>(control) && !control->inherits(kColorPlate)) SetColourProperty(control, "Color", colour);
  if (auto* edit = qobject_cast<QLineEdit*>(control); edit && IsExactly<QLineEdit>(control)) {
    QPalette p = control->palette();
    p.setColor(QPalette::Base, ColorToQColor(colour));
    p.setColor(QPalette::Text, ColorToQColor(palette_.TextColor));
    control->setPalette(p);
    // On the form's own colour the style's frame would vanish: the skin's frame colour.
    if (edit->hasFrame())
      edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; padding: 1px 3px; }"
                                         "QLineEdit:focus { border-color: %4; }"
                                         "QLineEdit:disabled { color: %5; }")
                              .arg(ColorToQColor(colour).name(), ColorToQColor(palette_.TextColor).name(),
                                   ColorToQColor(palette_.FrameColor).name(), HoverColor().name(),
                                   Mix(ColorToQColor(palette_.TextColor), ColorToQColor(colour), 0.5).name()));
  }
  if (auto* slider = qobject_cast<TGlyphScrollBarWithCaption*>(control); slider && IsExactly<TGlyphScrollBarWithCaption>(control)) {
    slider->SetColor(colour);
    slider->Bar()->SetColor(colour);
    slider->CaptionBox()->SetFontColor(palette_.TextColor);
    slider->CaptionBox()->SetColor(colour);
  }
  if (IsNamed(control, kEnvelopeGraphBox)) {
    SetColourProperty(control, "Color", palette_.PanelColor);
    SetColourProperty(control, "RulerColor", kRulerColor);
  }
}

// Takes the switch over from any other skin and makes both sides agree: its Skinner() is this
// object and it is in switches_ once. If both already hold, nothing happens.
void TStyleGui::Subscribe(QWidget* control) {
  auto* sw = qobject_cast<TGlyphSwitch*>(control);
  if (!sw) return;
  const bool listed = std::find(switches_.begin(), switches_.end(), sw) != switches_.end();
  if (sw->Skinner() == this && listed) return;
  // While reentry_ is above 0, an Unsubscribe that SetSkinner sends back to this skin returns at
  // once. The other skin has its own counter and does let go.
  ++reentry_;
  TGUISkinner* other = sw->Skinner();
  if (other && other != this) other->Unsubscribe(sw);
  if (sw->Skinner() != this) sw->SetSkinner(this);
  // Searched again, because the list may have changed since the first look, and a switch must not
  // be listed twice.
  if (std::find(switches_.begin(), switches_.end(), sw) == switches_.end()) switches_.push_back(sw);
  --reentry_;
}

void TStyleGui::Unsubscribe(QWidget* control) {
  if (reentry_ >= 1 || !control) return;
  const auto it = std::find(switches_.begin(), switches_.end(), qobject_cast<TGlyphSwitch*>(control));
  if (it == switches_.end()) {
    ShowMessage("TStyleGUI.Unsubscribe error, can't find component: " + control->objectName().toStdString());
    return;
  }
  ++reentry_;
  if (auto* sw = qobject_cast<TGlyphSwitch*>(control))
    sw->SetSkinner(nullptr);
  else
    ShowMessage("TStyleGUI.Unsubscribe error, not subscribed component");
  --reentry_;
  // Removed by value and not through the iterator found above, which any change to the list during
  // SetSkinner could have made invalid.
  std::erase(switches_, qobject_cast<TGlyphSwitch*>(control));
}

// Builds six pictures, one for each switch state, and hands them over together. A selector's
// picture stacks one frame for each caption field: "A;B;C" on a 60 x 24 switch at ratio 1 gives 60
// x 72, with B at y 24.
void TStyleGui::DrawGlyphSwitch(TGlyphSwitch* sw, bool onlyMissing, bool combo) {
  if (!sw) return;
  // The pictures are set as a group, so the On picture stands for all six here.
  if (onlyMissing && !sw->Glyph(TGlyphSwitch::OnGlyph).isNull()) return;
  try {
    const TSwitchKind k = sw->Kind();
    const int32_t w = sw->width(), h = sw->height();
    if (w <= 0 || h <= 0) return;
    const std::u16string& caption = sw->Caption();
    const bool selector = k == TSwitchKind::skSelector;
    // At least one frame, so a selector with an empty caption still gets a background.
    const int n = selector ? std::max(1, CountSemicolonFields(WideToUTF8(caption))) : 1;
    const qreal ratio = sw->devicePixelRatioF();
    const TSkinScale s{float(ratio)};
    const int32_t wd = s.Size(w), hd = s.Size(h);
    const int32_t x = combo ? 4 : w / 2;
    const int alignment = combo ? 0 : 2;
    const int32_t textHeight = h <= 24 ? 15 : 16;
    const QImage& iconSource = sw->Glyph(TGlyphSwitch::IconGlyph);
    // The icon is brought to device pixels once, before the loops; at a ratio of 1 it is used
    // unchanged.
    const QImage icon = iconSource.isNull() || std::fabs(ratio - 1.0) < 1e-3
                            ? iconSource
                            : iconSource.scaled(s.Size(iconSource.width()), s.Size(iconSource.height()),
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // An icon wins over the caption, and with neither a bar is drawn. The image is cleared first
    // because the glow pass and the text pass share it.
    auto drawContent = [&](TImage64& content, const std::u16string& text, TRGBAPixel64 c, bool iconAtCorner, bool on) {
      content.Clear();
      if (!icon.isNull()) {
        const int32_t ix = iconAtCorner ? icon.width() / 2 : wd / 2;
        const int32_t iy = iconAtCorner ? icon.height() / 2 : hd / 2;
        DrawBitmap(content, ix, iy, icon, MakePixel64(0, 0, 0, 0), c);
      } else if (!text.empty()) {
        DrawCaptionText(content, text, c, w, h, x, alignment, textHeight, FontStyle, s);
      } else {
        DrawGlyphSwitchEmptyBar(content, w, h, on, c, s);
      }
    };

    std::array<QImage, 6> pictures;
    for (int i = 0; i < 6; ++i) {
      QImage picture(wd, n * hd, QImage::Format_RGB32);
      picture.fill(Qt::black);
      for (int j = 0; j < n; ++j) {
        TWorkImage64 frame(wd, hd), content(wd, hd);
        // Without memory for the work images the frame is skipped and stays black from the fill
        // above.
        if (!frame.Image.Data || !content.Image.Data) continue;
        const std::u16string text = CaptionField(caption, selector, j);
        // Each step has its own try block, so a failure in one still lets the later ones draw
        // their part of the frame.
        try {
          DrawGlyphSwitchBackground(frame.Image, k, i, palette_, sw->Color(), s);
        } catch (...) {
          ShowMessage("Exception in TStyleGui.DrawGlyphSwitch 1");
        }
        if (k == TSwitchKind::skTumblerWithoutButton && SwitchPictureActive(i)) {
          try {
            drawContent(content.Image, text, ColorToPixel64(palette_.GlowColor), true, SwitchPictureOn(i));
            // The glow is the caption in GlowColor, blurred and then strengthened, since blurring
            // thins the alpha: 0.2 becomes 0.8. The blur grows with the scale, so the halo looks
            // equally wide on each screen. It has to be blended before the sharp caption, which
            // lies on top.
            GaussianBlur(content.Image, 4.0f * s.Scale);
            content.Image.MultiplyAlpha(4.0f);
            DrawImageBlended(frame.Image, 0, 0, content.Image);
          } catch (...) {
            ShowMessage("Exception in TStyleGui.DrawGlyphSwitch 1.1");
          }
        }
        const TRGBAPixel64 c = OpaquePixel64(GlyphSwitchTextColor(k, i, palette_));
        try {
          drawContent(content.Image, text, c, false, SwitchPictureOn(i));
        } catch (...) {
          ShowMessage("Exception in TStyleGui.DrawGlyphSwitch 2");
        }
        try {
          if (combo) DrawGlyphSwitchComboMarks(content.Image, w, h, c, s);
          DrawImageBlended(frame.Image, 0, 0, content.Image);
          // The border comes last so that neither caption nor glow covers it. Tumblers without a
          // button have none.
          if (k != TSwitchKind::skTumblerWithoutButton) DrawGlyphSwitchFrame(frame.Image, w, h, palette_, s);
        } catch (...) {
          ShowMessage("Exception in TStyleGui.DrawGlyphSwitch 3");
        }
        try {
          Image64DrawOnBitmap(frame.Image, picture, hd * j);
        } catch (...) {
          ShowMessage("Exception in TStyleGui.DrawGlyphSwitch 4");
        }
      }
      // Tells Qt that the pixels are device pixels: a picture 120 wide at ratio 2 is painted 60
      // wide.
      picture.setDevicePixelRatio(ratio);
      pictures[size_t(i)] = picture;
    }
    sw->SetSkinGlyphs(pictures, sw->size(), ratio);
  } catch (...) {
    ShowMessage("Exception in TStyleGui.DrawGlyphSwitch, name=" + sw->GetName() + " Width=" + std::to_string(sw->width()));
  }
}

// Draws rail and thumb separately, each in its own try block, so one can still appear when the
// other fails.
void TStyleGui::DrawGlyphScrollBar(TGlyphScrollBar* bar) {
  if (!bar) return;
  const std::string name = bar->GetName();
  const bool vertical = bar->Kind() == TScrollBarKind::sbVertical;
  int32_t w = 0, h = 0;
  TColor background = palette_.BackgroundColor;
  qreal ratio = 1.0;
  try {
    bar->HasButtons = false;
    w = bar->width();
    h = bar->height();
    ratio = bar->devicePixelRatioF();
    QWidget* parent = bar->parentWidget();
    // Inside a panel or a captioned bar the rail is drawn on that parent's Color; elsewhere the
    // palette's background is used.
    if (parent && (IsExactly<TKivPanel>(parent) || IsExactly<TGlyphScrollBarWithCaption>(parent)))
      background = ColourProperty(parent, "Color", background);
  } catch (...) {
    ShowMessage("Exception in TStyleGui.DrawGlyphScrollBar 0, name=" + name);
    return;
  }
  if (w <= 0 || h <= 0) return;
  const TSkinScale s{float(ratio)};
  QImage rail, thumb;
  try {
    TWorkImage64 picture;
    DrawGlyphScrollBarRail(picture.Image, w, h, vertical, palette_, background, bar->GradientColor1, bar->GradientColor2, s);
    // No pixel data means nothing was drawn; the QImage then stays null and is handed over like
    // that.
    if (picture.Image.Data) {
      rail = QImage(picture.Image.Width, picture.Image.Height, QImage::Format_ARGB32);
      Image64CopyTo(picture.Image, rail);
      // The rail is made opaque, while the thumb below keeps its alpha so that the rail shows
      // through around its shape.
      rail = rail.convertToFormat(QImage::Format_RGB32);
      rail.setDevicePixelRatio(ratio);
    }
  } catch (...) {
    ShowMessage("Exception in TStyleGui.DrawGlyphScrollBar 1, name=" + name);
  }
  try {
    TWorkImage64 picture;
    DrawGlyphScrollBarThumb(picture.Image, w, h, vertical, palette_, s);
    if (picture.Image.Data) {
      thumb = QImage(picture.Image.Width, picture.Image.Height, QImage::Format_ARGB32);
      Image64CopyTo(picture.Image, thumb);
      thumb = thumb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      thumb.setDevicePixelRatio(ratio);
    }
  } catch (...) {
    ShowMessage("Exception in TStyleGui.DrawGlyphScrollBar 2, name=" + name);
  }
  try {
    bar->SetPicRail(rail);
    bar->SetPicThumb(thumb);
    bar->SetSkinPictures(this, bar->size(), ratio);
    bar->update();
  } catch (...) {
    ShowMessage("Exception in TStyleGui.DrawGlyphScrollBar 3, name=" + name);
  }
}

void TStyleGui::mousePressEvent(QMouseEvent* event) {
  const auto mods = event->modifiers();
  // Ctrl+Shift with a right click on the skin restyles the whole owner with onlyMissing false.
  // Other modifiers held at the same time do not prevent it.
  if (event->button() == Qt::RightButton && (mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier)) {
    ShowMessage("Caught!");
    if (QWidget* owner = parentWidget()) UpdateGui(owner, false, palette_.BackgroundColor);
    update();
  }
  TGUISkinner::mousePressEvent(event);
}

void TStyleGui::paintEvent(QPaintEvent*) {}

// Gives a window its own skin. The skin is a child of the window, so Qt deletes it with the window
// and the caller must not.
TStyleGui* ApplyOwnSkin(QWidget* window, TStyleType style) {
  auto* skin = new TStyleGui(window);
  skin->setObjectName(QStringLiteral("StyleGui1"));
  skin->hide();
  // Loading keeps SetStyleType from walking the window and from changing the application's
  // palette. The single full pass follows below, once the palette is ready.
  skin->Loading = true;
  skin->SetStyleType(style);
  skin->Loading = false;
  skin->UpdateGui(window, false, kSkinBackgroundColor);
  return skin;
}

}  // namespace chromlet
