/*
 * Assembles the Java command line that starts the game from a prepared version document, a
 * profile, the settings and an account. build_java_command extracts the natives, builds the class
 * path and fills a placeholder table. It then appends arguments in a fixed order: heap limits, the
 * user's Java words, the tuned collector set, the crash file, logging, plug-in arguments, the
 * document's own JVM and game arguments (or the legacy form), and the window and graphics options.
 * The main class comes last, followed by the game arguments. flatten_arguments and
 * substitute_placeholders turn the document's rule-guarded lists into plain strings, and
 * write_graphics_backend_option keeps options.txt in step with the chosen back end.
 */
#include "game/launch/java_command.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "plugins/plugins.hpp"
#include "recap/crash_reports.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

void replace_all(std::string &text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // expanded again and the loop always ends.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The document's "/javaVersion/majorVersion" when it is a non-negative integer.
std::optional<long long> java_major_version(const VersionJson &doc) {
  // Each level is checked before it is indexed, so a missing or non-object javaVersion gives
  // nothing.
  const Json *value =
      doc.contains("javaVersion") && doc["javaVersion"].is_object() && doc["javaVersion"].contains("majorVersion")
          ? &doc["javaVersion"]["majorVersion"]
          : nullptr;
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return static_cast<long long>(value->get<std::uint64_t>());
  // Negative, fractional or non-numeric values give nothing.
  if (value->is_number_integer() && value->get<long long>() >= 0) return value->get<long long>();
  return std::nullopt;
}

std::string string_member(const VersionJson &doc, const char *key, std::string fallback) {
  // The fallback is used when the key is absent or not a string.
  return doc.contains(key) && doc[key].is_string() ? doc[key].get<std::string>() : fallback;
}

const Json *pointer(const VersionJson &doc, const char *path) {
  const Json::json_pointer ptr(path);
  // path is a JSON pointer such as "/arguments/jvm"; an absent path gives null, which
  // flatten_arguments turns into no arguments.
  return doc.contains(ptr) ? &doc[ptr] : nullptr;
}

PlaceholderTable placeholder_table(const PreparedLaunch &prepared, const Settings &settings, const Account &account,
                                   const fs::path &game_dir, const std::string &index_id, const fs::path &natives_dir,
                                   const std::string &classpath) {
  // Keys are stored bare and wrapped as "${key}" during substitution; the access token goes into
  // both auth_access_token and auth_session.
  return {
      {"auth_player_name", account.name},
      {"version_name", prepared.version_id},
      {"game_directory", game_dir.string()},
      {"assets_root", data_path("assets").string()},
      {"game_assets", (game_dir / "resources").string()},
      {"assets_index_name", index_id},
      {"auth_uuid", account.uuid},
      {"auth_access_token", account.access_token},
      {"auth_session", "token:" + account.access_token + ":" + account.uuid},
      {"auth_xuid", account.xuid},
      {"clientid", settings.msa_client_id},
      {"user_type", "msa"},
      {"user_properties", "{}"},
      {"version_type", string_member(prepared.version_json, "type", "release")},
      {"resolution_width", std::to_string(settings.width)},
      {"resolution_height", std::to_string(settings.height)},
      {"natives_directory", natives_dir.string()},
      {"launcher_name", std::string(kLauncherName)},
      {"launcher_version", std::string(kLauncherVersion)},
      {"classpath", classpath},
      {"classpath_separator", std::string(kClasspathSeparator)},
      {"library_directory", data_path("libraries").string()},
  };
}

// "-DignoreList=" names the client jar too, so the game never loads it twice.
void add_client_to_ignore_list(std::vector<std::string> &jvm, const std::string &client_file) {
  constexpr std::string_view prefix = "-DignoreList=";
  for (auto &arg : jvm) {
    if (!arg.starts_with(prefix)) continue;
    bool listed = false;
    // rest is the comma-separated list after the prefix.
    std::string_view rest = std::string_view(arg).substr(prefix.size());
    for (std::size_t start = 0;;) {
      std::size_t comma = rest.find(',', start);
      // Pieces must equal the file name exactly: "-DignoreList=a.jar,b.jar" is left alone for
      // client "b.jar" and becomes "-DignoreList=a.jar,b.jar,c.jar" for "c.jar".
      if (rest.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start) == client_file)
        listed = true;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    // Every argument with the prefix is updated, not only the first.
    if (!listed) arg += "," + client_file;
  }
}

} // namespace

std::vector<std::string> flatten_arguments(const Json *arguments) {
  std::vector<std::string> out;
  // A missing or non-array list gives no arguments.
  if (!arguments || !arguments->is_array()) return out;
  // The only feature reported to the rules; rules that test any other feature are judged by
  // rules_allow without it.
  static const std::array<std::string, 1> features{"has_custom_resolution"};
  for (const auto &element : *arguments) {
    if (element.is_string()) {
      out.push_back(element.get<std::string>());
      continue;
    }
    if (!element.is_object()) continue;
    const Json *rules = element.contains("rules") ? &element["rules"] : nullptr;
    // An object element counts only when its rules allow it; an object without rules goes to
    // rules_allow with null.
    if (!rules_allow(rules, features)) continue;
    if (!element.contains("value")) continue;
    const Json &value = element["value"];
    if (value.is_string()) {
      out.push_back(value.get<std::string>());
    } else if (value.is_array()) {
      for (const auto &item : value)
        if (item.is_string()) out.push_back(item.get<std::string>());
    }
  }
  return out;
}

std::string substitute_placeholders(std::string argument, const PlaceholderTable &table) {
  // Keys are applied in table order, and placeholders not in the table stay as literal text.
  for (const auto &[key, value] : table) replace_all(argument, "${" + key + "}", value);
  return argument;
}

std::vector<std::string> tuned_gc_args(const std::string &java_args, long long major_version) {
  std::vector<std::string> out;
  // Below Java 17 nothing is added.
  if (major_version < 17) return out;
  // A plain substring test on the user's raw Java arguments, so any mention of a key, whether
  // switching it on or off, keeps the launcher's flag out.
  const auto present = [&](std::string_view key) { return java_args.find(key) != std::string::npos; };
  if (major_version > 24 && !present("CompactObjectHeaders")) out.emplace_back("-XX:+UseCompactObjectHeaders");
  const bool other_collector =
      present("UseZGC") || present("UseShenandoahGC") || present("UseParallelGC") || present("UseSerialGC");
  // The G1 set is added only when no other collector is named.
  if (!other_collector) {
    static constexpr std::pair<std::string_view, std::string_view> g1[] = {
        {"UseG1GC", "-XX:+UseG1GC"},
        {"ParallelRefProcEnabled", "-XX:+ParallelRefProcEnabled"},
        {"MaxGCPauseMillis", "-XX:MaxGCPauseMillis=40"},
        {"UnlockExperimentalVMOptions", "-XX:+UnlockExperimentalVMOptions"},
        {"G1NewSizePercent", "-XX:G1NewSizePercent=25"},
        {"G1MaxNewSizePercent", "-XX:G1MaxNewSizePercent=40"},
        {"G1HeapRegionSize", "-XX:G1HeapRegionSize=8M"},
        {"G1ReservePercent", "-XX:G1ReservePercent=20"},
        {"G1MixedGCCountTarget", "-XX:G1MixedGCCountTarget=4"},
        {"InitiatingHeapOccupancyPercent", "-XX:InitiatingHeapOccupancyPercent=15"},
        {"SurvivorRatio", "-XX:SurvivorRatio=32"},
        {"MaxTenuringThreshold", "-XX:MaxTenuringThreshold=1"},
    };
    // With java_args "-XX:MaxGCPauseMillis=50" on Java 21, this adds every G1 flag except
    // MaxGCPauseMillis, then DisableExplicitGC, and no compact headers.
    for (const auto &[key, arg] : g1)
      if (!present(key)) out.emplace_back(arg);
  }
  if (!present("ExplicitGC")) out.emplace_back("-XX:+DisableExplicitGC");
  return out;
}

Status write_graphics_backend_option(const fs::path &options_txt, std::string_view value, const LogSink &log) {
  constexpr std::string_view prefix = "preferredGraphicsBackend:";
  std::string text;
  std::error_code ec;
  const auto status = fs::status(options_txt, ec);
  // A missing file is not an error: it is then written with the back-end line alone.
  if (!fs::exists(status) && ec == std::errc::no_such_file_or_directory) ec.clear();
  // Any other status error, or an existing entry, takes the reading route.
  if (ec || fs::exists(status)) {
    // Rewriting a file we could not read would throw away the player's options.
    Result<std::string> read = fs::is_regular_file(status) ? read_file(options_txt) : fail("not a readable file");
    if (!read) {
      if (log) log("[launcher] options.txt left unchanged: " + read.error().to_string());
      // An unreadable or non-regular file is left as it is and the launch goes on.
      return {};
    }
    text = std::move(*read);
  }
  // The value is quoted, giving preferredGraphicsBackend:"vulkan".
  const std::string new_line = std::string(prefix) + "\"" + std::string(value) + "\"";
  std::string out;
  bool replaced = false;
  // Every line is written back ending in "\n", so CRLF becomes LF, and every line with the prefix
  // is replaced, duplicates included.
  for (std::string_view line : text::split_lines(text)) {
    if (line.starts_with(prefix)) {
      out += new_line;
      replaced = true;
    } else {
      out += line;
    }
    out += '\n';
  }
  // Appended when no line had the prefix, including the new-file case.
  if (!replaced) out += new_line + "\n";
  return with_context(write_file_atomic(options_txt, out), "cannot write " + options_txt.string());
}

Result<platform::ProcessSpec> build_java_command(const PreparedLaunch &prepared, const Profile &profile,
                                                 const Settings &settings, const Account &account, const LogSink &log) {
  const VersionJson &doc = prepared.version_json;
  const fs::path game_dir = profile_game_dir(profile.id);
  // The id is checked before it becomes a folder name under versions.
  if (!is_plain_name(prepared.version_id)) return fail("invalid version id " + prepared.version_id);
  const fs::path natives_dir = data_path("versions") / prepared.version_id / "natives";

  // 1. Natives, 2. class path.
  const std::vector<LibraryFile> libraries = library_downloads(doc);
  if (auto ok = extract_natives(libraries, natives_dir); !ok) return fail(ok.error());
  std::string classpath;
  const auto add_to_classpath = [&](const fs::path &path) {
    if (!classpath.empty()) classpath += kClasspathSeparator;
    classpath += path.string();
  };
  for (const auto &library : libraries) {
    std::error_code ec;
    // Class-path libraries missing on disk are skipped, while a missing client jar fails the
    // launch below.
    if (library.classpath && fs::exists(library.path, ec)) add_to_classpath(library.path);
  }
  auto client = client_jar_download(doc);
  if (!client) return fail(client.error());
  if (std::error_code ec; !fs::exists(client->path, ec)) return fail("missing file " + client->path.string());
  add_to_classpath(client->path);

  // 3. Asset index, 4. placeholders.
  auto assets = asset_downloads(doc);
  if (!assets) return fail(assets.error());
  // Built after the class path and asset index id, because both are placeholder values.
  const PlaceholderTable table =
      placeholder_table(prepared, settings, account, game_dir, assets->index_id, natives_dir, classpath);

  // 5. Heap, 6. the user's words.
  const std::uint32_t max_ram = profile.ram_override_mb.value_or(settings.max_ram_mb);
  // The minimum is clamped to the maximum: minimum 4096 with a 2048 override gives -Xms2048M
  // -Xmx2048M.
  const std::uint32_t min_ram = std::min(settings.min_ram_mb, max_ram);
  std::vector<std::string> jvm{"-Xms" + std::to_string(min_ram) + "M", "-Xmx" + std::to_string(max_ram) + "M"};
  // Split on Unicode white space with no quoting, so a value containing spaces becomes several
  // arguments.
  for (auto &word : text::split_unicode_space(settings.java_args)) jvm.push_back(std::move(word));

  // 7. Tuned collector set, only for the managed runtime.
  if (text::trim_unicode_space(settings.java_path_override).empty()) {
    // Only when the Java path override is empty or all white space, and the document names a major
    // version; the raw user argument string decides which flags to skip.
    if (auto major = java_major_version(doc))
      std::ranges::move(tuned_gc_args(settings.java_args, *major), std::back_inserter(jvm));
  }

  // 8. Crash file, 9. logging, 10. plug-ins.
  jvm.push_back(jvm_error_file_arg());
  if (auto logging = logging_config(doc)) {
    std::string arg = logging->argument;
    // ${path} becomes the local destination of the logging configuration download.
    replace_all(arg, "${path}", logging->download.dest.string());
    jvm.push_back(std::move(arg));
  }
  // Plug-in JVM arguments are added only when native mods are enabled.
  if (settings.enable_native_mods)
    std::ranges::move(plugins_extra_jvm_args(profile.mc_version), std::back_inserter(jvm));

  // 11. The document's own arguments.
  std::vector<std::string> game;
  if (doc.contains("arguments")) {
    // The document's JVM arguments follow the launcher's and the user's own.
    for (auto &arg : flatten_arguments(pointer(doc, "/arguments/jvm")))
      jvm.push_back(substitute_placeholders(std::move(arg), table));
    const std::string client_file = client->path.filename().string();
    // Runs after the document's JVM arguments because the ignore-list argument comes from them; an
    // empty file name leaves it alone.
    if (!client_file.empty()) add_client_to_ignore_list(jvm, client_file);
    for (auto &arg : flatten_arguments(pointer(doc, "/arguments/game")))
      game.push_back(substitute_placeholders(std::move(arg), table));
  } else {
    // Legacy documents have no JVM list, so the library path and class path are passed directly.
    jvm.push_back(std::string(kLegacyHeapDumpArg));
    jvm.push_back("-Djava.library.path=" + natives_dir.string());
    jvm.push_back("-cp");
    jvm.push_back(classpath);
    for (auto &word : text::split_unicode_space(string_member(doc, "minecraftArguments", "")))
      game.push_back(substitute_placeholders(std::move(word), table));
    // Legacy games always get the window size.
    game.insert(game.end(), {"--width", std::to_string(settings.width), "--height", std::to_string(settings.height)});
  }

  // 12. Window, 13. graphics back end.
  if (settings.fullscreen) game.emplace_back("--fullscreen");
  if (has_graphics_backend_option(profile.mc_version)) {
    std::optional<std::string_view> backend;
    // Tamsor profiles always use vulkan, whatever the graphics setting; any setting other than
    // Vulkan or OpenGl adds no back end.
    if (profile.tamsor || settings.graphics == GraphicsApi::Vulkan)
      backend = "vulkan";
    else if (settings.graphics == GraphicsApi::OpenGl)
      backend = "opengl";
    if (backend) {
      // options.txt is updated before the flag is added, and a write failure stops the launch.
      if (auto ok = write_graphics_backend_option(game_dir / "options.txt", *backend, log); !ok)
        return fail(ok.error());
      game.emplace_back("--graphicsBackend");
      game.emplace_back(*backend);
    }
  }

  // 14. Main class, 15. the process.
  if (!doc.contains("mainClass") || !doc["mainClass"].is_string()) return fail("mainClass missing");
  // Final order: JVM arguments, main class, then game arguments; the program itself is not part of
  // args.
  platform::ProcessSpec spec;
  spec.program = prepared.java_path;
  spec.args = std::move(jvm);
  spec.args.push_back(doc["mainClass"].get<std::string>());
  std::ranges::move(game, std::back_inserter(spec.args));
  spec.working_dir = game_dir;
  // Both output streams are captured so they can be read as log lines.
  spec.capture_stdout = true;
  spec.capture_stderr = true;
  return spec;
}

} // namespace ke
