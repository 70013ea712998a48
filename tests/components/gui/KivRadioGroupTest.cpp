// The radio group on widgets: item texts to buttons, the layout, selection and its events,
// the sub-tool groups with their hold menu, the controller fraction.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <limits>

#include "components/gui/GSwitch.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/StyleGUI.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::App;
using testing::TEventCount;

// Builds radio groups from item texts and checks the buttons, the selection, the events and the
// sub-tool menu that result. A test fills the items, moves the selection by setter, click, key,
// controller value or menu, and reads back ItemIndex, button states and event counts. ItemIndex
// also holds the off state: a group switched off at index i keeps -1 - i, so index 2 becomes -3
// and comes back when the group is switched on. The second fixture adds a group nested in one
// item, where choosing a sub-tool also selects that item in the parent.
struct TRadioFixture : ::testing::Test, testing::TWithApp {
  QWidget form;
  TKivRadioGroup* group = new TKivRadioGroup(&form);
  TRadioFixture() {
    form.resize(600, 400);
    group->setGeometry(10, 10, 161, 16);
  }
  // Replaces the whole list within one BeginUpdate and EndUpdate pair, so a test can call it again
  // to go on with other items.
  void SetItems(std::initializer_list<std::u16string> items) {
    group->Items().BeginUpdate();
    group->Items().Clear();
    for (const std::u16string& s : items) group->Items().Add(s);
    group->Items().EndUpdate();
  }
  // A plain button's click, as the mouse gives it.
  void ClickButton(int i) {
    QWidget* b = group->Button(i);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
  }
};

TEST_F(TRadioFixture, ThreeItemsInARowOfSeven) {
  SetItems({u"Off", u"R^", u"Rv"});
  group->SetColumns(7);
  ASSERT_EQ(group->ButtonCount(), 3);
  // Seven columns are allowed but only three items exist, so the width is split in three: 161 / 3
  // gives 53, and the last button takes the rest, 161 - 106 = 55.
  const QRect expected[] = {{0, 0, 53, 16}, {53, 0, 53, 16}, {106, 0, 55, 16}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(group->Button(i)->geometry(), expected[i]) << i;
    EXPECT_EQ(group->PlainButton(i)->Tag, i);
  }
}

TEST_F(TRadioFixture, AnEmptyItemKeepsAButtonButShowsNone) {
  group->setGeometry(10, 10, 300, 22);
  SetItems({u"Red", u"", u"Green"});
  group->SetColumns(3);
  form.show();
  ASSERT_EQ(group->ButtonCount(), 3);
  EXPECT_FALSE(group->Button(1)->isVisible());
  EXPECT_EQ(group->VisibleItemCount(), 2);
  // The two shown buttons share the full 300 pixels. The hidden one takes no room but keeps its
  // index, so Green is still button 2.
  EXPECT_EQ(group->Button(2)->geometry(), QRect(150, 0, 150, 22));
}

TEST_F(TRadioFixture, ItemTextsBecomeSwitchesHintsAndPictures) {
  // A number in brackets gives the button an inner switch bound to that controller, a leading ^
  // picks the kind without a button, and the text after a backquote is the hint.
  SetItems({u"[x11]Luminance", u"^[x12]A`B", u"Plain`Hint text"});
  TGlyphSwitch* luminance = group->PlainButton(0);
  ASSERT_NE(luminance, nullptr);
  EXPECT_TRUE(luminance->HasSwitch());
  EXPECT_EQ(luminance->SwitchControllerNumber(), 11);
  EXPECT_EQ(luminance->SwitchControl()->GetControllerNumber(), 11);
  // The three leading spaces are added only to captions of buttons with an inner switch.
  EXPECT_EQ(luminance->Caption(), u"   Luminance");
  EXPECT_EQ(luminance->Kind(), TSwitchKind::skTumbler);
  TGlyphSwitch* a = group->PlainButton(1);
  EXPECT_EQ(a->Kind(), TSwitchKind::skTumblerWithoutButton);
  EXPECT_EQ(a->Hint, u"B");
  EXPECT_EQ(a->toolTip(), QStringLiteral("B"));
  EXPECT_EQ(a->SwitchControllerNumber(), 12);
  EXPECT_EQ(a->Caption(), u"   A");
  EXPECT_FALSE(group->PlainButton(2)->HasSwitch());
  // A changed item rebuilds its button in place: the inner switch goes.
  group->Items().Put(0, u"Luminance");
  EXPECT_FALSE(group->PlainButton(0)->HasSwitch());
  EXPECT_EQ(group->PlainButton(0)->Caption(), u"Luminance");
}

TEST_F(TRadioFixture, SelectionSettersAndTheirLimits) {
  SetItems({u"A", u"B", u"C", u"D", u"E"});
  TEventCount changes;
  group->OnChange = changes.Handler();
  group->SetItemIndex(99);
  // An index past the end is capped at the last button, 4 of five, and not refused.
  EXPECT_EQ(group->ItemIndex(), 4);
  EXPECT_TRUE(group->PlainButton(4)->State());
  EXPECT_EQ(changes.Count, 1);
  group->SetItemIndex(4);
  EXPECT_EQ(changes.Count, 1) << "the same index fires nothing";
  group->SetItemIndex(2);
  EXPECT_FALSE(group->PlainButton(4)->State());
  EXPECT_TRUE(group->PlainButton(2)->State());
  // Off with a remembered index, and on again.
  group->SetState(false);
  // The remembered index 2 is kept as -1 - 2 = -3, which is how SetState(true) finds it again.
  EXPECT_EQ(group->ItemIndex(), -3);
  EXPECT_FALSE(group->PlainButton(2)->State());
  group->SetState(true);
  EXPECT_EQ(group->ItemIndex(), 2);
  group->SetItemIndex(-1);
  group->SetState(true);
  // From -1 the same rule gives -1 - (-1) = 0, so switching on a group without a selection picks
  // the first item.
  EXPECT_EQ(group->ItemIndex(), 0);
  group->SetColumns(0);
  // The column count is held within 1 to 16.
  EXPECT_EQ(group->Columns(), 1);
  group->SetColumns(20);
  EXPECT_EQ(group->Columns(), 16);
}

TEST_F(TRadioFixture, ClicksSelectAndTheSelectedButtonStaysOn) {
  group->setGeometry(10, 10, 300, 22);
  SetItems({u"A", u"B", u"C"});
  group->SetColumns(3);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  TEventCount changes, clicks;
  group->OnChange = changes.Handler();
  group->OnClick = clicks.Handler();
  ClickButton(1);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(clicks.Count, 1);
  // A click on a button gives the focus to the group, which the arrow key below relies on.
  EXPECT_TRUE(group->hasFocus());
  ClickButton(1);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_TRUE(group->PlainButton(1)->State());
  // Clicking the selected button raises OnChange again though the index stays 1, unlike
  // SetItemIndex with the same index. A handler must cope with a repeat.
  EXPECT_EQ(changes.Count, 2);
  EXPECT_EQ(clicks.Count, 1) << "a click on the selected button is no click of the group";
  // The arrow keys go through the shown items as clicks do.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(group->ItemIndex(), 2);
  EXPECT_EQ(clicks.Count, 2);
}

TEST_F(TRadioFixture, ControllerFractionOfTheItems) {
  SetItems({u"0", u"1", u"2", u"3", u"4", u"5", u"6"});
  group->SetControllerValueS(0.5f);
  // The fraction spans the six steps between seven items: 0.5 * 6 = 3, and 3 / 6 gives 0.5 back.
  EXPECT_EQ(group->ItemIndex(), 3);
  EXPECT_FLOAT_EQ(group->GetControllerValueS(), 0.5f);
  group->SetControllerValueS(std::numeric_limits<float>::quiet_NaN());
  // NaN passes no range comparison, so it needs a defined result, here the first item.
  EXPECT_EQ(group->ItemIndex(), 0);
  group->SetControllerValueS(9.0f);
  EXPECT_EQ(group->ItemIndex(), 6);
  TEventCount changes;
  group->OnChange = changes.Handler();
  group->SetControllerValueSSilent(0.0f);
  EXPECT_EQ(group->ItemIndex(), 0);
  // The silent setter moves the selection without OnChange.
  EXPECT_EQ(changes.Count, 0);
  SetItems({u"Only"});
  group->SetItemIndex(0);
  group->SetControllerValueS(1.0f);
  EXPECT_EQ(group->ItemIndex(), 0);
  // A single item leaves zero steps to divide by; the fraction is then plain 0.
  EXPECT_EQ(group->GetControllerValueS(), 0.0f);
}

TEST_F(TRadioFixture, SwitchStatesOnPlainButtonsOnly) {
  // The bars make item 1 a sub-tool group, so it has no plain button and no switch to give.
  SetItems({u"[x3]One", u"|a|b", u"Two"});
  group->SetSwitchState(0, true);
  EXPECT_TRUE(group->GetSwitchState(0));
  EXPECT_NE(group->GetSwitchControl(0), nullptr);
  // Indexes outside the list are ignored when setting, and give false or null when reading.
  group->SetSwitchState(5, true);
  group->SetSwitchState(-1, true);
  EXPECT_FALSE(group->GetSwitchState(5));
  EXPECT_FALSE(group->GetSwitchState(1));
  EXPECT_EQ(group->GetSwitchControl(1), nullptr);
  EXPECT_EQ(group->GetSwitchControl(9), nullptr);
  TEventCount switchChanges;
  // Set after the buttons were made, the handler still reaches the existing switch.
  group->SetOnSwitchChange(switchChanges.Handler());
  group->SetSwitchState(0, false);
  EXPECT_EQ(switchChanges.Count, 1);
}

struct TToolsFixture : TRadioFixture {
  TKivRadioGroup* tools = nullptr;
  TToolsFixture() {
    group->setGeometry(10, 10, 30, 110);
    // The bars turn item 3 into a group of two sub-tools. Backquotes split each sub-tool into the
    // button's text, the menu caption and the menu hint.
    SetItems({u"Move", u"Grid", u"Pick", u"|>Pull`Pull`Pull points in|>Push`Push`Push points out", u"Eye"});
    tools = group->SubtoolGroup(3);
  }
};

TEST_F(TToolsFixture, SubtoolGroupsAreStackedChildren) {
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->parentWidget(), group);
  EXPECT_TRUE(tools->Stacked());
  EXPECT_EQ(tools->Items().Count(), 2);
  EXPECT_EQ(tools->Tag, 3);
  tools->SetItemIndex(1);
  group->SetItemIndex(3);
  // The sub-tool adds 32 for each step of its index: 3 + 32 * 1 = 35. With sub-tool 0 the result
  // is the plain item index, 3.
  EXPECT_EQ(group->ItemIndexWithSubtools(), 35);
  group->NextSubtool();
  // The step from the last sub-tool goes round to the first.
  EXPECT_EQ(tools->ItemIndex(), 0);
  EXPECT_EQ(group->ItemIndexWithSubtools(), 3);
  // The parent switches its sub-tool group off: the group remembers and still shows its tool.
  form.show();
  group->SetItemIndex(0);
  EXPECT_FALSE(tools->State());
  // Remembered index 0 is kept as -1, the same value as no selection, so State tells more here
  // than the index.
  EXPECT_EQ(tools->ItemIndex(), -1);
  EXPECT_TRUE(tools->Button(0)->isVisible());
}

TEST_F(TToolsFixture, ChoosingASubtoolSelectsItsGroup) {
  form.show();
  TEventCount clicks;
  group->OnClick = clicks.Handler();
  // Selecting another tool first leaves the sub-tool group off, so the click has to switch it on
  // again. The count of one click below also shows that this setter raises none.
  group->SetItemIndex(0);
  // A click on the sub-tool group's shown button.
  QWidget* shown = tools->Button(0);
  QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(group->ItemIndex(), 3);
  EXPECT_EQ(tools->ItemIndex(), 0);
  EXPECT_EQ(clicks.Count, 1);
  EXPECT_FALSE(group->PlainButton(0)->State());
}

TEST_F(TToolsFixture, AQuickClickOpensNoMenuAHoldDoes) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  tools->SetItemIndex(1);
  QWidget* shown = tools->Button(1);
  QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(10, 10));
  // 40 ms is well short of the 150 ms hold. The 250 ms wait after the release outlasts the timer,
  // so a timer left running would have opened the menu by then.
  QTest::qWait(40);
  QTest::mouseRelease(shown, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::qWait(250);
  EXPECT_FALSE(tools->SubtoolMenu()->isVisible());
  EXPECT_EQ(tools->HoldTimer()->interval(), 150);
  EXPECT_TRUE(tools->HoldTimer()->isSingleShot());
  QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::qWait(300);
  QMenu* menu = tools->SubtoolMenu();
  ASSERT_TRUE(menu->isVisible());
  // The menu opens at the right edge of the sub-tool group, level with its top.
  EXPECT_EQ(menu->pos(), tools->mapToGlobal(QPoint(tools->width(), 0)));
  const QList<QAction*> entries = menu->actions();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0]->text(), QStringLiteral("Pull"));
  EXPECT_EQ(entries[1]->toolTip(), QStringLiteral("Push points out"));
  EXPECT_FALSE(entries[0]->isChecked());
  EXPECT_TRUE(entries[1]->isChecked());
  EXPECT_TRUE(shown->toolTip().isEmpty()) << "no hint over the open menu";
  // Choosing an entry selects the tool and, through its click, the group in its parent.
  TEventCount clicks;
  group->OnClick = clicks.Handler();
  // Triggered while the mouse button is still down, as the press above has had no release yet.
  entries[0]->trigger();
  EXPECT_EQ(tools->ItemIndex(), 0);
  EXPECT_EQ(group->ItemIndex(), 3);
  EXPECT_EQ(clicks.Count, 1);
  // The button's hint is everything after the first backquote (the menu takes the second part).
  EXPECT_EQ(tools->Button(0)->toolTip(), QStringLiteral("Pull`Pull points in"));
  // The menu goes first, so the release that ends the long press reaches the button with no popup
  // open.
  menu->hide();
  QTest::mouseRelease(shown, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST_F(TToolsFixture, TheMenuChecksTheRememberedToolAndKeepsItsEntries) {
  form.show();
  tools->SetItemIndex(1);
  tools->SetState(false);
  // Sub-tool 1 switched off is kept as -1 - 1 = -2, and the menu must decode it to check the right
  // entry.
  ASSERT_EQ(tools->ItemIndex(), -2);
  tools->ShowSubtoolMenu();
  QList<QAction*> entries = tools->SubtoolMenu()->actions();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_TRUE(entries[1]->isChecked());
  tools->SubtoolMenu()->hide();
  tools->SetItemIndex(0);
  tools->ShowSubtoolMenu();
  // Compares action pointers, so a rebuilt menu with equal texts would fail.
  EXPECT_EQ(tools->SubtoolMenu()->actions(), entries) << "the same first caption reuses the entries";
  EXPECT_TRUE(entries[0]->isChecked());
  EXPECT_FALSE(entries[1]->isChecked());
  tools->SubtoolMenu()->hide();
}

// A remembered index past the end shows no tool and checks no entry.
TEST_F(TToolsFixture, ARememberedIndexPastTheEndShowsNothing) {
  form.show();
  // Stands for a remembered index of 9, while the group has only two buttons.
  tools->SetItemIndex(-10);
  EXPECT_EQ(tools->ItemIndex(), -10);
  EXPECT_FALSE(tools->Button(0)->isVisible());
  EXPECT_FALSE(tools->Button(1)->isVisible());
  tools->ShowSubtoolMenu();
  for (QAction* a : tools->SubtoolMenu()->actions()) EXPECT_FALSE(a->isChecked());
  tools->SubtoolMenu()->hide();
  tools->SetState(true);
  EXPECT_EQ(tools->ItemIndex(), 1) << "switched on, the index is capped at the last button";
  EXPECT_TRUE(tools->Button(1)->isVisible());
}

TEST_F(TRadioFixture, MenuPicturesCaptionsAndHotKeys) {
  const std::u16string picture = u"#" + std::u16string(128, u'F');
  // The first part is the picture for the button and the menu icon, the second the menu caption,
  // the third the menu hint.
  SetItems({u">" + picture + u"`R&D`Research tool", u"", u"Plain"});
  group->SetStacked(true);
  group->SetItemIndex(0);
  form.show();
  group->ShowSubtoolMenu();
  const QList<QAction*> entries = group->SubtoolMenu()->actions();
  // The empty item has an entry too, so entry numbers match item indexes.
  ASSERT_EQ(entries.size(), 3);
  EXPECT_FALSE(entries[0]->icon().isNull());
  EXPECT_EQ(entries[0]->text(), QStringLiteral("R&&D")) << "an & is shown, not a hot key";
  EXPECT_EQ(entries[0]->toolTip(), QStringLiteral("Research tool"));
  EXPECT_TRUE(entries[1]->text().isEmpty());
  EXPECT_TRUE(entries[2]->icon().isNull());
  group->SubtoolMenu()->hide();
  // A group that is not stacked opens no menu.
  group->SetStacked(false);
  // Emptied first, so the refused call starts with no entries left from the stacked menu.
  group->SubtoolMenu()->clear();
  group->ShowSubtoolMenu();
  EXPECT_FALSE(group->SubtoolMenu()->isVisible());
}

TEST_F(TRadioFixture, TheSkinReachesButtonsAndNewOnes) {
  TStyleGui skin(&form);
  group->setGeometry(10, 10, 300, 22);
  SetItems({u"A", u"B"});
  // Choosing the style hands the skin to the buttons that already exist and its colours to the
  // group.
  skin.SetStyleType(TStyleType::stBlack);
  EXPECT_EQ(group->PlainButton(0)->Skinner(), &skin);
  EXPECT_EQ(group->Color(), skin.BackgroundColor());
  EXPECT_EQ(group->FontColor(), skin.Palette().TextColor);
  // Added after the style was set, with no second call to SetStyleType, so the group itself must
  // pass the skin on.
  group->Items().Add(u"C");
  ASSERT_EQ(group->ButtonCount(), 3);
  EXPECT_EQ(group->PlainButton(2)->Skinner(), &skin) << "a later button looks like the rest";
}

}  // namespace
}  // namespace chromlet
