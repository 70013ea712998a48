// The window helpers over Qt: the dialogs' rules through a provider that answers for the user,
// name filters, special folders, the key-state provider, menus, child controls, dropped names,
// the What's New window and menu hot keys; and on a real X screen (Xvfb) Qt's own save dialog
// typed into by xdotool.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/gui/ChromletWhatsNew.h"
#include "core/gui/OSXCompatibility.h"
#include "core/gui/RecentFiles_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

// These tests call the window helpers on real Qt objects and check both the result and what was
// handed to Qt. Most dialog tests install a provider that records the request and returns a
// prepared reply, so no window opens and a call returns at once. Tests of modal windows instead
// queue a timer before the blocking call, since only code run from the nested loop can inspect and
// close them. The two tests that open Qt's own dialogs need an X screen of a fixed size and
// xdotool, and skip or fail without them.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_core_gui";
  static char* argv[] = {name, nullptr};
  // Never destroyed: a static QApplication torn down after main() crashes in Qt.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Answers every dialog with a prepared reply and keeps the request it was shown.
struct TFakeDialogs {
  TFileDialogRequest Request;
  TFileDialogReply Reply;
  int Shown = 0;
  // The installed function holds this object's address, so the object must stay in place while it
  // is installed. The destructor takes the function out before the address becomes invalid.
  TFakeDialogs() {
    InstallFileDialogProvider([this](const TFileDialogRequest& r) {
      Request = r;
      ++Shown;
      return Reply;
    });
  }
  ~TFakeDialogs() { InstallFileDialogProvider({}); }
  // Prepares an accepted reply. The filter index counts pairs from 0, unlike the index passed to
  // NewSaveFileDialog, which counts from 1. An empty Reply stands for a cancelled dialog.
  void Choose(const QString& folder, const QStringList& files, int filterIndex = 0) {
    Reply = {true, files, folder, filterIndex};
  }
};

TEST(ShortenPathToWidthQt, FitsTheLabelFont) {
  App();
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  const std::u16string path = u"/home/ann/Pictures/photo.tif";
  EXPECT_EQ(ShortenPathToWidth(path, metrics, 2000), path);
  // The file name is kept whole even when it alone is wider than the limit.
  EXPECT_EQ(ShortenPathToWidth(path, metrics, 1), u"photo.tif");
  // Measuring the expected text with the same metrics puts the limit exactly on the boundary: at
  // this width "Pictures" still fits, and one pixel less replaces it by the dots.
  const int upToPictures = metrics.horizontalAdvance(QStringLiteral("/.../Pictures/photo.tif"));
  EXPECT_EQ(ShortenPathToWidth(path, metrics, upToPictures), u"/.../Pictures/photo.tif");
  EXPECT_EQ(ShortenPathToWidth(path, metrics, upToPictures - 1), u"/.../photo.tif");
}

TEST(FileDialogs, SaveStartsAtTheDefaultNamesPairAndAppendsItsExtension) {
  App();
  TFakeDialogs dialogs;
  // A filter is a row of label and mask pairs, all separated by bars.
  const std::u16string filter = u"Lut (*.3dl)|*.3dl|Cube (*.cube)|*.cube";
  // A leftover value shows that the call overwrites the output text.
  std::u16string filterText = u"stale";
  dialogs.Choose(QStringLiteral("/tmp/luts"), {QStringLiteral("/tmp/luts/grade")}, 1);
  // With index -1 the pair comes from the default name's extension, compared without regard to
  // case: "look.CUBE" picks the second pair. The reply has no extension, so that of the chosen
  // pair is added, and the doubled slash in the folder is reduced to one.
  EXPECT_EQ(NewSaveFileDialog(nullptr, filter, u"/tmp//luts", u"look.CUBE", -1, filterText), u"/tmp/luts/grade.cube");
  // The label and mask of the chosen pair are reported, joined by a hyphen. The calls below with a
  // positive index get an empty text instead.
  EXPECT_EQ(filterText, u"Cube (*.cube)-*.cube");
  EXPECT_EQ(dialogs.Request.Kind, TFileDialogRequest::TKind::SaveFile);
  EXPECT_EQ(dialogs.Request.Title, QStringLiteral("Save File to..."));
  EXPECT_EQ(dialogs.Request.FilterIndex, 1);  // the second pair, 2 counted from 1
  EXPECT_EQ(dialogs.Request.FileName, QStringLiteral("/tmp/luts/look.CUBE"));
  EXPECT_EQ(dialogs.Request.NameFilters, (QStringList{QStringLiteral("Lut (*.3dl)"), QStringLiteral("Cube (*.cube)")}));

  dialogs.Choose(QStringLiteral("/tmp/luts"), {QStringLiteral("grade.cube")}, 1);
  // A reply without a path is joined to the reply's folder, and an extension that is already there
  // is not added twice.
  EXPECT_EQ(NewSaveFileDialog(nullptr, filter, u"", u"", 2, filterText), u"/tmp/luts/grade.cube");
  EXPECT_EQ(filterText, u"");

  dialogs.Choose(QStringLiteral("/tmp"), {QStringLiteral("/tmp/shot")}, 0);
  // From a mask with several patterns the first gives the extension, here .tif and not .tiff.
  EXPECT_EQ(NewSaveFileDialog(nullptr, u"TIFF (*.tif)|*.tif;*.tiff", u"", u"", 1, filterText), u"/tmp/shot.tif");

  dialogs.Reply = {};
  // Cancelling gives an empty name, which callers have to tell from a chosen file.
  EXPECT_EQ(NewSaveFileDialog(nullptr, filter, u"", u"", 1, filterText), u"");
  EXPECT_EQ(filterText, u"");
}

TEST(FileDialogs, AMalformedFilterWarnsAndTheDialogStillOpens) {
  App();
  TFakeDialogs dialogs;
  MessageCapture messages;
  std::u16string filterText;
  dialogs.Choose(QStringLiteral("/tmp"), {QStringLiteral("/tmp/a.cube")});
  // The third part has no mask to go with it. It is reported and dropped, while the complete pair
  // before it still reaches the dialog.
  EXPECT_EQ(NewSaveFileDialog(nullptr, u"Cube|*.cube|All", u"", u"", 1, filterText), u"/tmp/a.cube");
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Warning! Incorrect filter: Cube|*.cube|All"});
  EXPECT_EQ(dialogs.Shown, 1);
  // Qt finds the patterns inside the brackets, so a label without them gets its mask added.
  EXPECT_EQ(dialogs.Request.NameFilters, QStringList{QStringLiteral("Cube (*.cube)")});
}

TEST(FileDialogs, OpenOneAndOpenSeveral) {
  App();
  TFakeDialogs dialogs;
  // The names have no folder, so the expected paths show that it is put in front of them.
  dialogs.Choose(QStringLiteral("/x"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  const auto files = NewOpenFilesDialog(nullptr, u"Images|*.tif;*.png|All files|*.*");
  ASSERT_EQ(files->Count(), 3);
  EXPECT_EQ(files->Get(0), u"/x/a");
  EXPECT_EQ(files->Get(2), u"/x/c");
  EXPECT_EQ(dialogs.Request.Kind, TFileDialogRequest::TKind::OpenFiles);
  EXPECT_EQ(dialogs.Request.Title, QStringLiteral("Select Files"));
  // Semicolons become spaces, as Qt separates patterns that way, and *.* becomes *, which also
  // matches names without a dot.
  EXPECT_EQ(dialogs.Request.NameFilters, (QStringList{QStringLiteral("Images (*.tif *.png)"), QStringLiteral("All files (*)")}));

  dialogs.Choose(QStringLiteral("/x"), {QStringLiteral("/x/\u00E9t\u00E9.tif")});
  EXPECT_EQ(NewOpenFileDialog(nullptr, u"All files (*.*)|*.*", u"/x"), u"/x/\u00E9t\u00E9.tif");
  EXPECT_EQ(dialogs.Request.Title, QStringLiteral("Select File"));
  EXPECT_EQ(dialogs.Request.Folder, QStringLiteral("/x"));
  EXPECT_EQ(dialogs.Request.NameFilters, QStringList{QStringLiteral("All files (*)")});

  dialogs.Reply = {};
  EXPECT_EQ(NewOpenFileDialog(nullptr, u"", u""), u"");
  // Cancelling gives an empty list and not a null pointer, so the count can be read directly.
  EXPECT_EQ(NewOpenFilesDialog(nullptr, u"")->Count(), 0);
}

TEST(FileDialogs, FolderGetsItsFinalSeparatorAndCancelEmptiesIt) {
  App();
  TFakeDialogs dialogs;
  const std::string tmp = std::filesystem::temp_directory_path().string();
  std::u16string folder(tmp.begin(), tmp.end());
  dialogs.Choose(QString::fromStdString(tmp), {QStringLiteral("/home/ann/luts")});
  EXPECT_TRUE(BrowseForFolderW(nullptr, u"Please choose directory", u"/", folder));
  // The reply has no final separator; the one passed as the third argument is added.
  EXPECT_EQ(folder, u"/home/ann/luts/");
  EXPECT_EQ(dialogs.Request.Kind, TFileDialogRequest::TKind::Folder);
  EXPECT_EQ(dialogs.Request.Title, QStringLiteral("Please choose directory"));
  // The dialog started in the folder passed in, which exists.
  EXPECT_EQ(dialogs.Request.Folder, QString::fromStdString(tmp));
  dialogs.Reply = {};
  EXPECT_FALSE(BrowseForFolderW(nullptr, u"t", u"/", folder));
  // Cancelling clears the caller's folder, so a caller that wants to keep the old one must hold a
  // copy.
  EXPECT_EQ(folder, u"");
}

TEST(SpecialFolders, DataHomeAndAFailingNumber) {
  App();
  const char* saved = std::getenv("XDG_DATA_HOME");
  // The value is copied because the pointer from getenv may stop being valid once setenv changes
  // the variable.
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/tmp/chromlet-data-home", 1);
  EXPECT_EQ(GetAppDataFolder(), u"/tmp/chromlet-data-home/");
  EXPECT_EQ(GetSpecialFolder(kCSIDL_APPDATA), u"/tmp/chromlet-data-home/");
  // A variable that was not set is removed again, since an empty value is not the same as none.
  // This comes before the checks below, so they see the real environment.
  if (saved) setenv("XDG_DATA_HOME", savedValue.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  MessageCapture messages;
  // An unknown folder number gives an empty text and one message, not an exception.
  EXPECT_EQ(GetSpecialFolder(0x7777), u"");
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Shell function SHGetSpecialFolderPath fails."});
  const std::u16string home = GetSpecialFolder(kCSIDL_PROFILE);
  ASSERT_FALSE(home.empty());
  EXPECT_EQ(home.back(), u'/');
}

TEST(KeyStateProvider, FollowsTheLastInputEvent) {
  App();
  InstallQtKeyStateProvider();
  QWidget target;
  // As X delivers it: the press of Shift carries the state before it (Qt turns the bit over).
  QKeyEvent shiftPress(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
  // sendEvent delivers at once, so the state can be checked on the next line without running a
  // loop.
  QApplication::sendEvent(&target, &shiftPress);
  EXPECT_TRUE(IsShiftDown());
  EXPECT_FALSE(IsCtrlDown());
  // The modifiers travel with the event, so this one key press also reports Ctrl as down.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier | Qt::ControlModifier);
  QApplication::sendEvent(&target, &space);
  EXPECT_TRUE(IsSpaceDown());
  EXPECT_TRUE(IsCtrlDown());
  // The last argument marks the event as auto-repeat. Holding a key down can produce such
  // releases, and the key must still count as held.
  QKeyEvent spaceRepeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(&target, &spaceRepeat);
  EXPECT_TRUE(IsSpaceDown()) << "an auto-repeat release is no release";
  // The modifiers of the newest event replace the earlier ones: Alt comes on, and Shift, set by
  // the press of Space, goes off.
  QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::AltModifier);
  QApplication::sendEvent(&target, &spaceUp);
  EXPECT_FALSE(IsSpaceDown());
  EXPECT_TRUE(IsAltDown());
  EXPECT_FALSE(IsShiftDown());

  EXPECT_FALSE(IsModalFormShowing());
  QDialog dialog;
  bool seen = false;
  // Queued now but run only once exec() has started its loop, when the dialog is modal. Without
  // reject() exec() would not return.
  QTimer::singleShot(0, &dialog, [&] {
    seen = IsModalFormShowing();
    dialog.reject();
  });
  dialog.exec();
  EXPECT_TRUE(seen);
}

TEST(Menus, CloneKeepsEverythingAndTheHandler) {
  App();
  QMenu menu;
  // Owned by the menu, as is the submenu below, so neither needs deleting here.
  auto* group = new QActionGroup(&menu);
  QAction* item = menu.addAction(QStringLiteral("&Zoom"));
  item->setObjectName(QStringLiteral("ZoomItem"));
  item->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
  item->setCheckable(true);
  item->setChecked(true);
  // Set to a value other than the default, like the other properties, so a property that is not
  // copied shows up as a difference.
  item->setEnabled(false);
  item->setData(7);
  item->setWhatsThis(QStringLiteral("help 12"));
  group->addAction(item);
  auto* sub = new QMenu(&menu);
  sub->addAction(QStringLiteral("One"))->setData(1);
  sub->addAction(QStringLiteral("Two"))->setData(2);
  item->setMenu(sub);
  std::vector<QAction*> clicked;
  SetMenuClickHandler(item, [&](QAction* a) { clicked.push_back(a); });

  QAction* copy = CloneMenuItem(item, &menu);
  ASSERT_NE(copy, nullptr);
  // The copy's name gets a suffix, so a search by object name can tell the two apart.
  EXPECT_EQ(copy->objectName(), QStringLiteral("ZoomItemCopy"));
  EXPECT_EQ(copy->text(), QStringLiteral("&Zoom"));
  EXPECT_EQ(copy->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
  EXPECT_TRUE(copy->isChecked());
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_EQ(copy->data().toInt(), 7);
  EXPECT_EQ(copy->whatsThis(), QStringLiteral("help 12"));
  EXPECT_EQ(copy->actionGroup(), group);
  ASSERT_NE(copy->menu(), nullptr);
  ASSERT_EQ(copy->menu()->actions().size(), 2);
  EXPECT_EQ(copy->menu()->actions()[1]->text(), QStringLiteral("Two"));
  EXPECT_EQ(copy->menu()->actions()[1]->data().toInt(), 2);
  // A disabled action ignores trigger(), and the copy took over the disabled state.
  copy->setEnabled(true);
  copy->trigger();
  ASSERT_EQ(clicked.size(), 1u);
  // The handler receives the action that was triggered, so one handler can serve both the item and
  // its copy.
  EXPECT_EQ(clicked[0], copy);

  // Replacing the handler leaves one; the copy keeps the one it got.
  SetMenuClickHandler(item, [&](QAction*) { clicked.push_back(nullptr); });
  item->setEnabled(true);
  item->trigger();
  // The count grows by one only, so the old handler no longer runs for the item.
  EXPECT_EQ(clicked.size(), 2u);
  EXPECT_EQ(clicked[1], nullptr);
  copy->trigger();
  EXPECT_EQ(clicked.size(), 3u);
  EXPECT_EQ(clicked[2], copy);
}

TEST(Menus, CheckByTagAndHotkeys) {
  App();
  QMenu menu;
  for (int tag : {0, 1, 2}) {
    QAction* a = menu.addAction(QStringLiteral("&Item %1 R&&D").arg(tag));
    a->setCheckable(true);
    a->setData(tag);
    // All three start ticked, so the call has to untick items as well as tick the match.
    a->setChecked(true);
  }
  CheckMenuItemByTag(&menu, 1);
  EXPECT_FALSE(menu.actions()[0]->isChecked());
  EXPECT_TRUE(menu.actions()[1]->isChecked());
  // A tag that no item carries leaves the whole menu unticked.
  CheckMenuItemByTag(&menu, 9);
  for (QAction* a : menu.actions()) EXPECT_FALSE(a->isChecked());

  auto* sub = new QMenu(QStringLiteral("&More"), &menu);
  sub->addAction(QStringLiteral("&Deep"));
  menu.addMenu(sub);
  RemoveMenuHotkeys(&menu);
  // A doubled ampersand is a literal one to Qt, so it has to stay doubled; only the mark before
  // "Item" goes.
  EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Item 0 R&&D"));  // shows "Item 0 R&D"
  EXPECT_EQ(menu.actions()[3]->text(), QStringLiteral("More"));
  // The submenu's title belongs to this menu and loses its mark, but the items inside the submenu
  // are not visited.
  EXPECT_EQ(sub->actions()[0]->text(), QStringLiteral("&Deep"));
  // This function returns the text as it is shown, so five characters shrink to two: one literal
  // ampersand and the letter.
  EXPECT_EQ(StripHotkey(QStringLiteral("&&&a&")), QStringLiteral("&a"));
}

TEST(ChildControls, OnlyDirectChildrenChange) {
  App();
  QWidget form;
  auto* box = new QCheckBox(&form);
  auto* panel = new QWidget(&form);
  auto* inner = new QLineEdit(panel);
  // Qt keeps an explicit disable on a child even when its parent is enabled again, so this state
  // would change only if the helper went below the direct children.
  inner->setEnabled(false);
  DisableChildControls(&form);
  EXPECT_FALSE(box->isEnabled());
  EXPECT_FALSE(panel->isEnabled());
  EnableChildControls(&form);
  EXPECT_TRUE(box->isEnabled());
  EXPECT_FALSE(inner->isEnabled()) << "a grandchild keeps its own state";
  // A null form is accepted and nothing happens.
  DisableChildControls(nullptr);
}

TEST(DroppedNames, LocalFilesOfAMixedDropInOrder) {
  App();
  QMimeData drop;
  // The path has 5 + 300 + 4 = 309 characters, most of them outside ASCII, and must arrive uncut.
  const QString longName = QStringLiteral("/tmp/") + QString(300, QChar(0x00E9)) + QStringLiteral(".tif");
  drop.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png")), QUrl(QStringLiteral("https://example.com/c.png")),
                QUrl::fromLocalFile(longName), QUrl(QStringLiteral("file:///tmp/nul%00name"))});
  const auto names = GetDroppedFileNames(&drop);
  // Two of the four entries remain: the web address is not a local file, and the last name holds
  // an encoded null character.
  ASSERT_EQ(names->Count(), 2);
  EXPECT_EQ(names->Get(0), u"/tmp/a b.png");
  EXPECT_EQ(names->Get(1), longName.toStdU16String());
  EXPECT_EQ(GetDroppedFileNames(nullptr)->Count(), 0);
}

TEST(WhatsNew, LayoutAndShow) {
  App();
  TChromletWhatsNewForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("What's New"));
  EXPECT_EQ(form.size(), QSize(450, 516));
  // Equal limits give the window a fixed size.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(form.Memo1()->geometry(), QRect(0, 0, 450, 473));
  EXPECT_TRUE(form.Memo1()->isReadOnly());
  EXPECT_EQ(form.Memo1()->font().pixelSize(), 13);
  EXPECT_EQ(form.CloseButton()->text(), QStringLiteral("Close"));
  EXPECT_EQ(form.CloseButton()->geometry(), QRect(187, 484, 75, 25));
  std::u16string notes;
  // Enough lines to overflow the 473 pixels of the memo; otherwise the scroll bar would have no
  // range and the check for the top would prove nothing.
  for (int i = 0; i < 200; ++i) notes += u"Release line\r\n";
  form.SetNotes(notes);
  // Scrolled to the end before showing, so that a value of 0 inside exec() must come from the form
  // itself.
  form.Memo1()->verticalScrollBar()->setValue(form.Memo1()->verticalScrollBar()->maximum());
  bool scrolledUp = false;
  int closeTop = 0;
  QTimer::singleShot(0, &form, [&] {
    scrolledUp = form.Memo1()->verticalScrollBar()->value() == 0;
    // Read while the form is open, because the button's top then differs from the 484 seen before:
    // it is 483.
    closeTop = form.CloseButton()->y();
    form.CloseButton()->click();
  });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_TRUE(scrolledUp);
  EXPECT_EQ(closeTop, 483);
  // The notes came with a carriage return before every line feed; the memo's text holds none.
  EXPECT_FALSE(form.Memo1()->toPlainText().contains(QLatin1Char('\r')));
  OSXCompatibilityFixForm(&form);
}

// Runs xdotool to the end while this process handles what it does to the windows.
bool Xdotool(const QStringList& arguments, QString* out = nullptr) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  // Returns false when the program does not start within five seconds.
  if (!tool.waitForStarted(5000)) return false;
  // Alternates short rounds of event handling and waiting, about 20 ms each. One long wait would
  // freeze the dialog that the tool is sending keys to.
  while (tool.state() != QProcess::NotRunning) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    tool.waitForFinished(20);
  }
  if (out) *out = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
  // The exit code has a meaning only after a normal exit, so both are checked.
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Runs for real under `xvfb-run -s "-screen 0 1920x1080x24"` (the FileDialogOnXvfb test);
// elsewhere it skips, unless CHROMLET_EXPECT_XVFB says that screen must be there.
TEST(FileDialogXvfb, TypedNameGetsTheChosenFiltersExtension) {
  App();
  const bool xvfb = QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen() &&
                    QGuiApplication::primaryScreen()->geometry() == QRect(0, 0, 1920, 1080);
  // The shell returns 0 only when it finds xdotool.
  if (!xvfb || std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    if (std::getenv("CHROMLET_EXPECT_XVFB") != nullptr) FAIL() << "no 1920 x 1080 X screen with xdotool";
    GTEST_SKIP() << "needs a 1920 x 1080 X screen and xdotool";
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "chromlet_dialog_xvfb";
  // Clears what an interrupted run may have left, so that no older grade.cube is in the way.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::u16string filterText;
  std::u16string chosen;
  bool typed = false;
  QString shot;
  // The dialog runs its own loop: the typing is started from inside it.
  // A dialog left open by a failed step is closed, so the test ends.
  QTimer::singleShot(30000, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
  });
  QTimer::singleShot(500, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    // Without a dialog typed stays false, and the check after the call reports it.
    if (dialog == nullptr) return;
    QString id;
    // Searches for the start of the title and waits until a match exists. The tool prints one
    // window number per line; the next line keeps the first.
    typed = Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), QStringLiteral("Save File to")}, &id);
    id = id.section(QLatin1Char('\n'), 0, 0);
    const char* grab = std::getenv("CHROMLET_SHOT_FOLDER");
    if (grab != nullptr)
      QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     QString::fromLocal8Bit(grab) + QStringLiteral("/file-dialog-xvfb.png")});
    // From here on a failed step makes typed false and skips the steps that follow.
    typed = typed && Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    // Qt's dialog starts with the default name selected: typing replaces it.
    typed = typed && Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    typed = typed && Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("grade")});
    typed = typed && Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  });
  // Blocks until Return is typed or the 30 second timer rejects the dialog. Index -1 selects the
  // Cube pair from "look.cube", so the typed "grade" has to come back as "grade.cube".
  chosen = NewSaveFileDialog(nullptr, u"Lut (*.3dl)|*.3dl|Cube (*.cube)|*.cube", folder.u16string(), u"look.cube", -1,
                             filterText);
  EXPECT_TRUE(typed);
  EXPECT_EQ(chosen, (folder / "grade.cube").u16string());
  EXPECT_EQ(filterText, u"Cube (*.cube)-*.cube");
  std::filesystem::remove_all(folder);
}

TEST(FileDialogXvfb, FolderDialogCentredOnTheCursorsScreen) {
  App();
  const bool xvfb = QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen() &&
                    QGuiApplication::primaryScreen()->geometry() == QRect(0, 0, 1920, 1080);
  if (!xvfb || std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    if (std::getenv("CHROMLET_EXPECT_XVFB") != nullptr) FAIL() << "no 1920 x 1080 X screen with xdotool";
    GTEST_SKIP() << "needs a 1920 x 1080 X screen and xdotool";
  }
  // Puts the cursor on the primary screen before the dialog opens, as the dialog is placed by the
  // cursor's screen.
  ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("200")}));
  QRect area;
  QTimer::singleShot(500, [&] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      // The geometry exists only while the dialog is open, so it is copied out before closing,
      // which counts as cancelling.
      area = dialog->geometry();
      dialog->close();
    }
  });
  std::u16string folder = std::filesystem::temp_directory_path().u16string();
  EXPECT_FALSE(BrowseForFolderW(nullptr, u"Please choose directory", u"/", folder));
  // A default QRect is not valid, so this fails when no modal dialog was found.
  ASSERT_TRUE(area.isValid());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Two pixels are allowed, because the centre of a rectangle is rounded to whole pixels.
  EXPECT_LE(std::abs(area.center().x() - screen.center().x()), 2) << area.x() << "," << area.y();
  EXPECT_LE(std::abs(area.center().y() - screen.center().y()), 2) << area.x() << "," << area.y();
}

}  // namespace
}  // namespace chromlet
