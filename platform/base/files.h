// Files the suite must not lose or show half-written: the one safe writer, copy-over of a
// program that may be running, and reading a whole file.
//
// Every write goes the same way: a private temporary file with an unpredictable name is
// created in the target's own folder (O_EXCL | O_NOFOLLOW, so nobody can plant a link or a
// file there first), filled, flushed to the disk, renamed over the target, and the folder is
// flushed too so the new name survives a power cut. A reader sees the old file or the whole
// new one, never a mixture; a failure leaves the old file as it was and no temporary behind.
//
// Failures come back as a Status with the system's reason ("cannot write /srv/a.txt: No
// space left on device"); nothing here throws.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orva::files {

// Owner and group may read and write, nobody else: answers, reversals, downloads, stores.
inline constexpr mode_t kPrivate = 0660;

// The outcome of one operation: ok, or the failing step with errno and its text.
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status failure(int errnum, std::string message);

  bool ok() const { return errnum_ == 0; }
  explicit operator bool() const { return ok(); }
  int errnum() const { return errnum_; }
  // "<step> <path>: <reason>"; empty when ok.
  const std::string& message() const { return message_; }

 private:
  int errnum_ = 0;
  std::string message_;
};

// Streams bytes into a new version of a file; nothing shows at the target until commit().
// Dropping the writer without a successful commit removes the temporary file.
class SafeWriter {
 public:
  SafeWriter() = default;
  ~SafeWriter();
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  // Creates the temporary file beside target with this mode (applied as given: the umask
  // does not narrow it). The folder must exist.
  Status open(const std::filesystem::path& target, mode_t mode = kPrivate);
  Status write(std::string_view bytes);
  // Flushes, renames over the target and flushes the folder. Once called the writer is
  // closed, whatever the outcome.
  Status commit();
  // Drops the temporary file; the target stays as it was.
  void discard();

  bool isOpen() const { return fd_ >= 0; }

 private:
  Status fail(std::string_view step, int errnum);

  std::filesystem::path target_;
  std::string temporary_;  // name inside the folder
  int folder_ = -1;
  int fd_ = -1;
};

// Replaces target with bytes, as above.
Status writeFile(const std::filesystem::path& target, std::string_view bytes,
                 mode_t mode = kPrivate);

// Copies source over target as a new file renamed into place: a program running from target
// keeps its old file, and nobody sees half a copy. The copy gets the source's permission
// bits unless mode is given. A missing source is a failure (ENOENT).
Status copyOver(const std::filesystem::path& source, const std::filesystem::path& target,
                std::optional<mode_t> mode = std::nullopt);

struct ReadOptions {
  // Refuse a symbolic link at the path itself (ELOOP) instead of following it.
  bool noFollow = false;
  // Room kept beyond the content, for a caller that appends a little without moving it all.
  std::size_t spare = 0;
};

struct ReadResult {
  Status status;
  std::string bytes;
  // The file (or a folder on its way) is not there: often "nothing to do" rather than an
  // error, so callers can tell it apart.
  bool absent() const;
};

// The whole file in one read (sized by fstat, read on until the end if it grew). Anything but
// a regular file (a folder, a pipe, a device) is refused with EINVAL without blocking.
ReadResult readFile(const std::filesystem::path& path, ReadOptions options = {});

// Creates folder and its missing parents; each one made here gets exactly this mode (the
// umask does not narrow it), folders already there keep theirs. A file where a parent should
// be fails with ENOTDIR, a file in the folder's own place with EEXIST.
Status createFolders(const std::filesystem::path& folder, mode_t mode);

}  // namespace orva::files
