// Folders watched for files that arrive in them (inotify): a file closed after being
// written, or moved in under its name. Callers use it to act on a new file at once instead
// of at their next look; it never replaces that look, since a file may arrive while its
// folder is not watched (missing, made anew, the kernel's watch limit reached) and the
// kernel may drop events when its queue overflows (then every folder is reported).
//
// One owner thread; the descriptor can go into the owner's own event loop (fd()), or the
// owner waits in wait().
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orva::watch {

class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // false when the system gives no watch at all; error() says why.
  bool ok() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  // Readable when something arrived; -1 when !ok().
  int fd() const { return fd_; }

  // From now on, exactly these folders are watched: new ones added, the rest dropped. A
  // folder that cannot be watched is left out and comes back with why (errno text); asked
  // again on the next call. A folder watched already that was removed or made anew is
  // watched again.
  std::vector<std::pair<std::filesystem::path, std::string>> watchOnly(
      const std::vector<std::filesystem::path>& folders);
  std::size_t watched() const { return byFolder_.size(); }

  // The folders where a file arrived since the last call, each once, without waiting.
  std::vector<std::filesystem::path> take();

  // Waits until a file arrives in a watched folder, `other` (a descriptor, -1 for none)
  // becomes readable, or the time runs out; then take(). Without a watch it only waits.
  std::vector<std::filesystem::path> wait(std::chrono::milliseconds timeout, int other = -1);

 private:
  void forget(int wd);
  int fd_ = -1;
  std::string error_;
  std::map<std::filesystem::path, int> byFolder_;
  std::map<int, std::filesystem::path> byWatch_;
};

}  // namespace orva::watch
