/*
 * Gives this process its own LANGUAGE while remembering the user's. SetUiLanguage saves and
 * replaces the value, ApplyUiLanguageToMessages then moves the messages off a plain C locale, and
 * the other two functions hand the saved value back for child programs.
 */
#include "platform/UiLanguage.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

struct LanguageState {
    bool set = false;
    std::optional<std::string> userValue;
};

// Written once at the start of main, before any other thread; read afterwards.
LanguageState& State() {
    static LanguageState state;
    return state;
}

bool IsPlainCLocale(const char* name) {
    return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

}  // namespace

void SetUiLanguage(const char* language) {
    LanguageState& state = State();
    // Only the first call saves; a later one would record the program's own value as the user's.
    if (!state.set) {
        const char* user = std::getenv("LANGUAGE");
        // Copied, since the setenv below may invalidate getenv's pointer.
        if (user) state.userValue = user;
    }
    state.set = true;
    setenv("LANGUAGE", language, 1);
}

void ApplyUiLanguageToMessages() {
    if (!State().set || !IsPlainCLocale(std::setlocale(LC_MESSAGES, nullptr))) return;
    if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) std::setlocale(LC_MESSAGES, "C.utf8");
}

std::optional<std::string> UserLanguageVariable() {
    const LanguageState& state = State();
    if (state.set) return state.userValue;
    const char* value = std::getenv("LANGUAGE");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        // The nine characters include '=', so LANGUAGE_X=1 is kept.
        if (State().set && std::strncmp(*entry, "LANGUAGE=", 9) == 0) continue;
        entries.emplace_back(*entry);
    }
    if (State().set && State().userValue) entries.push_back("LANGUAGE=" + *State().userValue);
    return entries;
}

}  // namespace platform
