// Where the running program lives and how the suite names files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orva::paths {

// Directory of the running program (/proc/self/exe). $ORVA_INSTALL_DIR overrides it, so
// a test can give a program an installation folder of its own. Inside a host program (see
// insideHost) the host's folder is not ours: without $ORVA_INSTALL_DIR it is the package's
// program folder (/opt/orva).
std::filesystem::path installDir();

// Where an installation keeps what it writes and where it logs. A copy of bin/ anywhere
// keeps everything beside its programs (state in the folder itself, logs in its Log/); the
// package's program folder (/opt/orva, CMake's ORVA_DIR_PROGRAMAS) keeps them where the
// package put them (/var/lib/orva, /var/log/orva), since its own folder is not theirs.
// runtime: the folder every user of a packaged suite shares for the single-instance locks
// (/run/orva), so one launcher runs on the machine whoever starts it; empty for a copy,
// whose locks are each user's own.
struct Layout {
  std::filesystem::path programs, state, logs, runtime;
};
Layout layoutOf(const std::filesystem::path& programs);
// The package's folders.
Layout packageLayout();

// layoutOf(installDir()).state: settings stores, exchange folders, tickets, downloads,
// tables, the local database.
std::filesystem::path stateDir();
// layoutOf(installDir()).logs: the monthly logs.
std::filesystem::path logDir();

// A packaged suite's state is its group's: whichever member runs a program, what it creates
// (folders, logs) must stay writable for the others, the service user among them. There
// this sets the umask to 0007, whatever the session's; a copy of bin/ keeps the user's.
// Programs call it first thing.
void shareStateWithGroup();

// The suite's components built for integrators (the shared libraries) call setInsideHost()
// when they are loaded: from then on this process is a host program's, not one of ours, and
// the installation is $ORVA_INSTALL_DIR or the package's program folder (/opt/orva).
void setInsideHost();
bool insideHost();

// Joins installDir() and a relative path written with "\" or "/" ("\Log\x.log").
std::filesystem::path underInstall(std::string_view relative);

// A path from settings or a command line, with "\" turned into "/".
std::filesystem::path fromText(std::string_view text);

// Program names from settings or manifests may end in ".exe": the same program without it.
std::string programName(std::string_view name);

}  // namespace orva::paths
