#include "platform/process/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/paths.h"

extern char** environ;

namespace orva::process {
namespace {

std::mutex gDetachedMutex;
std::set<pid_t> gDetached;

std::string nameOf(std::string_view entry) {
  auto eq = entry.find('=');
  return std::string(entry.substr(0, eq));
}

// The parent's environment with the caller's entries laid over it.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> byName;
  std::vector<std::string> order;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    auto name = nameOf(entry);
    if (byName.emplace(name, entry).second) order.push_back(name);
  }
  for (const auto& entry : extra) {
    auto name = nameOf(entry);
    if (byName.insert_or_assign(name, entry).second) order.push_back(name);
  }
  std::vector<std::string> out;
  out.reserve(order.size());
  for (const auto& name : order) out.push_back(byName[name]);
  return out;
}

StartResult finished(pid_t pid, int status, const rusage& usage) {
  StartResult r;
  r.started = true;
  r.pid = pid;
  if (WIFEXITED(status)) {
    r.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.exitCode = 128 + WTERMSIG(status);
  }
  auto us = [](const timeval& t) {
    return std::chrono::microseconds(static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_usec);
  };
  r.cpuTime = us(usage.ru_utime) + us(usage.ru_stime);
  r.maxRssKb = usage.ru_maxrss;
  return r;
}

std::optional<StartResult> waitPid(pid_t pid) {
  int status = 0;
  rusage usage{};
  pid_t got;
  do {
    got = ::wait4(pid, &status, 0, &usage);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return std::nullopt;
  return finished(pid, status, usage);
}

// FNV-1a, 64 bits: a short stable file name for a path.
std::string hashText(std::string_view text) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace

StartResult start(const StartOptions& options) {
  StartResult result;
  if (options.argv.empty()) {
    result.error = "posix_spawn: no program";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!options.stdoutFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.stdoutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0660);
  }
  if (!options.stderrFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, options.stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0660);
  }
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group: a signal meant for the starter's group does not reach it, and
  // the starter can signal the child's whole group.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults;
  sigfillset(&defaults);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = mergedEnvironment(options.environment);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, options.argv[0].c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    result.error = "posix_spawn " + options.argv[0] + ": " + std::strerror(rc);
    return result;
  }
  if (options.wait) {
    if (auto done = waitPid(pid)) return *done;
    result.started = true;
    result.pid = pid;
    return result;
  }
  {
    std::lock_guard lock(gDetachedMutex);
    gDetached.insert(pid);
  }
  result.started = true;
  result.pid = pid;
  return result;
}

std::optional<StartResult> waitFor(pid_t pid) {
  {
    std::lock_guard lock(gDetachedMutex);
    gDetached.erase(pid);
  }
  return waitPid(pid);
}

int reapDetached() {
  std::lock_guard lock(gDetachedMutex);
  int reaped = 0;
  for (auto it = gDetached.begin(); it != gDetached.end();) {
    int status = 0;
    pid_t got = ::waitpid(*it, &status, WNOHANG);
    if (got == *it || (got < 0 && errno == ECHILD)) {
      it = gDetached.erase(it);
      ++reaped;
    } else {
      ++it;
    }
  }
  return reaped;
}

namespace {

struct Candidate {
  std::filesystem::path dir;
  // The packaged suite's folder, which every member of its group shares (made by the
  // package, root or the service user owning it): one launcher per machine.
  bool shared = false;
};

std::vector<Candidate> runtimeCandidates(bool& explicitDir) {
  explicitDir = false;
  if (const char* d = std::getenv("ORVA_RUNTIME_DIR"); d != nullptr && *d != '\0') {
    explicitDir = true;
    return {{d, false}};
  }
  std::vector<Candidate> out;
  if (auto compartida = paths::layoutOf(paths::installDir()).runtime; !compartida.empty()) {
    out.push_back({compartida, true});
  }
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d != nullptr && *d != '\0') {
    out.push_back({std::filesystem::path(d) / "orva", false});
  }
  out.push_back({std::filesystem::path("/tmp") / ("orva-" + std::to_string(::geteuid())), false});
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
    out.push_back({std::filesystem::path(h) / ".cache" / "orva" / "run", false});
  }
  return out;
}

bool inOurGroups(gid_t gid) {
  if (gid == ::getegid()) return true;
  int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  n = ::getgroups(n, groups.data());
  for (int i = 0; i < n; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  }
  return false;
}

// The shared folder is used as it is (never made or loosened here): a directory, not a
// link, that others outside its group cannot enter, of a group we belong to.
std::string sharedUsable(const std::filesystem::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return dir.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir.string() + " is not a directory";
  if ((st.st_mode & 007) != 0) return dir.string() + " is open to users outside its group";
  if (st.st_uid != ::geteuid() && !inOurGroups(st.st_gid)) {
    return dir.string() + " is neither ours nor our group's";
  }
  return {};
}

// "" when dir is (or has been made) a directory of ours that nobody else may enter; else why
// not. Another user's folder, or a link to one, would let that user hold or break our locks.
std::string makeUsable(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return dir.string() + ": " + std::strerror(errno);
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return dir.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir.string() + " is not a directory";
  if (st.st_uid != ::geteuid()) {
    return dir.string() + " belongs to user " + std::to_string(st.st_uid) + ", not to " +
           std::to_string(::geteuid());
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return dir.string() +
           " is open to other users and cannot be made 0700: " + std::strerror(errno);
  }
  return {};
}

struct RuntimeChoice {
  std::filesystem::path dir;
  std::string problem;
  bool shared = false;
};

RuntimeChoice chooseRuntimeDir() {
  bool explicitDir = false;
  auto candidates = runtimeCandidates(explicitDir);
  RuntimeChoice choice{candidates.front().dir, {}, false};
  std::string reasons;
  for (const auto& c : candidates) {
    std::string why = c.shared ? sharedUsable(c.dir) : makeUsable(c.dir);
    if (why.empty()) return {c.dir, {}, c.shared};
    reasons += (reasons.empty() ? "" : "; ") + why;
  }
  choice.problem = "no usable runtime directory for locks (" + reasons + ")" +
                   (explicitDir ? "; ORVA_RUNTIME_DIR must name a directory of this user" : "");
  return choice;
}

}  // namespace

std::filesystem::path InstanceLock::runtimeDir() { return chooseRuntimeDir().dir; }

std::string InstanceLock::runtimeDirProblem() { return chooseRuntimeDir().problem; }

namespace {

// <program>[-<hash of the normalised absolute path>].lock
std::string lockName(std::string_view program, const std::filesystem::path& path) {
  std::string name(program);
  if (!path.empty()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    auto canonical = std::filesystem::weakly_canonical(ec ? path : absolute, ec);
    name += "-" + hashText((ec ? path : canonical).lexically_normal().string());
  }
  return name + ".lock";
}

}  // namespace

std::filesystem::path InstanceLock::lockFile(std::string_view program,
                                             const std::filesystem::path& path) {
  return runtimeDir() / lockName(program, path);
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(std::string_view program,
                                                    const std::filesystem::path& path,
                                                    std::string* error) {
  RuntimeChoice runtime = chooseRuntimeDir();
  auto unusable = [&](const std::string& why) -> std::unique_ptr<InstanceLock> {
    if (error != nullptr) {
      *error = why;
      return nullptr;
    }
    // Callers that do not ask run as if they were the only instance.
    return std::unique_ptr<InstanceLock>(new InstanceLock(-1));
  };
  if (!runtime.problem.empty()) return unusable(runtime.problem);
  auto file = runtime.dir / lockName(program, path);
  // Only the lock matters, never the file's content: nothing is written, so taking the
  // lock costs no disk work.
  // In the shared folder the group's members lock one file: made 0660, and opened for
  // reading only (flock needs no more), so a file another member made still locks.
  int fd = runtime.shared ? ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660)
                          : ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return unusable("cannot open the lock file " + file.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace orva::process
