// The import window in whole frames without a window: its states, the filter, the
// scan's message and what an import request starts.
#include <chrono>

#include "headless.hpp"
#include "support/temp_dir.hpp"
#include "ui/import/import_window.hpp"

namespace ke::test {
namespace {

using ui::App;
using Frames = HeadlessFrames;

// Sets only the name and the source; every other field keeps its default, so tests that need a
// folder, a game version or a loader set them afterwards.
ImportCandidate candidate(std::string name, ImportSource source) {
  ImportCandidate c;
  c.name = std::move(name);
  c.source = source;
  return c;
}

// Applies messages until the condition holds (or five seconds pass).
template <class Condition> bool wait_for(App &app, Condition done) {
  // The deadline is fixed once, and each receive waits at most 50 ms, so a job that never answers
  // costs about five seconds instead of hanging the test.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < until) {
    // Messages are applied here on the test thread, one at a time, exactly as received; nothing is
    // drawn while waiting.
    if (auto m = app.rx.recv(std::chrono::milliseconds(50))) app.apply(std::move(*m));
  }
  // The condition is checked once more, so a message applied in the last slice still counts as
  // success.
  return done();
}

TEST_F(Frames, the_scan_opens_the_window_and_its_list_arrives_by_message) {
  TempDir user_home;
  // HOME points at an empty temporary folder, so the only launcher data the scan can find is the
  // profile folder created next.
  ScopedEnv home_env{"HOME", user_home.path().string()};
  std::filesystem::create_directories(home.user.path() / "share/ModrinthApp/profiles/Found");
  App app = App::create({});
  app.page = ui::Page::Profiles;
  // The scan opens the window at once but leaves the candidates unset, so the first frame shows
  // the spinner rather than an empty list.
  ui::start_launcher_scan(app);
  EXPECT_TRUE(app.import.open);
  EXPECT_FALSE(app.import.candidates);
  EXPECT_GT(frames(app, 1), 0); // the spinner
  // The list reaches the app only as a message, which is why the test has to apply messages before
  // checking it.
  ASSERT_TRUE(wait_for(app, [&] { return app.import.candidates.has_value(); }));
  ASSERT_EQ(app.import.candidates->size(), 1u);
  EXPECT_EQ((*app.import.candidates)[0].name, "Found");
  EXPECT_FALSE(app.busy);
  EXPECT_GT(frames(app), 0);

  // A list that arrives while the window is closed still replaces the old one.
  app.import.open = false;
  // An empty list makes the optional engaged but empty, which the window draws as the "none found"
  // text rather than the spinner.
  app.apply(msg::ImportCandidates{});
  ASSERT_TRUE(app.import.candidates);
  EXPECT_TRUE(app.import.candidates->empty());
  app.import.open = true;
  EXPECT_GT(frames(app), 0); // "import.none_found"
  EXPECT_TRUE(app.import.open);
}

TEST_F(Frames, every_launcher_group_and_a_busy_launcher_draw) {
  App app = App::create({});
  app.import.open = true;
  // One candidate per source, with version data on only two, so every launcher group and rows with
  // and without a version are drawn.
  app.import.candidates = std::vector<ImportCandidate>{
      candidate("Alpha", ImportSource::PrismMultiMC), candidate("Beta", ImportSource::ModrinthApp),
      candidate("Gamma", ImportSource::CurseForge), candidate("Lunar 1.21.4 (Fabric)", ImportSource::LunarClient)};
  (*app.import.candidates)[0].game_version = "1.20.1";
  (*app.import.candidates)[0].loader = Loader::Forge;
  (*app.import.candidates)[1].game_version = "1.21";
  EXPECT_GT(frames(app), 0);
  // While a job is busy and a filter that matches nothing is set, the window still draws and stays
  // open.
  app.begin_busy_job("Importing");
  app.import.filter = "zzz";
  EXPECT_GT(frames(app), 0);
  EXPECT_TRUE(app.import.open);
}

TEST_F(Frames, a_row_import_starts_only_while_the_launcher_is_idle) {
  TempDir instance;
  App app = App::create({});
  ImportCandidate c = candidate("Prism Pack", ImportSource::PrismMultiMC);
  c.folder = instance.path();
  c.game_version = "1.20.1";
  c.loader = Loader::Vanilla;
  app.import.open = true;
  app.import.candidates = std::vector<ImportCandidate>{c};
  // Where the row's button sits in a 1180 x 760 window (as the real-input flow clicks it).
  const ImVec2 import_button(864, 319);
  // Presses the left button there over two frames.
  auto click = [&] {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = import_button;
    io.MouseDown[0] = true;
    // The press and the release fall in separate frames, because the button reports a click only
    // when the mouse is released over it.
    frames(app, 1);
    io.MouseDown[0] = false;
    frames(app, 1);
  };

  // Clicking while another job runs must not start the import: the window stays open and the busy
  // job id is unchanged.
  app.begin_busy_job("Another job");
  const std::uint64_t other_job = app.busy_job;
  frames(app, 2);
  click();
  EXPECT_TRUE(app.import.open);
  EXPECT_EQ(app.busy_job, other_job);

  // The Done carries the other job's id, so it ends exactly that busy state.
  app.apply(msg::Done{std::nullopt, other_job});
  EXPECT_FALSE(app.busy);
  click();
  // Once idle, the same click closes the window, starts the import job, switches to Profiles and
  // shows the status text.
  EXPECT_FALSE(app.import.open);
  EXPECT_TRUE(app.busy);
  EXPECT_EQ(app.page, ui::Page::Profiles);
  EXPECT_EQ(app.status_text, "Importing Prism Pack…");
  ASSERT_TRUE(wait_for(app, [&] { return !app.busy; }));
  // The imported profile is appended last and becomes the selected one.
  ASSERT_EQ(app.profiles.back().name, "Prism Pack");
  EXPECT_EQ(app.selected_profile, app.profiles.back().id);
}

TEST(ImportFilter, only_names_containing_the_lower_case_filter) {
  const std::vector<ImportCandidate> all = {
      candidate("Create Above", ImportSource::CurseForge), candidate("ÄRGER", ImportSource::CurseForge),
      candidate("other", ImportSource::ModrinthApp), candidate("create", ImportSource::CurseForge)};
  struct Case {
    std::string filter; // as the window passes it: already lower case
    ImportSource source;
    std::vector<std::string> expected;
  } cases[] = {
      {"", ImportSource::CurseForge, {"Create Above", "ÄRGER", "create"}},
      {"create", ImportSource::CurseForge, {"Create Above", "create"}},
      {"ärg", ImportSource::CurseForge, {"ÄRGER"}},
      {"above", ImportSource::ModrinthApp, {}},
      {"zzz", ImportSource::CurseForge, {}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> names;
    // Names come back in the order of the input, limited to the given source; "ärg" matching
    // "ÄRGER" shows that the comparison lower-cases non-ASCII letters too.
    for (const ImportCandidate *m : ui::matching_candidates(all, c.source, c.filter)) names.push_back(m->name);
    EXPECT_EQ(names, c.expected) << c.filter;
  }
}

} // namespace
} // namespace ke::test
