// The process-wide translations and the system language.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

// The tables are built once per process, from whichever data folder is set at the
// first lookup; a fresh one keeps the user's own lang folder out of the test.
class Translations : public ::testing::Test {
protected:
  // The current language is process-wide, so each test puts English back to keep its choice from
  // leaking into the next test.
  void TearDown() override { set_language("en"); }
  TempHome home_;
};

// An unknown key comes back as itself, and a code with no table, such as xx, shows the English
// text.
TEST_F(Translations, lookups_follow_the_current_language) {
  set_language("en");
  EXPECT_EQ(tr("nav.settings"), "Settings");
  set_language("de");
  EXPECT_EQ(tr("nav.settings"), "Einstellungen");
  EXPECT_EQ(tr("no.such.key"), "no.such.key");
  set_language("xx");
  EXPECT_EQ(tr("nav.settings"), "Settings");
}

TEST_F(Translations, tr_with_fills_values_of_the_current_language) {
  set_language("en");
  EXPECT_EQ(tr_with("mods.installing", {"A", "B"}), "Installing A into B…");
  std::vector<std::string> values{"Mo", "7", "März", "2025"};
  set_language("de");
  EXPECT_EQ(tr_with("clips.date", values), "Mo, 7. März 2025");
  // With fewer values than tokens, the unfilled {1} stays in the text unchanged.
  EXPECT_EQ(tr_with("status.installing_loader", {"Fabric"}), "Fabric {1} wird installiert…");
}

// Languages are ordered by code, so de comes before en, each paired with its _name text.
TEST_F(Translations, builtins_are_listed_german_first) {
  auto languages = available_languages();
  ASSERT_GE(languages.size(), 2u);
  EXPECT_EQ(languages[0], (std::pair<std::string, std::string>{"de", "Deutsch"}));
  EXPECT_EQ(languages[1], (std::pair<std::string, std::string>{"en", "English"}));
}

// Thread 0 switches the language on every pass while all four threads translate; each result must
// be one of the two whole texts, never the key or anything else.
TEST_F(Translations, threads_translate_while_the_language_changes) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) {
        if (t == 0) set_language(i % 2 ? "de" : "en");
        auto text = tr("nav.settings");
        EXPECT_TRUE(text == "Settings" || text == "Einstellungen") << text;
      }
    });
  }
  for (auto &thread : threads) thread.join();
}

TEST(SystemLanguage, follows_the_first_preferred_language_of_the_session) {
  struct Case {
    std::optional<std::string> language, lc_all, lc_messages, lang;
    std::string expected;
  };
  // Precedence: the first LANGUAGE entry that names a language decides, and empty and C entries
  // are skipped. Otherwise LC_ALL decides, then LC_MESSAGES, then LANG, and empty values are
  // passed over. A German locale name in any letter case gives de; everything else, fr_FR and
  // C.UTF-8 included, gives en.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, "de_DE.UTF-8", "de"},
      {std::nullopt, std::nullopt, std::nullopt, "de_AT", "de"},
      {std::nullopt, std::nullopt, std::nullopt, "en_GB.UTF-8", "en"},
      {std::nullopt, std::nullopt, std::nullopt, "fr_FR.UTF-8", "en"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "en"},
      {std::nullopt, std::nullopt, std::nullopt, "C.UTF-8", "en"},
      {std::nullopt, std::nullopt, std::nullopt, "POSIX", "en"},
      {std::nullopt, std::nullopt, std::nullopt, "DE_de", "de"},
      {std::nullopt, std::nullopt, std::nullopt, "de_DE@euro", "de"},
      {std::nullopt, std::nullopt, "de_DE.UTF-8", "en_US.UTF-8", "de"},  // LC_MESSAGES over LANG
      {std::nullopt, "en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", "en"}, // LC_ALL over both
      {std::nullopt, "", "", "de_DE.UTF-8", "de"},                       // empty values do not count
      {"de:en", "en_US.UTF-8", std::nullopt, std::nullopt, "de"},        // LANGUAGE first
      {"fr:de", std::nullopt, std::nullopt, "de_DE.UTF-8", "en"},        // only the first counts
      {":C:de_CH", std::nullopt, std::nullopt, "en_US.UTF-8", "de"},     // empty and C entries name none
      {"", std::nullopt, std::nullopt, "de_DE.UTF-8", "de"},
  };
  // The four variables are set or cleared for one case at a time through ScopedEnv objects that
  // live only for that loop pass.
  for (const auto &c : cases) {
    ScopedEnv language("LANGUAGE", c.language), lc_all("LC_ALL", c.lc_all), lc_messages("LC_MESSAGES", c.lc_messages),
        lang("LANG", c.lang);
    EXPECT_EQ(system_language(), c.expected) << c.language.value_or("-") << " " << c.lc_all.value_or("-") << " "
                                             << c.lc_messages.value_or("-") << " " << c.lang.value_or("-");
  }
}

} // namespace
} // namespace ke::test
