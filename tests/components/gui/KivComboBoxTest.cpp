// The combo box and the check box on widgets: choices from the caption, the popup of them in
// columns with its keys and clicks, the check box's parts and events.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "components/gui/KivComboBox.h"
#include "components/gui/LabelBox.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;
using testing::TEventCount;

// Drives a combo box and a check box as live Qt widgets with synthesised keys and clicks. The
// combo fixture puts a box with three choices on a form that stays hidden until a test calls Show,
// because focus and popup placement need a window on screen. Tests then change the selection by
// setter, key or click and read back the position, the popup's actions and the event counts. The
// check box fixture does the same for a control made of a switch and a label, whose checked state
// is selector position 1 of the switch. Both controls are children of their fixture's form, which
// deletes them.
struct TComboFixture : ::testing::Test, testing::TWithApp {
  QWidget form;
  TKivComboBoxController* combo = new TKivComboBoxController(&form);
  TComboFixture() {
    form.setGeometry(50, 50, 400, 300);
    combo->setGeometry(20, 20, 120, 24);
    combo->SetCaption(u"Gamma;Multiply;Add");
  }
  // A test can end with the popup still open. The destructor body runs before the form is
  // destroyed and takes the box with it, so combo is still valid here.
  ~TComboFixture() override { combo->Popup()->hide(); }
  void Show() {
    form.show();
    form.activateWindow();
    // Activation is asynchronous, and key and focus checks need the active window, hence the wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  QStringList EntryTexts() const {
    QStringList texts;
    for (QAction* a : combo->Popup()->actions()) texts << a->text();
    return texts;
  }
  // Gives -1 when no entry is checked and the entry's index when one is, so a single comparison
  // covers both the place of the mark and its absence.
  int CheckedEntry() const {
    const QList<QAction*> entries = combo->Popup()->actions();
    int found = -1;
    for (int i = 0; i < entries.size(); ++i)
      if (entries[i]->isChecked()) found = found < 0 ? i : -2;
    return found;
  }
};

TEST_F(TComboFixture, ChoicesAreTheCaptionsFields) {
  EXPECT_EQ(combo->ItemsCount(), 3);
  EXPECT_EQ(combo->GetItemText(2), "Add");
  EXPECT_EQ(combo->GetItemText(0), "Gamma");
  // An index past the end or below zero gives an empty text, so a caller can't tell it from an
  // empty choice without ItemsCount.
  EXPECT_EQ(combo->GetItemText(3), "");
  EXPECT_EQ(combo->GetItemText(-1), "");
  combo->SetCaption(u"");
  EXPECT_EQ(combo->ItemsCount(), 1) << "an empty caption is one empty choice";
  combo->SetCaption(u"Гамма;伽马");
  EXPECT_EQ(combo->ItemsCount(), 2);
  // The escapes are the UTF-8 bytes of the two choices: five Cyrillic letters of two bytes each,
  // then two Chinese characters of three bytes each.
  EXPECT_EQ(combo->GetItemText(0), "\xD0\x93\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0");
  EXPECT_EQ(combo->GetItemText(1), "\xE4\xBC\xBD\xE9\xA9\xAC");
}

TEST_F(TComboFixture, UpAndDownStopAtTheEnds) {
  Show();
  combo->setFocus();
  TEventCount changes;
  combo->OnChange = changes.Handler();
  QTest::keyClick(combo, Qt::Key_Up);
  EXPECT_EQ(combo->SelectorPosition(), 0);
  QTest::keyClick(combo, Qt::Key_Down);
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->SelectorPosition(), 2);
  // Taken once the position has reached the last choice, so the comparison covers the one surplus
  // Down and not the two that moved.
  const int before = changes.Count;
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->SelectorPosition(), 2) << "Down on the last choice changes nothing";
  EXPECT_EQ(changes.Count, before);
  EXPECT_TRUE(combo->hasFocus()) << "the arrows stay with the box";
}

TEST_F(TComboFixture, TheClickOpensThePopupJustBelowTheLowerEdge) {
  // A height other than the fixture's 24 shows that the popup follows the box's present size.
  combo->setGeometry(20, 20, 120, 60);
  combo->SetSelectorPosition(1);
  combo->setToolTip(QStringLiteral("Curve model"));
  Show();
  combo->Click();
  TKivComboPopup* popup = combo->Popup();
  ASSERT_TRUE(popup->isVisible());
  // The box's rows run from 0 to 59, so a popup starting at row 60 touches the box without
  // covering it.
  EXPECT_EQ(popup->geometry().topLeft(), combo->mapToGlobal(QPoint(0, 60)));
  EXPECT_EQ(EntryTexts(), (QStringList{"Gamma", "Multiply", "Add"}));
  EXPECT_EQ(CheckedEntry(), 1);
  EXPECT_EQ(popup->Highlighted(), 1);
  EXPECT_GE(popup->width(), combo->width() - 2) << "one column is as wide as the box";
  EXPECT_TRUE(combo->toolTip().isEmpty()) << "no hint over the open popup";
  // Escape closes without choosing: the position stays 1 and the hint taken away on opening comes
  // back.
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(combo->SelectorPosition(), 1);
  EXPECT_EQ(combo->toolTip(), QStringLiteral("Curve model"));
}

TEST_F(TComboFixture, EntriesAreReusedUntilTheCaptionChanges) {
  Show();
  combo->Click();
  // The list holds pointers, so equality further down means the very same action objects and not
  // just equal texts.
  const QList<QAction*> first = combo->Popup()->actions();
  combo->Popup()->hide();
  combo->SetSelectorPosition(2);
  combo->Click();
  EXPECT_EQ(combo->Popup()->actions(), first) << "a click without change reuses the entries";
  EXPECT_EQ(CheckedEntry(), 2) << "only the check mark moves";
  combo->Popup()->hide();
  combo->SetCaption(u"Linear;Log");
  // The new caption drops the old entries at once; the next click builds the new ones.
  EXPECT_TRUE(combo->Popup()->actions().isEmpty());
  combo->Click();
  EXPECT_EQ(EntryTexts(), (QStringList{"Linear", "Log"}));
  EXPECT_EQ(CheckedEntry(), -1) << "position 2 is past the new choices";
}

TEST_F(TComboFixture, KeysAndClicksInThePopupChoose) {
  Show();
  TEventCount changes, clicks;
  combo->OnChange = changes.Handler();
  combo->OnClick = clicks.Handler();
  combo->Click();
  TKivComboPopup* popup = combo->Popup();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->Highlighted(), 0);
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Down);
  EXPECT_EQ(popup->Highlighted(), 2);
  QTest::keyClick(popup, Qt::Key_Down);
  EXPECT_EQ(popup->Highlighted(), 0) << "wraps";
  QTest::keyClick(popup, Qt::Key_End);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(combo->SelectorPosition(), 2);
  // Three Downs and End moved only the highlight. The choice by Return raised the single change
  // and the single click.
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(clicks.Count, 1);
  // The mouse: hover highlights, a release on an entry chooses it.
  combo->Click();
  ASSERT_TRUE(popup->isVisible());
  // EntryRect is in the popup's own coordinates, which the QTest mouse calls expect too.
  const QPoint multiply = popup->EntryRect(1).center();
  QTest::mouseMove(popup, multiply);
  EXPECT_EQ(popup->Highlighted(), 1);
  QTest::mouseClick(popup, Qt::LeftButton, {}, multiply);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(combo->SelectorPosition(), 1);
  EXPECT_EQ(changes.Count, 2);
  EXPECT_EQ(clicks.Count, 2);
  // A click on the frame, on no entry, chooses nothing. (A null point would be the centre.)
  combo->Click();
  QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(0, 1));
  EXPECT_EQ(combo->SelectorPosition(), 1);
  EXPECT_EQ(clicks.Count, 2);
}

TEST_F(TComboFixture, TwentySevenLogCurvesMakeThreeColumns) {
  std::u16string caption;
  for (int i = 0; i < 27; ++i) {
    if (i) caption += u';';
    // The letters run out after Z, so entry 26 starts again at A and gets a 2: "Log A2".
    caption += u"Log " + std::u16string(1, char16_t(u'A' + i % 26)) + (i >= 26 ? u"2" : u"");
  }
  combo->SetCaption(caption);
  ASSERT_EQ(combo->ItemsCount(), 27);
  Show();
  combo->Click();
  TKivComboPopup* popup = combo->Popup();
  ASSERT_EQ(popup->actions().size(), 27);
  const QRect first = popup->EntryRect(0);
  // A column holds 12 entries, so entry i stands in column i / 12, row i % 12: 11 ends the first
  // column, 12 and 24 head the next two.
  EXPECT_EQ(popup->EntryRect(11).top(), first.top() + 11 * first.height());
  EXPECT_EQ(popup->EntryRect(12).topLeft(), first.topLeft() + QPoint(first.width(), 0));
  EXPECT_EQ(popup->EntryRect(24).topLeft(), first.topLeft() + QPoint(2 * first.width(), 0));
  EXPECT_EQ(popup->width(), 3 * first.width() + 2);
  // The two full columns set the height, 12 rows, though the third has only entries 24 to 26. The
  // frame adds 2 pixels across and 4 down.
  EXPECT_EQ(popup->height(), 12 * first.height() + 4);
  EXPECT_TRUE(popup->rect().contains(popup->EntryRect(26)));
  // Right goes to the same row of the next column, then to the short column's last entry.
  QTest::keyClick(popup, Qt::Key_Right);
  EXPECT_EQ(popup->Highlighted(), 12);
  // Entry 23 is row 11 of the second column. The third column has no such row, so Right lands on
  // 26.
  popup->SetHighlighted(23);
  QTest::keyClick(popup, Qt::Key_Right);
  EXPECT_EQ(popup->Highlighted(), 26);
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->EntryRect(25).center());
  EXPECT_EQ(combo->SelectorPosition(), 25);
}

struct TCheckFixture : ::testing::Test, testing::TWithApp {
  QWidget form;
  TKivCheckBox* box = new TKivCheckBox(&form);
  TCheckFixture() {
    form.resize(400, 100);
    box->setGeometry(10, 10, 200, 20);
    box->SetCaption(u"Show effect");
  }
};

TEST_F(TCheckFixture, TheSwitchIsASquareBesideTheLabel) {
  form.show();  // a hidden widget gets its resize when shown
  EXPECT_EQ(box->Switch()->geometry(), QRect(0, 0, 20, 20));
  // The switch is as wide as the box is high, 20, and the label gets the remaining 200 - 20 = 180.
  EXPECT_EQ(box->ALabel()->geometry(), QRect(20, 0, 180, 20));
  EXPECT_EQ(box->Switch()->Caption(), u" ;X");
  EXPECT_EQ(box->Switch()->Kind(), TSwitchKind::skSelector);
  EXPECT_EQ(box->Caption(), u"Show effect");
  box->setGeometry(10, 10, 10, 20);
  // With a width of 10 the switch keeps its 20 pixels and reaches past the box, while the label's
  // 10 - 20 is raised to 1.
  EXPECT_EQ(box->Switch()->geometry(), QRect(0, 0, 20, 20));
  EXPECT_EQ(box->ALabel()->geometry(), QRect(20, 0, 1, 20)) << "a label one pixel wide";
}

TEST_F(TCheckFixture, CheckedAndTheClicks) {
  form.show();
  TEventCount changes, clicks;
  box->OnChange = changes.Handler();
  box->OnClick = clicks.Handler();
  EXPECT_FALSE(box->Checked());
  box->SetChecked(true);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(box->Switch()->SelectorPosition(), 1);
  // The setter raises a change but no click, while a click on either part raises both. Changes and
  // clicks therefore run 1 and 0, 2 and 1, 3 and 2.
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(clicks.Count, 0);
  // A label click unchecks it.
  QTest::mouseClick(box->ALabel(), Qt::LeftButton, {}, QPoint(40, 10));
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(changes.Count, 2);
  EXPECT_EQ(clicks.Count, 1);
  // A click on the switch checks it again.
  QTest::mouseClick(box->Switch(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(changes.Count, 3);
  EXPECT_EQ(clicks.Count, 2);
}

}  // namespace
}  // namespace chromlet
