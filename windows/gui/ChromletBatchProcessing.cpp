/*
 * Runs the batch dialog: the controls are read into a TBatchSettings, the files wait in FileList,
 * and the Run button hands both to a TBatchRunner. BatchFilesListBox mirrors FileList row by row,
 * so one index serves both, and UpdateFileList is the single place that brings rows, visibility
 * and enabled states back in line after a change. The run happens on the main thread inside
 * RunButtonClick, with the dialog as the runner's host for overwrite questions, statuses, progress
 * and event pumping. runner_ is set for the length of a run; Pause, Abort, close and Escape all
 * act on it.
 */
#include "windows/gui/ChromletBatchProcessing.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "components/gui/FileDrop.h"
#include "components/gui/SettingsSelectors.h"
#include "components/gui/StyleGUI.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "platform/MainThread.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletRadioGroup.h"
#include "windows/gui/ChromletRetranslate.h"

namespace chromlet {

// Declared by hand instead of through a header, so the signature has to match the definition in
// this namespace or the program will not link.
void CenterOnScreen(QWidget* w);

namespace {

QString T(const char* english) { return TrText(english); }

// Filters are caption and pattern pairs separated by "|"; a single extra or missing bar shifts
// each pair after it.
constexpr const char16_t* kLubFilter = u"Chromlet batch preset (*.lub)|*.lub|All files (*.*)|*.*";

// The RAW pattern list is held once and used as both caption and pattern, so the two cannot drift
// apart. The image patterns are written out twice, so a new image extension has to go into both
// halves.
std::u16string AddFilesFilter() {
  const std::u16string raw =
      u"*.3fr;*.ari;*.arw;*.crw;*.cr2;*.cr3;*.dcr;*.dng;*.eip;*.fff;*.iiq;*.mef;*.mos;*.mrw;*.mxf;*.nef;*.orf;*.pef;"
      u"*.r3d;*.raf;*.rw2;*.srw;*.x3f";
  // The explicit std::u16string is needed for the + chain: two plain literals cannot be added.
  return std::u16string(u"All images (*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr)|*.jpg;*.jpeg;*.tif;*.tiff;*.png;"
                        u"*.bmp;*.exr|") +
         u"RAW files (" + raw + u")|" + raw + u"|" + u"*.*|*.*";
}

// The caption is translated, while the object name stays fixed Latin-1 text, so lookups by name do
// not depend on the language.
QCheckBox* NewCheck(QWidget* parent, const char* name, const char* caption, bool on, QRect at) {
  auto* box = new QCheckBox(T(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(on);
  box->setGeometry(at);
  return box;
}

// Only the title is translated here; callers pass the items already translated, or as they are for
// texts such as "TIFF" and "50%". The first item is preselected, so a new group starts with a
// valid choice.
TRadioGroupBox* NewRadio(QWidget* parent, const char* name, const char* caption, const QStringList& items, QRect at) {
  auto* group = new TRadioGroupBox(parent);
  group->setObjectName(QString::fromLatin1(name));
  group->setTitle(T(caption));
  group->SetItems(items);
  group->SetItemIndex(0);
  group->setGeometry(at);
  return group;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption, QRect at) {
  auto* b = new QPushButton(T(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(at);
  return b;
}

}  // namespace

// All controls are created before any handler is connected, because UpdateFileList touches nearly
// all of them. The left column gets fixed geometry here; the list, the buttons and the gauge are
// placed by resizeEvent.
TChromletBatchProcessingForm::TChromletBatchProcessingForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("ChromletBatchProcessingForm"));
  setWindowTitle(T("Batch processing"));
  setMinimumSize(555, 520);
  // The widget is still hidden, so Qt holds the resize event back until it is shown; resizeEvent
  // can therefore count on the controls created below.
  resize(640, 560);
  ProcessFolderCheckBox = NewCheck(this, "ProcessFolderCheckBox", "Process Folder", false, {10, 8, 130, 22});
  ProcessingFolderSettingsDirectorySelector = new TKivSettingsDirectorySelector(this);
  ProcessingFolderSettingsDirectorySelector->setObjectName(QStringLiteral("ProcessingFolderSettingsDirectorySelector"));
  ProcessingFolderSettingsDirectorySelector->setGeometry(10, 32, 290, 24);
  ProcessSubfoldersCheckBox = NewCheck(this, "ProcessSubfoldersCheckBox", "Subfolders", false, {150, 8, 150, 22});
  ConvertSubfoldersToNamePrefixesCheckBox = NewCheck(this, "ConvertSubfoldersToNamePrefixesCheckBox",
                                                     "Convert subfolders to file name prefixes", false, {10, 60, 290, 22});
  SaveToRadioGroup =
      NewRadio(this, "SaveToRadioGroup", " Save to ", {T("Same folder"), T("Subfolder"), T("Specified folder")},
               {10, 88, 140, 92});
  SubfolderLabel = new QLabel(T("Subfolder"), this);
  SubfolderLabel->setObjectName(QStringLiteral("SubfolderLabel"));
  SubfolderLabel->setGeometry(160, 96, 140, 20);
  DestinationSubfolderEdit = new QLineEdit(QStringLiteral("Processed"), this);
  DestinationSubfolderEdit->setObjectName(QStringLiteral("DestinationSubfolderEdit"));
  DestinationSubfolderEdit->setGeometry(160, 118, 140, 24);
  DestinationDirectorySelector = new TKivSettingsDirectorySelector(this);
  DestinationDirectorySelector->setObjectName(QStringLiteral("DestinationDirectorySelector"));
  DestinationDirectorySelector->setGeometry(10, 184, 290, 24);
  AttachToFilenameRadioGroup = NewRadio(this, "AttachToFilenameRadioGroup", " Save as ",
                                        {T("Original name"), T("Prefix"), T("Postfix")}, {10, 212, 140, 92});
  PrefixPostfixStringEdit = new QLineEdit(QStringLiteral("Proc"), this);
  PrefixPostfixStringEdit->setObjectName(QStringLiteral("PrefixPostfixStringEdit"));
  PrefixPostfixStringEdit->setGeometry(160, 242, 140, 24);
  SkipExistingCheckBox =
      NewCheck(this, "SkipExistingCheckBox", "Skip existing output files (don't overwrite)", false, {10, 308, 290, 22});
  TargetFormatRadioGroup = NewRadio(this, "TargetFormatRadioGroup", "Target format ", {"TIFF", "PNG", "JPG"},
                                    {10, 334, 140, 92});
  ResizeRadioGroup = NewRadio(this, "ResizeRadioGroup", "Resize", {T("Original"), "50%", "25%"}, {160, 334, 140, 92});
  ProcessWithLUTCheckBox = NewCheck(this, "ProcessWithLUTCheckBox", "Process With LUT", true, {10, 430, 290, 22});
  BatchFilesListBox = new QListWidget(this);
  BatchFilesListBox->setObjectName(QStringLiteral("BatchFilesListBox"));
  BatchFilesListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Only the sizes count in these rectangles; resizeEvent moves the buttons to their places.
  AddFilesButton = NewButton(this, "AddFilesButton", "Add files...", {0, 0, 100, 27});
  ClearButton = NewButton(this, "ClearButton", "Clear", {0, 0, 80, 27});
  RemoveFileButton = NewButton(this, "RemoveFileButton", "Remove", {0, 0, 80, 27});
  LoadBatchButton = NewButton(this, "LoadBatchButton", "Load batch...", {0, 0, 110, 27});
  SaveBatchButton = NewButton(this, "SaveBatchButton", "Save batch...", {0, 0, 110, 27});
  RunButton = NewButton(this, "RunButton", "Run", {0, 0, 90, 27});
  CloseButton = NewButton(this, "CloseButton", "Close", {0, 0, 90, 27});
  PauseButton = NewButton(this, "PauseButton", "Pause", {0, 0, 90, 27});
  CancelButton = NewButton(this, "CancelButton", "Abort", {0, 0, 90, 27});
  ProgressGauge = new QProgressBar(this);
  ProgressGauge->setObjectName(QStringLiteral("ProgressGauge"));
  ProgressGauge->setRange(0, 1);
  ProgressGauge->setFormat(QStringLiteral("%v / %m"));
  // These three belong to a run: RunButtonClick shows them at the start and hides them when the
  // run returns.
  for (QWidget* w : std::initializer_list<QWidget*>{PauseButton, CancelButton, ProgressGauge}) w->hide();

  BatchFileDrop = new TFileDrop(this);
  BatchFileDrop->SetDropControl(this);
  BatchFileDrop->OnDrop = [this](TFileDrop* drop) {
    // A drop during a run is ignored, since rows added then would no longer match the statuses
    // shown by index.
    if (Running()) return;
    for (int32_t i = 0; i < drop->WideFileNames().Count(); ++i) FileList.Add(drop->WideFileNames().Get(i));
    UpdateFileList();
  };

  const auto update = [this] { UpdateFileList(); };
  // clicked reports user actions only, not setChecked, so code that sets the boxes has to call
  // UpdateFileList itself, as SetSettings does.
  connect(ProcessFolderCheckBox, &QCheckBox::clicked, this, update);
  connect(ProcessSubfoldersCheckBox, &QCheckBox::clicked, this, update);
  SaveToRadioGroup->OnClick = update;
  AttachToFilenameRadioGroup->OnClick = update;
  ProcessingFolderSettingsDirectorySelector->OnChange = [this](TKivSettingsDirectorySelector*) { UpdateFileList(); };
  DestinationDirectorySelector->OnChange = [this](TKivSettingsDirectorySelector*) { UpdateFileList(); };
  // Keeps the Remove button in step with the selection.
  connect(BatchFilesListBox, &QListWidget::itemSelectionChanged, this, update);
  connect(AddFilesButton, &QPushButton::clicked, this, [this] {
    if (auto files = NewOpenFilesDialog(this, AddFilesFilter())) {
      FileList.AddWideStrings(*files);
      UpdateFileList();
    }
  });
  connect(ClearButton, &QPushButton::clicked, this, [this] {
    FileList.Clear();
    UpdateFileList();
  });
  connect(RemoveFileButton, &QPushButton::clicked, this, [this] {
    // Goes from the last row to the first so that a deletion does not shift rows still to be
    // visited. With rows 1 and 3 selected, 3 goes first and 1 is still row 1; going upwards, the
    // old row 3 would have become row 2 and been missed.
    for (int i = BatchFilesListBox->count() - 1; i >= 0; --i)
      if (BatchFilesListBox->item(i)->isSelected() && i < FileList.Count()) FileList.Delete(i);
    UpdateFileList();
  });
  connect(LoadBatchButton, &QPushButton::clicked, this, [this] {
    const std::u16string name = NewOpenFileDialog(this, kLubFilter, u"");
    if (!name.empty()) LoadBatchPreset(name);
  });
  connect(SaveBatchButton, &QPushButton::clicked, this, [this] {
    std::u16string filterText;
    const std::u16string name = NewSaveFileDialog(this, kLubFilter, u"", u"", 1, filterText);
    // An empty name means the dialog was cancelled; the test comes first, so that neither a save
    // nor an error message follows.
    if (!name.empty() && !SaveBatchPreset(name)) ShowMessageProc("Failed to save batch preset " + WideToUTF8(name));
  });
  connect(RunButton, &QPushButton::clicked, this, [this] { RunButtonClick(); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });
  connect(PauseButton, &QPushButton::clicked, this, [this] {
    // Without a run there is nothing to pause. The caption is then read back from the runner, so
    // it shows the actual state.
    if (!runner_) return;
    runner_->SetPaused(!runner_->Paused());
    PauseButton->setText(runner_->Paused() ? T("Paused") : T("Pause"));
  });
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    if (runner_) runner_->Abort();
  });
  CenterOnScreen(this);
  skin_ = ApplyOwnSkin(this, TStyleType::stBlack);
  RememberEnglishTexts(this);
  UpdateFileList();
}

TChromletBatchProcessingForm::~TChromletBatchProcessingForm() = default;

void TChromletBatchProcessingForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  UpdateFileList();
}

// Takes a snapshot of the controls; FileList is not part of it. SetSettings is the reverse, and a
// new setting has to be added to both or it is lost when a preset is loaded.
TBatchSettings TChromletBatchProcessingForm::Settings() const {
  TBatchSettings s;
  s.ProcessFolder = ProcessFolderCheckBox->isChecked();
  s.ProcessSubfolders = ProcessSubfoldersCheckBox->isChecked();
  s.ConvertSubfoldersToNamePrefixes = ConvertSubfoldersToNamePrefixesCheckBox->isChecked();
  s.SourceFolder = ProcessingFolderSettingsDirectorySelector->Directory();
  // A negative index becomes 0, the first choice: -1 would be read as "Same folder". The other
  // radio groups below are treated alike.
  s.SaveTo = std::max(SaveToRadioGroup->ItemIndex(), 0);
  s.DestinationSubfolder = DestinationSubfolderEdit->text().toStdU16String();
  s.DestinationFolder = DestinationDirectorySelector->Directory();
  s.AttachToFilename = std::max(AttachToFilenameRadioGroup->ItemIndex(), 0);
  s.PrefixPostfix = PrefixPostfixStringEdit->text().toStdU16String();
  s.SkipExisting = SkipExistingCheckBox->isChecked();
  s.TargetFormat = std::max(TargetFormatRadioGroup->ItemIndex(), 0);
  s.Resize = std::max(ResizeRadioGroup->ItemIndex(), 0);
  s.ProcessWithLUT = ProcessWithLUTCheckBox->isChecked();
  return s;
}

void TChromletBatchProcessingForm::SetSettings(const TBatchSettings& s) {
  ProcessFolderCheckBox->setChecked(s.ProcessFolder);
  ProcessSubfoldersCheckBox->setChecked(s.ProcessSubfolders);
  ConvertSubfoldersToNamePrefixesCheckBox->setChecked(s.ConvertSubfoldersToNamePrefixes);
  ProcessingFolderSettingsDirectorySelector->SetDirectory(s.SourceFolder);
  SaveToRadioGroup->SetItemIndex(s.SaveTo);
  DestinationSubfolderEdit->setText(QString::fromStdU16String(s.DestinationSubfolder));
  DestinationDirectorySelector->SetDirectory(s.DestinationFolder);
  AttachToFilenameRadioGroup->SetItemIndex(s.AttachToFilename);
  PrefixPostfixStringEdit->setText(QString::fromStdU16String(s.PrefixPostfix));
  SkipExistingCheckBox->setChecked(s.SkipExisting);
  TargetFormatRadioGroup->SetItemIndex(s.TargetFormat);
  ResizeRadioGroup->SetItemIndex(s.Resize);
  ProcessWithLUTCheckBox->setChecked(s.ProcessWithLUT);
  // Setting the boxes by code emits no clicked, so the dependent controls are refreshed here, once
  // all values are in.
  UpdateFileList();
}

void TChromletBatchProcessingForm::LoadBatchPreset(const std::u16string& fileName) {
  // Starts from the current settings, so a field the loader leaves alone keeps the value in the
  // dialog. If loading fails, the controls are not touched.
  TBatchSettings s = Settings();
  std::string error;
  // The chromlet:: prefix is required: inside the class the method of the same name hides the free
  // function.
  if (!chromlet::LoadBatchPreset(s, fileName, error)) {
    ShowMessageProc(error);
    return;
  }
  SetSettings(s);
}

// Returns false on failure and shows nothing itself; the Save button's handler does the reporting.
// Only the settings are passed on, not the files in the list.
bool TChromletBatchProcessingForm::SaveBatchPreset(const std::u16string& fileName) {
  return chromlet::SaveBatchPreset(Settings(), fileName);
}

void TChromletBatchProcessingForm::UpdateFileList() {
  // During a run the list shows statuses and every control but Pause and Abort stays off.
  if (Running()) return;
  const bool folder = ProcessFolderCheckBox->isChecked();
  ProcessingFolderSettingsDirectorySelector->setEnabled(folder);
  ProcessSubfoldersCheckBox->setVisible(folder);
  ConvertSubfoldersToNamePrefixesCheckBox->setVisible(folder && ProcessSubfoldersCheckBox->isChecked());
  {
    // clear() can change the selection, and itemSelectionChanged would then call this method again
    // in the middle of the rebuild. The block ends the silence before the buttons are updated.
    const QSignalBlocker quiet(BatchFilesListBox);
    // Rows are rebuilt only when the count differs. With equal counts just the texts are
    // rewritten, which keeps the selection (this method also runs on each selection change) and
    // puts the file names back over the statuses after a run.
    if (BatchFilesListBox->count() != FileList.Count()) {
      BatchFilesListBox->clear();
      for (const std::u16string& f : FileList.Strings()) BatchFilesListBox->addItem(QString::fromStdU16String(f));
    } else {
      for (int i = 0; i < FileList.Count(); ++i) BatchFilesListBox->item(i)->setText(QString::fromStdU16String(FileList.Get(i)));
    }
  }
  PrefixPostfixStringEdit->setVisible(AttachToFilenameRadioGroup->ItemIndex() > 0);
  SubfolderLabel->setVisible(SaveToRadioGroup->ItemIndex() == 1);
  DestinationSubfolderEdit->setVisible(SaveToRadioGroup->ItemIndex() == 1);
  DestinationDirectorySelector->setVisible(SaveToRadioGroup->ItemIndex() == 2);
  // In file mode Run needs at least one file; in folder mode it needs a source folder, and the
  // list may be empty because the folder is scanned when Run is pressed.
  RunButton->setEnabled((!folder && FileList.Count() > 0) ||
                        (folder && !ProcessingFolderSettingsDirectorySelector->Directory().empty()));
  BatchFilesListBox->setEnabled(!folder);
  AddFilesButton->setEnabled(!folder);
  ClearButton->setEnabled(!folder);
  RemoveFileButton->setEnabled(!BatchFilesListBox->selectedItems().isEmpty());
}

void TChromletBatchProcessingForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The right column starts at 312 and takes up all extra width and height. At 640 x 560, right is
  // 630 and bottom 550: the list is 318 x 430 and ends at y 440, the button rows lie at 447, 480
  // and 523, and Run and Close start at x 444 and 540.
  const int right = width() - 10, left = 312, bottom = height() - 10;
  BatchFilesListBox->setGeometry(left, 10, right - left, bottom - 120);
  const int row1 = bottom - 103, row2 = bottom - 70, row3 = bottom - 27;
  AddFilesButton->move(left, row1);
  ClearButton->move(left + 106, row1);
  RemoveFileButton->move(left + 192, row1);
  LoadBatchButton->move(left, row2);
  SaveBatchButton->move(left + 116, row2);
  ProgressGauge->setGeometry(10, row3 - 34, left - 20, 24);
  PauseButton->move(10, row3);
  CancelButton->move(106, row3);
  RunButton->move(right - 186, row3);
  CloseButton->move(right - 90, row3);
}

// Handles direct children only, as Qt passes the disabled state down to their descendants;
// children that are windows of their own are left out. Enabling switches on everything alike, so
// after a finished run UpdateFileList has to restore the finer states.
void TChromletBatchProcessingForm::SetChildrenEnabled(bool enabled) {
  for (QObject* child : children())
    if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) w->setEnabled(enabled);
}

// Settings are read once at the start, so the whole run works with the same values. The call
// returns only when the run is over; until then the user's clicks arrive through Pump.
void TChromletBatchProcessingForm::RunButtonClick() {
  if (Running()) return;
  try {
    TBatchSettings s = Settings();
    if (s.ProcessFolder) {
      if (s.SourceFolder.empty()) {
        ShowMessageProc("Error: Source folder is not chosen. Nothing to process");
        return;
      }
      // The scan and the refresh come before the runner exists, because UpdateFileList does
      // nothing during a run and ShowStatus needs one row per file.
      ScanBatchFolder(s, FileList);
      UpdateFileList();
    }
    TBatchContext context;
    // The hook fills in the context and can call the run off by returning false, at a point where
    // no control has been changed yet. Without a hook the default context is used.
    if (PrepareRun && !PrepareRun(context)) return;
    PauseButton->setText(T("Pause"));
    // Everything is disabled first and the three run controls are enabled afterwards; in the
    // reverse order Pause and Abort would be dead during the run.
    SetChildrenEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{PauseButton, CancelButton, ProgressGauge}) {
      w->show();
      w->setEnabled(true);
    }
    TBatchHost& host = *this;
    runner_ = std::make_unique<TBatchRunner>(s, std::move(context), host);
    lastResult_ = runner_->Run(FileList);
    // The runner has to go before UpdateFileList, which would otherwise return early and leave the
    // statuses in the list.
    runner_.reset();
    for (QWidget* w : std::initializer_list<QWidget*>{PauseButton, CancelButton, ProgressGauge}) w->hide();
    SetChildrenEnabled(true);
    UpdateFileList();
    // Written and skipped counts are always given, the other parts only when they apply: 12
    // written, 3 skipped and an abort give "Batch: 12 written, 3 skipped, aborted" in English.
    std::string counts = FillPlaceholder(_("Batch: %s written"), "%s", std::to_string(lastResult_.Written));
    counts += ", " + std::to_string(lastResult_.Skipped) + " " + _("skipped");
    if (lastResult_.Failed) counts += ", " + _("stopped by a failure");
    if (lastResult_.Cancelled) counts += ", " + _("canceled");
    if (lastResult_.Aborted) counts += ", " + _("aborted");
    ShowMessageProc(counts);
  } catch (...) {
    // While runner_ is set, closeEvent and reject only abort, so leaving it set after an exception
    // would keep the dialog from closing.
    runner_.reset();
    SetChildrenEnabled(true);
    ShowMessageProc("Exception in BatchProcessing.RunButtonClick");
  }
}

TOverwriteAnswer TChromletBatchProcessingForm::AskOverwrite(const std::u16string& target) {
  // A connected hook replaces the message box entirely.
  if (AskOverwriteProc) return AskOverwriteProc(target);
  const QString text = QString::fromStdString(FillPlaceholder(_("File %s exists, overwrite?"), "%s", WideToUTF8(target)));
  const auto answer = QMessageBox::question(this, QStringLiteral("Confirm"), text,
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll);
  switch (answer) {
    case QMessageBox::Yes: return TOverwriteAnswer::Yes;
    case QMessageBox::No: return TOverwriteAnswer::No;
    case QMessageBox::YesToAll: return TOverwriteAnswer::YesToAll;
    // Covers Cancel and also closing the box or pressing Escape, which Qt reports as the Cancel
    // button.
    default: return TOverwriteAnswer::Cancel;
  }
}

void TChromletBatchProcessingForm::ShowStatus(int32_t index, const std::u16string& text) {
  if (index >= 0 && index < BatchFilesListBox->count()) {
    BatchFilesListBox->item(index)->setText(QString::fromStdU16String(text));
    // Selecting the row fires itemSelectionChanged and so UpdateFileList, whose early return
    // during a run keeps the status texts from being overwritten with file names.
    BatchFilesListBox->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  }
  // Called for each status, even if the index has no row.
  if (OnRunStep) OnRunStep();
}

void TChromletBatchProcessingForm::ShowProgress(int32_t done, int32_t total) {
  // A range of 0 to 0 would turn the bar into Qt's busy indicator, so a total of 0 is shown as 0
  // to 1.
  ProgressGauge->setRange(0, std::max(total, 1));
  ProgressGauge->setValue(done);
}

// Keeps the window alive while Run occupies the main thread: calls queued for this thread go
// first, then Qt events for at most about 10 ms. Button and close handlers can therefore run in
// the middle of a batch, which is why they check for a run.
void TChromletBatchProcessingForm::Pump() {
  RunPendingMainThreadCalls();
  QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void TChromletBatchProcessingForm::closeEvent(QCloseEvent* event) {
  // Closing during a run is Abort; the dialog goes once the running files are done.
  if (runner_) {
    runner_->Abort();
    // A close event is accepted by default, and the dialog would close while RunButtonClick is
    // still at work on it.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape reaches a dialog as reject rather than as a close event, so it needs its own check to act
// as Abort during a run.
void TChromletBatchProcessingForm::reject() {
  if (runner_) {
    runner_->Abort();
    return;
  }
  QDialog::reject();
}

}  // namespace chromlet
