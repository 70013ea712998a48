/*
 * Gives the program's windows their Qt services: key state, standard folders, menu and widget
 * helpers, and file dialogs. Key state is gathered by an application-wide event filter into one
 * shared record, which QtKeyDown reads when the core asks through KeyStateProc. The dialog
 * functions fill a TFileDialogRequest, pass it to RunDialog, and turn the reply into full names;
 * RunDialog uses the installed provider or else RunQFileDialog. Both the key record and the
 * provider are plain statics without locking, so everything belongs on the main thread.
 */
#include "core/gui/WindowHelpers_Qt.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QInputEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/RecentFiles_Qt.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// --- Key state ---

struct TKeyState {
  Qt::KeyboardModifiers Modifiers;
  // Kept apart from Modifiers because Qt has no modifier flag for the space bar.
  bool Space = false;
};

// One record for the whole process, shared by the filter that writes it and QtKeyDown that reads
// it.
TKeyState& KeyState() {
  static TKeyState state;
  return state;
}

// Installed on the application object, so it sees events for its main-thread objects before they
// do. It only records and passes every event on.
class TKeyStateFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        KeyState().Modifiers = key->modifiers();
        // Auto-repeat sends release and press pairs while the key is held down; skipping them
        // keeps Space true until the real release.
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) KeyState().Space = event->type() == QEvent::KeyPress;
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
        // Mouse and wheel events carry the modifiers too, which corrects the record when a
        // modifier changed without a key event arriving here.
        KeyState().Modifiers = static_cast<QInputEvent*>(event)->modifiers();
        break;
      case QEvent::ApplicationDeactivate:
        // The release may go to another program.
        KeyState() = {};
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }
};

bool QtKeyDown(TStateKey key) {
  const TKeyState& s = KeyState();
  switch (key) {
    case TStateKey::Shift:
      return s.Modifiers.testFlag(Qt::ShiftModifier);
    case TStateKey::Ctrl:
      return s.Modifiers.testFlag(Qt::ControlModifier);
    case TStateKey::Alt:
      return s.Modifiers.testFlag(Qt::AltModifier);
    case TStateKey::Space:
      return s.Space;
  }
  return false;
}

bool QtModalFormShowing() { return QApplication::activeModalWidget() != nullptr; }

// --- Dialogs ---

TFileDialogProvider& Provider() {
  static TFileDialogProvider provider;
  return provider;
}

// The provider is looked up on each call, so installing or removing one takes effect with the next
// dialog.
TFileDialogReply RunDialog(const TFileDialogRequest& request) {
  const TFileDialogProvider& p = Provider();
  return p ? p(request) : RunQFileDialog(request);
}

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string W(const QString& s) { return s.toStdU16String(); }

QString Tr(const char* text) { return QString::fromStdString(_(text)); }

void BeepQt() { QApplication::beep(); }

}  // namespace

TProcedureVariable<TBeepProc> BeepProc{&BeepQt};

void Beep() { BeepProc(); }

void InstallQtKeyStateProvider() {
  // The filter is a child of the application and dies with it; the QPointer then turns null, so a
  // later application gets a filter of its own.
  static QPointer<TKeyStateFilter> filter;
  if (filter || !qApp) return;
  filter = new TKeyStateFilter(qApp);
  qApp->installEventFilter(filter);
  KeyStateProc = &QtKeyDown;
  ModalFormShowingProc = &QtModalFormShowing;
}

std::u16string GetSpecialFolder(int csidl) {
  QStandardPaths::StandardLocation location;
  switch (csidl) {
    case kCSIDL_PERSONAL:
      location = QStandardPaths::DocumentsLocation;
      break;
    case kCSIDL_DESKTOPDIRECTORY:
      location = QStandardPaths::DesktopLocation;
      break;
    case kCSIDL_APPDATA:
      // The generic location has no organisation or program name in it, so callers append their
      // own subfolder.
      location = QStandardPaths::GenericDataLocation;
      break;
    case kCSIDL_LOCAL_APPDATA:
      location = QStandardPaths::GenericCacheLocation;
      break;
    case kCSIDL_MYPICTURES:
      location = QStandardPaths::PicturesLocation;
      break;
    case kCSIDL_PROFILE:
      location = QStandardPaths::HomeLocation;
      break;
    default:
      ShowMessageProc("Shell function SHGetSpecialFolderPath fails.");
      return {};
  }
  // writableLocation names the folder without creating it, so the result may not exist yet.
  const QString folder = QStandardPaths::writableLocation(location).trimmed();
  if (folder.isEmpty()) {
    ShowMessageProc("Shell function SHGetSpecialFolderPath return an empty string.");
    return {};
  }
  return IncludeTrailingBackslashW(W(folder));
}

std::u16string GetAppDataFolder() { return GetSpecialFolder(kCSIDL_APPDATA); }

namespace {
void SetChildrenEnabled(QWidget* form, bool enabled) {
  if (form == nullptr) return;
  // Child objects that are windows themselves, such as dialogs owned by the form, are passed over
  // and stay usable while the form's controls are disabled.
  for (QObject* child : form->children())
    if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) w->setEnabled(enabled);
}
}  // namespace

void DisableChildControls(QWidget* form) { SetChildrenEnabled(form, false); }
void EnableChildControls(QWidget* form) { SetChildrenEnabled(form, true); }

// Supplies only the measuring: the overload taking a callback does the shortening and asks for
// each candidate text's width in this font.
std::u16string ShortenPathToWidth(std::u16string_view path, const QFontMetrics& metrics, int width) {
  return ShortenPathToWidth(path, [&metrics](const std::u16string& text) { return metrics.horizontalAdvance(Q(text)); },
                            width);
}

bool ForceForegroundWindow(QWidget* window) {
  if (window == nullptr) return false;
  // A child widget may be passed in; minimising and activation concern its top-level window.
  window = window->window();
  if (window->isMinimized()) window->showNormal();
  if (window->isActiveWindow()) return true;
  window->raise();
  window->activateWindow();
  // Activation reaches the window through the window system's events.
  for (int i = 0; i < 20 && !window->isActiveWindow(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return window->isActiveWindow();
}

std::unique_ptr<TWideStringList> GetDroppedFileNames(const QMimeData* drop) {
  auto names = std::make_unique<TWideStringList>();
  if (drop == nullptr || !drop->hasUrls()) return names;
  for (const QUrl& url : drop->urls()) {
    if (!url.isLocalFile()) continue;
    const QString name = url.toLocalFile();
    // A NUL can come in through a percent-encoded address and would cut the name short in calls
    // taking C strings.
    if (name.isEmpty() || name.contains(QChar(0))) continue;
    names->Add(W(name));
  }
  return names;
}

QAction* CloneMenuItem(const QAction* item, QObject* parent) {
  if (item == nullptr) return nullptr;
  auto* copy = new QAction(item->icon(), item->text(), parent);
  copy->setObjectName(item->objectName() + QStringLiteral("Copy"));
  copy->setShortcuts(item->shortcuts());
  // Must come before setChecked, which has no effect on an item that is not checkable.
  copy->setCheckable(item->isCheckable());
  copy->setChecked(item->isChecked());
  copy->setEnabled(item->isEnabled());
  copy->setWhatsThis(item->whatsThis());
  copy->setStatusTip(item->statusTip());
  copy->setData(item->data());
  copy->setSeparator(item->isSeparator());
  // The copy joins the source's own group, not a new one, so an exclusive choice spans both menus.
  if (QActionGroup* group = item->actionGroup()) group->addAction(copy);
  SetMenuClickHandler(copy, MenuClickHandler(item));
  if (const QMenu* sub = item->menu()) {
    // The copy owns its submenu (a menu made with no parent widget is a window of its own).
    auto* menu = new QMenu(sub->title());
    menu->setObjectName(sub->objectName() + QStringLiteral("Copy"));
    // QAction::setMenu does not take ownership, so the submenu is tied to the copy's end here. The
    // copied children have the submenu as parent and go with it.
    QObject::connect(copy, &QObject::destroyed, menu, &QObject::deleteLater);
    for (const QAction* child : sub->actions()) menu->addAction(CloneMenuItem(child, menu));
    copy->setMenu(menu);
  }
  return copy;
}

void CheckMenuItemByTag(QMenu* menu, int value) {
  if (menu == nullptr) return;
  for (QAction* item : menu->actions()) {
    bool isNumber = false;
    // Data that is missing or not a number clears isNumber; without that test such an item would
    // read as 0 and be checked for value 0.
    const int tag = item->data().toInt(&isNumber);
    item->setChecked(isNumber && tag == value);
  }
}

void InstallFileDialogProvider(TFileDialogProvider provider) { Provider() = std::move(provider); }

// Makes one name filter per pair and in the same order, so an index into the result is also an
// index into the pairs. For example, "Cube files (*.cube)" with pattern "*.cube;*.3dl" gives "Cube
// files (*.cube *.3dl)".
QStringList FileFilterToNameFilters(std::u16string_view filter) {
  QStringList filters;
  for (const TFileFilterPair& pair : ParseFileFilter(filter)) {
    QString description = Q(pair.Description).trimmed();
    // "Cube files (*.cube)" would show its patterns twice.
    if (description.endsWith(QLatin1Char(')'))) {
      // The last opening parenthesis is taken, so "LUT (3D) (*.cube)" loses only its patterns and
      // keeps "(3D)".
      const qsizetype open = description.lastIndexOf(QLatin1Char('('));
      if (open >= 0) description = description.left(open).trimmed();
    }
    QStringList patterns;
    for (const QString& p : Q(pair.Pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString pattern = p.trimmed();
      patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    // A filter without patterns would match nothing useful, so it accepts all names.
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    // With no description the patterns serve as one: "*.cube" becomes "*.cube (*.cube)".
    if (description.isEmpty()) description = patterns.join(QLatin1Char(' '));
    filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

TFileDialogReply RunQFileDialog(const TFileDialogRequest& request) {
  QFileDialog dialog(request.Owner, request.Title);
  dialog.setObjectName(QStringLiteral("ChromletFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  switch (request.Kind) {
    case TFileDialogRequest::TKind::OpenFile:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case TFileDialogRequest::TKind::OpenFiles:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFiles);
      break;
    case TFileDialogRequest::TKind::SaveFile:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
    case TFileDialogRequest::TKind::Folder:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  if (!request.NameFilters.isEmpty()) {
    dialog.setNameFilters(request.NameFilters);
    // An index out of range picks the nearest end: 7 with three filters selects index 2, and a
    // negative one selects 0.
    const int index = std::clamp(request.FilterIndex, 0, int(request.NameFilters.size()) - 1);
    dialog.selectNameFilter(request.NameFilters[index]);
  }
  if (!request.Folder.isEmpty()) dialog.setDirectory(request.Folder);
  if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);
  if (request.Kind == TFileDialogRequest::TKind::Folder) {
    // Centred on the work area of the screen under the cursor.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      const QRect area = screen->availableGeometry();
      // The dialog has not been shown yet, so its size may still be provisional; the larger of
      // hint and present size is used for centring.
      const QSize size = dialog.sizeHint().expandedTo(dialog.size());
      // With a work area 1920 wide starting at 0 and a dialog 800 wide, the left edge lands at
      // (1920 - 800) / 2 = 560.
      dialog.move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
    }
  }
  TFileDialogReply reply;
  reply.Accepted = dialog.exec() == QDialog::Accepted;
  reply.Folder = dialog.directory().absolutePath();
  // indexOf gives -1 when there are no filters or the selected one is not in the list; that
  // becomes 0, so callers get no negative index.
  reply.FilterIndex = std::max(0, int(request.NameFilters.indexOf(dialog.selectedNameFilter())));
  if (reply.Accepted) reply.Files = dialog.selectedFiles();
  return reply;
}

bool BrowseForFolderW(QWidget* owner, const std::u16string& title, const std::u16string& root, std::u16string& folder) {
  (void)root;  // Qt's dialog has no root: the whole file system stays reachable.
  TFileDialogRequest request;
  request.Kind = TFileDialogRequest::TKind::Folder;
  request.Owner = owner;
  request.Title = Q(title);
  // The folder itself when it exists, else its folder part.
  for (const std::u16string& start : {folder, ExtractFilePathW(folder)}) {
    // The first candidate that exists wins. When neither does, request.Folder stays empty and
    // RunQFileDialog leaves the dialog's starting directory alone.
    if (!start.empty() && DirectoryExistsW(start)) {
      request.Folder = Q(start);
      break;
    }
  }
  const TFileDialogReply reply = RunDialog(request);
  // Folder is both input and output, so a refusal clears the caller's starting value as well.
  if (!reply.Accepted || reply.Files.isEmpty() || reply.Files.front().isEmpty()) {
    folder.clear();
    return false;
  }
  folder = IncludeTrailingBackslashW(JoinSelectedFileNames(W(reply.Folder), {W(reply.Files.front())}).front());
  return true;
}

std::u16string NewOpenFileDialog(QWidget* owner, const std::u16string& filter, const std::u16string& initialFolder) {
  TFileDialogRequest request;
  request.Kind = TFileDialogRequest::TKind::OpenFile;
  request.Owner = owner;
  request.Title = Tr("Select File");
  request.NameFilters = FileFilterToNameFilters(filter);
  request.Folder = Q(initialFolder);
  const TFileDialogReply reply = RunDialog(request);
  if (!reply.Accepted || reply.Files.isEmpty()) return {};
  const std::vector<std::u16string> names = JoinSelectedFileNames(W(reply.Folder), {W(reply.Files.front())});
  return names.empty() ? std::u16string() : names.front();
}

std::unique_ptr<TWideStringList> NewOpenFilesDialog(QWidget* owner, const std::u16string& filter) {
  // Made before the dialog runs, so a cancel returns an empty list and not null.
  auto list = std::make_unique<TWideStringList>();
  TFileDialogRequest request;
  request.Kind = TFileDialogRequest::TKind::OpenFiles;
  request.Owner = owner;
  request.Title = Tr("Select Files");
  request.NameFilters = FileFilterToNameFilters(filter);
  const TFileDialogReply reply = RunDialog(request);
  if (!reply.Accepted) return list;
  std::vector<std::u16string> entries;
  for (const QString& f : reply.Files) entries.push_back(W(f));
  for (const std::u16string& name : JoinSelectedFileNames(W(reply.Folder), entries)) list->Add(name);
  return list;
}

std::u16string NewSaveFileDialog(QWidget* owner, const std::u16string& filter, const std::u16string& initialFolder,
                                 const std::u16string& defaultName, int filterIndex, std::u16string& filterText) {
  filterText.clear();
  if (!IsFileFilterWellFormed(filter)) ShowMessage("Warning! Incorrect filter: " + WideToUTF8(filter));
  // Settled before the 1-based index is turned into the request's 0-based one: 3 becomes 2, and
  // both 0 and 1 become 0.
  if (filterIndex < 0) filterIndex = SaveFilterIndexForName(filter, defaultName);
  TFileDialogRequest request;
  request.Kind = TFileDialogRequest::TKind::SaveFile;
  request.Owner = owner;
  request.Title = Tr("Save File to...");
  request.NameFilters = FileFilterToNameFilters(filter);
  // Indices count from 1; 0 takes the first pair as the system's dialog does.
  request.FilterIndex = std::max(filterIndex, 1) - 1;
  const std::u16string start = SaveDialogStartName(initialFolder, defaultName);
  const std::u16string startFolder = ExtractFilePathW(start);
  request.Folder = Q(startFolder);
  // The whole starting path goes in, not just the name; the folder was set separately from its
  // folder part.
  request.FileName = Q(start);
  const TFileDialogReply reply = RunDialog(request);
  std::u16string name;
  if (reply.Accepted && !reply.Files.isEmpty()) {
    const std::vector<std::u16string> names = JoinSelectedFileNames(W(reply.Folder), {W(reply.Files.front())});
    if (!names.empty()) name = names.front();
  }
  // The filter chosen in the dialog decides the extension, not the one asked for. After a cancel
  // the name is empty and still passes through here.
  const TSavedFileName saved = AppendFilterExtension(filter, name, reply.FilterIndex);
  filterText = saved.FilterText;
  return saved.FileName;
}

}  // namespace chromlet
