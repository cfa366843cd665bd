#pragma once
// The interface's image loaders: pictures named by a web address (project icons,
// gallery tiles, description images) fetched and decoded on job threads, uploaded
// on the interface thread and kept by address for the run. Only https addresses
// are fetched, a body over 16 MiB is refused, and so is a picture beyond the
// bounds of pictures from outside (8192 on a side, 16.7 million pixels); of an
// animated picture the first frame is shown. The pictures wait in one queue that
// at most two jobs work through, so that a page of many pictures never holds many
// pictures' bytes and pixels at once, and each is kept no larger than a page
// draws it, in the display's pixels.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/job.hpp"

namespace ke::gpu {
class Renderer;
struct Texture;
} // namespace ke::gpu

namespace ke::ui {

inline constexpr std::size_t kMaxWebImageBytes = 16u << 20;
inline constexpr std::size_t kWebImageWorkers = 2;
// The most a page draws a web picture at on either side, in points (the widest
// description picture); a larger picture's texture is shrunk to it, in pixels.
inline constexpr float kMaxDrawnWebImageSide = 700;

class WebImages {
public:
  enum class State : std::uint8_t { Loading, Ready, Failed };
  struct View {
    State state = State::Loading;
    gpu::Texture *texture = nullptr; // Ready only
    int width = 0, height = 0;       // the picture's own size
  };

  // Starts the load the first time an address is named, for a display of
  // `display_scale` pixels per point; later calls do nothing.
  void request(const std::string &url, const JobLink &link, float display_scale);
  // The address's picture; a decoded picture is uploaded here (interface thread).
  // Without a renderer (tests) a decoded picture counts as ready without texture.
  View view(const std::string &url, const JobLink &link, gpu::Renderer *renderer, float display_scale);
  // How many addresses were ever named.
  std::size_t size() const { return entries_.size(); }

  struct Decoding;
  struct Queue;

private:
  struct Entry {
    std::shared_ptr<Decoding> decoding;
    View view;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  std::shared_ptr<Queue> queue_;
};

} // namespace ke::ui
