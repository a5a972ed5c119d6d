/*
 * Supplies the local time from the real clock, or from a fixed value that tests install with
 * setFixed or through ORVA_FAKE_TIME. gMutex guards gFixed and gEnvRead. The environment is read
 * at most once, on the first now() or nowPoint(), and setFixed marks it read, so after any
 * setFixed the environment is never consulted.
 */
#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace orva::clock {
namespace {

std::mutex gMutex;
std::optional<LocalTime> gFixed;
bool gEnvRead = false;

std::optional<LocalTime> fromEnv() {
  const char* env = std::getenv("ORVA_FAKE_TIME");
  if (env == nullptr) return std::nullopt;
  LocalTime t{};
  if (std::sscanf(env, "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                  &t.second) != 6) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  // Called only to fill tm_wday from the date; its result is discarded.
  std::mktime(&tm);
  t.weekday = tm.tm_wday;
  return t;
}

std::optional<LocalTime> fixed() {
  std::lock_guard lock(gMutex);
  if (!gEnvRead) {
    gEnvRead = true;
    if (!gFixed) gFixed = fromEnv();
  }
  return gFixed;
}

}  // namespace

LocalTime now() {
  // A fixed time does not advance between calls.
  if (auto f = fixed()) return *f;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

std::chrono::system_clock::time_point nowPoint() {
  if (auto f = fixed()) {
    std::tm tm{};
    tm.tm_year = f->year - 1900;
    tm.tm_mon = f->month - 1;
    tm.tm_mday = f->day;
    tm.tm_hour = f->hour;
    tm.tm_min = f->minute;
    tm.tm_sec = f->second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
  }
  return std::chrono::system_clock::now();
}

void setFixed(std::optional<LocalTime> t) {
  std::lock_guard lock(gMutex);
  gEnvRead = true;
  gFixed = t;
}

}  // namespace orva::clock
