// The labelled slider: layout by width and range, value texts by scale, the number field,
// the caption drag and a bound parameter.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "components/gui/GlyphScrollBarWithCaption.h"
#include "core/UnicodeText.h"
#include "grading/ControlledParameter.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;
using testing::TEventCount;

// A shown, active window with one slider in it, built afresh for each test. The tests send real
// mouse and key events to the slider's parts, then compare the value, the drawn text and the event
// counts. ValueText reads what the value box holds, which is a separate check from FormatValue.
struct TSliderFixture : ::testing::Test, testing::TWithApp {
  TSliderFixture() {
    App();
    form.resize(400, 100);
    slider = new TGlyphScrollBarWithCaption(&form);
    slider->setGeometry(10, 40, 250, 17);
    slider->SetCaption(u"Hue shift");
    form.show();
    form.activateWindow();
    // The focus checks below hold only in an active window, so the fixture waits for activation
    // before a test starts.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  std::string ValueText() const { return WideToUTF8(slider->ValueBox()->Caption()); }
  // A failed ASSERT in here ends only this helper; the calling test goes on.
  void OpenField() {
    QTest::mouseClick(slider->ValueBox(), Qt::LeftButton, {}, QPoint(10, 8));
    ASSERT_TRUE(slider->Edit()->isVisible());
    ASSERT_TRUE(slider->Edit()->hasFocus());
  }
  QWidget form;
  TGlyphScrollBarWithCaption* slider;
};

TEST_F(TSliderFixture, ColumnsByWidthAndRange) {
  struct TCase { int width; int32_t max; int caption, value; bool bar; };
  // Each pair straddles one threshold: the caption grows from 75 to 85 above a width of 250, the
  // value column from 35 to 50 once the maximum reaches 10000, and the bar appears above a width
  // of 120.
  const TCase cases[] = {
      {250, 100, 75, 35, true}, {251, 100, 85, 35, true}, {250, 9999, 75, 35, true},
      {250, 10000, 75, 50, true}, {120, 100, 75, 35, false}, {121, 100, 75, 35, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.max));
    slider->SetMax(c.max);
    slider->resize(c.width, 17);
    EXPECT_EQ(slider->CaptionWidth(), c.caption);
    EXPECT_EQ(slider->CaptionBox()->width(), c.caption);
    EXPECT_EQ(slider->ValueWidth(), c.value);
    // The value box stops one pixel short of the right edge: at width 250 it starts at 215 and is
    // 34 wide.
    EXPECT_EQ(slider->ValueBox()->geometry(), QRect(c.width - c.value, 0, c.value - 1, 17));
    EXPECT_EQ(slider->Bar()->isVisibleTo(slider), c.bar);
    // The bar takes what the columns leave, 250 - 75 - 35 = 140, and even when hidden at width 120
    // it is laid out with the remaining 10.
    EXPECT_EQ(slider->Bar()->width(), std::max(2, c.width - c.caption - c.value));
  }
  // The width is still 121 from the last case, so columns of 60 and 40 leave 21 for the bar.
  slider->SetLabelBoxWidth(60);
  slider->SetEditWidth(40);
  EXPECT_EQ(slider->CaptionBox()->width(), 60);
  EXPECT_EQ(slider->Bar()->geometry(), QRect(60, 0, 121 - 100, 17));
}

TEST_F(TSliderFixture, ValueTextsByScale) {
  slider->SetMin(-1000);
  slider->SetMax(1000);
  slider->SetValue(250);
  struct TCase { float scale; const char* text; };
  // Smaller scales give more decimals: 250 × 0.5 is 125.0, 250 × 0.05 is 12.50, 250 × 0.0001 is
  // 0.0250. From 1 upwards the value is shown unscaled, so 2.5 still gives 250.
  const TCase cases[] = {{1.0f, "250"}, {2.5f, "250"}, {0.5f, "125.0"}, {0.1f, "25.0"},
                         {0.05f, "12.50"}, {0.01f, "2.50"}, {0.00999f, "2.50"}, {0.0001f, "0.0250"}};
  for (const TCase& c : cases) {
    slider->SetValueScale(c.scale);
    EXPECT_EQ(slider->FormatValue(), c.text) << c.scale;
  }
  slider->SetValueScale(0.01f);
  slider->SetUnitsStr("\xC2\xB0");
  EXPECT_EQ(ValueText(), "2.50\xC2\xB0");
}

TEST_F(TSliderFixture, TypedNumbersAsShown) {
  slider->SetMin(-1000);
  slider->SetMax(1000);
  slider->SetValueScale(0.01f);
  slider->SetValue(250);
  OpenField();
  EXPECT_EQ(slider->Edit()->text(), QStringLiteral("2.50"));
  // Nothing is cleared first, so opening the field must have selected its text. A comma counts as
  // the decimal point: 3.14 / 0.01 = 314.
  QTest::keyClicks(slider->Edit(), QStringLiteral("3,14"));
  EXPECT_EQ(slider->GetValue(), 314);
  EXPECT_EQ(slider->Edit()->text(), QStringLiteral("3,14"));  // the field's own text is left
  EXPECT_EQ(ValueText(), "3.14");
  slider->Edit()->selectAll();
  // Text that is no number leaves the last good value in place.
  QTest::keyClicks(slider->Edit(), QStringLiteral("abc"));
  EXPECT_EQ(slider->GetValue(), 314);
  QTest::keyClick(slider->Edit(), Qt::Key_Return);
  EXPECT_FALSE(slider->Edit()->isVisible());
  EXPECT_TRUE(slider->ValueBox()->isVisible());
  EXPECT_TRUE(slider->Bar()->hasFocus());
  // A scale of 1 or more shows the value itself: what is typed is the value.
  slider->SetValueScale(2.0f);
  OpenField();
  QTest::keyClicks(slider->Edit(), QStringLiteral("42"));
  EXPECT_EQ(slider->GetValue(), 42);
  EXPECT_EQ(ValueText(), "42");
  // Up and Down step the bar's position, by 10 with Ctrl.
  QTest::keyClick(slider->Edit(), Qt::Key_Up);
  // Up makes 42 into 43, then Ctrl with Down takes off 10, giving 33.
  QTest::keyClick(slider->Edit(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(slider->GetValue(), 33);
  QTest::keyClick(slider->Edit(), Qt::Key_Tab);
  EXPECT_FALSE(slider->Edit()->isVisible());
}

TEST_F(TSliderFixture, EscapeRestoresAndEndsOnlyAfterAChange) {
  slider->SetValue(40);
  TEventCount end;
  slider->OnChangeEnd = end.Handler();
  OpenField();
  QTest::keyClick(slider->Edit(), Qt::Key_Escape);
  EXPECT_EQ(slider->GetValue(), 40);
  EXPECT_EQ(end.Count, 0);
  OpenField();
  QTest::keyClicks(slider->Edit(), QStringLiteral("75"));
  // The value follows the typing before any confirmation, so Escape has something to take back.
  EXPECT_EQ(slider->GetValue(), 75);
  QTest::keyClick(slider->Edit(), Qt::Key_Escape);
  EXPECT_EQ(slider->GetValue(), 40);
  EXPECT_EQ(end.Count, 1);
  EXPECT_EQ(ValueText(), "40");
}

TEST_F(TSliderFixture, CaptionDragMovesTheBar) {
  slider->SetValue(20);
  TEventCount change, end;
  slider->OnChange = change.Handler();
  slider->OnChangeEnd = end.Handler();
  TLabelBox* caption = slider->CaptionBox();
  QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(10, 8));
  // Five moves of 20 pixels each add 2 to the value, so each one counts as a change.
  for (int x = 1; x <= 5; ++x) QTest::mouseMove(caption, QPoint(10 + 20 * x, 8));
  QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(110, 8));
  // A thousand pixels over the range: 100 pixels are a tenth.
  EXPECT_EQ(slider->GetValue(), 30);
  EXPECT_EQ(slider->Bar()->Position(), 30);
  EXPECT_EQ(ValueText(), "30");
  EXPECT_EQ(change.Count, 5);
  EXPECT_EQ(end.Count, 1);
}

TEST_F(TSliderFixture, BoundParameterWithoutEcho) {
  // The parameter dies at the end of this test, before the slider in the fixture, hence the
  // disconnect in the last line.
  TControlledParameterSingle p(nullptr, nullptr, "Exposure", 0.333f);
  slider->ConnectToParameter(&p, true);
  EXPECT_EQ(slider->GetValue(), 33);
  EXPECT_EQ(ValueText(), "33");  // a silent pull shows the value it took
  int parameterEvents = 0;
  // Taken after connecting, so the wrapper can count the event and still pass it to the handler
  // found there.
  auto forward = p.OnChange;
  p.OnChange = [&](TControlledParameter* s) {
    ++parameterEvents;
    forward(s);
  };
  TEventCount change;
  slider->OnChange = change.Handler();
  // The parameter changes: the slider follows, fires OnChange, and writes nothing else back.
  p.SetValue(0.6666f);
  EXPECT_EQ(slider->GetValue(), 67);
  EXPECT_EQ(ValueText(), "67");
  EXPECT_EQ(change.Count, 2);  // the bar's two changes of a new controller value
  // The slider rounds to 67 but must not write 0.67 back over the finer value.
  EXPECT_FLOAT_EQ(p.Value(), 0.6666f);
  EXPECT_EQ(parameterEvents, 1);
  // A user change writes the fraction.
  QTest::keyClick(slider->Bar(), Qt::Key_Up);
  EXPECT_EQ(slider->GetValue(), 68);
  EXPECT_FLOAT_EQ(p.Value(), 0.68f);
  EXPECT_EQ(parameterEvents, 2);
  slider->ConnectToParameter(nullptr, false);
}

}  // namespace
}  // namespace chromlet
