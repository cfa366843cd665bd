/*
 * Checks SHA-1 and SHA-256 against the standard 'abc' test vectors and that streaming in pieces
 * matches one-shot hashing. Also covers hex digest comparison and Base64 and Base64url encoding.
 */
#include <gtest/gtest.h>

#include "core/hash.hpp"

namespace ke {
namespace {

TEST(Hash, known_digests) {
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha1 streaming;
  streaming.update("a");
  streaming.update("bc");
  EXPECT_EQ(streaming.finish_hex(), sha1_hex("abc"));
}

TEST(Hash, empty_expected_digest_never_matches) {
  // An empty expected digest is refused even against an empty actual one, and hex letter case does
  // not matter.
  EXPECT_FALSE(hex_digest_equal("", ""));
  EXPECT_TRUE(hex_digest_equal("A9993E", "a9993e"));
  EXPECT_FALSE(hex_digest_equal("a9993e", "a9993f"));
}

TEST(Base64, round_trips_and_rejects_malformed_text) {
  struct Case {
    std::string plain, encoded;
  };
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                        {std::string("\0\xff\xfe", 3), "AP/+"}};
  for (const auto &c : cases) {
    EXPECT_EQ(base64_encode(c.plain), c.encoded);
    EXPECT_EQ(base64_decode(c.encoded), c.plain);
  }
  // Refused: wrong padding length, a character outside the alphabet, data after padding, and
  // padding at the start.
  for (const char *bad : {"Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "=Zg="}) EXPECT_FALSE(base64_decode(bad)) << bad;
  // The URL-safe alphabet uses '-' and '_' in place of '+' and '/', and it drops the trailing
  // padding.
  EXPECT_EQ(base64url_encode(std::string("\xfb\xff", 2)), "-_8");
}

} // namespace
} // namespace ke
