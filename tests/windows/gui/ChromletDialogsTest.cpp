// The export option dialogs and the preferences window offscreen: their rules, their defaults
// from an empty settings file, the password without a Secret Service. Each test grabs its window
// to $CHROMLET_SHOTS (when set) for a look.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "components/gui/SettingsSelectors.h"
#include "connections/ChromletOnlineLUTStorage.h"
#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "platform/SettingsStore.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/windows/gui/WindowsGuiApp.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/SettingsSandbox.h"
#include "tests/support/TranslationCatalogue.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "tests/core/TempFolder.h"
#include "tests/support/ExternalTools.h"
#include "windows/gui/ChromletBatchProcessing.h"
#include "windows/gui/ChromletDCPSaveDialog.h"
#include "windows/gui/ChromletICCSaveDialog.h"
#include "windows/gui/ChromletPNGSaveDialog.h"
#include "windows/gui/ChromletPreferences.h"
#include "windows/gui/ChromletRetranslate.h"
#include "windows/gui/ChromletRadioGroup.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::SettingsSandbox;

// Exercises the export option dialogs, the preferences window and the batch window through their
// own controls, and checks the options, settings and files that come out. The preferences tests
// share a fixture with a sandboxed settings store, where values travel from form to store and into
// a second form. Passwords take one of two paths, depending on whether a keyring was started for
// the run. Messages are collected by MessageCapture, which has to exist before the action that
// reports. The application and the main thread runner are set up here, before the first window.
void EnsureApplication() {
  testing::WindowsGuiApplication();
  InstallQtMainThreadRunner();
}

void Shot(QWidget* w, const std::string& name) {
  const char* folder = std::getenv("CHROMLET_SHOTS");
  // Returns before show(), so a test that needs its window visible has to show it itself.
  if (folder == nullptr) return;
  w->show();
  QApplication::processEvents();
  w->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

TEST(ExportDialogs, PngSizesFollowTheLayout) {
  EnsureApplication();
  TChromletPNGSaveDialogForm dialog;
  dialog.show();
  dialog.PNGFormatRadioGroup->SetItemIndex(3);  // HALD
  // The handler is called by hand after SetItemIndex; the later choices go through click() and
  // need no such call.
  dialog.PNGFormatRadioGroupClick();
  dialog.LUTSizeRadioGroup->SetItemIndex(1);
  EXPECT_EQ(dialog.Options().LutSize(), 64);
  dialog.PNGFormatRadioGroup->Button(1)->click();  // Unity
  // The layout relabels the size list: item 1 meant 64 for HALD and means 32 here, while the
  // chosen index stays 1.
  EXPECT_EQ(dialog.LUTSizeRadioGroup->Button(1)->text(), "32");
  EXPECT_EQ(dialog.Options().LutSize(), 32);
  dialog.PNGFormatRadioGroup->Button(2)->click();  // AmplifyColor
  EXPECT_FALSE(dialog.LUTSizeRadioGroup->isVisible());
  dialog.LUTSizeRadioGroup->SetItemIndex(0);
  // AmplifyColor has one size, so its hidden size list is ignored and index 0 still gives 32. The
  // next layout reads the same index as 25.
  EXPECT_EQ(dialog.Options().LutSize(), 32);
  dialog.PNGFormatRadioGroup->Button(0)->click();
  EXPECT_EQ(dialog.Options().LutSize(), 25);
  Shot(&dialog, "png-dialog");
}

TEST(ExportDialogs, IccArrangementAndTheMissingBaseProfile) {
  EnsureApplication();
  TChromletICCSaveDialogForm dialog;
  // Set before show(); the size label takes its number from here until a base profile is chosen.
  dialog.LutSizeShown = 64;
  dialog.show();
  dialog.ICCTypeRadioGroup->Button(1)->click();  // Printer
  EXPECT_FALSE(dialog.BaseICCFileSelector->isVisible());
  EXPECT_FALSE(dialog.CreateCostyleCheckBox->isVisible());
  EXPECT_FALSE(dialog.LogCLutCheckBox->isVisible());
  EXPECT_FALSE(dialog.Gamma18CheckBox->isVisible());
  EXPECT_FALSE(dialog.ResetWhiteBalanceCheckBox->isVisible());
  EXPECT_EQ(dialog.LutSizeLabel->text(), "3DLUT Size: 64");
  EXPECT_EQ(dialog.Options().DeviceClass(), 0x70727472u);
  dialog.ICCTypeRadioGroup->Button(3)->click();  // Input
  EXPECT_TRUE(dialog.LogCLutCheckBox->isVisible());
  EXPECT_TRUE(dialog.Gamma18CheckBox->isVisible());
  Shot(&dialog, "icc-dialog-input");
  dialog.BaseOnICCProfileCheckBox->click();
  // With a base profile the size is no longer the dialog's to state, and the options that do not
  // apply to it disappear.
  EXPECT_EQ(dialog.LutSizeLabel->text(), "3DLUT Size: By base profile");
  EXPECT_FALSE(dialog.LogCLutCheckBox->isVisible());
  EXPECT_FALSE(dialog.Gamma18CheckBox->isVisible());
  EXPECT_FALSE(dialog.ResetWhiteBalanceCheckBox->isVisible());
  EXPECT_TRUE(dialog.BaseICCFileSelector->isVisible());
  Shot(&dialog, "icc-dialog-base");

  // A missing base file blocks OK whatever the type.
  dialog.ICCTypeRadioGroup->Button(0)->click();
  dialog.BaseICCFileSelector->SetFileName(u"/no/such/profile.icc");
  // Installed before OK is pressed, so that the message is collected for the check below.
  MessageCapture messages;
  // Replaces the beep with a function that does nothing, to keep the run silent.
  BeepProc = +[] {};
  dialog.OKBtnClick();
  // The refusal must leave the dialog open, so that another file can be chosen.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(messages.Texts().back(), "Base profile /no/such/profile.icc not found");
  EXPECT_TRUE(dialog.Options().BaseProfileToUse().empty());  // only for "Input Profile"
  // Needs this profile installed on the machine; OK checks that the file exists.
  dialog.BaseICCFileSelector->SetFileName(u"/usr/share/color/icc/colord/sRGB.icc");
  dialog.OKBtnClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ExportDialogs, DcpDimensionsAreReadFromTheItem) {
  EnsureApplication();
  TChromletDCPSaveDialogForm dialog;
  EXPECT_EQ(dialog.DimensionsComboBox->currentText(), "180H 16S 64V");
  // The three numbers are parsed from the item's text, so "180H 16S 64V" gives 180, 16 and 64. A
  // change to the wording of the items changes the result.
  EXPECT_EQ(dialog.GetHueDivisions(), 180);
  EXPECT_EQ(dialog.GetSatDivisions(), 16);
  EXPECT_EQ(dialog.GetValDivisions(), 64);
  dialog.DimensionsComboBox->setCurrentIndex(2);
  EXPECT_EQ(dialog.GetHueDivisions(), 36);
  EXPECT_EQ(dialog.GetSatDivisions(), 32);
  EXPECT_EQ(dialog.GetValDivisions(), 16);
  dialog.DimensionsComboBox->setCurrentIndex(-1);
  // With nothing selected there is no text to parse, and the hue division falls back to 180.
  EXPECT_EQ(dialog.Options().HueDivisions, 180);
  // "x" is not a number, so the division reads as 0 and not as an error.
  EXPECT_EQ(DCPDivisionOf("xH 16S", 1), 0);
  // The dialog has not been shown yet, when isVisible() would be false for any child; isVisibleTo
  // tells whether the box itself is hidden.
  EXPECT_FALSE(dialog.Gamma18CheckBox->isVisibleTo(&dialog));
  dialog.DimensionsComboBox->setCurrentIndex(5);
  Shot(&dialog, "dcp-dialog");
}

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    // No Secret Service: the bus address leads nowhere, unless tests/windows/PreferencesKeyring.sh
    // started a session bus with a keyring of its own for this run.
    if (!KeyringRun()) ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  }
  static bool KeyringRun() { return std::getenv("CHROMLET_TEST_KEYRING") != nullptr; }
  // A fixture object is built for each test, so each one starts with a sandbox of its own, already
  // in place when SetUp runs.
  SettingsSandbox sandbox;
};

TEST_F(PreferencesTest, AnEmptySettingsFileGivesTheDefaults) {
  TChromletPreferencesForm form;
  form.LoadFromRegistry();
  // The sandbox holds no values yet, so what the form shows after loading are the defaults.
  EXPECT_EQ(form.ComboBox("LUTSizeComboBox")->currentText(), "25");
  EXPECT_EQ(form.ComboBox("DefaultPickerModeComboBox")->currentText(), "RGB 0..255");
  EXPECT_EQ(form.ComboBox("DefaultColorModelComboBox")->currentText(), "HSPe");
  EXPECT_EQ(form.RadioGroup("MacPhotoshopRadioGroup")->Items().at(form.Index("MacPhotoshopRadioGroup")),
            "Adobe Photoshop CC 2014");
  EXPECT_EQ(form.RadioGroup("MacPhotoshopRadioGroup")->ItemCount(), 13);
  EXPECT_EQ(form.ComboBox("LibrawDemosaicComboBox")->currentText(), "3 - AHD");
  EXPECT_EQ(form.ComboBox("LibrawHighlightsComboBox")->currentText(), "2 - Blend");
  EXPECT_EQ(form.ComboBox("DefaultGridSizeComboBox")->currentText(), "8C");
  EXPECT_EQ(form.Index("SaveToDirectoryMethodRadioGroup"), 2);
  EXPECT_EQ(form.Index("JPEGQualityRadioGroup"), 2);
  // -1 means that no save format is chosen, which is a valid default here.
  EXPECT_EQ(form.Index("DefaultSaveFormatComboBox"), -1);
  EXPECT_EQ(form.Index("LUTExtrapolationLimitTrackBar"), 5);
  EXPECT_TRUE(form.Checked("AlwaysSave64CheckBox"));
  EXPECT_FALSE(form.Checked("OpenCLEnableCheckBox"));
  // Goes with AlwaysSave64CheckBox being on by default.
  EXPECT_EQ(form.SaveLutSize, 64);
  const TOutputPreferences out = form.OutputPreferences();
  EXPECT_EQ(out.JPEGQuality, 2);
  EXPECT_TRUE(out.SaveAlphaChannel);
  EXPECT_FALSE(out.CustomAfterEffects);
}

TEST_F(PreferencesTest, ValuesRoundTripAndWrongTypesReadAsAbsent) {
  {
    TChromletPreferencesForm form;
    form.ComboBox("LUTSizeComboBox")->setCurrentIndex(8);  // 33
    form.RadioGroup("JPEGQualityRadioGroup")->SetItemIndex(3);
    form.CheckBox("OpenCLEnableCheckBox")->setChecked(true);
    form.DirectorySelector("LutSaveDirectory")->SetDirectory(u"/tmp");
    form.SaveToRegistry();
  }
  {
    TSettingsStore key;
    ASSERT_TRUE(key.OpenKey("Software\\Chromlet\\", false));
    EXPECT_EQ(key.ReadInteger("JPEGQuality"), 3);
    // The store keeps the index of the list, 8, and not the size 33 that it stands for. Reordering
    // the list would change the meaning of saved settings.
    EXPECT_EQ(key.ReadInteger("LUTSize"), 8);
    EXPECT_EQ(key.ReadBool("OpenCLEnable"), true);
    EXPECT_EQ(key.ReadString("LutSaveDirectory"), "/tmp");
    // The password must not appear among the settings, even when the other values are saved.
    EXPECT_FALSE(key.ValueExists("PersonalAccountPassword"));
    ASSERT_TRUE(key.OpenKey("Software\\Chromlet\\", true));
    // Text where a number belongs: loading must treat the value as absent, so the choice stays at
    // its default 2.
    key.WriteString("SaveToDirectoryMethod", "not a number");
    key.WriteInteger("ConfirmExit", 0);  // an integer for a Boolean is a Boolean
    key.CloseKey();
  }
  TChromletPreferencesForm form;
  MessageCapture messages;
  form.LoadFromRegistry();
  EXPECT_EQ(form.LutSize(), 33);
  // The form is not shown in this test, hence isVisibleTo. Size 33 brings up the warning; further
  // below 27 does not and 32 does.
  EXPECT_TRUE(form.LutSizeWarningLabel->isVisibleTo(&form));
  EXPECT_EQ(form.Index("JPEGQualityRadioGroup"), 3);
  EXPECT_TRUE(form.Checked("OpenCLEnableCheckBox"));
  EXPECT_EQ(form.Index("SaveToDirectoryMethodRadioGroup"), 2);  // the default stays
  EXPECT_FALSE(form.Checked("ConfirmExitCheckBox"));
}

TEST_F(PreferencesTest, ConnectionChoiceSetsTheFlagsAndThePathField) {
  TChromletPreferencesForm form;
  form.show();
  TRadioGroupBox* group = form.RadioGroup("MacPhotoshopRadioGroup");
  const std::vector<std::pair<int, std::string>> cases = {
      {9, "Photoshop path:"}, {10, "After Effects path:"}, {11, "ICC Profile Path:"}, {12, "MLV Producer Path:"}};
  for (const auto& [i, caption] : cases) {
    // click() runs the group's handler, which changes the caption, enables the field and sets the
    // connection flags.
    group->Button(i)->click();
    EXPECT_EQ(form.PhotoshopPathLabel->text().toStdString(), caption);
    EXPECT_TRUE(form.PhotoshopPathLabel->isEnabled());
  }
  // The loop ended on index 12, so its flag is the one still set.
  EXPECT_TRUE(form.Connection.MLVProducerConnection);
  group->Button(10)->click();
  EXPECT_TRUE(form.Connection.CustomAfterEffects);
  EXPECT_TRUE(form.OutputPreferences().CustomAfterEffects);
  group->Button(4)->click();
  EXPECT_FALSE(form.PhotoshopPathLabel->isEnabled());
  // Equality with a default TConnectionKind shows that the flags of the earlier choices were
  // cleared, not just the last one.
  EXPECT_EQ(form.Connection, TConnectionKind{});
  form.DirectorySelector("CustomPhotoshopPathDirectorySelector")->SetDirectory(u"/opt/ps");
  // The directory is joined with a fixed program name, using a forward slash.
  EXPECT_EQ(form.CustomPhotoshopExePath(), u"/opt/ps/photoshop.exe");
  EXPECT_FALSE(LutSizeWarningVisible(27));
  EXPECT_TRUE(LutSizeWarningVisible(32));
  for (int page = 0; page < 4; ++page) {
    form.PreferencesPageControl->setCurrentIndex(page);
    Shot(&form, "preferences-page" + std::to_string(page + 1));
  }
}

TEST_F(PreferencesTest, WithoutSecretServiceThePasswordLivesForThisRunOnly) {
  if (KeyringRun()) GTEST_SKIP() << "a Secret Service runs";
  {
    TSettingsStore key;
    ASSERT_TRUE(key.OpenKey("Software\\Chromlet\\", true));
    // Plants a password in clear text, as a settings file might still hold it, to see that loading
    // takes it over and saving removes it.
    key.WriteString("PersonalAccountPassword", "old clear");
    key.CloseKey();
  }
  TChromletPreferencesForm form;
  form.LoadFromRegistry();
  EXPECT_EQ(form.PersonalAccountPasswordEdit->text(), "old clear");  // read once
  EXPECT_EQ(form.PersonalAccountPasswordEdit->echoMode(), QLineEdit::Password);
  form.PersonalAccountPasswordEdit->setText("s3cret");
  MessageCapture messages;
  form.SaveToRegistry();
  // Saved twice on purpose: the list below holds one message, so the notice is not repeated within
  // the run.
  form.SaveToRegistry();
  EXPECT_EQ(messages.Texts(),
            std::vector<std::string>{"No Secret Service is running: the account password is kept for this session only."});
  EXPECT_TRUE(form.PasswordInMemoryOnly());
  std::string file;
  // Reads the raw file instead of asking the store, so that leftovers of the new password, the old
  // one or the value's name would be found.
  LoadFileToString(SettingsStoreFileName(), file);
  EXPECT_EQ(file.find("s3cret"), std::string::npos);
  EXPECT_EQ(file.find("old clear"), std::string::npos);
  EXPECT_EQ(file.find("PersonalAccountPassword"), std::string::npos);
  form.LoadFromRegistry();  // Cancel reads back: this run's password stays
  EXPECT_EQ(form.PersonalAccountPasswordEdit->text(), "s3cret");
}

TEST_F(PreferencesTest, WithSecretServiceThePasswordGoesToTheKeyringOnly) {
  // Without the script's keyring this would work on the user's own, so the test is skipped.
  if (!KeyringRun()) GTEST_SKIP() << "run by tests/windows/PreferencesKeyring.sh";
  {
    TSettingsStore key;
    ASSERT_TRUE(key.OpenKey("Software\\Chromlet\\", true));
    key.WriteString("PersonalAccountPassword", "old clear");
    key.CloseKey();
  }
  MessageCapture messages;
  {
    TChromletPreferencesForm form;
    form.LoadFromRegistry();
    // The old clear password is read even though a keyring is there; the save that follows moves
    // the account over to the keyring.
    EXPECT_EQ(form.PersonalAccountPasswordEdit->text(), "old clear");
    form.PersonalAccountPasswordEdit->setText("k3yring");
    form.SaveToRegistry();
    EXPECT_FALSE(form.PasswordInMemoryOnly());
  }
  EXPECT_TRUE(messages.Texts().empty());
  // value_or turns a missing entry into an empty text, so the comparison fails plainly instead of
  // throwing.
  EXPECT_EQ(TAccountPasswordStore::Lookup().value_or(""), "k3yring");
  std::string file;
  LoadFileToString(SettingsStoreFileName(), file);
  EXPECT_EQ(file.find("k3yring"), std::string::npos);
  EXPECT_EQ(file.find("PersonalAccountPassword"), std::string::npos);
  {
    TChromletPreferencesForm form;  // a new run reads it back from the keyring
    form.LoadFromRegistry();
    EXPECT_EQ(form.PersonalAccountPasswordEdit->text(), "k3yring");
    // Saving an empty password removes the entry: the lookup below finds no value at all, not an
    // empty one.
    form.PersonalAccountPasswordEdit->clear();
    form.SaveToRegistry();
  }
  EXPECT_FALSE(TAccountPasswordStore::Lookup().has_value());
}

TEST_F(PreferencesTest, TheLoginStatusFollowsTheStorageSession) {
  TChromletPreferencesForm form;
  // A global session token; the status label reads "Logged in" while it is not empty.
  LutStorageSession = "token";
  // Called directly so that the label is refreshed without showing the window.
  form.FormShow();
  EXPECT_EQ(form.LoginStatusLabel->text(), "Login status: Logged in");
  form.PersonalAccountPasswordEdit->clear();
  form.PersonalAccountLoginButton->click();  // an empty password ends the session
  EXPECT_TRUE(LutStorageSession.empty());
  EXPECT_EQ(form.LoginStatusLabel->text(), "Login status: Not logged in");
  form.show();  // showing makes the General page active
  form.PreferencesPageControl->setCurrentIndex(1);
  Shot(&form, "preferences-login");
}

// The OpenCL label: without a processor it keeps its text; with one it shows platform,
// version, device and state; a click on either status label asks for the reset and reads again.
TEST_F(PreferencesTest, TheOpenCLLabelAndItsClickToReset) {
  TChromletPreferencesForm form;
  form.FormShow();
  // No status source is set yet, so the label keeps its starting text.
  EXPECT_EQ(form.OpenCLStatusLabel->text(), "OpenCL Status: None");
  TOpenCLStatusInfo card{"PoCL", "OpenCL 3.0", "cpu", -5};
  int resets = 0;
  bool present = false;
  // Captures by reference, so later changes to card and present show up at the next FormShow. The
  // info is filled in even when the answer is false; the label must follow the answer.
  form.OpenCLStatusSource = [&](TOpenCLStatusInfo& info) {
    info = card;
    return present;
  };
  // Clears the error in the same record that the source reports, so the reading after the click no
  // longer shows -5.
  form.ResetOpenCLError = [&] {
    ++resets;
    card.LastError = 0;
  };
  form.FormShow();
  EXPECT_EQ(form.OpenCLStatusLabel->text(), "OpenCL Status: None");
  present = true;
  form.FormShow();
  EXPECT_EQ(form.OpenCLStatusLabel->text(), "PoCL\nOpenCL 3.0\ncpu\nStatus: Error -5");
  form.show();
  // The label's page is made current before the click is sent to it.
  form.PreferencesPageControl->setCurrentIndex(1);
  QTest::mouseClick(form.OpenCLStatusLabel, Qt::LeftButton);
  EXPECT_EQ(resets, 1);
  // The last line depends on whether the machine has OpenCL, so the expected text is chosen from
  // the flag.
  EXPECT_TRUE(form.OpenCLStatusLabel->text().endsWith(OpenCLAvailable.load() ? "Status: OK" : "Status: No OpenCL found"))
      << form.OpenCLStatusLabel->text().toStdString();
  Shot(&form, "preferences-opencl");
  QTest::mouseClick(form.LoginStatusLabel, Qt::LeftButton);
  // The login label shares the click action, so the second click raises the count to 2.
  EXPECT_EQ(resets, 2);
}

TEST_F(PreferencesTest, ALanguageChangeRetranslatesTheBuiltForms) {
  if (!testing::HaveMsgfmt()) GTEST_SKIP() << "msgfmt missing";
  testing::TempFolder folder;
  // Declared after the folder, so it is destroyed first and lets go of the catalogue path before
  // the folder is deleted.
  testing::TranslationFolderGuard guard(folder.Path() + "/locale");
  ASSERT_TRUE(testing::CompileCatalogue(folder.Path() + "/locale", "fr",
                                        {{"General", "Général"},
                                         {"Language", "Langue"},
                                         {"Interface language", "Langue de l'interface"},
                                         {"Auto", "Automatique"},
                                         {"Login", "Connexion"},
                                         {"Login status: Not logged in", "État : non connecté"},
                                         {"Photoshop path:", "Chemin de Photoshop :"},
                                         {" Save 3DLUT files to ", " Enregistrer les 3DLUT dans "},
                                         {"Custom folder", "Dossier choisi"},
                                         {"Cancel", "Annuler"}}));
  UseLanguage("EN");
  TChromletPreferencesForm form;
  TChromletPNGSaveDialogForm png;
  int calls = 0;
  // The form only reports the change. The handler switches the language first and then
  // retranslates both windows; in the other order they would read the old catalogue.
  form.OnLanguageChange = [&] {
    ++calls;
    UseLanguage("FR");
    form.Retranslate();
    RetranslateTexts(&png);
  };
  form.show();
  ASSERT_EQ(form.PreferencesPageControl->tabText(0), "General");
  QComboBox* language = form.ComboBox("LanguageComboBox");
  language->setCurrentIndex(2);
  // setCurrentIndex does not emit activated, which Qt keeps for choices by the user, so the signal
  // is sent by hand. A count of 1 shows that the index change alone did not trigger the handler.
  emit language->activated(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(form.PreferencesPageControl->tabText(0), "Général");
  EXPECT_EQ(language->itemText(0), "Automatique");
  EXPECT_EQ(language->itemText(2), "French");  // not in the catalogue: English
  EXPECT_EQ(language->toolTip(), "Langue de l'interface");
  EXPECT_EQ(form.PersonalAccountLoginButton->text(), "Connexion");
  EXPECT_EQ(form.LoginStatusLabel->text(), "État : non connecté");
  EXPECT_EQ(form.PhotoshopPathLabel->text(), "Chemin de Photoshop :");
  // The spaces around the title are part of the catalogue key; without them the lookup would miss.
  EXPECT_EQ(form.RadioGroup("SaveToDirectoryMethodRadioGroup")->title(), " Enregistrer les 3DLUT dans ");
  EXPECT_EQ(form.RadioGroup("SaveToDirectoryMethodRadioGroup")->Items().at(1), "Dossier choisi");
  EXPECT_EQ(form.Button2->text(), "Annuler");
  EXPECT_EQ(form.Index("SaveToDirectoryMethodRadioGroup"), 2);  // choices stay
  form.PreferencesPageControl->setCurrentIndex(1);
  Shot(&form, "preferences-french");
  EXPECT_EQ(png.CancelBtn->text(), "Annuler");
  // Restores the global language for later tests, and shows that the way back from French to
  // English works on the same form.
  UseLanguage("EN");
  form.Retranslate();
  EXPECT_EQ(form.PreferencesPageControl->tabText(0), "General");
  EXPECT_EQ(form.Button2->text(), "Cancel");
}

TEST(BatchDialog, RunShowsProgressAndAbortOnCloseKeepsFilesWhole) {
  EnsureApplication();
  if (!chromlet::testing::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  chromlet::testing::TempFolder folder;
  TChromletBatchProcessingForm form;
  EXPECT_GE(form.minimumWidth(), 555);
  EXPECT_GE(form.minimumHeight(), 520);
  // Run needs either files in the list or, in folder mode, a chosen directory. The second click on
  // the check box returns to the file list.
  EXPECT_FALSE(form.RunButton->isEnabled());  // an empty list
  form.ProcessFolderCheckBox->click();
  form.ProcessingFolderSettingsDirectorySelector->SetDirectory(u"/tmp");
  EXPECT_TRUE(form.RunButton->isEnabled());  // a folder, before any scan
  form.ProcessFolderCheckBox->click();
  for (int i = 0; i < 16; ++i) {
    const std::string name = folder.File("p" + std::to_string(i) + ".jpg");
    // The seed makes each picture differ from the others yet come out the same in each run; all
    // are 1200x800, which the last check relies on.
    chromlet::testing::RunTool("convert -seed " + std::to_string(i) + " -size 1200x800 plasma: " + name);
    form.FileList.Add(UTF8ToWide(name));
  }
  // The names went straight into FileList, so the window has to be told to update itself.
  form.UpdateFileList();
  form.SaveToRadioGroup->Button(1)->click();
  EXPECT_TRUE(form.DestinationSubfolderEdit->isVisible() || !form.isVisible());
  // Supplies what the batch needs: a default LUT of size 17 and two threads. The context shares
  // ownership of the LUT, so it outlives this function; returning true lets the run start.
  form.PrepareRun = [](TBatchContext& context) {
    auto lut = std::make_shared<T3DLut>();
    lut->SetSize(17);
    lut->SetDefault();
    context.Lut = lut;
    context.Threads = 2;
    return true;
  };
  form.show();
  Shot(&form, "batch-start");
  int steps = 0;
  // Called from within RunButtonClick while the batch is running, which allows the test to look at
  // the controls and interfere midway.
  form.OnRunStep = [&] {
    ++steps;
    if (steps > 1) {
      EXPECT_FALSE(form.RunButton->isEnabled()) << steps;
      EXPECT_FALSE(form.RemoveFileButton->isEnabled()) << steps;
    }
    // By the sixth step some of the 16 files should be done and others still waiting, so the abort
    // meets a batch at work.
    if (steps == 6) {
      Shot(&form, "batch-mid");
      EXPECT_TRUE(form.ProgressGauge->isVisible());
      form.close();  // closing is Abort
    }
  };
  MessageCapture messages;
  // Returns when the run has ended, so the result and the buttons can be read directly afterwards.
  form.RunButtonClick();
  EXPECT_TRUE(form.LastResult().Aborted);
  EXPECT_LT(form.LastResult().Written, 16);
  EXPECT_TRUE(form.RunButton->isEnabled());
  EXPECT_FALSE(form.ProgressGauge->isVisible());
  ASSERT_FALSE(messages.Texts().empty());
  // rfind with position 0 tests for a prefix: the final message must start with "Batch: N
  // written", N being the count in the result.
  EXPECT_EQ(messages.Texts().back().rfind("Batch: " + std::to_string(form.LastResult().Written) + " written", 0), 0u);
  int whole = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder.File("Processed"))) {
    // A file cut short by the abort would fail to read as 1200x800. The count must also equal
    // Written, so no partial or uncounted file may remain in the folder.
    EXPECT_EQ(chromlet::testing::RunTool("identify -format '%wx%h' " + e.path().string()), "1200x800");
    ++whole;
  }
  EXPECT_EQ(whole, form.LastResult().Written);
  Shot(&form, "batch-end");
}

}  // namespace
}  // namespace chromlet
