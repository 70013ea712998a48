// The mesh viewer: a 30-point mesh drawn offscreen to a PNG, the walk through the tetrahedra,
// the filter, the keys and the engine's installable procedure.
#include "matching/gui/TetrahedralizationViewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/matching/PairListsSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::C;
using testing::MessageCapture;
using testing::OwnedList;

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_matching_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // never destroyed: see Qt's teardown order
  return *app;
}

struct Mesh30 {
  OwnedList src, dst;
  TTetrahedralization mesh;
  Mesh30() {
    std::mt19937 rng(30);
    std::uniform_real_distribution<float> u(0.05f, 0.95f);
    std::vector<TBGRAPixel128> s, d;
    for (int i = 0; i < 30; ++i) {
      s.push_back(C(u(rng), u(rng), u(rng)));
      d.push_back(C(0.9f * s.back().R + 0.05f, s.back().G * s.back().G, 0.8f * s.back().B + 0.1f));
    }
    src.Assign(s);
    dst.Assign(d);
    mesh.SetData(src, dst, TBooleanArray(30, false));
    mesh.CalcTetrahedralization(false, false, false, 0, nullptr);
  }
};

TEST(TetrahedralizationViewer, DrawsTheMeshToAPng) {
  App();
  Mesh30 m;
  ASSERT_GT(m.mesh.TetraCount, 20);
  TTetrahedralizationForm form(m.mesh, true, 0.95f, 0.2f, 0.1f);
  form.PressKey(Qt::Key_G);
  form.PressKey(Qt::Key_N);
  form.SetView(0.6, 0.5);
  const QImage& image = form.Bitmap();
  ASSERT_EQ(image.width(), 1150);
  ASSERT_EQ(image.height(), 650);
  const std::string file = (std::filesystem::temp_directory_path() / "chromlet_tetra_viewer_30.png").string();
  ASSERT_TRUE(image.save(QString::fromStdString(file)));
  // Something besides the black background: grey edges and coloured vertices.
  int lit = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) lit += (image.pixel(x, y) & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 2000);
  // The test colour lies outside the mesh: extrapolated, with the face marked.
  EXPECT_GE(form.Mesh().LastExtrapolatedTetra, 0);
}

TEST(TetrahedralizationViewer, WalksFiltersAndClampsTheColour) {
  App();
  MessageCapture capture;
  Mesh30 m;
  TTetrahedralizationForm form(m.mesh, false, 0.5f, 0.5f, 0.5f);
  // An empty filter shows every tetrahedron; the walk stops at both ends.
  for (int i = 0; i < 3; ++i) form.PressKey(Qt::Key_Down);
  EXPECT_EQ(form.CurrentTetra(), 0);
  for (int i = 0; i < m.mesh.TetraCount + 5; ++i) form.PressKey(Qt::Key_Up);
  EXPECT_EQ(form.CurrentTetra(), m.mesh.TetraCount - 1);
  // A filter naming tetrahedra 2 and 5: the walk visits only those.
  TTetrahedralizationForm::InputProc = [](QWidget*, const QString& title, const QString&) {
    return std::optional<QString>(title == "Filter tetras" ? " 2 5 " : "0.25 0.5 0.75");
  };
  form.PressKey(Qt::Key_Return);
  EXPECT_EQ(form.Filter(), " 2 5 ");
  form.PressKey(Qt::Key_Down);
  EXPECT_EQ(form.CurrentTetra(), 5);
  form.PressKey(Qt::Key_Down);
  EXPECT_EQ(form.CurrentTetra(), 2);
  form.PressKey(Qt::Key_Down);
  EXPECT_EQ(form.CurrentTetra(), 2);
  // "Enter RGB", then steps; leaving 0..1 resets the colour.
  form.PressKey(Qt::Key_C);
  EXPECT_FLOAT_EQ(form.TestColor().G, 0.5f);
  form.PressKey(Qt::Key_Q);
  EXPECT_FLOAT_EQ(form.TestColor().R, 0.26f);
  for (int i = 0; i < 3; ++i) form.PressKey(Qt::Key_E, Qt::ShiftModifier);
  EXPECT_NEAR(form.TestColor().B, 0.78f, 1e-6);
  form.PressKey(Qt::Key_R, Qt::ShiftModifier);
  form.PressKey(Qt::Key_R, Qt::ShiftModifier);
  EXPECT_EQ(capture.Texts().size(), 0u);
  form.PressKey(Qt::Key_R, Qt::ShiftModifier);  // blue 0.78 x 1.1^3 leaves 0..1
  EXPECT_FLOAT_EQ(form.TestColor().R, 0.1f);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Color range is 0-1!"});
  TTetrahedralizationForm::InputProc = nullptr;
}

TEST(TetrahedralizationViewer, EngineCallsTheInstalledViewer) {
  App();
  Mesh30 m;
  // Nothing is installed: the engine's call does nothing.
  ShowTetrahedralizationViewer(m.mesh, false, 0.5f, 0.5f, 0.5f);
  InstallTetrahedralizationViewer();
  bool shown = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TTetrahedralizationForm*>(w)) {
        shown = form->isVisible();
        form->PressKey(Qt::Key_Escape);
      }
  });
  ShowTetrahedralizationViewer(m.mesh, false, 0.5f, 0.5f, 0.5f);
  EXPECT_TRUE(shown);
  TetrahedralizationViewerProc = nullptr;
}

}  // namespace
}  // namespace chromlet
