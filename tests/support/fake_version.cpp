/*
 * Lays out a launchable version under a data folder without fetching anything: an empty asset
 * index whose SHA-1 the version document records, the version document with its argument
 * templates, and the fake game jar copied both as the version's client jar and as its one library
 * at the path the document names. The index text is hashed from the same string that was written,
 * so the recorded sha1 matches the file.
 */
#include "support/fake_version.hpp"

#include "core/hash.hpp"
#include "core/json.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {

namespace fs = std::filesystem;

void install_fake_version(const fs::path &data_dir, const fs::path &fake_game_jar) {
  const std::string index = R"({"objects": {}})";
  write_text(data_dir / "assets" / "indexes" / "fake.json", index);
  const Json doc = {
      {"id", kFakeVersion},
      {"mainClass", "FakeGame"},
      {"assetIndex", {{"id", "fake"}, {"sha1", sha1_hex(index)}, {"url", ""}}},
      {"libraries",
       {{{"name", "ke.test:fake-game:1"},
         {"downloads", {{"artifact", {{"path", "ke/test/fake-game/1/fake-game-1.jar"}, {"url", ""}}}}}}}},
      {"arguments",
       {{"jvm", {"-cp", "${classpath}"}},
        {"game", {"--username", "${auth_player_name}", "--accessToken", "${auth_access_token}"}}}},
  };
  const fs::path version = data_dir / "versions" / kFakeVersion;
  write_text(version / (std::string(kFakeVersion) + ".json"), doc.dump());
  fs::copy_file(fake_game_jar, version / (std::string(kFakeVersion) + ".jar"));
  // std::filesystem::copy_file makes no parent folders, so the library's folder is created first;
  // like the client copy, it throws if the jar is already there.
  fs::create_directories(data_dir / "libraries" / "ke/test/fake-game/1");
  fs::copy_file(fake_game_jar, data_dir / "libraries" / "ke/test/fake-game/1/fake-game-1.jar");
}

} // namespace ke::test
