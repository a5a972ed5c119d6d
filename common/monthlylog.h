// The suite's one log writer. A line reads
//   day "-" month "-" year "::" HH:MM:SS "--" title ":" message CR LF
// (no zero padding in the date) and is appended with a single write to a file opened
// for appending, so lines of processes writing side by side never mix. Missing folders
// are created; a failure to write is ignored.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orva {

// "<logs>/<prefix><month><year>.log" (paths::logDir(): <install>/Log beside the programs), e.g.
// prefix "Interface_Log_" -> Interface_Log_32026.log
std::filesystem::path monthlyLogPath(std::string_view prefix);

// The line without its CR LF.
std::string logLine(std::string_view title, std::string_view message);

// Appends logLine(title, message) + CR LF to file.
void appendLog(const std::filesystem::path& file, std::string_view title, std::string_view message);

// Appends text as it stands (callers that own their layout), in one write.
void appendRaw(const std::filesystem::path& file, std::string_view text);

}  // namespace orva
