/*
 * Runs one autofix pass as a background job. The body reports its steps through the link and ends
 * by posting either the failure text alone or the report followed by Done. The starter moves the
 * profile and key into the job's closure.
 */
#include "autofix/job.hpp"

#include "autofix/pass.hpp"

namespace ke {

void autofix_job(const JobLink &link, Profile profile, std::string curseforge_key, bool keep_compatible) {
  Result<AutofixReport> report = run_autofix(profile, keep_compatible, curseforge_key, step_reporter(link));
  if (!report) {
    link.post(msg::Failed{report.error().to_string()});
    return;
  }
  link.post(msg::AutofixFinished{profile.name, std::move(*report)});
  link.post(msg::Done{});
}

void start_autofix_job(JobLink link, Profile profile, std::string curseforge_key, bool keep_compatible) {
  start_job(std::move(link), [profile = std::move(profile), key = std::move(curseforge_key),
                              keep_compatible](const JobLink &link) mutable {
    autofix_job(link, std::move(profile), std::move(key), keep_compatible);
  });
}

} // namespace ke
