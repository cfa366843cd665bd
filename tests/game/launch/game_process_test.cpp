/*
 * Tests the launcher's handling of a running game: unwrapping log4j lines, masking the access
 * token, reading piped output into lines, and watching and stopping a game process. A recorder
 * gathers the lines and exit that reader and watcher threads post. A test waits on it, then checks
 * the recorded state under its mutex. Process tests spawn a fake Java game, move the process into
 * a shared slot and detach a watcher thread on that slot. They then assert the run id and exit
 * code it reports and, where checked, that the slot is empty afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "game/launch/game_process.hpp"

namespace ke::test {
namespace {

// Collects lines and the exit from the reader and watcher threads, which may
// outlive a test: they hold the recorder by shared ownership.
struct Recorder : std::enable_shared_from_this<Recorder> {
  // Guards lines and exit. Every sink takes it before writing, and tests must hold it while
  // reading either field.
  std::mutex mutex;
  // Notified after each new line or exit, so wait_for re-checks its predicate.
  std::condition_variable changed;
  std::vector<std::string> lines;
  // Run id and exit code from the exit sink. Empty until the watcher reports.
  std::optional<std::pair<std::uint64_t, int>> exit;

  // shared_from_this needs the recorder to be owned by a shared_ptr, which is why each test uses
  // make_shared. Each sink keeps the recorder alive for any reader thread that outlives the test.
  LogSink sink() {
    return [self = shared_from_this()](std::string line) {
      std::lock_guard lock(self->mutex);
      self->lines.push_back(std::move(line));
      self->changed.notify_all();
    };
  }
  ExitSink exit_sink() {
    return [self = shared_from_this()](std::uint64_t run, int code) {
      std::lock_guard lock(self->mutex);
      self->exit = {run, code};
      self->changed.notify_all();
    };
  }
  // The predicate runs with the mutex held, so it may read lines and exit directly. Returns false
  // only if the predicate still fails after 30 seconds.
  bool wait_for(const std::function<bool()> &done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), done);
  }
  // Reads lines without locking. Callers must already hold the mutex, either inside a wait_for
  // predicate or under a lock_guard.
  bool has_line(const std::string &line) { return std::ranges::find(lines, line) != lines.end(); }
};

// The extra arguments go after the class name, so the fake game receives them as its own command
// line.
platform::ProcessSpec fake_game(std::vector<std::string> args) {
  platform::ProcessSpec spec;
  spec.program = KE_JAVA;
  spec.args = {"-cp", KE_FAKE_GAME_JAR, "FakeGame"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  return spec;
}

// Feeds bytes through a pipe into the reader and returns what it shows.
std::vector<std::string> read_through_pipe(const std::string &bytes, const std::string &token) {
  // Both ends are close-on-exec, so child processes started elsewhere in the suite do not inherit
  // them.
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // Writing runs on its own thread because the pipe holds only a limited amount. A single thread
  // writing a long input could block before the reader ever ran.
  std::thread writer([&] {
    // write may accept only part of the buffer, so the loop resumes from the offset reached.
    for (std::size_t at = 0; at < bytes.size();) {
      ssize_t n = ::write(fds[1], bytes.data() + at, bytes.size() - at);
      // Stops on an error or a zero-byte write. The read end then sees end of file early.
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  std::vector<std::string> shown;
  // Runs on this thread and returns once the write end is closed and the pipe is drained.
  game_log_reader(fds[0], token, [&](std::string line) { shown.push_back(std::move(line)); });
  writer.join();
  return shown;
}

// Message elements yield their CDATA text, even without a closing marker, and only the first CDATA
// counts. Other log4j tags give nullopt, so they are dropped. Plain lines, including the empty
// one, come back unchanged with their spaces kept.
TEST(ExtractLogMessage, log4j_lines_are_unwrapped_or_dropped_and_plain_lines_kept) {
  struct Case {
    std::string line;
    std::optional<std::string> shown;
  };
  const Case cases[] = {
      {"    <log4j:Message><![CDATA[Hello]]></log4j:Message>", "Hello"},
      {"<log4j:Event logger=\"a\" level=\"INFO\">", std::nullopt},
      {"  </log4j:Event>", std::nullopt},
      {"</log4j:Message>", std::nullopt},
      {"  <log4j:Message><![CDATA[no end", "no end"},
      {"<![CDATA[a]]> <![CDATA[b]]>", "a"},
      {"   plain with spaces  ", "   plain with spaces  "},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(extract_log_message(c.line), c.shown) << c.line;
}

// An eight-byte token is left visible. Each occurrence of a longer token becomes eight asterisks
// whatever its length, so two back-to-back occurrences give sixteen. An empty token masks nothing.
TEST(MaskToken, tokens_of_nine_bytes_or_more_are_masked_everywhere) {
  struct Case {
    std::string text, token, shown;
  };
  const Case cases[] = {
      {"token 12345678 here", "12345678", "token 12345678 here"},
      {"a 123456789 b 123456789", "123456789", "a ******** b ********"},
      {"123456789123456789", "123456789", "****************"},
      {"nothing", "", "nothing"},
  };
  for (const auto &c : cases) EXPECT_EQ(mask_token(c.text, c.token), c.shown) << c.text;
}

TEST(GameLogReader, invalid_utf8_is_replaced_and_reading_goes_on) {
  // The lone 0xFF and the truncated lead byte 0xC3 each become one U+FFFD, and the CR of the CRLF
  // ending is stripped.
  auto shown = read_through_pipe("ok\nbad \xFF\xC3 end\r\nafter\n", "");
  EXPECT_EQ(shown, (std::vector<std::string>{"ok", "bad \uFFFD\uFFFD end", "after"}));
}

TEST(GameLogReader, lines_longer_than_the_buffer_arrive_whole_and_masked) {
  const std::string token = "secret-token-value";
  // 29018 bytes in total, with the token 20000 bytes in. Masking has to work on the joined line,
  // not on each read separately.
  const std::string long_line = std::string(20000, 'x') + token + std::string(9000, 'y');
  // The log4j event line is dropped, and the final line is still delivered although it has no
  // newline.
  auto shown = read_through_pipe("first " + token + "\n" + long_line + "\n<log4j:Event>\nlast", token);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "first ********");
  EXPECT_EQ(shown[1], std::string(20000, 'x') + "********" + std::string(9000, 'y'));
  EXPECT_EQ(shown[2], "last");
}

TEST(GameProcess, fake_game_output_is_shown_masked_and_its_exit_code_reported) {
  auto recorder_ptr = std::make_shared<Recorder>();
  Recorder &recorder = *recorder_ptr;
  const std::string token = "abcdefghijklmnop";
  // The token is both a game argument, so the fake game prints it, and the mask value for the
  // reader.
  auto process = spawn_game(fake_game({"--accessToken", token, "--fake-exit", "7"}), token, recorder.sink());
  ASSERT_TRUE(process) << process.error().to_string();
  auto slot = std::make_shared<ProcessSlot>();
  slot->process = std::move(*process);
  // Run id 42 is an arbitrary tag. The test checks that the exit sink hands it back unchanged.
  std::thread(watch_game_process, recorder.exit_sink(), slot, 42, false).detach();

  ASSERT_TRUE(recorder.wait_for([&] { return recorder.exit.has_value(); }));
  EXPECT_EQ(recorder.exit->first, 42u);
  EXPECT_EQ(recorder.exit->second, 7);
  // Readers finish when the pipes close, which the exit brings about.
  ASSERT_TRUE(recorder.wait_for(
      [&] { return recorder.has_line("[stderr] warning line") && recorder.has_line("KELVANE_RELAUNCH="); }));
  // The lock is held from here on because reader threads may still be appending lines.
  std::lock_guard lock(recorder.mutex);
  EXPECT_TRUE(recorder.has_line("Hello from log4j"));
  EXPECT_TRUE(recorder.has_line("  indented plain line"));
  EXPECT_TRUE(recorder.has_line("Session token ******** in use"));
  for (const auto &line : recorder.lines) {
    EXPECT_EQ(line.find(token), std::string::npos);
    EXPECT_EQ(line.find("log4j:"), std::string::npos);
  }
  std::lock_guard slot_lock(slot->mutex);
  // The watcher empties the slot once the game has exited.
  EXPECT_FALSE(slot->process);
}

TEST(GameProcess, user_stop_reports_one_and_a_second_stop_does_nothing) {
  auto recorder_ptr = std::make_shared<Recorder>();
  Recorder &recorder = *recorder_ptr;
  auto process = spawn_game(fake_game({"--fake-wait"}), "", recorder.sink());
  ASSERT_TRUE(process);
  auto slot = std::make_shared<ProcessSlot>();
  slot->process = std::move(*process);
  std::thread(watch_game_process, recorder.exit_sink(), slot, 1, false).detach();
  ASSERT_TRUE(recorder.wait_for([&] { return recorder.has_line("waiting to be stopped"); }));

  // Stopping succeeds only while the slot holds a live process. The watcher then reports exit code
  // 1 for a user stop.
  EXPECT_TRUE(stop_game(*slot));
  ASSERT_TRUE(recorder.wait_for([&] { return recorder.exit.has_value(); }));
  EXPECT_EQ(recorder.exit->second, 1);
  EXPECT_FALSE(stop_game(*slot)); // the slot is empty now
}

TEST(GameProcess, stop_after_the_game_ended_marks_nothing) {
  auto process = platform::Process::start(fake_game({"--fake-exit", "5"}));
  ASSERT_TRUE(process);
  (*process)->wait();
  ProcessSlot slot;
  slot.process = std::move(*process);
  EXPECT_FALSE(stop_game(slot));
  // A stop that found nothing to end does not set stopped_by_user.
  EXPECT_FALSE(slot.stopped_by_user);
}

TEST(GameProcess, signal_ends_count_as_abnormal_with_128_plus_signal) {
  auto recorder_ptr = std::make_shared<Recorder>();
  Recorder &recorder = *recorder_ptr;
  auto process = spawn_game(fake_game({"--fake-wait"}), "", recorder.sink());
  ASSERT_TRUE(process);
  auto slot = std::make_shared<ProcessSlot>();
  const int pid = (*process)->pid();
  slot->process = std::move(*process);
  std::thread(watch_game_process, recorder.exit_sink(), slot, 3, false).detach();
  ASSERT_TRUE(recorder.wait_for([&] { return recorder.has_line("waiting to be stopped"); }));
  ::kill(pid, SIGKILL); // ended from outside, not by the stop control
  ASSERT_TRUE(recorder.wait_for([&] { return recorder.exit.has_value(); }));
  // With SIGKILL (9) the reported code is 137.
  EXPECT_EQ(recorder.exit->second, 128 + SIGKILL);
}

TEST(GameProcess, a_failed_status_query_reports_minus_one_and_empties_the_slot) {
  auto recorder_ptr = std::make_shared<Recorder>();
  Recorder &recorder = *recorder_ptr;
  platform::ProcessSpec spec;
  spec.program = "/bin/sleep";
  spec.args = {"30"};
  auto process = platform::Process::start(spec);
  ASSERT_TRUE(process) << process.error().to_string();
  // Reaped behind the slot's back, so asking for its state fails.
  const int pid = (*process)->pid();
  ::kill(pid, SIGKILL);
  int status = 0;
  // The child is reaped directly, so the process object can no longer learn its state.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  auto slot = std::make_shared<ProcessSlot>();
  slot->process = std::move(*process);
  std::thread(watch_game_process, recorder.exit_sink(), slot, 5, false).detach();
  ASSERT_TRUE(recorder.wait_for([&] { return recorder.exit.has_value(); }));
  EXPECT_EQ(*recorder.exit, std::make_pair(std::uint64_t{5}, -1));
  std::lock_guard lock(slot->mutex);
  EXPECT_FALSE(slot->process);
}

TEST(GameProcess, empty_slot_reports_minus_one_and_start_failure_names_java) {
  auto recorder_ptr = std::make_shared<Recorder>();
  Recorder &recorder = *recorder_ptr;
  // Called on this thread, so the exit is recorded before it returns and no wait is needed.
  watch_game_process(recorder.exit_sink(), std::make_shared<ProcessSlot>(), 9, false);
  ASSERT_TRUE(recorder.exit);
  EXPECT_EQ(recorder.exit->second, -1);

  platform::ProcessSpec spec;
  spec.program = "/nonexistent/bin/java";
  auto process = spawn_game(spec, "", recorder.sink());
  ASSERT_FALSE(process);
  // The first entry of the error chain is the launcher's own message, and at least one underlying
  // cause follows it.
  EXPECT_EQ(process.error().chain.front(), "failed to start Java");
  EXPECT_GE(process.error().chain.size(), 2u);
}

} // namespace
} // namespace ke::test
