#pragma once
// Every net test runs against its own loopback fake with the client routed to it.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/net.hpp"
#include "support/eventually.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {

inline constexpr const char *host = "fake.test";
inline constexpr const char *other_host = "other.fake.test";

class NetTest : public ::testing::Test {
protected:
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  TempDir dir;

  static std::string url(std::string_view path) { return FakeServer::url(host, path); }

  // Files in the test folder other than `keep`: temporary leftovers.
  std::size_t stray_files(const std::filesystem::path &keep = {}) const {
    std::size_t n = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      if (entry.is_regular_file() && entry.path() != keep) ++n;
    }
    return n;
  }
};

} // namespace ke::test
