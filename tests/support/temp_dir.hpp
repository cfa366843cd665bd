#pragma once
// Temporary folders and environment overrides that undo themselves.

#include <filesystem>
#include <optional>
#include <string>

namespace ke::test {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

// Sets (or unsets, with nullopt) one environment variable for the scope.
class ScopedEnv {
public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh data folder: KELVANE_HOME points into a temporary folder for the scope.
class TempHome {
public:
  TempHome() : env_("KELVANE_HOME", dir_.path().string()) {}
  const std::filesystem::path &path() const { return dir_.path(); }

private:
  TempDir dir_;
  ScopedEnv env_;
};

void write_text(const std::filesystem::path &path, const std::string &text);
std::string read_text(const std::filesystem::path &path);

} // namespace ke::test
