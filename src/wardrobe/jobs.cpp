// The skin upload and the official cape change, on job threads; and what Apply
// does with a cape choice on the interface thread.
#include "auth/game_services.hpp"
#include "config/paths.hpp"
#include "i18n/i18n.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke {
namespace {

// The change itself succeeded: a profile that cannot be reloaded afterwards is
// reported beside the success, never as a failure.
void finish_with_profile(const JobLink &link, const std::string &access_token, const std::string &success) {
  auto profile = fetch_mc_profile(access_token);
  if (!profile) {
    link.post(msg::Done{tr_with("wardrobe.refresh_failed", {success, profile.error().to_string()})});
    return;
  }
  link.post(msg::McProfileLoaded{std::move(*profile)});
  link.post(msg::Done{success});
}

} // namespace

void upload_skin_job(const JobLink &link, const std::string &access_token, std::string picture, bool slim) {
  if (auto uploaded = upload_skin(access_token, picture, slim); !uploaded) {
    link.post(msg::Failed{uploaded.error().to_string()});
    return;
  }
  link.post(msg::SkinImage{std::vector<std::uint8_t>(picture.begin(), picture.end())});
  finish_with_profile(link, access_token, tr("skin.uploaded"));
}

void apply_cape_job(const JobLink &link, const std::string &access_token, const std::optional<std::string> &cape_id) {
  if (auto changed = set_active_cape(access_token, cape_id); !changed) {
    link.post(msg::Failed{changed.error().to_string()});
    return;
  }
  finish_with_profile(link, access_token, tr("cape.applied"));
}

std::vector<std::string> deploy_to_companions(const std::vector<Profile> &profiles) {
  std::vector<std::string> failed;
  for (const Profile &p : profiles)
    if ((p.tamsor || p.client_mods) && !deploy_active_cape(profile_game_dir(p.id))) failed.push_back(p.name);
  return failed;
}

CapeApplied apply_cape_choice(const CapeChoice &highlighted, const std::vector<Profile> &profiles, bool signed_in) {
  CapeApplied out;
  if (auto *custom = std::get_if<cape_choice::Custom>(&highlighted)) {
    out.custom = true;
    out.saved = save_active_cape(custom->path);
  } else {
    out.saved = save_active_cape(std::nullopt);
    if (signed_in) {
      auto *official = std::get_if<cape_choice::Official>(&highlighted);
      out.official_request = official ? std::optional<std::string>(official->id) : std::nullopt;
    }
  }
  out.failed_profiles = deploy_to_companions(profiles);
  return out;
}

} // namespace ke
