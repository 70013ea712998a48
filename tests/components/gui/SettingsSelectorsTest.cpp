// The folder and file selectors: layout, typing (online:, a missing folder, Esc), change
// events, labels, the dialogs through a provider that answers for the user; and the controls
// kept in the settings store.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/RegistryConfigControls.h"
#include "components/gui/SettingsSelectors.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "platform/SettingsStore.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/SettingsSandbox.h"

namespace chromlet {
namespace {

using testing::App;
using testing::MessageCapture;
using testing::TEventCount;

// A global, because CountBeep takes no argument that could carry the count.
int gBeeps = 0;
void CountBeep() { ++gBeeps; }

// Replaces the beep for the length of a scope and puts the former one back, so a failing test
// can't leave its counter installed. The initialiser of saved runs before the constructor's body,
// hence it still sees the former procedure.
struct TBeepCount {
  TBeepProc saved = BeepProc;
  TBeepCount() {
    gBeeps = 0;
    BeepProc = &CountBeep;
  }
  ~TBeepCount() { BeepProc = saved; }
};

// Stands in for the user: each dialog's request is kept for checking and answered at once with
// Reply, which the test sets beforehand. The provider captures this, so the object must stay in
// place until its destructor runs. That one installs an empty provider, not whatever was there
// before.
struct TFakeDialogs {
  TFileDialogRequest Request;
  TFileDialogReply Reply;
  TFakeDialogs() {
    InstallFileDialogProvider([this](const TFileDialogRequest& r) {
      Request = r;
      return Reply;
    });
  }
  ~TFakeDialogs() { InstallFileDialogProvider({}); }
};

// A folder that exists on the machine running the test, as typed folders are checked.
std::u16string Temp() { return std::filesystem::temp_directory_path().u16string(); }

// Goes the user's way: a click on the label swaps it for the edit, the text replaces what was
// there, and the key ends the editing. Return or Enter takes the text, Esc drops it. The key is an
// int and cast back to Qt::Key.
void Type(TKivSettingsDirectorySelector& selector, const QString& text, int key) {
  QTest::mouseClick(selector.Label(), Qt::LeftButton);
  ASSERT_FALSE(selector.Edit()->isHidden());
  ASSERT_TRUE(selector.Label()->isHidden());
  selector.Edit()->setText(text);
  QTest::keyClick(selector.Edit(), Qt::Key(key));
}

// Label and edit are 30 narrower than the selector, 393 − 30 = 363, and the button starts 24 from
// the right edge, at 369.
TEST(DirectorySelector, Layout393By22) {
  App();
  TKivSettingsDirectorySelector selector;
  selector.resize(393, 22);
  selector.show();  // a hidden widget gets its resize when shown
  EXPECT_EQ(selector.Label()->geometry(), QRect(0, 4, 363, 22));
  EXPECT_EQ(selector.Edit()->geometry(), QRect(0, 1, 363, 20));
  EXPECT_EQ(selector.Button()->geometry(), QRect(369, 0, 22, 21));
  EXPECT_EQ(selector.Button()->text(), QStringLiteral("..."));
  // The text before any folder was set; a folder set to the empty string shows <Empty> instead.
  EXPECT_EQ(selector.Label()->text(), QStringLiteral("<not selected>"));
  // 10 − 30 would be negative, so the label stops at a width of 1. The button keeps its 22 and
  // moves out to the left, to 10 − 24 = −14.
  selector.resize(10, 1);
  EXPECT_EQ(selector.Label()->geometry(), QRect(0, 0, 1, 1));
  EXPECT_EQ(selector.Button()->geometry(), QRect(-14, 0, 22, 1));
}

TEST(DirectorySelector, TypingOnlineMissingAndEsc) {
  App();
  TBeepCount beeps;
  TKivSettingsDirectorySelector selector;
  selector.resize(393, 22);
  selector.show();
  TEventCount changes;
  selector.OnChange = changes.Handler();

  // A text starting with online: names no folder on disk, so it is taken without looking for one.
  Type(selector, QStringLiteral("online:favourites"), Qt::Key_Return);
  EXPECT_EQ(selector.Directory(), u"online:favourites");
  EXPECT_EQ(changes.Count, 1);
  EXPECT_TRUE(selector.Edit()->isHidden());
  EXPECT_FALSE(selector.Label()->isHidden());
  EXPECT_EQ(gBeeps, 0);

  // A folder that does not exist costs one beep and no event, and the label shows the former value
  // again.
  Type(selector, QStringLiteral("/no/such/folder/\u00E9"), Qt::Key_Return);
  EXPECT_EQ(gBeeps, 1);
  EXPECT_EQ(selector.Directory(), u"online:favourites");
  EXPECT_EQ(selector.Label()->text(), QStringLiteral("online:favourites"));
  EXPECT_EQ(changes.Count, 1);

  // The folder typed here does exist, so only the key can be the reason that it is not taken.
  Type(selector, QString::fromStdU16String(Temp()), Qt::Key_Escape);
  EXPECT_EQ(selector.Directory(), u"online:favourites");
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(gBeeps, 1) << "Esc puts the value back without a beep";

  // Enter on the number pad counts like Return.
  Type(selector, QString::fromStdU16String(Temp()), Qt::Key_Enter);
  EXPECT_EQ(selector.Directory(), Temp());
  EXPECT_EQ(changes.Count, 2);
}

TEST(DirectorySelector, SetterEventsLabelAndColour) {
  App();
  TKivSettingsDirectorySelector selector;
  selector.resize(200, 22);
  TEventCount changes;
  selector.OnChange = changes.Handler();
  const std::u16string path = u"/home/ann/\u00C9t\u00E9/a very long folder name indeed/luts/";
  selector.SetDirectory(path);
  // The same folder again is no change, so the count stays at one. The file selector below behaves
  // differently.
  selector.SetDirectory(path);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(selector.Directory(), path);
  const QString shown = selector.Label()->text();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/.../"))) << shown.toStdString();
  // A long path loses its middle or front until it fits the label, while Directory keeps the full
  // text.
  EXPECT_LE(selector.Label()->fontMetrics().horizontalAdvance(shown), selector.Label()->width());
  selector.SetDirectory(u"");
  EXPECT_EQ(selector.Label()->text(), QStringLiteral("<Empty>"));
  EXPECT_EQ(changes.Count, 2);
  // Black on black turns silver; any colour keeps the font's.
  selector.SetFontColor(0);
  selector.SetColor(0);
  EXPECT_EQ(selector.Label()->palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));
  // Not quite black is enough to leave the font's own colour, although black on it is hardly
  // readable.
  selector.SetColor(0x0B0B0B);
  EXPECT_EQ(selector.Label()->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  selector.SetFontColor(0x00E0E0E0);
  EXPECT_EQ(selector.Label()->palette().color(QPalette::WindowText), QColor(0xE0, 0xE0, 0xE0));
}

TEST(DirectorySelector, ButtonOpensTheFolderDialog) {
  App();
  TFakeDialogs dialogs;
  TKivSettingsDirectorySelector selector;
  selector.SetDirectory(Temp());
  // The leading true means that the user confirmed; a default reply, used further down, means
  // cancelled.
  dialogs.Reply = {true, {QStringLiteral("/home/ann/luts")}, QString(), 0};
  QTest::mouseClick(selector.Button(), Qt::LeftButton);
  EXPECT_EQ(dialogs.Request.Kind, TFileDialogRequest::TKind::Folder);
  EXPECT_EQ(dialogs.Request.Title, QStringLiteral("Please choose directory"));
  // The dialog opens at the folder chosen now.
  EXPECT_EQ(dialogs.Request.Folder, QString::fromStdU16String(Temp()));
  // A chosen folder gets a closing slash, while a typed one is kept as typed.
  EXPECT_EQ(selector.Directory(), u"/home/ann/luts/");
  dialogs.Reply = {};
  selector.Browse();
  EXPECT_EQ(selector.Directory(), u"/home/ann/luts/") << "a cancelled dialog changes nothing";
  // Now a program is wanted, so a file dialog opens and the path gets no slash at its end.
  selector.ChooseApplication = true;
  dialogs.Reply = {true, {QStringLiteral("/usr/bin/darktable")}, QString(), 0};
  selector.Browse();
  EXPECT_EQ(dialogs.Request.Kind, TFileDialogRequest::TKind::OpenFile);
  EXPECT_EQ(selector.Directory(), u"/usr/bin/darktable");
}

TEST(FileSelector, LayoutLabelEventsAndDialog) {
  App();
  TFakeDialogs dialogs;
  TKivSettingsFileSelector selector;
  selector.resize(300, 24);
  selector.show();
  EXPECT_EQ(selector.Label()->geometry(), QRect(0, 4, 270, 24));
  EXPECT_EQ(selector.Button()->geometry(), QRect(276, 0, 22, 22));
  TEventCount changes;
  selector.OnChange = changes.Handler();
  selector.SetFileName(u"/home/ann/profiles/\u00C9cran.icc");
  selector.SetFileName(u"/home/ann/profiles/\u00C9cran.icc");
  // Unlike the directory selector, this one reports each call, even with an equal name.
  EXPECT_EQ(changes.Count, 2) << "the same name fires again";
  // The label is not written by the setter but at the next paint, so until then it is out of date.
  // repaint is used below as it paints at once, where update would wait for the event loop.
  EXPECT_FALSE(selector.LabelUpToDate());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector));
  selector.repaint();
  EXPECT_TRUE(selector.LabelUpToDate());
  EXPECT_EQ(selector.Label()->text(), QStringLiteral("/home/ann/profiles/\u00C9cran.icc"));
  selector.resize(90, 24);
  selector.repaint();
  // Shortened to the width less the button and 4, in the label's font (earlier tests may change it).
  const QString shortened = selector.Label()->text();
  EXPECT_TRUE(shortened.endsWith(QStringLiteral("\u00C9cran.icc"))) << shortened.toStdString();
  EXPECT_LT(shortened.size(), QStringLiteral("/home/ann/profiles/\u00C9cran.icc").size());
  // When even the bare file name is too wide it is shown whole, so the width only has to hold
  // while some folder is left in front.
  if (shortened != QStringLiteral("\u00C9cran.icc")) {
    // 64 pixels remain for the text.
    EXPECT_LE(QFontMetrics(selector.Label()->font()).horizontalAdvance(shortened), 90 - 22 - 4);
  }
  selector.SetFileName(u"");
  selector.repaint();
  EXPECT_EQ(selector.Label()->text(), QStringLiteral("<Empty>"));

  selector.Mask = "ICC profiles|*.icc;*.icm";
  selector.SetFileName(u"/home/ann/profiles/old.icc");
  dialogs.Reply = {true, {QStringLiteral("/home/ann/profiles/new.icc")}, QString(), 0};
  QTest::mouseClick(selector.Button(), Qt::LeftButton);
  // The dialog starts in the folder of the current file, cut from its name.
  EXPECT_EQ(dialogs.Request.Folder, QStringLiteral("/home/ann/profiles/"));
  // The mask's form, a title, a bar and patterns split by semicolons, is turned into the one Qt
  // uses.
  EXPECT_EQ(dialogs.Request.NameFilters, QStringList{QStringLiteral("ICC profiles (*.icc *.icm)")});
  EXPECT_EQ(selector.FileName(), u"/home/ann/profiles/new.icc");
}

TEST(ControlsRegistry, SavesAndRestoresTheExactClasses) {
  App();
  // Made before anything is stored, so the test does not work on the user's own settings.
  testing::SettingsSandbox sandbox;
  // Builds the same controls in each form. The object names matter, since the keys in the store
  // come from them; a renamed control would lose its saved value.
  auto build = [](QWidget& form) {
    auto* slider = new TGlyphScrollBarWithCaption(&form);
    slider->setObjectName(QStringLiteral("StrengthScrollBar"));
    slider->SetMin(0);
    slider->SetMax(100);
    auto* combo = new QComboBox(&form);
    combo->setObjectName(QStringLiteral("LibrawDemosaicComboBox"));
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")});
    auto* edit = new QLineEdit(&form);
    edit->setObjectName(QStringLiteral("CreatorEdit"));
    auto* track = new QSlider(&form);
    track->setObjectName(QStringLiteral("QualityTrackBar"));
    track->setRange(0, 10);
    auto* check = new QCheckBox(&form);
    check->setObjectName(QStringLiteral("UseGPUCheckBox"));
    auto* tabs = new QTabWidget(&form);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    auto* sheet = new QWidget;
    tabs->addTab(sheet, QStringLiteral("Folders"));
    // The two selectors sit on a tab page and not on the form itself, so saving has to go down
    // through nested children.
    auto* folder = new TKivSettingsDirectorySelector(sheet);
    folder->setObjectName(QStringLiteral("LutFolderDirectorySelector"));
    auto* file = new TKivSettingsFileSelector(sheet);
    file->setObjectName(QStringLiteral("ProofProfileFileSelector"));
    // A derived class stores nothing.
    auto* own = new QFontComboBox(&form);
    own->setObjectName(QStringLiteral("FontComboBox"));
  };
  QWidget form;
  build(form);
  form.findChild<TGlyphScrollBarWithCaption*>()->SetValue(25);
  // Looked up by name because QFontComboBox derives from QComboBox and would match the type as
  // well. The line edit below needs it for the same reason, as an editable combo box holds a line
  // edit of its own.
  form.findChild<QComboBox*>(QStringLiteral("LibrawDemosaicComboBox"))->setCurrentIndex(3);
  form.findChild<QLineEdit*>(QStringLiteral("CreatorEdit"))->setText(QStringLiteral("Ann \u00C9"));
  form.findChild<QSlider*>()->setValue(7);
  form.findChild<QCheckBox*>()->setChecked(true);
  form.findChild<TKivSettingsDirectorySelector*>()->SetDirectory(u"/home/ann/\u00E9t\u00E9/\u4E2D/");
  form.findChild<TKivSettingsFileSelector*>()->SetFileName(u"/p/\u00C9cran.icc");
  MessageCapture messages;
  SaveControlsToRegistry(&form, "Chromlet");
  // The font box is passed over quietly, without a message.
  EXPECT_TRUE(messages.Texts().empty());
  {
    TSettingsStore key;
    ASSERT_TRUE(key.OpenKey("Software\\Chromlet\\", false));
    // A scroll bar is stored as its fraction, 25 of 100, so the restored one comes back to 25 only
    // if it has the same range.
    EXPECT_EQ(key.ReadFloat("StrengthScrollBar"), 0.25);  // "ScrollBar" is not taken off
    // The key is the object name less the ending for its kind: LibrawDemosaicComboBox becomes
    // LibrawDemosaic and UseGPUCheckBox becomes UseGPU.
    EXPECT_EQ(key.ReadInteger("LibrawDemosaic"), 3);
    EXPECT_EQ(key.ReadString("Creator"), "Ann \xC3\x89");
    EXPECT_EQ(key.ReadInteger("Quality"), 7);
    EXPECT_EQ(key.ReadBool("UseGPU"), true);
    EXPECT_EQ(key.ReadString("LutFolder"), "/home/ann/\xC3\xA9t\xC3\xA9/\xE4\xB8\xAD/");
    // The literal is split because a hex escape takes all hex digits that follow: the c of cran
    // would become part of it.
    EXPECT_EQ(key.ReadString("ProofProfile"), "/p/\xC3\x89" "cran.icc");
    EXPECT_FALSE(key.ValueExists("Font"));
  }
  QWidget restored;
  build(restored);
  // A fresh form with default values, so whatever matches below can only have come from the store.
  LoadControlsFromRegistry(&restored, "Chromlet");
  EXPECT_EQ(restored.findChild<TGlyphScrollBarWithCaption*>()->GetValue(), 25);
  EXPECT_EQ(restored.findChild<QComboBox*>(QStringLiteral("LibrawDemosaicComboBox"))->currentIndex(), 3);
  EXPECT_EQ(restored.findChild<QLineEdit*>(QStringLiteral("CreatorEdit"))->text(), QStringLiteral("Ann \u00C9"));
  EXPECT_EQ(restored.findChild<QSlider*>()->value(), 7);
  EXPECT_TRUE(restored.findChild<QCheckBox*>()->isChecked());
  EXPECT_EQ(restored.findChild<TKivSettingsDirectorySelector*>()->Directory(), u"/home/ann/\u00E9t\u00E9/\u4E2D/");
  EXPECT_EQ(restored.findChild<TKivSettingsFileSelector*>()->FileName(), u"/p/\u00C9cran.icc");
  EXPECT_TRUE(messages.Texts().empty());

  // An index past the items takes the last; a value of another type is reported and skipped.
  {
    TSettingsStore key;
    ASSERT_TRUE(key.OpenKey("Software\\Chromlet\\", false));
    key.WriteInteger("LibrawDemosaic", 7);
    key.WriteString("Quality", "seven");
    // Closed before the load below opens the same key, and the result confirms it.
    ASSERT_TRUE(key.CloseKey());
  }
  QWidget again;
  build(again);
  LoadControlsFromRegistry(&again, "Chromlet");
  // The box has five items, so the stored 7 becomes index 4.
  EXPECT_EQ(again.findChild<QComboBox*>(QStringLiteral("LibrawDemosaicComboBox"))->currentIndex(), 4);
  // The text can't be read as a number, so the slider keeps its 0. The message names the key, and
  // the other controls are still loaded.
  EXPECT_EQ(again.findChild<QSlider*>()->value(), 0);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Chromlet: Exception reading Quality from registry"});
}

}  // namespace
}  // namespace chromlet
