#pragma once
// The interface benchmark (KE_PROFILE): eight blocks of 150 frames, one per page,
// each with a switch sample and a page average.

#include <array>
#include <string>

#include "ui/shell/app.hpp"

namespace ke::ui {

// Page order of the blocks.
inline constexpr std::array<Page, 8> kBenchmarkPages = {Page::Play,  Page::Profiles, Page::Mods,     Page::Recap,
                                                        Page::Clips, Page::Crashes,  Page::Settings, Page::Play};

enum class BenchmarkAction { Continue, Finished };

// Counts one update of `frame_ms` milliseconds; may switch `page`. Finished after
// the last block (the output has then been written).
BenchmarkAction benchmark_step(PerfTrace &trace, Page &page, double frame_ms);

// "label\tavg=1.23ms\tmax=4.56ms" lines joined with "\n", no final newline.
std::string benchmark_report(const PerfTrace &trace);

} // namespace ke::ui
