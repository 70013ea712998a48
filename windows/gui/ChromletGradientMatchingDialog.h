// The gradient matching dialog: sliders over ApplyGradientMatching
// (windows/ChromletGradientMatchingDialog.h), the swatch check's text in red, the skin-tone
// presets of the swatch panel in its menu. The main window serves TGradientDialogOwner.
// Main thread only.
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "matching/GradientAnalyzer.h"
#include "windows/ChromletGradientMatchingDialog.h"

class QLabel;
class QMenu;

namespace chromlet {

class TGlyphScrollBarWithCaption;
class TGlyphSwitch;
class TKivCheckBox;
class TKivComboBoxController;
class TStyleGui;

class TGradientDialogOwner : public TColorMatchHost {
 public:
  // The local (source) and global (reference) swatches as colour lists.
  virtual void CollectSwatchColors(TImage128& local, TImage128& global) = 0;
  // The colours through stage LUT 1 of the calculator (after the channel mixer).
  virtual void MapColorsThroughStage1(TImage128& colors) = 0;
  virtual void SetMainColorModel(int32_t model) = 0;
  virtual void SetMainShowBefore(bool on) = 0;
  virtual void SetMainShowReference(bool on) = 0;
  // The global swatches replaced by the local ones.
  virtual void UseSourceAsReference() = 0;
  // The skin-tone presets of the swatch panel, and loading one as the global swatches.
  virtual std::vector<std::u16string> SkinPresetNames() = 0;
  virtual void LoadReferenceSkinPreset(int32_t index) = 0;
};

class TChromletGradientMatchingDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletGradientMatchingDlg(TGradientDialogOwner* owner, QWidget* parent = nullptr);
  ~TChromletGradientMatchingDlg() override;

  TGradientDialogOwner* Owner;
  TDoubleGradientAnalyzer Analyzer;
  TStyleGui* StyleGui1 = nullptr;
  std::array<TGlyphScrollBarWithCaption*, kGradientControlCount> Sliders{};
  TKivComboBoxController* ColorModelComboBox = nullptr;
  QLabel* GradientMatchingErrorLabel = nullptr;
  TKivCheckBox* ShowEffectCheckBox = nullptr;
  TGlyphSwitch* MatchCompareCheckBox = nullptr;
  TGlyphSwitch* GradientMatchingPopupMenuGlyphSwitch = nullptr;
  QMenu* GradientMatchingPopupMenu = nullptr;
  TGlyphSwitch* ColorMatchResetButton = nullptr;
  TGlyphSwitch* MatchingToZeroGlyphSwitch = nullptr;
  TGlyphSwitch* MatchOKButton = nullptr;
  TGlyphSwitch* MatchCancelButton = nullptr;

  TGradientMatchSettings Settings() const;
  void PrepareGradientAnalyzers();
  // The check's text into the label; true when matching may run.
  bool CheckGradientSwatches();
  void ApplyGradientMatching();
  void FormShow();
  void BuildPresetMenu();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int32_t reentry_ = 0;
};

}  // namespace chromlet
