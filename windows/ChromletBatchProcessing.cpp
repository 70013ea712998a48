/*
 * Turns a list of images, raw files and LUT files into graded output files. Run first lets Resolve
 * settle every target and overwrite question on the main thread, then starts threads that loop in
 * Worker, each taking the next entry and passing it to ProcessFile, which writes a temporary file.
 * Back on the main thread, Run renames finished temporaries over their targets in list order while
 * it keeps the host's interface alive. The job list, the cursor into it and the pause, abort and
 * stop flags are shared under one lock, and one condition variable wakes both sides.
 */
#include "windows/ChromletBatchProcessing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <FreeImage.h>
#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "colour/LCMS2Utils.h"
#include "colour/RGBLabXYZ.h"
#include "core/ColorMatrix.h"
#include "core/FileLists.h"
#include "core/Images_FreeImage.h"
#include "core/Images_LibRaw.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WideStringList.h"
#include "grading/Lib3DLUT_FreeImage.h"
#include "lut/Lib3DLUT.h"
#include "platform/MainThread.h"
#include "platform/Translation.h"
#include "windows/ChromletLoadSave.h"

namespace chromlet {

namespace {

// Lets unique_ptr own FreeImage bitmaps, so the many early returns in ProcessFile each unload what
// they hold.
struct TBitmapUnload {
  void operator()(FIBITMAP* b) const {
    if (b) FreeImage_Unload(b);
  }
};
using TOwnedBitmap = std::unique_ptr<FIBITMAP, TBitmapUnload>;

// A converted or rescaled bitmap keeps its source's profile and metadata (EXIF, Make and Model).
TOwnedBitmap Keep(TOwnedBitmap made, FIBITMAP* source) {
  // A failed conversion passes through as null, and the caller tests for it after the assignment.
  if (!made) return made;
  FreeImage_CloneMetadata(made.get(), source);
  // The profile bytes belong to the source, so the source has to outlive this call. Callers assign
  // the result back to the source's own pointer, and that assignment unloads the old bitmap only
  // after Keep has returned.
  if (const FIICCPROFILE* icc = FreeImage_GetICCProfile(source); icc && icc->data && icc->size > 0) {
    FreeImage_DestroyICCProfile(made.get());
    FreeImage_CreateICCProfile(made.get(), icc->data, icc->size);
  }
  return made;
}

// Picks the profile embedded in a raw file's output. Items 4 and 5 share the profiles of 1 and 2,
// although RawOutputColour decodes them as camera colour; the context's default item 3 is camera
// colour tagged sRGB.
TICCProfileBlob RawProfileBlob(int32_t colorItem) {
  cmsHPROFILE profile = nullptr;
  switch (colorItem) {
    case 1: case 4: profile = CreateAdobeRGBProfile(); break;
    case 2: case 5: profile = CreateProPhotoRGBProfile(); break;
    default: profile = cmsCreate_sRGBProfile(); break;
  }
  TICCProfileBlob blob;
  // SaveProfileToBlob copies out what is needed before the handle is closed here; if no profile
  // could be made, the blob goes back as it was constructed.
  if (profile) {
    SaveProfileToBlob(profile, blob);
    cmsCloseProfile(profile);
  }
  return blob;
}

// The decoding side of the same preference item that RawProfileBlob reads; change the two mappings
// together.
int RawOutputColour(int32_t item) {
  switch (item) {
    case 0: return kRawOutputSRGB;
    case 1: return kRawOutputAdobeRGB;
    case 2: return kRawOutputProPhotoRGB;
    default: return kRawOutputCamera;
  }
}

// Compares identity instead of names, so a symbolic link, a hard link or another spelling of the
// path still counts as the same file.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::u16string NamePart(const std::u16string& fileName) { return ExtractFileNameW(fileName); }

}  // namespace

// ---- The run ----

struct TBatchRunner::TJob {
  // One list entry. Index, Source, Target and Skip are fixed before the workers start. Taken,
  // Done, Ok, Reason and Temporary are written by the worker under the lock, and once Done is set
  // only the main thread touches the job.
  int32_t Index = 0;
  std::u16string Source, Target, Temporary;
  bool Skip = false;
  bool Taken = false;
  bool Done = false;
  bool Ok = false;
  std::string Reason;
};

TBatchRunner::TBatchRunner(const TBatchSettings& settings, TBatchContext context, TBatchHost& host)
    : settings_(settings), context_(std::move(context)), host_(host) {
  // The copy is the run's own because Pump lets the window go on working while the threads read
  // the picture. Without a loaded image Data stays null, and LUT entries then fail with a message.
  if (context_.WorkingImage && context_.WorkingImage->Data) {
    working_.Init();
    working_.Copy(*context_.WorkingImage);
  }
}

TBatchRunner::~TBatchRunner() { working_.Dispose(); }

// Changed under the lock: a worker between its test and its sleep would not hear the call.
void TBatchRunner::SetPaused(bool paused) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    paused_ = paused;
  }
  wake_.notify_all();
}

void TBatchRunner::Abort() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Run never resets this flag, so an Abort pressed while Resolve is still asking its questions
    // also keeps the workers from taking anything.
    abort_ = true;
  }
  wake_.notify_all();
}

bool TBatchRunner::Resolve(const TWideStringList& files, std::vector<TJob>& jobs, TBatchResult& result) {
  // Every input of the run, by device and inode: no output replaces one unless the user says so.
  std::vector<struct stat> inputs;
  // An input that cannot be examined is left out here; the loop below reports it if it is missing.
  for (const std::u16string& f : files.Strings()) {
    struct stat info {};
    if (::stat(WideToUTF8(f).c_str(), &info) == 0) inputs.push_back(info);
  }
  bool overwriteAll = false;
  for (int32_t i = 0; i < files.Count(); ++i) {
    const std::u16string file = files.Get(i);
    if (!FileExistsW(file)) {
      ShowMessageProc("File not found: " + WideToUTF8(file) + "\nBatch canceled");
      result.Failed = true;
      return false;
    }
    const TBatchTarget target = BatchTargetPath(settings_, file, IsRawFile(file));
    if (!target.Error.empty()) {
      ShowMessageProc(target.Error);
      result.Failed = true;
      return false;
    }
    // The folder is created before any overwrite question, so it exists even when the entry is
    // later skipped.
    if (!DirectoryExistsW(target.Folder) && !ForceDirectoriesW(target.Folder)) {
      ShowMessageProc("Failed to create directory: " + WideToUTF8(target.Folder));
      result.Failed = true;
      return false;
    }
    TJob job;
    job.Index = i;
    job.Source = file;
    job.Target = target.Target;
    struct stat info {};
    if (::stat(WideToUTF8(target.Target).c_str(), &info) == 0) {
      const bool isInput =
          std::any_of(inputs.begin(), inputs.end(), [&](const struct stat& in) { return SameFile(in, info); });
      // Skipping comes first, so with this setting no overwrite question is asked.
      if (settings_.SkipExisting) {
        job.Skip = true;
        host_.ShowStatus(i, file + u" exists, skipped.");
      } else if (!overwriteAll || isInput) {
        // Example: after "Yes to all" on entry 2, an ordinary existing target of entry 3 is
        // replaced without a question, but if entry 4 would write over an input of this run, the
        // user is asked again.
        const TOverwriteAnswer answer = host_.AskOverwrite(target.Target);
        if (answer == TOverwriteAnswer::Cancel) {
          host_.ShowStatus(i, file + u" exists, canceled.");
          result.Cancelled = true;
          return false;
        }
        if (answer == TOverwriteAnswer::No) {
          job.Skip = true;
          host_.ShowStatus(i, file + u" exists, skipped.");
        }
        // "Yes to all" never covers the run's own inputs: each of them is asked again.
        if (answer == TOverwriteAnswer::YesToAll) overwriteAll = true;
      }
    }
    // A skipped entry is still recorded, so that the counts and the progress cover it.
    jobs.push_back(std::move(job));
    host_.Pump();
    if (abort_) {
      result.Aborted = true;
      return false;
    }
  }
  return true;
}

TBatchResult TBatchRunner::Run(const TWideStringList& files) {
  TBatchResult result;
  std::vector<TJob> jobs;
  Resolve(files, jobs, result);
  const int32_t total = files.Count();
  // Workers reach the list through this pointer and keep pointers to its elements, so the vector
  // must not grow or go away until they are joined.
  jobs_ = &jobs;
  next_ = 0;
  stop_ = false;
  int32_t threads = context_.Threads > 0 ? context_.Threads : int32_t(std::thread::hardware_concurrency());
  // The processor count may be reported as 0, which becomes 1 thread. 16 processors give 8.
  threads = std::clamp(threads, 1, 8);
  std::vector<std::thread> workers;
  // No more threads than entries to process: 3 files on an 8-thread machine start 3 workers, and a
  // list of skipped files starts none.
  const size_t work = size_t(std::count_if(jobs.begin(), jobs.end(), [](const TJob& j) { return !j.Skip; }));
  for (int32_t t = 0; t < threads && size_t(t) < work; ++t) workers.emplace_back([this] { Worker(); });

  // Outputs are renamed into place in list order, here on the main thread.
  size_t commit = 0;
  int32_t done = 0;
  host_.ShowProgress(0, total);
  for (;;) {
    bool finished = false;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // Waits without a condition on purpose: a finished job wakes the loop early, and otherwise
      // it returns after about 15 ms, so Pump keeps running during a long decode.
      wake_.wait_for(hold, std::chrono::milliseconds(15));
      // Stops at the first entry that is not finished. If entry 2 is done before entry 1, its
      // temporary file waits until entry 1 is in place.
      while (!stop_ && commit < jobs.size() && (jobs[commit].Skip || jobs[commit].Done)) {
        TJob& job = jobs[commit];
        if (job.Skip) {
          ++result.Skipped;
        } else {
          // The rename and the host calls run without the lock so that workers can go on taking
          // files. The job is Done, so no worker writes to it any more.
          hold.unlock();
          if (job.Ok && std::rename(WideToUTF8(job.Temporary).c_str(), WideToUTF8(job.Target).c_str()) != 0) {
            job.Ok = false;
            job.Reason = "the file could not be put in place: " + std::generic_category().message(errno);
          }
          if (job.Ok) {
            ++result.Written;
            // Clears the name so that the clean-up at the end leaves this entry alone; a failed
            // rename keeps it, and its file is removed there.
            job.Temporary.clear();
            host_.ShowStatus(job.Index, job.Source + u" processed.");
          } else {
            ShowMessageProc(WideToUTF8(NamePart(job.Source)) + " failed: " + job.Reason);
            result.Failed = true;
          }
          hold.lock();
          // The first failure ends the run: later entries are not renamed even if they are already
          // finished.
          if (!job.Ok) stop_ = true;
        }
        ++commit;
        ++done;
      }
      // Even after a stop the loop waits for entries taken but not done, so the interface stays
      // responsive instead of blocking in join.
      const bool running = std::any_of(jobs.begin(), jobs.end(), [](const TJob& j) { return j.Taken && !j.Done; });
      // After Abort the files already running are finished and put in place; none is begun.
      const bool nothingMore = commit >= jobs.size() || stop_ || (abort_ && !jobs[commit].Taken && !jobs[commit].Skip);
      finished = nothingMore && !running;
    }
    host_.ShowProgress(done, total);
    if (finished) break;
    host_.Pump();
  }
  // Workers still held by a pause have nothing left to take: let them go.
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& w : workers) w.join();
  // In flight when the run stopped: their temporary files go, their targets stay as they were.
  for (TJob& job : jobs)
    if (!job.Temporary.empty()) ::unlink(WideToUTF8(job.Temporary).c_str());
  // An Abort that came after the last file ended nothing.
  if (abort_ && (commit < jobs.size() || int32_t(jobs.size()) < total)) result.Aborted = true;
  jobs_ = nullptr;
  // Status calls posted by the workers hold a plain pointer to the host, so they get a last chance
  // to run while it is certain to exist.
  host_.Pump();
  return result;
}

void TBatchRunner::Worker() {
  for (;;) {
    TJob* job = nullptr;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // Stop and abort are part of the condition, so a paused worker can still leave.
      wake_.wait(hold, [&] { return stop_ || abort_ || !paused_; });
      while (next_ < jobs_->size() && (*jobs_)[next_].Skip) ++next_;
      if (stop_ || abort_ || next_ >= jobs_->size()) return;
      // The cursor moves under the lock, so each entry goes to one worker only.
      job = &(*jobs_)[next_++];
      job->Taken = true;
    }
    const int32_t index = job->Index;
    const std::u16string status = job->Source + u" processing...";
    // The posted call may run after this worker has moved on, so it captures copies of the index
    // and text and not the job.
    TBatchHost* host = &host_;
    // Without a poster the call would run here, off the main thread: then the status waits for the result.
    if (HasMainThreadPoster()) PostToMainThread([host, index, status] { host->ShowStatus(index, status); });
    // Results are collected in locals and published together under the lock, so the main loop
    // never sees Done with a half-written reason or name.
    std::u16string temporary;
    std::string reason;
    const bool ok = ProcessFile(settings_, context_, working_.Data ? &working_ : nullptr, job->Source, job->Target,
                                temporary, reason);
    {
      std::lock_guard<std::mutex> hold(lock_);
      job->Ok = ok;
      job->Reason = reason;
      job->Temporary = temporary;
      job->Done = true;
    }
    wake_.notify_all();
  }
}

bool TBatchRunner::ProcessFile(const TBatchSettings& settings, const TBatchContext& context, const TImage64* working,
                               const std::u16string& fileName, const std::u16string& target, std::u16string& temporary,
                               std::string& reason) {
  // This thread's reports become the entry's one reason.
  TReportCollector reports;
  // Joins the given cause with the last report of this thread. Example: "the LUT could not be
  // loaded" with a last report "bad header" becomes "the LUT could not be loaded (bad header)".
  const auto fail = [&](const std::string& why) {
    reason = why;
    if (!reports.Texts().empty() && reports.Texts().back() != why) reason += " (" + reports.Texts().back() + ")";
    return false;
  };
  try {
    // A name accepted both as a LUT and as an image is treated as an image.
    const bool isLut = IsSupportedLutFile(fileName) && !IsImageFileSupported(fileName);
    const bool isRaw = !isLut && IsRawFile(fileName);
    TOwnedBitmap bitmap;
    if (isLut) {
      if (working == nullptr) return fail(_("Can not batch process LUT because you didn't load any image."));
      // Each LUT entry grades a bitmap of its own, because the working picture is shared by all
      // threads.
      bitmap.reset(CreateFreeBitmapFromImage64(*working));
    } else if (isRaw) {
      TImage64 image;
      image.Init();
      TColorMatrix matrix{};
      float mulR = 1, mulG = 1, mulB = 1;
      TRGBAPixel64 clip{};
      if (!LoadImage64FromRawFile(image, fileName, RawOutputColour(context.RawColorItem), nullptr, matrix, mulR, mulG,
                                  mulB, context.Denoise, context.Demosaic, context.Highlights, clip, context.UniWB)) {
        image.Dispose();
        return fail("Failed to load image: " + WideToUTF8(fileName));
      }
      // Raw pixels are brought from linear to LogC before any LUT is applied; BatchTargetPath
      // marks this by adding "LogC" to the prefix or postfix.
      Image64ConvertLinearToLogC(image, 8);
      bitmap.reset(CreateFreeBitmapFromImage64(image));
      image.Dispose();
    } else {
      std::string refusal;
      bitmap.reset(LoadFreeBitmapFromFile(fileName, refusal));
      if (!bitmap || FreeImage_GetWidth(bitmap.get()) < 2 || FreeImage_GetHeight(bitmap.get()) < 2)
        return fail("Failed to load image: " + WideToUTF8(fileName) + (refusal.empty() ? "" : ": " + refusal));
      const unsigned bpp = FreeImage_GetBPP(bitmap.get());
      const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap.get());
      // Brings the depths down to a few. An 8-bit palette image becomes 24 bits, and 16-bit grey,
      // 32-bit and 48-bit images become 64-bit RGBA. Images of 24 bits, 64 bits or more stay as
      // loaded.
      if (type == FIT_BITMAP && bpp < 24) {
        bitmap = Keep(TOwnedBitmap(FreeImage_ConvertTo24Bits(bitmap.get())), bitmap.get());
      } else if (type == FIT_UINT16 || (bpp > 24 && bpp < 64)) {
        bitmap = Keep(TOwnedBitmap(FreeImage_ConvertToRGBA16(bitmap.get())), bitmap.get());
      }
      if (!bitmap) return fail("the image could not be converted");
    }
    if (!bitmap) return fail("out of memory");
    const int32_t divisor = settings.Resize == 1 ? 2 : settings.Resize == 2 ? 4 : 1;
    if (divisor > 1) {
      // Integer division, kept at 1 or more: 6000 x 4000 at 25% gives 1500 x 1000, and a side of 3
      // pixels gives 1 instead of 0.
      const int w = std::max<int>(int(FreeImage_GetWidth(bitmap.get())) / divisor, 1);
      const int h = std::max<int>(int(FreeImage_GetHeight(bitmap.get())) / divisor, 1);
      bitmap = Keep(TOwnedBitmap(FreeImage_Rescale(bitmap.get(), w, h, FILTER_BICUBIC)), bitmap.get());
      if (!bitmap) return fail("the image could not be resized");
    }
    if (isRaw) EmbedProfile(bitmap.get(), RawProfileBlob(context.RawColorItem));
    // A LUT entry is applied to the working picture, and any other entry gets the run's shared
    // grade. With the switch off, both are saved ungraded.
    if (settings.ProcessWithLUT) {
      if (isLut) {
        T3DLut lut;
        if (!lut.LoadFromFile(fileName, false, context.WorkingProfile, context.GammaKind, context.InputICCForCaptureOne))
          return fail("the LUT could not be loaded");
        if (!ProcessFreeBitmapByLUT(bitmap.get(), lut)) return fail("the LUT cannot take this image's depth");
      } else {
        if (!context.Lut) return fail("no LUT");
        // Writing the ungraded picture under a graded name would pass for a result.
        if (!ProcessFreeBitmapByLUT(bitmap.get(), *context.Lut))
          return fail("the LUT cannot take a depth of " + std::to_string(FreeImage_GetBPP(bitmap.get())) + " bits");
      }
    }
    // The target itself is not touched here, so a failed or abandoned entry leaves an existing
    // file as it was.
    temporary = SaveBitmapToTemporaryFile(bitmap.get(), target, context.JpegFlags);
    if (temporary.empty()) return fail("Chromlet Batch error: Failed to save " + WideToUTF8(target));
    return true;
  } catch (...) {
    // An exception leaving a thread function would end the program, so everything is turned into
    // an ordinary failure here.
    if (!temporary.empty()) ::unlink(WideToUTF8(temporary).c_str());
    temporary.clear();
    return fail("Exception in BatchProcessing.ProcessFile 2");
  }
}

}  // namespace chromlet
