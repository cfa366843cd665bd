// Both built-in tables carry exactly the agreed key set, with the same placeholders.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "i18n/tables.hpp"

namespace ke::test {
namespace {

// Keys by family, as agreed for the built-in tables ("month.1-12" expands).
constexpr const char *kFamilies[] = {
    "app: tagline",
    "nav: play profiles mods settings menu recap crashes clips",
    "account: login logout not_logged_in microsoft switch wardrobe",
    "ads: label disable_hint 1 2 3 4 corner",
    "login: title instructions copy waiting",
    "play: no_profiles play running show_log switch_profile your_profiles cancel stop stop_hint",
    "graphics: game_default opengl_fallback",
    "skin: title login_required current new choose classic slim upload uploading uploaded invalid refresh unreadable",
    "cape: official none_owned hide changing custom custom_hint no_custom add_custom invalid delete delete_confirm "
    "applied custom_applied select_failed deploy_failed",
    "profiles: new install_modpack installed modpacks select_hint name version loader loader_version "
    "loader_unsupported latest loading_or_unsupported snapshots ram ram_custom modpack add_mods open_folder delete "
    "delete_confirm mods no_mods vanilla_no_mods create create_add_mods edit picture change_picture remove_picture "
    "picture_invalid icon_hint add_content no_content shader_hint client_mods client_mods_yes client_mods_no "
    "client_mods_use client_mods_hint client_mods_unsupported client_mods_variant client_mods_choose loader_locked "
    "loader_final version_loader_unsupported",
    "common: delete cancel",
    "mods: kind_mods kind_modpacks target no_target open_profile search search_hint show_popular versions "
    "hide_versions install installed install_pack add_to add_to_profile new_profile pick_target_first no_compatible "
    "no_version_for installing installing_pack pack_installed any back by categories clear_filters col_date col_game "
    "col_loaders col_version filter_loader filter_version loading_versions no_gallery no_results only_compatible "
    "results search_hint_packs tab_description tab_gallery tab_versions title website kind_shaders "
    "kind_resourcepacks kind_datapacks search_hint_shaders search_hint_resourcepacks search_hint_datapacks world "
    "no_worlds pick_world reload_ingame reload_ingame_hint reload_sent reload_failed no_versions",
    "settings: general language language_hint ads ads_show close_on_launch appearance color_accent color_background "
    "color_panel color_text dark_widgets game graphics graphics_hint vulkanmod ram ram_min ram_max resolution "
    "fullscreen java_path java_auto java_args accounts client_id client_id_hint cf_key cf_key_hint native_mods "
    "native_enable native_warning native_none native_not_loaded native_folder native_reload data_folder subtitle "
    "ui_renderer "
    "ui_renderer_gl tamsor tamsor_desc tamsor_create tamsor_open tamsor_included tamsor_client tamsor_ingame "
    "tamsor_created",
    "theme: crimson ocean creeper light violet",
    "status: login logged_in preparing resolving java installing_loader running_installer installer_gui libraries "
    "assets vulkanmod game_started mod_installed login_cancelled login_popup tamsor cancelling launch_cancelled "
    "relaunching",
    "error: no_client_id session_expired no_game login_first loader_unsupported no_cf_key cf_no_download "
    "game_crashed popup_unavailable",
    "sort: downloads follows label newest relevance updated",
    "time: days months today years yesterday",
    "wardrobe: add apply capes drag_hint model save_current save_current_hint skins title delete delete_confirm "
    "refresh_failed delete_failed save_failed",
    "recap: title subtitle monthly yearly thousands decimal hm m vs_prev empty empty_hint playtime playtime_facts "
    "distance earth times percent_of next mob_kills per_hour player_kills kd deaths per_death no_deaths servers "
    "worlds placed favourite top_servers top_slot slot_fact top_blocks no_blocks cmp.football cmp.marathon "
    "cmp.constance cmp.luxembourg cmp.netherlands cmp.switzerland cmp.austria cmp.germany cmp.rhine cmp.usa "
    "cmp.wall cmp.earth cmp.moon mode.walk mode.sprint mode.crouch mode.swim mode.aviate mode.fly mode.boat "
    "mode.horse mode.minecart mode.climb mode.walk_on_water mode.walk_under_water mode.pig mode.strider "
    "mode.happy_ghast mode.nautilus month.1-12",
    "autofix: button button_hint running identifying checking dependencies vanilla report_title summary updated "
    "deps_added disabled duplicates unknown errors ok backup_hint dependency_missing",
    "import: title button_hint hint from_file from_file_hint pack_files rescan filter copy_worlds autofix "
    "autofix_hint scanning none_found auto auto_detect mods import importing done manual unknown_file manual_unnamed",
    "crashes: title subtitle open_folder refresh delete_all none code copy copied show_file delete",
    "clips: title subtitle refresh open_folder none pick show_file delete delete_confirm deleted delete_failed prev "
    "next frame_back frame_fwd deleted_profile days months date time layers audio volume no_audio_device cut "
    "cut_start cut_end cut_hint cut_reset export export_hint export_done export_failed",
};

// Number of distinct placeholders "{0}".."{n-1}"; every other key has none.
const std::map<std::string, int> kPlaceholders = {
    {"cape.delete_confirm", 1},
    {"profiles.loader_unsupported", 2},
    {"profiles.delete_confirm", 1},
    {"mods.add_to", 1},
    {"mods.no_version_for", 2},
    {"mods.installing", 2},
    {"mods.installing_pack", 1},
    {"mods.pack_installed", 1},
    {"status.logged_in", 1},
    {"status.preparing", 1},
    {"status.resolving", 1},
    {"status.java", 1},
    {"status.installing_loader", 2},
    {"status.running_installer", 1},
    {"status.installer_gui", 1},
    {"status.mod_installed", 1},
    {"error.loader_unsupported", 2},
    {"error.game_crashed", 1},
    {"mods.only_compatible", 3},
    {"mods.results", 1},
    {"time.days", 1},
    {"time.months", 1},
    {"time.years", 1},
    {"wardrobe.delete_confirm", 1},
    {"wardrobe.refresh_failed", 2},
    {"wardrobe.delete_failed", 1},
    {"wardrobe.save_failed", 1},
    {"skin.unreadable", 1},
    {"cape.select_failed", 1},
    {"cape.deploy_failed", 1},
    {"settings.tamsor_desc", 1},
    {"profiles.client_mods_unsupported", 1},
    {"profiles.version_loader_unsupported", 2},
    {"recap.hm", 2},
    {"recap.m", 1},
    {"recap.playtime_facts", 4},
    {"recap.earth", 1},
    {"recap.times", 2},
    {"recap.percent_of", 2},
    {"recap.next", 2},
    {"recap.per_hour", 1},
    {"recap.kd", 1},
    {"recap.per_death", 1},
    {"recap.worlds", 1},
    {"recap.favourite", 1},
    {"recap.slot_fact", 2},
    {"autofix.running", 1},
    {"autofix.checking", 2},
    {"autofix.report_title", 1},
    {"autofix.summary", 4},
    {"autofix.dependency_missing", 3},
    {"import.mods", 1},
    {"import.importing", 1},
    {"import.done", 3},
    {"import.manual", 1},
    {"import.manual_unnamed", 2},
    {"clips.delete_failed", 1},
    {"clips.date", 4},
    {"clips.time", 1},
    {"clips.export_done", 1},
    {"clips.export_failed", 1},
};

// Expands kFamilies into the full key set. Each line's first word is the family with its colon,
// and the other words are names joined to it with a dot, so cmp.football under recap becomes
// recap.cmp.football. The single word month.1-12 becomes recap.month.1 through recap.month.12.
// _name, which holds a table's display name, is added up front because it belongs to no family.
std::set<std::string> agreed_keys() {
  std::set<std::string> keys{"_name"};
  for (const char *line : kFamilies) {
    std::istringstream words(line);
    std::string family, name;
    words >> family;
    // Every family word must end in a colon, since pop_back removes the last character whatever it
    // is.
    family.pop_back(); // the colon
    while (words >> name) {
      // Only this exact word expands; any other dotted name is taken literally.
      if (name == "month.1-12") {
        for (int m = 1; m <= 12; ++m) keys.insert(family + ".month." + std::to_string(m));
      } else {
        keys.insert(family + "." + name);
      }
    }
  }
  return keys;
}

// Every "{<digits>}" token in the text.
std::set<int> placeholders_in(const std::string &text) {
  std::set<int> found;
  // Scans from each opening brace in turn: in "{{0}}" the first brace is followed by another brace
  // and yields nothing, while the second is followed by 0 and a closing brace and yields 0.
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    // A token needs at least one digit, closed right after the digits, so "{}", "{a}" and a
    // trailing "{0" are ignored, while "{10}" counts as 10.
    size_t close = text.find_first_not_of("0123456789", open + 1);
    if (close != std::string::npos && close > open + 1 && text[close] == '}')
      found.insert(std::stoi(text.substr(open + 1, close - open - 1)));
  }
  return found;
}

// The total includes _name and the twelve expanded month keys, so adding or removing a key in
// kFamilies means changing this number too.
TEST(BuiltinTables, agreed_key_list_has_436_keys) { EXPECT_EQ(agreed_keys().size(), 436u); }

// The other tests index builtin_documents by position and rely on this order: English first,
// German second.
TEST(BuiltinTables, english_and_german_come_in_that_order) {
  auto builtins = i18n::builtin_documents();
  ASSERT_EQ(builtins.size(), 2u);
  EXPECT_EQ(builtins[0].code, "en");
  EXPECT_EQ(builtins[1].code, "de");
}

// Each table must parse and hold exactly the agreed keys, so a key missing from one language or an
// extra one fails; SCOPED_TRACE tags every failure with the language code.
TEST(BuiltinTables, each_has_exactly_the_agreed_keys_and_placeholders) {
  const auto expected_keys = agreed_keys();
  for (const auto &builtin : i18n::builtin_documents()) {
    SCOPED_TRACE(std::string(builtin.code));
    auto table = i18n::parse_table(builtin.document);
    ASSERT_TRUE(table.has_value()) << "built-in document does not parse";

    std::set<std::string> keys;
    for (const auto &[key, text] : *table) keys.insert(key);
    EXPECT_EQ(keys, expected_keys);

    for (const auto &[key, text] : *table) {
      // A listed key needs exactly the tokens 0 to n-1, and an unlisted key needs none. Sets are
      // compared, so a repeated token is fine. Skipping one fails, such as {0} and {2} for a count
      // of 3, and so does a stray {0} in an unlisted text.
      auto count = kPlaceholders.contains(key) ? kPlaceholders.at(key) : 0;
      std::set<int> wanted;
      for (int i = 0; i < count; ++i) wanted.insert(i);
      EXPECT_EQ(placeholders_in(text), wanted) << key << ": " << text;
      // Every text, _name included, must be non-empty.
      EXPECT_FALSE(text.empty()) << key;
    }
  }
}

TEST(BuiltinTables, display_names_and_language_specific_forms) {
  // Indexing 0 and 1 relies on the order checked in english_and_german_come_in_that_order.
  auto en = *i18n::parse_table(i18n::builtin_documents()[0].document);
  auto de = *i18n::parse_table(i18n::builtin_documents()[1].document);
  EXPECT_EQ(en.at("_name"), "English");
  EXPECT_EQ(de.at("_name"), "Deutsch");
  // Tokens are filled by index, so each language orders them freely: with the values weekday, day,
  // month and year used in the i18n test, English puts the month before the day and German puts
  // the day, followed by a period, before the month.
  EXPECT_EQ(en.at("clips.date"), "{0}, {2} {1}, {3}");
  EXPECT_EQ(de.at("clips.date"), "{0}, {1}. {2} {3}");
  EXPECT_EQ(de.at("clips.time"), "{0} Uhr");
  EXPECT_EQ(de.at("recap.thousands"), ".");
  EXPECT_EQ(de.at("recap.decimal"), ",");
  EXPECT_EQ(de.at("recap.hm"), "{0} Std. {1} Min.");
  EXPECT_EQ(de.at("recap.vs_prev"), "ggü. Vorperiode");
  EXPECT_EQ(de.at("recap.mode.walk"), "Gehen");
  EXPECT_EQ(en.at("mods.installing"), "Installing {0} into {1}…");
  for (const auto *table : {&en, &de}) {
    // Counts commas plus one, so each language needs seven comma-separated day names and twelve
    // month names.
    auto count_items = [](const std::string &list) { return std::count(list.begin(), list.end(), ',') + 1; };
    EXPECT_EQ(count_items(table->at("clips.days")), 7);
    EXPECT_EQ(count_items(table->at("clips.months")), 12);
  }
}

} // namespace
} // namespace ke::test
