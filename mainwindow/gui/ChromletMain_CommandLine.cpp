// The command line of the main window: settings before the window counts as shown, files right
// after, operations once the first image is calculated, and the named actions. Absolute paths
// begin with "/" as switches do: a parameter is a switch when a switch table has it, else a file
// when one exists by that name; only the rest is unknown.
#include <QAction>

#include <cmath>

#include "components/gui/GSwitch.h"
#include "components/gui/SettingsSelectors.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "core/DebugLog.h"
#include "core/Images_FreeImage.h"
#include "core/Images_LibRaw.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "grading/LUTProcessing_LogDecoder.h"
#include "grading/LUTProcessing_RGBCurves.h"
#include "grading/models/EnvGraphDots.h"
#include "matching/CurvesExtractor.h"
#include "mainwindow/ChromletMain_CommandLine.h"
#include "mainwindow/ChromletMain_Documents.h"
#include "mainwindow/ChromletMain_CurveTools.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "windows/gui/ChromletBatchProcessing.h"
#include "windows/gui/ChromletICCSaveDialog.h"

namespace chromlet {

namespace {

void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

std::string U8(const std::u16string& text) { return WideToUTF8(text); }

// A text shorter than the prefix compares as different, so "-P" does not start with "-PSN".
bool StartsWith(const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// A parameter that begins as a switch does but is none of them and names a file.
bool IsFileParameter(const std::u16string& parameter) {
  // An absolute path such as /home/a.tif looks like a switch. The switch tables are asked first,
  // so a switch wins over a file of the same name.
  return !IsCommandLineSwitch(CommandLineUpper(parameter)) && FileExistsW(parameter);
}

}  // namespace

// First of three passes over the same parameters. CommandLineConsumed tells the later passes which
// ones are already dealt with.
void TChromletMainForm::ProcessCommandLineSettings() {
  const size_t count = CommandLine.size();
  // Flags are counted from 1 like the loops here, so slot 0 stays unused and parameter i is
  // CommandLine[i - 1].
  CommandLineConsumed.assign(count + 1, false);
  if (count == 0) return;
  Debug("ProcessCommandLineSettings");
  for (size_t i = 1; i <= count; ++i) {
    if (CommandLineConsumed[i]) continue;
    const std::u16string& parameter = CommandLine[i - 1];
    const std::string upper = CommandLineUpper(parameter);
    const TCommandLineMatch match = SettingsSwitchOf(upper);
    // Each parameter is taken as consumed at first; the default case gives back those that belong
    // to the later passes.
    CommandLineConsumed[i] = true;
    // The preferences are copied for each parameter and written back at the end of the turn, so a
    // later switch builds on what an earlier one changed.
    TChromletPreferences prefs = Preferences();
    const auto number = [&] { return CommandLineNumber(parameter, match.Length); };
    switch (match.Switch) {
      case TCommandLineSwitch::Help:
        ShowMessageProc(CommandLineHelpText());
        break;
      case TCommandLineSwitch::LutSize:
        prefs.SaveLutSize = CommandLineLutSize(number());
        prefs.AlwaysSave64 = true;
        // Uses the size already put through CommandLineLutSize, so the caption shows the size that
        // will be used, not the number typed.
        prefs.AlwaysSave64Caption = CommandLineLutSizeCaption(prefs.AlwaysSave64Caption, prefs.SaveLutSize);
        break;
      case TCommandLineSwitch::SaveTo: {
        const std::u16string file = CommandLineFileValue(parameter, match.Length);
        PresetFileName = file;
        SaveToFileName = file;
        SaveToGiven = true;
        SetUploadDialogNames(file);
        break;
      }
      case TCommandLineSwitch::FastCDNGLut:
        LinkedLutFileName = CommandLineFileValue(parameter, match.Length);
        LinkedFileMode = true;
        PlaceDiagramButtons();  // the LUT button now applies to the linked project
        break;
      // Numbers out of range are pulled to the nearest limit rather than refused: 9 becomes 5
      // here, and -2 becomes 0.
      case TCommandLineSwitch::RawMode: prefs.LibRawColor = std::clamp(number(), 0, 5); break;
      case TCommandLineSwitch::RawDemosaic: prefs.LibrawDemosaic = std::clamp(number(), 0, 10); break;
      case TCommandLineSwitch::RawHighlight: prefs.LibrawHighlights = std::clamp(number(), 0, 9); break;
      case TCommandLineSwitch::RawNoUniWB: prefs.LibrawUniWB = false; break;
      case TCommandLineSwitch::RawUniWB: prefs.LibrawUniWB = true; break;
      case TCommandLineSwitch::RawNoWB: prefs.LoadWhiteBalanceFromRaw = false; break;
      // ManageColorProfile tests this before anything else and returns, so it has to be set before
      // the profiles are first loaded.
      case TCommandLineSwitch::NoCMS: NoColorManagement = true; break;
      case TCommandLineSwitch::Log:
        // Without a preset or its log decoder the value is dropped, yet the switch still counts as
        // consumed.
        if (State.Preset && State.Preset->LogDecoder != nullptr)
          State.Preset->LogDecoder->InputLog->SetValue(std::clamp(number(), 0, 32));
        break;
      case TCommandLineSwitch::MatchingSortOrder: MatchingSortOrder = number(); break;
      case TCommandLineSwitch::Experimental:
        ExperimentalMode = true;
        ShowExperimentalItems();
        UpdateCaption();
        break;
      case TCommandLineSwitch::ExperimentalSteps: ExperimentalSteps = true; break;
      case TCommandLineSwitch::ExperimentalG: ExperimentalG = true; break;
      default:
        // Of the parameters that reach this case, only those beginning with "-PSN" stay consumed.
        // macOS can add such a process serial number by itself, and it must not be reported as
        // unknown later.
        if (StartsWith(upper, "-") && !StartsWith(upper, "-PSN")) CommandLineConsumed[i] = false;
        if (!StartsWith(upper, "-")) CommandLineConsumed[i] = false;
        break;
    }
    prefs_->SetPreferences(prefs);
  }
}

void TChromletMainForm::ProcessCommandLineLoading() {
  Debug("ProcessCommandLineLoading");
  const size_t count = CommandLine.size();
  // Flags of the wrong size mean the settings pass has not prepared them for this command line, so
  // they start again as unconsumed.
  if (CommandLineConsumed.size() != count + 1) CommandLineConsumed.assign(count + 1, false);
  // Raised so that the files loaded below do not each set off an update; for one, LoadColorProfile
  // skips its refresh while this is not 0. It is lowered after the kept files are loaded.
  State.UpdateLock += 1;
  for (size_t i = 1; i <= count; ++i) {
    const std::u16string& parameter = CommandLine[i - 1];
    // Dropping parameters of a single character also makes it certain that parameter[0] exists in
    // the next test.
    if (CommandLineConsumed[i] || parameter.size() <= 1) continue;
    // What looks like a switch and names no file is left unconsumed for the operations pass, which
    // carries it out or reports it.
    if ((parameter[0] == u'/' || parameter[0] == u'-') && !IsFileParameter(parameter)) continue;
    const std::string upper = CommandLineUpper(parameter);
    if (upper == "IMAGEFROMPS") {
      // The image menu's import, so the switch and the menu item ask the host the same way.
      if (QAction* a = Action("ImportimagefromPhotoshop1"); a != nullptr && a->isEnabled()) a->trigger();
    } else if (ImageWithZoom1 != nullptr && ImageWithZoom1->Source.IsEmpty()) {
      // The first file becomes the working image or project. With "a.tif b.tif", a.tif is opened
      // here, and b.tif finds the source filled and becomes the reference below.
      LoadFile(parameter, false, true);
    } else if (IsImageFileSupported(parameter) || IsRawFile(parameter)) {
      LoadReferencePicture(parameter);
    } else {
      LoadFile(parameter, false, true);
    }
    CommandLineConsumed[i] = true;
  }
  try {
    const std::u16string kept = KeptFilesFolder();
    // The kept reference is brought back only when there is none yet, so one given on the command
    // line is not replaced.
    if (Preferences().SaveReferenceImage && ImageWithZoom1 != nullptr && ImageWithZoom1->ReferenceImage.Data == nullptr &&
        !kept.empty() && FileExistsW(kept + u"Reference.tif"))
      LoadReferencePicture(kept + u"Reference.tif");
    LoadKeptSwatches();
  } catch (...) {
    ShowMessageProc("Exception in ProcessCommandLineLoading");
  }
  State.UpdateLock -= 1;
  // Comes after the lock is lowered, so a renderer start that was put off is carried out now.
  if (State.RendererDeferred) State.RendererCreate();
}

void TChromletMainForm::ProcessCommandLineOperations() {
  const size_t count = CommandLine.size();
  if (count == 0) return;
  if (CommandLineConsumed.size() != count + 1) CommandLineConsumed.assign(count + 1, false);
  // Marked here again because the flags may just have been reset above, which would bring these
  // parameters to the unknown message.
  for (size_t i = 1; i <= count; ++i)
    if (StartsWith(CommandLineUpper(CommandLine[i - 1]), "-PSN")) CommandLineConsumed[i] = true;
  // Saving has a pass of its own, ahead of the other operations. With an action and then a save on
  // the command line, the image is written before the action runs.
  for (size_t i = 1; i <= count; ++i) {
    const std::u16string& parameter = CommandLine[i - 1];
    const TCommandLineMatch match = OperationsSwitchOf(CommandLineUpper(parameter));
    if (match.Switch != TCommandLineSwitch::Save) continue;
    CommandLineConsumed[i] = true;
    // The image is written with the grade of this moment: the bake runs here, not on the
    // calculator thread.
    State.UpdateImage(true, true);
    const std::u16string file = CommandLineFileValue(parameter, match.Length);
    if (!WriteProcessedImage(U8(file), true, false)) ShowMessageProc("Failed to save image to " + U8(file));
  }
  for (size_t i = 1; i <= count; ++i) {
    if (CommandLineConsumed[i]) continue;
    const std::u16string& parameter = CommandLine[i - 1];
    const std::string upper = CommandLineUpper(parameter);
    const TCommandLineMatch match = OperationsSwitchOf(upper);
    switch (match.Switch) {
      case TCommandLineSwitch::Plugin:
        // The three steps run in this order and stop at the first that fails. Plug-in mode is
        // entered only when the image has really been loaded.
        if (OpenSharedLutMapping(true) && ChromletSMImageOpen() && LoadImageFromPlugin()) {
          PluginMode = true;
          PlaceDiagramButtons();  // "Apply" to the plug-in; no image from the host
          if (ImageFromPhotoshopGlyphSwitch != nullptr) ImageFromPhotoshopGlyphSwitch->hide();
          if (QAction* a = Action("ImportimagefromPhotoshop1")) a->setVisible(false);
        }
        break;
      case TCommandLineSwitch::Chart:
      case TCommandLineSwitch::ChartMatchMode:
      case TCommandLineSwitch::ChartXY:
        ChartCommandLine(match.Switch, parameter.substr(match.Length));
        break;
      case TCommandLineSwitch::Action: {
        std::u16string name, argument;
        // The text after the switch is split into the action's name and its argument, and DoAction
        // gets both.
        SplitActionText(parameter.substr(match.Length), name, argument);
        DoAction(name, argument);
        break;
      }
      case TCommandLineSwitch::Quit:
        // This only sets the flag: the loop goes on, and parameters after this one are still
        // carried out.
        State.Closing = true;
        break;
      default:
        // Only text that looks like a switch and names no existing file is reported. Any other
        // leftover word is passed over in silence.
        if ((StartsWith(upper, "-") || StartsWith(upper, "/")) && !FileExistsW(parameter))
          ShowMessageProc("Unknown parameter: " + U8(parameter));
        break;
    }
  }
  if (ChartMatchAfterCommandLine) {
    // Cleared before the match starts. The flag is read after the loop, so the match runs once,
    // with all chart parameters already applied.
    ChartMatchAfterCommandLine = false;
    ColorCheckerMatchGlyphSwitchClick(false, false, false);
  }
}

// The curves page's "M->RGB" on the preset's curves (the page has its own command):
// a master other than the diagonal goes into the three channels (after or before them, by
// the master's before/after choice) and resets to the diagonal; a diagonal master is
// extracted from the three channels.
static void CurvesExtractMasterOnPreset(TChromletMainForm& form) {
  TChromletMainState& State = form.State;
  if (!State.Preset || State.Preset->Curves == nullptr) return;
  TRGBCurvesAdjustments& curves = *State.Preset->Curves;
  TEnvelopeDots& master = *curves.Master->Curve;
  // Without the before/after control the master counts as not after.
  const bool after = curves.MasterBefore != nullptr && curves.MasterBefore->Value() == 1;
  // The master is switched on only when the call returns false, the case in which it has just
  // received the curve extracted from the channels. After a true result it is the diagonal and has
  // nothing to show.
  if (!CurvesMasterToRGB(master, *curves.Red->Curve, *curves.Green->Curve, *curves.Blue->Curve, after) &&
      curves.MasterEnabled != nullptr)
    curves.MasterEnabled->SetValue(1);
  // Either direction can change the master as well as the channels, so all four are recalculated
  // and their editors told before the undo step is recorded.
  for (TControlledParameterCurve* c : {curves.Master, curves.Red, curves.Green, curves.Blue}) {
    c->Curve->Recalc();
    if (c->Curve->OnChange) c->Curve->OnChange(c->Curve->Editor);
  }
  form.RecordUndoStep(_("Extract Master curve from RGB curves"));
  State.UpdateImage(true, false);
}

// Runs one named action. The name is compared in upper case, while the argument keeps its spelling
// because it may be a file name.
void TChromletMainForm::DoAction(const std::u16string& nameIn, const std::u16string& argument) {
  Debug("DoAction: " + U8(nameIn));
  const std::string name = CommandLineUpper(nameIn);
  try {
    if (name == "TURNOFFTAB") {
      if (State.Preset && State.Preset->TabSwitches != nullptr)
        State.Preset->TabSwitches->SetSwitch(CommandLineNumber(argument, 0), false);
      // The form and the state each have their own InvalidateStages, and both are called before
      // the update.
      InvalidateStages(0);
      State.InvalidateStages(0);
      State.UpdateImage(true, false);
    } else if (name == "SETEXTLUTPOSITION") {
      if (State.Preset && State.Preset->ExternalLUTPosition != nullptr)
        State.Preset->ExternalLUTPosition->SetValue(std::clamp(CommandLineNumber(argument, 0), 0, 5));
      State.InvalidateStages(0);
      State.UpdateImage(true, false);
    } else if (name == "SETMASTERCURVE") {
      if (State.Preset && State.Preset->Curves != nullptr)
        State.Preset->Curves->MasterEnabled->SetBoolean(MasterCurveArgumentIsOn(argument));
      State.InvalidateStages(0);
      State.UpdateImage(true, false);
    } else if (name == "ASSIGNPROFILE") {
      // The true means assign only: the pixel values stay and are read through the new profile.
      AssignImageProfileFile(argument, true);
    } else if (name == "EXPORTLUT") {
      ExportLut(argument);
    } else if (name == "LOADEXTLUT") {
      LoadExternalLut(argument);
      UpdateExtLutName();
    } else if (name == "PROCESSIMAGEWITHLUT") {
      ProcessimagewithcurrentLUTandresetsettings1Click();
    } else if (name == "EXTLUTEXTRACTCURVES") {
      ExtractcurvefromExtLUT1Click();
    } else if (name == "SETSATURATION") {
      if (TransformSaturationKnob != nullptr) TransformSaturationKnob->SetValue(CommandLineNumber(argument, 0));
    } else if (name == "SETTEMPERATURE") {
      if (TransformWhiteBalanceKnob != nullptr) {
        const double value = StrToFloatLenient(U8(argument));
        // The knob counts in tenths: an argument of "12.34" gives 123.4 and is set as 123, and
        // "-0.5" is set as -5.
        TransformWhiteBalanceKnob->SetValue(int32_t(std::lround(value * 10)));
      }
    } else if (name == "MATCHDIALOG") {
      MenuEditAutoMatchcolorstoReference1Click();
    } else if (name == "SETBASEPROFILE") {
      if (OutputForms.ICCSave != nullptr) OutputForms.ICCSave->BaseICCFileSelector->SetFileName(argument);
    } else if (name == "SETCHARTEXPOSURESHIFT") {
      ApplyChartExposure(true);
    } else if (name == "CURVESEXTRACTMASTER") {
      CurvesExtractMasterOnPreset(*this);
    } else {
      Debug("Unknown Action: " + name + " " + U8(argument));
      ShowMessageProc(_("Unknown action: ") + name + "\n" + U8(argument));
    }
  } catch (...) {
    // The exception ends here, so the remaining parameters of the command line are still
    // processed.
    ShowMessageProc("Exception in DoAction " + name);
  }
}

// The result tells whether this method took charge of the file, not whether loading worked: a LUT
// that fails to load still returns true. False sends the opener on to its own handling.
bool TChromletMainForm::OpenFileOfKind(const std::u16string& fileName, TFileOpenAction action) {
  // A LUT file we wrote carries its preset: that opens in place of the LUT.
  if (MayCarryPreset(fileName) && Load3DL(fileName)) return true;
  switch (action) {
    case TFileOpenAction::ExternalLut:
      // The shown name changes only after a successful load.
      if (LoadExternalLut(fileName)) UpdateExtLutName();
      return true;
    case TFileOpenAction::ChartFile:
      SelectChartTool(true);
      LoadChartFile(fileName);
      return true;
    case TFileOpenAction::BatchPreset:
      if (OutputForms.Batch != nullptr) {
        OutputForms.Batch->LoadBatchPreset(fileName);
        // exec keeps the dialog open and returns only when it is closed, so the preset has to be
        // loaded before it.
        OutputForms.Batch->exec();
      }
      return true;
    case TFileOpenAction::ChannelMixerPreset: LoadChannelMixerPreset(fileName); return true;
    case TFileOpenAction::Swatches:
      if (AnalyzerForm != nullptr) AnalyzerForm->LoadSwatchesFile(fileName, true, false);
      return true;
    case TFileOpenAction::PresetXML: LoadPresetXML(fileName); return true;
    case TFileOpenAction::Preset: LoadPreset(fileName); return true;
    default: return false;  // images and curves: the opener's own
  }
}

}  // namespace chromlet
