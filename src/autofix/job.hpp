#pragma once
// The autofix as a job: one pass on its own thread, its status in the status line,
// its report handed to the interface.

#include <string>

#include "app/job.hpp"
#include "config/profile.hpp"

namespace ke {

// The job's body: runs the pass and posts AutofixFinished then Done, or Failed.
void autofix_job(const JobLink &link, Profile profile, std::string curseforge_key, bool keep_compatible);

// Starts autofix_job through start_job with copies of its input.
void start_autofix_job(JobLink link, Profile profile, std::string curseforge_key, bool keep_compatible);

} // namespace ke
