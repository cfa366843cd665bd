#include <algorithm>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "game/versions/document.hpp"
#include "game/versions/hosts.hpp"
#include "game/versions/versions.hpp"

namespace ke {
namespace {

using namespace document;

bool is_hex(std::string_view text) {
  return std::ranges::all_of(
      text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

bool is_true(const Json &index, std::string_view key) {
  const Json *value = find_at(index, {key});
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

} // namespace

Result<AssetPlan> asset_downloads(const VersionJson &version) {
  const Json *asset_index = find_at(version, {"assetIndex"});
  if (asset_index == nullptr) return fail("version has no assetIndex");
  AssetPlan plan;
  plan.index_id = string_at(*asset_index, {"id"}) ? *string_at(*asset_index, {"id"}) : "legacy";
  if (!is_plain_name(plan.index_id)) return fail("asset index id not usable as a file name: \"" + plan.index_id + "\"");

  const fs::path assets = data_path("assets");
  const fs::path index_file = assets / "indexes" / (plan.index_id + ".json");
  auto fetched =
      download_file({string_or_empty(*asset_index, {"url"}), index_file, optional_string(*asset_index, {"sha1"})});
  if (!fetched) return fail(fetched.error());
  auto text = read_file(index_file);
  if (!text) return fail(text.error());
  auto index = parse_json(*text);
  if (!index) return fail(index.error());

  plan.copy_to_resources = is_true(*index, "virtual") || is_true(*index, "map_to_resources");
  const Json *objects = find_at(*index, {"objects"});
  if (objects == nullptr || !objects->is_object()) return plan;

  const fs::path objects_dir = assets / "objects";
  const std::string base = game_hosts::asset_object_base();
  plan.objects.reserve(objects->size());
  for (const auto &[name, value] : objects->items()) {
    const std::string *hash = value.is_object() ? string_at(value, {"hash"}) : nullptr;
    // Hex digits only, so a hash is always a safe file name; a folder needs two.
    if (hash == nullptr || hash->size() < 2 || !is_hex(*hash)) continue;
    const std::string prefix = hash->substr(0, 2);
    plan.objects.push_back({base + prefix + "/" + *hash, objects_dir / prefix / *hash, *hash});
    if (plan.copy_to_resources) plan.copies.push_back({name, *hash});
  }
  return plan;
}

Status copy_asset_resources(const AssetPlan &plan, const fs::path &game_dir) {
  const fs::path resources = game_dir / "resources";
  const fs::path objects_dir = data_path("assets") / "objects";
  for (const AssetCopy &copy : plan.copies) {
    auto dest = join_inside(resources, copy.name);
    if (!dest) continue; // a name that would leave the resources folder is no asset of ours
    std::error_code ec;
    if (fs::exists(fs::symlink_status(*dest, ec))) continue;
    fs::create_directories(dest->parent_path(), ec);
    if (ec) return fail("cannot create " + dest->parent_path().string() + ": " + ec.message());
    // A single file that cannot be copied is left out; the game runs without it.
    // It arrives whole, by a rename, in case another launch of this profile is
    // copying it too.
    const fs::path part = unique_temp_beside(*dest, ".part");
    fs::copy_file(objects_dir / copy.hash.substr(0, 2) / copy.hash, part, ec);
    if (!ec) fs::rename(part, *dest, ec);
    if (ec) fs::remove(part, ec);
  }
  return {};
}

} // namespace ke
