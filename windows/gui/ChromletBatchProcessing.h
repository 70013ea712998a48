// The batch processing dialog: the file list (or a source folder), where and how the outputs
// are written, and a run with its progress bar, Pause and Abort. The run itself is
// TBatchRunner (windows/ChromletBatchProcessing.h); the main window supplies the grade and its
// preferences through PrepareRun. Made once, shown modally. Main thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "core/WideStringList.h"
#include "windows/ChromletBatchProcessing.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace chromlet {

class TFileDrop;
class TKivSettingsDirectorySelector;
class TRadioGroupBox;
class TStyleGui;

class TChromletBatchProcessingForm : public QDialog, private TBatchHost {
  Q_OBJECT

 public:
  explicit TChromletBatchProcessingForm(QWidget* parent = nullptr);
  ~TChromletBatchProcessingForm() override;

  QCheckBox* ProcessFolderCheckBox = nullptr;
  TKivSettingsDirectorySelector* ProcessingFolderSettingsDirectorySelector = nullptr;
  QCheckBox* ProcessSubfoldersCheckBox = nullptr;
  QCheckBox* ConvertSubfoldersToNamePrefixesCheckBox = nullptr;
  TRadioGroupBox* SaveToRadioGroup = nullptr;
  QLabel* SubfolderLabel = nullptr;
  QLineEdit* DestinationSubfolderEdit = nullptr;
  TKivSettingsDirectorySelector* DestinationDirectorySelector = nullptr;
  TRadioGroupBox* AttachToFilenameRadioGroup = nullptr;
  QLineEdit* PrefixPostfixStringEdit = nullptr;
  QCheckBox* SkipExistingCheckBox = nullptr;
  TRadioGroupBox* TargetFormatRadioGroup = nullptr;
  TRadioGroupBox* ResizeRadioGroup = nullptr;
  QCheckBox* ProcessWithLUTCheckBox = nullptr;
  QListWidget* BatchFilesListBox = nullptr;
  QPushButton* RunButton = nullptr;
  QPushButton* CloseButton = nullptr;
  QPushButton* AddFilesButton = nullptr;
  QPushButton* ClearButton = nullptr;
  QPushButton* RemoveFileButton = nullptr;
  QPushButton* LoadBatchButton = nullptr;
  QPushButton* SaveBatchButton = nullptr;
  QPushButton* PauseButton = nullptr;
  QPushButton* CancelButton = nullptr;  // "Abort"
  QProgressBar* ProgressGauge = nullptr;
  TFileDrop* BatchFileDrop = nullptr;

  TWideStringList FileList;
  // The grade and the preferences of a run; false when there is nothing to run with (the main
  // window has said why).
  std::function<bool(TBatchContext&)> PrepareRun;
  // The overwrite question (tests answer it); empty: the message box.
  std::function<TOverwriteAnswer(const std::u16string& target)> AskOverwriteProc;

  TBatchSettings Settings() const;
  void SetSettings(const TBatchSettings& settings);
  void LoadBatchPreset(const std::u16string& fileName);
  bool SaveBatchPreset(const std::u16string& fileName);
  void UpdateFileList();
  void RunButtonClick();
  bool Running() const { return runner_ != nullptr; }
  const TBatchResult& LastResult() const { return lastResult_; }
  // Set when the run's first status arrived (tests and screenshots wait for it).
  std::function<void()> OnRunStep;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;
  void showEvent(QShowEvent* event) override;

 private:
  TOverwriteAnswer AskOverwrite(const std::u16string& target) override;
  void ShowStatus(int32_t index, const std::u16string& text) override;
  void ShowProgress(int32_t done, int32_t total) override;
  void Pump() override;
  void SetChildrenEnabled(bool enabled);

  std::unique_ptr<TBatchRunner> runner_;
  TBatchResult lastResult_;
  TStyleGui* skin_ = nullptr;
};

}  // namespace chromlet
