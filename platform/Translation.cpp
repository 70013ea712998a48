#include "platform/Translation.h"

#include <libintl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/stat.h>

// glibc's catalogue generation counter: raising it makes gettext drop the translations it has
// cached, which it must after LANGUAGE changes (the GNU gettext manual's advice).
extern "C" int _nl_msg_cat_cntr;

namespace chromlet {

namespace {

struct TTranslationState {
  std::mutex Lock;  // also keeps setenv away from the getenv inside gettext
  std::string Folder;         // catalogue folder; empty until first needed
  std::string Language = "EN";  // program form
  bool English = true;        // no lookup at all
  std::optional<std::string> SystemLanguage;  // LANGUAGE as the process started, once we set ours
};

TTranslationState& State() {
  static TTranslationState state;
  return state;
}

std::atomic<TTranslationLogEnabled> gLogEnabled{nullptr};
std::atomic<TTranslationLogWrite> gLogWrite{nullptr};

bool Logging() {
  const TTranslationLogEnabled enabled = gLogEnabled.load();
  return enabled != nullptr && gLogWrite.load() != nullptr && enabled();
}

void Log(const std::string& line) {
  if (const TTranslationLogWrite write = gLogWrite.load()) write(line);
}

// One log line per lookup, so line breaks inside a text are written as \n.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out + "\"";
}

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  const std::string program(buffer, static_cast<size_t>(length));
  const size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

const std::string& FolderLocked(TTranslationState& s) {
  if (s.Folder.empty()) s.Folder = ProgramFolder() + "/locale";
  return s.Folder;
}

// "fr_FR.UTF-8@euro" -> "fr_FR"; the C locale and nothing give "".
std::string LanguageOfLocaleName(const char* value) {
  if (value == nullptr) return {};
  std::string_view name(value);
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return {};
  return std::string(name);
}

// gettext's form of a program code: "ZH_CN" -> "zh_CN", "fr" -> "fr".
std::string GettextLanguage(std::string_view code) {
  std::string out;
  bool region = false;
  for (const char c : code) {
    if (c == '_' || c == '-') {
      region = true;
      out += '_';
    } else if (region) {
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    } else {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return out;
}

std::string ProgramLanguage(std::string_view gettextName) {
  std::string out(gettextName.substr(0, gettextName.find(':')));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The system's language list as gettext would take it: LANGUAGE, else the first locale
// variable that is set.
std::string SystemLanguageLocked(TTranslationState& s) {
  const char* language = s.SystemLanguage ? s.SystemLanguage->c_str() : std::getenv("LANGUAGE");
  if (language != nullptr && *language != '\0') return language;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LanguageOfLocaleName(value);
  }
  return {};
}

// The catalogue gettext will open for a language list: each entry, then its language alone.
std::string CatalogueFor(const std::string& folder, const std::string& languages) {
  size_t start = 0;
  while (start <= languages.size()) {
    const size_t end = std::min(languages.find(':', start), languages.size());
    const std::string entry = languages.substr(start, end - start);
    for (const std::string& name : {entry, entry.substr(0, entry.find('_'))}) {
      if (name.empty()) continue;
      const std::string file = folder + "/" + name + "/LC_MESSAGES/" + kTranslationDomain + ".mo";
      struct stat info;
      if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return file;
    }
    start = end + 1;
  }
  return {};
}

// gettext looks at LANGUAGE only while LC_MESSAGES is not the C locale.
bool MessagesLocaleReady() {
  const char* current = std::setlocale(LC_MESSAGES, nullptr);
  if (current != nullptr && std::strcmp(current, "C") != 0 && std::strcmp(current, "POSIX") != 0) return true;
  return std::setlocale(LC_MESSAGES, "C.UTF-8") != nullptr || std::setlocale(LC_MESSAGES, "C.utf8") != nullptr;
}

}  // namespace

std::string _(std::string_view englishText) {
  std::string text(englishText);
  std::string language;
  bool translated = false;
  {
    TTranslationState& s = State();
    std::lock_guard<std::mutex> hold(s.Lock);
    language = s.Language;
    // The empty text is the catalogue's header entry in gettext: it is never looked up.
    if (!s.English && !text.empty()) {
      const char* found = dgettext(kTranslationDomain, text.c_str());
      if (found != nullptr && text != found) {
        text = found;
        translated = true;
      }
    }
  }
  if (Logging()) {
    std::string line = language + ": " + Quoted(englishText);
    if (translated) line += " -> " + Quoted(text);
    else if (language != "EN") line += " (not translated)";
    Log(line);
  }
  return text;
}

void UseLanguage(std::string_view code) {
  TTranslationState& s = State();
  std::string report;
  {
    std::lock_guard<std::mutex> hold(s.Lock);
    const std::string languages = code.empty() ? SystemLanguageLocked(s) : GettextLanguage(code);
    s.Language = languages.empty() ? "EN" : ProgramLanguage(languages);
    s.English = s.Language == "EN";
    const std::string& folder = FolderLocked(s);
    if (s.English) {
      report = "English texts";
    } else if (!MessagesLocaleReady()) {
      s.English = true;
      report = "no locale for messages, English texts";
    } else {
      if (!s.SystemLanguage) {
        const char* original = std::getenv("LANGUAGE");
        s.SystemLanguage = original != nullptr ? original : "";
      }
      bindtextdomain(kTranslationDomain, folder.c_str());
      bind_textdomain_codeset(kTranslationDomain, "UTF-8");
      setenv("LANGUAGE", languages.c_str(), 1);
      ++_nl_msg_cat_cntr;
      const std::string catalogue = CatalogueFor(folder, languages);
      report = catalogue.empty() ? "no catalogue in " + folder + ", English texts" : "catalogue " + catalogue;
    }
  }
  if (Logging()) Log("UseLanguage " + (code.empty() ? std::string("(system) ") : std::string()) +
                     GetCurrentLanguage() + ": " + report);
}

std::string GetCurrentLanguage() {
  TTranslationState& s = State();
  std::lock_guard<std::mutex> hold(s.Lock);
  return s.Language;
}

void SetTranslationFolder(const std::string& folder) {
  TTranslationState& s = State();
  std::lock_guard<std::mutex> hold(s.Lock);
  s.Folder = folder;
  if (!s.English) {
    bindtextdomain(kTranslationDomain, folder.c_str());
    ++_nl_msg_cat_cntr;
  }
}

std::string TranslationFolder() {
  TTranslationState& s = State();
  std::lock_guard<std::mutex> hold(s.Lock);
  return FolderLocked(s);
}

void InstallTranslationLog(TTranslationLogEnabled enabled, TTranslationLogWrite write) {
  gLogEnabled = enabled;
  gLogWrite = write;
}

}  // namespace chromlet
