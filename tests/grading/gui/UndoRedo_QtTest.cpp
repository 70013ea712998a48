/*
 * Checks that the undo history reaches a real QListWidget with its texts, its current row and no
 * selection signal. A global test environment supplies the QApplication that widgets need, unless
 * one already exists.
 */
#include "grading/gui/UndoRedo_Qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <memory>

namespace chromlet {
namespace {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  // QApplication keeps references to argc and argv, so they are members declared before app_ and
  // outlive it.
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

TEST(UndoRedoQt, ShowInListWidget) {
  TUndoRedoList list;
  for (const char* caption : {"Start", "Exposure", "Tint \xe2\x86\x92 Warm", "Blacks", "Curve"})
    list.AddState(caption, 1, caption);
  std::vector<uint8_t> state;
  // A middle entry is made current, so that row 2 can't be mistaken for the last row.
  list.GoTo(2, state);

  QListWidget widget;
  for (int i = 0; i < 8; ++i) widget.addItem(QStringLiteral("old"));
  widget.setCurrentRow(7);
  int picks = 0;
  // Connected after setCurrentRow(7), so that only signals raised by ShowInListBox are counted.
  QObject::connect(&widget, &QListWidget::currentRowChanged, [&picks](int) { ++picks; });
  ShowInListBox(list, widget);

  ASSERT_EQ(widget.count(), 5);
  EXPECT_EQ(widget.item(0)->text(), QStringLiteral("Start"));
  EXPECT_EQ(widget.item(2)->text(), QString::fromUtf8("Tint \xe2\x86\x92 Warm"));
  EXPECT_EQ(widget.item(4)->text(), QStringLiteral("Curve"));
  EXPECT_EQ(widget.currentRow(), 2);
  // Filling the list is not a pick by the user.
  EXPECT_EQ(picks, 0);

  widget.resize(160, 110);
  const QImage shot = widget.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  shot.save(QString::fromStdString(::testing::TempDir() + "/undo_history.png"));
}

}  // namespace
}  // namespace chromlet
