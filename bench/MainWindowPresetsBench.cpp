// The main window's undo step and LUT export, on Qt's offscreen platform with the real window:
// one AddUndoStep (the preset written to memory and pushed on the list, which every control
// release does) for the default preset and a heavy grade, with the step's bytes as a counter;
// CompileLut plus ExportLut to .cube and .dcp at 33, 64 and 128 nodes (the .dcp is always
// compiled at 128, over one rawtherapee-data base profile).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/UnicodeText.h"
#include "mainwindow/gui/ChromletMain.h"
#include "mainwindow/gui/DocumentMutex_Qt.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/support/HeavyPreset.h"

namespace chromlet {
namespace {

using testing::MakeHeavyPreset;

struct TBenchWindow {
  QTemporaryDir folder;
  TDefaultPreferences prefs;
  TDefaultLutExportOptions dialogs;
  std::unique_ptr<TChromletMainForm> form;

  TBenchWindow() {
    ::setenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);
    ::setenv("TEMP", folder.path().toLocal8Bit().constData(), 1);
    prefs.Values.ConfirmExit = false;
    prefs.Values.DisablePopupNotifiers = true;
    form = std::make_unique<TChromletMainForm>(&prefs);
    static_cast<TChromletApplication*>(QCoreApplication::instance())->SetDocumentMutex(&form->State.DocumentMutex);
    form->LutExportOptions = &dialogs;
    form->show();
    QCoreApplication::processEvents();
  }
  ~TBenchWindow() {
    form->close();
    static_cast<TChromletApplication*>(QCoreApplication::instance())->SetDocumentMutex(nullptr);
    form.reset();
  }
  std::u16string Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)).toStdU16String(); }
};

void BM_AddUndoStep(benchmark::State& state) {
  TBenchWindow window;
  if (state.range(0) == 1) MakeHeavyPreset(*window.form->State.Preset);
  for (auto _ : state) {
    window.form->AddUndoStep("Change Exposure to 1");
    // The list keeps at most 100 steps; start again well before, so trimming is not measured.
    if (window.form->CurrentUndoList->Count() > 90) {
      state.PauseTiming();
      window.form->UndoLists[0] = TUndoRedoList{};
      window.form->CurrentUndoList = &window.form->UndoLists[0];
      state.ResumeTiming();
    }
  }
  const TUndoRedoList& list = *window.form->CurrentUndoList;
  state.counters["step_bytes"] = static_cast<double>(list.TotalBytes()) / list.Count();
  state.SetLabel(state.range(0) == 1 ? "heavy grade" : "default preset");
}
BENCHMARK(BM_AddUndoStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CompileAndExportCube(benchmark::State& state) {
  TBenchWindow window;
  MakeHeavyPreset(*window.form->State.Preset);
  window.prefs.Values.AlwaysSave64 = true;
  window.prefs.Values.SaveLutSize = static_cast<int32_t>(state.range(0));
  const std::u16string name = window.Path("bench.cube");
  for (auto _ : state)
    if (!window.form->ExportLut(name)) state.SkipWithError("export failed");
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(WideToUTF8(name)));
}
BENCHMARK(BM_CompileAndExportCube)->Arg(33)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompileAndExportDcp(benchmark::State& state) {
  const char* base = "/usr/share/rawtherapee/dcpprofiles/Nikon D200.dcp";
  if (!std::filesystem::exists(base)) {
    state.SkipWithError("rawtherapee-data missing");
    return;
  }
  TBenchWindow window;
  MakeHeavyPreset(*window.form->State.Preset);
  window.form->DcpExportOptions.BaseDCPFile = UTF8ToWide(base);
  const std::u16string name = window.Path("bench.dcp");
  for (auto _ : state)
    if (!window.form->ExportLut(name)) state.SkipWithError("export failed");
}
BENCHMARK(BM_CompileAndExportDcp)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace chromlet

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int qtArgc = 1;
  static char name[] = "bench_MainWindowPresetsBench";
  static char* qtArgv[] = {name, nullptr};
  auto* app = new chromlet::TChromletApplication(qtArgc, qtArgv);
  chromlet::InstallQtMainThreadRunner();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete app;
  return 0;
}
