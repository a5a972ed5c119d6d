// The suite's clock. Programs ask it for the local time; tests set it, in-process with
// setFixed(), or for a child process with $ORVA_FAKE_TIME="YYYY-MM-DD HH:MM:SS" (local
// time, which then stays fixed).
#pragma once

#include <chrono>
#include <optional>

namespace orva::clock {

struct LocalTime {
  int year, month, day;  // month 1..12, day 1..31
  int hour, minute, second;
  int weekday;  // 0 = Sunday
};

LocalTime now();
std::chrono::system_clock::time_point nowPoint();

void setFixed(std::optional<LocalTime> t);  // nullopt: back to the real clock

}  // namespace orva::clock
