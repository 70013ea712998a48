// The windows' shared helpers over Qt: the key-state provider (an application event filter),
// special folders (QStandardPaths), child controls enabled together, paths shortened for a
// label's font, the folder, open and save dialogs (QFileDialog, Qt's own dialog so it takes the
// skin), bringing a window to the front, dropped file names, and menu copying.
// The dialogs go through an installable provider, so their rules run without a window.
// Main thread only.
#pragma once

#include <QFontMetrics>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "core/WindowHelpers.h"
#include "core/WideStringList.h"

class QAction;
class QMenu;
class QMimeData;
class QWidget;

namespace chromlet {

// Installs the provider of core/WindowHelpers.h: Shift, Ctrl and Alt are the modifiers of the
// last input event the application received, Space is held from its key press to its release
// (released when the application loses the focus), the modal form is
// QApplication::activeModalWidget. Needs the application; installing twice does nothing.
void InstallQtKeyStateProvider();

// The special folders the program asks for, by their shell numbers.
inline constexpr int kCSIDL_PERSONAL = 0x0005;          // documents
inline constexpr int kCSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int kCSIDL_APPDATA = 0x001A;           // XDG data home
inline constexpr int kCSIDL_LOCAL_APPDATA = 0x001C;     // XDG cache home
inline constexpr int kCSIDL_MYPICTURES = 0x0027;
inline constexpr int kCSIDL_PROFILE = 0x0028;           // home

// The folder, trimmed, with a final "/". A number without a folder here reports "Shell function
// SHGetSpecialFolderPath fails.", an empty location "Shell function SHGetSpecialFolderPath
// return an empty string." (through ShowMessageProc); both give an empty text.
std::u16string GetSpecialFolder(int csidl);
// The XDG data home ($XDG_DATA_HOME, else ~/.local/share) with a final "/".
std::u16string GetAppDataFolder();

// Enabled set on every direct child widget of the form (children of children not visited).
void DisableChildControls(QWidget* form);
void EnableChildControls(QWidget* form);

std::u16string ShortenPathToWidth(std::u16string_view path, const QFontMetrics& metrics, int width);

// Restores a minimised window, raises and activates it; true when it is the active window
// afterwards. Under X11 the window manager may refuse the activation (a focus-stealing rule).
bool ForceForegroundWindow(QWidget* window);

// The local files of a drop (text/uri-list), in order; remote addresses and names holding a NUL
// are left out.
std::unique_ptr<TWideStringList> GetDroppedFileNames(const QMimeData* drop);

// A copy of the item with its text, shortcut, checkable and checked state, enabled state, click
// handler (the one of SetMenuClickHandler), help text, Tag (data) and radio group, named like
// the source with "Copy" appended, its submenu's items copied in order (recursively). The copy
// is parented to parent (the caller adds it to a menu).
QAction* CloneMenuItem(const QAction* item, QObject* parent);
// Every direct item of the menu checked when its Tag equals value, unchecked otherwise.
void CheckMenuItemByTag(QMenu* menu, int value);

// --- File and folder dialogs ---

struct TFileDialogRequest {
  enum class TKind { OpenFile, OpenFiles, SaveFile, Folder };
  TKind Kind = TKind::OpenFile;
  QWidget* Owner = nullptr;
  QString Title;
  QStringList NameFilters;  // Qt's form: "Cube files (*.cube)"
  int FilterIndex = 0;      // 0-based, into NameFilters
  QString Folder;           // where the dialog starts
  QString FileName;         // the name it starts with (save)
};

struct TFileDialogReply {
  bool Accepted = false;
  QStringList Files;   // absolute names, or names relative to Folder
  QString Folder;
  int FilterIndex = 0;  // 0-based, the filter chosen last
};

using TFileDialogProvider = std::function<TFileDialogReply(const TFileDialogRequest&)>;
// Replaces the dialogs (tests); an empty provider puts QFileDialog back.
void InstallFileDialogProvider(TFileDialogProvider provider);
// The QFileDialog provider (non-native, so it is skinned like the program's windows).
TFileDialogReply RunQFileDialog(const TFileDialogRequest& request);

// "description|pattern" pairs as Qt name filters: the patterns (";" separated) go in
// parentheses after the description, whose own trailing parentheses are replaced; "*.*" is "*".
QStringList FileFilterToNameFilters(std::u16string_view filter);

// The folder dialog "title", starting in folder (when its folder part exists), centred on the
// screen under the cursor. The root is not enforced: the user may leave it. On confirmation the
// chosen folder with a final "/" goes to folder and the result is true; on cancel folder becomes
// empty.
bool BrowseForFolderW(QWidget* owner, const std::u16string& title, const std::u16string& root, std::u16string& folder);
// "Select File": the chosen name, empty when cancelled.
std::u16string NewOpenFileDialog(QWidget* owner, const std::u16string& filter, const std::u16string& initialFolder);
// "Select Files" (existing files, several): full names, empty when cancelled.
std::unique_ptr<TWideStringList> NewOpenFilesDialog(QWidget* owner, const std::u16string& filter);
// "Save File to...": warns "Warning! Incorrect filter: " + filter (ShowMessage) and goes on;
// a negative filterIndex is chosen from the default name's extension; Qt asks before a file is
// overwritten. The chosen name with the chosen filter's extension appended as AppendFilterExtension
// says; filterText gets that pair's "description-pattern" when something was appended.
std::u16string NewSaveFileDialog(QWidget* owner, const std::u16string& filter, const std::u16string& initialFolder,
                                 const std::u16string& defaultName, int filterIndex, std::u16string& filterText);

// The system beep, replaceable for tests (QApplication::beep by default).
using TBeepProc = void (*)();
extern TProcedureVariable<TBeepProc> BeepProc;
void Beep();

}  // namespace chromlet
