#pragma once
// A UTF-8 character type for the process, when its environment gives none.
//
// A minimal system, a container or a cron job often runs a program with no
// LANG at all, or with a locale whose character set is not UTF-8. Qt then
// reads and writes text as ASCII and, from Qt 6.8, says so on standard error
// of every run, which breaks a --json reader that expects nothing else there.
// Called first thing in main, before any Qt object: when the locale the
// environment names does not give UTF-8 (or does not exist on the machine),
// the character type becomes C.UTF-8. Every other category keeps what the
// environment says, so the language of the messages is not changed.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>

namespace stepper {

inline constexpr const char* kUtf8CharacterType = "C.UTF-8";

// Whether the character type the environment names is UTF-8 on this machine.
inline bool environmentGivesUtf8() {
    if (!std::setlocale(LC_CTYPE, "")) return false;
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

inline void ensureUtf8CharacterType() {
    if (environmentGivesUtf8()) return;
    // LC_ALL outranks LC_CTYPE: its value goes to each category it stood
    // for but the character type, and it is removed.
    if (const char* given = std::getenv("LC_ALL"); given && *given) {
        const std::string all = given;
        const char* categories[] = {"LC_MESSAGES", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
                                    "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
                                    "LC_IDENTIFICATION"};
        for (const char* category : categories) ::setenv(category, all.c_str(), 1);
        ::unsetenv("LC_ALL");
    }
    ::setenv("LC_CTYPE", kUtf8CharacterType, 1);
}

}  // namespace stepper
