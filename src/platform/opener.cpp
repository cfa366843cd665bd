#include "platform/opener.hpp"

#include <chrono>
#include <memory>

#include "core/job_owner.hpp"

#include "core/address.hpp"
#include "platform/process.hpp"

namespace ke::platform {

namespace {

Status run_opener(const std::string &target) {
  // A target beginning with "-" would be read as an option of the opener.
  if (target.empty() || target.front() == '-') return fail("cannot open \"" + target + "\"");
  ProcessSpec spec;
  spec.program = "/usr/bin/xdg-open";
  spec.args = {target};
  spec.capture_stdout = false;
  spec.capture_stderr = false;
  auto process = Process::start(spec);
  if (!process) return std::unexpected(std::move(process.error()));
  // Some handlers keep xdg-open waiting until they close; reap it without blocking
  // the caller. A launcher that closes first leaves it to the system.
  current_job_owner()->start([child = std::shared_ptr<Process>(std::move(*process))](std::stop_token stop) {
    while (!child->wait(std::chrono::milliseconds(250)) && !stop.stop_requested()) {
    }
  });
  return {};
}

} // namespace

Status open_url(const std::string &url) { return run_opener(url); }

bool is_browser_address(std::string_view address) {
  auto parts = parse_address(address);
  return parts && (parts->scheme == "http" || parts->scheme == "https") && parts->has_authority && !parts->host.empty();
}

Status open_browser_address(std::string_view address) {
  if (!is_browser_address(address)) return fail("not a web address: " + std::string(address));
  return open_url(std::string(address));
}

Status open_path(const std::filesystem::path &path) {
  // An absolute path cannot begin with "-".
  return run_opener(std::filesystem::absolute(path).string());
}

} // namespace ke::platform
