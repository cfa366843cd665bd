// The outside services for a GUI test of the real executable: the fake mirror
// serving the fake game, the fake sign-in services, and a data folder (the one in
// KELVANE_HOME) with a signed-in account and one profile of the mirror's release.
//   gui_fake_services <env file> <seconds>
// Writes KE_TEST_CONNECT_TO and KE_TEST_CA_FILE lines to the env file, then serves
// until it is ended or the seconds have passed.
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "config/account.hpp"
#include "config/profile.hpp"
#include "config/settings.hpp"
#include "support/fake_auth.hpp"
#include "support/fake_mirror.hpp"
#include "support/fake_server.hpp"

namespace {

volatile std::sig_atomic_t stop = 0;

} // namespace

int main(int argc, char **argv) {
  using namespace ke;
  using namespace ke::test;
  if (argc != 3) return 2;
  std::signal(SIGTERM, [](int) { stop = 1; });

  FakeServer fake;
  FakeMirror mirror(fake);
  mirror.set_client_jar(read_text(KE_FAKE_GAME_JAR));
  mirror.set_main_class("FakeGame");
  mirror.publish();
  FakeAuth auth(fake);

  Settings settings = Settings::defaults("en");
  settings.min_ram_mb = 32;
  settings.max_ram_mb = 256;
  settings.enable_native_mods = false;
  settings.show_ads = false;
  Profile profile = Profile::create();
  profile.name = "Road";
  profile.mc_version = std::string(FakeMirror::kRelease);
  settings.last_profile = profile.id;
  save_settings(settings);
  save_profiles({profile});
  save_account(Account{"Steve", "069a79f444e94726a5befca90e38aaf5", FakeAuthScript{}.mc_token, "ms-refresh-stored",
                       "2535400000000000", 4'000'000'000ull, true});

  const FakeRouting routing = fake.routing();
  {
    std::ofstream env(argv[1] + std::string(".part"));
    env << "KE_TEST_CONNECT_TO=" << routing.connect_to << "\nKE_TEST_CA_FILE=" << routing.ca_file << "\n";
  }
  std::rename((argv[1] + std::string(".part")).c_str(), argv[1]);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(argv[2]));
  while (!stop && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
