#pragma once
// A small installed game version "fake-1" for launch tests: its document, its
// client and its one library are the fake game's jar (main class FakeGame), with
// an empty asset index "fake". Nothing is fetched to launch it.

#include <filesystem>

namespace ke::test {

inline constexpr const char *kFakeVersion = "fake-1";

// Writes the version below `data_dir` (the launcher's data folder).
void install_fake_version(const std::filesystem::path &data_dir, const std::filesystem::path &fake_game_jar);

} // namespace ke::test
