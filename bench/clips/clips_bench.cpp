// A 60 s 1920x1080 20 fps clip with two stereo tracks (made by ffmpeg) and a v5
// layer file made here, in one run:
//   - every frame decoded (mask 0) next to `ffmpeg -threads 1 -i clip.avi -an -f null -`
//     (goal within 1.2x); with one layer hidden, the frame rate (goal >= 20 fps);
//   - the whole clip exported next to ffmpeg's MJPG + PCM re-encode (goal within 1.2x);
//   - open_clip of a 10-minute clip next to ffprobe of it (goal no slower).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "clips/export.hpp"
#include "clips/frame.hpp"
#include "clips/layer_file.hpp"
#include "clips/tools.hpp"
#include "support/temp_dir.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Wall seconds for one call of work, on the steady clock so a change of system time cannot skew
// it.
double seconds(const std::function<void()> &work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ffmpeg synthesizes `secs` seconds at 20 fps: a test pattern of the given size plus two sine
// tones (440 Hz and 660 Hz at 48 kHz), mapped as one video and two audio streams, encoded as MJPEG
// at quality 3 and stereo 16-bit PCM; 60 s gives 1,200 frames.
void make_clip(const fs::path &out, const std::string &size, int secs) {
  std::string d = std::to_string(secs);
  std::string log = test::tools::run({"ffmpeg",
                                      "-nostdin",
                                      "-v",
                                      "error",
                                      "-y",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc2=size=" + size + ":rate=20:duration=" + d,
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=frequency=440:sample_rate=48000:duration=" + d,
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=frequency=660:sample_rate=48000:duration=" + d,
                                      "-map",
                                      "0:v",
                                      "-map",
                                      "1:a",
                                      "-map",
                                      "2:a",
                                      "-c:v",
                                      "mjpeg",
                                      "-q:v",
                                      "3",
                                      "-c:a",
                                      "pcm_s16le",
                                      "-ac",
                                      "2",
                                      out.string()});
  // Whatever the run gives back is echoed to stderr; a non-empty log does not stop the benchmark.
  if (!log.empty()) std::fprintf(stderr, "%s", log.c_str());
}

// Two pieces per frame: a hidden-able hotbar (layer 0) and a chat panel (layer 1).
void make_layers(const fs::path &clip, std::uint32_t frames) {
  // Every frame gets the same two pieces, so the layer file grows linearly with the frame count.
  test::LayerFile f;
  f.layers = {{"hotbar", "Hotbar"}, {"chat", "Chat"}};
  test::TestPiece hotbar{0, 760, 980, 400, 80, 1, test::fill(400, 80, 60, 60, 60, 200), test::rgb(400, 80, 20, 90, 30)};
  test::TestPiece chat{1, 20, 700, 500, 200, 2, test::fill(500, 200, 0, 0, 0, 100), test::rgb(500, 200, 20, 90, 30)};
  f.frames.assign(frames, {hotbar, chat});
  // Written where clips::layer_file_path puts it for this clip; main reopens the clip afterwards
  // so the layers are loaded.
  test::write_text(clips::layer_file_path(clip), f.build());
}

// The ratio is ours over theirs, so below 1 means ours was faster; the goal text is only printed,
// never checked.
void line(const char *what, double ours, const char *yardstick, double theirs, const char *goal) {
  std::printf("%-34s %8.2f s   %-30s %8.2f s   ratio %.2f   (%s)\n", what, ours, yardstick, theirs, ours / theirs,
              goal);
}

} // namespace
} // namespace ke

int main(int argc, char **argv) {
  using namespace ke;
  test::TempDir temp;
  // An optional first argument names a lasting work folder, so clips made in an earlier run are
  // reused instead of regenerated.
  fs::path work = argc > 1 ? fs::path(argv[1]) : temp.path();
  fs::create_directories(work);
  fs::path clip_path = work / "clip.avi", long_path = work / "long.avi";
  if (!fs::exists(clip_path)) make_clip(clip_path, "1920x1080", 60);
  // 600 s at 20 fps is 12,000 frames; the small picture keeps the clip cheap to make.
  if (!fs::exists(long_path)) make_clip(long_path, "320x180", 600);
  // Opened once to learn the frame count for the layer file, then reopened after writing it.
  auto clip = clips::open_clip(clip_path);
  // The comma operator prints the error and then returns 1.
  if (!clip) return std::fprintf(stderr, "%s\n", clip.error().to_string().c_str()), 1;
  make_layers(clip_path, std::uint32_t(clip->frame_count()));
  clip = clips::open_clip(clip_path);
  std::printf("clip: %llu frames %ux%u, %zu tracks, layers %s\n", (unsigned long long)clip->frame_count(), clip->width,
              clip->height, clip->tracks->size(), clip->layers ? "v5" : "none");

  // Each frame decoded with mask 0, results discarded; only time is measured.
  double ours = seconds([&] {
    for (std::uint64_t i = 0; i < clip->frame_count(); ++i) (void)clips::decode_clip_frame(*clip, i, 0);
  });
  // Yardstick: one-thread ffmpeg decode with audio dropped and the null muxer, so nothing is
  // written.
  double theirs = seconds([&] {
    test::tools::run(
        {"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", clip_path.string(), "-an", "-f", "null", "-"});
  });
  line("decode every frame (mask 0)", ours, "ffmpeg -threads 1 -f null", theirs, "goal <= 1.2");
  double hidden = seconds([&] {
    // Mask 0b1 sets bit 0, hiding layer 0 (the hotbar); fps is frames over seconds, e.g. 1,200
    // frames in 40 s gives 30 fps.
    for (std::uint64_t i = 0; i < clip->frame_count(); ++i) (void)clips::decode_clip_frame(*clip, i, 0b1);
  });
  std::printf("%-34s %8.2f s   %.1f fps (goal >= 20 fps)\n", "decode with layer 0 hidden", hidden,
              double(clip->frame_count()) / hidden);

  // export_clip takes an atomic counter; its final value is not read here.
  std::atomic<std::uint64_t> done{0};
  fs::path out = work / "export.avi", ffout = work / "ffmpeg_out.avi";
  ours = seconds([&] { (void)clips::export_clip(*clip, out, 0, clip->frame_count(), 0, 0, done); });
  theirs = seconds([&] {
    // ffmpeg re-encodes at -q:v 2 (make_clip used 3), one thread, audio kept as PCM.
    test::tools::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-threads", "1", "-i", clip_path.string(), "-c:v",
                      "mjpeg", "-q:v", "2", "-c:a", "pcm_s16le", ffout.string()});
  });
  line("export whole clip", ours, "ffmpeg -threads 1 mjpeg+pcm", theirs, "goal <= 1.2");

  // frames stays 0 when the open fails, so a printed 0 shows the failure; the timing covers only
  // the open.
  std::uint64_t frames = 0;
  ours = seconds([&] {
    auto opened = clips::open_clip(long_path);
    frames = opened ? opened->frame_count() : 0;
  });
  theirs = seconds([&] { test::tools::run({"ffprobe", "-v", "error", long_path.string()}); });
  std::printf("(10-minute clip: %llu frames)\n", (unsigned long long)frames);
  line("open_clip, 10-minute clip", ours, "ffprobe", theirs, "goal <= 1.0");
  return 0;
}
