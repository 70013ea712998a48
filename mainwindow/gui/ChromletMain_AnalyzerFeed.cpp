// The main window's analyzer feed: the snapshot of its checks for the renderer's next pass,
// the renderer-thread computation, the main thread's refresh after a view change and the hand
// over to the analyzer window.
#include "core/Images.h"
#include "mainwindow/ChromletMain_ImageRecords.h"
#include "mainwindow/gui/ChromletMain.h"

namespace chromlet {

void TChromletMainForm::TakeAnalyzerSnapshot() {
  TAnalyzerSettings s = AnalyzerOptions;
  s.FormShown = State.FormShown.load();
  s.UpdateLock = State.UpdateLock.load();
  s.PickerColor = BGRAToColor(PickerColor);
  AnalyzerFeed.TakeSnapshot(s);
}

// Renderer thread, after its pass: the LUT it applied (its own copy) and the pictures it just
// read and made.
bool TChromletMainForm::CalcAnalyzer(const TImage32& viewOutput) {
  TAnalyzerInputs in;
  in.ViewOutput = &viewOutput;
  in.ViewSource = &State.ViewSource;
  if (State.LutRendererThread) in.ResultLut = &State.LutRendererThread->LutCopy;
  // The reference picture belongs to the image view (main thread): the renderer's passes
  // describe the view only; the reference is analysed by RefreshAnalyzer.
  return AnalyzerFeed.Calc(false, in);
}

bool TChromletMainForm::RefreshAnalyzer(bool vectorscopeOnly) {
  TakeAnalyzerSnapshot();
  // ViewOutput has one writer: the renderer, held here between passes.
  const bool held = State.RendererBlock();
  TAnalyzerInputs in;
  in.ViewOutput = &State.ViewOutput;
  in.ViewSource = &State.ViewSource;
  in.ResultLut = State.ResultLut.get();
  TImage32 reference{};
  const TDisposeAtEnd dispose(reference);
  if (ImageWithZoom1 != nullptr && ImageWithZoom1->ReferenceWorkImage.Data != nullptr) {
    in.Reference16 = &ImageWithZoom1->ReferenceWorkImage;
    reference.Realloc(in.Reference16->Width, in.Reference16->Height);
    in.Reference16->CopyToImage32(reference);
    in.Reference = &reference;
  }
  const bool ok = AnalyzerFeed.Calc(vectorscopeOnly, in);
  if (held && State.LutRendererThread) State.LutRendererThread->Unstop();
  UpdateAnalyzerWindow();
  return ok;
}

void TChromletMainForm::UpdateAnalyzerWindow() {
  if (AnalyzerSink != nullptr) AnalyzerFeed.Publish(*AnalyzerSink, State.Closing.load());
}

}  // namespace chromlet
