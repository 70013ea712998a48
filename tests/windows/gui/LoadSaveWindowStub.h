// The output side of TLoadSaveMainWindow with plain fields, for the fakes of the windows tests.
#pragma once

#include <string>
#include <vector>

#include "windows/ChromletLoadSave.h"

namespace chromlet::testing {

// Answers the window's queries from public fields a test sets beforehand, and records the calls
// that would change something, so a test can check afterwards what was asked for.
class LoadSaveWindowStub : public TLoadSaveMainWindow {
 public:
  TOutputPreferences prefs;
  TLutSaveNames names;
  // Empty until a test allocates it. While Data is null the getter below returns nullptr, which
  // plays a window with no image.
  TImage64 working{};
  TImage64 reference{};
  TICCProfileBlob profile;
  bool useAlpha = true;
  int32_t workingLutSize = 25;
  std::vector<std::u16string> exported;
  bool exportResult = true;
  bool exportThrows = false;
  int updates = 0;
  std::vector<bool> savingStates;
  std::u16string backupName, photoshopName;

  TOutputPreferences OutputPreferences() const override { return prefs; }
  TLutSaveNames LutSaveNames() const override { return names; }
  void SetLutSaveNames(const std::u16string& base, const std::u16string& file) override {
    names.PresetBaseName = base;
    names.PresetFileName = file;
  }
  bool ExportLutFile(const std::u16string& fileName) override {
    // The name is recorded before the throw, so a failed export still counts as tried. What is
    // thrown is an int, which a handler for std::exception does not catch.
    exported.push_back(fileName);
    if (exportThrows) throw 1;
    return exportResult;
  }
  void RequestImageUpdate() override { ++updates; }
  const TImage64* OutputWorkingImage() const override { return working.Data ? &working : nullptr; }
  const TImage64* OutputReferenceImage() const override { return reference.Data ? &reference : nullptr; }
  TICCProfileBlob OutputImageProfile() const override { return profile; }
  bool OutputUseAlphaChannel() const override { return useAlpha; }
  int32_t OutputWorkingLutSize() const override { return workingLutSize; }
  const T3DLut* OutputPreviewLut() const override { return nullptr; }
  // Keeps the whole sequence, so a test can see that saving was switched on and later off again.
  void SetSavingImage(bool saving) override { savingStates.push_back(saving); }
  void SetBackupImageFileName(const std::u16string& name) override { backupName = name; }
  void SetPhotoshopImageFileName(const std::u16string& name) override { photoshopName = name; }
  bool ConnectToPhotoshop() override { return false; }
  QWidget* DialogOwner() override { return nullptr; }
};

}  // namespace chromlet::testing
