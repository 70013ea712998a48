// The colour plate and the colour watch on widgets: the plate's frame, isolation, the chooser
// and the bound parameter; the watch's layout, its readout modes by click, Alt and menu, the
// status and delete boxes, the double click that edits Color1, the texts against the colour
// text routines, the swap and the forwarding of a colour drag.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <string>
#include <vector>

#include "colour/ImagesStrings.h"
#include "components/gui/ColorChooser.h"
#include "components/gui/KivColorPlate.h"
#include "components/gui/KivColorWatch.h"
#include "components/gui/LabelBox.h"
#include "core/UnicodeText.h"
#include "grading/ControlledParameter.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;
using testing::DoubleClick;
using testing::TEventCount;

// A chooser that answers without a window and counts its calls.
struct TFakeChooser {
  int Calls = 0;
  // When false, the fake behaves like a cancelled dialog and leaves the chosen colour unwritten.
  bool Accept = true;
  TColor Answer = 0x3366CC;
  TColor Initial = 0;
  TFakeChooser() {
    // The handler holds the address of this object, so the destructor has to uninstall it before
    // the object goes.
    InstallColorChooser([this](QWidget*, TColor initial, TColor& chosen) {
      ++Calls;
      Initial = initial;
      if (Accept) chosen = Answer;
      return Accept;
    });
  }
  ~TFakeChooser() { InstallColorChooser(nullptr); }
};

struct TPlateFixture : ::testing::Test, testing::TWithApp {
  QWidget form;
  // The form is the parent and deletes the plate, so the fixture never does.
  TKivColorPlate* plate = new TKivColorPlate(&form);
  TFakeChooser chooser;
  TPlateFixture() {
    form.resize(200, 100);
    plate->setGeometry(10, 10, 36, 21);
  }
};

TEST_F(TPlateFixture, ABevelOfTwoFramesTheFill) {
  plate->SetBevel(2);
  // The low byte of a colour is red, so 0x0000FF is the red frame expected below and 0x00FF00 the
  // green fill.
  plate->SetBevelColor(0x0000FF);
  plate->SetControllerValueSilent(0x00FF00);
  form.show();
  plate->clearFocus();
  const QImage shot = plate->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), QSize(36, 21));
  int inner = 0;
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 36; ++x) {
      // Two pixels go on each side: columns 2 to 33 and rows 2 to 18 remain, 32 × 17.
      const bool inside = x >= 2 && x < 34 && y >= 2 && y < 19;
      inner += inside;
      // ASSERT stops at the first wrong pixel; otherwise one shifted edge could print hundreds of
      // failures.
      ASSERT_EQ(shot.pixel(x, y), inside ? qRgb(0, 0xFF, 0) : qRgb(0xFF, 0, 0)) << x << "," << y;
    }
  EXPECT_EQ(inner, 32 * 17);
}

TEST_F(TPlateFixture, IsolatedTheSetterChangesNothing) {
  TEventCount changes, ends;
  plate->OnChange = changes.Handler();
  plate->OnChangeEnd = ends.Handler();
  // One call raises both events, the change and its end.
  plate->SetColor(0x112233);
  EXPECT_EQ(plate->Color(), 0x112233u);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(ends.Count, 1);
  plate->SetColor(0x112233);
  EXPECT_EQ(changes.Count, 2) << "also for the colour it already shows";
  plate->SetIsolate(true);
  plate->SetColor(0x445566);
  // Both ordinary setters are blocked by the flag; the silent one below still gets through, but
  // without an event.
  plate->SetControllerValue(0x445566);
  EXPECT_EQ(plate->Color(), 0x112233u);
  EXPECT_EQ(changes.Count, 2);
  plate->SetControllerValueSilent(0x445566);
  EXPECT_EQ(plate->Color(), 0x445566u);
  EXPECT_EQ(plate->GetControllerValue(), 0x445566);
  EXPECT_EQ(changes.Count, 2);
  // Isolation is lifted first, so that the missing events below can only come from Loading.
  plate->SetIsolate(false);
  plate->Loading = true;
  plate->SetColor(0x010203);
  EXPECT_EQ(plate->Color(), 0x010203u);
  EXPECT_EQ(changes.Count, 2) << "no events while loading";
}

TEST_F(TPlateFixture, TheChooserSetsTheColourOnce) {
  form.show();
  TEventCount changes, ends;
  plate->OnChange = changes.Handler();
  plate->OnChangeEnd = ends.Handler();
  plate->SetControllerValueSilent(0x808080);
  DoubleClick(plate, QPoint(18, 10));
  EXPECT_EQ(chooser.Calls, 1);
  // The dialog opens with the colour the plate shows at that moment.
  EXPECT_EQ(chooser.Initial, 0x808080u);
  EXPECT_EQ(plate->Color(), 0x3366CCu);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(ends.Count, 1);
  // Cancelled: nothing.
  chooser.Accept = false;
  DoubleClick(plate, QPoint(18, 10));
  EXPECT_EQ(chooser.Calls, 2);
  EXPECT_EQ(plate->Color(), 0x3366CCu);
  EXPECT_EQ(changes.Count, 1);
  // The keys open it too; the chosen colour passes the isolate flag.
  chooser.Accept = true;
  chooser.Answer = 0x0A0B0C;
  // The flag that stopped SetColor earlier does not stop a colour picked by the user, and the
  // change event still fires.
  plate->SetIsolate(true);
  plate->setFocus();
  QTest::keyClick(plate, Qt::Key_Return);
  EXPECT_EQ(chooser.Calls, 3);
  EXPECT_EQ(plate->Color(), 0x0A0B0Cu);
  EXPECT_EQ(changes.Count, 2);
}

TEST_F(TPlateFixture, TheColourWritesABoundInteger) {
  TControlledParameterInteger mask(nullptr, nullptr, "MaskColor", 0x000080);
  // SetColor writes through to the parameter once connected, unlike the dialog further down.
  plate->ConnectToParameter(&mask, true);
  plate->SetColor(0x00C0FF);
  EXPECT_EQ(mask.Value(), 0x00C0FF);
  // The dialog's colour is the plate's alone.
  form.show();
  DoubleClick(plate, QPoint(18, 10));
  EXPECT_EQ(plate->Color(), 0x3366CCu);
  // The parameter keeps the value from SetColor although the plate now shows the chosen colour.
  EXPECT_EQ(mask.Value(), 0x00C0FF);
  // The parameter is a local and the plate outlives it, so the link is cut before the test
  // returns.
  plate->ConnectToParameter(nullptr, false);
}

// --- The watch ---

struct TWatchFixture : ::testing::Test, testing::TWithApp {
  QWidget form;
  TKivColorWatch* watch = new TKivColorWatch(&form);
  TFakeChooser chooser;
  TWatchFixture() {
    form.resize(400, 200);
    // Only moved, never resized, so the watch keeps the default size on which the click points
    // depend.
    watch->move(10, 10);
    watch->SetColor1(0x204080);
    watch->SetColor2(0x806040);
  }
  // A test that stops at a failed ASSERT may leave the popup open; hiding it keeps it away from
  // the next test. This also means watch must point to a live object at the end of every test.
  ~TWatchFixture() override { watch->ModeMenu()->hide(); }
  // Lines are separated by a line feed, the first for Color1 and the second for Color2.
  std::string Values() const { return WideToUTF8(watch->ValueColumn()->Caption()); }
  std::string Titles() const { return WideToUTF8(watch->TitleColumn()->Caption()); }
  void Click(QPoint p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
    // Events go to the watch itself and not to its child widgets, so the points are in its own
    // coordinates and the watch has to work out which part was hit.
    QTest::mouseClick(watch, button, mods, p);
  }
  static std::string Text(TColor c, int mode) {
    std::string s;
    // The expected text comes from the shared colour routine with fixed settings. The comparisons
    // hold only while the watch formats with these same arguments.
    FormatColorTextTColor(c, TColorTextKind(mode), nullptr, 2.4f, s);
    return s;
  }
  // Points of the default 245 × 34 watch.
  const QPoint texts{100, 15}, plate1{25, 15}, plate2{210, 15}, deleteBox{240, 7}, statusBox{240, 23};
};

TEST_F(TWatchFixture, TheDefaultLayoutOf34Pixels) {
  ASSERT_EQ(watch->size(), QSize(245, 34));
  EXPECT_EQ(watch->Plate1()->geometry(), QRect(5, 5, 40, 25));
  EXPECT_EQ(watch->Plate2()->geometry(), QRect(190, 5, 40, 24));
  EXPECT_EQ(watch->ValueColumn()->geometry(), QRect(50, 4, 140, 26));
  EXPECT_EQ(watch->TitleColumn()->geometry(), QRect(48, 4, 22, 26));
  EXPECT_EQ(watch->DeleteBox()->geometry(), QRect(238, 2, 5, 12));
  EXPECT_EQ(watch->StatusBox()->geometry(), QRect(236, 18, 8, 12));
  EXPECT_EQ(watch->DeleteBox()->Caption(), u"x");
  EXPECT_EQ(watch->Status(), "L");
  EXPECT_EQ(watch->ReadoutMode(), 0);
  // Plate titles move the values right and label the plates with their first letters.
  watch->SetColor1Title("\xC3\x84lter");
  watch->SetColor2Title("Result");
  // The left edge moves from 50 to 72, by the 22 pixels of the title column.
  EXPECT_EQ(watch->ValueColumn()->geometry().left(), 72);
  // The first letter takes two bytes in UTF-8, so it must be cut by character and not by byte.
  EXPECT_EQ(watch->Letter1()->text(), QString::fromUtf8("\xC3\x84"));
  EXPECT_EQ(watch->Letter2()->text(), QStringLiteral("R"));
  EXPECT_FALSE(watch->Letter1()->isHidden());
  // Each letter in the ink that stands out on its plate, also after a skin recoloured labels.
  watch->SetColor1(0x3070C8);  // orange: black
  EXPECT_EQ(watch->Letter1()->palette().color(QPalette::WindowText), QColor(0x10, 0x10, 0x10));
  // 0x806040 has red 0x40, green 0x60 and blue 0x80, a dark blue, so its letter is light.
  EXPECT_EQ(watch->Letter2()->palette().color(QPalette::WindowText), QColor(0xF0, 0xF0, 0xF0));  // 0x806040
  QPalette grey = watch->Letter1()->palette();
  grey.setColor(QPalette::WindowText, QColor(0xA8, 0xA8, 0xA8));
  watch->Letter1()->setPalette(grey);
  (void)watch->grab();
  // The grey set from outside is gone after the grab, because painting the watch puts the right
  // ink back.
  EXPECT_EQ(watch->Letter1()->palette().color(QPalette::WindowText), QColor(0x10, 0x10, 0x10));
  watch->SetHorizontalCompare(true);
  EXPECT_TRUE(watch->Letter1()->text().isEmpty());
  // The titles are still set; horizontal compare alone hides the letters.
  EXPECT_TRUE(watch->Letter1()->isHidden());
  EXPECT_TRUE(watch->Letter2()->isHidden());
}

TEST_F(TWatchFixture, FortyWideShowsPlatesOnly) {
  // isVisible is true only when the parent is shown as well, so the form has to be on screen here.
  form.show();
  watch->resize(40, 34);
  EXPECT_TRUE(Values().empty());
  EXPECT_TRUE(Titles().empty());
  EXPECT_FALSE(watch->ValueColumn()->isVisible());
  EXPECT_FALSE(watch->Plate2()->isVisible());
  EXPECT_TRUE(watch->Plate1()->isVisible());
  watch->SetColor1(0x000000);
  EXPECT_TRUE(Values().empty()) << "narrow, the text is not rebuilt";
  watch->resize(245, 34);
  EXPECT_TRUE(watch->Plate2()->isVisible());
  // Widening rebuilds both lines, and the first one shows the colour that was set while the watch
  // was narrow.
  EXPECT_EQ(Values(), Text(0x000000, 0) + "\n" + Text(0x806040, 0));
}

TEST_F(TWatchFixture, TheTextsAreTheColourTextsOfTheMode) {
  watch->SetColor1Title("Src");
  watch->SetColor2Title("Res");
  for (int mode = 0; mode < 15; ++mode) {
    watch->SetReadoutMode(mode);
    EXPECT_EQ(Values(), Text(0x204080, mode) + "\n" + Text(0x806040, mode)) << mode;
    EXPECT_EQ(Titles(), "Src\nRes");
    watch->SetShowDeltas(true);
    std::string delta;
    // Color2 is passed first and Color1 as the base, so the second line gives the difference of
    // Color2 from Color1.
    FormatColorDeltaTextTColor(0x806040, 0x204080, TColorTextKind(mode), nullptr, 2.4f, delta);
    EXPECT_EQ(Values(), Text(0x204080, mode) + "\n" + delta) << mode;
    watch->SetShowDeltas(false);
  }
  // A mode that is too high is kept and just formats to nothing, while a negative one is turned
  // into 0.
  watch->SetReadoutMode(99);
  EXPECT_EQ(Values(), "\n") << "a mode outside 0..14 gives empty lines";
  watch->SetReadoutMode(-4);
  EXPECT_EQ(watch->ReadoutMode(), 0);
  // One line; then the deltas change nothing visible.
  watch->SetShowSecondNumbers(false);
  const std::string one = Values();
  EXPECT_EQ(one, Text(0x204080, 0));
  // Deltas replace the second line, and with only one line there is none to replace.
  watch->SetShowDeltas(true);
  EXPECT_EQ(Values(), one);
  watch->SetShowDeltas(false);
  watch->SetShowSecondNumbers(true);
  // A title leads the value column, shown at the next rebuild.
  watch->SetColor1Title("");
  watch->SetColor2Title("");
  watch->SetTitle("Darkest");
  // SetTitle by itself does not rebuild the text, so the column still has its two lines until
  // UpdateText runs.
  EXPECT_EQ(Values(), Text(0x204080, 0) + "\n" + Text(0x806040, 0));
  watch->UpdateText();
  EXPECT_EQ(Values(), "Darkest\n" + Text(0x204080, 0) + "\n" + Text(0x806040, 0));
  // The heading takes a line in the value column only; the title column keeps its two empty lines.
  EXPECT_EQ(Titles(), "\n");
}

TEST_F(TWatchFixture, ClicksOnTheTextsStepTheMode) {
  form.show();
  TEventCount switches;
  watch->OnModeSwitch = switches.Handler();
  // Starts at the last mode, so the first click must wrap from 14 to 0 and the first Alt click
  // back from 0 to 14.
  watch->SetReadoutMode(14);
  Click(texts);
  EXPECT_EQ(watch->ReadoutMode(), 0);
  EXPECT_EQ(Values(), Text(0x204080, 0) + "\n" + Text(0x806040, 0));
  Click(texts, Qt::LeftButton, Qt::AltModifier);
  EXPECT_EQ(watch->ReadoutMode(), 14);
  Click(texts, Qt::LeftButton, Qt::AltModifier);
  EXPECT_EQ(watch->ReadoutMode(), 13);
  // Three clicks give three events; the SetReadoutMode call above, made with the handler
  // installed, raised none.
  EXPECT_EQ(switches.Count, 3);
  watch->NextReadoutMode();
  EXPECT_EQ(watch->ReadoutMode(), 14);
}

TEST_F(TWatchFixture, TheModeMenu) {
  form.show();
  TEventCount switches;
  watch->OnModeSwitch = switches.Handler();
  watch->SetReadoutMode(6);
  Click(texts, Qt::RightButton);
  QMenu* menu = watch->ModeMenu();
  ASSERT_TRUE(menu->isVisible());
  const QList<QAction*> entries = menu->actions();
  // Fifteen modes, a separator and the deltas entry make 17, so an entry's index up to 14 is its
  // mode number.
  ASSERT_EQ(entries.size(), 17);
  EXPECT_EQ(entries[0]->text(), QStringLiteral("RGB 0..255"));
  EXPECT_EQ(entries[14]->text(), QStringLiteral("CMYK"));
  EXPECT_TRUE(entries[15]->isSeparator());
  EXPECT_EQ(entries[16]->text(), QStringLiteral("Show Deltas"));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(entries[i]->isChecked(), i == 6) << i;
  EXPECT_FALSE(entries[16]->isChecked());
  EXPECT_EQ(switches.Count, 0) << "the right button opens the menu only";
  // Triggers the action directly, as choosing it would, while the menu stays open.
  entries[11]->trigger();
  EXPECT_EQ(watch->ReadoutMode(), 11);
  EXPECT_EQ(switches.Count, 1);
  entries[16]->trigger();
  EXPECT_TRUE(watch->ShowDeltas());
  // Switching the deltas raises the same event as a change of mode.
  EXPECT_EQ(switches.Count, 2);
  menu->hide();
  // Ctrl with the left button opens it too, with the marks of now; a mode past 14 checks CMYK.
  watch->SetReadoutMode(40);
  Click(texts, Qt::LeftButton, Qt::ControlModifier);
  ASSERT_TRUE(menu->isVisible());
  EXPECT_TRUE(entries[14]->isChecked());
  // The list was taken at the first opening and is used again here, so the menu has to keep its
  // actions and only renew their check marks.
  EXPECT_TRUE(entries[16]->isChecked());
  // CMYK is marked for mode 40, but opening the menu does not change the mode itself.
  EXPECT_EQ(watch->ReadoutMode(), 40);
  menu->hide();
}

TEST_F(TWatchFixture, TheStatusBoxFlipsBetweenLAndG) {
  form.show();
  TEventCount changes;
  watch->OnStatusChange = changes.Handler();
  Click(statusBox);
  EXPECT_EQ(watch->Status(), "G");
  Click(statusBox);
  EXPECT_EQ(watch->Status(), "L");
  watch->SetStatus("?");
  Click(statusBox);
  EXPECT_EQ(watch->Status(), "G") << "anything but G becomes G";
  // One event for each of the three clicks; setting the status from code raises none.
  EXPECT_EQ(changes.Count, 3);
}

TEST_F(TWatchFixture, ADoubleClickOnEitherPlateEditsColor1) {
  form.show();
  TEventCount edits, downs1, downs2;
  watch->OnColorChangeByUser = edits.Handler();
  watch->OnColorMouseDown = [&](TKivColorWatch*, QMouseEvent*, QPoint) { ++downs1.Count; };
  watch->OnColor2MouseDown = [&](TKivColorWatch*, QMouseEvent*, QPoint) { ++downs2.Count; };
  // The click lands on the second plate, yet the dialog starts from Color1 and changes only that.
  DoubleClick(watch, plate2);
  EXPECT_EQ(chooser.Calls, 1);
  EXPECT_EQ(chooser.Initial, 0x204080u);
  EXPECT_EQ(watch->Color1(), 0x3366CCu);
  EXPECT_EQ(watch->Color2(), 0x806040u);
  EXPECT_EQ(edits.Count, 1);
  EXPECT_EQ(downs2.Count, 1) << "the first press of the pair";
  // Only the front of the text is compared, which is the line for Color1.
  EXPECT_EQ(Values().substr(0, Text(0x3366CC, 0).size()), Text(0x3366CC, 0));
  chooser.Accept = false;
  DoubleClick(watch, plate1);
  EXPECT_EQ(chooser.Calls, 2);
  EXPECT_EQ(edits.Count, 1);
  EXPECT_EQ(downs1.Count, 1);
  // Acceptance is still off from the step before, so it is the call count that shows no dialog was
  // opened.
  watch->Editable = false;
  DoubleClick(watch, plate1);
  EXPECT_EQ(chooser.Calls, 2) << "not editable: no dialog";
}

TEST_F(TWatchFixture, PlateEventsAndTheForwardedDrag) {
  form.show();
  // Stands in for the widget that takes over a drag and records what reaches it, with the position
  // in its own coordinates.
  struct TRecorder : QWidget {
    using QWidget::QWidget;
    std::vector<QEvent::Type> Seen;
    QPoint Last;

   protected:
    void mouseMoveEvent(QMouseEvent* e) override {
      Seen.push_back(e->type());
      Last = e->position().toPoint();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
      Seen.push_back(e->type());
      Last = e->position().toPoint();
    }
  };
  auto* target = new TRecorder(&form);
  target->setGeometry(100, 100, 50, 50);
  QPoint down;
  int ups = 0, moves = 0;
  watch->OnColorMouseDown = [&](TKivColorWatch*, QMouseEvent*, QPoint p) { down = p; };
  watch->OnColorMouseUp = [&](TKivColorWatch*, QMouseEvent*, QPoint) { ++ups; };
  watch->OnColorMouseMove = [&](TKivColorWatch*, QMouseEvent*, QPoint) { ++moves; };
  QTest::mousePress(watch, Qt::LeftButton, {}, plate1);
  EXPECT_EQ(down, plate1);
  // Set between press and move, so the press stays with the watch and only the rest of the drag is
  // forwarded.
  watch->ForwardTarget = target;
  QTest::mouseMove(watch, QPoint(60, 40));
  QTest::mouseRelease(watch, Qt::LeftButton, {}, QPoint(60, 40));
  EXPECT_EQ(target->Seen, (std::vector<QEvent::Type>{QEvent::MouseMove, QEvent::MouseButtonRelease}));
  // The position is translated through the screen: the watch is at (10, 10) and the target at
  // (100, 100), so (60, 40) arrives as (-30, -50), outside the target.
  EXPECT_EQ(target->Last, target->mapFromGlobal(watch->mapToGlobal(QPoint(60, 40))));
  // The release ends the forwarding, so a later drag does not reach the old target.
  EXPECT_EQ(watch->ForwardTarget, nullptr);
  // Forwarding does not replace the watch's own events; they fire too.
  EXPECT_EQ(ups, 1);
  EXPECT_GE(moves, 1);
}

TEST_F(TWatchFixture, TheDeleteBoxTakesTheWatchOffItsParent) {
  form.show();
  TEventCount deletes;
  watch->OnDeleteColorWatch = deletes.Handler();
  Click(deleteBox);
  EXPECT_EQ(deletes.Count, 1);
  // With no parent left the form will not delete the watch, so from here on its owner has to.
  EXPECT_EQ(watch->parentWidget(), nullptr);
  EXPECT_FALSE(watch->isVisible());
  // The owner frees it later.
  QPointer<TKivColorWatch> gone = watch;
  watch->deleteLater();
  // A deferred delete waits for an event loop that does not run here, so the event is sent by
  // hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  // The fixture's destructor still reaches through this pointer, so it needs a live watch again.
  watch = new TKivColorWatch(&form);
}

TEST(KivColorWatch, SwapExchangesColoursModeAndStatus) {
  App();
  // Neither has a parent, so both can live on the stack without a second owner deleting them.
  TKivColorWatch a, b;
  a.SetColor1(1);
  a.SetColor2(2);
  a.SetReadoutMode(3);
  a.SetStatus("G");
  b.SetColor1(10);
  b.SetColor2(20);
  b.SetReadoutMode(14);
  SwapColorWatches(&a, &b);
  EXPECT_EQ(a.Color1(), 10u);
  EXPECT_EQ(a.Color2(), 20u);
  EXPECT_EQ(a.ReadoutMode(), 14);
  // The status of b was never set, so a receives its default L.
  EXPECT_EQ(a.Status(), "L");
  EXPECT_EQ(b.Color1(), 1u);
  EXPECT_EQ(b.Color2(), 2u);
  EXPECT_EQ(b.ReadoutMode(), 3);
  EXPECT_EQ(b.Status(), "G");
  // A null partner is accepted and leaves the other watch as it was.
  SwapColorWatches(&a, nullptr);
  EXPECT_EQ(a.Color1(), 10u);
}

}  // namespace
}  // namespace chromlet
