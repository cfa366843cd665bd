#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/hash.hpp"
#include "core/job_owner.hpp"
#include "game/loaders/loaders.hpp"
#include "i18n/i18n.hpp"
#include "net/net.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view launcher_profiles_text = R"({"profiles":{},"selectedProfile":"","clientToken":""})";
constexpr auto poll_interval = std::chrono::milliseconds(150);

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (auto &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The checksum the repository publishes beside a file ("<url>.sha1"): 40 hex
// digits, optionally followed by the file name.
Result<std::string> published_sha1(const std::string &url) {
  auto body = get_bytes(url + ".sha1");
  if (!body) return fail(std::move(body.error()).context("installer checksum"));
  std::string_view text = *body;
  auto start = text.find_first_not_of(" \t\r\n");
  auto digest = start == std::string_view::npos ? std::string_view{} : text.substr(start, 40);
  bool hex = digest.size() == 40 && std::ranges::all_of(digest, [](unsigned char c) { return std::isxdigit(c) != 0; });
  bool ends = start == std::string_view::npos || start + 40 >= text.size() ||
              std::isspace(static_cast<unsigned char>(text[start + 40])) != 0;
  if (!hex || !ends) return fail("no valid checksum published for " + url);
  return std::string(digest);
}

// Beside a cached installer: the published checksum it was found to have.
fs::path checked_mark(const fs::path &installer) { return installer.string() + ".sha1"; }

// A cached installer that passed its check and still has the checksum it passed
// with: it is used without asking the repository again, so a cached loader
// installs offline.
bool passed_its_check(const fs::path &installer) {
  auto mark = read_regular_file(checked_mark(installer), 128);
  if (!mark) return false;
  auto actual = sha1_file_hex(installer);
  return actual && hex_digest_equal(*mark, *actual);
}

// The installer in the installers folder, fetched unless a copy with the published
// checksum is there already.
Result<fs::path> fetch_installer(const std::string &url) {
  auto name = std::string_view(url).substr(url.rfind('/') + 1);
  if (!is_plain_name(name)) return fail("installer name " + std::string(name) + " is not a plain file name");
  auto installer = data_dir() / "installers" / std::string(name);
  if (passed_its_check(installer)) return installer;
  auto sha1 = published_sha1(url);
  if (!sha1) return fail(std::move(sha1.error()));
  // Without a cancel flag: a cancel is noticed once the installer runs.
  if (auto got = download_file({url, installer, *sha1}); !got) return fail(std::move(got.error()));
  // Without the mark the next install only asks the repository again.
  (void)write_file_atomic(checked_mark(installer), *sha1);
  return installer;
}

Status ensure_launcher_profiles() {
  auto path = data_dir() / "launcher_profiles.json";
  std::error_code ec;
  if (fs::exists(path, ec)) return {};
  return write_file_atomic(path, launcher_profiles_text);
}

// The longest new name usable as a version id.
std::optional<std::string> longest_new_folder(const std::set<std::string> &before) {
  std::optional<std::string> best;
  for (const auto &name : list_version_folders()) {
    if (before.contains(name) || !is_plain_name(name)) continue;
    if (!best || name.size() > best->size()) best = name;
  }
  return best;
}

Result<std::string> install_with_installer(Loader loader, std::string_view loader_version, const fs::path &java,
                                           const StatusCallback &status, const std::atomic<bool> *cancel) {
  const auto name = std::string(loader_name(loader));
  const auto url = installer_url(loader, loader_version);
  auto installer = fetch_installer(url);
  if (!installer) return fail(std::move(installer.error()));
  if (auto written = ensure_launcher_profiles(); !written) return fail(std::move(written.error()));

  const auto home = data_dir();
  const auto before = list_version_folders();
  if (status) status(tr_with("status.running_installer", {name}));

  platform::ProcessSpec silent;
  silent.program = java;
  silent.args = {"-jar", installer->string(), loader == Loader::Forge ? "--installClient" : "--install-client",
                 home.string()};
  silent.working_dir = home;
  auto silent_ok = run_installer(silent, cancel);
  if (!silent_ok) return fail(std::move(silent_ok.error()));
  if (*silent_ok) {
    if (auto id = longest_new_folder(before)) return *id;
  }

  // Some installers have no silent mode: the user installs the client in its window.
  if (status) status(tr_with("status.installer_gui", {home.string()}));
  platform::ProcessSpec window;
  window.program = java;
  window.args = {"-jar", installer->string()};
  window.working_dir = home;
  window.capture_stdout = false;
  window.capture_stderr = false;
  if (auto ran = run_installer(window, cancel); !ran) return fail(std::move(ran.error()));
  if (auto id = longest_new_folder(before)) return *id;

  auto dash = loader_version.rfind('-');
  auto key = dash == std::string_view::npos ? loader_version : loader_version.substr(dash + 1);
  auto found = find_loader_version_folder(list_version_folders(), key, loader);
  if (found && is_plain_name(*found)) return *found;
  return fail(name + " installer did not create a version");
}

} // namespace

Result<bool> run_installer(const platform::ProcessSpec &command, const std::atomic<bool> *cancel) {
  auto started = platform::Process::start(command);
  if (!started) return fail(std::move(started.error()));
  auto &process = **started;
  // Captured output is read and dropped, so a chatty installer never blocks on a
  // full pipe. The readers own only their descriptors and end with the pipes.
  for (int fd : {process.take_stdout(), process.take_stderr()}) {
    if (fd < 0) continue;
    bool started = current_job_owner()->start([fd](std::stop_token stop) {
      platform::read_lines(
          fd, 4096, [](std::string) {}, std::move(stop));
    });
    if (!started) ::close(fd);
  }
  for (;;) {
    auto state = process.try_wait();
    if (!state) return fail(std::move(state.error()));
    if (*state) return (*state)->code == 0 && !(*state)->signal;
    if ((cancel && cancel->load()) || current_job_stop_requested()) {
      process.kill();
      process.wait();
      return fail(Error::cancelled());
    }
    std::this_thread::sleep_for(poll_interval);
  }
}

std::set<std::string> list_version_folders() {
  std::set<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(data_path("versions"), ec);
  if (ec) return names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.insert(file_name_text(it->path()));
  }
  return names;
}

std::optional<std::string> find_loader_version_folder(const std::set<std::string> &folders, std::string_view key,
                                                      Loader loader) {
  const auto wanted = to_lower_ascii(loader_name(loader));
  for (const auto &name : folders) {
    if (name.find(key) != std::string::npos && to_lower_ascii(name).find(wanted) != std::string::npos) return name;
  }
  return std::nullopt;
}

Result<std::string> install_loader(Loader loader, std::string_view game_version, std::string_view loader_version,
                                   const fs::path &java, const StatusCallback &status,
                                   const std::atomic<bool> *cancel) {
  switch (loader) {
  case Loader::Vanilla:
    return std::string(game_version);
  case Loader::Fabric:
    return install_fabric(game_version, loader_version);
  case Loader::Forge:
  case Loader::NeoForge:
    return install_with_installer(loader, loader_version, java, status, cancel);
  }
  return fail("unknown loader");
}

} // namespace ke
