// A .dcp export through the DCP option dialog: the look-table dimensions chosen there reach the
// profile, as exiftool reads it.
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <string>

#include "components/gui/SettingsSelectors.h"
#include "core/UnicodeText.h"
#include "tests/mainwindow/presets/MainFormFixture.h"
#include "tests/support/ExternalTools.h"
#include "windows/gui/ChromletDCPSaveDialog.h"

namespace chromlet {
namespace {

// Picks look-table sizes in the real option dialog and compares them with the tag found in the
// written file. The dialog is attached to the main form first, then each case queues a callback
// that fills it in and presses OK while ExportLut is running. The output folder is shared by the
// cases, so it is emptied before each export and must hold exactly one .dcp afterwards.
TEST_F(TMainFormFixture, TheDcpDialogsDimensionsReachTheProfile) {
  const std::string base = "/usr/share/rawtherapee/dcpprofiles/Nikon D200.dcp";
  if (!std::filesystem::exists(base) || !testing::HaveTool("exiftool")) GTEST_SKIP() << "no base profile or exiftool";
  auto* dialog = new TChromletDCPSaveDialogForm(form.get());
  TChromletMainForm::TOutputForms forms;
  forms.DCPSave = dialog;
  form->AttachOutputForms(forms);
  const std::string out = folder.filePath(QStringLiteral("out")).toStdString();
  std::filesystem::create_directories(out);

  struct TCase {
    const char* Item;
    const char* Dims;
  };
  for (const TCase c : {TCase{"36H 32S 16V", "36 32 16"}, TCase{"120H 16S 32V", "120 16 32"}}) {
    SCOPED_TRACE(c.Item);
    for (const auto& entry : std::filesystem::directory_iterator(out)) std::filesystem::remove(entry.path());
    // Queued before the export because ExportLut returns only once the dialog is answered; the
    // zero timer fires when the dialog's event loop runs. The captured locals outlive that call.
    QTimer::singleShot(0, dialog, [&] {
      dialog->BaseDCPFileSelector->SetFileName(UTF8ToWide(base));
      dialog->DimensionsComboBox->setCurrentIndex(dialog->DimensionsComboBox->findText(QString::fromUtf8(c.Item)));
      dialog->OKBtn->click();
    });
    ASSERT_TRUE(form->ExportLut(UTF8ToWide(out + "/look.dcp")));
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      if (entry.path().extension() != ".dcp") continue;
      ++written;
      // Three -s options print the bare value, such as "36 32 16" and a newline, which is trimmed
      // below. With empty output find_last_not_of gives npos, npos + 1 wraps to 0, and the
      // comparison fails on an empty string.
      const std::string tags = testing::RunTool("exiftool -s -s -s -ProfileLookTableDims '" + entry.path().string() + "'");
      EXPECT_EQ(tags.substr(0, tags.find_last_not_of(" \n") + 1), c.Dims) << entry.path();
    }
    EXPECT_EQ(written, 1);
  }
}

}  // namespace
}  // namespace chromlet
