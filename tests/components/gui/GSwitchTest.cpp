// The glyph switch: clicks by kind, controller slots, parameter binding, painting's frame.
#include <gtest/gtest.h>

#include <QTest>

#include <limits>

#include "components/gui/GSwitch.h"
#include "components/gui/StyleGUI.h"
#include "grading/ControlledParameter.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::App;
using testing::MessageCapture;
using testing::TEventCount;

// The base TWithApp is constructed before the members, so what it sets up is in place before the
// first widget exists; the App() call in the body runs only after form and sw are built.
struct TSwitchFixture : ::testing::Test, testing::TWithApp {
  TSwitchFixture() { App(); }
  QWidget form;
  // The form is the parent, so Qt deletes the switch with it. The form must stay declared first
  // because this initialiser hands its address on.
  TGlyphSwitch* sw = new TGlyphSwitch(&form);
};

TEST_F(TSwitchFixture, SelectorCyclesThroughItsModes) {
  sw->SetKind(TSwitchKind::skSelector);
  sw->SelectorModesCount = 3;
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    sw->Click();
    seen.push_back(sw->SelectorPosition());
  }
  // Each click adds one and wraps at the mode count: 0 to 1, 1 to 2, 2 back to 0, then 1 again.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  // Fewer than two modes leaves nothing to cycle through. The click itself raises the count to 2,
  // then steps from 0 to 1.
  for (int modes : {0, 1}) {
    sw->SelectorModesCount = modes;
    sw->SetSelectorPosition(0);
    sw->Click();
    EXPECT_EQ(sw->SelectorModesCount, 2);
    EXPECT_EQ(sw->SelectorPosition(), 1);
  }
  // The last click moved the selector from 0 to 1, so the position it left is 0.
  EXPECT_EQ(sw->PreviousItemIndex(), 0);
}

TEST_F(TSwitchFixture, ControllerFractions) {
  sw->SetKind(TSwitchKind::skSelector);
  sw->SelectorModesCount = 3;
  // With three modes the fraction is spread over positions 0 to 2: 0.5 * 2 gives 1, and reading
  // back gives 1 / 2.
  sw->SetControllerValueS(0.5f);
  EXPECT_EQ(sw->SelectorPosition(), 1);
  EXPECT_FLOAT_EQ(sw->GetControllerValueS(), 0.5f);
  // NaN has no defined conversion to an integer, so it has to be caught and land on 0. The
  // selector stands at 1 beforehand, which makes the move visible.
  sw->SetControllerValueS(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(sw->SelectorPosition(), 0);
  sw->SelectorModesCount = 1;
  sw->SetSelectorPosition(1);
  EXPECT_EQ(sw->GetControllerValueS(), 0.0f);  // no range, no division by zero

  TGlyphSwitch tumbler(&form);
  // The threshold is strict: exactly 0.5 stays off, and 0.51 turns the tumbler on.
  tumbler.SetControllerValueS(0.5f);
  EXPECT_FALSE(tumbler.State());
  tumbler.SetControllerValueS(0.51f);
  EXPECT_TRUE(tumbler.State());
  // The tumbler is on from the step above, so the 2 must really switch it off. The silent setter
  // then starts from off.
  tumbler.SetControllerValue(2);  // only 1 is on
  EXPECT_FALSE(tumbler.State());
  tumbler.SetControllerValueSilent(2);  // any value above 0
  EXPECT_TRUE(tumbler.State());
}

TEST_F(TSwitchFixture, ClickByKind) {
  TEventCount change, click;
  sw->OnChange = change.Handler();
  sw->OnClick = click.Handler();
  sw->Click();
  EXPECT_TRUE(sw->State());
  EXPECT_EQ(change.Count, 1);
  EXPECT_EQ(click.Count, 1);
  // A button that is on is reset (one change) and then fires its own change.
  sw->SetKind(TSwitchKind::skButton);
  change.Count = 0;
  sw->Click();
  EXPECT_FALSE(sw->State());
  EXPECT_EQ(change.Count, 2);
  // An indicator keeps its state and fires both events.
  sw->SetKind(TSwitchKind::skIndicator);
  // Starting from on lets a wrong toggle show up as off.
  sw->SetStateSilent(true);
  change.Count = 0;
  sw->Click();
  EXPECT_TRUE(sw->State());
  EXPECT_EQ(change.Count, 1);
  // Hold stops a tumbler from toggling.
  sw->SetKind(TSwitchKind::skTumbler);
  sw->Hold = true;
  sw->Click();
  EXPECT_TRUE(sw->State());
}

TEST_F(TSwitchFixture, MouseClicksAndDoubleClicks) {
  sw->setGeometry(0, 0, 75, 25);
  form.show();
  QTest::mouseClick(sw, Qt::LeftButton);
  EXPECT_TRUE(sw->State());
  // Two clicks that form a double click toggle twice.
  int toggles = 0;
  sw->OnChange = [&](TController*) { ++toggles; };
  // The switch is on from the first click, so two toggles bring it back to on; the counter tells
  // this apart from no toggle at all.
  testing::DoubleClick(sw, QPoint(30, 12));
  EXPECT_EQ(toggles, 2);
  EXPECT_TRUE(sw->State());
  // Released outside: no click.
  QTest::mousePress(sw, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(sw, Qt::LeftButton, {}, QPoint(200, 10));
  EXPECT_EQ(toggles, 2);
  QTest::keyClick(sw, Qt::Key_Space);
  EXPECT_EQ(toggles, 3);
}

TEST_F(TSwitchFixture, BoundIntegerParameterWithoutEcho) {
  TControlledParameterInteger p(nullptr, nullptr, "GridOn", 0);
  int parameterChanges = 0, switchChanges = 0;
  sw->ConnectToParameter(&p, true);
  // Connecting has put the switch's own handler into p.OnChange. The counting wrapper must be
  // installed afterwards and pass the call on, or the switch would no longer follow p.
  auto forward = p.OnChange;
  p.OnChange = [&](TControlledParameter* sender) {
    ++parameterChanges;
    forward(sender);
  };
  sw->OnChange = [&](TController*) { ++switchChanges; };
  sw->Click();
  EXPECT_EQ(p.Value(), 1);
  EXPECT_EQ(parameterChanges, 1);
  EXPECT_EQ(switchChanges, 1);  // the parameter's event does not come back as a second change
  // The other direction: the parameter turns the switch off, which fires the switch's change once
  // and writes nothing back to the parameter.
  p.SetValue(0);
  EXPECT_FALSE(sw->State());
  EXPECT_EQ(p.Value(), 0);
  EXPECT_EQ(parameterChanges, 2);
  EXPECT_EQ(switchChanges, 2);

  MessageCapture capture;
  TControlledParameterSingle wrong(nullptr, nullptr, "Amount", 0.5f);
  sw->ConnectToParameter(&wrong, true);
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"TGlyphSwitch.ConnectToParameter error connecting to Amount"});
  // A refused connection leaves the earlier binding in place.
  EXPECT_EQ(sw->Parameter(), &p);
  // The switch lives as long as the fixture, longer than the local p, so the binding is given up
  // while p still exists.
  sw->ConnectToParameter(nullptr, false);
}

TEST_F(TSwitchFixture, SelectorBeyondItsCaptionPaintsTheLastFrame) {
  TStyleGui skin(&form);
  sw->SetKind(TSwitchKind::skSelector);
  sw->setGeometry(0, 0, 60, 20);
  sw->SetCaption(u"A;B;C");
  // Six modes against three caption fields: position 5 has no frame and is brought down to 2, the
  // last field, by the time the grab is done.
  sw->SelectorModesCount = 6;
  sw->SetSelectorPosition(5);
  skin.SetStyleType(TStyleType::stBlack);
  const QImage shot = sw->grab().toImage();
  EXPECT_EQ(sw->SelectorPosition(), 2);
  // Three frames stacked, one per field, each the control's height.
  EXPECT_EQ(sw->Glyph(TGlyphSwitch::OffGlyph).height(), 60);
  EXPECT_EQ(sw->Glyph(TGlyphSwitch::OnGlyph).height(), 60);
  // The frame shown is the third: its picture rows 40..59.
  const QImage frame = sw->Glyph(TGlyphSwitch::OffGlyph).copy(0, 40, 60, 20);
  // QImage comparison also compares the pixel format, so both sides are converted to the same one
  // first.
  EXPECT_EQ(shot.convertToFormat(QImage::Format_RGB32), frame.convertToFormat(QImage::Format_RGB32));
}

TEST_F(TSwitchFixture, InnerSwitchTakesNumberAndClick) {
  TControllersArray array;
  sw->SetControllersArray(&array);
  int clicks = 0;
  // Number and handler are given before the inner switch is turned on, so the outer switch has to
  // keep them and hand them over.
  sw->SetSwitchControllerNumber(21);
  sw->SetOnSwitchClick([&](TController*) { ++clicks; });
  sw->SetHasSwitch(true);
  ASSERT_TRUE(sw->HasSwitch());
  EXPECT_EQ(sw->SwitchControl()->geometry(), QRect(2, 5, 10, 15));
  EXPECT_EQ(sw->SwitchControl()->GetControllerNumber(), 21);
  sw->SwitchControl()->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(sw->SwitchState());
  // The inner switch was on, yet without it the state reads as off.
  sw->SetHasSwitch(false);
  EXPECT_FALSE(sw->SwitchState());
}

}  // namespace
}  // namespace chromlet
