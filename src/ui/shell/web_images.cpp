#include "ui/shell/web_images.hpp"

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "core/address.hpp"
#include "core/job_owner.hpp"
#include "gpu/gpu.hpp"
#include "net/net.hpp"
#include "profiles/pictures.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {

struct WebImages::Decoding {
  std::mutex mutex;
  bool done = false;
  // The picture's own size, and its pixels as they are drawn at most.
  std::optional<FittedImage> picture;
};

struct WebImages::Queue {
  struct Waiting {
    std::string url;
    int largest_side = 0; // in pixels
    std::shared_ptr<Decoding> decoding;
  };
  std::mutex mutex;
  std::deque<Waiting> waiting;
  std::size_t workers = 0;
};

namespace {

// The picture at the address no larger than `largest_side` pixels on a side, or
// none when it cannot be fetched or shown.
std::optional<FittedImage> fetch_picture(const std::string &url, int largest_side) {
  auto bytes = get_bytes(url, kMaxWebImageBytes);
  if (!bytes) return std::nullopt;
  PictureLimits limits = kOutsidePicture;
  limits.first_frame_only = true;
  auto decoded = decode_image_to_fit(*bytes, limits, largest_side, largest_side);
  if (!decoded || decoded->image.frames.empty()) return std::nullopt;
  return std::move(*decoded);
}

// One worker's place among the queue's few. A job that never runs (its owner is
// shutting down) gives its place back when it is dropped.
class WorkerPlace {
public:
  explicit WorkerPlace(std::shared_ptr<WebImages::Queue> queue) : queue_(std::move(queue)) {}
  WorkerPlace(WorkerPlace &&other) noexcept : queue_(std::move(other.queue_)) {}
  WorkerPlace &operator=(WorkerPlace &&) = delete;
  ~WorkerPlace() {
    if (!queue_) return;
    std::lock_guard lock(queue_->mutex);
    --queue_->workers;
  }

  // Fetches and decodes the waiting pictures one after another; gives the place
  // back, under the queue's lock, once none waits.
  void work(const JobLink &job) {
    for (;;) {
      WebImages::Queue::Waiting next;
      {
        std::lock_guard lock(queue_->mutex);
        if (queue_->waiting.empty() || current_job_stop_requested()) {
          --queue_->workers;
          queue_.reset();
          return;
        }
        next = std::move(queue_->waiting.front());
        queue_->waiting.pop_front();
      }
      std::optional<FittedImage> picture;
      try {
        picture = fetch_picture(next.url, next.largest_side);
      } catch (const std::bad_alloc &) {
        // A picture too large for the memory left shows the placeholder like any
        // other that cannot be shown.
        picture.reset();
      }
      {
        std::lock_guard lock(next.decoding->mutex);
        next.decoding->picture = std::move(picture);
        next.decoding->done = true;
      }
      if (job.repaint) job.repaint();
    }
  }

private:
  std::shared_ptr<WebImages::Queue> queue_;
};

} // namespace

void WebImages::request(const std::string &url, const JobLink &link, float display_scale) {
  auto [it, inserted] = entries_.try_emplace(url);
  if (!inserted) return;
  if (!is_https_address(url)) {
    it->second.view.state = State::Failed;
    return;
  }
  auto decoding = std::make_shared<Decoding>();
  it->second.decoding = decoding;
  if (!queue_) queue_ = std::make_shared<Queue>();
  bool start = false;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->waiting.push_back({url, points_to_pixels(kMaxDrawnWebImageSide, display_scale), std::move(decoding)});
    start = queue_->workers < kWebImageWorkers;
    if (start) ++queue_->workers;
  }
  if (start) start_job(link, [place = WorkerPlace(queue_)](const JobLink &job) mutable { place.work(job); });
}

WebImages::View WebImages::view(const std::string &url, const JobLink &link, gpu::Renderer *renderer,
                                float display_scale) {
  request(url, link, display_scale);
  Entry &entry = entries_.find(url)->second;
  if (!entry.decoding) return entry.view;
  const std::shared_ptr<Decoding> decoding = entry.decoding;
  std::lock_guard lock(decoding->mutex);
  if (!decoding->done) return entry.view;
  entry.decoding.reset();
  if (!decoding->picture) {
    entry.view.state = State::Failed;
  } else {
    const DecodedImage &image = decoding->picture->image;
    entry.view.width = decoding->picture->own.width;
    entry.view.height = decoding->picture->own.height;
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
