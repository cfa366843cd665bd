#pragma once
// Crash reports written after an abnormal game exit, into the data folder's
// crashlogs folder, and the Java runtime option that points its native crash
// files into crashlogs/native.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/profile.hpp"

namespace ke {

struct LocalDateTime {
  std::int32_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
};

inline constexpr std::size_t kNativeHeadLines = 400;
inline constexpr std::size_t kGameReportHeadLines = 300;
inline constexpr std::size_t kLogTailLines = 300;

// "-XX:ErrorFile=<crashlogs>/native/hs_err_pid%p.log". Creates crashlogs and its
// native folder, so the Java runtime can write its file there.
std::string jvm_error_file_arg();

// Collects the native crash file and the game's own crash report written since
// the start, writes a report and returns its path, or nothing when writing failed.
std::optional<std::filesystem::path> write_crash_report(const Profile &profile, std::int32_t exit_code,
                                                        std::uint64_t started_at_ms,
                                                        const std::vector<std::string> &log);

// The first `count` lines of a UTF-8 text file joined with "\n", plus a
// truncation line when there were more; "" when unreadable or not UTF-8.
std::string read_head_lines(const std::filesystem::path &path, std::size_t count);

// Local wall-clock time, with the offset in force now applied to every time.
LocalDateTime local_time_from_unix_ms(std::int64_t unix_ms);
// The same with a given offset east of Greenwich, in minutes.
LocalDateTime civil_time_from_unix_ms(std::int64_t unix_ms, std::int64_t offset_minutes);

} // namespace ke
