#pragma once
// The real documents copied into data/ and small helpers shared by this folder's tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/files.hpp"
#include "core/json.hpp"
#include "support/fake_mirror.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {

inline std::filesystem::path fixture_path(const std::string &name) {
  return std::filesystem::path(KE_SOURCE_DIR) / "tests/game/versions/data" / name;
}

inline std::string fixture_text(const std::string &name) {
  auto text = read_file(fixture_path(name));
  if (!text) ADD_FAILURE() << text.error().to_string();
  return text.value_or("");
}

inline Json fixture_json(const std::string &name) {
  auto value = parse_json(fixture_text(name));
  if (!value) ADD_FAILURE() << value.error().to_string();
  return value.value_or(Json());
}

inline Json json(const std::string &text) {
  auto value = parse_json(text);
  if (!value) ADD_FAILURE() << value.error().to_string() << " in " << text;
  return value.value_or(Json());
}

// A fresh data folder and the game maker's services on the loopback fake.
class OnFakeMirror : public ::testing::Test {
protected:
  TempHome home;
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  FakeMirror mirror{fake};
};

} // namespace ke::test
