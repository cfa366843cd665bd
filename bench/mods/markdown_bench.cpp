// A 200 KB Markdown description with 50 images on the project detail page: the
// average interface frame (the App's whole frame, drawn without a window) next to
// one md4c reading of the same body, in the same run.
//
// Goal: the frame below 1x the reading.

#include <stb/stb_image_write.h>

#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "i18n/i18n.hpp"
#include "mods/markdown.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "ui/headless_frames.hpp"
#include "ui/shell/app.hpp"

namespace ke {
namespace {

using Clock = std::chrono::steady_clock;

// Both the image links written into the body and the pictures the fake server holds are counted by
// this constant, so every link has a file behind it.
constexpr int kImages = 50;
constexpr std::size_t kBodyBytes = 200 * 1024;

// Encodes a w x h RGBA picture whose bytes are all 160 as PNG; the writer hands over its output in
// pieces, which the lambda appends to `bytes`, and the row stride is w * 4.
std::string png(int w, int h) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h * 4), 160);
  std::string bytes;
  stbi_write_png_to_func(
      [](void *out, void *data, int size) { static_cast<std::string *>(out)->append(static_cast<char *>(data), size); },
      &bytes, w, h, 4, pixels.data(), w * 4);
  return bytes;
}

// Sections are appended until the body reaches kBodyBytes, with an image in every third section
// (0, 3, 6, ...) while fewer than kImages are placed, so the 50 images are used up by section 147
// of the several hundred sections 200 KB needs.
std::string body_with_images() {
  std::string body;
  int image = 0;
  for (int section = 0; body.size() < kBodyBytes; ++section) {
    body += "## Section " + std::to_string(section) + "\n\n";
    body += "Some **bold** words, some *emphasis*, `code` and a [link](https://example.org/" + std::to_string(section) +
            "). The quick brown fox jumps over the lazy dog again and again. \n\n";
    body += "- first point\n- second point with more words in it\n  1. nested\n\n";
    if (image < kImages && section % 3 == 0)
      body += "![shot " + std::to_string(image) + "](https://cdn.modrinth.com/data/BENCHmd/images/" +
              std::to_string(image++) + ".png)\n\n";
  }
  // This tail adds any images still missing, which happens only if the body reached its size
  // before section 147.
  for (; image < kImages; ++image)
    body += "![shot](https://cdn.modrinth.com/data/BENCHmd/images/" + std::to_string(image) + ".png)\n\n";
  return body;
}

// Times one whole interface frame in milliseconds, from NewFrame through the App's drawing to
// Render; it needs the ImGui context that HeadlessFrames sets up.
double frame(ui::App &app) {
  const auto start = Clock::now();
  ImGui::NewFrame();
  app.update();
  ImGui::Render();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int bench() {
  test::TempDir work;
  test::ScopedEnv home("KELVANE_HOME", (work.path() / "home").string());
  // KE_START_PAGE is given no value, so the page chosen below is the one shown.
  test::ScopedEnv page("KE_START_PAGE", std::nullopt);
  test::FakeServer fake;
  test::ScopedFakeRouting routed(fake);
  // One 600 x 340 picture is served under all 50 image paths.
  const std::string picture = png(600, 340);
  for (int i = 0; i < kImages; ++i)
    fake.file("cdn.modrinth.com", "/data/BENCHmd/images/" + std::to_string(i) + ".png", picture);
  const std::string body = body_with_images();

  bench_ui::HeadlessFrames frames;
  // Without a headless context no frame can be drawn, so the bench stops with 1.
  if (!frames.ready()) return 1;
  ui::App app = ui::App::create({});
  // The detail page is opened with its body already in the page cache, so the frames draw the
  // given Markdown.
  app.page = ui::Page::Mods;
  app.mods.searched_once = true;
  app.mods.open_project = ProjectHit{.id = "BENCHmd", .title = "Markdown"};
  app.mods.project_page_cache["BENCHmd"] = ProjectPage{.body = body};

  // The images arrive while frames are drawn; then the measured frames.
  for (auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) frame(app);
  // Measured after the five warm-up seconds, the average covers only frames drawn once the images
  // have had time to arrive.
  constexpr int kFrames = 300;
  double total = 0;
  for (int i = 0; i < kFrames; ++i) total += frame(app);
  const double average = total / kFrames;

  constexpr int kParses = 20;
  const auto start = Clock::now();
  std::size_t blocks = 0;
  // Twenty readings are timed together and divided below; the block counts are summed the same way
  // and divided by kParses when printed.
  for (int i = 0; i < kParses; ++i) blocks += parse_markdown(body).blocks.size();
  const double parse = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kParses;

  std::printf("markdown: %.0f KB, %d images, %zu blocks; %zu pictures known to the loaders\n", body.size() / 1024.0,
              kImages, blocks / kParses, app.web_images.size());
  std::printf("detail frame (no GPU) %8.3f ms   one md4c reading %8.3f ms   ratio %.2f (goal < 1)\n", average, parse,
              average / parse);
  return 0;
}

} // namespace
} // namespace ke

int main() { return ke::bench(); }
