#pragma once
// One loaded shared library (dlopen), unloaded when the owner goes away.

#include <filesystem>
#include <memory>
#include <string>

#include "core/error.hpp"

namespace ke {

class NativeLibrary {
public:
  ~NativeLibrary();
  NativeLibrary(const NativeLibrary &) = delete;
  NativeLibrary &operator=(const NativeLibrary &) = delete;

  // Loads by absolute path only, so no search path can substitute another file.
  // The error is the loader's own message.
  static Result<std::unique_ptr<NativeLibrary>> open(const std::filesystem::path &path);

  // The address of an exported symbol, or null.
  void *symbol(const char *name) const;

private:
  explicit NativeLibrary(void *handle) : handle_(handle) {}
  void *handle_;
};

} // namespace ke
