// The program's settings store, in place of the current user's registry: one INI file,
// $XDG_CONFIG_HOME/Chromlet/settings.ini when that variable holds an absolute path, else
// ~/.config/Chromlet/settings.ini (folder 0700, file 0600). Each registry key path is a
// section, "[Software\Chromlet]"; each value a line typed as in a registry export:
//   Name="UTF-8 text"                      strings, \\ \" \n \r \t \xHH escaped
//   WindowLeft=dword:0000002a              32-bit integers and Booleans (0 or 1)
//   Scale=hex:00,00,00,00,00,00,f0,3f      Doubles: 8 bytes, little-endian IEEE 754
// A value of another type reads as absent and is kept as it is. Key paths and value names
// compare without regard to ASCII case, as in the registry. Comments are not kept.
//
// Changes collect in the open key and reach the file when the key closes: under an exclusive
// flock of settings.ini.lock the file is read again, this key's changes are applied, the whole
// text goes to a temporary file that is fsynced and renamed over settings.ini, and the folder
// is fsynced. A crash leaves the old or the new file; instances that write at the same time
// lose nothing of each other's, only the last write of one value wins. Lines that are no
// settings are left out and the rest read; the next close keeps the file as it was as
// settings.ini.bad and reports it once. A file over 16 MiB is not read at all (kept aside the
// same way); no close writes one: a value over 1 MiB is refused, and so are changes that would
// take the file past 16 MiB.
//
// Depends on the standard library and POSIX only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chromlet {

// The store's folder with a final "/", or empty when neither $XDG_CONFIG_HOME nor a home
// folder is known. Read from the environment on every call.
std::string SettingsStoreFolder();
std::string SettingsStoreFileName();  // empty when the folder is

// Where the store reports what it did on its own accord (an unreadable file set aside).
// Standard error until the core library points it at its message procedure.
using TSettingsReportProc = void (*)(const std::string& text);
void SetSettingsStoreReportProc(TSettingsReportProc proc);

// An open key of the store, as the toolkit's registry object: OpenKey, read and write values,
// CloseKey. Not shared between threads; each thread opens its own.
class TSettingsStore {
 public:
  TSettingsStore() = default;
  ~TSettingsStore();  // closes the key; call CloseKey to learn whether the changes were written
  TSettingsStore(const TSettingsStore&) = delete;
  TSettingsStore& operator=(const TSettingsStore&) = delete;

  // Opens a key path such as "Software\Chromlet\" ("\" separates, empty parts are ignored),
  // closing the key that is open first. Without canCreate a missing key does not open; with
  // it the key is created when it closes, values or not. False also when the store cannot be
  // read or the path cannot be a section; LastError then says why (it stays empty when the
  // key is merely missing). Unreadable lines are left out; a file over 16 MiB reads as empty.
  bool OpenKey(std::string_view keyPath, bool canCreate);
  // Writes the collected changes into the file (nothing is written without changes) and
  // closes the key. False, with LastError, when they could not be written, or would take the
  // file past 16 MiB (then reported, and the file left as it was).
  bool CloseKey();
  bool HasCurrentKey() const { return open_; }
  const std::string& CurrentPath() const { return path_; }
  // True when the key holds a value of that name, whatever its type.
  bool ValueExists(std::string_view name) const;

  // Nothing when the value is absent, of another type or malformed.
  std::optional<std::string> ReadString(std::string_view name) const;
  std::optional<int32_t> ReadInteger(std::string_view name) const;
  std::optional<bool> ReadBool(std::string_view name) const;  // any non-zero dword is true
  std::optional<double> ReadFloat(std::string_view name) const;

  // False without an open key, and for a value whose name and encoded text take more than
  // 1 MiB (reported too): the value is not written, the key's other changes are.
  bool WriteString(std::string_view name, std::string_view value);
  bool WriteInteger(std::string_view name, int32_t value);
  bool WriteBool(std::string_view name, bool value);
  bool WriteFloat(std::string_view name, double value);
  // The value goes when the key closes; false without an open key.
  bool DeleteValue(std::string_view name);

  // The last failure: file name and system error text; empty when the last call succeeded.
  const std::string& LastError() const { return lastError_; }

 private:
  struct TChange {
    std::string Name;
    std::string Value;  // encoded value text
  };
  bool Open(std::string_view keyPath, bool canCreate);
  bool Commit();
  const std::string* FindValue(std::string_view name) const;
  bool Write(std::string_view name, const std::function<std::string()>& encode);
  void Reset();

  bool open_ = false;
  bool create_ = false;  // the key was missing and is to be created on close
  std::string path_;
  std::vector<TChange> read_;     // the key's values when it was opened
  std::vector<TChange> changes_;  // written since, in order, one entry per name
  std::string lastError_;
};

}  // namespace chromlet
