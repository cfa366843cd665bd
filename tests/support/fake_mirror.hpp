#pragma once
// The game maker's file services on the loopback fake: a version manifest with an
// invented release, a loader version that inherits from it and an old version with
// a virtual asset index; the client jar, libraries (one native), a logging file,
// asset indexes and objects, and a Java runtime (index, manifest, files with an
// executable and a link). Every address uses the production hosts of
// game/versions/hosts.hpp.
//
//   test::FakeServer fake;
//   test::ScopedFakeRouting routed(fake);
//   test::FakeMirror mirror(fake);              // publishes the default content
//   auto doc = load_version_json(test::FakeMirror::kLoader);
//
// Larger mirrors: add_library / add_asset, then publish() again.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "support/fake_server.hpp"

namespace ke::test {

class FakeMirror {
public:
  static constexpr std::string_view kRelease = "kelvane-1.0";
  static constexpr std::string_view kLoader = "kelvane-1.0-loader";
  static constexpr std::string_view kLegacy = "kelvane-0.9";
  static constexpr std::string_view kAssetIndex = "kelvane-assets";
  static constexpr std::string_view kLegacyAssetIndex = "kelvane-legacy";
  static constexpr std::string_view kRuntime = "kelvane-runtime";
  static constexpr std::string_view kLoggingId = "client-kelvane.xml";
  static constexpr std::string_view kMainClass = "net.kelvane.game.Main";
  static constexpr std::string_view kLoaderMainClass = "net.kelvane.loader.Main";

  explicit FakeMirror(FakeServer &fake);
  FakeMirror(const FakeMirror &) = delete;
  FakeMirror &operator=(const FakeMirror &) = delete;

  // A library of the release, fetched by its Maven path from the library repository.
  // A native one is a "natives-linux" / "natives-windows" pair with os rules.
  void add_library(std::string coordinate, std::string body);
  // An object of the release's asset index.
  void add_asset(std::string name, std::string body);
  // The release's client jar and main class (a runnable game, for instance).
  void set_client_jar(std::string body);
  void set_main_class(std::string main_class);
  // What bin/java of the runtime holds (a script is fine: it gets its execute bit).
  void set_java_body(std::string body);
  // Builds every document again and serves the whole mirror.
  void publish();

  // The body served at an address; empty when nothing is served there.
  std::string body_at(const std::string &url) const;
  // The documents as published.
  const Json &version_document(std::string_view id) const;
  const std::string &manifest_body() const { return manifest_body_; }
  // Every address of the mirror with its body (documents and files).
  const std::map<std::string, std::string> &served() const;

  // Bodies of single files, for comparison.
  const std::string &client_jar() const { return client_jar_; }
  const std::string &java_body() const { return java_body_; }

private:
  struct Library {
    std::string coordinate;
    std::string body;
  };
  struct Asset {
    std::string name;
    std::string body;
  };

  std::string serve(std::string_view host, const std::string &path, std::string body);
  Json release_document();
  Json loader_document();
  Json legacy_document();
  Json asset_index(const std::vector<Asset> &assets, bool is_virtual);
  Json runtime_index_and_files();

  FakeServer &fake_;
  std::vector<Library> libraries_;
  std::vector<Asset> assets_;
  std::vector<Asset> legacy_assets_;
  std::string client_jar_;
  std::string java_body_;
  std::string main_class_{kMainClass};
  std::map<std::string, Json> documents_;
  std::string manifest_body_;
  // The bodies by address, shared with the fake's request handlers.
  struct Served;
  std::shared_ptr<Served> served_;
};

} // namespace ke::test
