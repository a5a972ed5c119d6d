/*
 * Replaces files by writing a temporary file in the target's folder, flushing it and renaming it
 * over the target, and also reads whole files, copies files over others and creates folder trees,
 * returning each failure as a Status with errno and a message. SafeWriter holds a descriptor of
 * the target's folder and creates, renames and unlinks the temporary relative to it with openat,
 * renameat and unlinkat, so every step acts on the folder opened in open rather than on a path
 * looked up again. Calls go open, any number of write, then commit; fail and the destructor both
 * run discard, which closes and unlinks whatever is left. writeFile and copyOver run that sequence
 * over one buffer, or over a source read in 64 KiB blocks.
 */
#include "platform/base/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orva::files {
namespace {

std::string reason(int errnum) { return std::strerror(errnum); }

// A name nobody can guess ahead of us: hidden, the target's name (cut short, its dots made
// "_") and random letters, ending in ".tmp". It never holds ".txt" or ".xml", so a program
// that takes every such file of a folder as a request never takes a file being written.
std::string temporaryName(const std::string& base) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[12];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so it is called
  // again for the rest.
  while (got < sizeof random) {
    ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  std::string name = ".~" + base.substr(0, 64);
  // Starts after ".~" so the leading dot, which hides the file, stays.
  std::replace(name.begin() + 2, name.end(), '.', '_');
  name += '-';
  // sizeof kLetters - 1 leaves out the terminating NUL, so each byte picks one of 36 letters and
  // digits, twelve in all.
  for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
  return name + ".tmp";
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write of zero bytes would repeat forever; EIO ends the loop with an errno the caller can
    // report.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int openFolder(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  // A bare name such as "a.txt" has no folder part and is written in the current folder;
  // O_DIRECTORY makes the open fail if the parent is not a folder.
  if (folder.empty()) folder = ".";
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

Status Status::failure(int errnum, std::string message) {
  Status s;
  // ok() tests errnum_ == 0, so a zero errnum becomes EIO and a failure never reads as success.
  s.errnum_ = errnum != 0 ? errnum : EIO;
  s.message_ = std::move(message);
  return s;
}

SafeWriter::~SafeWriter() { discard(); }

Status SafeWriter::fail(std::string_view step, int errnum) {
  Status s = Status::failure(errnum, std::string(step) + " " + target_.string() + ": " +
                                         reason(errnum != 0 ? errnum : EIO));
  // Every failing step of an open writer comes here, so a failure leaves no descriptors and no
  // temporary file behind.
  discard();
  return s;
}

Status SafeWriter::open(const std::filesystem::path& target, mode_t mode) {
  // Reopening a writer first drops any earlier uncommitted temporary.
  discard();
  target_ = target;
  const std::string base = target.filename().string();
  if (base.empty() || base == "." || base == "..") return fail("cannot write", EISDIR);
  folder_ = openFolder(target);
  if (folder_ < 0) return fail("cannot open the folder of", errno);
  // Only a name clash (EEXIST) tries a new name, at most 100 times; any other error stops at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = temporaryName(base);
    fd_ = ::openat(folder_, temporary_.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    temporary_.clear();
    return fail("cannot create a temporary file for", errno);
  }
  // The mode as asked: the umask would otherwise take the group's rights away.
  if (::fchmod(fd_, mode & 07777) != 0) return fail("cannot set the mode of", errno);
  return {};
}

Status SafeWriter::write(std::string_view bytes) {
  if (fd_ < 0) return Status::failure(EBADF, "cannot write " + target_.string() + ": not open");
  if (!writeAll(fd_, bytes.data(), bytes.size())) return fail("cannot write", errno);
  return {};
}

Status SafeWriter::commit() {
  if (fd_ < 0) return Status::failure(EBADF, "cannot write " + target_.string() + ": not open");
  // Data reaches the disk before the rename, so the target's name never points at unwritten
  // content.
  if (::fsync(fd_) != 0) return fail("cannot flush", errno);
  int fd = fd_;
  // fd_ is cleared before close so that fail's discard never closes it a second time.
  fd_ = -1;
  if (::close(fd) != 0) return fail("cannot write", errno);
  const std::string name = target_.filename().string();
  if (::renameat(folder_, temporary_.c_str(), folder_, name.c_str()) != 0)
    return fail("cannot rename into", errno);
  // After the rename the temporary name is gone; clearing it keeps discard from unlinking
  // anything.
  temporary_.clear();
  // Without this the rename may not survive a power cut. A file system that cannot flush
  // a folder (EINVAL) has nothing more to give.
  int r = ::fsync(folder_);
  // Saved before close, which may overwrite errno.
  int e = errno;
  ::close(folder_);
  folder_ = -1;
  if (r != 0 && e != EINVAL) {
    return Status::failure(e, "cannot flush the folder of " + target_.string() + ": " + reason(e));
  }
  return {};
}

void SafeWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (folder_ >= 0) {
    // The temporary name is relative to folder_, so it can only be unlinked while the folder is
    // open.
    if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
    ::close(folder_);
  }
  folder_ = -1;
  temporary_.clear();
}

Status writeFile(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
  SafeWriter w;
  if (Status s = w.open(target, mode); !s) return s;
  if (Status s = w.write(bytes); !s) return s;
  return w.commit();
}

Status copyOver(const std::filesystem::path& source, const std::filesystem::path& target,
                std::optional<mode_t> mode) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the S_ISREG check below then
  // refuses it.
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) {
    int e = errno;
    return Status::failure(e, "cannot read " + source.string() + ": " + reason(e));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    int e = errno;
    return Status::failure(e, "cannot read " + source.string() + ": " + reason(e));
  }
  if (!S_ISREG(st.st_mode)) {
    return Status::failure(EINVAL, "cannot read " + source.string() + ": not a regular file");
  }
  SafeWriter w;
  // Without a mode the copy takes the source's permission bits, & 07777 keeping only those.
  if (Status s = w.open(target, mode.value_or(st.st_mode & 07777)); !s) return s;
  char block[65536];
  while (true) {
    ssize_t n = ::read(in, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      w.discard();
      return Status::failure(e, "cannot read " + source.string() + ": " + reason(e));
    }
    // A failing write has already discarded the temporary through fail.
    if (Status s = w.write(std::string_view(block, static_cast<std::size_t>(n))); !s) return s;
  }
  return w.commit();
}

// ENOTDIR: some part of the path is a file where a folder should be.
bool ReadResult::absent() const { return status.errnum() == ENOENT || status.errnum() == ENOTDIR; }

ReadResult readFile(const std::filesystem::path& path, ReadOptions options) {
  ReadResult r;
  auto failed = [&](int e, std::string_view why) {
    r.bytes.clear();
    r.status = Status::failure(e, "cannot read " + path.string() + ": " + std::string(why));
    return r;
  };
  // Non-blocking: a pipe put where a file was expected must not hold the caller.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (options.noFollow ? O_NOFOLLOW : 0);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    int e = errno;
    return failed(e, reason(e));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    return failed(e, reason(e));
  }
  if (!S_ISREG(st.st_mode)) return failed(EINVAL, "not a regular file");
  std::size_t size = static_cast<std::size_t>(st.st_size);
  // One byte more tells the end without another call.
  r.bytes.resize(size + 1 + options.spare);
  std::size_t have = 0;
  while (true) {
    // Only a file that grew past its fstat size fills the buffer: 101 bytes become 101 * 2 + 4096
    // = 4298.
    if (have == r.bytes.size()) r.bytes.resize(r.bytes.size() * 2 + 4096);
    ssize_t n = ::read(fd, r.bytes.data() + have, r.bytes.size() - have);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      return failed(e, reason(e));
    }
    have += static_cast<std::size_t>(n);
  }
  // Trims the string to the bytes actually read.
  r.bytes.resize(have);
  return r;
}

Status createFolders(const std::filesystem::path& folder, mode_t mode) {
  auto failed = [&](int e) {
    return Status::failure(e, "cannot create the folder " + folder.string() + ": " + reason(e));
  };
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    // Only a missing path is created; EACCES, ENOTDIR and the like are returned as they are.
    if (errno != ENOENT) return failed(errno);
    // Parents first, so every level made here gets the mode and none already there changes.
    const std::filesystem::path parent = folder.parent_path();
    // parent_path of "/" is "/" itself, so the recursion stops at the root.
    if (!parent.empty() && parent != folder) {
      if (Status s = createFolders(parent, mode); !s) return s;
    }
    if (::mkdir(folder.c_str(), mode & 07777) == 0) {
      // mkdir's mode is narrowed by the umask; chmod sets exactly the mode asked.
      if (::chmod(folder.c_str(), mode & 07777) != 0) return failed(errno);
    } else if (errno != EEXIST) {  // EEXIST: made by someone else meanwhile
      return failed(errno);
    }
    // Stats again, so a path that someone else created as a file is caught by the S_ISDIR check
    // below.
    if (::stat(folder.c_str(), &st) != 0) return failed(errno);
  }
  if (!S_ISDIR(st.st_mode)) return failed(EEXIST);
  return {};
}

}  // namespace orva::files
