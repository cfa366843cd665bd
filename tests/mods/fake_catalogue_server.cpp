// The stocked fake catalogue for interface flows under a virtual display: prints
// the two routing values, then serves until its standard input closes (or ten
// minutes have passed), writing each request to standard error as it arrives
// ("METHOD host/path?query").
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "stocked_catalogue.hpp"

int main() {
  ke::test::FakeServer fake;
  ke::test::FakeCatalogue catalogue(fake);
  ke::test::stock_mods_page(fake, catalogue);
  const ke::test::FakeRouting routing = fake.routing();
  std::printf("KE_TEST_CONNECT_TO=%s\nKE_TEST_CA_FILE=%s\n", routing.connect_to.c_str(), routing.ca_file.c_str());
  std::fflush(stdout);
  std::size_t logged = 0;
  auto log_new = [&] {
    const auto requests = fake.requests();
    for (; logged < requests.size(); ++logged) {
      const auto &r = requests[logged];
      std::fprintf(stderr, "%s %s%s?%s\n", r.method.c_str(), r.host.c_str(), r.path.c_str(), r.query.c_str());
    }
    std::fflush(stderr);
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (std::chrono::steady_clock::now() < end) {
    log_new();
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 100) > 0) {
      char buffer[256];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
  }
  log_new();
  return 0;
}
