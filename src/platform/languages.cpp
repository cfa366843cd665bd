/*
 * Turns the locale environment variables into language names. Every usable entry of LANGUAGE's
 * colon list comes first, in order, followed by at most one name from the message locale. Entries
 * naming C or POSIX, and empty entries, are skipped.
 */
#include "platform/languages.hpp"

#include <cstdlib>
#include <string_view>

namespace ke::platform {

namespace {

// "de_DE.UTF-8@euro" -> "de-DE"; "C", "POSIX" and their codeset forms -> "".
std::string language_name(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale == "C" || locale == "POSIX") return {};
  std::string name(locale);
  for (char &c : name)
    if (c == '_') c = '-';
  return name;
}

std::string_view env(const char *name) {
  const char *value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

} // namespace

std::vector<std::string> preferred_ui_languages() {
  std::vector<std::string> names;
  std::string_view list = env("LANGUAGE");
  while (!list.empty()) {
    size_t colon = list.find(':');
    if (auto name = language_name(list.substr(0, colon)); !name.empty()) names.push_back(std::move(name));
    // With no colon left, the last entry has been handled and the loop ends.
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string_view value = env(variable);
    if (value.empty()) continue;
    if (auto name = language_name(value); !name.empty()) names.push_back(std::move(name));
    // Only the first non-empty variable is consulted, even when it names no language. For example,
    // with LC_ALL=C and LANG=de_DE nothing is added.
    break;
  }
  return names;
}

} // namespace ke::platform
