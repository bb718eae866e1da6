#pragma once
// A UTF-8 character type for the process, when its environment gives none.
//
// A minimal system, a container or a cron job often runs a program with no
// LANG at all, with a locale whose character set is not UTF-8, or naming a
// locale the machine does not have. Qt then reads and writes text as ASCII
// and, from Qt 6.8, says so on standard error of every run, which breaks a
// --json reader that expects nothing else there.
//
// ensureUtf8CharacterType() is called first thing in main, before any Qt
// object: when the locale the environment names cannot be set up with UTF-8
// (glibc sets up every category at once, so one category naming a missing
// locale fails them all), the locale variables are put aside and LC_ALL
// becomes C.UTF-8, which Qt then sets up. restoreLocaleNames(), once the
// application object is made, gives the variables back, so that the
// language of the messages is still chosen by what the user named.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stepper {

inline constexpr const char* kUtf8CharacterType = "C.UTF-8";

inline constexpr const char* kLocaleVariables[] = {
    "LC_ALL",     "LC_CTYPE", "LC_MESSAGES", "LC_NUMERIC",     "LC_TIME",           "LC_COLLATE", "LC_MONETARY",
    "LC_PAPER",   "LC_NAME",  "LC_ADDRESS",  "LC_TELEPHONE",   "LC_MEASUREMENT",    "LC_IDENTIFICATION",
    "LANG"};

// Whether the locale the environment names can be set up, with UTF-8 for
// its character type, on this machine.
inline bool environmentGivesUtf8() {
    if (!std::setlocale(LC_ALL, "")) return false;
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_ALL, "C");
    return utf8;
}

// The variables put aside, by name, with their values (none: unset).
inline std::vector<std::pair<std::string, std::optional<std::string>>>& putAsideLocaleNames() {
    static std::vector<std::pair<std::string, std::optional<std::string>>> names;
    return names;
}

inline void ensureUtf8CharacterType() {
    if (environmentGivesUtf8()) return;
    auto& names = putAsideLocaleNames();
    names.clear();
    for (const char* name : kLocaleVariables) {
        const char* value = std::getenv(name);
        names.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }
    ::setenv("LC_ALL", kUtf8CharacterType, 1);
}

inline void restoreLocaleNames() {
    auto& names = putAsideLocaleNames();
    for (const auto& [name, value] : names) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    names.clear();
}

}  // namespace stepper
