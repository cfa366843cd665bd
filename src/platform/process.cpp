/*
 * Starts child processes with posix_spawn from an explicit program path, argument vector and
 * merged environment, and hands back the reading ends of optional stdout and stderr pipes.
 * Process::start must succeed before any member is used. try_wait, wait, running, kill and
 * terminate all share the remembered exit_, so once reaped a child is never waited for or
 * signalled again. read_lines and read_all drain a taken pipe descriptor and close it.
 * process_start_time and current_executable read Linux's /proc.
 */
#include "platform/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace ke::platform {
namespace {

// A normal exit gives its status and no signal. A death by signal gives 128 plus the signal, so
// SIGKILL (9) gives code 137 with signal 9.
ExitStatus decode_status(int status) {
  if (WIFSIGNALED(status)) return ExitStatus{128 + WTERMSIG(status), WTERMSIG(status)};
  return ExitStatus{WEXITSTATUS(status), std::nullopt};
}

std::vector<std::string> merged_environment(const std::map<std::string, std::string> &extra) {
  std::vector<std::string> out;
  for (char **e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    // An inherited entry whose name extra overrides is dropped, so each name appears once,
    // carrying the value from extra. Entries without "=" are kept as they are.
    if (eq != std::string_view::npos && extra.contains(std::string(entry.substr(0, eq)))) continue;
    out.emplace_back(entry);
  }
  for (const auto &[name, value] : extra) out.push_back(name + "=" + value);
  return out;
}

void close_fd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

} // namespace

Process::~Process() {
  close_fd(out_fd_);
  close_fd(err_fd_);
  // A child still running is left running: the game outlives the launcher.
}

Result<std::unique_ptr<Process>> Process::start(const ProcessSpec &spec) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // Closes every pipe end still open. close_fd sets each one to -1, so ends already closed or
  // never created are skipped.
  auto close_all = [&] {
    for (int *p : {out_pipe, err_pipe}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  // O_CLOEXEC keeps the pipe ends out of the child, except where dup2 copies a write end onto 1 or
  // 2 (the copy loses close-on-exec). It also keeps them out of any other process spawned
  // meanwhile.
  if ((spec.capture_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
      (spec.capture_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    std::string why = std::strerror(errno);
    close_all();
    return fail("cannot create pipes: " + why);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdin is always /dev/null. Streams that are not captured stay the launcher's own.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (spec.capture_stdout) posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  if (spec.capture_stderr) posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (spec.working_dir) posix_spawn_file_actions_addchdir_np(&actions, spec.working_dir->c_str());

  // The child gets its own process group so that ending it can reach what it started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 makes the child's own pid its process group id.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // An empty mask unblocks every signal, and a full default set resets each signal to its default
  // action. The child thus inherits neither the launcher's blocked signals nor the ones it
  // ignores.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);

  std::vector<std::string> argv_strings;
  argv_strings.push_back(spec.program.string());
  argv_strings.insert(argv_strings.end(), spec.args.begin(), spec.args.end());
  std::vector<char *> argv;
  // argv and envp point into argv_strings and env_strings, which must stay alive and unchanged
  // until posix_spawn returns.
  for (auto &s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = merged_environment(spec.env);
  std::vector<char *> envp;
  for (auto &s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, spec.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent's write ends are closed whether or not the spawn succeeded. The reading ends then
  // see end-of-file once the child, and anything inheriting its ends, has closed them.
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (rc != 0) {
    close_all();
    return fail("cannot start " + spec.program.string() + ": " + std::strerror(rc));
  }

  // A stream that is not captured leaves its read end at -1, and the fd fields keep that.
  std::unique_ptr<Process> process(new Process());
  process->pid_ = pid;
  process->out_fd_ = out_pipe[0];
  process->err_fd_ = err_pipe[0];
  return process;
}

// Once taken, the descriptor is no longer closed by the destructor, and a second take returns -1.
int Process::take_stdout() { return std::exchange(out_fd_, -1); }
int Process::take_stderr() { return std::exchange(err_fd_, -1); }

Result<std::optional<ExitStatus>> Process::try_wait() {
  // Once the child is reaped, its pid is never passed to waitpid again, since it may name another
  // process by now.
  if (exit_) return exit_;
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid_, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r < 0)
    return fail(std::string("cannot ask for the state of process ") + std::to_string(pid_) + ": " +
                std::strerror(errno));
  // With WNOHANG, 0 means the child still runs, and exit_ stays empty.
  if (r == pid_) exit_ = decode_status(status);
  return exit_;
}

std::optional<ExitStatus> Process::wait(std::optional<std::chrono::milliseconds> timeout) {
  if (exit_) return exit_;
  if (!timeout) {
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    // If waitpid fails for any reason other than EINTR, exit_ stays empty and nothing is returned.
    if (r == pid_) exit_ = decode_status(status);
    return exit_;
  }
  // Polls try_wait with sleeps that double from 1 ms up to 20 ms (1, 2, 4, 8, 16, 20, 20 ...). A
  // short-lived child is noticed quickly without a busy loop.
  const auto deadline = std::chrono::steady_clock::now() + *timeout;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    auto state = try_wait();
    // Stops on an exit or on an error. After an error exit_ is still empty, so nothing is
    // returned.
    if (!state || *state) break;
    // A zero timeout still makes one check before giving up.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return exit_;
}

// A child that has ended, or whose state cannot be asked, is never signalled: its
// id may belong to another process by now.
bool Process::running() {
  auto state = try_wait();
  return state && !*state;
}

void Process::kill() {
  // Only the child's own pid is signalled, not its process group.
  if (running()) ::kill(pid_, SIGKILL);
}

void Process::terminate() {
  if (running()) ::kill(pid_, SIGTERM);
}

void read_lines(int fd, std::size_t buffer_size, const std::function<void(std::string)> &line, std::stop_token stop) {
  std::string buffer(buffer_size, '\0');
  std::string pending;
  // A stop request wakes the wait for output through this descriptor.
  int wake = stop.stop_possible() ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  std::optional<std::stop_callback<std::function<void()>>> on_stop;
  if (wake >= 0) {
    // Writing to the eventfd makes it readable, which wakes the poll below. The callback runs at
    // once here if a stop was already requested, else on the thread that requests it.
    on_stop.emplace(stop, [wake] {
      std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
    });
  }
  for (;;) {
    if (wake >= 0) {
      pollfd polled[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
      int ready = ::poll(polled, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      // A stop wins over data that is ready at the same moment; bytes not yet read stay in the
      // pipe.
      if (ready < 0 || polled[1].revents != 0) break;
    }
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer.data(), static_cast<std::size_t>(n));
    std::size_t start = 0;
    // Delivers every complete line in pending. For example, pending "a\r\nb" gives "a" and keeps
    // "b" for the next read.
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::size_t end = nl;
      if (end > start && pending[end - 1] == '\r') --end;
      line(pending.substr(start, end - start));
    }
    // Only the partial last line remains in pending.
    pending.erase(0, start);
  }
  // Destroying the stop callback first waits for a running callback to finish and prevents later
  // ones, so the eventfd is never written after it is closed.
  on_stop.reset();
  if (wake >= 0) ::close(wake);
  // A leftover "x\r" at the end is delivered as "x".
  if (!pending.empty()) {
    if (pending.back() == '\r') pending.pop_back();
    line(std::move(pending));
  }
  ::close(fd);
}

// Blocks until end-of-file or a read error; bytes read before an error are still returned.
std::string read_all(int fd) {
  std::string out;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::chrono::system_clock::time_point> process_start_time(int pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces; the fields after it start with
  // the state (field 3); the start time in clock ticks after boot is field 22.
  auto close = stat.rfind(')');
  // rfind takes the last ")", so a command name holding ")" does not shift the fields. A missing
  // or unreadable stat file leaves stat empty and also ends here.
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  unsigned long long ticks = 0;
  // Counting starts at 3 because the text after ")" begins with the state field. If the fields run
  // out early, ticks stays 0.
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) ticks = std::stoull(field);
  // A value of 0, from too few fields or from a process that started at boot itself, gives none.
  if (ticks == 0) return std::nullopt;
  std::ifstream proc_stat("/proc/stat");
  long long boot = -1;
  for (std::string line; std::getline(proc_stat, line);)
    if (line.starts_with("btime ")) boot = std::stoll(line.substr(6));
  const long per_second = ::sysconf(_SC_CLK_TCK);
  if (boot < 0 || per_second <= 0) return std::nullopt;
  // The boot time is rounded down to the second, so the result is never late.
  auto since_boot = std::chrono::milliseconds(static_cast<long long>(ticks * 1000 / per_second));
  return std::chrono::system_clock::time_point(std::chrono::seconds(boot)) + since_boot;
}

std::filesystem::path current_executable() {
  std::error_code ec;
  // When the link cannot be read, the result is an empty path rather than an error.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

} // namespace ke::platform
