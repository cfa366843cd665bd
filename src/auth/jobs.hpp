#pragma once
// The sign-in job and the account job. The logic reports through callbacks (each
// optional, called on the job's thread in the order the messages go out); the job
// bodies turn them into job messages on a JobLink.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/job.hpp"
#include "auth/clock.hpp"
#include "auth/records.hpp"
#include "config/account.hpp"

namespace ke {

// Only a secure address goes to the browser: it came from outside.
bool is_https(std::string_view url);

struct SignInReport {
  std::function<void(std::string)> status;          // Status
  std::function<void(DeviceCode)> show_device_code; // ShowDeviceCode
  std::function<void(Account)> account_updated;     // AccountUpdated
  std::function<void(std::string)> done;            // Done
  std::function<void(std::string)> failed;          // Failed
};

struct SignInOptions {
  // The sign-in window program; empty: the launcher's own executable.
  std::filesystem::path window_program;
  // How the verification address reaches the browser; empty: the system opener.
  std::function<void(const std::string &)> open_url;
  PollClock clock = system_poll_clock();
};

// One interactive sign-in: the window first; when it cannot be used and an own
// client id is set, the device code. `client_id` is the setting already trimmed.
void run_sign_in(const std::string &client_id, const SignInReport &report, const SignInOptions &options = {});

struct AccountReport {
  std::function<void(Account)> account_updated;                // AccountUpdated
  std::function<void(std::string)> failed;                     // Failed
  std::function<void(std::string)> skin_image;                 // SkinImage (PNG octets)
  std::function<void(std::string id, std::string)> cape_image; // CapeImage (cape id, PNG octets)
  std::function<void(McProfile)> profile_loaded;               // McProfileLoaded
};

// Refreshes the tokens when due, then loads the profile and the pictures of the
// worn skin and of every cape. `client_id` is the setting unchanged.
void run_account_refresh(const std::string &client_id, Account account, const AccountReport &report);

// Job bodies for start_job: the same, posting Status, ShowDeviceCode,
// AccountUpdated, Done and Failed, or AccountUpdated, SkinImage, CapeImage,
// McProfileLoaded and Failed.
void sign_in_job(const JobLink &link, const std::string &client_id);
void account_refresh_job(const JobLink &link, const std::string &client_id, Account account);

} // namespace ke
