// The skin on widgets: UpdateGui's walk, subscriptions, the switch and bar pictures, probes of
// a grabbed form.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivColorPlate.h"
#include "components/gui/KivPanel.h"
#include "components/gui/LabelBox.h"
#include "components/gui/StyleGUI.h"
#include "core/gui/Images_Qt.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {

namespace {

using testing::App;
using testing::MessageCapture;


// Checks what a skin does to live widgets: colours pushed down the widget tree, pictures it draws
// for switches and bars, and the pixels of a grabbed form. The constructor builds one form with a
// skin and a nest of widgets, and holds the skin in Loading. Tests that style clear that flag,
// call SetStyleType and then read colours and pictures back. Switches and skins point at each
// other through subscription, so several tests delete one side and look at the other. Pictures are
// made at paint time, so a switch must be grabbed or shown before its glyphs are read.
struct TSkinFixture : ::testing::Test, testing::TWithApp {
  TSkinFixture() {
    App();
    form.resize(400, 300);
    skin = new TStyleGui(&form);
    // Held in Loading while the tree grows; a test that styles clears the flag before it calls
    // SetStyleType.
    skin->Loading = true;
    panel = new TKivPanel(&form);
    panel->setGeometry(10, 10, 300, 200);
    sw = new TGlyphSwitch(panel);
    sw->setGeometry(10, 10, 75, 25);
    sw->SetCaption(u"Grid");
    bar = new TGlyphScrollBar(panel);
    bar->setGeometry(10, 50, 216, 17);
    box = new TLabelBox(panel);
    box->setGeometry(10, 80, 100, 18);
    // Hangs on the form and not on the panel, so its rail must take the form's colour where the
    // other bar takes the panel's.
    slider = new TGlyphScrollBarWithCaption(&form);
    slider->setGeometry(10, 220, 250, 17);
    plate = new TKivColorPlate(panel);
    // A colour that the black style sets nowhere, so a restyle that touched the plate would show.
    plate->SetControllerValueSilent(0x123456);
    plate->setGeometry(200, 150, 36, 21);
    // Sits below the plate with its own two colours, to show that the walk does not go into a
    // plate's children.
    inPlate = new TLabelBox(plate);
    inPlate->SetColor(0x00FF00);
    inPlate->SetFontColor(0x0000FF);
    label = new QLabel(QStringLiteral("label"), &form);
  }
  // Bases are built before members, so TWithApp is done before this widget; Qt needs the
  // application object before any QWidget exists.
  QWidget form;
  TStyleGui* skin;
  TKivPanel* panel;
  TGlyphSwitch* sw;
  TGlyphScrollBar* bar;
  TLabelBox* box;
  TGlyphScrollBarWithCaption* slider;
  TKivColorPlate* plate;
  TLabelBox* inPlate;
  QLabel* label;
};

TEST_F(TSkinFixture, UpdateGuiRestylesByClass) {
  skin->Loading = false;
  // Choosing a style restyles the whole form by itself; no UpdateGui call is needed before the
  // checks.
  skin->SetStyleType(TStyleType::stBlack);
  EXPECT_EQ(form.palette().color(QPalette::Window).rgb(), qRgb(0x0B, 0x0B, 0x0B));
  EXPECT_EQ(panel->Color(), 0x282828u);
  EXPECT_EQ(panel->BevelColor1(), 0x484848u);
  EXPECT_EQ(panel->BevelColor2(), 0x202020u);
  EXPECT_EQ(sw->Skinner(), skin);
  // Only the switch subscribes; panels, bars and boxes are coloured by the walk without a place in
  // this list.
  EXPECT_EQ(skin->Subscribed().size(), 1u);
  EXPECT_FALSE(bar->HasButtons);
  // The thumb of a 17-pixel bar: 12 wide, a disc of radius 5.
  EXPECT_EQ(bar->PicThumb().width(), 12);
  EXPECT_EQ(bar->PicRail().size(), QSize(216, 17));
  // The rail takes its panel's colour around it.
  EXPECT_EQ(bar->PicRail().pixel(100, 2), qRgb(0x28, 0x28, 0x28));
  EXPECT_EQ(box->Color(), 0x282828u);
  EXPECT_EQ(box->FontColor(), 0xA8A8A8u);
  EXPECT_EQ(slider->Color(), 0x0B0B0Bu);
  EXPECT_EQ(slider->CaptionBox()->FontColor(), 0xA8A8A8u);
  EXPECT_EQ(slider->Bar()->PicRail().pixel(50, 2), qRgb(0x0B, 0x0B, 0x0B));
  EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), qRgb(0xA8, 0xA8, 0xA8));
  // The colour plate keeps its colour and its children are left alone.
  EXPECT_EQ(plate->Color(), 0x123456u);
  EXPECT_EQ(inPlate->Color(), 0x00FF00u);
  EXPECT_EQ(inPlate->FontColor(), 0x0000FFu);

  // Capturing starts here, so the list holds just the report for the null container, which is
  // refused with a message.
  MessageCapture capture;
  skin->UpdateGui(nullptr, true, kSkinBackgroundColor);
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"StyleGui Update Container NULL"});
}

// The panel starts at 10,10 with a frame two pixels wide, so x = 10, 11 and 12 on one row give
// outer bevel, inner bevel and face. The switch is at 10,10 inside the panel, which makes 20,20
// its own corner.
TEST_F(TSkinFixture, GrabbedFormProbes) {
  skin->Loading = false;
  skin->SetStyleType(TStyleType::stBlack);
  form.show();
  // In RGB32 the alpha byte reads as 0xFF, as in qRgb, so pixels compare directly.
  const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shot.pixel(380, 280), qRgb(0x0B, 0x0B, 0x0B));  // form
  EXPECT_EQ(shot.pixel(10, 100), qRgb(0x48, 0x48, 0x48));   // panel frame, outside
  EXPECT_EQ(shot.pixel(11, 100), qRgb(0x20, 0x20, 0x20));   // panel frame, inside
  EXPECT_EQ(shot.pixel(12, 100), qRgb(0x28, 0x28, 0x28));   // panel
  EXPECT_EQ(shot.pixel(20, 20), qRgb(0x48, 0x48, 0x48));    // switch frame
  skin->SetStyleType(TStyleType::stBlue);
  const QImage blue = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(blue.pixel(380, 280), qRgb(0x18, 0x18, 0x38));
  EXPECT_EQ(blue.pixel(12, 100), qRgb(0x20, 0x20, 0x60));
}

TEST_F(TSkinFixture, SwitchPicturesFromTheCaption) {
  skin->Loading = false;
  skin->SetStyleType(TStyleType::stBlack);
  form.show();
  sw->grab();  // the first paint asks the skin
  ASSERT_FALSE(sw->Glyph(TGlyphSwitch::OnGlyph).isNull());
  EXPECT_EQ(sw->Glyph(TGlyphSwitch::OffGlyph).size(), QSize(75, 25));
  // Only missing pictures are drawn: the ones there stay.
  const qint64 key = sw->Glyph(TGlyphSwitch::OnGlyph).cacheKey();
  skin->DrawGlyphSwitch(sw, true, false);
  // The cache key changes when a picture is replaced, even by an identical one, which a comparison
  // of pixels would miss.
  EXPECT_EQ(sw->Glyph(TGlyphSwitch::OnGlyph).cacheKey(), key);
  // A caption's "~" cuts it: "Grid~more" draws as "Grid".
  const QImage grid = sw->Glyph(TGlyphSwitch::OnGlyph);
  sw->SetCaption(u"Grid~more");
  // Any new caption drops the pictures at once, and the next paint draws them. The result is
  // therefore compared by pixels below, as the key is new.
  EXPECT_TRUE(sw->Glyph(TGlyphSwitch::OnGlyph).isNull());
  sw->grab();
  EXPECT_EQ(sw->Glyph(TGlyphSwitch::OnGlyph), grid);
  sw->SetCaption(u"Grids");
  sw->grab();
  EXPECT_NE(sw->Glyph(TGlyphSwitch::OnGlyph), grid);
  // Off and on differ in the text colour, the hover picture in its face.
  EXPECT_NE(sw->Glyph(TGlyphSwitch::OffGlyph), sw->Glyph(TGlyphSwitch::OnGlyph));
  EXPECT_NE(sw->Glyph(TGlyphSwitch::OffGlyph), sw->Glyph(TGlyphSwitch::GlyphHoverOff));
  // A resize asks for pictures of the new size.
  sw->resize(90, 25);
  sw->grab();
  EXPECT_EQ(sw->Glyph(TGlyphSwitch::OffGlyph).size(), QSize(90, 25));
}

TEST_F(TSkinFixture, SubscriptionMovesBetweenSkins) {
  skin->Loading = false;
  skin->SetStyleType(TStyleType::stBlack);
  // A local with the form as parent: it goes before the fixture's form, and its destructor takes
  // it off the form's child list, so it is not deleted twice.
  TStyleGui second(&form);
  second.Subscribe(sw);
  EXPECT_EQ(sw->Skinner(), &second);
  EXPECT_TRUE(skin->Subscribed().empty());
  EXPECT_EQ(second.Subscribed().size(), 1u);
  // A switch going away leaves the list.
  delete sw;
  // The fixture's sw dangles from here on and must not be used again in this test.
  EXPECT_TRUE(second.Subscribed().empty());
  MessageCapture capture;
  QWidget stranger;
  stranger.setObjectName(QStringLiteral("Stranger"));
  second.Unsubscribe(&stranger);
  EXPECT_EQ(MessageCapture::Texts(),
            std::vector<std::string>{"TStyleGUI.Unsubscribe error, can't find component: Stranger"});
}

TEST_F(TSkinFixture, SkinGoingAwayLetsItsSwitchesGo) {
  auto* other = new TStyleGui(&form);
  other->Subscribe(sw);
  delete other;
  // A pointer left behind would send the switch's next paint to a deleted skin.
  EXPECT_EQ(sw->Skinner(), nullptr);
}

TEST_F(TSkinFixture, ShiftCtrlRightPressRestyles) {
  skin->Loading = false;
  skin->SetStyleType(TStyleType::stBlack);
  // Spoils one colour, so the press has something visible to put right.
  panel->SetColor(0x0000FF);
  MessageCapture capture;
  QTest::mousePress(skin, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"Caught!"});
  EXPECT_EQ(panel->Color(), 0x282828u);
  QTest::mousePress(skin, Qt::RightButton, Qt::ShiftModifier);
  // Still the one message from before: Shift without Ctrl does nothing.
  EXPECT_EQ(MessageCapture::Texts().size(), 1u);
}

TEST_F(TSkinFixture, QtWidgetsTakeTheSkinsPalette) {
  auto* edit = new QLineEdit(&form);
  skin->Loading = false;
  skin->SetStyleType(TStyleType::stBlack);
  EXPECT_EQ(edit->palette().color(QPalette::Text).rgb(), qRgb(0xA8, 0xA8, 0xA8));
  EXPECT_EQ(edit->palette().color(QPalette::Base).rgb(), qRgb(0x0B, 0x0B, 0x0B));
  const QPalette p = skin->MakeQtPalette();
  EXPECT_EQ(p.color(QPalette::Window).rgb(), qRgb(0x0B, 0x0B, 0x0B));
  EXPECT_EQ(p.color(QPalette::ToolTipBase).rgb(), qRgb(0x28, 0x28, 0x28));
  EXPECT_LT(p.color(QPalette::Base).lightness(), 64);  // no light theme anywhere
  EXPECT_LT(p.color(QPalette::Button).lightness(), 80);
}

}  // namespace
}  // namespace chromlet

