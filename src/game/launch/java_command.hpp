#pragma once
// The complete command that starts the game: natives extracted, class path,
// placeholders filled, JVM arguments (heap, the user's, a tuned collector set,
// crash file, logging, plug-ins), game arguments, window and graphics back end.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/account.hpp"
#include "config/profile.hpp"
#include "config/settings.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "game/launch/game_process.hpp"
#include "game/versions/versions.hpp"
#include "platform/process.hpp"

namespace ke {

// What the preparation hands to the command builder.
struct PreparedLaunch {
  // The loader's installed version id, or the game version for Vanilla.
  std::string version_id;
  // The Java executable: the trimmed override, else the managed runtime's bin/java.
  std::filesystem::path java_path;
  // The merged document of version_id.
  VersionJson version_json;
};

// (key, value) pairs applied in order; a key stands as "${key}" in arguments.
using PlaceholderTable = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kClasspathSeparator = ":";
inline constexpr std::string_view kLauncherName = "Kelvane";
inline constexpr std::string_view kLauncherVersion = "0.1.0";
// The heap-dump name that documents of the legacy form are started with; any JVM
// takes the option.
inline constexpr std::string_view kLegacyHeapDumpArg =
    "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump";

// The strings of a document's argument list; objects count when their rules allow
// them with the feature "has_custom_resolution". Null or not an array: empty.
std::vector<std::string> flatten_arguments(const Json *arguments);

std::string substitute_placeholders(std::string argument, const PlaceholderTable &table);

// The collector set added for the managed runtime of Java 17 and later, leaving
// out every option the user's own arguments already name.
std::vector<std::string> tuned_gc_args(const std::string &java_args, long long major_version);

// Replaces (or appends) the preferredGraphicsBackend line of options.txt with
// `value`, atomically. A missing file counts as empty; a file that exists but
// cannot be read is left alone and `log` gets a "[launcher] " line.
Status write_graphics_backend_option(const std::filesystem::path &options_txt, std::string_view value,
                                     const LogSink &log);

// Empties the natives folder and fills it from the native jars of `libraries`.
Status extract_natives(const std::vector<LibraryFile> &libraries, const std::filesystem::path &natives_dir);

// The process that starts the game; the launch adds its extra game arguments and
// environment afterwards. `log` receives "[launcher] " lines.
Result<platform::ProcessSpec> build_java_command(const PreparedLaunch &prepared, const Profile &profile,
                                                 const Settings &settings, const Account &account,
                                                 const LogSink &log = {});

} // namespace ke
