// The language the preferences hold reaches the other forms when the window switches to it
// (at start-up as on a change), through the French catalogue we ship.
#include <QCheckBox>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Translation.h"
#include "tests/core/TempFolder.h"
#include "tests/mainwindow/presets/MainFormFixture.h"
#include "tests/support/TranslationCatalogue.h"
#include "windows/gui/ChromletPreferences.h"

namespace chromlet {
namespace {

TEST_F(TMainFormFixture, SwitchingTheLanguageTranslatesThePreferencesForm) {
  if (!testing::HaveMsgfmt()) GTEST_SKIP() << "msgfmt missing";
  testing::TempFolder locale;
  const std::string messages = locale.Path() + "/fr/LC_MESSAGES";
  std::filesystem::create_directories(messages);
  const std::string cmd = "msgfmt -o '" + messages + "/chromlet.mo' '" + CHROMLET_TEST_DATA + "/../../resources/locale/fr.po'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  testing::TranslationFolderGuard guard(locale.Path());
  auto* preferences = new TChromletPreferencesForm(form.get());
  TChromletMainForm::TOutputForms forms;
  forms.Preferences = preferences;
  form->AttachOutputForms(forms);
  QCheckBox* box = preferences->CheckBox("BorderColorPlanesCheckBox");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->text(), QStringLiteral("Only Border Color Planes"));

  prefs.Values.Language = 2;  // French, as a stored choice gives it at start-up
  form->SwitchLanguage();
  EXPECT_EQ(GetCurrentLanguage(), "FR");
  EXPECT_EQ(box->text(), QStringLiteral("Plans de couleur : bordure seulement"));
  prefs.Values.Language = 1;
  form->SwitchLanguage();
  EXPECT_EQ(box->text(), QStringLiteral("Only Border Color Planes"));
  prefs.Values.Language = 0;
}

}  // namespace
}  // namespace chromlet
