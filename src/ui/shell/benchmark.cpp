/*
 * Runs the KE_PROFILE benchmark one frame at a time. Frames fall into blocks of 150, one per entry
 * of kBenchmarkPages: each block's second frame is logged as its switch sample, frames past the
 * 30th are collected, and the last frame turns them into an average and maximum, then moves to the
 * next page or, after the final block, writes the report and finishes.
 */
#include "ui/shell/benchmark.hpp"

#include <cmath>
#include <cstdio>

#include "core/files.hpp"

namespace ke::ui {
namespace {

constexpr std::uint64_t kBlock = 150;
constexpr std::uint64_t kWarmUp = 30;

std::string fixed2(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

} // namespace

BenchmarkAction benchmark_step(PerfTrace &trace, Page &page, double frame_ms) {
  // The index before counting: n 299 is block 1, position 149, the frame that closes block 1.
  std::uint64_t n = trace.frames++;
  std::uint64_t block = n / kBlock;
  std::uint64_t r = n % kBlock;
  if (r == 1) trace.samples.push_back({"switch->" + std::to_string(block), frame_ms, frame_ms});
  // Positions 31 to 149 are collected, 119 frames per block.
  if (r > kWarmUp) {
    trace.frame_ms.push_back(frame_ms);
    if (r == kBlock - 1) {
      double sum = 0;
      double max = 0.0;
      for (double v : trace.frame_ms) {
        sum += v;
        // A NaN still goes into the sum but never into the maximum.
        if (!std::isnan(v) && v > max) max = v;
      }
      double average = trace.frame_ms.empty() ? 0.0 : sum / static_cast<double>(trace.frame_ms.size());
      trace.samples.push_back({"page" + std::to_string(block), average, max});
      trace.frame_ms.clear();
      if (block + 1 < kBenchmarkPages.size()) {
        page = kBenchmarkPages[block + 1];
      } else {
        // An unwritable path is not reported; the window closes all the same.
        (void)write_file_atomic(trace.output_path, benchmark_report(trace));
        return BenchmarkAction::Finished;
      }
    }
  }
  return BenchmarkAction::Continue;
}

std::string benchmark_report(const PerfTrace &trace) {
  std::string out;
  for (const PerfSample &s : trace.samples) {
    if (!out.empty()) out += '\n';
    out += s.label + "\tavg=" + fixed2(s.average_ms) + "ms\tmax=" + fixed2(s.max_ms) + "ms";
  }
  return out;
}

} // namespace ke::ui
