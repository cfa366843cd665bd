/*
 * Tests the autofix job's messages. A job reports through a JobLink whose channel the test reads
 * back, and every message carries the job id set in that link.
 */
#include <gtest/gtest.h>

#include "autofix/job.hpp"
#include "core/channel.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

namespace ke {
namespace {

// busy_job 9 is the id the tests expect back on Done and Failed. repaint does nothing.
struct Link {
  Link() {
    auto [sender, receiver] = make_channel<AppMsg>();
    link.tx = std::move(sender);
    link.repaint = [] {};
    link.busy_job = 9;
    rx = std::move(receiver);
  }
  JobLink link;
  Receiver<AppMsg> rx;
};

// start_autofix_job runs in the background, which is why the receives block with a timeout. An
// empty Fabric profile gives an empty report, and AutofixFinished must arrive before Done.
TEST(AutofixJob, a_finished_pass_hands_over_its_report_then_ends_the_busy_state) {
  test::TempHome home;
  Profile profile = Profile::create();
  profile.name = "Fabric world";
  profile.loader = Loader::Fabric;
  Link l;
  start_autofix_job(l.link, profile, "", false);
  auto first = l.rx.recv(std::chrono::seconds(30));
  ASSERT_TRUE(first);
  auto finished = std::get<msg::AutofixFinished>(*first);
  EXPECT_EQ(finished.profile_name, "Fabric world");
  EXPECT_EQ(finished.report, AutofixReport{});
  auto second = l.rx.recv(std::chrono::seconds(30));
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<msg::Done>(*second).job, 9u);
}

// autofix_job runs on the calling thread, so try_recv is enough. The fresh profile yields exactly
// one Failed message, in the English text chosen just before.
TEST(AutofixJob, a_vanilla_profile_fails_without_a_report) {
  set_language("en");
  Link l;
  Profile profile = Profile::create();
  autofix_job(l.link, profile, "", false);
  auto message = l.rx.try_recv();
  ASSERT_TRUE(message);
  auto failed = std::get<msg::Failed>(*message);
  EXPECT_EQ(failed.text, "Vanilla profiles have no mods.");
  EXPECT_EQ(failed.job, 9u);
  EXPECT_FALSE(l.rx.try_recv());
}

} // namespace
} // namespace ke
