#include "core/files.hpp"
#include "game/loaders/loaders.hpp"
#include "game/versions/versions.hpp"
#include "net/net.hpp"

namespace ke {

Result<std::string> install_fabric(std::string_view game_version, std::string_view loader_version) {
  auto profile = get_json(fabric_profile_url(game_version, loader_version));
  if (!profile) return fail(std::move(profile.error()));
  auto id_member = profile->is_object() ? profile->find("id") : profile->end();
  if (id_member == profile->end() || !id_member->is_string()) return fail("fabric profile id");
  auto id = id_member->get<std::string>();

  // The id names a folder and a file: only a plain name may do that.
  auto file = version_json_path(id);
  if (!file) return fail(std::move(file.error()).context("fabric profile id"));
  std::error_code ec;
  std::filesystem::create_directories(file->parent_path(), ec);
  if (ec) return fail("cannot create " + file->parent_path().string() + ": " + ec.message());
  // Json keeps members in ascending key order, which is the order written.
  if (auto written = write_file_atomic(*file, to_pretty(*profile)); !written) return fail(std::move(written.error()));
  return id;
}

} // namespace ke
