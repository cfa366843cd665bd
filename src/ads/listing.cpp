// The ads folder's listing: any added, removed, resized or touched file changes it.
#include <algorithm>
#include <chrono>

#include "ads/ads.hpp"
#include "core/text.hpp"

namespace ke {

std::string ads_folder_listing(const std::filesystem::path &dir) {
  std::vector<std::string> entries;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    auto status = it->status(entry_ec);
    if (entry_ec) continue;
    // A folder has no file size of its own; it counts as 0.
    std::uintmax_t size = std::filesystem::is_directory(status) ? 0 : it->file_size(entry_ec);
    if (entry_ec) continue;
    auto written = it->last_write_time(entry_ec);
    if (entry_ec) continue;
    auto since_1970 =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written).time_since_epoch())
            .count();
    entries.push_back(text::decode_utf8_lossy(it->path().filename().native()) + ":" + std::to_string(size) + ":" +
                      std::to_string(std::max<std::int64_t>(since_1970, 0)));
  }
  std::sort(entries.begin(), entries.end());
  std::string joined;
  for (const std::string &entry : entries) {
    if (!joined.empty()) joined += ',';
    joined += entry;
  }
  return joined;
}

void refresh_ads_listing(std::string &listing, double &scan_time, double now) {
  if (!(now - scan_time > 3.0)) return;
  scan_time = now;
  listing = ads_folder_listing(ads_dir());
}

} // namespace ke
