/*
 * Tests the strict JSON parser: it accepts exactly one value with only whitespace after it, treats
 * repeated keys according to the DuplicateKeys mode, keeps integer, unsigned and float numbers
 * apart, and caps nesting depth. It also pins the exact bytes that to_pretty and to_compact
 * produce.
 */
#include <gtest/gtest.h>

#include "core/json.hpp"

namespace ke {
namespace {

TEST(StrictJson, rejects_what_a_record_file_must_not_hold) {
  struct Case {
    const char *name;
    std::string text;
  };
  // A UTF-8 byte-order mark is refused rather than skipped, and anything other than whitespace
  // after the first value fails.
  const Case cases[] = {
      {"empty", ""},           {"whitespace only", " \n\t "},       {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"two values", "{} {}"}, {"trailing garbage", "{\"a\":1} x"}, {"unterminated", "{\"a\":"},
  };
  for (const auto &c : cases) EXPECT_FALSE(parse_json(c.text).has_value()) << c.name;
}

TEST(StrictJson, trailing_whitespace_is_fine) {
  auto v = parse_json("{\"a\": 1}  \r\n\t ");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ((*v)["a"], 1);
}

TEST(StrictJson, repeated_key_is_marked_or_last_wins) {
  const std::string text = R"({"a": 1, "b": {"x": [1, {"y": 2}]}, "a": {"deep": [3]}, "c": 4})";
  // Mark replaces a repeated key's value with a marker instead of choosing one, and nested values
  // and later keys are left intact.
  auto marked = parse_json(text, DuplicateKeys::Mark);
  ASSERT_TRUE(marked.has_value());
  EXPECT_TRUE(is_duplicate_marker((*marked)["a"]));
  EXPECT_EQ((*marked)["b"]["x"][1]["y"], 2);
  EXPECT_EQ((*marked)["c"], 4);

  // LastWins keeps the second 'a', here the object holding deep: [3].
  auto last = parse_json(text, DuplicateKeys::LastWins);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ((*last)["a"]["deep"][0], 3);
}

TEST(StrictJson, top_level_marking_lets_the_later_nested_value_win) {
  // MarkTopLevel marks only the repeated keys of the outermost object, while nested repeats such
  // as k and z take their last value.
  auto v = parse_json(R"({"a": 1, "m": {"k": 1, "k": 4, "n": {"z": 1, "z": 2}}, "a": 2})", DuplicateKeys::MarkTopLevel);
  ASSERT_TRUE(v.has_value());
  EXPECT_TRUE(is_duplicate_marker((*v)["a"]));
  EXPECT_EQ((*v)["m"]["k"], 4);
  EXPECT_EQ((*v)["m"]["n"]["z"], 2);
}

TEST(StrictJson, number_kinds_are_kept_apart) {
  // 1024.0 and 1e3 stay floats although they are integral, and the largest uint64 value must come
  // back exactly as a uint64.
  auto v = parse_json(R"({"f": 1024.0, "e": 1e3, "n": -1, "u": 18446744073709551615})");
  ASSERT_TRUE(v.has_value());
  EXPECT_TRUE((*v)["f"].is_number_float());
  EXPECT_TRUE((*v)["e"].is_number_float());
  EXPECT_TRUE((*v)["n"].is_number_integer());
  EXPECT_FALSE((*v)["n"].is_number_unsigned());
  EXPECT_EQ((*v)["u"].get<std::uint64_t>(), 18446744073709551615ull);
}

TEST(StrictJson, nesting_is_limited_while_parsing) {
  const auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  struct Case {
    std::size_t depth;
    bool ok;
  };
  // kMaxJsonDepth is the deepest nesting accepted, and one level more fails; 100000 levels must
  // also be refused during parsing.
  for (const Case c : {Case{kMaxJsonDepth, true}, Case{kMaxJsonDepth + 1, false}, Case{100'000, false}}) {
    EXPECT_EQ(parse_json(nested(c.depth, '[', ']')).has_value(), c.ok) << c.depth;
    std::string objects;
    // Each level opens an object with key a, so the text is depth openings, a single 1 and depth
    // closing braces, and it checks the ordered parser too.
    for (std::size_t i = 0; i < c.depth; ++i) objects += "{\"a\":";
    objects += "1" + std::string(c.depth, '}');
    EXPECT_EQ(parse_json_ordered(objects, DuplicateKeys::Mark).has_value(), c.ok) << c.depth;
  }
  // An explicit limit of 128 works the same way: 128 levels pass and 129 fail.
  EXPECT_FALSE(parse_json(nested(129, '[', ']'), DuplicateKeys::LastWins, 128).has_value());
  EXPECT_TRUE(parse_json(nested(128, '[', ']'), DuplicateKeys::LastWins, 128).has_value());
}

TEST(JsonLayout, pretty_and_compact_match_the_record_layout_byte_for_byte) {
  // OrderedJson keeps insertion order, and both layouts below must preserve it.
  OrderedJson v;
  v["language"] = "de";
  v["icon"] = "\xF0\x9F\x8E\xAE"; // an emoji stays UTF-8
  v["path"] = "a/b\\c\"\b\f\n\r\t\x01";
  v["empty"] = OrderedJson::array();
  v["colour"] = {1, 2, 3};
  v["none"] = nullptr;
  v["flag"] = true;
  EXPECT_EQ(to_pretty(v), "{\n"
                          "  \"language\": \"de\",\n"
                          "  \"icon\": \"\xF0\x9F\x8E\xAE\",\n"
                          "  \"path\": \"a/b\\\\c\\\"\\b\\f\\n\\r\\t\\u0001\",\n"
                          "  \"empty\": [],\n"
                          "  \"colour\": [\n"
                          "    1,\n"
                          "    2,\n"
                          "    3\n"
                          "  ],\n"
                          "  \"none\": null,\n"
                          "  \"flag\": true\n"
                          "}");
  EXPECT_EQ(to_compact(v),
            "{\"language\":\"de\",\"icon\":\"\xF0\x9F\x8E\xAE\",\"path\":\"a/b\\\\c\\\"\\b\\f\\n\\r\\t\\u0001\","
            "\"empty\":[],\"colour\":[1,2,3],\"none\":null,\"flag\":true}");
}

} // namespace
} // namespace ke
