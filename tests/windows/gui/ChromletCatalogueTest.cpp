// The French catalogue we ship (resources/locale/fr.po), compiled by msgfmt as the build does:
// every page name and check box of the preferences reads French after the language change,
// and English again after the switch back.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/Translation.h"
#include "tests/core/TempFolder.h"
#include "tests/support/TranslationCatalogue.h"
#include "tests/windows/gui/WindowsGuiApp.h"
#include "windows/gui/ChromletPreferences.h"

namespace chromlet {
namespace {

// Page names and the captions of check boxes and groups, by object name.
std::map<std::string, std::string> Texts(const TChromletPreferencesForm& form) {
  std::map<std::string, std::string> texts;
  for (int i = 0; i < form.PreferencesPageControl->count(); ++i)
    texts["page " + std::to_string(i)] = form.PreferencesPageControl->tabText(i).toStdString();
  for (const QCheckBox* box : form.findChildren<QCheckBox*>())
    if (!box->objectName().isEmpty()) texts[box->objectName().toStdString()] = box->text().toStdString();
  for (const QGroupBox* box : form.findChildren<QGroupBox*>())
    if (!box->objectName().isEmpty() && !box->title().isEmpty())
      texts[box->objectName().toStdString()] = box->title().toStdString();
  return texts;
}

TEST(ShippedCatalogue, FrenchCoversThePreferences) {
  if (!testing::HaveMsgfmt()) GTEST_SKIP() << "msgfmt missing";
  testing::WindowsGuiApplication();
  const std::string po = std::string(CHROMLET_TEST_DATA) + "/../../resources/locale/fr.po";
  ASSERT_TRUE(std::filesystem::exists(po)) << po;
  testing::TempFolder folder;
  const std::string messages = folder.Path() + "/locale/fr/LC_MESSAGES";
  std::filesystem::create_directories(messages);
  const std::string cmd = "msgfmt --check -o '" + messages + "/chromlet.mo' '" + po + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  testing::TranslationFolderGuard guard(folder.Path() + "/locale");

  UseLanguage("EN");
  TChromletPreferencesForm form;
  const std::map<std::string, std::string> english = Texts(form);
  ASSERT_GT(english.size(), 30u);
  UseLanguage("FR");
  ASSERT_EQ(GetCurrentLanguage(), "FR");
  form.Retranslate();
  std::map<std::string, std::string> french = Texts(form);
  ASSERT_EQ(french.size(), english.size());
  // Names that stay as they are in French.
  const std::vector<std::string> same = {"Expert", "LibRaw", "OK"};
  for (const auto& [name, text] : english) {
    if (std::find(same.begin(), same.end(), text) != same.end()) continue;
    EXPECT_NE(french[name], text) << name << " not translated: \"" << text << "\"";
  }
  EXPECT_EQ(form.CheckBox("BorderColorPlanesCheckBox")->text(), "Plans de couleur : bordure seulement");
  if (const char* shots = std::getenv("CHROMLET_SHOTS")) {
    form.show();
    for (int i = 0; i < form.PreferencesPageControl->count(); ++i) {
      form.PreferencesPageControl->setCurrentIndex(i);
      QApplication::processEvents();
      form.grab().save(QString::fromUtf8(shots) + QStringLiteral("/preferences-fr-%1.png").arg(i + 1));
    }
  }
  UseLanguage("EN");
  form.Retranslate();
  EXPECT_EQ(Texts(form), english);
}

}  // namespace
}  // namespace chromlet
