// The colour matrix dialog: two RGB spaces by the xy chromaticities of their primaries and
// whites, chosen from named spaces or typed, shown on the CIE 1931 xy diagram. It computes no
// conversion on OK: the caller reads the sides (Input(), Output()) and builds the matrix
// (SideConversion, windows/ChromletColorMatrixDialog.h). Main thread only.
#pragma once

#include <QDialog>

#include <array>
#include <functional>

#include <lcms2.h>

#include "core/ColorMatrix.h"
#include "windows/ChromletColorMatrixDialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QLabel;

namespace chromlet {

class TDisplacementGridBox;
class TStyleGui;

class TChromletColorMatrixDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletColorMatrixDlg(QWidget* parent = nullptr);
  ~TChromletColorMatrixDlg() override;

  QComboBox* InputPrimariesComboBox;
  QComboBox* OutputPrimariesComboBox;
  QComboBox* InputWhiteComboBox;
  QComboBox* OutputWhiteComboBox;
  // Per side: red x, red y, green x, green y, blue x, blue y, white x, white y.
  std::array<QLineEdit*, 8> InputEdits{};
  std::array<QLineEdit*, 8> OutputEdits{};
  TDisplacementGridBox* XYDisplacementGridBox;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  TStyleGui* StyleGui1;

  // Set by the caller before showing: the current channel-mixer matrix, or all zero.
  TColorMatrix GivenMatrix;
  // The working image's profile for "Auto by ..." (not owned; none: those items do nothing).
  std::function<cmsHPROFILE()> WorkingProfile;
  // False until the main window's first showing has finished: choosing a space does nothing.
  std::function<bool()> MainFormShown;

  TMatrixSide Input() const { return ReadSide(1); }
  TMatrixSide Output() const { return ReadSide(2); }

  void FillPrimariesLists();
  void FormShow();
  void PrimariesComboBoxChange(int32_t side);
  void WhiteComboBoxChange(int32_t side);
  void EditChange(int32_t side);
  void UpdateGridDots();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TMatrixSide ReadSide(int32_t side) const;
  void WriteSide(int32_t side, const TMatrixSide& values, bool primaries, bool white);
  bool WhiteOfItem(int32_t item, double& x, double& y) const;
  int32_t updateCounter_ = 0;
  bool backgroundDrawn_ = false;
};

}  // namespace chromlet
