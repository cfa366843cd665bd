#pragma once
// The translation tables as a plain value and the lookups on it. The process-wide
// state in i18n.cpp wraps one such value in its lock; tests build their own.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ke::i18n {

// Hashes std::string and std::string_view alike, so lookups by view copy nothing.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Key to text.
using Table = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

struct Translations {
  std::string current = "en";
  // Language code to table; codes and keys compare byte for byte.
  std::unordered_map<std::string, Table, TextHash, std::equal_to<>> tables;
};

struct BuiltinDocument {
  std::string_view code;
  std::string_view document;
};

// The two documents compiled into the program, "en" first, then "de".
std::span<const BuiltinDocument> builtin_documents();

// One flat JSON object whose members are all strings; anything else gives none.
std::optional<Table> parse_table(std::string_view document);

// The built-in documents (a row that does not parse is skipped), then the language
// files of `lang_dir` merged over them; `current` is "en".
Translations build_translations(std::span<const BuiltinDocument> builtins, const std::filesystem::path &lang_dir);

// Merges every "<code>.json" in `lang_dir` into the table of <code>, creating it when
// new. Unreadable or invalid files are skipped in silence.
void merge_language_files(Translations &translations, const std::filesystem::path &lang_dir);

// The key's text in the current language, else in "en", else the key.
std::string translate(const Translations &translations, std::string_view key);

// Replaces "{i}" by values[i] for i = 0, 1, ... in that order.
std::string fill_placeholders(std::string text, std::span<const std::string_view> values);

// (code, display name) pairs, sorted by code then by display name.
std::vector<std::pair<std::string, std::string>> language_list(const Translations &translations);

// "en" or "de" from a language name such as "de-AT" (empty gives "en").
std::string language_from_name(std::string_view name);

} // namespace ke::i18n
