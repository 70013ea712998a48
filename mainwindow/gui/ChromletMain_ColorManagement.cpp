// Colour management of the main window: the monitor profile (the X11 root window's
// "_ICC_PROFILE" in automatic mode), the image profile and its gamma kind, the display, Lab and
// proofing transforms, assigning and converting the working image, and the profile export.
// The renderer reads the display transforms without a lock: they change only while it is held.
#include <QAction>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QMenu>
#include <QScreen>

#include <xcb/xcb.h>

#include <fstream>

#include "colour/LCMS2Utils.h"
#include "core/DebugLog.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/LogGamma.h"
#include "core/gui/RecentFiles_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "mainwindow/ChromletMain_ColorManagement.h"
#include "components/gui/KivColorWatch.h"
#include "windows/gui/ChromletAnalyzerWindow.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

std::string U8(const std::u16string& text) { return WideToUTF8(text); }

void Report(const std::string& text) {
  Debug(text);
  ShowMessageProc(text);
}

// An item missing from the menus counts as unchecked, so callers can ask by name without testing
// for null.
bool Checked(const TChromletMainForm& form, const char* name) {
  QAction* a = form.Action(name);
  return a != nullptr && a->isChecked();
}

constexpr const char16_t* kProfileFilter = u"*.icc;*.icm|*.icc;*.icm";

// The renderer held for the life of the scope, made again after it when it was running.
class TRendererHold {
 public:
  // held_ keeps the answer of RendererBlock, and only a true answer makes the destructor create
  // the renderer again. Holds nest: ManageColorProfile takes one, then LoadColorProfile and
  // MakeCMSTransforms take their own inside it.
  explicit TRendererHold(TChromletMainState& state) : state_(state), held_(state.RendererBlock()) {}
  ~TRendererHold() {
    if (held_) state_.RendererCreate();
  }
  // A copy would run the destructor a second time and create the renderer twice for a single
  // block.
  TRendererHold(const TRendererHold&) = delete;
  TRendererHold& operator=(const TRendererHold&) = delete;

 private:
  TChromletMainState& state_;
  bool held_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The monitor profile

std::string TChromletMainForm::ReadX11MonitorProfile(int32_t& screenNumber, std::string& screenName) {
  // Both outputs are set before the first early return, because the caller puts them into its
  // failure text even when no profile is found. An empty result stands for every kind of failure
  // here.
  screenNumber = 0;
  screenName.clear();
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (const QScreen* s = screen()) {
    screenName = s->name().toStdString();
    // indexOf gives -1 for a screen that is not in the list, and max turns that into 0, the first
    // monitor.
    screenNumber = std::max<int32_t>(0, static_cast<int32_t>(screens.indexOf(const_cast<QScreen*>(s))));
  }
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // The native interface is null when Qt does not run on X11, for example on Wayland. The caller
  // then goes on as if the monitor had no profile.
  if (x11 == nullptr || x11->connection() == nullptr) return {};
  xcb_connection_t* connection = x11->connection();
  const std::string atomName = IccProfileAtomName(screenNumber);
  // The 1 asks for the atom only if it already exists, so the query does not create the name on
  // the server. A name nobody has set comes back as XCB_ATOM_NONE. The reply belongs to the caller
  // and has to be freed.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(atomName.size()), atomName.c_str()), nullptr);
  if (atom == nullptr) return {};
  const xcb_atom_t property = atom->atom;
  free(atom);
  if (property == XCB_ATOM_NONE) return {};
  // Only the first X screen's root window is read. Monitors are told apart by the atom name built
  // from screenNumber, not by the root.
  const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (root == nullptr) return {};
  // A profile is small; 16 MiB is far above any real one and bounds what a hostile client set.
  constexpr uint32_t kMaxWords = (16u << 20) / 4;
  // The first 0 leaves the property in place after reading. The length argument counts 32-bit
  // words, not bytes, so the 16 MiB limit is passed as 16777216 / 4 = 4194304.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root->root, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxWords),
      nullptr);
  if (reply == nullptr) return {};
  std::string data;
  const int length = xcb_get_property_value_length(reply);
  // Profile bytes are stored as 8-bit items. A property that does not exist is answered with
  // format 0 and fails this test, leaving data empty.
  if (reply->format == 8 && length > 0)
    data.assign(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<size_t>(length));
  // The value pointer leads into the reply itself, so the reply may be freed only after the bytes
  // are copied into data.
  free(reply);
  return data;
}

std::u16string TChromletMainForm::CurrentProfileCaption() const {
  return UTF8ToWide(_("Current profile loaded: ")) + MonitorProfileText;
}

// Chooses the monitor profile by ICCMode: 0 reads it from the root window, 1 loads CustomICC, 2
// uses the built-in sRGB, 3 turns colour management off. Either flag reloads the profile in modes
// 0 and 2 even when it looks unchanged; forceReload also makes the Lab transforms again.
void TChromletMainForm::ManageColorProfile(bool forceReload, bool forceReload2) {
  Debug(std::string("ManageColorProfile, forced=") + (forceReload ? "True" : "False"));
  // Set by the command line's NoCMS switch. Nothing below runs then, so callers that need
  // transforms in that state have to make them on their own.
  if (NoColorManagement) return;
  TRendererHold hold(State);
  // Leaving "Disable CMS" brings the Lab transforms back.
  if (forceReload || (ICCMode != 3 && LabTransform == nullptr)) MakeLABTransforms();
  switch (ICCMode) {
    case 0: {
      int32_t screenNumber = 0;
      std::string screenName, data;
      try {
        data = ReadX11MonitorProfile(screenNumber, screenName);
      } catch (...) {
        Report("Chromlet ManageColor Profile - Exception 2");
      }
      // No data gives an empty name, which LoadColorProfile answers with the built-in sRGB
      // profile.
      const std::u16string systemName = data.empty() ? std::u16string() : UTF8ToWide(IccProfileAtomName(screenNumber));
      if (data.empty() && !MonitorProfileFailureShown) {
        MonitorProfileFailureShown = true;
        // A desktop without a monitor profile is common: the text is told once, without a box
        // that would stop the start-up.
        const std::string text = "Automatic profile loading failed: Can't get DC for " + screenName.substr(0, 32) +
                                 " MonitorN: " + std::to_string(screenNumber) + "\n" +
                                 _("Please update your video card driver to fix this issue");
        Debug(text);
        ShowNotification(UTF8ToWide(text));
      }
      // The bytes are compared as well as the name, because another profile can be stored under
      // the same atom name while the program runs.
      const bool changed = systemName != LoadedMonitorProfileFileName || data != SystemMonitorProfileData;
      // Both members have to be set before LoadColorProfile, which recognises the system profile
      // by this name and opens it from these bytes instead of from a file.
      SystemMonitorProfileFileName = systemName;
      SystemMonitorProfileData = data;
      if (changed || forceReload || forceReload2) {
        try {
          LoadColorProfile(systemName);
        } catch (...) {
          Report("Chromlet ManageColor Profile - Exception 6");
        }
        UpdateCaption();
      }
      break;
    }
    case 1:
      // With no custom file chosen, the monitor profile and its transforms stay as they were.
      if (!CustomICC.empty()) LoadColorProfile(CustomICC);
      break;
    case 2:
      if (MonitorProfileText != u"<none>" || forceReload || forceReload2) {
        MonitorProfileText = u"<none>";
        LoadColorProfile(u"");
        UpdateCaption();
      }
      break;
    case 3:
      MonitorProfileText = u"<CMS DISABLED>";
      if (MonitorProfile != nullptr) cmsCloseProfile(MonitorProfile);
      // The null is what disables the display side: MakeCMSTransforms below frees the old
      // transforms and makes new ones only when there is a monitor profile.
      MonitorProfile = nullptr;
      // This leaves LabTransform null, which the test at the top of this method uses to see that
      // the Lab transforms must be made again once another mode is chosen.
      FreeLabTransforms();
      MakeCMSTransforms();
      if (ImageWithZoom1 != nullptr) {
        ImageWithZoom1->SourceImageChanged();
        ImageWithZoom1->RecalcZooms(true, false);
      }
      UpdateCaption();
      break;
    default:
      break;
  }
  // The cases above may have replaced or freed transforms, so the watches are handed the current
  // ones before the image is updated.
  UpdateWatchesColorProfiles();
  ImageWithZoom1Change();
  State.UpdateImage(true, false);
}

// Opens the monitor profile from one of three sources: the built-in sRGB for an empty name, the
// bytes in memory when the name is that of the system profile, else the file. If opening fails it
// reports and falls back to sRGB, then makes the display transforms again for whichever profile it
// got.
void TChromletMainForm::LoadColorProfile(const std::u16string& fileName) {
  TRendererHold hold(State);
  if (MonitorProfile != nullptr) cmsCloseProfile(MonitorProfile);
  MonitorProfile = nullptr;
  FreeDisplayTransforms();
  std::u16string name = fileName;
  std::u16string shown = fileName;
  if (fileName.empty()) {
    MonitorProfile = cmsCreate_sRGBProfile();
    name = shown = u"<none>";
  } else if (!SystemMonitorProfileData.empty() && fileName == SystemMonitorProfileFileName) {
    MonitorProfile = cmsOpenProfileFromMem(SystemMonitorProfileData.data(),
                                           static_cast<cmsUInt32Number>(SystemMonitorProfileData.size()));
    // The system profile has only an atom name, so its own description is shown instead. A profile
    // from a file is shown by its path.
    if (MonitorProfile != nullptr) shown = UTF8ToWide(GetProfileDescription(MonitorProfile));
  } else {
    MonitorProfile = OpenProfileFromFile(fileName);
  }
  LoadedMonitorProfileFileName = name;
  if (MonitorProfile == nullptr) {
    Report("Failed to load color profile: " + U8(fileName));
    MonitorProfile = cmsCreate_sRGBProfile();
    // The failed name is not kept, so the next automatic check sees a difference and tries the
    // system profile again.
    LoadedMonitorProfileFileName = shown = u"<none>";
  }
  MonitorProfileText = shown;
  Debug("Monitor profile: " + U8(MonitorProfileText));
  MakeCMSTransforms();
  // While UpdateLock is raised, as it is during the command line's loading, the transforms are
  // made but the view is not refreshed for each change.
  if (State.UpdateLock.load() == 0 && ImageWithZoom1 != nullptr) {
    ImageWithZoom1->SourceImageChanged();
    ImageWithZoom1->RecalcZooms(true, false);
    State.UpdateImage(true, false);
  }
}

// ---------------------------------------------------------------------------------------------
// Transforms

void TChromletMainForm::FreeDisplayTransforms() {
  FreeCMSTransforms(DisplayTransforms);
  if (ProofingTransform != nullptr) cmsDeleteTransform(ProofingTransform);
  ProofingTransform = nullptr;
}

// Builds the display transforms from the image profile to the monitor profile, with the checked
// menu items as flags. Because the checkmarks are read here, an item's state must be set before
// this call. If either profile is null the old transforms are freed and none take their place.
void TChromletMainForm::MakeCMSTransforms() {
  TRendererHold hold(State);
  FreeDisplayTransforms();
  if (DiscardSourceProfile != nullptr) cmsCloseProfile(DiscardSourceProfile);
  DiscardSourceProfile = nullptr;
  if (Checked(*this, "MenuFileDiscardImageProfilesForDisplay")) DiscardSourceProfile = cmsCreate_sRGBProfile();
  // source is borrowed, either from DiscardSourceProfile or from ImageProfile.
  // DisplayTransforms.SourceProfile keeps the same handle and must not be closed through that
  // member.
  cmsHPROFILE source = DiscardSourceProfile != nullptr ? DiscardSourceProfile : ImageProfile;
  DisplayTransforms.SourceProfile = source;
  DisplayTransforms.Profile = ImageProfileBlob;
  if (MonitorProfile != nullptr && source != nullptr) {
    cmsUInt32Number flags = 0;
    if (Checked(*this, "MenuViewBlackPointCompensation")) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    if (Checked(*this, "Gamutwarning1")) flags |= cmsFLAGS_GAMUTCHECK;
    if (Checked(*this, "Softproofing1")) flags |= cmsFLAGS_SOFTPROOFING;
    // The four ICC rendering intents are numbered 0 to 3, so a stored value of 7 becomes 3 and -1
    // becomes 0.
    const cmsUInt32Number intent = static_cast<cmsUInt32Number>(std::clamp(Preferences().CMSIntent, 0, 3));
    CreateCMSTransforms(DisplayTransforms, MonitorProfile, ProofingProfile, flags, intent);
    if (ProofingProfile != nullptr) {
      cmsUInt16Number alarm[cmsMAXCHANNELS] = {0x7F80, 0x7F80, 0x7F80};
      // The alarm colour is a setting of the library, not of one transform. It replaces colours
      // out of the proofing profile's gamut while the gamut check flag is on.
      cmsSetAlarmCodes(alarm);
      // A proofing transform simulates the proofing profile only when the soft proofing or gamut
      // check flag is among the flags. With neither checked it works as a plain transform from
      // source to monitor.
      ProofingTransform = cmsCreateProofingTransform(source, TYPE_RGBA_16, MonitorProfile, TYPE_BGR_8, ProofingProfile,
                                                     intent, intent, flags);
    } else {
      ProofingTransform = cmsCreateTransform(source, TYPE_RGBA_16, MonitorProfile, TYPE_BGR_8, intent, 0);
    }
  }
  // The state gets the address of the form's own member, not a copy, so FreeColorManagement has to
  // clear this pointer when the transforms go.
  State.DisplayTransforms = &DisplayTransforms;
  if (ImageWithZoom1 != nullptr) {
    ImageWithZoom1->SetCMSTransform(&DisplayTransforms);
    ImageWithZoom1->SourceImageChanged();
    ImageWithZoom1->InvalidateBefore();
  }
}

// Each handle is nulled after it is deleted, so a repeated call does nothing. A null LabTransform
// also tells ManageColorProfile that the set must be made again.
void TChromletMainForm::FreeLabTransforms() {
  if (LabTransform != nullptr) cmsDeleteTransform(LabTransform);
  LabTransform = nullptr;
  for (cmsHTRANSFORM& t : MoreLabTransforms) {
    if (t != nullptr) cmsDeleteTransform(t);
    t = nullptr;
  }
}

void TChromletMainForm::MakeLABTransforms() {
  try {
    FreeLabTransforms();
    // Without an image profile the whole set stays null after the release above.
    if (ImageProfile == nullptr) return;
    LabTransform = CreateImageToLabTransform(ImageProfile);
    cmsHPROFILE lab2 = cmsCreateLab2Profile(cmsD50_xyY());
    cmsHPROFILE lab4 = cmsCreateLab4Profile(cmsD50_xyY());
    const cmsUInt32Number absolute = INTENT_ABSOLUTE_COLORIMETRIC;
    if (lab2 != nullptr && lab4 != nullptr) {
      // Entry 0 goes from the image's space to Lab in floats. Entries 1 to 4 go back from Lab to
      // the image's space: two in 8-bit BGRA, one in 16-bit RGBA and one in float RGBA. Both
      // directions use the same intent, so white is handled alike on the way there and back.
      MoreLabTransforms[0] = cmsCreateTransform(ImageProfile, TYPE_RGBA_FLT, lab2, TYPE_Lab_FLT, absolute, 0);
      MoreLabTransforms[1] = cmsCreateTransform(lab4, TYPE_Lab_FLT, ImageProfile, TYPE_BGRA_8, absolute, 0);
      MoreLabTransforms[2] = cmsCreateTransform(lab4, TYPE_Lab_FLT, ImageProfile, TYPE_BGRA_8, absolute, 0);
      MoreLabTransforms[3] = cmsCreateTransform(lab4, TYPE_Lab_FLT, ImageProfile, TYPE_RGBA_16, absolute, 0);
      MoreLabTransforms[4] = cmsCreateTransform(lab4, TYPE_Lab_FLT, ImageProfile, TYPE_RGBA_FLT, absolute, 0);
    }
    // A finished transform no longer needs the profiles it was made from, so the two Lab profiles
    // are closed here. They are tested one by one because one may have been created when the other
    // was not.
    if (lab2 != nullptr) cmsCloseProfile(lab2);
    if (lab4 != nullptr) cmsCloseProfile(lab4);
    UpdateWatchesColorProfiles();
  } catch (...) {
    Report("Exception in MakeLABTransforms");
  }
}

// The picker's and the swatch panel's watches read Lab through the image's profile and show
// their plates through the display transform.
void TChromletMainForm::UpdateWatchesColorProfiles() {
  auto give = [this](TKivColorWatch* watch) {
    if (watch == nullptr) return;
    // The watch receives handles the form still owns, so it has to be given new ones whenever the
    // transforms are made again.
    watch->ReadoutTransform = LabTransform;
    watch->SetDisplayTransform(DisplayTransforms.BGR8);
    watch->UpdateColorsCMS();
    watch->update();
  };
  give(PickerColorWatch);
  if (AnalyzerForm != nullptr) {
    for (int32_t i = 0; i < AnalyzerForm->SwatchCount(); ++i) give(AnalyzerForm->SwatchAt(i));
    for (TKivColorWatch* watch : AnalyzerForm->AverageWatches) give(watch);
  }
}

// Releases everything in order of dependence: first the pointers held by the state and the view,
// then the transforms, then the profiles.
void TChromletMainForm::FreeColorManagement() {
  State.DisplayTransforms = nullptr;
  if (ImageWithZoom1 != nullptr) ImageWithZoom1->SetCMSTransform(nullptr);
  FreeDisplayTransforms();
  FreeLabTransforms();
  // This handle is the same as DiscardSourceProfile or ImageProfile, which the loop below closes.
  // It is only cleared here, as closing it too would close one profile twice.
  DisplayTransforms.SourceProfile = nullptr;
  for (cmsHPROFILE* p : {&DiscardSourceProfile, &ImageProfile, &MonitorProfile, &ProofingProfile}) {
    if (*p != nullptr) cmsCloseProfile(*p);
    *p = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// The image profile

void TChromletMainForm::LoadInputProfile() {
  try {
    // Makes ImageProfileBlob the working image's profile. A missing blob, one that cannot be
    // opened or one that is not RGB gives sRGB, so there is a source profile to build on in each
    // of these cases.
    TRendererHold hold(State);
    cmsHPROFILE opened = nullptr;
    std::string name = "sRGB";
    if (!ImageProfileBlob.IsEmpty()) {
      opened = cmsOpenProfileFromMem(ImageProfileBlob.Data.get(), ImageProfileBlob.Size);
      // The transforms made from this profile use RGB pixel formats, so a CMYK or grey profile
      // that opens well is still turned down.
      if (opened != nullptr && cmsGetColorSpace(opened) != cmsSigRgbData) {
        cmsCloseProfile(opened);
        opened = nullptr;
      }
      if (opened != nullptr)
        name = ProfileNameWithVersion(opened);
      else
        Report("Failed to load ICC color profile from image: " + U8(ImageProfileSource) + ". Assigning sRGB");
    }
    if (opened == nullptr) opened = cmsCreate_sRGBProfile();
    // The display transforms still point at the old profile until they are made again.
    FreeDisplayTransforms();
    FreeLabTransforms();
    if (ImageProfile != nullptr) cmsCloseProfile(ImageProfile);
    ImageProfile = opened;
    ImageProfileName = UTF8ToWide(name);
    DisplayTransforms.SourceProfile = ImageProfile;
    // ManageColorProfile returns at once under NoColorManagement. These two calls come first so
    // that the Lab and display sets are brought in line with the new profile in that case too.
    MakeLABTransforms();
    MakeCMSTransforms();
    ManageColorProfile(true, false);
    ImageGamma = ImageGammaOfProfileName(name);
    Debug("Image profile " + name + ", " + GetGammaKindName(GetImageColorSpace()));
  } catch (...) {
    Report("Exception in LoadInputProfile");
  }
}

uint8_t TChromletMainForm::GetImageColorSpace() {
  const std::string name = U8(ImageProfileName);
  // The gamma kind is measured rather than read from the profile: two dark greys, 24 and 16, go
  // through the Lab transform, and their lightness together with the profile's name decides. The
  // Lab transform must therefore belong to the current image profile.
  return GammaKindOfLightness(LightnessByteOfGrey(LabTransform, 24), LightnessByteOfGrey(LabTransform, 16), name);
}

// With assignOnly the pixel values stay and only their meaning changes, so the picture looks
// different. Otherwise the values are converted from the old profile to the new one to keep the
// look.
bool TChromletMainForm::AssignImageProfileBlob(TICCProfileBlob blob, bool assignOnly) {
  if (ImageWithZoom1 == nullptr) return false;
  TRendererHold hold(State);
  if (!assignOnly) {
    TImage64& working = ImageWithZoom1->Source.Image64;
    // The conversion is done in place and needs the old blob as its source, so ImageProfileBlob
    // may be replaced only further down. If it fails here, the old profile stays assigned.
    if (working.Data != nullptr && !Image64ConvertToProfile(working, working, ImageProfileBlob, blob)) return false;
    TImage64& reference = ImageWithZoom1->ReferenceImage;
    if (reference.Data != nullptr) {
      if (!Image64ConvertToProfile(reference, reference, ImageProfileBlob, blob)) return false;
      ReferenceProfileBlob = blob;
    }
    GetProcessingBitmap();
  }
  ImageProfileBlob = std::move(blob);
  // Opens the blob just stored and makes the transforms again. The blob must be in place first, as
  // the method takes no argument.
  LoadInputProfile();
  UpdateCaption();
  if (ImageWithZoom1->ReferenceImage.Size > 2) {
    ImageWithZoom1->LayoutPanes();
    ImageWithZoom1->InvalidateBefore();
  }
  InvalidateStages(0);
  SourceImageChanged();
  return true;
}

// Reads and checks the file before anything is assigned. LoadInputProfile would replace an
// unusable blob with sRGB; the checks here keep the present profile instead.
bool TChromletMainForm::AssignImageProfileFile(const std::u16string& fileName, bool assignOnly) {
  std::ifstream in(U8(fileName), std::ios::binary);
  if (!in) {
    Report("File not found: " + U8(fileName));
    return false;
  }
  // An ICC profile of more than 64 MiB is not one.
  constexpr std::streamoff kMaxProfileBytes = std::streamoff(64) << 20;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 when it fails, so this test covers that as well as an empty file. The upper
  // limit also keeps the size within the 32 bits of blob.Size.
  if (size <= 0 || size > kMaxProfileBytes) {
    Report("Failed to load ICC color profile from " + U8(fileName));
    return false;
  }
  in.seekg(0);
  TICCProfileBlob blob;
  blob.Size = static_cast<uint32_t>(size);
  blob.Data = std::shared_ptr<uint8_t[]>(new uint8_t[blob.Size]);
  if (!in.read(reinterpret_cast<char*>(blob.Data.get()), size)) {
    Report("Failed to load ICC color profile from " + U8(fileName));
    return false;
  }
  // The profile is opened only to see that it is a valid RGB one, and closed again. What is passed
  // on is the bytes, which LoadInputProfile opens for itself.
  cmsHPROFILE check = cmsOpenProfileFromMem(blob.Data.get(), blob.Size);
  const bool rgb = check != nullptr && cmsGetColorSpace(check) == cmsSigRgbData;
  if (check != nullptr) cmsCloseProfile(check);
  if (!rgb) {
    Report("Failed to load ICC color profile from " + U8(fileName));
    return false;
  }
  return AssignImageProfileBlob(std::move(blob), assignOnly);
}

void TChromletMainForm::ConvertReferenceToImageProfile() {
  if (ImageWithZoom1 == nullptr) return;
  TImage64& reference = ImageWithZoom1->ReferenceImage;
  if (reference.Data != nullptr) {
    TRendererHold hold(State);
    // ReferenceProfileBlob names the space the reference's pixels are in now. It moves to the
    // image's profile only after the conversion succeeds, otherwise the next conversion would
    // start from the wrong space.
    if (Image64ConvertToProfile(reference, reference, ReferenceProfileBlob, ImageProfileBlob)) {
      ReferenceProfileBlob = ImageProfileBlob;
      ImageWithZoom1->InvalidateReference();
      ImageWithZoom1->MakeVisiblePartReference();
    }
  }
  InvalidateStages(0);
}

void TChromletMainForm::MenuEditConvertClick(const std::string& profileName, bool assignOnly) {
  TICCProfileBlob blob = BuiltInProfileBlob(profileName);
  if (blob.IsEmpty()) {
    Report("MenuEditConvert error - unknown profile");
    return;
  }
  AssignImageProfileBlob(std::move(blob), assignOnly);
}

// A name passed in is written without asking. An empty one opens the save dialog, and an empty
// answer from that ends the export without a message.
void TChromletMainForm::MenuImageExportimageprofileClick(const std::u16string& chosen) {
  if (ImageProfileBlob.IsEmpty()) {
    ShowNotification(_("No image profile loaded, can't export."));
    return;
  }
  std::u16string fileName = chosen;
  if (fileName.empty()) {
    std::u16string filterText;
    fileName = NewSaveFileDialog(this, u"ICC Profile (*.icc)|*.icc|*.*|*.*", ExtractFilePathW(WorkingImageFileNameW),
                                 u"", 0, filterText);
  }
  if (fileName.empty()) return;
  std::ofstream out(U8(fileName), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(ImageProfileBlob.Data.get()), ImageProfileBlob.Size);
  // Buffered bytes may reach the disk only on closing, so the stream is closed before its state is
  // tested. A full disk can show up as late as this.
  out.close();
  if (out)
    ShowNotification(_("Image profile is saved."));
  else
    Report([&] {
      std::string text = _("Failed to export image profile to %s");
      text.replace(text.find("%s"), 2, U8(fileName));
      return text;
    }());
}

// ---------------------------------------------------------------------------------------------
// Soft proofing

bool TChromletMainForm::LoadProofingProfile(const std::u16string& fileName) {
  TRendererHold hold(State);
  FreeDisplayTransforms();
  if (ProofingProfile != nullptr) cmsCloseProfile(ProofingProfile);
  ProofingProfile = nullptr;
  ProofingProfileFileName = fileName;
  // An empty name counts as a failed load: the old profile is dropped, the failure is reported and
  // the proofing items are disabled.
  ProofingProfile = fileName.empty() ? nullptr : OpenProfileFromFile(fileName);
  const bool loaded = ProofingProfile != nullptr;
  if (loaded) {
    RecentProofingProfiles.Add(fileName);
    if (auto* recent = findChild<QMenu*>(QStringLiteral("menuRecentProofingProfilesMenu")))
      UpdateMenu(RecentProofingProfiles, recent);
  } else {
    // Reported before the name is reset below, because fileName may refer to
    // ProofingProfileFileName itself, as it does when toggleProofing calls.
    Report("Failed to load profile for soft proofing: " + U8(fileName));
    ProofingProfileFileName = u"<none>";
  }
  if (QAction* item = Action("Loadproofingprofile1"))
    item->setText(QString::fromStdString(_("Load proofing profile: ")) +
                  QString::fromStdU16String(ExtractFileNameW(ProofingProfileFileName)));
  for (const char* name : {"Gamutwarning1", "Softproofing1", "MenuViewBlackPointCompensation"})
    if (QAction* item = Action(name)) item->setEnabled(loaded);
  // setChecked does not emit triggered, so the item's handler does not run. The checkmark has to
  // be set before MakeCMSTransforms, which reads it as a flag.
  if (QAction* item = Action("Softproofing1")) item->setChecked(loaded);
  ManageColorProfile(false, false);
  // ManageColorProfile may find the monitor profile unchanged and make no transforms, but they
  // were freed at the start of this method and the proofing profile is new. So they are made here
  // in any case.
  MakeCMSTransforms();
  UpdateCaption();
  State.UpdateImage(true, false);
  return loaded;
}

// ---------------------------------------------------------------------------------------------
// Menu items

void TChromletMainForm::SetupColorManagementMenus() {
  // Hooking an item also enables it. Names without an item are skipped.
  const auto hook = [this](const char* name, const std::function<void()>& handler) {
    QAction* item = Action(name);
    if (item == nullptr) return;
    item->setEnabled(true);
    connect(item, &QAction::triggered, this, handler);
  };
  const auto setMode = [this](int32_t mode) {
    ICCMode = mode;
    ManageColorProfile(false, false);
    UpdateCaption();
    SaveSettingsToRegistry();
  };
  hook("Automaticcolorprofile1", [setMode] { setMode(0); });
  hook("Discardmonitorcolorprofile1", [setMode] { setMode(2); });
  hook("mnuDisableCMS", [setMode] { setMode(3); });
  hook("LoadColorProfile1", [this] {
    ICCMode = 1;
    const std::u16string name = NewOpenFileDialog(this, kProfileFilter, ExtractFilePathW(WorkingImageFileNameW));
    if (name.empty()) {
      UpdateCaption();
      return;
    }
    // Stored before ManageColorProfile, whose mode 1 loads the profile from this member.
    CustomICC = name;
    ManageColorProfile(false, false);
    UpdateCaption();
    SaveSettingsToRegistry();
    ApplySettings();
  });
  hook("MenuFileDiscardImageProfilesForDisplay", [this] {
    ManageColorProfile(true, false);
    // The discard item's checkmark is read in MakeCMSTransforms, which ManageColorProfile does not
    // reach when colour management is off or mode 1 has no file.
    MakeCMSTransforms();
    SaveSettingsToRegistry();
    UpdateCaption();
  });
  hook("Loadproofingprofile1", [this] {
    const std::u16string name = NewOpenFileDialog(this, kProfileFilter, ExtractFilePathW(ProofingProfileFileName));
    if (!name.empty()) LoadProofingProfile(name);
  });
  const auto toggleProofing = [this] {
    if (ProofingProfile == nullptr && ProofingProfileFileName != u"<none>" && !ProofingProfileFileName.empty())
      LoadProofingProfile(ProofingProfileFileName);
    MakeCMSTransforms();
    State.UpdateImage(true, false);
  };
  hook("Softproofing1", toggleProofing);
  hook("Gamutwarning1", toggleProofing);
  hook("MenuViewBlackPointCompensation", [this] {
    MakeCMSTransforms();
    State.UpdateImage(true, false);
  });
  // This has to follow the hooks, which have just enabled these items. LoadProofingProfile enables
  // them once a profile is loaded.
  for (const char* name : {"Gamutwarning1", "Softproofing1", "MenuViewBlackPointCompensation"})
    if (QAction* item = Action(name)) item->setEnabled(false);
  if (QAction* item = Action("MenuViewBlackPointCompensation")) item->setChecked(true);
  hook("Exportimageprofile1", [this] { MenuImageExportimageprofileClick(); });
  // "Recent proofing profiles" stands as a plain item: it becomes the recent list's submenu.
  if (QAction* parent = Action("menuRecentProofingProfiles")) {
    auto* menu = new QMenu(parent->text(), this);
    // LoadProofingProfile finds the menu by this name to refresh the recent list, so the two
    // strings must stay the same.
    menu->setObjectName(QStringLiteral("menuRecentProofingProfilesMenu"));
    parent->setMenu(menu);
    parent->setEnabled(true);
    RecentProofingProfiles.OnOpenFile = [this](const std::u16string& name) {
      if (!LoadProofingProfile(name)) Report(_("Failed to load proofing profile from ") + U8(name));
    };
    // The list comes from the settings after the menus are made: built when shown.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(RecentProofingProfiles, menu); });
    UpdateMenu(RecentProofingProfiles, menu);
  }
  for (const auto& [menuName, assignOnly] : {std::pair{"Assigncolorprofile1", true}, std::pair{"Converttoprofile1", false}}) {
    QAction* parent = Action(menuName);
    if (parent == nullptr) continue;
    // The two items stand as plain items in the Image menu: they become submenus here.
    auto* menu = new QMenu(parent->text(), this);
    menu->setObjectName(QString::fromLatin1(menuName) + QStringLiteral("Menu"));
    QAction* custom = menu->addAction(QString::fromStdString(_("Custom...")));
    // A lambda in C++17 cannot capture a structured binding, so the flag is copied into a plain
    // variable first.
    const bool assign = assignOnly;
    connect(custom, &QAction::triggered, this, [this, assign] {
      const std::u16string name = NewOpenFileDialog(this, kProfileFilter, ExtractFilePathW(WorkingImageFileNameW));
      if (!name.empty()) AssignImageProfileFile(name, assign);
    });
    for (const char* profile : kBuiltInProfileNames) {
      QAction* item = menu->addAction(QString::fromLatin1(profile));
      // The handler runs long after the loop has ended, so it captures its own copy of the name.
      const std::string profileName = profile;
      connect(item, &QAction::triggered, this, [this, profileName, assign] { MenuEditConvertClick(profileName, assign); });
    }
    parent->setMenu(menu);
    parent->setEnabled(true);
  }
  // A submenu cannot be opened while its own action is disabled, whatever the state of the items
  // in it.
  if (QMenu* imageMenu = Menu("MenuImage")) imageMenu->menuAction()->setEnabled(true);
  if (QMenu* cms = Menu("MenuFileColorManagement")) cms->menuAction()->setEnabled(true);
}

}  // namespace chromlet
