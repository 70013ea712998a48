/*
 * Turns raw preference values into what the window shows and keeps the account password in the
 * Secret Service through libsecret. The connection rules count back from the end of the item list,
 * so the four custom kinds must stay last and in their order. The three password calls share one
 * schema and one attribute pair; a change in just one of them would lose sight of a password
 * already stored.
 */
#include "windows/ChromletPreferences.h"

#include <libsecret/secret.h>

#include "core/UnicodeText.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

const SecretSchema* PasswordSchema() {
  // Matched by attributes only, so `secret-tool lookup application Chromlet value
  // PersonalAccountPassword` finds it.
  static const SecretSchema schema = {"Chromlet",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"value", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // The schema is static, so the pointer stays valid after the return and the calls all use one
  // object.
  return &schema;
}

}  // namespace

// With 13 items, index 9 sets CustomPhotoshop, 10 CustomAfterEffects, 11 CaptureOneICC and 12
// MLVProducerConnection; a lower index leaves all four false.
TConnectionKind ConnectionKindOf(int32_t index, int32_t count) {
  TConnectionKind k;
  k.CustomPhotoshop = index == count - 4;
  k.CustomAfterEffects = index == count - 3;
  k.CaptureOneICC = index == count - 2;
  k.MLVProducerConnection = index == count - 1;
  return k;
}

bool PhotoshopPathEnabled(int32_t index, int32_t count) { return index >= count - 4; }

// The last return serves the fourth-last item and also the standard ones, for which the field is
// disabled.
std::string PhotoshopPathCaption(int32_t index, int32_t count) {
  if (index == count - 3) return "After Effects path:";
  if (index == count - 2) return "ICC Profile Path:";
  if (index == count - 1) return "MLV Producer Path:";
  return "Photoshop path:";
}

std::u16string CustomPhotoshopExePathIn(const std::u16string& folder) { return folder + u"/" + u"photoshop.exe"; }

std::string OpenCLStatusText(const TOpenCLStatusInfo& status, bool libraryLoaded) {
  // A negative last error wins over the library flag, so -5 reads "Error -5" even with the library
  // loaded.
  const std::string state = status.LastError < 0 ? "Error " + std::to_string(status.LastError)
                            : libraryLoaded      ? std::string("OK")
                                                 : std::string("No OpenCL found");
  return status.PlatformName + "\n" + status.PlatformVersion + "\n" + status.DeviceName + "\n" + _("Status: ") + state;
}

bool LutSizeWarningVisible(int32_t lutSize) { return lutSize > 31; }

int32_t LutSizeOfItem(int32_t item) {
  static constexpr int32_t kSizes[] = {8, 9, 16, 17, 20, 25, 27, 32, 33, 40, 64, 96};
  return item >= 0 && item < 12 ? kSizes[item] : 25;
}

std::optional<std::string> TAccountPasswordStore::Lookup() {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(PasswordSchema(), nullptr, &error, "application", "Chromlet", "value",
                                              "PersonalAccountPassword", nullptr);
  if (error) g_error_free(error);
  // Null covers both a failed call and a password that was not found, so the error is freed first
  // and not told apart.
  if (secret == nullptr) return std::nullopt;
  std::string password(secret);
  secret_password_free(secret);
  return password;
}

bool TAccountPasswordStore::Store(const std::string& password) {
  GError* error = nullptr;
  const gboolean ok = secret_password_store_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT, "Chromlet account password",
                                                 password.c_str(), nullptr, &error, "application", "Chromlet", "value",
                                                 "PersonalAccountPassword", nullptr);
  if (error) g_error_free(error);
  return ok != FALSE;
}

bool TAccountPasswordStore::Clear() {
  GError* error = nullptr;
  // The call's own result is FALSE when nothing matched, so success is judged by the error:
  // clearing an absent password returns true.
  secret_password_clear_sync(PasswordSchema(), nullptr, &error, "application", "Chromlet", "value",
                             "PersonalAccountPassword", nullptr);
  const bool ok = error == nullptr;
  if (error) g_error_free(error);
  return ok;
}

}  // namespace chromlet
