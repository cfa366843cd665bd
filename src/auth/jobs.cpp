/*
 * Drives the interactive sign-in and the account refresh, reporting each step through optional
 * callbacks so the same logic runs under tests and inside jobs. run_sign_in tries the sign-in
 * window first and, by the kind of failure, reports a cancel, reports the error, or falls back to
 * the device code. run_account_refresh reports the refreshed account before anything else can
 * fail, then loads the profile and its pictures. The job bodies bind each callback to posting one
 * message on the JobLink.
 */
#include "auth/jobs.hpp"

#include "auth/browser_login.hpp"
#include "auth/device_code.hpp"
#include "auth/game_services.hpp"
#include "auth/refresh.hpp"
#include "i18n/i18n.hpp"
#include "platform/opener.hpp"

namespace ke {

namespace {

// Skips empty std::function callbacks, which is what makes every report member optional.
template <class F, class... Args> void call(const F &callback, Args &&...args) {
  if (callback) callback(std::forward<Args>(args)...);
}

// The name is copied first because the account is moved into account_updated before the done text
// is built.
void signed_in(const SignInReport &report, Account account) {
  std::string name = account.name;
  call(report.account_updated, std::move(account));
  call(report.done, tr_with("status.logged_in", {name}));
}

void device_code_sign_in(const std::string &client_id, const SignInReport &report, const SignInOptions &options) {
  call(report.status, tr("status.login"));
  auto code = request_device_code(client_id);
  if (!code) return call(report.failed, code.error().to_string());
  // Only an https verification address is opened in a browser; any other one is still shown
  // through show_device_code.
  if (is_https(code->verification_uri)) {
    // A browser that does not open is no failure: the window shows the address too.
    if (options.open_url)
      options.open_url(code->verification_uri);
    else
      (void)platform::open_url(code->verification_uri);
  }
  call(report.show_device_code, *code);
  auto account = poll_device_code(client_id, *code, options.clock);
  if (!account) return call(report.failed, account.error().to_string());
  signed_in(report, std::move(*account));
}

std::vector<std::uint8_t> octets(const std::string &bytes) { return {bytes.begin(), bytes.end()}; }

} // namespace

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return true;
}

void run_sign_in(const std::string &client_id, const SignInReport &report, const SignInOptions &options) {
  auto result = login_with_browser(client_id, options.window_program);
  if (result) return signed_in(report, std::move(*result));
  std::visit(
      [&](auto &error) {
        using E = std::decay_t<decltype(error)>;
        if constexpr (std::is_same_v<E, LoginError::Cancelled>) {
          call(report.done, tr("status.login_cancelled"));
        } else if constexpr (std::is_same_v<E, LoginError::Failed>) {
          call(report.failed, error.error.to_string());
        } else if (client_id.empty()) {
          call(report.failed, tr("error.popup_unavailable") + ": " + error.detail);
        } else {
          device_code_sign_in(client_id, report, options);
        }
      },
      result.error().value);
}

void run_account_refresh(const std::string &client_id, Account account, const AccountReport &report) {
  auto fresh = refresh_login(client_id, account);
  if (!fresh) return call(report.failed, fresh.error().to_string());
  // Reported before the profile is fetched, so refreshed tokens reach the caller even when a later
  // step fails.
  call(report.account_updated, *fresh);

  auto profile = fetch_mc_profile(fresh->access_token);
  if (!profile) return call(report.failed, profile.error().to_string());

  if (!profile->skins.empty()) {
    // Falls back to the first skin when none is marked ACTIVE; a failed skin download ends the
    // job, unlike a cape's.
    const Skin *worn = &profile->skins.front();
    for (const Skin &skin : profile->skins) {
      if (skin.state == "ACTIVE") {
        worn = &skin;
        break;
      }
    }
    auto picture = fetch_url_bytes(worn->url);
    if (!picture) return call(report.failed, picture.error().to_string());
    call(report.skin_image, std::move(*picture));
  }
  for (const Cape &cape : profile->capes) {
    // A cape picture that cannot be fetched is skipped: the rest still shows.
    auto picture = fetch_url_bytes(cape.url);
    if (picture) call(report.cape_image, cape.id, std::move(*picture));
  }
  // The profile comes last, after every picture has been sent.
  call(report.profile_loaded, std::move(*profile));
}

void sign_in_job(const JobLink &link, const std::string &client_id) {
  // The callbacks capture link by reference, which stays valid because run_sign_in finishes before
  // sign_in_job returns.
  run_sign_in(client_id,
              {.status = [&](std::string text) { link.post(msg::Status{std::move(text)}); },
               .show_device_code = [&](DeviceCode code) { link.post(msg::ShowDeviceCode{std::move(code)}); },
               .account_updated = [&](Account account) { link.post(msg::AccountUpdated{std::move(account)}); },
               .done = [&](std::string text) { link.post(msg::Done{std::move(text)}); },
               .failed = [&](std::string text) { link.post(msg::Failed{std::move(text)}); }});
}

void account_refresh_job(const JobLink &link, const std::string &client_id, Account account) {
  run_account_refresh(
      client_id, std::move(account),
      {.account_updated = [&](Account a) { link.post(msg::AccountUpdated{std::move(a)}); },
       .failed = [&](std::string text) { link.post(msg::Failed{std::move(text)}); },
       .skin_image = [&](std::string png) { link.post(msg::SkinImage{octets(png)}); },
       .cape_image =
           [&](std::string id, std::string png) {
             link.post(msg::CapeImage{std::move(id), octets(png)});
           },
       .profile_loaded = [&](McProfile profile) { link.post(msg::McProfileLoaded{std::move(profile)}); }});
}

} // namespace ke
