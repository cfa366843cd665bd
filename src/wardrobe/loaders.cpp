// The wardrobe's loader thread, the one channel it sends on, and the pump that
// takes their results in on the interface thread.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/channel.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke {
namespace {

// Process-wide: the channel's two ends each behind its own mutex, the set-once
// repaint handle, the start-up flag, and the one loader thread that runs the loads
// in the order they were asked for. The thread is stopped and joined before
// anything else here goes away.
struct Shared {
  std::mutex send_mutex;
  Sender<WardrobeMsg> tx;
  std::mutex receive_mutex;
  Receiver<WardrobeMsg> rx;
  std::mutex repaint_mutex;
  std::function<void()> repaint;
  std::atomic<bool> started{false};

  std::mutex work_mutex;
  std::condition_variable work_ready;
  std::condition_variable work_done;
  std::deque<std::function<void()>> work;
  bool working = false;
  bool stopping = false;
  std::thread worker;

  Shared() {
    auto [sender, receiver] = make_channel<WardrobeMsg>();
    tx = std::move(sender);
    rx = std::move(receiver);
  }
  ~Shared() {
    {
      std::lock_guard lock(work_mutex);
      stopping = true;
      work.clear();
    }
    work_ready.notify_all();
    if (worker.joinable()) worker.join();
  }

  void run() {
    std::unique_lock lock(work_mutex);
    for (;;) {
      work_ready.wait(lock, [&] { return stopping || !work.empty(); });
      if (stopping) return;
      std::function<void()> job = std::move(work.front());
      work.pop_front();
      working = true;
      lock.unlock();
      job();
      lock.lock();
      working = false;
      if (work.empty()) work_done.notify_all();
    }
  }
};

Shared &shared() {
  static Shared s;
  return s;
}

Sender<WardrobeMsg> wardrobe_sender() {
  std::lock_guard lock(shared().send_mutex);
  return shared().tx;
}

template <class Produce> void start_loader(Produce produce) {
  Shared &s = shared();
  std::lock_guard lock(s.work_mutex);
  if (!s.worker.joinable()) {
    try {
      s.worker = std::thread([&s] { s.run(); });
    } catch (const std::system_error &) {
      return; // without a thread the lists stay as they are
    }
  }
  s.work.push_back([produce = std::move(produce), tx = wardrobe_sender()] {
    tx.send(produce());
    request_wardrobe_repaint();
  });
  s.work_ready.notify_one();
}

void start_default_skin_loader() {
  start_loader([] {
    std::optional<WardrobeImage> image;
    try {
      image = load_default_skin();
    } catch (const std::exception &) {
    }
    return WardrobeMsg(wardrobe_msg::DefaultSkin{std::move(image)});
  });
}

void start_skins_loader(std::uint32_t generation) {
  start_loader([generation] {
    std::vector<LoadedSkin> skins;
    try {
      skins = load_skins();
    } catch (const std::exception &) {
    }
    return WardrobeMsg(wardrobe_msg::LibrarySkins{generation, std::move(skins)});
  });
}

void start_capes_loader(std::uint32_t generation) {
  start_loader([generation] {
    std::vector<LoadedCape> capes;
    try {
      capes = load_capes();
    } catch (const std::exception &) {
    }
    return WardrobeMsg(wardrobe_msg::CustomCapes{generation, std::move(capes)});
  });
}

} // namespace

void start_wardrobe_loaders() {
  shared().started.exchange(true);
  start_default_skin_loader();
  start_skins_loader(1);
  start_capes_loader(1);
}

void wait_for_wardrobe_loaders() {
  Shared &s = shared();
  std::unique_lock lock(s.work_mutex);
  s.work_done.wait(lock, [&] { return s.work.empty() && !s.working; });
}

void request_wardrobe_repaint() {
  std::function<void()> repaint;
  {
    std::lock_guard lock(shared().repaint_mutex);
    repaint = shared().repaint;
  }
  if (repaint) repaint();
}

void wardrobe_pump(WardrobeState &state, const WardrobeContext &context) {
  Shared &s = shared();
  {
    std::lock_guard lock(s.repaint_mutex);
    if (!s.repaint && context.repaint) s.repaint = context.repaint;
  }
  bool was_started = s.started.exchange(false);
  if (was_started && !state.default_skin_requested && state.skins_generation == 0 && state.capes_generation == 0) {
    // The start-up loaders already run as generation 1.
    state.default_skin_requested = state.skins_requested = state.capes_requested = true;
    state.skins_generation = state.capes_generation = 1;
  } else if (!state.default_skin_requested) {
    state.default_skin_requested = true;
    start_default_skin_loader();
  }
  if (!state.skins_requested) {
    state.skins_requested = true;
    start_skins_loader(++state.skins_generation);
  }
  if (!state.capes_requested) {
    state.capes_requested = true;
    start_capes_loader(++state.capes_generation);
  }

  std::vector<WardrobeMsg> arrived;
  {
    std::lock_guard lock(s.receive_mutex);
    while (auto message = s.rx.try_recv()) arrived.push_back(std::move(*message));
  }
  for (WardrobeMsg &message : arrived) {
    if (auto *d = std::get_if<wardrobe_msg::DefaultSkin>(&message)) {
      if (d->image)
        state.default_skin = upload_wardrobe_texture(context, std::move(*d->image));
      else
        state.default_skin.reset();
    } else if (auto *l = std::get_if<wardrobe_msg::LibrarySkins>(&message)) {
      if (l->generation != state.skins_generation) continue;
      std::vector<SkinEntry> entries;
      for (LoadedSkin &skin : l->skins)
        entries.push_back({upload_wardrobe_texture(context, std::move(skin.image)), std::move(skin.path), skin.slim});
      state.library_skins = std::move(entries);
    } else if (auto *c = std::get_if<wardrobe_msg::CustomCapes>(&message)) {
      if (c->generation != state.capes_generation) continue;
      std::vector<CapeEntry> entries;
      for (LoadedCape &cape : c->capes)
        entries.push_back({std::move(cape.path), upload_wardrobe_texture(context, std::move(cape.image))});
      state.custom_capes = std::move(entries);
    }
  }
}

} // namespace ke
