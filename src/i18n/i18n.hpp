#pragma once
// Translations: every text the user reads is looked up here by key, on the
// interface thread and on job threads alike.
//
// The tables are built on first use from the built-in English and German documents
// and the files in the data folder's "lang" folder; afterwards only the current
// language changes.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ke {

// The key's text in the current language, else in English, else the key itself.
std::string tr(std::string_view key);

// tr(key) with "{0}", "{1}", ... replaced by the values in order. Each step works on
// the text left by the one before; tokens without a value stay as they are and
// surplus values are ignored.
std::string tr_with(std::string_view key, std::span<const std::string> values);
std::string tr_with(std::string_view key, std::initializer_list<std::string_view> values);

// Makes `code` the current language for every thread, whether or not a table
// exists for it (without one, lookups show English).
void set_language(std::string_view code);

// (code, display name) of every loaded table, sorted by code then name; the display
// name is the table's "_name" text, or the code when it has none.
std::vector<std::pair<std::string, std::string>> available_languages();

// "de" when the user's first preferred interface language is German, else "en".
std::string system_language();

} // namespace ke
