#pragma once
// The words the game maker's documents use for the system the game runs on, in
// one place: rules, native classifiers and the Java runtime depend on them.

#include <string_view>

namespace ke {

struct GamePlatform {
  // "os"."name" of rules and the key of a library's "natives" map.
  std::string_view os_name;
  // Replaces "${arch}" in native classifiers; "64" on a 64-bit system, where rules
  // for the "x86" architecture never match.
  std::string_view arch_bits;
  // Platform key of the Java runtime index.
  std::string_view runtime_key;
  // The Java executable, relative to a runtime's folder.
  std::string_view java_executable;
};

inline constexpr GamePlatform kLinuxX64{"linux", "64", "linux", "bin/java"};
inline constexpr GamePlatform kWindowsX64{"windows", "64", "windows-x64", "bin/java.exe"};

// The platform this build runs on.
inline constexpr const GamePlatform &running_platform() { return kLinuxX64; }

} // namespace ke
