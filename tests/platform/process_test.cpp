/*
 * Exercises Process on a POSIX system: starting a program with arguments, a working folder and an
 * environment, capturing its output and error pipes, waiting for exit codes, killing it, and
 * reading its output as lines. Most tests run /bin/sh -c through start_sh, so each test writes the
 * child's behaviour as a script.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

#include <thread>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace ke::platform {
namespace {

// Replaces the program and args of the given spec and keeps its working folder and environment.
std::unique_ptr<Process> start_sh(const std::string &script, ProcessSpec spec = {}) {
  spec.program = "/bin/sh";
  spec.args = {"-c", script};
  auto p = Process::start(spec);
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().to_string());
  return std::move(*p);
}

TEST(Process, arguments_reach_the_child_unchanged_and_output_is_captured) {
  // Characters a shell would act on must arrive as they are.
  ProcessSpec spec;
  spec.program = "/bin/printf";
  spec.args = {"%s|%s\n", "a b; rm -rf /", "$(id) `x` *"};
  auto p = Process::start(spec);
  ASSERT_TRUE(p.has_value());
  std::string out = read_all((*p)->take_stdout());
  EXPECT_EQ(out, "a b; rm -rf /|$(id) `x` *\n");
  EXPECT_EQ((*p)->wait()->code, 0);
}

TEST(Process, working_folder_environment_and_exit_code) {
  test::TempDir dir;
  ProcessSpec spec;
  spec.working_dir = dir.path();
  spec.env = {{"KE_PROBE", "yes"}};
  auto p = start_sh("echo \"$PWD $KE_PROBE\" >&2; exit 3", spec);
  std::string err = read_all(p->take_stderr());
  EXPECT_EQ(err, dir.path().string() + " yes\n");
  auto status = p->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 3);
  EXPECT_FALSE(status->signal);
}

// A child killed by signal 9 reports code 128 + 9 = 137 along with the signal. The second kill and
// try_wait check that this status stays after the child is reaped.
TEST(Process, killed_child_reports_128_plus_signal_and_is_signalled_once) {
  auto p = start_sh("sleep 30");
  auto state = p->try_wait();
  ASSERT_TRUE(state) << state.error().to_string();
  EXPECT_FALSE(*state);
  EXPECT_TRUE(p->running());
  p->kill();
  auto status = p->wait(std::chrono::seconds(10));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 128 + 9);
  EXPECT_EQ(status->signal, 9);
  p->kill(); // already reaped: must not signal whatever now has that pid
  EXPECT_EQ(p->try_wait().value()->code, 137);
  EXPECT_FALSE(p->running());
}

TEST(Process, a_child_whose_state_cannot_be_asked_is_an_error_and_not_running) {
  auto p = start_sh("sleep 30");
  // Reaped behind the handle's back: the system no longer knows the child.
  ::kill(p->pid(), SIGKILL);
  int status = 0;
  // Once this waitpid reaps the child, the system no longer knows the handle's pid, so try_wait
  // must fail rather than report an exit.
  ASSERT_EQ(::waitpid(p->pid(), &status, 0), p->pid());
  auto state = p->try_wait();
  ASSERT_FALSE(state);
  EXPECT_NE(state.error().to_string().find("cannot ask for the state of process"), std::string::npos)
      << state.error().to_string();
  EXPECT_FALSE(p->running());
  EXPECT_FALSE(p->wait(std::chrono::seconds(1)));
}

TEST(Process, lines_split_across_reads_and_last_line_without_newline) {
  // 'thr' and 'ee' come from writes 50 ms apart, so 'three' must be joined across reads. The \r
  // before \n is dropped, and 'last', which has no newline, still becomes a line.
  auto p = start_sh("printf 'one\\r\\ntwo\\nthr'; sleep 0.05; printf 'ee\\nlast'");
  std::vector<std::string> lines;
  read_lines(p->take_stdout(), 4, [&](std::string l) { lines.push_back(std::move(l)); });
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "last"}));
  p->wait();
}

TEST(Process, missing_program_is_an_error) {
  ProcessSpec spec;
  spec.program = "/no/such/program";
  EXPECT_FALSE(Process::start(spec).has_value());
}

} // namespace
} // namespace ke::platform
