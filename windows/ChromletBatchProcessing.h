// Batch processing without the toolkit: the options, the ".lub" batch preset (INI lines in a
// UTF-16LE list file), the output path of an entry, the folder scan, and the run. A run resolves
// every entry's target on the main thread in list order first (so the questions come in order),
// then decodes, grades and encodes on worker threads into sibling temporary files, and renames
// them over their targets in list order on the main thread: a failure leaves the outputs before
// it whole and none after it. The dialog is windows/gui/ChromletBatchProcessing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Images64.h"

namespace chromlet {

class T3DLut;
class TWideStringList;

struct TBatchSettings {
  bool ProcessFolder = false;
  bool ProcessSubfolders = false;
  bool ConvertSubfoldersToNamePrefixes = false;
  std::u16string SourceFolder;
  int32_t SaveTo = 0;  // 0 "Same folder", 1 "Subfolder", 2 "Specified folder"
  std::u16string DestinationSubfolder = u"Processed";
  std::u16string DestinationFolder;
  int32_t AttachToFilename = 0;  // 0 "Original name", 1 "Prefix", 2 "Postfix"
  std::u16string PrefixPostfix = u"Proc";
  bool SkipExisting = false;
  int32_t TargetFormat = 0;  // 0 TIFF, 1 PNG, 2 JPG
  int32_t Resize = 0;        // 0 "Original", 1 "50%", 2 "25%"
  bool ProcessWithLUT = true;
  bool operator==(const TBatchSettings&) const = default;
};

// ".lub": section "Main"; missing keys take the file's defaults (ProcessFolder and SkipExisting
// true, DestinationSubfolder empty, PrefixPostfix "Proc"); the list, Resize and the prefix
// option are not stored. Loading leaves the fields it does not store as they are.
void BatchPresetToLines(const TBatchSettings& settings, TWideStringList& lines);
void BatchPresetFromLines(const TWideStringList& lines, TBatchSettings& settings);
bool SaveBatchPreset(const TBatchSettings& settings, const std::u16string& fileName);
// False (with the reason in error) when the file cannot be read; settings then stay.
bool LoadBatchPreset(TBatchSettings& settings, const std::u16string& fileName, std::string& error);

// The output file of an entry, or the message that ends the run.
struct TBatchTarget {
  std::u16string Folder;
  std::u16string Target;
  std::string Error;
};
TBatchTarget BatchTargetPath(const TBatchSettings& settings, const std::u16string& fileName, bool isRaw);
// The source folder's images and raw files, without the run's own destination folder.
void ScanBatchFolder(const TBatchSettings& settings, TWideStringList& files);

enum class TOverwriteAnswer { Yes, No, Cancel, YesToAll };

// What a run asks of the dialog, on the main thread only.
class TBatchHost {
 public:
  virtual ~TBatchHost() = default;
  virtual TOverwriteAnswer AskOverwrite(const std::u16string& target) = 0;
  virtual void ShowStatus(int32_t index, const std::u16string& text) = 0;
  virtual void ShowProgress(int32_t done, int32_t total) = 0;
  // Lets the interface run (the Pause and Abort buttons, painting, posted calls).
  virtual void Pump() = 0;
};

// What a run reads of the window and the preferences.
struct TBatchContext {
  std::shared_ptr<const T3DLut> Lut;  // the grade, compiled when the run starts
  const TImage64* WorkingImage = nullptr;  // graded by the LUT entries; copied at the start
  void* WorkingProfile = nullptr;          // cmsHPROFILE, for ICC LUT entries
  uint8_t GammaKind = 0;
  bool InputICCForCaptureOne = true;
  int32_t RawColorItem = 3;  // the preferences' " RAW Color space " item
  int32_t Demosaic = 3;
  int32_t Highlights = 2;
  int32_t Denoise = 0;
  bool UniWB = false;
  int32_t JpegFlags = 95;
  int32_t Threads = 0;  // 0: the processor count, at most 8
};

struct TBatchResult {
  int32_t Written = 0;
  int32_t Skipped = 0;
  bool Failed = false;
  bool Cancelled = false;
  bool Aborted = false;
};

class TBatchRunner {
 public:
  TBatchRunner(const TBatchSettings& settings, TBatchContext context, TBatchHost& host);
  ~TBatchRunner();
  TBatchRunner(const TBatchRunner&) = delete;
  TBatchRunner& operator=(const TBatchRunner&) = delete;

  // Main thread; returns when every worker has ended and every output is in place or gone.
  TBatchResult Run(const TWideStringList& files);
  // From the host's Pump: Abort hands out no new file and waits for the running ones.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  void Abort();

  // One file decoded, graded and encoded into temporary (the run's worker step).
  static bool ProcessFile(const TBatchSettings& settings, const TBatchContext& context, const TImage64* working,
                          const std::u16string& fileName, const std::u16string& target, std::u16string& temporary,
                          std::string& reason);

 private:
  struct TJob;
  void Worker();
  bool Resolve(const TWideStringList& files, std::vector<TJob>& jobs, TBatchResult& result);

  TBatchSettings settings_;
  TBatchContext context_;
  TBatchHost& host_;
  TImage64 working_{};
  std::vector<TJob>* jobs_ = nullptr;
  std::mutex lock_;
  std::condition_variable wake_;
  size_t next_ = 0;
  std::atomic<bool> paused_{false};
  std::atomic<bool> abort_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace chromlet
