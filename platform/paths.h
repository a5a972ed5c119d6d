// Where the running program lives and how the suite names files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orva::paths {

// Directory of the running program (/proc/self/exe). $ORVA_INSTALL_DIR overrides it, so
// a test can give a program an installation folder of its own. Inside a host program (see
// insideHost) the host's folder is not ours: without $ORVA_INSTALL_DIR it is kInstalledDir.
std::filesystem::path installDir();

// Where an installed suite lives, for the components that run inside a host program.
inline constexpr const char* kInstalledDir = "/opt/orva";

// The suite's components built for integrators (the shared libraries) call setInsideHost()
// when they are loaded: from then on this process is a host program's, not one of ours.
void setInsideHost();
bool insideHost();

// Joins installDir() and a relative path written with "\" or "/" ("\Log\x.log").
std::filesystem::path underInstall(std::string_view relative);

// A path from settings or a command line, with "\" turned into "/".
std::filesystem::path fromText(std::string_view text);

// Program names from settings or manifests may end in ".exe": the same program without it.
std::string programName(std::string_view name);

}  // namespace orva::paths
