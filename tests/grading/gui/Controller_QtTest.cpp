// The widget side of the controllers: the two program messages as events, registration of the
// controllers of a window in an array, and the isolate walks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "grading/gui/Controller_Qt.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {

// Stands in for the curve editor box, which the walks know by class name and reach through its
// Isolate property only.
class TEnvelopeGraphBox : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool Isolate READ isolate WRITE setIsolate)

 public:
  using QWidget::QWidget;
  bool isolate() const { return isolate_; }
  void setIsolate(bool flag) { isolate_ = flag; }

 private:
  bool isolate_ = false;
};

namespace {

using testing::MessageCapture;

QApplication* gApp = nullptr;

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_grading_gui";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qApp) return *existing;
  gApp = new QApplication(argc, argv);
  return *gApp;
}

// An application made here goes before main() returns, so that the leak checker sees it freed.
class TApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete gApp;
    gApp = nullptr;
  }
};
[[maybe_unused]] ::testing::Environment* const kApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

// A bar filled to its value in 0..1.
class TBar : public TControllerWidget {
 public:
  using TControllerWidget::TControllerWidget;
  float value = 0.0f;
  float GetControllerValueS() override { return value; }
  void SetControllerValueS(float v) override {
    value = v;
    update();
    TController::SetControllerValueS(v);
  }
  void SetControllerValueSSilent(float v) override {
    value = v;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(0, 0, static_cast<int>(width() * value), height(), Qt::green);
  }
};

TBar* NewBar(QWidget* parent, const char* name, int32_t number) {
  auto* bar = new TBar(parent);
  bar->setObjectName(name);
  bar->SetControllerNumber(number);
  return bar;
}

TEST(ControllerMessages, SetValueAndFocus) {
  App();
  TSectionPreset section{nullptr, nullptr, "Basic", ""};
  auto* exposure = new TControlledParameterSingle(&section, section.ParameterList.get(), "Exposure", 0.5f);
  QWidget window;
  window.resize(120, 40);
  TBar* bar = NewBar(&window, "Exposure", 3);
  bar->setGeometry(0, 0, 100, 20);
  bar->setFocusPolicy(Qt::StrongFocus);
  bar->ConnectToParameter(exposure, true);
  window.show();

  PostControllerMessage(bar, TControllerMessage::kSetValue, 65535);
  EXPECT_EQ(bar->value, 0.5f);  // queued, not yet delivered
  QApplication::processEvents();
  EXPECT_EQ(bar->value, 1.0f);
  EXPECT_EQ(exposure->Value(), 1.0f);

  TControllerMessage half(TControllerMessage::kSetValue, -32767);
  QApplication::sendEvent(bar, &half);
  EXPECT_FLOAT_EQ(bar->value, -32767.0f / 65535.0f);

  TControllerMessage quarter(TControllerMessage::kSetValue, 16384);
  QApplication::sendEvent(bar, &quarter);
  const QImage image = bar->grab().toImage();
  image.save(QString::fromUtf8(CHROMLET_BINARY_DIR "/controller_bar.png"));
  EXPECT_EQ(image.pixelColor(20, 10), QColor(Qt::green));
  EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::black));

  window.activateWindow();
  TControllerMessage focus(TControllerMessage::kTakeFocus, 0);
  QApplication::sendEvent(bar, &focus);
  EXPECT_TRUE(bar->hasFocus());
}

TEST(ControllerWidgets, NameTextAndClass) {
  App();
  TBar bar;
  bar.setObjectName("Gain");
  bar.setWindowTitle("Gain 1");
  EXPECT_EQ(bar.GetName(), "Gain");
  EXPECT_EQ(bar.GetText(), "Gain 1");
  EXPECT_EQ(bar.ClassName(), "TControllerWidget");
}

TEST(ControllerWidgets, RegisterControllersInNestedContainers) {
  App();
  MessageCapture capture;
  QWidget window;
  TBar* top = NewBar(&window, "Top", 1);
  auto* page = new QFrame(&window);
  auto* group = new QFrame(page);
  TBar* deep = NewBar(group, "Deep", 2);
  TBar* unnumbered = NewBar(page, "Unnumbered", 0);
  // A controller inside a controller is registered too.
  TBar* inner = NewBar(top, "Inner", 4);
  // The second control with number 2, later in child order, is refused.
  TBar* twin = NewBar(page, "Twin", 2);
  twin->setWindowTitle("Twin text");

  TControllersArray array;
  RegisterControllersIn(array, &window);
  EXPECT_EQ(array.Controllers[1], top);
  EXPECT_EQ(array.Controllers[4], inner);
  EXPECT_EQ(array.Controllers[2], deep);
  EXPECT_EQ(unnumbered->ControllersArray(), nullptr);
  EXPECT_EQ(twin->ControllersArray(), nullptr);
  EXPECT_EQ(MessageCapture::Texts(),
            std::vector<std::string>{"TController: Can't register Twin (TControllerWidget) in ControllersArray: "
                                     "Controller 2 already registered for Deep ()"});
  // A widget destroyed with its window leaves the array.
  delete group;
  EXPECT_EQ(array.Controllers[2], nullptr);
}

TEST(ControllerWidgets, IsolateWalks) {
  App();
  QWidget window;
  auto* panel = new QFrame(&window);
  auto* nested = new QFrame(panel);
  TBar* a = NewBar(panel, "A", 1);
  TBar* b = NewBar(nested, "B", 2);
  auto* curve = new TEnvelopeGraphBox(nested);
  TBar* outside = NewBar(&window, "Outside", 3);

  SetIsolateInPanel(panel, true);
  EXPECT_TRUE(a->GetIsolate());
  EXPECT_TRUE(b->GetIsolate());
  EXPECT_TRUE(curve->isolate());
  EXPECT_FALSE(outside->GetIsolate());

  outside->SetIsolate(true);
  ClearIsolateOnChildren(&window);
  EXPECT_FALSE(a->GetIsolate());
  EXPECT_FALSE(b->GetIsolate());
  EXPECT_FALSE(curve->isolate());
  EXPECT_FALSE(outside->GetIsolate());
}

}  // namespace
}  // namespace chromlet

#include "Controller_QtTest.moc"
