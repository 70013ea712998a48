// The Look Manager's online side: the storage's folders as "online:" folders, listings,
// icons and previews arriving on the main thread in any order, logins and favourites.
#include <QApplication>
#include <QPainter>
#include <QTimer>

#include <iterator>
#include <sstream>

#include "components/gui/KivImage.h"
#include "connections/ChromletOnlineLUTStorage.h"
#include "core/DebugLog.h"
#include "core/Images_FreeImage.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletLutManager.h"

namespace chromlet {

namespace {
// Takes the rest of the stream byte for byte: istreambuf_iterator skips no whitespace, so binary
// data survives. Callers need all the bytes at once to judge a reply by its size before parsing
// it.
std::string ReadAll(std::istream& reply) {
  return std::string(std::istreambuf_iterator<char>(reply), std::istreambuf_iterator<char>());
}
}  // namespace

// Zeroing ReloginCount grants StorageListReceived its one automatic login again. An empty password
// drops the session, so a login has to succeed before the storage opens; a session that is still
// there goes straight to the root folder.
void TChromletLutManagerForm::LUTStorageGlyphSwitchClick() {
  Timer1->stop();
  ReloginCount = 0;
  const std::string password = host_.AccountPassword();
  if (password.empty()) LutStorageSession.clear();
  if (!LutStorageSession.empty()) {
    SetFolder(u"online:");
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = LutStorageLogin(host_.AccountEmail(), password, true);
  QApplication::restoreOverrideCursor();
  if (ok) SetFolder(u"online:");
}

// Takes a listing or a refusal. A refusal leads to one new login and a repeat of the requested
// folder.
void TChromletLutManagerForm::StorageListReceived(const std::string& text) {
  if (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  const std::string reply(ReplyAfterSeparator(text));
  if (UpperCase(reply).find("ACCESS DENIED") == std::string::npos) {
    // A listing that arrives after the user left the storage is dropped.
    if (!IsOnlineFolder(CurrentFolder)) return;
    if (host_.DebugMode()) DebugLogAdd("LutStorageBrowse: " + reply);
    TOnlineLutRecordArray entries;
    LutStorageParseLutList(reply, entries);
    // OnlineEntries and Items are replaced together, in the same order, before ArrangeImages; the
    // preview, icon and favourite code relies on one index meaning the same look in both and in
    // Thumbs.
    OnlineEntries = std::move(entries);
    Items.clear();
    for (size_t i = 0; i < OnlineEntries.size(); ++i) {
      Items.push_back(UTF8ToWide(OnlineEntries[i].lutname));
      if (OnlineEntries[i].lutname.empty())
        ShowMessageProc("Error parsing LUT List from Nimbara, Empty LUT name for index " + std::to_string(i));
    }
    ArrangeImages(true);
    if (isVisible()) Timer1->start();
    return;
  }
  LutStorageSession.clear();
  // A second refusal ends here; otherwise login, listing and refusal could follow each other
  // without end.
  if (ReloginCount == 1) {
    ShowMessageProc(_("Error connecting to Nimbara: Access denied. Please check your password in preferences."));
    return;
  }
  ReloginCount = 1;
  const bool ok = LutStorageLogin(host_.AccountEmail(), host_.AccountPassword(), true);
  // SetFolder takes a reference, so the name is copied before the member is cleared; passing
  // RequestedFolder itself would hand over an empty string.
  const std::u16string folder = RequestedFolder;
  RequestedFolder.clear();
  if (ok) SetFolder(folder);
}

// Finds its thumbnail by the id in the address, not by position, because the listing may have
// changed since the request. An id that is no longer listed changes nothing.
void TChromletLutManagerForm::StoragePreviewReceived(const std::string& address, std::istream& reply) {
  const int32_t id = IdFromAddress(address);
  const std::string bytes = ReadAll(reply);
  if (bytes.size() <= kOnlineReplyErrorBytes) return;
  std::istringstream stream(bytes);
  T3DLUTWithStatistics lut;
  bool loaded = false;
  {
    TReportCollector quiet;  // a broken preview leaves the thumbnail with the document icon
    loaded = lut.LoadFromCompactStream(stream);
  }
  for (size_t i = 0; i < OnlineEntries.size() && i < Thumbs.size(); ++i) {
    const TOnlineLutRecord& e = OnlineEntries[i];
    if (e.id != id) continue;
    // Set after loading, so the listing's values replace whatever the preview data put in these
    // fields.
    lut.Author = UTF8ToWide(e.authorname);
    lut.UserTags = e.manualtags;
    lut.InputGamma = e.inputcurve;
    lut.Comment = e.comment;
    lut.UseCount = e.usecount;
    UpdatePreviewLUT(int32_t(i), UTF8ToWide(e.lutname), loaded ? &lut : nullptr);
  }
}

void TChromletLutManagerForm::StorageFolderIconReceived(const std::string& address, std::istream& reply) {
  const std::string bytes = ReadAll(reply);
  if (bytes.size() < kOnlineReplyErrorBytes) return;
  const std::string folder = FolderFromAddress(address);
  QImage picture;
  {
    TImage32 decoded;
    decoded.Init();
    std::istringstream stream(bytes);
    TReportCollector quiet;
    if (LoadImage32FromStream(decoded, stream, false) && decoded.Data != nullptr) {
      // This QImage has its own buffer, so the picture outlives the Dispose of decoded.
      picture = QImage(decoded.Width, decoded.Height, QImage::Format_ARGB32);
      Image32CopyTo(decoded, picture);
    }
    decoded.Dispose();
  }
  if (picture.isNull()) picture = FolderImage;
  for (size_t i = 0; i < OnlineEntries.size() && i < Thumbs.size(); ++i) {
    // Replies are matched by folder name; an undecodable picture has become FolderImage by now, so
    // the entry still gets an icon.
    if (OnlineEntries[i].folder != folder) continue;
    DrawIconInto(int32_t(i), picture);
  }
}

// Composes the icon on an opaque picture of full thumbnail size. The index is not checked here, so
// callers must keep it below Thumbs.size().
void TChromletLutManagerForm::DrawIconInto(int32_t index, const QImage& icon) {
  QImage back(ThumbWidth, ThumbHeight, QImage::Format_RGB32);
  back.fill(ColorToQColor(BackgroundColor));
  const TThumbRect r = FolderIconRect(icon.width(), icon.height(), ThumbWidth, ThumbHeight);
  QPainter p(&back);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect(r.Left, r.Top, r.Width, r.Height), icon);
  p.end();
  TKivImage* img = Thumbs[index].Image;
  img->SetBackground(back);
  img->setToolTip({});
  img->update();
}

void TChromletLutManagerForm::SetFavorite(bool on) {
  if (!OnlineMode) {
    ShowMessageProc(_("Adding to favorites is possible only for Nimbara"));
    return;
  }
  if (LutStorageSession.empty()) {
    ShowMessageProc(on ? _("Please log in to Nimbara with your personal password to add favorites")
                       : _("Please log in to Nimbara with your personal password to edit favorites"));
    return;
  }
  const int32_t i = PopupIndex();
  if (i < 0 || i >= int32_t(OnlineEntries.size())) return;
  const std::string item = WideToUTF8(Items[i]);
  if (SetStorageFavorite(OnlineEntries[i].id, host_.AccountEmail(), on)) {
    host_.ShowNotification(_("LUT ") + "\"" + item + "\"" + (on ? _(" added to Favorites") : _(" removed from Favorites")));
    // The record changes only after the storage has accepted the request, so a failure leaves the
    // shown state as it was.
    OnlineEntries[i].favorite = on;
    Thumbs[i].Image->update();
  } else {
    std::string text = on ? _("Failed to add %s to Favorites") : _("Failed to remove %s from Favorites");
    const size_t at = text.find("%s");
    // The 2 is the length of "%s". The name goes wherever the translation puts the mark, and a
    // translation without one is shown unchanged.
    if (at != std::string::npos) text.replace(at, 2, item);
    host_.ShowNotification(text);
  }
}

}  // namespace chromlet
