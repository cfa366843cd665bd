/*
 * Pins the addresses of the game services and checks that the loopback fake answers for every host
 * the code lists.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/versions/hosts.hpp"
#include "support/fake_server.hpp"

namespace ke {
namespace {

// Each entry of kAllHosts must appear among the fake's host names, so tests routed through the
// fake never meet a host it cannot serve.
TEST(GameHosts, the_fake_answers_for_every_game_host) {
  for (auto host : game_hosts::kAllHosts)
    EXPECT_NE(std::ranges::find(test::fake_host_names(), std::string(host)), test::fake_host_names().end()) << host;
}

// Exact strings are expected, including the trailing slash on both bases, which callers join
// directly with relative paths.
TEST(GameHosts, addresses_use_the_services_own_paths) {
  EXPECT_EQ(game_hosts::manifest_url(), "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json");
  EXPECT_EQ(
      game_hosts::runtime_index_url(),
      "https://piston-meta.mojang.com/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json");
  EXPECT_EQ(game_hosts::library_base(), "https://libraries.minecraft.net/");
  EXPECT_EQ(game_hosts::asset_object_base(), "https://resources.download.minecraft.net/");
}

} // namespace
} // namespace ke
