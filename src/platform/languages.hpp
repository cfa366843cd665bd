#pragma once
// The user's preferred interface languages, as the desktop session states them.

#include <string>
#include <vector>

namespace ke::platform {

// Language names, most preferred first, in the form "de-DE" or "de" (codeset and
// modifier removed, "_" written as "-"). On Linux: the colon list of LANGUAGE, then
// the message locale (the first non-empty of LC_ALL, LC_MESSAGES, LANG). The C and
// POSIX locales name no language. Empty when nothing names one.
std::vector<std::string> preferred_ui_languages();

} // namespace ke::platform
