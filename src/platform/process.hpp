#pragma once
// Child processes started from an argument vector, never through a shell, with
// their standard output and error as pipes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace ke::platform {

struct ProcessSpec {
  // program path and its arguments; argv[0] is taken from `program`.
  std::filesystem::path program;
  std::vector<std::string> args;
  std::optional<std::filesystem::path> working_dir;
  // Added to (or replacing in) the launcher's own environment.
  std::map<std::string, std::string> env;
  bool capture_stdout = true;
  bool capture_stderr = true;
};

// How a child ended: `code` is its exit status, or 128 + the signal number when a
// signal ended it (then `signal` is set).
struct ExitStatus {
  int code = 0;
  std::optional<int> signal;
};

class Process {
public:
  ~Process();
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;

  static Result<std::unique_ptr<Process>> start(const ProcessSpec &spec);

  int pid() const { return pid_; }
  // Reading ends of the child's pipes (-1 when not captured). The caller may take
  // them over with take_stdout/take_stderr; it then closes them itself.
  int take_stdout();
  int take_stderr();

  // Non-blocking: the exit status once the child has ended (reaped once, then
  // remembered), nothing while it runs, an error when its state cannot be asked.
  Result<std::optional<ExitStatus>> try_wait();
  // True while the child runs; false once it has ended or when its state cannot
  // be asked.
  bool running();
  // Blocks until the child ends, or the timeout passes; nothing when its state
  // cannot be asked.
  std::optional<ExitStatus> wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  // Ends the child with SIGKILL unless it was already reaped (never signals a
  // recycled process id).
  void kill();
  // Asks the child to end with SIGTERM unless it was already reaped.
  void terminate();

private:
  Process() = default;
  int pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::optional<ExitStatus> exit_;
};

// Reads one pipe to its end in chunks, calling `line` for each line without its
// line ending; a last line without a newline is delivered too. Closes the fd.
// Bytes are delivered raw; callers decide how to treat invalid UTF-8. A stop
// request ends the reading at once (what is pending is still delivered).
void read_lines(int fd, std::size_t buffer_size, const std::function<void(std::string)> &line,
                std::stop_token stop = {});

// Reads the whole of one pipe and closes it.
std::string read_all(int fd);

// When the process with this id started, never later than it really did; none
// when no such process exists.
std::optional<std::chrono::system_clock::time_point> process_start_time(int pid);

// The path of the running executable.
std::filesystem::path current_executable();

} // namespace ke::platform
