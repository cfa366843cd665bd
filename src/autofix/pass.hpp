#pragma once
// One autofix pass over a profile's enabled mods: duplicates aside, fitting mods
// kept (or updated), the others switched to a working version or disabled, missing
// dependencies installed. Files are never deleted: they go to "mods_backup".

#include <string_view>

#include "app/job.hpp"
#include "autofix/report.hpp"
#include "config/profile.hpp"
#include "core/error.hpp"

namespace ke {

// Most version look-ups at the same time.
inline constexpr std::size_t kMostLookupThreads = 8;

// The one error is a Vanilla profile's. `keep_compatible` leaves every fitting mod
// as it is; otherwise a fitting mod moves to a more stable or newer version. The
// status callback may be called from several threads at once.
Result<AutofixReport> run_autofix(const Profile &profile, bool keep_compatible, std::string_view curseforge_key,
                                  const StepReporter &status);

} // namespace ke
