/*
 * Builds a crash report after an abnormal game exit and writes it into the crashlogs folder.
 * write_crash_report looks for a Java runtime native crash file and a game crash report written
 * since the start, reads the head of each, and picks a one-line reason from them or from the tail
 * of the game log. It then writes a header, those heads and the log tail in one atomic write. A
 * native file that fit whole is deleted only after that write succeeds; one that did not fit is
 * moved beside the report, and moved back if the write fails.
 */
#include "recap/crash_reports.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "recap/period.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTruncated = "... (truncated, full file: see path above)";
constexpr std::string_view kDash = " \u2013 ";

#if defined(__linux__)
constexpr std::string_view kBuildOs = "linux";
#elif defined(_WIN32)
constexpr std::string_view kBuildOs = "windows";
#else
constexpr std::string_view kBuildOs = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
constexpr std::string_view kBuildArch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kBuildArch = "aarch64";
#else
constexpr std::string_view kBuildArch = "unknown";
#endif

struct Head {
  std::string text;
  // The text holds the whole file, so the file itself is no longer needed.
  bool complete = false;
};

// Splits the file into lines and joins at most `count` of them with "\n". Example: five lines with
// count 3 give the first three plus kTruncated on a fourth line, with complete false.
Head read_head(const fs::path &path, std::size_t count) {
  auto bytes = read_file(path);
  // An unreadable or non-UTF-8 file yields an empty Head whose complete is false, so a native file
  // of that kind is moved aside rather than deleted.
  if (!bytes || !text::is_valid_utf8(*bytes)) return {};
  auto lines = text::split_lines(*bytes);
  Head head;
  head.complete = lines.size() <= count;
  for (std::size_t i = 0; i < lines.size() && i < count; ++i) {
    if (i) head.text += '\n';
    head.text += lines[i];
  }
  if (!head.complete) {
    head.text += '\n';
    head.text += kTruncated;
  }
  return head;
}

// The newest entry of `folder` whose name matches and that was written no earlier
// than two seconds before the start; on equal times the one listed later.
std::optional<fs::path> newest_since(const fs::path &folder, std::int64_t started_at_ms,
                                     bool (*matches)(std::string_view name)) {
  std::optional<fs::path> best;
  std::int64_t best_ms = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The name is matched as lossily decoded text, while the path kept is the entry's own path.
    const std::string name = text::decode_utf8_lossy(it->path().filename().string());
    if (!matches(name)) continue;
    std::error_code time_ec;
    auto written = fs::last_write_time(it->path(), time_ec);
    if (time_ec) continue;
    auto sys = std::chrono::file_clock::to_sys(written);
    auto ms = std::chrono::floor<std::chrono::milliseconds>(sys.time_since_epoch()).count();
    // Write times before 1970 are skipped. With a start at 10,000 ms, a file written at 8,500 ms
    // still counts and one written at 7,999 ms does not.
    if (ms < 0 || ms < started_at_ms - 2000) continue;
    if (!best || ms >= best_ms) {
      best = it->path();
      best_ms = ms;
    }
  }
  return best;
}

// Example: "#  C  [lib.so+0x10]" becomes "C  [lib.so+0x10]".
std::string strip_leading_hashes(std::string_view line) {
  while (line.starts_with('#')) line.remove_prefix(1);
  return std::string(text::trim_unicode_space(line));
}

// Gives "<kind> – <frame>" when the text has a "# Problematic frame:" line; the frame is the next
// line, or empty when that line is the last. Without the marker it returns "", so the caller goes
// on to the game report.
std::string native_reason(std::string_view native_text) {
  auto lines = text::split_lines(native_text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("# Problematic frame:")) continue;
    std::string frame = i + 1 < lines.size() ? strip_leading_hashes(lines[i + 1]) : std::string();
    std::string kind = "Native crash";
    // The kind is searched from the top of the file, not after the marker; the first "#  " line
    // without "Java Runtime" wins, else "Native crash" stays.
    for (auto line : lines) {
      if (line.starts_with("#  ") && line.find("Java Runtime") == std::string_view::npos) {
        kind = strip_leading_hashes(line);
        break;
      }
    }
    return kind + std::string(kDash) + frame;
  }
  return {};
}

// Example: "Description: Ticking entity", a blank line, then "java.lang.NullPointerException" give
// "Ticking entity – java.lang.NullPointerException". Without a Description line the result is "".
std::string game_report_reason(std::string_view game_text) {
  auto lines = text::split_lines(game_text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!line.starts_with("Description:")) continue;
    while (line.starts_with("Description:")) line.remove_prefix(std::string_view("Description:").size());
    std::string reason(text::trim_unicode_space(line));
    for (std::size_t k = i + 1; k < lines.size(); ++k) {
      std::string_view cause = text::trim_unicode_space(lines[k]);
      // A blank line, or one beginning with java.lang.Throwable before trimming, is passed over;
      // the first other line is appended and the search stops.
      if (cause.empty() || lines[k].starts_with("java.lang.Throwable")) continue;
      reason += kDash;
      reason += cause;
      break;
    }
    return reason;
  }
  return {};
}

// The first `count` Unicode scalar values of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  // Each step takes one lead byte and then the continuation bytes (10xxxxxx) after it. So "é" (two
  // bytes) counts as one value and is never cut in half.
  for (std::size_t n = 0; i < text.size() && n < count; ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

// Scans the log tail from its last line backwards, so the latest matching line gives the reason.
std::string log_reason(const std::vector<std::string> &tail) {
  for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
    std::string_view line = *it;
    const bool matches =
        line.find("Exception") != std::string_view::npos || line.find("Error:") != std::string_view::npos ||
        line.find("OutOfMemory") != std::string_view::npos || line.find("FATAL") != std::string_view::npos;
    // Stack frames ("at ..." after leading space) are skipped even when they contain a keyword, so
    // the exception line above them is taken.
    if (!matches || text::trim_unicode_space_start(line).starts_with("at ")) continue;
    return first_chars(text::trim_unicode_space(line), 200);
  }
  return {};
}

// The same "DD.MM.YYYY hh:mm:ss" form the crash list shows for report names.
std::string display_time(const LocalDateTime &t) {
  char text[64];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d %02u:%02u:%02u", t.day, t.month, t.year, t.hour, t.minute, t.second);
  return text;
}

// crash-<date>_<time>.txt, or with "_2", "_3", ... when reports of the same second
// exist already ("_" sorts after ".", so the newest still lists first).
fs::path report_path(const fs::path &folder, const LocalDateTime &t) {
  char stem[64];
  std::snprintf(stem, sizeof stem, "crash-%04d-%02u-%02u_%02u-%02u-%02u", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  fs::path path = folder / (std::string(stem) + ".txt");
  std::error_code ec;
  // symlink_status counts a dangling link as taken too. A second report of the same second gets
  // "_2", a third "_3".
  for (int n = 2; fs::exists(fs::symlink_status(path, ec)); ++n)
    path = folder / (std::string(stem) + "_" + std::to_string(n) + ".txt");
  return path;
}

} // namespace

// The Java runtime replaces %p with its process id, and newest_since later finds the file by its
// "hs_err" prefix.
std::string jvm_error_file_arg() {
  const fs::path native = data_path("crashlogs") / "native";
  std::error_code ec;
  fs::create_directories(native, ec); // a folder that cannot be made only loses the native file
  return "-XX:ErrorFile=" + (native / "hs_err_pid%p.log").string();
}

std::string read_head_lines(const fs::path &path, std::size_t count) { return read_head(path, count).text; }

// Days are shifted to count from 1 March of year 0, so leap days fall at the end of a year.
// Example: 0 ms gives z 719,468, era 4, doe 135,080, yoe 369, doy 306, mp 10, so the date is 1
// January 1970 at 00:00:00.
LocalDateTime civil_time_from_unix_ms(std::int64_t unix_ms, std::int64_t offset_minutes) {
  const std::int64_t local = unix_ms + offset_minutes * 60'000;
  // Floor division: -1 / 1000 truncates to 0 and is corrected to -1. So -1 ms lies on day -1 with
  // 86,399 seconds, which is 31 December 1969 at 23:59:59.
  const auto floor_div = [](std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  const std::int64_t days = floor_div(local, 86'400'000);
  const std::int64_t seconds = floor_div(local, 1000) - days * 86'400;
  const std::int64_t z = days + 719'468;
  const std::int64_t era = floor_div(z, 146'097);
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
  return LocalDateTime{static_cast<std::int32_t>(year),
                       static_cast<std::uint32_t>(month),
                       static_cast<std::uint32_t>(day),
                       static_cast<std::uint32_t>(seconds / 3600),
                       static_cast<std::uint32_t>(seconds / 60 % 60),
                       static_cast<std::uint32_t>(seconds % 60)};
}

LocalDateTime local_time_from_unix_ms(std::int64_t unix_ms) {
  // The offset in force now serves every time converted, as the report shows it.
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  std::int64_t offset_minutes = 0;
  // tm_gmtoff is in seconds east of UTC. If localtime_r fails, the offset stays 0 and times come
  // out in UTC.
  if (::localtime_r(&now, &parts)) offset_minutes = parts.tm_gmtoff / 60;
  return civil_time_from_unix_ms(unix_ms, offset_minutes);
}

// Steps run in a fixed order. First the sources are found and read, then the reason is picked and
// the report path taken, then a native file that did not fit is moved, then the text is written,
// and last a native file that did fit is removed.
std::optional<fs::path> write_crash_report(const Profile &profile, std::int32_t exit_code, std::uint64_t started_at_ms,
                                           const std::vector<std::string> &log) {
  // A clock before 1970 is taken as 0.
  const std::int64_t now_ms = std::max<std::int64_t>(system_clock_unix_ms(), 0);
  const fs::path crashlogs = data_path("crashlogs");
  const auto started = static_cast<std::int64_t>(started_at_ms);
  const fs::path game_dir = profile_game_dir(profile.id);

  std::optional<fs::path> native_file =
      newest_since(crashlogs / "native", started, [](std::string_view name) { return name.starts_with("hs_err"); });
  std::optional<fs::path> game_report = newest_since(game_dir / "crash-reports", started, [](std::string_view name) {
    return name.starts_with("crash-") && name.ends_with(".txt");
  });
  const Head native = native_file ? read_head(*native_file, kNativeHeadLines) : Head{};
  const Head game = game_report ? read_head(*game_report, kGameReportHeadLines) : Head{};
  const std::size_t tail_count = std::min(kLogTailLines, log.size());
  // The last min(300, log size) lines; an empty log gives an empty tail and "last 0 lines".
  const std::vector<std::string> tail(log.end() - static_cast<std::ptrdiff_t>(tail_count), log.end());

  // The first non-empty source wins: native file, then game report, then log, then the fixed text.
  std::string reason = native_reason(native.text);
  if (reason.empty()) reason = game_report_reason(game.text);
  if (reason.empty()) reason = log_reason(tail);
  if (reason.empty()) reason = "unknown \u2013 see game log below";

  const fs::path path = report_path(crashlogs, local_time_from_unix_ms(now_ms));
  // A native file the report cannot hold whole is kept beside the report rather
  // than deleted; the report then names where it went.
  std::optional<fs::path> native_shown = native_file;
  bool native_moved = false;
  if (native_file && !native.complete) {
    // The moved file takes the report's stem as a prefix, e.g.
    // "crash-<date>_<time>-hs_err_pid<n>.log", so it sorts next to its report.
    fs::path kept = crashlogs / (path.stem().string() + "-" + native_file->filename().string());
    std::error_code ec;
    fs::rename(*native_file, kept, ec);
    if (!ec) {
      native_shown = kept;
      native_moved = true;
    }
  }

  std::string text;
  text += "Profile: " + profile.name + "\n";
  // The native note depends only on a native file having been found, not on whether it could be
  // read.
  text += "Exit code: " + std::to_string(exit_code) + (native_file ? " (native JVM crash)" : "") + "\n";
  text += "Reason: " + reason + "\n";
  text += "Time: " + display_time(local_time_from_unix_ms(now_ms)) + "\n";
  text += "Started: " + display_time(local_time_from_unix_ms(started)) + "\n";
  text += "Minecraft: " + profile.mc_version + " \u00B7 " + std::string(loader_name(profile.loader)) + "\n";
  text += "Launcher: 0.1.0 \u00B7 " + std::string(kBuildOs) + " " + std::string(kBuildArch) + "\n";
  text += "Instance: " + game_dir.string() + "\n";
  if (native_shown)
    text += "\n===== JVM native crash file (" + native_shown->string() + ") =====\n" + native.text + "\n";
  if (game_report) text += "\n===== Minecraft crash report (" + game_report->string() + ") =====\n" + game.text + "\n";
  text += "\n===== Game log (last " + std::to_string(tail_count) + " lines) =====\n";
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (i) text += '\n';
    text += tail[i];
  }
  text += '\n';

  // On a failed write nothing is deleted, and a moved native file returns under its old name.
  if (!write_file_atomic(path, text)) {
    if (native_moved) {
      std::error_code ec;
      fs::rename(*native_shown, *native_file, ec); // back where the next report looks for it
    }
    return std::nullopt;
  }
  // Removed only after the write succeeded, since the report now holds its whole text.
  if (native_file && native.complete) {
    std::error_code ec;
    fs::remove(*native_file, ec);
  }
  return path;
}

} // namespace ke
