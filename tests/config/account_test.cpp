/*
 * Tests for storing the signed-in account, each in its own data and config folders from
 * test::ConfigHome. save_account writes account.json with the two tokens sealed, and load_account
 * reads it back or returns nothing, which means signed out. The tests pin the file's mode, key
 * order and number format. They also cover reading old plain tokens, tokens sealed for another
 * user, damaged sealed tokens, signing out, and a save with no reachable config folder, which must
 * leave the previous file as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "config/config.hpp"
#include "home.hpp"

namespace ke {
namespace {

// Every field is set and live is true, so an equality check after a round trip covers all of them.
Account sample() {
  return Account{.name = "Steve",
                 .uuid = "069a79f444e94726a5befca90e38aaf5",
                 .access_token = "eyJ.access.token",
                 .refresh_token = "M.R3_refresh",
                 .xuid = "2535405290346734",
                 .expires_at = 1700000000,
                 .live = true};
}

TEST(AccountRecord, missing_file_is_signed_out) {
  test::ConfigHome home;
  EXPECT_FALSE(load_account().has_value());
}

TEST(AccountRecord, save_and_load_give_an_equal_account_with_tokens_protected) {
  test::ConfigHome home;
  Account a = sample();
  // The largest 64-bit value has to be written as a plain unsigned integer literal; the search
  // pins both that and the comma that follows it, since more keys come after expires_at.
  a.expires_at = 18446744073709551615ull;
  save_account(a);
  const auto path = home.file("account.json");
  const std::string text = test::read_text(path);
  // Neither token string may appear anywhere in the file text.
  EXPECT_EQ(text.find(a.access_token), std::string::npos);
  EXPECT_EQ(text.find(a.refresh_token), std::string::npos);
  EXPECT_NE(text.find("\"expires_at\": 18446744073709551615,"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(load_account(), a);
}

TEST(AccountRecord, plain_tokens_are_read_and_the_next_save_protects_them) {
  test::ConfigHome home;
  // Plain-string tokens, an unknown "extra" key and no "live" key, all of which load_account
  // accepts.
  test::write_text(home.file("account.json"), R"({"name": "Steve", "uuid": "u", "access_token": "plain-a",
    "refresh_token": "plain-r", "xuid": "", "expires_at": 5, "extra": [1]})");
  auto a = load_account();
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->access_token, "plain-a");
  EXPECT_EQ(a->refresh_token, "plain-r");
  // A missing live key reads as false.
  EXPECT_FALSE(a->live);

  save_account(a);
  auto json = parse_json_ordered(test::read_text(home.file("account.json")));
  ASSERT_TRUE(json.has_value());
  std::vector<std::string> keys;
  for (auto it = json->begin(); it != json->end(); ++it) keys.push_back(it.key());
  // Saving rewrites the record in this fixed order with live last and drops the unknown "extra"
  // key.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"name", "uuid", "access_token", "refresh_token", "xuid", "expires_at", "live"}));
  // After the save each token is an object holding a string under "protected".
  EXPECT_TRUE((*json)["access_token"]["protected"].is_string());
  EXPECT_TRUE((*json)["refresh_token"]["protected"].is_string());
  EXPECT_EQ((*json)["name"], "Steve");
  EXPECT_EQ((*json)["xuid"], "");
  EXPECT_EQ((*json)["expires_at"], 5);
  EXPECT_EQ(load_account(), a);
}

// The save sealed the tokens with the key for one config folder. Pointing XDG_CONFIG_HOME at an
// empty folder afterwards stands for another user, and the record then loads as signed out.
TEST(AccountRecord, tokens_of_another_user_sign_out) {
  test::ConfigHome home;
  save_account(sample());
  test::TempDir other;
  test::ScopedEnv config("XDG_CONFIG_HOME", other.path().string());
  EXPECT_FALSE(load_account().has_value());
}

TEST(AccountRecord, damaged_protected_token_signs_out) {
  // Each stored access_token form is damaged, and any one of them makes the whole record load as
  // signed out, not just that token.
  for (const char *stored :
       {R"({"protected": "not base64!"})", R"({"protected": "AAAA"})", R"({"protected": 1})", "[]"}) {
    SCOPED_TRACE(stored);
    test::ConfigHome home;
    test::write_text(
        home.file("account.json"),
        std::string(
            R"({"name": "n", "uuid": "u", "refresh_token": "r", "xuid": "x", "expires_at": 1, "access_token": )") +
            stored + "}");
    EXPECT_FALSE(load_account().has_value());
  }
}

TEST(AccountRecord, empty_tokens_are_stored_empty) {
  test::ConfigHome home;
  Account a = sample();
  a.access_token.clear();
  a.refresh_token.clear();
  save_account(a);
  // Empty tokens stay plain empty strings instead of sealed objects, and refresh_token directly
  // follows access_token with two-space indentation.
  EXPECT_NE(test::read_text(home.file("account.json")).find("\"access_token\": \"\",\n  \"refresh_token\": \"\","),
            std::string::npos);
  EXPECT_EQ(load_account(), a);
}

TEST(AccountRecord, signing_out_deletes_the_file) {
  test::ConfigHome home;
  save_account(sample());
  // Saving nullopt signs out by deleting the file.
  save_account(std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(home.file("account.json")));
  EXPECT_FALSE(load_account().has_value());
  save_account(std::nullopt); // already gone: nothing happens
}

TEST(AccountRecord, without_protection_the_previous_file_is_kept) {
  test::ConfigHome home;
  save_account(sample());
  const std::string before = test::read_text(home.file("account.json"));
  // With XDG_CONFIG_HOME unset and HOME pointing at a folder that cannot exist, no key can be
  // reached, so the new token is not written and the old file stays byte for byte.
  test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  test::ScopedEnv no_home("HOME", "/proc/nonexistent-home");
  Account other = sample();
  other.access_token = "new-token";
  save_account(other);
  EXPECT_EQ(test::read_text(home.file("account.json")), before);
}

TEST(AccountRecord, key_stays_out_of_the_data_folder) {
  test::ConfigHome home;
  save_account(sample());
  // account.json must be the only entry in the data folder; the key lives in the separate config
  // folder that ConfigHome sets.
  for (const auto &entry : std::filesystem::recursive_directory_iterator(home.path()))
    EXPECT_EQ(entry.path().filename(), "account.json") << entry.path();
}

} // namespace
} // namespace ke
