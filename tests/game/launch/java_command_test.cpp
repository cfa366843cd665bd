/*
 * Tests the assembly of the Java command line that launches the game, along with its helpers for
 * placeholders, rule-filtered arguments and collector options. A fixture prepares a temporary data
 * folder from a version document: an asset index whose hash is written back into the document, a
 * client jar, and a crafted first native library. It then calls build_java_command with a fixed
 * profile, default settings and one account. The tests compare the resulting arguments, working
 * folder and side effects (the extracted natives folder and options.txt) against exact
 * expectations. The helpers are also checked on their own with small tables of cases.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <functional>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/hash.hpp"
#include "game/launch/java_command.hpp"
#include "plugins/plugins.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// On a read or parse failure, records a test failure and returns a null document, so the calling
// test fails on later checks instead of crashing here.
VersionJson load_document(const std::string &name) {
  auto text = read_file(fs::path(KE_SOURCE_DIR) / "tests/game/launch/data" / name);
  EXPECT_TRUE(text) << name;
  auto json = parse_json(text.value_or("null"));
  EXPECT_TRUE(json) << name;
  return json.value_or(Json());
}

// Builds a zip with libzip. Names ending in '/' become directory entries, and every other entry
// holds the given bytes.
void write_zip(const fs::path &path, const std::vector<std::pair<std::string, std::string>> &entries) {
  fs::create_directories(path.parent_path());
  int error = 0;
  zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto &[name, content] : entries) {
    if (name.ends_with('/')) {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // One extra byte keeps an empty entry from asking malloc for zero bytes.
    char *copy = static_cast<char *>(malloc(content.size() + 1));
    memcpy(copy, content.data(), content.size());
    // The last argument 1 hands the copy to libzip, which frees it once the archive is written.
    zip_source_t *source = zip_source_buffer(archive, copy, content.size(), 1);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  }
  // Entries are written to disk only when the archive closes, so a failing close means the file is
  // unusable.
  ASSERT_EQ(zip_close(archive), 0);
}

// A data folder in which a document can be launched: its asset index is in place
// and its client jar exists; the first native library holds a few entries.
struct LaunchFixture {
  // Owns the temporary home in which data_path and profile_game_dir resolve for the fixture's
  // lifetime.
  TempHome home;
  Profile profile;
  Settings settings = Settings::defaults("en");
  // Used for the username, uuid, access token and xuid that the expected game arguments carry.
  Account account{"Steve", "uuid-1", "token-1234567890", "refresh", "xuid-1", 0, false};
  PreparedLaunch prepared;
  // Path of the first native library, which the expected classpaths also list. Stays empty if the
  // document has none.
  fs::path native_jar;

  LaunchFixture(VersionJson doc, std::string version_id, std::string mc_version) {
    profile.id = "0123456789abcdef0123456789abcdef";
    profile.mc_version = std::move(mc_version);
    prepared.version_id = std::move(version_id);
    prepared.java_path = "/opt/java/bin/java";
    const std::string index = R"({"objects": {}})";
    // The index goes where the document's id points, and its SHA-1 replaces the document's, so the
    // check against the index passes.
    if (doc.contains("assetIndex")) {
      const std::string id = doc["assetIndex"].value("id", "legacy");
      write_text(data_path("assets") / "indexes" / (id + ".json"), index);
      doc["assetIndex"]["sha1"] = sha1_hex(index);
    }
    // The jar's contents do not matter. Only its presence is checked, as the missing-jar test
    // shows.
    if (auto client = client_jar_download(doc)) write_text(client->path, "client");
    for (const auto &library : library_downloads(doc)) {
      if (!library.native) continue;
      native_jar = library.path;
      // Mixed entries: META-INF files, a directory, libraries in nested folders, and a text file.
      // The extraction test expects only the two libraries, without their folders.
      write_zip(native_jar, {{"META-INF/MANIFEST.MF", "m"},
                             {"META-INF/x.so", "skipped"},
                             {"lib/", ""},
                             {"linux/x64/org/lwjgl/liblwjgl.so", "elf"},
                             {"win/x64/LWJGL.DLL", "dll"},
                             {"notes.txt", "t"}});
      // Only the first native library is replaced, and the rest are left as they are.
      break;
    }
    prepared.version_json = std::move(doc);
  }

  fs::path game_dir() { return profile_game_dir(profile.id); }
  fs::path natives() { return data_path("versions") / prepared.version_id / "natives"; }
  std::string client_jar() { return client_jar_download(prepared.version_json)->path.string(); }
  // Builds from the fixture's current state, so a test can change settings or the profile before
  // each call.
  Result<platform::ProcessSpec> build(const LogSink &log = {}) {
    return build_java_command(prepared, profile, settings, account, log);
  }
};

// The user JVM options that the expected lists place right after the heap sizes under the default
// settings.
std::vector<std::string> default_user_args() {
  return {"-XX:+UseG1GC", "-XX:+UnlockExperimentalVMOptions", "-XX:G1NewSizePercent=20", "-XX:MaxGCPauseMillis=50"};
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto &part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(JavaCommand, modern_document_gives_the_full_argument_list) {
  LaunchFixture f(load_document("1.20.1.json"), "1.20.1", "1.20.1");
  auto spec = f.build();
  ASSERT_TRUE(spec) << spec.error().to_string();
  const std::string natives = f.natives().string();
  // The native jar comes before the client jar, joined by ':'.
  const std::string classpath = f.native_jar.string() + ":" + f.client_jar();
  // The expected order is: heap sizes, user options, tuned G1 options, error file and log config,
  // native-path properties, launcher brand, classpath, main class, then game arguments, ending
  // with the default 1280x720 window.
  const std::vector<std::string> expected = concat({
      {"-Xms1024M", "-Xmx4096M"},
      default_user_args(),
      {"-XX:+ParallelRefProcEnabled", "-XX:G1MaxNewSizePercent=40", "-XX:G1HeapRegionSize=8M",
       "-XX:G1ReservePercent=20", "-XX:G1MixedGCCountTarget=4", "-XX:InitiatingHeapOccupancyPercent=15",
       "-XX:SurvivorRatio=32", "-XX:MaxTenuringThreshold=1", "-XX:+DisableExplicitGC"},
      {"-XX:ErrorFile=" + (data_path("crashlogs") / "native" / "hs_err_pid%p.log").string(),
       "-Dlog4j.configurationFile=" + (data_path("assets") / "log_configs" / "client-1.12.xml").string(),
       "-Djava.library.path=" + natives, "-Djna.tmpdir=" + natives,
       "-Dorg.lwjgl.system.SharedLibraryExtractPath=" + natives, "-Dio.netty.native.workdir=" + natives,
       "-Dminecraft.launcher.brand=Kelvane", "-Dminecraft.launcher.version=0.1.0", "-cp", classpath,
       "net.minecraft.client.main.Main"},
      {"--username",    "Steve",
       "--version",     "1.20.1",
       "--gameDir",     f.game_dir().string(),
       "--assetsDir",   data_path("assets").string(),
       "--assetIndex",  "5",
       "--uuid",        "uuid-1",
       "--accessToken", "token-1234567890",
       "--clientId",    "",
       "--xuid",        "xuid-1",
       "--userType",    "msa",
       "--versionType", "release",
       "--width",       "1280",
       "--height",      "720"},
  });
  EXPECT_EQ(spec->args, expected);
  EXPECT_EQ(spec->program, "/opt/java/bin/java");
  EXPECT_EQ(spec->working_dir, f.game_dir());
  EXPECT_TRUE(spec->capture_stdout && spec->capture_stderr);
}

// For the legacy document the expected lists have no collector options, the older log config, a
// heap dump name and a single native-path property. The classpath is only the client jar, and with
// fullscreen on, --fullscreen follows the window size.
TEST(JavaCommand, legacy_document_gets_heap_dump_path_library_path_classpath_and_window_size) {
  LaunchFixture f(load_document("1.8.9.json"), "1.8.9", "1.8.9");
  f.settings.fullscreen = true;
  auto spec = f.build();
  ASSERT_TRUE(spec) << spec.error().to_string();
  const std::vector<std::string> expected = concat({
      {"-Xms1024M", "-Xmx4096M"},
      default_user_args(), // Java 8: no collector set
      {"-XX:ErrorFile=" + (data_path("crashlogs") / "native" / "hs_err_pid%p.log").string(),
       "-Dlog4j.configurationFile=" + (data_path("assets") / "log_configs" / "client-1.7.xml").string(),
       "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump",
       "-Djava.library.path=" + f.natives().string(), "-cp", f.client_jar(), "net.minecraft.client.main.Main"},
      {"--username",       "Steve",
       "--version",        "1.8.9",
       "--gameDir",        f.game_dir().string(),
       "--assetsDir",      data_path("assets").string(),
       "--assetIndex",     "1.8",
       "--uuid",           "uuid-1",
       "--accessToken",    "token-1234567890",
       "--userProperties", "{}",
       "--userType",       "msa",
       "--width",          "1280",
       "--height",         "720",
       "--fullscreen"},
  });
  EXPECT_EQ(spec->args, expected);
}

TEST(JavaCommand, fabric_profile_launches_its_main_class_with_the_games_arguments) {
  // Merges the loader's document over the game's document it builds on, then launches under the
  // loader's id.
  auto merged = merge_version_json(load_document("fabric-loader-0.14.21-1.20.1.json"), load_document("1.20.1.json"));
  ASSERT_TRUE(merged);
  LaunchFixture f(*merged, "fabric-loader-0.14.21-1.20.1", "1.20.1");
  auto spec = f.build();
  ASSERT_TRUE(spec) << spec.error().to_string();
  const auto &args = spec->args;
  auto main = std::ranges::find(args, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  ASSERT_NE(main, args.end());
  // The loader's own JVM argument stays one argument, after the game's.
  EXPECT_EQ(*(main - 1), "-DFabricMcEmu= net.minecraft.client.main.Main ");
  EXPECT_EQ(*(main - 2), f.native_jar.string() + ":" + f.client_jar());
  // The game arguments follow the loader's main class and carry the loader's version id.
  EXPECT_EQ(std::vector<std::string>(main + 1, main + 5),
            (std::vector<std::string>{"--username", "Steve", "--version", "fabric-loader-0.14.21-1.20.1"}));
}

TEST(JavaCommand, natives_are_extracted_flat_and_the_folder_starts_empty) {
  LaunchFixture f(load_document("1.20.1.json"), "1.20.1", "1.20.1");
  // A file left from an earlier launch, which the build must remove.
  write_text(f.natives() / "stale.so", "old launch");
  ASSERT_TRUE(f.build());
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(f.natives())) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  // Only the two libraries survive, extracted without their folders and with the DLL's capitals
  // kept.
  EXPECT_EQ(names, (std::vector<std::string>{"LWJGL.DLL", "liblwjgl.so"}));
  EXPECT_EQ(read_text(f.natives() / "liblwjgl.so"), "elf");
}

// Extraction refuses the whole jar rather than writing either library.
TEST(JavaCommand, a_native_jar_whose_records_nest_is_skipped_whole) {
  // Each entry reads whole on its own; only its local headers show that one
  // record holds the other.
  LaunchFixture f(load_document("1.20.1.json"), "1.20.1", "1.20.1");
  write_text(f.native_jar, zip_nesting_in_extra_field(
                               {{"linux/x64/liba.so", "elf", 0, false}, {"linux/x64/libb.so", "elf", 0, false}}));
  ASSERT_TRUE(f.build());
  EXPECT_TRUE(fs::is_empty(f.natives()));
}

TEST(JavaCommand, missing_client_jar_and_missing_main_class_fail) {
  {
    LaunchFixture f(load_document("1.20.1.json"), "1.20.1", "1.20.1");
    fs::remove(f.client_jar());
    auto spec = f.build();
    ASSERT_FALSE(spec);
    // The message names the client jar path that the fixture just removed.
    EXPECT_EQ(spec.error().to_string(), "missing file " + f.client_jar());
  }
  {
    auto doc = load_document("1.20.1.json");
    // The fixture copies the document without its main class, so the failure comes from that
    // alone.
    doc.erase("mainClass");
    LaunchFixture f(doc, "1.20.1", "1.20.1");
    auto spec = f.build();
    ASSERT_FALSE(spec);
    EXPECT_EQ(spec.error().to_string(), "mainClass missing");
  }
}

// Each case builds a fresh fixture and checks the first two arguments and whether the tuned G1
// options were added.
TEST(JavaCommand, heap_and_collector_choices) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> ram_override;
    std::string java_path_override;
    std::vector<std::string> head;
    bool collector_set;
  };
  const Case cases[] = {
      {"override below the minimum", 2048, "", {"-Xms2048M", "-Xmx2048M"}, true},
      {"own Java", std::nullopt, " /usr/bin/java ", {"-Xms1024M", "-Xmx4096M"}, false},
  };
  for (const auto &c : cases) {
    LaunchFixture f(load_document("1.20.1.json"), "1.20.1", "1.20.1");
    f.profile.ram_override_mb = c.ram_override;
    // 1024 restores the defaults for the case without an override.
    f.settings.min_ram_mb = c.ram_override ? 4096 : 1024;
    f.settings.java_path_override = c.java_path_override;
    auto spec = f.build();
    ASSERT_TRUE(spec) << c.name;
    EXPECT_EQ(std::vector<std::string>(spec->args.begin(), spec->args.begin() + 2), c.head) << c.name;
    EXPECT_EQ(std::ranges::count(spec->args, "-XX:+DisableExplicitGC"), c.collector_set ? 1 : 0) << c.name;
  }
}

// The cases cover three rules. With the default options, the G1 options are added, plus compact
// object headers at Java 25. If the user names a collector, only the explicit-GC switch is added,
// and nothing at all if the user sets that switch too. Empty options at Java 16 add nothing.
TEST(TunedGcArgs, options_the_user_names_are_left_out) {
  struct Case {
    std::string java_args;
    long long major;
    std::vector<std::string> added;
  };
  const std::vector<std::string> g1_rest{
      "-XX:+ParallelRefProcEnabled", "-XX:G1MaxNewSizePercent=40", "-XX:G1HeapRegionSize=8M",
      "-XX:G1ReservePercent=20",     "-XX:G1MixedGCCountTarget=4", "-XX:InitiatingHeapOccupancyPercent=15",
      "-XX:SurvivorRatio=32",        "-XX:MaxTenuringThreshold=1", "-XX:+DisableExplicitGC"};
  const Case cases[] = {
      {std::string(kDefaultJavaArgs), 21, g1_rest},
      {std::string(kDefaultJavaArgs), 25, concat({{"-XX:+UseCompactObjectHeaders"}, g1_rest})},
      {"-XX:+UseZGC", 21, {"-XX:+DisableExplicitGC"}},
      {"-XX:+UseZGC -XX:-DisableExplicitGC", 21, {}},
      {"", 16, {}},
  };
  for (const auto &c : cases) EXPECT_EQ(tuned_gc_args(c.java_args, c.major), c.added) << c.java_args << c.major;
}

TEST(JavaCommand, ignore_list_names_the_client_jar_once) {
  Json doc = {{"id", "1.21"},
              {"mainClass", "M"},
              {"assetIndex", {{"id", "17"}}},
              {"arguments",
               {{"jvm", {"-DignoreList=a,b", "-DignoreList=x,1.21.jar", "-DignoreList="}}, {"game", Json::array()}}}};
  // The fixture's client jar for this document is 1.21.jar, the name appended below.
  LaunchFixture f(doc, "1.21", "1.21");
  auto spec = f.build();
  ASSERT_TRUE(spec) << spec.error().to_string();
  // The jar name is appended after a comma to each ignore list that lacks it.
  auto at = std::ranges::find(spec->args, "-DignoreList=a,b,1.21.jar");
  ASSERT_NE(at, spec->args.end());
  // A list that already names the jar stays unchanged, so the jar appears only once.
  EXPECT_EQ(*(at + 1), "-DignoreList=x,1.21.jar");
  // An empty list becomes a comma followed by the jar name.
  EXPECT_EQ(*(at + 2), "-DignoreList=,1.21.jar");
}

TEST(JavaCommand, graphics_back_end_is_written_to_options_and_passed_on) {
  const Json doc = {{"id", "26.3"}, {"mainClass", "M"}, {"assetIndex", {{"id", "26"}}}, {"minecraftArguments", ""}};
  struct Case {
    std::string name;
    GraphicsApi graphics;
    bool tamsor;
    std::optional<std::string> before;
    std::string after;
    std::vector<std::string> tail;
  };
  // The default window size always comes first. --graphicsBackend follows it only when a back end
  // is chosen or forced.
  const std::vector<std::string> window{"--width", "1280", "--height", "720"};
  const Case cases[] = {
      {"line replaced, others kept", GraphicsApi::Vulkan, false, "a:1\r\npreferredGraphicsBackend:\"opengl\"\r\nb:2",
       "a:1\npreferredGraphicsBackend:\"vulkan\"\nb:2\n", concat({window, {"--graphicsBackend", "vulkan"}})},
      {"absent file", GraphicsApi::OpenGl, false, std::nullopt, "preferredGraphicsBackend:\"opengl\"\n",
       concat({window, {"--graphicsBackend", "opengl"}})},
      {"companion forces vulkan", GraphicsApi::GameDefault, true, "x:1\n", "x:1\npreferredGraphicsBackend:\"vulkan\"\n",
       concat({window, {"--graphicsBackend", "vulkan"}})},
      {"game default untouched", GraphicsApi::GameDefault, false, "x:1\r\n", "x:1\r\n", window},
  };
  for (const auto &c : cases) {
    LaunchFixture f(doc, "26.3", "26.3");
    f.settings.graphics = c.graphics;
    f.profile.tamsor = c.tamsor;
    const fs::path options = f.game_dir() / "options.txt";
    if (c.before) write_text(options, *c.before);
    auto spec = f.build();
    ASSERT_TRUE(spec) << c.name;
    // Compares the last tail.size() arguments, for example the last six when a back end is passed.
    EXPECT_EQ(std::vector<std::string>(spec->args.end() - static_cast<long>(c.tail.size()), spec->args.end()), c.tail)
        << c.name;
    EXPECT_EQ(read_text(options), c.after) << c.name;
  }
}

TEST(JavaCommand, unreadable_options_file_is_left_alone_and_logged) {
  const Json doc = {{"id", "26.3"}, {"mainClass", "M"}, {"assetIndex", {{"id", "26"}}}};
  struct Case {
    std::string name;
    std::function<void(const fs::path &)> make;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path &p) { fs::create_directories(p); }},
      {"a link to itself", [](const fs::path &p) { fs::create_symlink(p.filename(), p); }},
  };
  for (const auto &c : cases) {
    LaunchFixture f(doc, "26.3", "26.3");
    const fs::path options = f.game_dir() / "options.txt";
    c.make(options);
    std::vector<std::string> log;
    auto spec = f.build([&](std::string line) { log.push_back(std::move(line)); });
    ASSERT_TRUE(spec) << c.name << ": " << spec.error().to_string();
    // Checks the link itself rather than its target, so the folder or self-loop must still be in
    // place and not replaced by a regular file.
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(options))) << c.name;
    ASSERT_EQ(log.size(), 1u) << c.name;
    // Exactly one launcher line explains why the file was kept, and the launch still goes ahead.
    EXPECT_TRUE(log[0].starts_with("[launcher] options.txt left unchanged: ")) << log[0];
    EXPECT_EQ(spec->args.back(), "vulkan") << c.name;
  }
}

TEST(JavaCommand, plugin_arguments_follow_logging_only_while_the_setting_is_on) {
  LaunchFixture f(load_document("1.20.1.json"), "1.20.1", "1.20.1");
  const fs::path mods = f.home.path() / "plugins";
  fs::create_directories(mods);
  // Loads a test plugin from a plugins folder inside the temporary home.
  fs::copy_file(KE_RECORDER_PLUGIN, mods / "recorder.so");
  scan_plugins_in(mods);
  auto with = f.build();
  f.settings.enable_native_mods = false;
  auto without = f.build();
  // Unloads before the asserts below, so a failing assert cannot leave the plugin loaded for later
  // tests.
  unload_plugins();
  ASSERT_TRUE(with && without);
  auto logging = std::ranges::find_if(with->args, [](const std::string &a) { return a.starts_with("-Dlog4j"); });
  ASSERT_NE(logging, with->args.end());
  EXPECT_EQ(*(logging + 1), "-Dkelvane.first=1");
  // A plugin argument that contains spaces stays one argument.
  EXPECT_EQ(*(logging + 2), "-Dkelvane.second=2 -Dsame.line=3");
  EXPECT_EQ(*(logging + 3), "-Djava.library.path=" + f.natives().string());
  // Turning native mods off removes exactly the plugin's two arguments.
  EXPECT_EQ(with->args.size(), without->args.size() + 2);
  EXPECT_EQ(std::ranges::count(without->args, "-Dkelvane.first=1"), 0);
}

TEST(Placeholders, substituted_in_table_order_and_unknown_keys_stay) {
  // Substitution walks the table in order, one pass per key. "${a}" becomes "${b}-x" on a's pass
  // and then "B-x" on b's pass.
  const PlaceholderTable table{{"a", "${b}-x"}, {"b", "B"}, {"c", "${a}"}};
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"${a}", "B-x"},
      {"${c}", "${a}"}, // a value that names an earlier key is not substituted again
      {"${unknown} ${b}${b}", "${unknown} BB"},
      {"${b", "${b"},
  };
  for (const auto &c : cases) EXPECT_EQ(substitute_placeholders(c.in, table), c.out) << c.in;
}

TEST(FlattenArguments, strings_and_allowed_values_in_order) {
  // Entries are chosen by rule: the custom-resolution feature is allowed, demo mode is not, and
  // the Linux OS rule matches where these tests run. Entries without rules are kept, and
  // non-string values are skipped, like the 5 in the array and the final 7.
  const Json args = Json::parse(R"([
    "a",
    {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}], "value": ["--w", 5, "--h"]},
    {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"},
    {"rules": [{"action": "allow", "os": {"name": "linux"}}], "value": "linux-only"},
    {"value": "no-rules"},
    7
  ])");
  EXPECT_EQ(flatten_arguments(&args), (std::vector<std::string>{"a", "--w", "--h", "linux-only", "no-rules"}));
  // A null pointer or a non-array value gives no arguments.
  EXPECT_TRUE(flatten_arguments(nullptr).empty());
  const Json not_array = "x";
  EXPECT_TRUE(flatten_arguments(&not_array).empty());
}

} // namespace
} // namespace ke::test
