// Readings of the wall clock: seconds since local midnight (for the elapsed
// time of a run) and the current local date and time as a DateTime record.
#pragma once

#include "lib/date_key.h"

namespace mu {

// A local date and time, whole seconds.
struct LocalClock {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// The current local date and time (milliseconds dropped).
LocalClock LocalTimeNow();

// Seconds since local midnight: hour * 3600 + minute * 60 + second.
int WallClockSeconds();
int WallClockSeconds(const LocalClock& clock);

// The current local date and time as a DateTime record: its pieces, its
// DateKey and its text yyyy-Mmm-dd hh:mm:ss.
DateTime GetDateTimeNow();
DateTime DateTimeOf(const LocalClock& clock);

}  // namespace mu
