// The translation call: every text the user sees passes through _() on its way out. It stands
// on GNU gettext with the text domain "chromlet"; a language's catalogue is
// <folder>/<language>/LC_MESSAGES/chromlet.mo, the folder being "locale" beside the program
// (the build compiles resources/locale/<language>.po there). English is built in: "EN", a
// language without a catalogue and a text the catalogue lacks all give the English text.
// Lookups are logged one line each while a log is installed and enabled; core's debug log
// installs one that writes "dgettext.log" in the TEMP folder while debug logging is on.
// Nothing here depends on core or on a toolkit.
#pragma once

#include <string>
#include <string_view>

namespace chromlet {

inline constexpr const char* kTranslationDomain = "chromlet";

// The text in the interface language (UTF-8), or englishText itself. Any thread.
std::string _(std::string_view englishText);

// Selects the interface language by the program's codes "EN", "FR", "IT", "RU", "ES", "ZH_CN",
// "ZH_HK" (any case; the catalogue folders are "fr", "zh_CN", ...). An empty code takes the
// system's language from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); a system
// without one gives English. Main thread: it sets the process's LANGUAGE variable, and its
// LC_MESSAGES category to "C.UTF-8" when that is "C" (gettext translates nothing under "C").
void UseLanguage(std::string_view code);
// The language in use in the program's form ("EN", "FR", "ZH_CN"); "EN" until one is chosen.
std::string GetCurrentLanguage();

// The catalogue folder: "<program folder>/locale" unless set here (tools, tests).
void SetTranslationFolder(const std::string& folder);
std::string TranslationFolder();

// The lookup log: enabled() is asked before each line is composed, write() appends it.
using TTranslationLogEnabled = bool (*)();
using TTranslationLogWrite = void (*)(const std::string& line);
void InstallTranslationLog(TTranslationLogEnabled enabled, TTranslationLogWrite write);

}  // namespace chromlet
