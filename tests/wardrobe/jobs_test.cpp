// The skin upload and cape change jobs against the fake game services.
#include "support/fake_auth.hpp"
#include "support/fake_server.hpp"
#include "wardrobe_fixture.hpp"

namespace ke::test {
namespace {

// Requests go to a fake server through scoped routing, and FakeAuth scripts its replies; the
// members are declared in that order, so they are built in that order.
class WardrobeJobs : public WardrobeTest {
protected:
  // The job's messages in order.
  std::vector<AppMsg> run(const std::function<void(const JobLink &)> &job) {
    // The job runs synchronously on this thread, so every message it sends is queued before the
    // loop below drains the channel with try_recv.
    auto [tx, rx] = make_channel<AppMsg>();
    job(JobLink{tx, {}, 0, 0});
    std::vector<AppMsg> out;
    while (auto m = rx.try_recv()) out.push_back(std::move(*m));
    return out;
  }

  FakeServer server_;
  ScopedFakeRouting routed_{server_};
  FakeAuth auth_{server_};
};

// Reduces each message to its variant index so whole sequences can be compared.
std::vector<std::size_t> kinds(const std::vector<AppMsg> &messages) {
  std::vector<std::size_t> out;
  for (const AppMsg &m : messages) out.push_back(m.index());
  return out;
}

// The indexes are taken from default-built alternatives, so they follow any reordering of AppMsg.
const std::size_t kSkinImage = AppMsg(msg::SkinImage{}).index();
const std::size_t kProfile = AppMsg(msg::McProfileLoaded{}).index();
const std::size_t kDone = AppMsg(msg::Done{}).index();
const std::size_t kFailed = AppMsg(msg::Failed{}).index();

TEST_F(WardrobeJobs, upload_posts_the_skin_the_profile_and_done) {
  const std::string skin = png(64, 64);
  auto messages = run([&](const JobLink &l) { upload_skin_job(l, "mc-access-token", skin, true); });
  ASSERT_EQ(kinds(messages), (std::vector<std::size_t>{kSkinImage, kProfile, kDone}));
  auto &image = std::get<msg::SkinImage>(messages[0]).png;
  EXPECT_EQ(std::string(image.begin(), image.end()), skin);
  EXPECT_EQ(std::get<msg::Done>(messages[2]).text, "Skin updated.");
  auto requests = server_.requests();
  ASSERT_FALSE(requests.empty());
  // With the slim flag set, the second part of the upload request carries the model slim.
  EXPECT_EQ(requests[0].parts[1].content, "slim");
}

TEST_F(WardrobeJobs, refused_upload_fails_with_the_reply_body) {
  auth_.update([](FakeAuthScript &s) { s.skin_upload_status = 400; });
  auto messages = run([&](const JobLink &l) { upload_skin_job(l, "mc-access-token", "x", false); });
  ASSERT_EQ(kinds(messages), (std::vector<std::size_t>{kFailed}));
  // A refused upload sends only Failed, whose text ends with the reply body, here JSON.
  EXPECT_TRUE(std::get<msg::Failed>(messages[0]).text.starts_with("skin upload failed: {"));
}

TEST_F(WardrobeJobs, a_profile_that_cannot_be_reloaded_after_a_change_still_ends_done) {
  auth_.update([](FakeAuthScript &s) { s.profile_status = 503; });
  auto upload = run([&](const JobLink &l) { upload_skin_job(l, "mc-access-token", png(64, 64), false); });
  // When the profile reload fails after a successful upload, no profile message is sent and Done
  // carries the reason instead.
  ASSERT_EQ(kinds(upload), (std::vector<std::size_t>{kSkinImage, kDone}));
  EXPECT_EQ(*std::get<msg::Done>(upload[1]).text,
            "Skin updated. The profile could not be reloaded: profile request failed: 503 Service Unavailable");
  auto cape = run([&](const JobLink &l) { apply_cape_job(l, "mc-access-token", "c1"); });
  ASSERT_EQ(kinds(cape), (std::vector<std::size_t>{kDone}));
  EXPECT_TRUE(std::get<msg::Done>(cape[0]).text->starts_with("Cape updated."));
}

TEST_F(WardrobeJobs, cape_change_puts_the_id_or_deletes_and_reports_refusals) {
  auto chosen = run([&](const JobLink &l) { apply_cape_job(l, "mc-access-token", "c1"); });
  ASSERT_EQ(kinds(chosen), (std::vector<std::size_t>{kProfile, kDone}));
  auto hidden = run([&](const JobLink &l) { apply_cape_job(l, "mc-access-token", std::nullopt); });
  ASSERT_EQ(kinds(hidden), (std::vector<std::size_t>{kProfile, kDone}));
  std::vector<std::pair<std::string, std::string>> changes;
  for (const auto &r : server_.requests())
    if (r.path == "/minecraft/profile/capes/active") changes.emplace_back(r.method, r.body);
  // Choosing a cape sends PUT with its id as JSON; hiding sends DELETE with an empty body.
  EXPECT_EQ(changes, (std::vector<std::pair<std::string, std::string>>{{"PUT", R"({"capeId":"c1"})"}, {"DELETE", ""}}));

  auth_.update([](FakeAuthScript &s) { s.cape_status = 403; });
  auto refused = run([&](const JobLink &l) { apply_cape_job(l, "mc-access-token", "c1"); });
  ASSERT_EQ(kinds(refused), (std::vector<std::size_t>{kFailed}));
  // A refused change sends only Failed, naming the HTTP status.
  EXPECT_EQ(std::get<msg::Failed>(refused[0]).text, "cape change failed: 403 Forbidden");
}

} // namespace
} // namespace ke::test
