// The main window: SDL2 with our Vulkan or OpenGL renderer, the toolkit's SDL
// platform layer, and an event loop that sleeps until input, a job message or a
// requested repaint, and draws animations at their own pace (FramePacer).
#include "main/window.hpp"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/frame_pacing.hpp"
#include "app/startup.hpp"
#include "core/job_owner.hpp"
#include "gpu/gpu.hpp"
#include "platform/adsview/child_web_view.hpp"
#include "ui/shell/app.hpp"
#include "ui/shell/fonts.hpp"

extern const unsigned char ke_window_icon_png[];
extern const std::size_t ke_window_icon_png_size;

namespace ke {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1180;
constexpr int kHeight = 760;

int report(std::string_view what) {
  std::fprintf(stderr, "Error: %.*s\n", static_cast<int>(what.size()), what.data());
  return 1;
}

SDL_Window *open_window(bool vulkan) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (vulkan ? SDL_WINDOW_VULKAN : SDL_WINDOW_OPENGL);
  if (!vulkan) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  }
  SDL_Window *window =
      SDL_CreateWindow("Kelvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight, flags);
  if (!window) return nullptr;
  SDL_SetWindowMinimumSize(window, 900, 600);
  int w = 0;
  int h = 0;
  int channels = 0;
  if (unsigned char *pixels =
          stbi_load_from_memory(ke_window_icon_png, static_cast<int>(ke_window_icon_png_size), &w, &h, &channels, 4)) {
    if (SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    }
    stbi_image_free(pixels);
  }
  return window;
}

// Frames drawn after one that differs from the frame before, at most.
constexpr int kMaxSettleFrames = 8;

// A digest of what a frame draws: vertices, indices and draw commands.
std::size_t draw_data_hash(const ImDrawData &data) {
  std::size_t seed = 0;
  auto mix = [&seed](std::string_view bytes) {
    seed ^= std::hash<std::string_view>{}(bytes) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
  };
  auto bytes_of = [](const auto &vector) {
    return std::string_view(reinterpret_cast<const char *>(vector.Data), vector.Size * sizeof(vector.Data[0]));
  };
  for (int i = 0; i < data.CmdListsCount; ++i) {
    const ImDrawList *list = data.CmdLists[i];
    mix(bytes_of(list->VtxBuffer));
    mix(bytes_of(list->IdxBuffer));
    for (const ImDrawCmd &cmd : list->CmdBuffer) {
      const float clip[4] = {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w};
      mix(std::string_view(reinterpret_cast<const char *>(clip), sizeof clip));
      const std::uintptr_t texture = reinterpret_cast<std::uintptr_t>(cmd.TextureId);
      const unsigned counts[3] = {cmd.ElemCount, cmd.IdxOffset, cmd.VtxOffset};
      mix(std::string_view(reinterpret_cast<const char *>(&texture), sizeof texture));
      mix(std::string_view(reinterpret_cast<const char *>(counts), sizeof counts));
    }
  }
  return seed;
}

// The event loop's wake-ups, pushed from any thread: job messages ask for a frame;
// the web views' toolkit only for its loop to run (the web view paints itself).
Uint32 repaint_event = 0;
Uint32 toolkit_event = 0;

} // namespace

int run_main_window() {
#ifdef SDL_HINT_APP_NAME
  SDL_SetHint(SDL_HINT_APP_NAME, "Kelvane");
#endif
  // The Vulkan probe is the longest step of the start: it runs beside the rest.
  std::future<Result<gpu::VulkanDevicePtr>> probe;
  if (!renderer_choice_is_opengl(std::getenv("KE_RENDERER"))) probe = std::async(std::launch::async, gpu::probe_vulkan);
  // Only drivers that show a window: when the display cannot be reached, SDL would
  // otherwise fall back to drawing off screen, and the launcher would run on with
  // no window at all. SDL_VIDEODRIVER still chooses otherwise.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return report(SDL_GetError());
  repaint_event = SDL_RegisterEvents(2);
  toolkit_event = repaint_event + 1;

  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  // Baking the fonts overlaps the probe and the renderer's start.
  auto fonts = std::async(std::launch::async, [&io] { return ui::build_fonts(*io.Fonts); });

  std::optional<gpu::VulkanDevicePtr> vulkan;
  if (probe.valid()) {
    if (auto probed = probe.get()) vulkan = std::move(*probed);
  }
  boot_trace("backend check");

  // The interface benchmark draws frames back to back; waiting for the display
  // would only stretch the run.
  gpu::Pacing pacing = std::getenv("KE_PROFILE") ? gpu::Pacing::Unpaced : gpu::Pacing::Display;
  SDL_Window *window = nullptr;
  std::unique_ptr<gpu::Renderer> renderer;
  if (vulkan) {
    window = open_window(true);
    if (window) {
      if (auto r = gpu::create_vulkan_renderer(window, std::move(*vulkan), pacing)) renderer = std::move(*r);
    }
    // A device that cannot draw into this window falls back to OpenGL.
    if (!renderer && window) {
      SDL_DestroyWindow(window);
      window = nullptr;
    }
  }
  if (!renderer) {
    window = open_window(false);
    if (!window) return report(SDL_GetError());
    auto r = gpu::create_gl_renderer(window, pacing);
    if (!r) return report(r.error().to_string());
    renderer = std::move(*r);
  }
  set_renderer_is_vulkan(renderer->is_vulkan());

  if (renderer->is_vulkan())
    ImGui_ImplSDL2_InitForVulkan(window);
  else
    ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext());
  if (auto built = fonts.get(); !built) return report(built.error().to_string());
  io.FontDefault = ui::font(14.5f);
  renderer->upload_font_atlas(*io.Fonts);

  bool quit = false;
  FramePacer pacer;
  ui::ShellContext ctx;
  ctx.repaint = [] {
    SDL_Event event{};
    event.type = repaint_event;
    SDL_PushEvent(&event);
  };
  ctx.toolkit_wake = [] {
    SDL_Event event{};
    event.type = toolkit_event;
    SDL_PushEvent(&event);
  };
  const auto span = [](double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  ctx.repaint_after = [&pacer, span](double seconds) { pacer.draw_at(Clock::now() + span(seconds)); };
  ctx.repaint_every = [&pacer, span](double interval) { pacer.draw_at(Clock::now(), span(interval)); };
  ctx.close = [&quit] { quit = true; };
  ctx.renderer = renderer.get();
  ctx.window = window;
  ctx.start_up_jobs = true;
  ui::App app = ui::App::create(ctx);

  // The toolkit settles hover and layout one frame after input.
  constexpr int kFramesPerInput = 2;
  pacer.draw_now(kFramesPerInput);
  std::size_t last_looks = 0;
  int settle_frames = 0;
  Status drawn;
  // The toolkit sees a key's state once per frame: a press and its release in one
  // frame would be lost (a fast Backspace), so an event that changes a key a second
  // time in one batch is held for the next frame, and so is everything after it.
  std::optional<SDL_Event> held;
  while (!quit) {
    SDL_Event event;
    bool have_event = false;
    std::vector<SDL_Scancode> keys_changed;
    bool toolkit_due = false;
    bool messages_due = false;
    if (held) {
      event = *held;
      held.reset();
      have_event = true;
    } else if (auto due = pacer.next_frame(); !due) {
      have_event = SDL_WaitEvent(&event);
    } else if (Clock::time_point now = Clock::now(); *due > now) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
      have_event = SDL_WaitEventTimeout(&event, static_cast<int>(wait));
    } else {
      have_event = SDL_PollEvent(&event);
    }
    while (have_event) {
      if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        if (std::ranges::find(keys_changed, event.key.keysym.scancode) != keys_changed.end()) {
          held = event;
          pacer.draw_now();
          break;
        }
        keys_changed.push_back(event.key.keysym.scancode);
      }
      if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                                     event.window.windowID == SDL_GetWindowID(window)))
        quit = true;
      if (event.type == repaint_event) {
        messages_due = true;
        pacer.draw_now();
      } else if (event.type == toolkit_event) {
        toolkit_due = true;
      } else {
        ImGui_ImplSDL2_ProcessEvent(&event);
        if (event.type == SDL_WINDOWEVENT)
          pacer.set_visible(!(SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)));
        pacer.draw_now(kFramesPerInput);
      }
      have_event = SDL_PollEvent(&event);
    }
    if (quit) continue;
    // A hidden window draws nothing, but jobs' messages are still applied: a job
    // may wait for its message to be taken, and a game's end is handled while the
    // launcher is minimised.
    if (!pacer.visible() && messages_due) app.drain_messages();
    // A frame pumps the toolkit too.
    const Clock::time_point now = Clock::now();
    auto cause = pacer.begin_frame(now);
    if (!cause) {
      if (toolkit_due) platform::pump_web_views();
      continue;
    }
    frame_trace(*cause);

    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    app.update();
    ImGui::Render();
    drawn = renderer->render(*ImGui::GetDrawData(), ui::App::clear_color());
    if (!drawn) break;
    // The toolkit settles some layouts (tables sized to their content, windows that
    // fit) over a few frames: while a frame differs from the one before, another
    // follows (a few at most); an unchanged window then sleeps. A frame that only
    // animated keeps the animation's pace for its follower.
    const std::size_t looks = draw_data_hash(*ImGui::GetDrawData());
    if (looks != last_looks && settle_frames < kMaxSettleFrames) {
      ++settle_frames;
      if (*cause == FrameCause::Event)
        pacer.draw_now();
      else
        pacer.draw_at(now);
    }
    if (looks == last_looks) settle_frames = 0;
    last_looks = looks;
  }

  // Jobs and helper threads end before the libraries they use shut down; one that
  // outlives the bounded wait must not see that happen, so the process ends here.
  bool threads_ended = app.on_exit();
  threads_ended = process_job_owner()->shutdown() && threads_ended;
  if (!threads_ended) {
    std::fflush(nullptr);
    std::_Exit(drawn ? 0 : 1);
  }
  ImGui_ImplSDL2_Shutdown();
  renderer.reset();
  ui::release_fonts(*io.Fonts);
  ImGui::DestroyContext();
  SDL_DestroyWindow(window);
  SDL_Quit();
  if (!drawn) return report(drawn.error().to_string());
  return 0;
}

} // namespace ke
