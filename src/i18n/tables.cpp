/*
 * Parses flat JSON string tables and builds the per-language map from the built-in documents, then
 * from the lang folder's files, and answers lookups over that map. Built-ins go in first, so a
 * "<code>.json" file adds to or overrides its code's table key by key rather than replacing it.
 * translate falls back from the current language to "en" and then to the key itself.
 * fill_placeholders, language_list and language_from_name work only on the values they are given.
 */
#include "i18n/tables.hpp"

#include <algorithm>

#include "core/files.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "embedded/lang_de.hpp"
#include "embedded/lang_en.hpp"

namespace ke::i18n {

namespace {

// The code of a language file: the stem of "<code>.json"; none for any other name.
// A name whose only dot is its first character has no extension.
std::optional<std::string> language_code_of(const std::string &file_name) {
  if (file_name == "..") return std::nullopt;
  const size_t dot = file_name.rfind('.');
  // A leading dot, as in ".json", would leave an empty code.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  // The whole extension must match exactly and in lower case: "de.JSON" and "de.json.bak" give
  // none.
  if (file_name.compare(dot + 1, std::string::npos, "json") != 0) return std::nullopt;
  // The stem becomes the code, for example "de.json" gives "de".
  return text::decode_utf8_lossy(std::string_view(file_name).substr(0, dot));
}

} // namespace

std::span<const BuiltinDocument> builtin_documents() {
  static const BuiltinDocument documents[] = {{"en", assets::lang_en()}, {"de", assets::lang_de()}};
  return documents;
}

std::optional<Table> parse_table(std::string_view document) {
  auto json = parse_json(document);
  if (!json || !json->is_object()) return std::nullopt;
  Table table;
  table.reserve(json->size());
  for (auto &[key, value] : json->items()) {
    // A single non-string member rejects the whole document, not just that key.
    if (!value.is_string()) return std::nullopt;
    table.insert_or_assign(key, value.get<std::string>());
  }
  return table;
}

void merge_language_files(Translations &translations, const std::filesystem::path &lang_dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(lang_dir, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // An error while advancing ends the scan, and the files merged so far stay merged.
    if (ec) break;
    auto code = language_code_of(it->path().filename().string());
    if (!code) continue;
    auto bytes = read_file(it->path());
    if (!bytes) continue;
    auto file_table = parse_table(*bytes);
    if (!file_table) continue;
    // operator[] creates an empty table when the code is new.
    Table &table = translations.tables[*code];
    // Keys the file lacks keep their built-in text.
    for (auto &[key, text] : *file_table) table.insert_or_assign(key, std::move(text));
  }
}

Translations build_translations(std::span<const BuiltinDocument> builtins, const std::filesystem::path &lang_dir) {
  Translations translations;
  for (const auto &builtin : builtins) {
    if (auto table = parse_table(builtin.document))
      translations.tables.insert_or_assign(std::string(builtin.code), std::move(*table));
  }
  merge_language_files(translations, lang_dir);
  translations.current = "en";
  return translations;
}

std::string translate(const Translations &translations, std::string_view key) {
  if (auto table = translations.tables.find(translations.current); table != translations.tables.end()) {
    if (auto text = table->second.find(key); text != table->second.end()) return text->second;
  }
  if (auto table = translations.tables.find(std::string_view("en")); table != translations.tables.end()) {
    if (auto text = table->second.find(key); text != table->second.end()) return text->second;
  }
  return std::string(key);
}

std::string fill_placeholders(std::string text, std::span<const std::string_view> values) {
  for (size_t i = 0; i < values.size(); ++i) {
    // Example: "{0} of {1}" with values {"3","5"} becomes "3 of {1}" after step 0 and "3 of 5"
    // after step 1. A value that itself contains "{1}" would be replaced in step 1.
    const std::string token = "{" + std::to_string(i) + "}";
    std::string filled;
    size_t from = 0;
    for (size_t at; (at = text.find(token, from)) != std::string::npos; from = at + token.size()) {
      filled.append(text, from, at - from);
      filled.append(values[i]);
    }
    // `from` stays 0 only when the token never occurs, because each match moves it past the token;
    // in that case the text is kept unchanged.
    if (from == 0) continue;
    filled.append(text, from, std::string::npos);
    text = std::move(filled);
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> language_list(const Translations &translations) {
  std::vector<std::pair<std::string, std::string>> languages;
  languages.reserve(translations.tables.size());
  for (const auto &[code, table] : translations.tables) {
    auto name = table.find(std::string_view("_name"));
    languages.emplace_back(code, name != table.end() ? name->second : code);
  }
  // Codes are map keys and therefore unique, so the order is in effect by code alone.
  std::sort(languages.begin(), languages.end());
  return languages;
}

std::string language_from_name(std::string_view name) {
  // Keeps the text before the first '-' or '_': "de_AT" gives "de". With no separator, find
  // returns npos and the whole name is kept.
  std::string language(name.substr(0, name.find_first_of("-_")));
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return language == "de" ? "de" : "en";
}

} // namespace ke::i18n
