// The Look Manager and the Photoshop send read the preferences window: the thumbnail size
// (read when shown, stored on zoom), the favourite folder, the connection kind and the custom
// host's folder, whose program receives the layer name.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/gui/ImageWithZoom.h"
#include "components/gui/SettingsSelectors.h"
#include "connections/gui/ChromletLutSubmitDialog.h"
#include "core/UnicodeText.h"
#include "mainwindow/ChromletMain_Settings.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/SettingsStore.h"
#include "tests/mainwindow/presets/MainFormFixture.h"
#include "windows/gui/ChromletLutManager.h"
#include "windows/gui/ChromletPreferences.h"
#include "windows/gui/ChromletRadioGroup.h"

namespace chromlet {
namespace {

struct TLookPrefsFixture : TMainFormFixture {
  TChromletPreferencesForm* prefsForm = nullptr;
  void SetUp() override {
    TMainFormFixture::SetUp();
    if (HasFatalFailure()) return;
    prefsForm = new TChromletPreferencesForm(form.get());
    TChromletMainForm::TOutputForms forms;
    forms.Preferences = prefsForm;
    form->AttachOutputForms(forms);
  }
  TChromletLutManagerForm* Look() { return static_cast<TChromletLutManagerForm*>(form->LookManagerWindow()); }
  static std::optional<int32_t> StoredInteger(const char* name) {
    TSettingsStore key;
    if (!key.OpenKey("Software\\Chromlet\\", false)) return std::nullopt;
    return key.ReadInteger(name);
  }
  static std::optional<std::string> StoredString(const char* name) {
    TSettingsStore key;
    if (!key.OpenKey("Software\\Chromlet\\", false)) return std::nullopt;
    return key.ReadString(name);
  }
};

TEST_F(TLookPrefsFixture, ThumbnailSizeAndFavouriteFolderComeFromThePreferences) {
  ASSERT_NE(Look(), nullptr);
  QSlider* size = prefsForm->TrackBar("LutManagerThumbnailSizeTrackBar");
  ASSERT_NE(size, nullptr);
  size->setValue(180);
  Look()->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(Look()->MaxThumbWidth, 180);
  Look()->Zoom(true);
  EXPECT_EQ(size->value(), 210);
  EXPECT_EQ(StoredInteger("LutManagerThumbnailSize"), 210);

  // Without a favourite: the Part's message; with one set in the preferences: it opens.
  Look()->FavoriteFolderGlyphSwitchClick();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(),
            "Favorite 3DLUT folder is not set yet. Please set it with shift-clicking favorite button or in the "
            "preferences window.");
  ASSERT_TRUE(QDir(folder.path()).mkpath("looks"));
  const std::u16string looks = UTF8ToWide(folder.filePath("looks").toStdString());
  prefsForm->DirectorySelector("FavoriteLUTFolderDirectorySelector")->SetDirectory(looks);
  Look()->FavoriteFolderGlyphSwitchClick();
  EXPECT_EQ(Look()->RequestedFolder.substr(0, looks.size()), looks);

  // Shift-click, answered OK, stores the current folder as the favourite at once.
  ASSERT_TRUE(QDir(folder.path()).mkpath("other"));
  Look()->SetFolder(UTF8ToWide(folder.filePath("other").toStdString()));
  const std::u16string current = Look()->CurrentFolder;
  Look()->ShiftHeld = [] { return true; };
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Ok)->click();
  });
  Look()->FavoriteFolderGlyphSwitchClick();
  Look()->ShiftHeld = [] { return false; };
  EXPECT_EQ(prefsForm->FavoriteLUTFolder(0), current);
  EXPECT_EQ(StoredString("FavoriteLUTFolder"), WideToUTF8(current));
  Look()->hide();
}

// "Custom Adobe Photoshop" with a folder holding a stand-in program: the send with a custom
// name hands it a script that names the layer "Chromlet: " + the preset's file name. The
// "Default" connection has no Photoshop to talk to on this system and says so.
TEST_F(TLookPrefsFixture, CustomPhotoshopGetsTheLayerName) {
  const QString host = folder.filePath("host");
  ASSERT_TRUE(QDir().mkpath(host));
  const QString log = folder.filePath("received.jsx");
  QFile program(host + "/photoshop.exe");
  ASSERT_TRUE(program.open(QIODevice::WriteOnly));
  program.write(("#!/bin/sh\ncp \"$1\" '" + log + "'\n").toUtf8());
  program.close();
  program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  TRadioGroupBox* connection = prefsForm->RadioGroup("MacPhotoshopRadioGroup");
  ASSERT_NE(connection, nullptr);
  connection->SetItemIndex(0);  // "Default"
  messages.clear();
  form->LUTToPhotoshopButtonClick(true);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Photoshop is not available on this system.");
  EXPECT_FALSE(QFile::exists(log));

  connection->SetItemIndex(connection->ItemCount() - 4);  // "Custom Adobe Photoshop"
  prefsForm->DirectorySelector("CustomPhotoshopPathDirectorySelector")->SetDirectory(host.toStdU16String());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->State.ResultLut != nullptr; }, 5000));
  form->SetPresetName(u"/somewhere/graded look.chp");
  form->LUTToPhotoshopButtonClick(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log) && QFileInfo(log).size() > 0; }, 5000));
  QFile script(log);
  ASSERT_TRUE(script.open(QIODevice::ReadOnly));
  const QByteArray text = script.readAll();
  EXPECT_TRUE(text.contains("Chromlet: graded look.chp")) << text.left(400).toStdString();
}

// Ctrl+Shift+E uploads the grade; without the account's password in the preferences it asks
// for it and goes no further.
TEST_F(TLookPrefsFixture, UploadAsksForThePassword) {
  QAction* upload = form->Action("Upload3DLUTtoOnline1");
  ASSERT_NE(upload, nullptr);
  EXPECT_TRUE(upload->isEnabled());
  EXPECT_EQ(upload->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
  prefsForm->PersonalAccountPasswordEdit->clear();
  messages.clear();
  upload->trigger();
  EXPECT_EQ(messages, std::vector<std::string>{"To upload the LUT, please enter your personal account password in preferences."});
}

// The image popup's "Change background color" sets the preferences' choice and the view's
// colour, Black included after a grey; a preset name reaches the upload dialog's two names.
TEST_F(TLookPrefsFixture, BackgroundPopupAndUploadNames) {
  ASSERT_NE(form->ImagePopupMenu, nullptr);
  auto* menu = form->ImagePopupMenu->findChild<QMenu*>("Changebackgroundcolor1");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 7);
  EXPECT_EQ(menu->actions()[6]->text(), QStringLiteral("White"));
  menu->actions()[1]->trigger();  // "20% grey"
  EXPECT_EQ(prefsForm->Index("BackgroundColorComboBox"), 1);
  EXPECT_EQ(form->Preferences().BackgroundColor, 1);
  EXPECT_EQ(form->ImageWithZoom1->BackgroundColor(), BackgroundColorOfItem(1));
  menu->actions()[0]->trigger();  // "Black"
  EXPECT_EQ(form->ImageWithZoom1->BackgroundColor(), BackgroundColorOfItem(0));

  form->SetPresetName(u"/looks/Warm evening.chp");
  TChromletLutSubmitDlg* upload = ChromletLutSubmitDlg();
  EXPECT_EQ(upload->LutNameEdit->text(), QStringLiteral("Warm evening"));
  EXPECT_EQ(upload->LutShortNameEdit->text(), QStringLiteral("Warm evening"));
}

// Linked-file mode (/FASTCDNGLUT:): the close's "Yes" writes the linked LUT and closes; a
// linked file that cannot be written keeps the window open.
TEST_F(TLookPrefsFixture, TheClosesYesWritesTheLinkedFile) {
  prefs.Values.ConfirmExit = true;
  form->LinkedFileMode = true;
  form->LinkedLutFileName = UTF8ToWide(folder.filePath("linked.cube").toStdString());
  Exposure().SetValue(0.7f);
  form->AddUndoStep("Change Exposure");
  ASSERT_FALSE(form->State.Unmodified);
  auto answerYes = [] {
    QTimer::singleShot(0, [] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), QStringLiteral("Save 3DLUT to Fast Cinema DNG Processor before closing Chromlet?"));
      box->button(QMessageBox::Yes)->click();
    });
  };
  answerYes();
  EXPECT_TRUE(form->FormCloseQuery());
  EXPECT_GT(QFileInfo(folder.filePath("linked.cube")).size(), 1000);

  form->LinkedLutFileName = UTF8ToWide(folder.filePath("missing/folder/linked.cube").toStdString());
  form->State.Unmodified = false;
  answerYes();
  EXPECT_FALSE(form->FormCloseQuery());
  form->LinkedFileMode = false;
  form->State.Unmodified = true;
  prefs.Values.ConfirmExit = false;
}

}  // namespace
}  // namespace chromlet
