/*
 * Checks that random_bytes returns the asked length, zero included, and that random_uuid_hex gives
 * 32 lowercase hex digits with the version 4 and variant bits set.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/random.hpp"

namespace ke::platform {
namespace {

TEST(Random, bytes_of_the_asked_length_that_differ) {
  EXPECT_EQ(random_bytes(0)->size(), 0u);
  EXPECT_EQ(random_bytes(1000)->size(), 1000u);
  EXPECT_NE(*random_bytes(32), *random_bytes(32));
}

TEST(Random, uuids_carry_the_version_and_variant) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto id = random_uuid_hex();
    ASSERT_TRUE(id.has_value());
    ASSERT_EQ(id->size(), 32u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ((*id)[12], '4');
    // Index 16 holds the variant nibble, whose top bits 10 allow only 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find((*id)[16]), std::string::npos);
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

} // namespace
} // namespace ke::platform
