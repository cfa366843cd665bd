// The strict readers of the services' replies.
#include <gtest/gtest.h>

#include "auth/records.hpp"

namespace ke::test {
namespace {

// Keys other than the two tokens are skipped whatever their value type (number, array, object
// holding null), and key order does not matter.
TEST(AuthRecords, token_reply_keeps_the_two_tokens_and_skips_every_other_key) {
  auto token = parse_ms_token(R"({"token_type":"bearer","expires_in":3600,"scope":["a"],"ext":{"x":null},
                                  "access_token":"A","refresh_token":"R"})");
  ASSERT_TRUE(token) << token.error().to_string();
  EXPECT_EQ(token->access_token, "A");
  EXPECT_EQ(token->refresh_token, "R");
}

// Each message is the reader's text plus " at line L column C". For a missing field, the place is
// the object's closing brace: in {"access_token":"A"} the brace is the 20th character, hence
// column 20. A duplicate key is reported at the end of its second occurrence, here column 34.
TEST(AuthRecords, malformed_replies_fail_with_the_readers_message_and_its_place_in_the_body) {
  struct Case {
    const char *name;
    std::function<Result<bool>()> read;
    std::string expected;
  };
  // Turns a Result of any record type into Result<bool> while keeping its error, so readers of
  // different types fit one table.
  auto ok = [](auto r) { return r ? Result<bool>(true) : Result<bool>(std::unexpected(r.error())); };
  const Case cases[] = {
      {"token without refresh", [&] { return ok(parse_ms_token(R"({"access_token":"A"})")); },
       "missing field `refresh_token` at line 1 column 20"},
      {"token key twice",
       [&] { return ok(parse_ms_token(R"({"access_token":"A","access_token":"B","refresh_token":"R"})")); },
       "duplicate field `access_token` at line 1 column 34"},
      {"key differing in case", [&] { return ok(parse_ms_token(R"({"Access_Token":"A","refresh_token":"R"})")); },
       "missing field `access_token` at line 1 column 40"},
      {"null string", [&] { return ok(parse_ms_token(R"({"access_token":null,"refresh_token":"R"})")); },
       "invalid type: null, expected a string at line 1 column 20"},
      {"not an object", [&] { return ok(parse_ms_token(R"(["A","R"])")); },
       "invalid type: sequence, expected struct MsToken at line 1 column 9"},
      {"interval with a fraction",
       [&] {
         // "5.0" occupies columns 70–72. A number is placed at its last character, so the fraction
         // reports 72 while "-1" below reports 71.
         return ok(parse_device_code(
             R"({"device_code":"d","user_code":"u","verification_uri":"v","interval":5.0,"expires_in":9})"));
       },
       "invalid type: floating point `5.0`, expected u64 at line 1 column 72"},
      {"negative interval",
       [&] {
         return ok(parse_device_code(
             R"({"device_code":"d","user_code":"u","verification_uri":"v","interval":-1,"expires_in":9})"));
       },
       "invalid value: integer `-1`, expected u64 at line 1 column 71"},
      {"number at a line end",
       [&] {
         return ok(parse_device_code("{\"device_code\":\"d\",\"user_code\":\"u\",\"verification_uri\":\"v\",\n"
                                     " \"interval\":-1\n,\"expires_in\":9}"));
       },
       "invalid value: integer `-1`, expected u64 at line 2 column 14"},
      {"cape without url", [&] { return ok(parse_mc_profile(R"({"id":"i","name":"n","capes":[{"id":"c"}]})")); },
       "missing field `url` at line 1 column 40"},
      {"profile without name", [&] { return ok(parse_mc_profile(R"({"id":"i"})")); },
       "missing field `name` at line 1 column 10"},
      {"skins not a list", [&] { return ok(parse_mc_profile(R"({"id":"i","name":"n","skins":{}})")); },
       "invalid type: map, expected a sequence at line 1 column 31"},
      {"several lines", [&] { return ok(parse_ms_token("{\n  \"access_token\": \"A\"\n}")); },
       "missing field `refresh_token` at line 3 column 1"},
  };
  // Every case must fail, and the whole text, place included, must match exactly.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.read();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), c.expected);
  }
  // Bodies that are no JSON at all say where the reading stopped too.
  auto trailing = parse_ms_token(R"({"access_token":"A","refresh_token":"R"} x)");
  ASSERT_FALSE(trailing);
  EXPECT_TRUE(trailing.error().to_string().ends_with(" at line 1 column 42")) << trailing.error().to_string();
  auto marked = parse_ms_token("\xEF\xBB\xBF{}");
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error().to_string(), "invalid JSON: byte-order mark at line 1 column 1");
}

// Keys may come in any order, and the extra "message" key is ignored. DeviceCode's field order is
// device_code, user_code, verification_uri, interval, expires_in.
TEST(AuthRecords, device_code_reads_all_five_fields) {
  auto code = parse_device_code(
      R"({"user_code":"ABCD","device_code":"D","verification_uri":"https://www.microsoft.com/link",
          "expires_in":900,"interval":5,"message":"open the page"})");
  ASSERT_TRUE(code) << code.error().to_string();
  EXPECT_EQ(*code, (DeviceCode{"D", "ABCD", "https://www.microsoft.com/link", 5, 900}));
}

// Missing skins and capes become empty lists, and a missing state, variant or alias becomes an
// empty string. Unknown keys (profileActions, a skin's id, textureKey) are ignored.
TEST(AuthRecords, profile_fields_take_their_defaults_when_absent) {
  auto bare = parse_mc_profile(R"({"id":"069a","name":"Steve"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (McProfile{"069a", "Steve", {}, {}}));

  auto full = parse_mc_profile(R"({"id":"069a","name":"Steve","profileActions":{},
      "skins":[{"url":"https://t/s"},{"id":"x","state":"ACTIVE","url":"https://t/s2","variant":"SLIM","textureKey":"k"}],
      "capes":[{"id":"c1","url":"https://t/c","state":"ACTIVE","alias":"Migrator"},{"id":"c2","url":"https://t/c2"}]})");
  ASSERT_TRUE(full) << full.error().to_string();
  EXPECT_EQ(full->skins, (std::vector<Skin>{{"https://t/s", "", ""}, {"https://t/s2", "ACTIVE", "SLIM"}}));
  EXPECT_EQ(full->capes,
            (std::vector<Cape>{{"c1", "https://t/c", "ACTIVE", "Migrator"}, {"c2", "https://t/c2", "", ""}}));
}

} // namespace
} // namespace ke::test
