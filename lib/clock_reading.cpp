/*
 * Reads the local wall clock through std::time and localtime_r, one reading per call, and returns
 * it as a LocalClock, as seconds since local midnight, or as a DateTime built from a date key.
 */
#include "lib/clock_reading.h"

#include <ctime>

namespace mu {

LocalClock LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  LocalClock c;
  // std::tm counts years from 1900 and months from 0, so both are shifted to calendar numbers
  // here.
  c.Year = parts.tm_year + 1900;
  c.Month = parts.tm_mon + 1;
  c.Day = parts.tm_mday;
  c.Hour = parts.tm_hour;
  c.Minute = parts.tm_min;
  c.Second = parts.tm_sec;
  return c;
}

int WallClockSeconds(const LocalClock& clock) {
  return clock.Hour * 3600 + clock.Minute * 60 + clock.Second;
}

int WallClockSeconds() { return WallClockSeconds(LocalTimeNow()); }

DateTime DateTimeOf(const LocalClock& clock) {
  return DateKeyToDate(
      MakeDateKey(clock.Year, clock.Month, clock.Day, clock.Hour, clock.Minute, clock.Second));
}

DateTime GetDateTimeNow() { return DateTimeOf(LocalTimeNow()); }

}  // namespace mu
