// Lookups, placeholders and language files on a translation value built in the test.

#include <gtest/gtest.h>

#include <vector>

#include "i18n/tables.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

using i18n::BuiltinDocument;
using Languages = std::vector<std::pair<std::string, std::string>>;

// Two minimal built-in tables: only.en exists in English alone, so fallback can be seen, and
// nav.mods reads the same in both.
constexpr BuiltinDocument kSmallBuiltins[] = {
    {"en", R"({"_name": "English", "nav.play": "Play", "nav.mods": "Mods", "only.en": "only English"})"},
    {"de", R"({"_name": "Deutsch", "nav.play": "Spielen", "nav.mods": "Mods"})"},
};

// The default folder does not exist, so only the built-ins load unless a test passes a real
// language folder.
i18n::Translations small_tables(const std::filesystem::path &lang_dir = "/nonexistent-kelvane-lang") {
  return i18n::build_translations(kSmallBuiltins, lang_dir);
}

TEST(Translate, falls_back_to_english_then_to_the_key) {
  struct Case {
    std::string current, key, expected;
  };
  // Lookup falls back from the current table to English and then to the key itself. Codes and keys
  // compare byte for byte, so DE finds no table and NAV.PLAY finds no text.
  const Case cases[] = {
      {"de", "nav.play", "Spielen"},
      {"de", "only.en", "only English"},    // missing in German
      {"de", "no.such.key", "no.such.key"}, // in no table
      {"xx", "nav.play", "Play"},           // a code without a table shows English
      {"en", "", ""},
      {"DE", "nav.play", "Play"}, // codes compare byte for byte
      {"en", "NAV.PLAY", "NAV.PLAY"},
  };
  auto translations = small_tables();
  for (const auto &c : cases) {
    // current is a plain field here, set directly rather than through the process-wide language.
    translations.current = c.current;
    EXPECT_EQ(i18n::translate(translations, c.key), c.expected) << c.current << " " << c.key;
  }
}

// The German built-in holds a number value, so it is dropped whole; English still loads and,
// lacking _name, is listed under its code.
TEST(Translate, starts_in_english_and_skips_a_builtin_that_does_not_parse) {
  constexpr BuiltinDocument broken[] = {{"en", R"({"nav.play": "Play"})"}, {"de", R"({"nav.play": 1})"}};
  auto translations = i18n::build_translations(broken, "/nonexistent-kelvane-lang");
  EXPECT_EQ(translations.current, "en");
  EXPECT_EQ(i18n::language_list(translations), (Languages{{"en", "en"}}));
}

TEST(FillPlaceholders, replaces_tokens_in_order) {
  struct Case {
    std::string text;
    std::vector<std::string_view> values;
    std::string expected;
  };
  // Tokens are filled one index at a time, each replacing every occurrence. In the fifth case {0}
  // first becomes <{1}>, and then every {1}, the new one included, becomes B.
  const Case cases[] = {
      {"Installing {0} into {1}…", {"A", "B"}, "Installing A into B…"},
      {"{0} and {1}", {"A"}, "A and {1}"},                // too few values: token stays
      {"{0}", {"A", "B", "C"}, "A"},                      // extra values ignored
      {"{0} {0}{0}", {"x"}, "x xx"},                      // every occurrence
      {"{0} then {1}", {"<{1}>", "B"}, "<B> then B"},     // a value holding {1} is filled next
      {"{1}, {0}", {"first", "second"}, "second, first"}, // a language may reorder
      {"{{0}} {10} {0", {"v"}, "{v} {10} {0"},            // only whole tokens
      {"no tokens", {"v"}, "no tokens"},
      {"{0}", {}, "{0}"},
  };
  for (const auto &c : cases) EXPECT_EQ(i18n::fill_placeholders(c.text, c.values), c.expected) << c.text;
}

// A language file without _name is listed under its code, keys it lacks fall back to English, and
// the list stays ordered by code.
TEST(LanguageFiles, extra_language_covers_some_keys_and_english_the_rest) {
  TempDir lang;
  write_text(lang.path() / "fr.json", R"({"nav.play": "Jouer"})");
  auto translations = small_tables(lang.path());
  translations.current = "fr";
  EXPECT_EQ(i18n::translate(translations, "nav.play"), "Jouer");
  EXPECT_EQ(i18n::translate(translations, "nav.mods"), "Mods");
  EXPECT_EQ(i18n::language_list(translations), (Languages{{"de", "Deutsch"}, {"en", "English"}, {"fr", "fr"}}));
}

// A file named after a built-in code replaces only the keys it holds, _name included, and leaves
// the other languages untouched.
TEST(LanguageFiles, a_file_for_a_builtin_language_replaces_single_texts) {
  TempDir lang;
  write_text(lang.path() / "en.json", R"j({"nav.play": "Launch", "_name": "English (mine)"})j");
  auto translations = small_tables(lang.path());
  EXPECT_EQ(i18n::translate(translations, "nav.play"), "Launch");
  EXPECT_EQ(i18n::translate(translations, "nav.mods"), "Mods");
  translations.current = "de";
  EXPECT_EQ(i18n::translate(translations, "nav.play"), "Spielen");
  EXPECT_EQ(i18n::language_list(translations), (Languages{{"de", "Deutsch"}, {"en", "English (mine)"}}));
}

TEST(LanguageFiles, invalid_or_misnamed_files_are_skipped_and_the_others_load) {
  TempDir lang;
  struct Case {
    std::string name, content;
  };
  // Each of these files is skipped whole: one with a non-string value, content that is not a flat
  // JSON object of strings, a leading byte-order mark, or a name that is not a non-empty stem
  // followed by a lowercase .json.
  const Case ignored[] = {
      {"nl.json", R"({"nav.play": "Spelen", "count": 1})"}, // one number value
      {"it.json", "not json"},
      {"es.JSON", R"({"nav.play": "Jugar"})"}, // extension in capitals
      {"pt.txt", R"({"nav.play": "Jogar"})"},
      {".json", R"({"nav.play": "hidden"})"}, // only dot is the first character
      {"pl", R"({"nav.play": "Graj"})"},      // no extension
      {"sv.json", R"(["nav.play"])"},         // not an object
      {"da.json", R"({"nav": {"play": "Spil"}})"},
      {"fi.json", "\xEF\xBB\xBF{\"nav.play\": \"Pelaa\"}"}, // byte-order mark
  };
  for (const auto &c : ignored) write_text(lang.path() / c.name, c.content);
  // A folder is skipped even though its name ends in .json.
  std::filesystem::create_directories(lang.path() / "ko.json"); // a folder named like a file
  write_text(lang.path() / "fr.json", R"({"nav.play": "Jouer"})");

  auto translations = small_tables(lang.path());
  EXPECT_EQ(i18n::language_list(translations), (Languages{{"de", "Deutsch"}, {"en", "English"}, {"fr", "fr"}}));
  // The current language is still English, so the loaded French file does not change this lookup.
  EXPECT_EQ(i18n::translate(translations, "nav.play"), "Play");
}

// The code is everything before the last dot, so de.old is a language of its own beside de; a byte
// that is not valid UTF-8 becomes the three-byte replacement sequence.
TEST(LanguageFiles, code_is_the_stem_before_the_last_dot_with_invalid_bytes_replaced) {
  TempDir lang;
  write_text(lang.path() / "de.old.json", R"({"_name": "Old"})");
  write_text(lang.path() / "x\xFFy.json", R"({"_name": "Bytes"})");
  auto translations = small_tables(lang.path());
  EXPECT_EQ(i18n::language_list(translations),
            (Languages{{"de", "Deutsch"}, {"de.old", "Old"}, {"en", "English"}, {"x\xEF\xBF\xBDy", "Bytes"}}));
}

TEST(LanguageFiles, a_missing_folder_leaves_the_builtins) {
  auto translations = small_tables("/nonexistent-kelvane-lang");
  EXPECT_EQ(i18n::language_list(translations), (Languages{{"de", "Deutsch"}, {"en", "English"}}));
}

// The result is German only when the name starts with de in any letter case and then ends or goes
// on with a hyphen or underscore; dex, -de and the empty name give en.
TEST(LanguageFromName, only_german_and_english_are_told_apart) {
  struct Case {
    std::string name, expected;
  };
  const Case cases[] = {
      {"de-AT", "de"}, {"en-GB", "en"}, {"fr-FR", "en"}, {"", "en"},   {"DE-de", "de"},
      {"de", "de"},    {"de_CH", "de"}, {"dex", "en"},   {"en", "en"}, {"-de", "en"},
  };
  for (const auto &c : cases) EXPECT_EQ(i18n::language_from_name(c.name), c.expected) << c.name;
}

} // namespace
} // namespace ke::test
