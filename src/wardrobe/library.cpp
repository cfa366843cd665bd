// The skin library: PNG files in the skins folder and library.json with each
// picture's arm model.
#include <algorithm>

#include "config/paths.hpp"
#include "config/record.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke {
namespace {

fs::path skins_folder() { return data_path("skins"); }
fs::path library_file() { return skins_folder() / "library.json"; }

bool is_skin_file_name(std::string_view name) { return name != "library.json" && file_extension_lower(name) == "png"; }

Result<SkinLibrary> decode_library(const Json &json) {
  if (!json.is_object()) return fail(invalid_type(json, "a map of file names to booleans"));
  SkinLibrary library;
  for (const auto &[name, value] : json.items()) {
    if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
    library[name] = value.get<bool>();
  }
  return library;
}

} // namespace

// An invalid library.json is moved aside by the read, so the next save never
// destroys what the user may want back.
SkinLibrary load_skin_library() {
  auto read = read_record_file<SkinLibrary>(library_file(), decode_library);
  if (auto *library = std::get_if<SkinLibrary>(&read)) return std::move(*library);
  return {};
}

Status save_skin_library(const SkinLibrary &library) {
  OrderedJson json = OrderedJson::object();
  for (const auto &[name, slim] : library) json[name] = slim;
  return write_record_file(library_file(), json);
}

std::vector<LoadedSkin> load_skins() {
  SkinLibrary library = load_skin_library();
  std::vector<fs::path> paths;
  std::error_code ec;
  fs::directory_iterator it(skins_folder(), ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->is_directory(type_ec)) continue;
    if (file_extension_lower(it->path().filename().string()) == "png") paths.push_back(it->path());
  }
  std::ranges::sort(paths);
  std::vector<LoadedSkin> out;
  for (const fs::path &path : paths) {
    auto bytes = read_file(path);
    if (!bytes) continue;
    std::string name = file_name_text(path);
    auto image = decode_wardrobe_image(library_texture_name(name), *bytes);
    if (!image) continue;
    auto entry = library.find(name);
    out.push_back({path, entry != library.end() && entry->second, std::move(*image)});
  }
  return out;
}

Result<fs::path> import_skin_file(WardrobeState &state, const fs::path &source, bool slim) {
  auto bytes = read_file(source);
  if (!bytes) return fail(std::string(kNotASkin));
  // A skin's size is known from its header: anything else is refused undecoded.
  auto declared = declared_picture_size(*bytes);
  if (!declared || declared->width != 64 || (declared->height != 32 && declared->height != 64))
    return fail(std::string(kNotASkin));
  // The decoded size is the declared one: what is left to learn is whether it decodes.
  if (!decode_image(*bytes)) return fail(std::string(kNotASkin));
  // The copy keeps the chosen file's name (replaced into UTF-8, so the library can
  // name it) and must stay a library picture: not library.json, a .png name.
  std::string name = file_name_text(source);
  if (!is_plain_name(name) || !is_skin_file_name(name)) return fail(std::string(kNotASkin));
  fs::path destination = skins_folder() / name;
  if (auto written = write_file_atomic(destination, *bytes); !written) return fail(written.error());
  SkinLibrary library = load_skin_library();
  library[name] = slim;
  (void)save_skin_library(library); // the picture is stored; a lost model only means classic
  state.skins_requested = false;
  return destination;
}

Status set_skin_model(WardrobeState &state, const fs::path &path, bool slim) {
  SkinLibrary library = load_skin_library();
  library[file_name_text(path)] = slim;
  Status saved = save_skin_library(library);
  for (SkinEntry &entry : state.library_skins)
    if (entry.path == path) {
      entry.slim = slim;
      break;
    }
  return saved;
}

Status delete_skin(WardrobeState &state, const fs::path &path) {
  std::error_code ec;
  fs::remove(path, ec);
  // A file that is already gone counts as deleted.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return fail("cannot delete " + file_name_text(path) + ": " + ec.message());
  SkinLibrary library = load_skin_library();
  if (library.erase(file_name_text(path))) (void)save_skin_library(library);
  if (state.selected_skin == path) state.selected_skin.reset();
  std::erase_if(state.library_skins, [&](const SkinEntry &e) { return e.path == path; });
  return {};
}

std::string save_current_name(const std::optional<std::string> &account_name, std::size_t loaded_skins) {
  return (account_name ? *account_name : std::string("skin")) + "-" + std::to_string(loaded_skins + 1);
}

Result<std::optional<fs::path>> save_current_skin(WardrobeState &state, std::string_view name) {
  if (!state.current_skin_png) return std::optional<fs::path>();
  std::string base(name);
  std::ranges::replace_if(
      base, [](char c) { return c == '/' || c == ':' || c == '\\'; }, '_');
  // A name ending in "-<number>" moves on to the next free number: an existing
  // library picture is never overwritten. The name is claimed by linking a
  // complete temporary file, which fails when the name is taken.
  std::string stem = base;
  std::uint64_t number = 0;
  if (auto dash = base.rfind('-');
      dash != std::string::npos && dash + 1 < base.size() &&
      std::ranges::all_of(base.substr(dash + 1), [](char c) { return c >= '0' && c <= '9'; }) &&
      base.size() - dash - 1 < 10) {
    stem = base.substr(0, dash);
    number = std::stoull(base.substr(dash + 1));
  }
  const fs::path folder = skins_folder();
  const fs::path temp = unique_temp_beside(folder / "current-skin");
  if (auto written = write_file_atomic(temp, *state.current_skin_png); !written) return fail(written.error());
  std::optional<fs::path> claimed;
  std::string file_name;
  for (int attempt = 0; attempt < 10000 && !claimed; ++attempt) {
    file_name = (number ? stem + "-" + std::to_string(number + attempt) : base) + ".png";
    if (!number && attempt > 0) file_name = base + "-" + std::to_string(attempt + 1) + ".png";
    std::error_code ec;
    fs::create_hard_link(temp, folder / file_name, ec);
    if (!ec)
      claimed = folder / file_name;
    else if (ec != std::errc::file_exists)
      break;
  }
  std::error_code ignored;
  fs::remove(temp, ignored);
  if (!claimed) return fail("cannot save the current skin into the library");
  SkinLibrary library = load_skin_library();
  library[file_name] = state.account_slim;
  (void)save_skin_library(library);
  state.skins_requested = false;
  return claimed;
}

} // namespace ke
