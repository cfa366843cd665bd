/*
 * Loads a version document together with every parent named by "inheritsFrom", merging each child
 * over its parent. load reads versions/<id>/<id>.json or downloads it through its manifest entry,
 * then recurses into the parent. LoadState tracks the ids on the current chain and fetches the
 * manifest at most once per load when the caller gave none. merge_version_json concatenates
 * libraries and argument lists and lets every other child member replace the parent's.
 */
#include <algorithm>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "game/versions/versions.hpp"

namespace ke {
namespace {

// What one load shares along an "inheritsFrom" chain.
struct LoadState {
  // The caller's manifest list, borrowed; null means fetch on demand into `fetched`.
  const std::vector<VersionEntry> *given;
  std::optional<Manifest> fetched;
  std::vector<std::string> loading; // ids being loaded, to stop a chain that loops
};

Result<const VersionEntry *> find_entry(std::string_view id, LoadState &state) {
  const std::vector<VersionEntry> *list = state.given;
  if (list == nullptr) {
    if (!state.fetched) {
      auto manifest = fetch_version_manifest();
      if (!manifest) return fail(manifest.error());
      // The manifest is cached, so a chain with several missing documents fetches it once. A
      // failed fetch is not cached, so a later lookup tries again.
      state.fetched = std::move(*manifest);
    }
    list = &state.fetched->versions;
  }
  auto it = std::ranges::find(*list, id, &VersionEntry::id);
  if (it == list->end()) return fail("unknown version " + std::string(id));
  return &*it;
}

// Downloads the document and stores it only once it reads as JSON, so a bad reply
// never takes the place of a document.
Result<Json> download_version_json(const VersionEntry &entry, const fs::path &file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return fail("cannot create " + file.parent_path().string() + ": " + ec.message());
  // The download goes to a temporary file beside the target, so the final name only ever holds a
  // parsed document.
  const fs::path part = unique_temp_beside(file, ".download");
  auto fetched = download_file({entry.url, part, entry.sha1});
  auto text = fetched ? read_file(part) : Result<std::string>(std::unexpected(fetched.error()));
  // The temporary file is removed whether the download or the read failed or not; a removal error
  // is ignored.
  fs::remove(part, ec);
  if (!text) return fail(text.error());
  auto value = parse_json(*text);
  if (!value) return fail(value.error());
  if (auto written = write_file_atomic(file, *text); !written) return fail(written.error());
  return value;
}

Result<Json> read_version_json(std::string_view id, const fs::path &file, LoadState &state) {
  std::error_code ec;
  // An error while checking for the file counts as absent and leads to a download.
  if (!fs::exists(file, ec)) {
    auto entry = find_entry(id, state);
    if (!entry) return fail(entry.error());
    return download_version_json(**entry, file);
  }
  auto text = read_file(file);
  if (!text) return fail(text.error());
  auto value = parse_json(*text);
  if (value) return value;
  // A damaged stored copy is fetched once more when the manifest knows it, instead of
  // failing every launch; documents written by loader installers have no entry.
  auto damaged = std::move(value).error().context("stored version document " + file.string());
  auto entry = find_entry(id, state);
  // An id the manifest does not know reports the stored copy's parse error rather than the lookup
  // error.
  if (!entry) return fail(std::move(damaged));
  return download_version_json(**entry, file);
}

Result<VersionJson> load(std::string_view id, LoadState &state) {
  // Cycle check: for a→b→a, `loading` holds [a, b] when a is reached again, so the load fails
  // instead of recursing forever.
  if (std::ranges::find(state.loading, id) != state.loading.end())
    return fail("version " + std::string(id) + " inherits from itself");
  auto file = version_json_path(id);
  if (!file) return fail(file.error());
  auto value = read_version_json(id, *file, state);
  if (!value) return fail(value.error());
  const Json *parent_id = nullptr;
  if (value->is_object())
    if (auto it = value->find("inheritsFrom"); it != value->end() && it->is_string()) parent_id = &*it;
  // A document that is not an object, or whose "inheritsFrom" is not a string, is returned
  // unmerged.
  if (parent_id == nullptr) return value;
  state.loading.emplace_back(id);
  auto parent = load(parent_id->get_ref<const std::string &>(), state);
  // Popped on failure as well, so `loading` always holds exactly the chain above the current call.
  state.loading.pop_back();
  if (!parent) return fail(parent.error());
  // The parent returned here is already merged with its own ancestors, so merging works from the
  // root down.
  return merge_version_json(std::move(*value), std::move(*parent));
}

} // namespace

Result<fs::path> version_json_path(std::string_view id) {
  if (!is_plain_name(id)) return fail("version id not usable as a folder name: \"" + std::string(id) + "\"");
  const std::string name(id);
  return data_path("versions") / name / (name + ".json");
}

Result<VersionJson> load_version_json(std::string_view id, const std::vector<VersionEntry> *manifest) {
  LoadState state{manifest, std::nullopt, {}};
  return load(id, state);
}

Result<VersionJson> merge_version_json(VersionJson child, VersionJson parent) {
  if (!child.is_object() || !parent.is_object())
    return fail("version " + (child.is_object() ? child.value("id", std::string("?")) : std::string("?")) +
                " and its parent must both be objects");
  // The result starts as a copy of the parent, so parent members the child lacks survive.
  VersionJson result = parent;
  std::string parent_jar;
  // The parent's jar name is taken before the child's members are applied, because it comes from
  // the parent alone.
  if (auto jar = parent.find("jar"); jar != parent.end() && jar->is_string())
    parent_jar = *jar;
  else if (auto id = parent.find("id"); id != parent.end() && id->is_string())
    parent_jar = *id;

  for (auto &[key, value] : child.items()) {
    if (key == "inheritsFrom") continue;
    if (key == "libraries") {
      Json libraries = Json::array();
      // Child libraries come first, so the library-key check in library_downloads keeps the
      // child's version of a shared library.
      for (const Json *list : {&value, parent.contains("libraries") ? &parent["libraries"] : nullptr})
        if (list != nullptr && list->is_array()) libraries.insert(libraries.end(), list->begin(), list->end());
      result["libraries"] = std::move(libraries);
    } else if (key == "arguments") {
      // Parent lists come first: parent jvm [a] and child jvm [b] give [a, b]. Only the child's
      // "game" and "jvm" lists are used; other members of the child's "arguments" are not copied.
      Json arguments = parent.contains("arguments") ? parent["arguments"] : Json::object();
      if (value.is_object()) {
        for (const char *name : {"game", "jvm"}) {
          auto extra = value.find(name);
          if (extra == value.end() || !extra->is_array()) continue;
          // A malformed parent "arguments" is only an error when a child list has to be appended
          // to it.
          if (!arguments.is_object()) return fail("parent arguments are not an object");
          Json &list = arguments[name];
          if (list.is_null()) list = Json::array();
          if (!list.is_array()) return fail(std::string("parent arguments \"") + name + "\" are not a list");
          list.insert(list.end(), extra->begin(), extra->end());
        }
      }
      result["arguments"] = std::move(arguments);
    } else {
      result[key] = std::move(value);
    }
  }
  // A child with neither "jar" nor "downloads" runs the parent's jar; that name is empty when the
  // parent has neither "jar" nor "id".
  if (!child.contains("jar") && !child.contains("downloads")) result["jar"] = parent_jar;
  return result;
}

} // namespace ke
