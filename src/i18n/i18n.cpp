/*
 * Keeps one process-wide Translations value behind a reader-writer lock. Lookups, tr_with and the
 * language list take the shared lock, and set_language takes the exclusive lock only to change the
 * current code. The first call to shared() builds the value; system_language reads no shared
 * state.
 */
#include "i18n/i18n.hpp"

#include <mutex>
#include <shared_mutex>

#include "config/paths.hpp"
#include "i18n/tables.hpp"
#include "platform/languages.hpp"

namespace ke {

namespace {

struct SharedTranslations {
  std::shared_mutex lock;
  i18n::Translations value;
};

// Built once on first use; threads arriving meanwhile wait for the building. Never
// destroyed, so job threads still running at exit can translate.
SharedTranslations &shared() {
  static SharedTranslations *state = [] {
    auto *s = new SharedTranslations;
    s->value = i18n::build_translations(i18n::builtin_documents(), data_path("lang"));
    return s;
  }();
  return *state;
}

} // namespace

std::string tr(std::string_view key) {
  auto &state = shared();
  std::shared_lock reading(state.lock);
  // The result is constructed before `reading` is destroyed, so the copy is made while the lock is
  // held.
  return i18n::translate(state.value, key);
}

std::string tr_with(std::string_view key, std::initializer_list<std::string_view> values) {
  // Translation happens first and filling second, so the tokens come from the translated text, not
  // from the key.
  return i18n::fill_placeholders(tr(key), std::span(values.begin(), values.size()));
}

std::string tr_with(std::string_view key, std::span<const std::string> values) {
  // These views point into the caller's strings and stay valid only for this call.
  std::vector<std::string_view> views(values.begin(), values.end());
  return i18n::fill_placeholders(tr(key), views);
}

void set_language(std::string_view code) {
  auto &state = shared();
  std::unique_lock writing(state.lock);
  state.value.current = std::string(code);
}

std::vector<std::pair<std::string, std::string>> available_languages() {
  auto &state = shared();
  std::shared_lock reading(state.lock);
  return i18n::language_list(state.value);
}

std::string system_language() {
  auto names = platform::preferred_ui_languages();
  // An empty preference list gives an empty name, which language_from_name maps to "en".
  return i18n::language_from_name(names.empty() ? std::string_view() : std::string_view(names.front()));
}

} // namespace ke
