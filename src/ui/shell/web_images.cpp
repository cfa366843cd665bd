#include "ui/shell/web_images.hpp"

#include <mutex>
#include <optional>

#include "core/address.hpp"
#include "gpu/gpu.hpp"
#include "net/net.hpp"
#include "profiles/pictures.hpp"

namespace ke::ui {

struct WebImages::Decoding {
  std::mutex mutex;
  bool done = false;
  std::optional<DecodedImage> image;
};

void WebImages::request(const std::string &url, const JobLink &link) {
  auto [it, inserted] = entries_.try_emplace(url);
  if (!inserted) return;
  if (!is_https_address(url)) {
    it->second.view.state = State::Failed;
    return;
  }
  auto decoding = std::make_shared<Decoding>();
  it->second.decoding = decoding;
  start_job(link, [decoding, url](const JobLink &job) {
    std::optional<DecodedImage> image;
    if (auto bytes = get_bytes(url, kMaxWebImageBytes))
      if (auto decoded = decode_image(*bytes); decoded && !decoded->frames.empty()) image = std::move(*decoded);
    {
      std::lock_guard lock(decoding->mutex);
      decoding->image = std::move(image);
      decoding->done = true;
    }
    if (job.repaint) job.repaint();
  });
}

WebImages::View WebImages::view(const std::string &url, const JobLink &link, gpu::Renderer *renderer) {
  request(url, link);
  Entry &entry = entries_.find(url)->second;
  if (!entry.decoding) return entry.view;
  const std::shared_ptr<Decoding> decoding = entry.decoding;
  std::lock_guard lock(decoding->mutex);
  if (!decoding->done) return entry.view;
  entry.decoding.reset();
  if (!decoding->image) {
    entry.view.state = State::Failed;
  } else {
    const DecodedImage &image = *decoding->image;
    entry.view.width = image.width;
    entry.view.height = image.height;
    if (renderer) {
      entry.view.texture =
          renderer->create_texture(image.frames.front(), image.width, image.height, gpu::Sampler::Linear);
      entry.view.state = entry.view.texture ? State::Ready : State::Failed;
    } else {
      entry.view.state = State::Ready;
    }
  }
  return entry.view;
}

} // namespace ke::ui
