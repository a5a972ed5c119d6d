#include "platform/watch/watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace orva::watch {

namespace fs = std::filesystem;

namespace {
// A file is there to take once its writer closed it or it was moved in whole; a file just
// created may still be empty. IN_ONLYDIR: a path that is no folder is refused, not watched.
constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;
}  // namespace

FolderWatch::FolderWatch() {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) error_ = std::string("inotify_init1: ") + std::strerror(errno);
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void FolderWatch::forget(int wd) {
  auto it = byWatch_.find(wd);
  if (it == byWatch_.end()) return;
  byFolder_.erase(it->second);
  byWatch_.erase(it);
}

std::vector<std::pair<fs::path, std::string>> FolderWatch::watchOnly(
    const std::vector<fs::path>& folders) {
  std::vector<std::pair<fs::path, std::string>> failed;
  if (fd_ < 0) {
    for (const auto& f : folders) failed.emplace_back(f, error_);
    return failed;
  }
  std::set<fs::path> wanted;
  for (const auto& f : folders) wanted.insert(f.lexically_normal());
  for (auto it = byFolder_.begin(); it != byFolder_.end();) {
    if (wanted.count(it->first) == 0) {
      ::inotify_rm_watch(fd_, it->second);
      byWatch_.erase(it->second);
      it = byFolder_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& f : wanted) {
    // Added again even when known: the kernel gives the same descriptor for the same folder,
    // and a new one for a folder that was removed and made again under that name.
    int wd = ::inotify_add_watch(fd_, f.c_str(), kEvents);
    if (wd < 0) {
      failed.emplace_back(f, std::strerror(errno));
      if (auto it = byFolder_.find(f); it != byFolder_.end()) forget(it->second);
      continue;
    }
    if (auto it = byFolder_.find(f); it != byFolder_.end() && it->second != wd) forget(it->second);
    // Two paths to one folder (a link) share the kernel's descriptor: the last one named.
    if (auto it = byWatch_.find(wd); it != byWatch_.end() && it->second != f) {
      byFolder_.erase(it->second);
    }
    byFolder_[f] = wd;
    byWatch_[wd] = f;
  }
  return failed;
}

std::vector<fs::path> FolderWatch::take() {
  std::vector<fs::path> arrived;
  if (fd_ < 0) return arrived;
  std::set<fs::path> seen;
  bool overflow = false;
  alignas(inotify_event) char buffer[16 * 1024];
  while (true) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: nothing more
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      p += sizeof(inotify_event) + e->len;
      if (e->mask & IN_Q_OVERFLOW) {
        overflow = true;
      } else if (e->mask & IN_IGNORED) {
        forget(e->wd);  // the folder went away: watched again on the next watchOnly
      } else if (auto it = byWatch_.find(e->wd); it != byWatch_.end()) {
        if (seen.insert(it->second).second) arrived.push_back(it->second);
      }
    }
  }
  // Events were lost: any folder may have something new.
  if (overflow) {
    for (const auto& [folder, wd] : byFolder_) {
      if (seen.insert(folder).second) arrived.push_back(folder);
    }
  }
  return arrived;
}

std::vector<fs::path> FolderWatch::wait(std::chrono::milliseconds timeout, int other) {
  pollfd fds[2];
  nfds_t n = 0;
  if (fd_ >= 0) fds[n++] = {fd_, POLLIN, 0};
  if (other >= 0) fds[n++] = {other, POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Rounded up: poll's milliseconds never end the wait before its time.
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    int r = ::poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (r > 0 || (r < 0 && errno != EINTR) || left.count() == 0) break;
  }
  return take();
}

}  // namespace orva::watch
