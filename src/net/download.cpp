// Checked single download and parallel batches.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "core/files.hpp"
#include "core/hash.hpp"
#include "core/job_owner.hpp"
#include "core/workers.hpp"
#include "net/net.hpp"

namespace ke {

namespace {

// Only transfer failures, non-2xx replies and hash mismatches use another attempt. Cancellation,
// local file errors and a body that breaks after a 2xx head end at once.
constexpr int attempts = 3;
constexpr std::size_t batch_workers = 16;

// A null flag counts as unset; the job's own stop request counts as set.
bool is_set(const std::atomic<bool> *flag) { return (flag && flag->load()) || current_job_stop_requested(); }

std::string errno_text(const std::string &what, const fs::path &path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// The temporary file one attempt streams into, hashing as it writes. It is removed
// unless it was moved into place.
class PartFile {
public:
  explicit PartFile(const fs::path &dest) : dest_(dest), path_(unique_temp_beside(dest, ".part")) {}
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !moved_) ::unlink(path_.c_str());
  }

  Status open() {
    // O_EXCL makes this fail if the path already exists. created_ is set only on success, so the
    // destructor never unlinks a file this object did not create.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) return fail(errno_text("cannot create", path_));
    created_ = true;
    return {};
  }

  Status write(std::string_view bytes) {
    // Every byte is hashed once before the loop, and the loop repeats a write until all of its
    // bytes are gone, since ::write may take only part of them.
    sha1_.update(bytes);
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno_text("cannot write", path_));
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  std::string sha1_hex() { return sha1_.finish_hex(); }

  Status move_into_place() {
    // fd_ is cleared first so the destructor never closes it a second time, even when close fails.
    // A close error is reported because a write error may only show up there.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(errno_text("cannot write", path_));
    if (::rename(path_.c_str(), dest_.c_str()) != 0) return fail(errno_text("cannot move into place", dest_));
    moved_ = true;
    return {};
  }

private:
  fs::path dest_;
  fs::path path_;
  int fd_ = -1;
  bool created_ = false;
  bool moved_ = false;
  Sha1 sha1_;
};

bool wants_hash(const DownloadItem &item) { return item.sha1 && !item.sha1->empty(); }

// A destination counts as present only as a regular file (a folder is never a finished download).
bool present_and_correct(const DownloadItem &item) {
  std::error_code ec;
  if (!fs::is_regular_file(item.dest, ec)) return false;
  if (!wants_hash(item)) return true;
  // A file whose hash cannot be read counts as not present and is downloaded again.
  auto digest = sha1_file_hex(item.dest);
  return digest && hex_digest_equal(*item.sha1, *digest);
}

} // namespace

Status download_file(const DownloadItem &item, const std::atomic<bool> *cancel) {
  if (present_and_correct(item)) return {};

  if (auto parent = item.dest.parent_path(); !parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail("cannot create folder " + parent.string() + ": " + ec.message());
  }

  Error last = Error::msg("no attempt");
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    if (is_set(cancel)) return fail(Error::cancelled());

    // Each attempt gets its own PartFile. The one from the previous attempt is destroyed, and its
    // temporary file unlinked, when the loop goes round again.
    std::optional<PartFile> part;
    std::optional<Error> local_failure; // writing here, not the transfer
    BodySink sink{
        .on_head =
            [&](long status, const HttpHeaders &) {
              // Refusing a non-2xx head stops the stream before any body arrives, so no temporary
              // file is created. The status still reaches the check below for the error text.
              if (status < 200 || status > 299) return false;
              part.emplace(item.dest);
              if (auto opened = part->open(); !opened) {
                local_failure = std::move(opened.error());
                return false;
              }
              return true;
            },
        .on_chunk =
            [&](std::string_view chunk) {
              if (auto written = part->write(chunk); !written) {
                local_failure = std::move(written.error());
                return false;
              }
              return true;
            },
    };
    StreamOutcome outcome = http_client().stream(HttpRequest{.url = item.url}, sink, cancel);

    if (outcome.cancelled) return fail(Error::cancelled());
    if (local_failure) return fail(std::move(*local_failure));
    if (!outcome.got_reply()) {
      last = outcome.error ? std::move(*outcome.error) : Error::msg("no reply for " + item.url);
      continue;
    }
    if (outcome.status < 200 || outcome.status > 299) {
      last = Error::msg(failed_get_text(item.url, outcome.status));
      continue;
    }
    // After a 2xx head, part exists because on_head created it.
    if (outcome.error) return fail(std::move(*outcome.error)); // broke while the body was read
    if (wants_hash(item) && !hex_digest_equal(*item.sha1, part->sha1_hex())) {
      last = Error::msg("hash mismatch for " + item.url);
      continue;
    }
    return part->move_into_place();
  }
  return fail(std::move(last));
}

Status download_all(std::vector<DownloadItem> items, const CountProgress &progress, const std::atomic<bool> *cancel) {
  // The first item of each destination wins, so no two workers write one file.
  std::vector<DownloadItem> queue;
  {
    // Later items with the same destination are dropped silently and are not counted in total.
    std::set<fs::path> seen;
    for (auto &item : items) {
      if (seen.insert(item.dest).second) queue.push_back(std::move(item));
    }
  }
  if (queue.empty()) return {};

  const std::size_t total = queue.size();
  std::mutex queue_lock;
  // Progress goes out one call at a time and in order: callers' callbacks need not
  // be thread-safe, and a count never goes backwards.
  std::mutex progress_lock;
  std::size_t finished = 0;
  std::mutex errors_lock;
  std::vector<std::string> errors;

  auto worker = [&] {
    while (!is_set(cancel)) {
      std::optional<DownloadItem> item;
      {
        std::lock_guard lock(queue_lock);
        if (queue.empty()) return;
        // Items are taken from the back, so downloads start in the reverse of the list order.
        item = std::move(queue.back());
        queue.pop_back();
      }
      // One failure does not stop the other workers. A failed item still counts as finished for
      // progress.
      if (auto done = download_file(*item, cancel); !done) {
        std::lock_guard lock(errors_lock);
        errors.push_back(done.error().to_string());
      }
      std::lock_guard lock(progress_lock);
      ++finished;
      if (progress) progress(finished, total);
    }
  };
  // The workers work for the job that started the batch and stop with it.
  run_on_threads(batch_workers, worker);

  // Cancellation is reported in place of any errors collected.
  if (is_set(cancel)) return fail(Error::cancelled());
  if (errors.empty()) return {};
  // Example: "2 downloads failed, first: …". "first" is the first failure recorded, not the
  // earliest item in the list.
  return fail(std::to_string(errors.size()) + " downloads failed, first: " + errors.front());
}

Status download_all(std::vector<DownloadItem> items, const FractionProgress &progress,
                    const std::atomic<bool> *cancel) {
  CountProgress as_count = [&](std::size_t done, std::size_t total) {
    // total is never zero here, because an empty batch returns before any progress is sent.
    if (progress) progress(static_cast<float>(done) / static_cast<float>(total));
  };
  return download_all(std::move(items), as_count, cancel);
}

} // namespace ke
