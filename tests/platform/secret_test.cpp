/*
 * Tests protect_data and unprotect_data, which seal bytes with a per-user key and open them again.
 * The User fixture moves the config and runtime folders into a temporary folder and unsets the
 * session bus address, so the key is kept in a file under the config folder. The tests check that
 * file's permissions and reuse, that altered or foreign bytes fail, and that an unreachable bus
 * falls back to the file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/secret.hpp"
#include "support/temp_dir.hpp"

namespace ke::platform {
namespace {

namespace fs = std::filesystem;

// A user of our own: configuration folder in a temporary folder and no session bus.
struct User {
  test::TempDir dir;
  // Members are built in declaration order, so dir exists before its path is used here.
  test::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  test::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir.path() / "run").string()};
  fs::path key_file() const { return dir.path() / "config" / "kelvane" / "secret.key"; }
};

unsigned mode_of(const fs::path &path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Keeps only the permission bits. If stat fails, st stays zeroed and the mode reads 0.
  return st.st_mode & 0777;
}

TEST(Secret, sealed_bytes_open_again_for_the_same_user) {
  User user;
  for (std::string plain :
       {std::string("token"), std::string(1, '\0'), std::string(5000, 'x'), std::string("\xF0\x9F\x94\x91")}) {
    auto sealed = protect_data(plain);
    ASSERT_TRUE(sealed.has_value());
    // Plain texts longer than 3 bytes must not appear in the sealed bytes. For the single NUL
    // byte, which could occur by chance, a fixed 5-byte pattern is searched for instead.
    EXPECT_EQ(sealed->find(plain.size() > 3 ? plain : std::string("\x01\x02\x03\x04\x05")), std::string::npos);
    EXPECT_EQ(unprotect_data(*sealed), plain);
  }
  // A fresh nonce each time: the same secret never seals to the same bytes.
  EXPECT_NE(*protect_data("same"), *protect_data("same"));
}

TEST(Secret, key_file_is_private_and_made_once) {
  User user;
  ASSERT_TRUE(protect_data("a").has_value());
  ASSERT_TRUE(fs::exists(user.key_file()));
  EXPECT_EQ(mode_of(user.key_file()), 0600u);
  EXPECT_EQ(mode_of(user.key_file().parent_path()), 0700u);
  EXPECT_EQ(fs::file_size(user.key_file()), 32u);
  const std::string key = test::read_text(user.key_file());
  ASSERT_TRUE(protect_data("b").has_value());
  EXPECT_EQ(test::read_text(user.key_file()), key);
}

TEST(Secret, other_user_altered_or_malformed_bytes_do_not_open) {
  std::string sealed;
  {
    User first;
    sealed = *protect_data("secret");
    std::string altered = sealed;
    // Flipping one bit in the middle must make opening fail. The empty string and a 20-byte prefix
    // cover malformed input.
    altered[altered.size() / 2] ^= 1;
    EXPECT_FALSE(unprotect_data(altered).has_value());
    EXPECT_FALSE(unprotect_data("").has_value());
    EXPECT_FALSE(unprotect_data(sealed.substr(0, 20)).has_value());
  }
  // A second User gets a new temporary config folder and therefore a new key, which cannot open
  // the first user's bytes.
  User second;
  EXPECT_FALSE(unprotect_data(sealed).has_value());
}

TEST(Secret, without_a_session_bus_the_key_file_is_used) {
  User user;
  test::ScopedEnv display("DISPLAY", ":99"); // no bus may be started for this display
  ASSERT_TRUE(protect_data("quick").has_value());
  EXPECT_TRUE(fs::exists(user.key_file()));
}

TEST(Secret, unreachable_session_bus_falls_back_to_the_key_file) {
  User user;
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (user.dir.path() / "no-bus").string());
  auto sealed = protect_data("via file");
  ASSERT_TRUE(sealed.has_value());
  EXPECT_TRUE(fs::exists(user.key_file()));
  EXPECT_EQ(unprotect_data(*sealed), "via file");
}

TEST(Secret, no_config_folder_no_protection) {
  test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  test::ScopedEnv home("HOME", "/proc/nonexistent-home");
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_FALSE(protect_data("x").has_value());
}

} // namespace
} // namespace ke::platform
