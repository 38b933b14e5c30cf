// The program's language for the toolkit's own texts: GTK's file chooser, its buttons and labels, and
// the other texts GTK and GLib translate themselves, follow the program (Traditional Chinese) whatever
// the desktop's language is. GNU gettext looks a translation up by the LANGUAGE variable, which it
// honours only while the messages' locale is not "C"; the program sets LANGUAGE for itself and, where
// the desktop's locale is "C" (no locale set, or none generated), takes "C.UTF-8" for its messages
// only, a locale every Debian system has. No other category changes: LC_NUMERIC stays "C", so numbers
// are read and written as the program expects. Programs that this one starts (a browser, the program
// itself after a restart) get the user's own LANGUAGE back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Sets LANGUAGE to the language ("zh_TW") for this process, keeping the user's own value for the
// programs it starts. Call at the start of main, before any other thread and before the window backend.
void SetUiLanguage(const char* language);

// The toolkit has set its locale from the environment: while the messages' locale is "C" (or "POSIX"),
// it becomes "C.UTF-8", so that the language set above is used. Nothing when no language was set. The
// gtk backend calls it after the toolkit's start.
void ApplyUiLanguageToMessages();

// The environment for a program this one starts: this process's, with LANGUAGE as the user had it.
std::vector<std::string> ChildEnvironment();
// The user's own LANGUAGE (nullopt when unset), as the programs this one starts get it.
std::optional<std::string> UserLanguageVariable();

}  // namespace platform
