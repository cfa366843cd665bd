// The stocked fake catalogue for interface flows under a virtual display: prints
// the two routing values, then serves until its standard input closes (or ten
// minutes have passed).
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
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (std::chrono::steady_clock::now() < end) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 200) > 0) {
      char buffer[256];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
  }
  // The request log, one line each, for the flow's checks.
  for (const auto &r : fake.requests())
    std::fprintf(stderr, "%s %s%s?%s\n", r.method.c_str(), r.host.c_str(), r.path.c_str(), r.query.c_str());
  return 0;
}
