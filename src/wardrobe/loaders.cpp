// The wardrobe's loaders, the one channel they send on, and the pump that
// takes their results in on the interface thread.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/channel.hpp"
#include "core/job_owner.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke {
namespace {

// Process-wide: the channel's two ends each behind its own mutex, the set-once
// repaint handle, the start-up flag, and the count of loads still running. The
// start-up loads run on threads of the process's job owner, later ones on the
// window's; each owner joins its threads.
struct Shared {
  std::mutex send_mutex;
  Sender<WardrobeMsg> tx;
  std::mutex receive_mutex;
  Receiver<WardrobeMsg> rx;
  std::mutex repaint_mutex;
  std::function<void()> repaint;
  std::atomic<bool> started{false};

  std::mutex loads_mutex;
  std::condition_variable loads_ended;
  int loads = 0;

  Shared() {
    auto [sender, receiver] = make_channel<WardrobeMsg>();
    tx = std::move(sender);
    rx = std::move(receiver);
  }
};

Shared &shared() {
  static Shared s;
  return s;
}

void load_ended() {
  Shared &s = shared();
  std::lock_guard lock(s.loads_mutex);
  if (--s.loads == 0) s.loads_ended.notify_all();
}

// Runs `load` on a job thread and sends what `wrap` makes of its result; a load
// that throws counts as one that found nothing.
template <class Load, class Wrap> void start_loader(const std::shared_ptr<JobOwner> &owner, Load load, Wrap wrap) {
  Shared &s = shared();
  {
    std::lock_guard lock(s.loads_mutex);
    ++s.loads;
  }
  bool started = false;
  try {
    started = (owner ? owner : process_job_owner())
                  ->start([load = std::move(load), wrap = std::move(wrap), tx = wardrobe_sender()](std::stop_token) {
                    decltype(load()) found{};
                    try {
                      found = load();
                    } catch (const std::exception &) {
                    }
                    tx.send(WardrobeMsg(wrap(std::move(found))));
                    request_wardrobe_repaint();
                    load_ended();
                  });
  } catch (const std::system_error &) {
    // Without a thread the list stays as it is; the wardrobe shows what it has.
  }
  if (!started) load_ended();
}

void start_default_skin_loader(const std::shared_ptr<JobOwner> &owner) {
  start_loader(owner, load_default_skin,
               [](std::optional<WardrobeImage> image) { return wardrobe_msg::DefaultSkin{std::move(image)}; });
}

void start_skins_loader(const std::shared_ptr<JobOwner> &owner, std::uint32_t generation) {
  start_loader(owner, load_skins, [generation](std::vector<LoadedSkin> skins) {
    return wardrobe_msg::LibrarySkins{generation, std::move(skins)};
  });
}

void start_capes_loader(const std::shared_ptr<JobOwner> &owner, std::uint32_t generation) {
  start_loader(owner, load_capes, [generation](std::vector<LoadedCape> capes) {
    return wardrobe_msg::CustomCapes{generation, std::move(capes)};
  });
}

} // namespace

void start_wardrobe_loaders() {
  shared().started.exchange(true);
  start_default_skin_loader(nullptr);
  start_skins_loader(nullptr, 1);
  start_capes_loader(nullptr, 1);
}

Sender<WardrobeMsg> wardrobe_sender() {
  std::lock_guard lock(shared().send_mutex);
  return shared().tx;
}

void wait_for_wardrobe_loaders() {
  Shared &s = shared();
  std::unique_lock lock(s.loads_mutex);
  s.loads_ended.wait(lock, [&] { return s.loads == 0; });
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
    start_default_skin_loader(context.owner);
  }
  if (!state.skins_requested) {
    state.skins_requested = true;
    start_skins_loader(context.owner, ++state.skins_generation);
  }
  if (!state.capes_requested) {
    state.capes_requested = true;
    start_capes_loader(context.owner, ++state.capes_generation);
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
        entries.push_back(
            {std::move(cape.path), upload_wardrobe_texture(context, std::move(cape.image)), cape.builtin});
      state.custom_capes = std::move(entries);
    }
  }
}

} // namespace ke
