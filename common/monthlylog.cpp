/*
 * Builds the monthly log file name and timestamped lines from clock::now(), and appends text to a
 * file opened for appending, creating its folders first. appendLog also copies the line to
 * standard error when that is the systemd journal. Failed opens and writes are dropped without a
 * report.
 */
#include "common/monthlylog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/clock.h"
#include "platform/paths.h"

namespace orva {

std::filesystem::path monthlyLogPath(std::string_view prefix) {
  auto t = clock::now();
  // Month and year are not padded, so month 3 puts a bare "3" right before the year.
  return paths::logDir() /
         (std::string(prefix) + std::to_string(t.month) + std::to_string(t.year) + ".log");
}

std::string logLine(std::string_view title, std::string_view message) {
  auto t = clock::now();
  char head[64];
  std::snprintf(head, sizeof head, "%d-%d-%d::%02d:%02d:%02d--", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  std::string line(head);
  line += title;
  line += ':';
  line += message;
  return line;
}

void appendRaw(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  // Folder creation errors land in ec and are ignored; if the folder is still missing, the open
  // below fails and the function returns.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
  if (fd < 0) return;
  const char* p = text.data();
  std::size_t left = text.size();
  // write may take only part of the text; the loop goes on from where it stopped and gives up on
  // an error or a zero count.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void appendLog(const std::filesystem::path& file, std::string_view title,
               std::string_view message) {
  const std::string line = logLine(title, message);
  appendRaw(file, line + "\r\n");
  // Under systemd standard error is the journal: the line goes there too. JOURNAL_STREAM
  // names the journal's stream ("device:inode"); a standard error redirected elsewhere (a
  // program started by one under systemd, with its output in a file) is not it.
  static const bool journal = [] {
    const char* j = std::getenv("JOURNAL_STREAM");
    unsigned long long dispositivo = 0, inodo = 0;
    struct stat st {};
    // All four checks must hold: the variable is set, both numbers parse, fstat on descriptor 2
    // works, and its device and inode match.
    return j != nullptr && std::sscanf(j, "%llu:%llu", &dispositivo, &inodo) == 2 &&
           ::fstat(STDERR_FILENO, &st) == 0 &&
           static_cast<unsigned long long>(st.st_dev) == dispositivo &&
           static_cast<unsigned long long>(st.st_ino) == inodo;
  }();
  if (journal) {
    const std::string out = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, out.data(), out.size());
  }
}

}  // namespace orva
