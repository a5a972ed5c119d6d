// Processes: the suite's one process starter and its previous-instance test.
//
// start() runs a program from an argument vector with posix_spawn, never through a
// shell: no word splitting, no quoting, no metacharacters. The child gets its own process
// group, standard input from /dev/null and, unless asked otherwise, the parent's output.
// It is either waited for (exit code and CPU time come back) or left running; children
// left running are reaped by reapDetached(), which a long-lived starter calls now and then.
//
// InstanceLock is the previous-instance test: an exclusive flock on a lock file under the
// runtime directory, held until the process ends (the kernel drops it even on a crash).
// A lock is per program, or per program and path (the engine locks its request path, so
// engines for different request files run side by side). The runtime directory is one the
// user owns with mode 0700, so no other local user can take or block a lock; a packaged
// suite's shared folder (/run/orva) is closed to users outside its group, and its lock files
// are the group's, so every member's program sees every other's lock.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::process {

struct StartOptions {
  std::vector<std::string> argv;           // argv[0] is the program's path
  std::vector<std::string> environment;    // "NAME=value" entries added to (or replacing
                                           // those of) the parent's environment
  std::filesystem::path workingDirectory;  // empty: the parent's
  bool wait = false;                       // true: block until the child ends
  std::filesystem::path stdoutFile;        // empty: the parent's standard output
  std::filesystem::path stderrFile;        // empty: the parent's standard error
};

struct StartResult {
  bool started = false;
  pid_t pid = -1;
  std::string error;  // why it could not start: "posix_spawn /x/y: No such file or directory"
  // Only when waited for:
  int exitCode = -1;                     // the exit status, or 128 + signal when it was killed
  std::chrono::microseconds cpuTime{0};  // user + system time of the child
  long maxRssKb = 0;                     // the child's peak resident memory, kilobytes
};

StartResult start(const StartOptions& options);

// Waits for a child started without wait; same exitCode, cpuTime and maxRssKb as a waited
// start.
// nullopt when pid is no child of ours (or already reaped).
std::optional<StartResult> waitFor(pid_t pid);

// Collects children started without wait that have ended; returns how many.
int reapDetached();

class InstanceLock {
 public:
  // The lock of a program ("launcher"), or of a program and a path ("interface" and the
  // request path; the path is made absolute and normalised first, so two spellings of one
  // file share a lock). nullptr when another process holds it.
  //
  // When no runtime directory can be used or the lock file cannot be made: with error given,
  // nullptr and *error says why (the caller stops); without it, a lock that holds nothing
  // and the program runs as if it were the only instance.
  static std::unique_ptr<InstanceLock> acquire(std::string_view program,
                                               const std::filesystem::path& path = {},
                                               std::string* error = nullptr);

  // The lock file acquire() uses: <runtime>/<program>[-<hash of the path>].lock.
  static std::filesystem::path lockFile(std::string_view program,
                                        const std::filesystem::path& path = {});

  // $ORVA_RUNTIME_DIR when set (and then only it). Otherwise, for a packaged suite, the
  // folder all its users share (paths::Layout::runtime, /run/orva) when it is a directory
  // closed to others, of one of our groups; then the first usable of $XDG_RUNTIME_DIR/orva,
  // /tmp/orva-<uid> and $HOME/.cache/orva/run. Usable: a directory (not a link) owned by the
  // user, made 0700 when it is looser; missing ones are created. When none is usable, the
  // first candidate (acquire then reports runtimeDirProblem()).
  static std::filesystem::path runtimeDir();
  // Why no runtime directory can be used; "" when one can.
  static std::string runtimeDirProblem();

  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace orva::process
