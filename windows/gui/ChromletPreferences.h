// The preferences window: four pages (General, Integration, LibRaw, Expert) whose controls are
// the settings. Each control's objectName is its setting's control name, so the settings store
// keeps it under ControlValueName (core/RegistryConfig.h); the account password is kept apart
// (windows/ChromletPreferences.h). Made once at start-up, shown modally. Main thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "windows/ChromletLoadSave.h"
#include "windows/ChromletPreferences.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

namespace chromlet {

class TKivSettingsDirectorySelector;
class TRadioGroupBox;
class TStyleGui;

class TChromletPreferencesForm : public QDialog {
  Q_OBJECT

 public:
  explicit TChromletPreferencesForm(QWidget* parent = nullptr);

  QTabWidget* PreferencesPageControl = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* Button2 = nullptr;  // Cancel
  QLabel* OpenCLStatusLabel = nullptr;
  QLabel* LoginStatusLabel = nullptr;
  QPushButton* PersonalAccountLoginButton = nullptr;
  QLabel* LutSizeWarningLabel = nullptr;
  QLabel* DontSaveWarningLabel = nullptr;
  QLabel* PhotoshopPathLabel = nullptr;
  QLineEdit* PersonalAccountPasswordEdit = nullptr;

  // Controls by their names; nullptr when there is none of that kind.
  QCheckBox* CheckBox(const std::string& name) const;
  QComboBox* ComboBox(const std::string& name) const;
  TRadioGroupBox* RadioGroup(const std::string& name) const;
  QSlider* TrackBar(const std::string& name) const;
  TKivSettingsDirectorySelector* DirectorySelector(const std::string& name) const;
  bool Checked(const std::string& name) const;
  int32_t Index(const std::string& name) const;

  // Fields beside the controls.
  int32_t SaveLutSize = 64;
  bool RawSettingsChanged = false;
  // Called when the user picks another interface language.
  std::function<void()> OnLanguageChange;
  // "Only Border Color Planes" and the three checks bound with it: the main window marks its
  // A/B and C/L plots for redrawing.
  std::function<void()> OnBorderColorPlanesClick;
  bool PasswordChanged = false;
  TConnectionKind Connection;
  void UpdateConnectionKind();
  std::u16string CustomPhotoshopExePath();
  // The working LUT size of the "3DLUT Size" choice.
  int32_t LutSize() const;
  TOutputPreferences OutputPreferences() const;
  // What the Look Manager and the host sends read. The setters store their value at once.
  TPhotoshopConnection PhotoshopConnection() const;
  bool LoadLutsAsPresets() const;
  int32_t LutManagerThumbnailSize() const;
  void SetLutManagerThumbnailSize(int32_t size);
  // index 0 "FavoriteLUTFolder", 1 "FavoriteLUTFolder2".
  std::u16string FavoriteLUTFolder(int index) const;
  void SetFavoriteLUTFolder(int index, const std::u16string& folder);

  // The settings: every control through the generic store, then the password on its own. A
  // clear password found in the settings is read once and removed by the next save.
  void SaveToRegistry();
  void LoadFromRegistry();
  // True while the password lives for this run only (no Secret Service).
  bool PasswordInMemoryOnly() const { return passwordInMemoryOnly_; }

  // The preview renderer's processor (false: none, the label keeps its text) and the reset of
  // its error code, which the renderer does; set by the main window.
  std::function<bool(TOpenCLStatusInfo&)> OpenCLStatusSource;
  std::function<void()> ResetOpenCLError;
  void UpdateOpenCLStatus();
  // Either status label clicked.
  void OpenCLStatusLabelClick();

  void FormShow();
  void RefreshLoginStatus();
  // The texts again in the interface language now in use.
  void Retranslate();
  void PersonalAccountLoginButtonClick();
  void UpdateEnabled();
  void LUTSizeComboBoxChange();
  void DontSavePresetsToLUTsCheckBoxClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* NewPage(const QString& name, const QString& caption);
  QCheckBox* AddCheck(QWidget* page, const char* name, const char* caption, bool on);
  QComboBox* AddCombo(QWidget* page, const char* name, const char* label, const QStringList& items, int index);
  TRadioGroupBox* AddRadio(QWidget* page, const char* name, const char* caption, const QStringList& items, int index);
  QSlider* AddTrack(QWidget* page, const char* name, const char* label, int lo, int hi, int value);
  TKivSettingsDirectorySelector* AddFolder(QWidget* page, const char* name, const char* label);
  void BuildGeneral();
  void BuildIntegration();
  void BuildLibRaw();
  void BuildExpert();
  void SavePassword();
  void LoadPassword();

  std::map<std::string, QWidget*> controls_;
  TStyleGui* skin_ = nullptr;
  bool passwordInMemoryOnly_ = false;
  bool clearPasswordInSettings_ = false;
  bool reportedMemoryOnly_ = false;
};

}  // namespace chromlet
