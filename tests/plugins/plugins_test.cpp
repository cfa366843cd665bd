/*
 * Tests the plug-in loader with copies of prebuilt test libraries placed in a temporary
 * native_mods folder. scan_plugins_in or scan_plugins fills the list that list_plugins returns,
 * and loads enabled plug-ins only when asked to. Loaded plug-ins add JVM arguments and receive the
 * game start and exit hooks, which the test libraries write to the file named by
 * KE_TEST_PLUGIN_LOG. The fixture unloads all plug-ins after each test so that loaded libraries do
 * not carry into the next one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/plugins.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// A native_mods folder filled with copies of the test plug-ins under chosen names.
class PluginsTest : public ::testing::Test {
protected:
  fs::path mods() const { return dir_.path() / "native_mods"; }
  void put(const std::string &plugin, const std::string &as) {
    fs::create_directories(mods());
    // Copying under a chosen name lets one test library appear with different extensions and
    // disabled suffixes.
    fs::copy_file(fs::path(KE_TEST_PLUGINS) / (plugin + ".so"), mods() / as);
  }
  std::string hook_log() const { return fs::exists(log_path_) ? read_text(log_path_) : ""; }
  void TearDown() override { unload_plugins(); }

  TempDir dir_;
  fs::path log_path_ = dir_.path() / "hooks.log";
  ScopedEnv log_env_{"KE_TEST_PLUGIN_LOG", log_path_.string()};
};

const PluginInfo *find(const std::vector<PluginInfo> &list, const std::string &file) {
  auto it = std::ranges::find_if(list, [&](const PluginInfo &p) { return p.path.filename() == file; });
  return it == list.end() ? nullptr : &*it;
}

TEST_F(PluginsTest, files_are_listed_by_extension_and_disabled_ones_are_not_loaded) {
  put("bare", "tool.dll");
  put("bare", "tool.DLL");
  put("recorder", "rec.so.disabled");
  put("bare", "tool.disabled");
  put("nameless", "nameless.so");
  // Text saved under a .so name fails to load, so it shows up as a listed entry with an error
  // rather than being dropped.
  write_text(mods() / "broken.so", "not a library");
  scan_plugins_in(mods());
  const auto list = list_plugins();

  struct Case {
    std::string file;
    bool listed;
    std::string name;
    std::string version;
    bool enabled;
    bool has_error;
  };
  // Expected results: lower-case .dll, .so and .so.disabled files are listed, while tool.DLL and
  // tool.disabled are not, so 4 of the 6 files appear. A disabled or failing plug-in takes its
  // file stem as its name, while the loaded bare library reports Bare.
  const Case cases[] = {
      {"tool.dll", true, "Bare", "", true, false},        {"tool.DLL", false, "", "", false, false},
      {"rec.so.disabled", true, "rec", "", false, false}, {"tool.disabled", false, "", "", false, false},
      {"nameless.so", true, "nameless", "", true, true},  {"broken.so", true, "broken", "", true, true},
  };
  EXPECT_EQ(list.size(), 4u);
  for (const auto &c : cases) {
    const PluginInfo *info = find(list, c.file);
    ASSERT_EQ(info != nullptr, c.listed) << c.file;
    if (!info) continue;
    EXPECT_EQ(info->name, c.name) << c.file;
    EXPECT_EQ(info->version, c.version) << c.file;
    EXPECT_EQ(info->enabled, c.enabled) << c.file;
    EXPECT_EQ(info->error.has_value(), c.has_error) << c.file;
    EXPECT_TRUE(info->path.is_absolute()) << c.file;
  }
  EXPECT_EQ(find(list, "nameless.so")->error, "missing ke_plugin_name");
}

TEST_F(PluginsTest, extra_arguments_are_trimmed_lines_in_list_order_and_hooks_are_called) {
  put("recorder", "recorder.so");
  put("second", "second.so");
  put("bare", "bare.so");
  scan_plugins_in(mods());
  const auto list = list_plugins();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(find(list, "recorder.so")->version, "1.2.3");

  // Recorder's two arguments come from separate lines, and the second keeps its inner space, so
  // lines are trimmed but not split at spaces. The expected arguments follow the order
  // list_plugins returns, not the order the files were put.
  std::vector<std::string> expected;
  for (const auto &info : list) {
    if (info.name == "Recorder")
      expected.insert(expected.end(), {"-Dkelvane.first=1", "-Dkelvane.second=2 -Dsame.line=3"});
    if (info.name == "Second") expected.push_back("-Dsecond=1");
  }
  EXPECT_EQ(plugins_extra_jvm_args("1.21.4"), expected);

  plugins_on_game_start(4242);
  plugins_on_game_exit(-1);
  const std::string log = hook_log();
  // Each loaded plug-in must log start 4242 and exit -1. Recorder also logs a line when asked for
  // arguments.
  for (const char *line : {"Recorder 1.21.4 0\n", "Recorder start 4242\n", "Recorder exit -1\n", "Second start 4242\n",
                           "Second exit -1\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(PluginsTest, with_the_setting_off_plugins_are_listed_but_never_loaded) {
  put("recorder", "recorder.so");
  // With load false, plug-ins are listed by file stem without being opened, so there is no name,
  // no arguments and no hook.
  scan_plugins_in(mods(), /*load=*/false);
  const auto list = list_plugins();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "recorder");
  EXPECT_FALSE(list[0].error);
  EXPECT_TRUE(plugins_extra_jvm_args("1.21.4").empty());
  plugins_on_game_start(1);
  EXPECT_EQ(hook_log(), "");
}

// Whether the library at this path is mapped into the process.
bool mapped(const fs::path &library) {
  // /proc/self/maps lists every file mapped into the process, so a loaded library's absolute path
  // appears there.
  return read_text("/proc/self/maps").find(fs::absolute(library).string()) != std::string::npos;
}

TEST_F(PluginsTest, switching_the_setting_loads_and_unloads_the_plugins_at_once) {
  TempHome home;
  const fs::path library = home.path() / "native_mods" / "recorder.so";
  fs::create_directories(library.parent_path());
  fs::copy_file(fs::path(KE_TEST_PLUGINS) / "recorder.so", library);
  struct Step {
    bool setting;
    const char *name;
    const char *version;
  };
  // The off, on, off steps check that turning the setting off unmaps the library and restores the
  // file-stem name.
  for (const Step &step : {Step{false, "recorder", ""}, Step{true, "Recorder", "1.2.3"}, Step{false, "recorder", ""}}) {
    SCOPED_TRACE(step.setting);
    scan_plugins(step.setting);
    const auto list = list_plugins();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, step.name);
    EXPECT_EQ(list[0].version, step.version);
    EXPECT_EQ(list[0].loaded, step.setting);
    EXPECT_FALSE(list[0].error);
    EXPECT_EQ(mapped(library), step.setting);
    EXPECT_EQ(plugins_extra_jvm_args("1.21.4").size(), step.setting ? 2u : 0u);
  }
  // Switched off, a game that ends calls no hook.
  const std::string log = hook_log();
  plugins_on_game_exit(3);
  EXPECT_EQ(hook_log(), log);
}

TEST_F(PluginsTest, switching_a_plugin_off_and_on_renames_its_file) {
  put("recorder", "recorder.so");
  scan_plugins_in(mods());
  // Disabling appends .disabled to the file name. Enabling removes the suffix and loads the
  // plug-in again, so its name returns to Recorder.
  set_plugin_enabled(mods() / "recorder.so", false);
  EXPECT_TRUE(fs::exists(mods() / "recorder.so.disabled"));
  auto list = list_plugins();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0].enabled);
  EXPECT_TRUE(plugins_extra_jvm_args("x").empty());

  set_plugin_enabled(mods() / "recorder.so.disabled", true);
  EXPECT_TRUE(fs::exists(mods() / "recorder.so"));
  list = list_plugins();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].enabled);
  EXPECT_EQ(list[0].name, "Recorder");
}

TEST_F(PluginsTest, missing_folder_gives_an_empty_list) {
  put("bare", "bare.so");
  scan_plugins_in(mods());
  // The second scan replaces the list rather than adding to it, and an absent folder is not an
  // error.
  scan_plugins_in(dir_.path() / "absent");
  EXPECT_TRUE(list_plugins().empty());
}

} // namespace
} // namespace ke::test
