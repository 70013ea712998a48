// The colour match dialog: its controls over the colour match analysis
// (windows/ColorMatchingProfile), its own controllers with an undo list of their values, the
// drawings of the distributions, hue scales and luminance histograms. The main window serves
// TMatchDialogOwner. Main thread only.
#pragma once

#include <QDialog>
#include <QImage>

#include <array>
#include <memory>
#include <string>

#include "grading/Controller.h"
#include "grading/UndoRedo.h"
#include "windows/ColorMatchingProfile.h"

class QLabel;

namespace chromlet {

class TGlyphScrollBarWithCaption;
class TGlyphSwitch;
class TKivCheckBox;
class TKivComboBoxController;
class TPopupNotifier;
class TStyleGui;

// What the dialog needs of the main window beyond the matching host.
class TMatchDialogOwner : public TColorMatchHost {
 public:
  // Copies of the working and reference images as 8-bit; false without one.
  virtual bool WorkingImage32(TImage32& image) = 0;
  virtual bool ReferenceImage32(TImage32& image) = 0;
  virtual int32_t MainColorModel() = 0;
  virtual void SetMainColorModel(int32_t model) = 0;
  virtual bool MainShowReference() = 0;
  virtual void SetMainShowReference(bool on) = 0;
  virtual void SetMainShowBefore(bool on) = 0;
  virtual float ShadowsHighlightsSplit() = 0;  // 0..1
  virtual int32_t DegradePoints() = 0;
  virtual void SetLastCalculationTime(double ms) = 0;
  // The previous (−1) or next (+1) reference image of its folder; false when none.
  virtual bool LoadNeighbourReference(int32_t direction) = 0;
};

class TChromletColorMatchDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletColorMatchDlg(TMatchDialogOwner* owner, QWidget* parent = nullptr);
  ~TChromletColorMatchDlg() override;

  TMatchDialogOwner* Owner;
  TColorMatchAnalysis Analysis;
  TControllersArray Controllers;
  TUndoRedoList UndoList;
  std::unique_ptr<TPopupNotifier> Notifier;
  TStyleGui* StyleGui1 = nullptr;

  // The sliders in the order of kMatchControls.
  std::array<TGlyphScrollBarWithCaption*, kMatchControlCount> Sliders{};
  TKivCheckBox* MatchingDoubleCheckBox = nullptr;
  TGlyphSwitch* SimilarImagesGlyphSwitch = nullptr;
  TKivComboBoxController* ColorModelComboBox = nullptr;
  TKivComboBoxController* MatchingCurvesExtractorMethodComboBox = nullptr;
  TKivComboBoxController* HueMatchingMethodComboBox = nullptr;
  TGlyphSwitch* PreviewLockedHuesGlyphSwitch = nullptr;
  TKivCheckBox* ShowEffectCheckBox = nullptr;
  TGlyphSwitch* MatchCompareCheckBox = nullptr;
  TGlyphSwitch* ColorMatchResetButton = nullptr;
  TGlyphSwitch* MatchingToZeroGlyphSwitch = nullptr;
  TGlyphSwitch* PrevReferenceGlyphSwitch = nullptr;
  TGlyphSwitch* NextReferenceGlyphSwitch = nullptr;
  TGlyphSwitch* UndoGlyphSwitch = nullptr;
  TGlyphSwitch* RedoGlyphSwitch = nullptr;
  TGlyphSwitch* MatchOKButton = nullptr;
  TGlyphSwitch* MatchCancelButton = nullptr;
  QLabel* MatchingReferenceImage = nullptr;
  QLabel* MatchingSourceDistributionImage = nullptr;
  QLabel* MatchingReferenceDistributionImage = nullptr;
  QLabel* MatchingSourceHuesImage = nullptr;
  QLabel* MatchingReferenceHuesImage = nullptr;
  QLabel* SourceHistogramImage = nullptr;
  QLabel* ReferenceHistogramImage = nullptr;
  QLabel* HuesImage = nullptr;

  // Opening from the main window: the two messages, or the reduced images prepared.
  // Returns the text shown (empty when the dialog may open).
  std::string CheckImages();
  bool PrepareSourceImages();
  void ReleaseSourceImages();

  TColorMatchSettings Settings() const;
  void StartMatching();
  void DoMatching();
  void MakeHueScale();
  void AddMatchUndoStep(const std::string& name);
  void Undo();
  void Redo();
  void Reset();
  void ToZero();
  void FormShow();
  // Redraws every picture from the analysis.
  void DrawPictures();

  bool SmoothingOn = true;
  bool FrozenSource = false;
  // The developer view of a Shift+Alt double click: the highlights hue amounts of the source or
  // the reference (with Ctrl the normalised average saturation) in a modal "Wave" window.
  void ShowDistributionWave(bool fromSource, bool saturation);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void OnSlider(int32_t control, bool end);
  void StepReference(int32_t direction);
  void LoadUndoState(const std::vector<uint8_t>& state);
  int32_t reentry_ = 0;
};

}  // namespace chromlet
