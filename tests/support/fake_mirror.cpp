/*
 * Builds a small fake game distribution and serves it from the loopback fake on every game host:
 * three version documents (a release, a loader that inherits from it, and a legacy release), their
 * asset indexes and objects, Maven-laid-out libraries, a logging config and a Java runtime
 * manifest with its files. Every body goes into one URL-keyed map shared with the route handlers
 * that the constructor installs. publish() clears and refills that map from the member stock, so
 * changes made through add_library, add_asset and the setters are served only after publish runs
 * again. Tests read the results back through body_at, served and version_document.
 */
#include "support/fake_mirror.hpp"

#include <mutex>
#include <stdexcept>

#include "core/hash.hpp"
#include "game/versions/hosts.hpp"

namespace ke::test {
namespace {

using game_hosts::kAssetObjectHost;
using game_hosts::kDataHost;
using game_hosts::kLibraryHost;
using game_hosts::kMetaHost;

// Maps a group:artifact:version[:classifier] coordinate to its repository path; for example
// "net.kelvane:glue:1.0:natives-linux" gives "net/kelvane/glue/1.0/glue-1.0-natives-linux.jar".
// Parts after the fourth are ignored.
std::string maven_file_path(std::string_view coordinate) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto at = coordinate.find(':', start);
    parts.emplace_back(coordinate.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  // Fewer than three colon-separated parts cannot form a path, so the coordinate is rejected.
  if (parts.size() < 3) throw std::invalid_argument("not a Maven coordinate");
  std::string group = parts[0];
  for (char &c : group)
    if (c == '.') c = '/';
  std::string file = parts[1] + "-" + parts[2] + (parts.size() > 3 ? "-" + parts[3] : "") + ".jar";
  return group + "/" + parts[1] + "/" + parts[2] + "/" + file;
}

// Download descriptor for a body: its SHA-1, its byte size and the address it is served at.
Json file_ref(const std::string &url, const std::string &body) {
  return Json{{"sha1", sha1_hex(body)}, {"size", body.size()}, {"url", url}};
}

// A one-element rule list that allows the entry only on the named system.
Json os_rule(std::string_view os) { return Json::array({Json{{"action", "allow"}, {"os", Json{{"name", os}}}}}); }

} // namespace

struct FakeMirror::Served {
  std::mutex lock;
  std::map<std::string, std::string> bodies;
};

FakeMirror::FakeMirror(FakeServer &fake)
    : fake_(fake), client_jar_("kelvane client jar"), java_body_("#!/bin/sh\nexec /usr/bin/java \"$@\"\n") {
  libraries_ = {{"net.kelvane:alpha:1.0", "alpha 1.0 jar"}, {"net.kelvane:beta:2.0", "beta 2.0 jar"}};
  assets_ = {{"minecraft/sounds/step.ogg", "step sound"},
             {"minecraft/lang/en_us.json", R"({"menu.play":"Play"})"},
             {"icons/icon_16x16.png", "icon pixels"},
             {"minecraft/sounds/step_copy.ogg", "step sound"}};
  legacy_assets_ = {{"sound/step.ogg", "old step sound"},
                    {"lang/en_US.lang", "menu.play=Play"},
                    {"icons/icon_16x16.png", "old icon pixels"}};

  // Each handler holds its own share of the map, so the map lives as long as the routes do.
  served_ = std::make_shared<Served>();
  for (auto host : game_hosts::kAllHosts) {
    fake_.on(host, "/*", [served = served_](const RecordedRequest &request) {
      std::lock_guard guard(served->lock);
      // Requests are looked up by rebuilding the address from host and path, so serve must store
      // keys in this same form; an unknown address gets 404.
      auto it = served->bodies.find("https://" + request.host + request.path);
      if (it == served->bodies.end()) return FakeReply::status_only(404);
      return FakeReply::bytes(it->second);
    });
  }
  // Fills the map once, so a freshly built mirror already answers.
  publish();
}

void FakeMirror::add_library(std::string coordinate, std::string body) {
  libraries_.push_back({std::move(coordinate), std::move(body)});
}

void FakeMirror::add_asset(std::string name, std::string body) {
  assets_.push_back({std::move(name), std::move(body)});
}

void FakeMirror::set_java_body(std::string body) { java_body_ = std::move(body); }

void FakeMirror::set_client_jar(std::string body) { client_jar_ = std::move(body); }

void FakeMirror::set_main_class(std::string main_class) { main_class_ = std::move(main_class); }

// Registers the body under its address and returns that address. Callers inside publish already
// hold the lock.
std::string FakeMirror::serve(std::string_view host, const std::string &path, std::string body) {
  std::string url = FakeServer::url(host, path);
  served_->bodies[url] = std::move(body);
  return url;
}

// Each object is served under "/" + first two hex digits + "/" + full SHA-1. step.ogg and
// step_copy.ogg share the body "step sound", so both index entries point at the same single object
// address.
Json FakeMirror::asset_index(const std::vector<Asset> &assets, bool is_virtual) {
  Json objects = Json::object();
  for (const Asset &asset : assets) {
    const std::string hash = sha1_hex(asset.body);
    serve(kAssetObjectHost, "/" + hash.substr(0, 2) + "/" + hash, asset.body);
    objects[asset.name] = Json{{"hash", hash}, {"size", asset.body.size()}};
  }
  Json index{{"objects", objects}};
  // Only the legacy index is marked virtual.
  if (is_virtual) index["virtual"] = true;
  return index;
}

// The release document declares three kinds of library: plain artifacts, per-system natives as
// separate libraries gated by OS rules, and the older classifier-map natives.
Json FakeMirror::release_document() {
  Json libraries = Json::array();
  for (const Library &library : libraries_) {
    const std::string path = maven_file_path(library.coordinate);
    const std::string url = serve(kLibraryHost, "/" + path, library.body);
    Json artifact = file_ref(url, library.body);
    artifact["path"] = path;
    libraries.push_back(Json{{"downloads", Json{{"artifact", artifact}}}, {"name", library.coordinate}});
  }
  // Natives as their own libraries, one per system.
  for (std::string_view os : {"linux", "windows"}) {
    const std::string coordinate = "net.kelvane:glue:1.0:natives-" + std::string(os);
    const std::string body = "glue natives for " + std::string(os);
    const std::string path = maven_file_path(coordinate);
    Json artifact = file_ref(serve(kLibraryHost, "/" + path, body), body);
    artifact["path"] = path;
    libraries.push_back(
        Json{{"downloads", Json{{"artifact", artifact}}}, {"name", coordinate}, {"rules", os_rule(os)}});
  }
  // Natives through a classifier map, the older way.
  {
    Json classifiers = Json::object();
    // With the natives map below, only a substitution of ${arch} by 64 matches an entry here;
    // macOS has no classifier.
    for (std::string_view classifier : {"natives-linux", "natives-windows-64"}) {
      const std::string path = maven_file_path("net.kelvane:sound:1.0:" + std::string(classifier));
      const std::string body = "sound " + std::string(classifier);
      Json entry = file_ref(serve(kLibraryHost, "/" + path, body), body);
      entry["path"] = path;
      classifiers[classifier] = entry;
    }
    const std::string path = maven_file_path("net.kelvane:sound:1.0");
    const std::string body = "sound 1.0 jar";
    Json artifact = file_ref(serve(kLibraryHost, "/" + path, body), body);
    artifact["path"] = path;
    libraries.push_back(Json{{"downloads", Json{{"artifact", artifact}, {"classifiers", classifiers}}},
                             {"name", "net.kelvane:sound:1.0"},
                             {"natives", Json{{"linux", "natives-linux"}, {"windows", "natives-windows-${arch}"}}}});
  }

  // The index is serialised compactly and its address embeds the SHA-1 of exactly that compact
  // text, so the hash in the reference matches the served bytes.
  const Json index = asset_index(assets_, false);
  const std::string index_body = to_compact(index);
  const std::string index_sha1 = sha1_hex(index_body);
  Json asset_index_ref =
      file_ref(serve(kMetaHost, "/v1/packages/" + index_sha1 + "/" + std::string(kAssetIndex) + ".json", index_body),
               index_body);
  asset_index_ref["id"] = kAssetIndex;

  const std::string logging_body = "<Configuration status=\"WARN\"></Configuration>";
  Json logging_file =
      file_ref(serve(kDataHost, "/v1/objects/" + sha1_hex(logging_body) + "/" + std::string(kLoggingId), logging_body),
               logging_body);
  logging_file["id"] = kLoggingId;

  // The width and height arguments apply only when the custom-resolution feature is on;
  // -XstartOnFirstThread applies only on osx.
  const Json resolution_rule =
      Json::array({Json{{"action", "allow"}, {"features", Json{{"has_custom_resolution", true}}}}});
  Json game_arguments =
      Json::array({"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir",
                   "${game_directory}", "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}",
                   "--uuid", "${auth_uuid}", "--accessToken", "${auth_access_token}"});
  game_arguments.push_back(
      Json{{"rules", resolution_rule},
           {"value", Json::array({"--width", "${resolution_width}", "--height", "${resolution_height}"})}});
  Json jvm_arguments = Json::array();
  jvm_arguments.push_back(Json{{"rules", os_rule("osx")}, {"value", Json::array({"-XstartOnFirstThread"})}});
  for (const char *argument : {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"})
    jvm_arguments.push_back(argument);

  return Json{
      {"arguments", Json{{"game", game_arguments}, {"jvm", jvm_arguments}}},
      {"assetIndex", asset_index_ref},
      {"assets", kAssetIndex},
      {"downloads",
       Json{{"client", file_ref(serve(kDataHost, "/v1/objects/" + sha1_hex(client_jar_) + "/client.jar", client_jar_),
                                client_jar_)}}},
      {"id", kRelease},
      {"javaVersion", Json{{"component", kRuntime}, {"majorVersion", 17}}},
      {"libraries", libraries},
      {"logging",
       Json{{"client",
             Json{{"argument", "-Dlog4j.configurationFile=${path}"}, {"file", logging_file}, {"type", "log4j2-xml"}}}}},
      {"mainClass", main_class_},
      {"type", "release"},
  };
}

// Loader libraries carry only a name and a repository base, with no hash or size, so a client must
// derive the path itself. Here alpha 1.1 replaces the release's alpha 1.0.
Json FakeMirror::loader_document() {
  // Loader libraries name only their repository, as loader metadata does; the
  // loader's alpha 1.1 takes the place of the release's alpha 1.0.
  Json libraries = Json::array();
  for (auto [coordinate, body] :
       {std::pair{"net.kelvane:loader:0.1", "loader 0.1 jar"}, std::pair{"net.kelvane:alpha:1.1", "alpha 1.1 jar"}}) {
    serve(kLibraryHost, "/" + maven_file_path(coordinate), body);
    libraries.push_back(Json{{"name", coordinate}, {"url", game_hosts::library_base()}});
  }
  return Json{
      {"arguments", Json{{"game", Json::array()}, {"jvm", Json::array({"-Dkelvane.loader=1"})}}},
      {"id", kLoader},
      {"inheritsFrom", kRelease},
      {"libraries", libraries},
      {"mainClass", kLoaderMainClass},
      {"type", "release"},
  };
}

// The legacy document uses the single minecraftArguments string, a virtual asset index and Java 8.
Json FakeMirror::legacy_document() {
  const Json index = asset_index(legacy_assets_, true);
  const std::string index_body = to_compact(index);
  Json asset_index_ref =
      file_ref(serve(kMetaHost, "/v1/packages/" + sha1_hex(index_body) + "/" + std::string(kLegacyAssetIndex) + ".json",
                     index_body),
               index_body);
  asset_index_ref["id"] = kLegacyAssetIndex;
  const std::string jar = "kelvane legacy client jar";
  // Reuses the first stock library without serving it again, since release_document in the same
  // publish has already served it at this path. This requires libraries_ to be non-empty;
  // add_library only appends, so the first entry stays alpha 1.0.
  const Library &alpha = libraries_.front();
  const std::string alpha_path = maven_file_path(alpha.coordinate);
  Json artifact = file_ref(FakeServer::url(kLibraryHost, "/" + alpha_path), alpha.body);
  artifact["path"] = alpha_path;
  return Json{
      {"assetIndex", asset_index_ref},
      {"assets", kLegacyAssetIndex},
      {"downloads",
       Json{{"client", file_ref(serve(kDataHost, "/v1/objects/" + sha1_hex(jar) + "/client.jar", jar), jar)}}},
      {"id", kLegacy},
      {"javaVersion", Json{{"component", kRuntime}, {"majorVersion", 8}}},
      {"libraries", Json::array({Json{{"downloads", Json{{"artifact", artifact}}}, {"name", alpha.coordinate}}})},
      {"mainClass", kMainClass},
      {"minecraftArguments", "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} "
                             "--assetsDir ${game_assets} --uuid ${auth_uuid} --accessToken ${auth_access_token}"},
      {"type", "old_release"},
  };
}

// Builds the runtime manifest (directories, files and a symlink) and serves each file and the
// manifest. The index it returns is also served at the runtime index path.
Json FakeMirror::runtime_index_and_files() {
  Json files = Json::object();
  for (const char *folder : {"bin", "lib", "legal", "legal/java.base"}) files[folder] = Json{{"type", "directory"}};
  const std::vector<std::tuple<std::string, std::string, bool>> plain = {
      {"bin/java", java_body_, true},
      {"lib/libjli.so", "jli library", false},
      {"lib/modules", "java modules image", false},
      {"legal/java.base/LICENSE", "license text", false},
      {"release", "JAVA_VERSION=\"17.0.8\"", false},
  };
  for (const auto &[path, body, executable] : plain) {
    // The object address ends in the file's base name; for "release", which has no slash, rfind
    // returns npos, npos + 1 wraps to 0, and the whole name is used.
    Json raw = file_ref(
        serve(kDataHost, "/v1/objects/" + sha1_hex(body) + "/" + path.substr(path.rfind('/') + 1), body), body);
    files[path] = Json{{"downloads", Json{{"raw", raw}}}, {"executable", executable}, {"type", "file"}};
  }
  // A relative link from bin to lib, with no download of its own.
  files["bin/libjli.so"] = Json{{"target", "../lib/libjli.so"}, {"type", "link"}};
  const std::string manifest_body = to_compact(Json{{"files", files}});
  const std::string manifest_url =
      serve(kMetaHost, "/v1/packages/" + sha1_hex(manifest_body) + "/manifest.json", manifest_body);
  Json entry =
      Json::array({Json{{"manifest", file_ref(manifest_url, manifest_body)}, {"version", Json{{"name", "17.0.8"}}}}});
  Json index = Json::object();
  // Linux and 64-bit Windows share the same manifest entry.
  for (std::string_view platform : {"linux", "windows-x64"}) index[platform] = Json{{kRuntime, entry}};
  serve(kMetaHost, std::string(game_hosts::kRuntimeIndexPath), to_compact(index));
  return index;
}

// Runs under the lock for the whole rebuild, so a handler never sees a half-filled map.
void FakeMirror::publish() {
  std::lock_guard guard(served_->lock);
  served_->bodies.clear();
  documents_.clear();
  Json versions = Json::array();
  // Release comes first, so alpha 1.0 is already served when the legacy document refers to it.
  for (Json document : {release_document(), loader_document(), legacy_document()}) {
    const std::string id = document["id"];
    // The version manifest's SHA-1 is taken over this pretty-printed text, the exact bytes that
    // are served.
    const std::string body = to_pretty(document);
    const std::string sha1 = sha1_hex(body);
    const std::string url = serve(kMetaHost, "/v1/packages/" + sha1 + "/" + id + ".json", body);
    versions.push_back(Json{{"id", id},
                            {"releaseTime", "2024-01-01T00:00:00+00:00"},
                            {"sha1", sha1},
                            {"time", "2024-01-01T00:00:00+00:00"},
                            {"type", document["type"]},
                            {"url", url}});
    documents_[id] = std::move(document);
  }
  runtime_index_and_files();
  manifest_body_ =
      to_compact(Json{{"latest", Json{{"release", kRelease}, {"snapshot", kRelease}}}, {"versions", versions}});
  serve(kMetaHost, std::string(game_hosts::kManifestPath), manifest_body_);
}

// Returns an empty string for an unknown address, which cannot be told apart from an empty body.
std::string FakeMirror::body_at(const std::string &url) const {
  std::lock_guard guard(served_->lock);
  auto it = served_->bodies.find(url);
  return it == served_->bodies.end() ? std::string() : it->second;
}

const std::map<std::string, std::string> &FakeMirror::served() const { return served_->bodies; }

// Throws std::out_of_range for an id that publish did not store.
const Json &FakeMirror::version_document(std::string_view id) const { return documents_.at(std::string(id)); }

} // namespace ke::test
