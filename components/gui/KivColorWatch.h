// The colour readout: a panel with one or two colour plates and two text columns giving the
// colours in one of 15 readout modes (components/KivColorWatch.h), the second colour optionally
// as a difference from the first. A click on the texts steps the mode (Alt: back), the right
// button or Ctrl opens the mode menu; a double click on a plate edits Color1; the "x" box takes
// the watch off its parent (the owner frees it later, with deleteLater), the status box flips
// between "L" and "G". Texts (Title, plate titles, Status) are UTF-8. Colours are TColor
// ($00BBGGRR). Main thread only.
#pragma once

#include <lcms2.h>

#include <QCursor>
#include <QEvent>
#include <QPointer>

#include <functional>
#include <string>

#include "components/KivColorWatch.h"
#include "components/gui/KivPanel.h"
#include "core/Images.h"

class QActionGroup;
class QLabel;
class QMenu;
class QMouseEvent;

namespace chromlet {

class TLabelBox;
class TKivColorWatch;

using TColorWatchEvent = std::function<void(TKivColorWatch* sender)>;
// A plate's mouse event, the point in the watch's coordinates.
using TColorWatchMouseEvent = std::function<void(TKivColorWatch* sender, QMouseEvent* event, QPoint point)>;

class TKivColorWatch : public TKivPanel {
  Q_OBJECT

 public:
  explicit TKivColorWatch(QWidget* parent = nullptr);
  ~TKivColorWatch() override;

  TColor Color1() const { return color1_; }
  TColor Color2() const { return color2_; }
  void SetColor1(TColor c);
  void SetColor2(TColor c);
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& text);  // shows at the next text rebuild
  const std::string& Color1Title() const { return color1Title_; }
  const std::string& Color2Title() const { return color2Title_; }
  void SetColor1Title(const std::string& text);
  void SetColor2Title(const std::string& text);
  std::string Status() const;
  void SetStatus(const std::string& text);
  int32_t ColorRectWidth() const { return options_.ColorRectWidth; }
  void SetColorRectWidth(int32_t pixels);
  bool ShowSecondNumbers() const { return options_.ShowSecondNumbers; }
  void SetShowSecondNumbers(bool flag);
  bool ShowSecondColorPlate() const { return options_.ShowSecondColorPlate; }
  void SetShowSecondColorPlate(bool flag);
  bool ShowDeltas() const { return showDeltas_; }
  void SetShowDeltas(bool flag);
  bool Editable = true;
  bool HorizontalCompare() const { return options_.HorizontalCompare; }
  void SetHorizontalCompare(bool flag);
  bool ColorPlatesTogether() const { return options_.ColorPlatesTogether; }
  void SetColorPlatesTogether(bool flag);
  bool PlateBorder() const { return options_.PlateBorder; }
  void SetPlateBorder(bool flag);
  int32_t PlateMargin() const { return options_.PlateMargin; }
  void SetPlateMargin(int32_t pixels);
  void SetWatchCursor(const QCursor& cursor);
  void SetPlate1Cursor(const QCursor& cursor);
  void SetPlate2Cursor(const QCursor& cursor);

  int32_t ReadoutMode() const { return mode_; }
  void SetReadoutMode(int32_t mode);
  void NextReadoutMode();
  // The Lab transform of the readout (none: built-in sRGB) and the monitor transform of the
  // plates (none: the colours as they are); not owned.
  cmsHTRANSFORM ReadoutTransform = nullptr;
  void SetDisplayTransform(cmsHTRANSFORM transform);
  float LinearGamma = 2.4f;
  // Receives this watch's moves and the button release while a colour is dragged out of it.
  QPointer<QWidget> ForwardTarget;

  TColorWatchMouseEvent OnColorMouseDown, OnColor2MouseDown, OnColorMouseUp, OnColor2MouseUp, OnColorMouseMove;
  TColorWatchEvent OnStatusChange, OnColorChangeByUser, OnModeSwitch, OnDeleteColorWatch;

  void UpdateText();
  void UpdateColorsCMS();
  void Layout();
  const TColorWatchLayout& CurrentLayout() const { return layout_; }

  TLabelBox* TitleColumn() const { return titles_; }
  TLabelBox* ValueColumn() const { return values_; }
  TLabelBox* DeleteBox() const { return deleteBox_; }
  TLabelBox* StatusBox() const { return statusBox_; }
  QWidget* Plate1() const { return plate1_; }
  QWidget* Plate2() const { return plate2_; }
  QLabel* Letter1() const { return letter1_; }
  QLabel* Letter2() const { return letter2_; }
  QMenu* ModeMenu() const { return menu_; }
  // Opens the mode menu at a point of the watch.
  void ShowModeMenu(QPoint at);

  QSize sizeHint() const override { return {245, 34}; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  enum class TPart { None, Texts, Plate1, Plate2, Delete, Status };
  TPart PartAt(QPoint p) const;
  void ApplyLetters();
  // Each letter in black or white, whichever stands out more on its plate's fill.
  void ApplyLetterInk();
  void MenuChosen(int tag);
  void EditColor1();
  void ForwardMouse(QMouseEvent* event, QEvent::Type type);

  TColor color1_ = 0, color2_ = 0;
  std::string title_, color1Title_, color2Title_;
  TColorWatchOptions options_;
  bool showDeltas_ = false;
  int32_t mode_ = 0;
  cmsHTRANSFORM displayTransform_ = nullptr;
  TColorWatchLayout layout_;
  int pressPart_ = 0;
  QCursor cursor_, plate1Cursor_, plate2Cursor_;
  std::string titlesText_, valuesText_, scratch_;
  std::u16string wideScratch_;

  QWidget* plate1_;
  QWidget* plate2_;
  QLabel* letter1_;
  QLabel* letter2_;
  TLabelBox* titles_;
  TLabelBox* values_;
  TLabelBox* deleteBox_;
  TLabelBox* statusBox_;
  QMenu* menu_;
  QActionGroup* modes_;
  QAction* deltas_;
};

// Exchanges Color1, Color2, the readout mode and Status.
void SwapColorWatches(TKivColorWatch* a, TKivColorWatch* b);

}  // namespace chromlet
