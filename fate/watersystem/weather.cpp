/*
 * Reads and checks the station's weather file, turns its records into per-second SI values, and
 * steps the weather module's values along the simulation clock, together with the sun geometry the
 * heat balance needs. ReadMeteoFile finds the record of the first simulated day, checks every
 * later record for ranges, a missing air temperature and gaps, and stops at the record of the last
 * day; CheckMeteoPeriod looks only at the dates of the first and last record. Weather reads its
 * keyword inputs once into optionals, loads the records on its first Initialise, and on each Step
 * copies the next record into its scalar values and sets the time the following record is due.
 * MetPrinter prints states as the mean of two prints and fluxes from the time integrals that
 * CumMeteo advances.
 */
#include "fate/watersystem/weather.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/core/options.h"
#include "fate/core/run_context.h"
#include "fate/core/time_series.h"
#include "lib/date_key.h"
#include "lib/error.h"
#include "lib/files.h"
#include "lib/keyword_file.h"
#include "lib/numeric.h"
#include "lib/text.h"

namespace fate {

// ---------------------------------------------------------------------------
// Physics.

double PreVapSat(double tem) { return 611.0 * std::exp(17.27 * (tem - 273.15) / (tem - 36.0)); }

// Solar declination in radians, amplitude 0.409 rad, highest at day 172 where the cosine is 1; a
// quarter year later, near day 263, it is about zero.
double DeclinationSun(double dayOfYear) {
  return 0.409 * std::cos(2.0 * kPi * (dayOfYear - 172.0) / 365.25);
}

// Only the day of year and the latitude enter here, so SunNow can keep these terms for a whole day
// and recompute only the hour angle each step.
SunDay CalcSunDay(double dayOfYear, double locLat) {
  const double dec = DeclinationSun(dayOfYear);
  SunDay day;
  day.SinDecSinLat = std::sin(dec) * std::sin(locLat);
  day.CosDec = std::cos(dec);
  day.CosLat = std::cos(locLat);
  return day;
}

// Builds the day terms on every call; SunNow uses the other overload with its cached day terms
// instead.
SunPosition CalcSunPosition(double dayOfYear, double hour, double locLat, double locLong,
                            double timZone) {
  return CalcSunPosition(CalcSunDay(dayOfYear, locLat), hour, locLong, timZone);
}

SunPosition CalcSunPosition(const SunDay& day, double hour, double locLong, double timZone) {
  // Clock hour minus the time zone, wrapped into 0 to 24: hour 2 in time zone 3 gives -1 and then
  // 23.
  double h = hour - timZone;
  if (h < 0.0) h += 24.0;
  // Hour angle; the longitude is subtracted, so it counts positive to the west.
  const double angHou = kPi * h / 12.0 - locLong - kPi;
  SunPosition p;
  // Sine of the sun's elevation from the day terms and the hour angle; it is negative while the
  // sun is below the horizon.
  p.SinElvSun = day.SinDecSinLat + std::cos(angHou) * day.CosDec * day.CosLat;
  // The clamp keeps asin defined when rounding pushes the sine past 1; the zenith angle is capped
  // at pi/2, so a sun below the horizon counts as standing on it.
  p.AngZenSun = std::min(kPi / 2.0 - std::asin(std::clamp(p.SinElvSun, -1.0, 1.0)), kPi / 2.0);
  // Refraction into water with index 1.33; as the zenith angle is at most pi/2, the argument stays
  // at most 1/1.33.
  p.AngRfrSun = std::asin(std::sin(p.AngZenSun) / 1.33);
  return p;
}

// Logarithmic wind profile with roughness length 0.02 m, equal to velWndObs ln(metLvlRef/0.02) /
// ln(metLvlObs/0.02). Example: observed at 10 m, reference 2 m, gives ln 100 / ln 500 = 4.605 /
// 6.215, so 0.741 times the observed speed; equal heights leave it unchanged.
double VelWndAtRef(double velWndObs, double metLvlObs, double metLvlRef) {
  return velWndObs * (1.0 - std::log(metLvlObs / metLvlRef) / std::log(metLvlObs / 0.02));
}

// Clear-sky shortwave times the cloud factor; with the sun below the horizon the first factor can
// go negative, so callers clamp it.
double FleRadShoClearSky(double facWatTur1, double facWatTur2, double facCldB1,
                         double facCldB2, double sinElvSun, double fraCldCov) {
  return (facWatTur1 * sinElvSun + facWatTur2) * (facCldB1 * std::pow(fraCldCov, facCldB2) + 1.0);
}

// Mean over `hours` hours from t, each evaluated at its midpoint (k + 0.5)/24 days; night hours
// are clamped to zero before summing, and zero hours yield zero instead of a division by zero.
double FleRadShoClearSkyMean(double t, int hours, double facWatTur1, double facWatTur2,
                             double facCldB1, double facCldB2, double locLat, double locLong,
                             double timZone, double fraCldCov) {
  double sum = 0.0;
  for (int k = 0; k < hours; ++k) {
    const DateRecord d = DayToDate(t + (k + 0.5) / 24.0);
    const SunPosition sun = CalcSunPosition(d.DayOfYear, d.Hour, locLat, locLong, timZone);
    sum += std::max(0.0, FleRadShoClearSky(facWatTur1, facWatTur2, facCldB1, facCldB2,
                                           sun.SinElvSun, fraCldCov));
  }
  return hours > 0 ? sum / hours : 0.0;
}

// ---------------------------------------------------------------------------
// The weather file.

namespace {

// Tolerance used for the missing-value code and for comparing print times.
constexpr double kTol = 1e-9;

bool IsMissing(double v) { return mu::FloatEQ(v, kMetMissing, kTol); }

// std::from_chars rejects a leading plus sign, so it is dropped first; the whole word must be
// consumed, so "12a" or an empty word fails.
bool ParseInt(std::string_view s, int& v) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Checks the month and the day against the month's length in that year, so day 30 of month 2 fails
// in every year.
bool ValidDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= mu::DaysInMonth(month, IsLeapYear(year));
}

// Any kind other than hourly or monthly is treated as daily, here and in Layout, DateOf,
// RecordIndex, Following and ParseMetRecord.
std::string KindWord(int kind) {
  return kind == kMetHourly ? "hourly" : kind == kMetMonthly ? "monthly" : "daily";
}

std::string Layout(int kind) {
  switch (kind) {
    case kMetHourly:
      return "station, year, month, day, hour (1-24) and eight weather values";
    case kMetMonthly:
      return "year, month and the air temperature";
    default:
      return "station, year, month, day and eight weather values";
  }
}

// Date text for messages: month name and year for monthly records, the day's date otherwise, with
// the hour added for hourly records.
std::string DateOf(int kind, int year, int month, int day, int hour) {
  if (kind == kMetMonthly)
    return std::string(mu::MonthName(month)) + "-" + std::to_string(year);
  std::string s(DayToDateStr(DayNumberOf(year, month, day)).Date());
  if (kind == kMetHourly) s += " hour " + std::to_string(hour);
  return s;
}

std::string DateOf(int kind, const MetRecord& r) { return DateOf(kind, r.Year, r.Month, r.Day, r.Hour); }

// Position of a record on the time axis in its own unit (days, hours, months).
double RecordIndex(int kind, const MetRecord& r) {
  // Consecutive records differ by exactly 1: hour 24 of day d has index 24d + 24 and hour 1 of day
  // d + 1 has 24d + 25; December of one year and January of the next differ by 1 in year*12 +
  // month - 1.
  switch (kind) {
    case kMetHourly:
      return (DayNumberOf(r.Year, r.Month, r.Day)) * 24.0 + r.Hour;
    case kMetMonthly:
      return r.Year * 12.0 + (r.Month - 1);
    default:
      return DayNumberOf(r.Year, r.Month, r.Day);
  }
}

// The record that follows r without a gap.
MetRecord Following(int kind, const MetRecord& r) {
  // Monthly: December rolls over to January of the next year.
  MetRecord n = r;
  if (kind == kMetMonthly) {
    n.Month = r.Month == 12 ? 1 : r.Month + 1;
    n.Year = r.Month == 12 ? r.Year + 1 : r.Year;
    return n;
  }
  // Hourly records before hour 24 stay on their day; hour 24 and daily records fall through to the
  // next day at hour 1.
  if (kind == kMetHourly && r.Hour < 24) {
    n.Hour = r.Hour + 1;
    return n;
  }
  // Going through the day number lets month and year ends roll over, e.g. 31 December to 1
  // January.
  const DateRecord d = DayToDate(DayNumberOf(r.Year, r.Month, r.Day) + 1.0);
  n.Year = static_cast<int>(d.Year);
  n.Month = static_cast<int>(d.Month);
  n.Day = static_cast<int>(d.Day);
  n.Hour = 1;
  return n;
}

}  // namespace

namespace {

// Used when the weather file cannot be opened as a stream; the message names the file, its folder
// and the record that names it.
[[noreturn]] void FailNoFile(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  mu::Fail("Meteo", "Cannot find file " + name + " with status old",
           "in folder " + file.parent_path().string(),
           "Expected the weather file of record MeteoStation: the station's name and \".met\"");
}

}  // namespace

// Parses with range checks and discards the text of the problem.
std::optional<MetRecord> ParseMetRecord(std::string_view line, int kind) {
  std::string problem;
  return ParseMetRecord(line, kind, problem, true);
}

std::optional<MetRecord> ParseMetRecord(std::string_view line, int kind, std::string& problem,
                                        bool checkRanges) {
  // Values separated by blanks or commas; values after the last one needed
  // are ignored.
  const mu::ListItems items = mu::SplitListItems(line);
  // Monthly: year, month, temperature. Daily: a station word, year, month, day and eight values;
  // hourly adds the hour. The station word is never parsed.
  const std::size_t want = kind == kMetMonthly ? 3 : kind == kMetHourly ? 13 : 12;
  MetRecord r;
  if (items.NullItem) {
    problem = "two commas without a value between them";
    return std::nullopt;
  }
  if (mu::DecimalComma(items, want)) {
    problem = "a decimal comma is found: write numbers with a decimal point";
    return std::nullopt;
  }
  if (items.Items.size() < want) {
    problem = "expected " + std::to_string(want) + " values (" + Layout(kind) + "), found " +
              std::to_string(items.Items.size());
    return std::nullopt;
  }
  const std::vector<std::string_view>& w = items.Items;
  // Returns std::nullopt so each call site can return it directly as the optional record.
  auto notNumber = [&](std::string_view word, const char* what) {
    problem = std::string(what) + " \"" + mu::Shown(word) + "\" is not a number";
    return std::nullopt;
  };
  // A value outside its range; the missing-value code passes where allowed.
  auto outside = [&](double v, double lo, double hi, const char* what, const char* unit,
                     bool missingAllowed) {
    // With range checks off every value passes, so only the numbers and dates are validated.
    if (!checkRanges) return false;
    if (missingAllowed && IsMissing(v)) return false;
    if (v >= lo && v <= hi) return false;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %g %s is outside its range %g to %g%s", what, v, unit, lo,
                  hi, missingAllowed ? " (-99.9 marks a missing value)" : "");
    problem = buf;
    return true;
  };
  if (kind == kMetMonthly) {
    if (!ParseInt(w[0], r.Year)) return notNumber(w[0], "year");
    if (!ParseInt(w[1], r.Month)) return notNumber(w[1], "month");
    // Years are limited to 1900 to 2999 for monthly records just as for the others.
    if (r.Month < 1 || r.Month > 12 || r.Year < 1900 || r.Year > 2999) {
      problem = "no such month: year " + std::string(w[0]) + ", month " + std::string(w[1]);
      return std::nullopt;
    }
    const auto tem = mu::ParseReal(w[2]);
    if (!tem) return notNumber(w[2], "air temperature");
    // A missing monthly temperature skips the range check and is only flagged; ReadMeteoFile fails
    // on it for the records of the simulated period.
    r.TemAirMissing = IsMissing(*tem);
    if (!r.TemAirMissing && outside(*tem, -70.0, 70.0, "air temperature", "C", false))
      return std::nullopt;
    r.TemAirRef = *tem + 273.15;
    return r;
  }
  // The station word sits in w[0], so the date starts at w[1] and the eight values start right
  // after the day, or after the hour for hourly records.
  const std::size_t first = kind == kMetHourly ? 5 : 4;  // first weather value
  if (!ParseInt(w[1], r.Year)) return notNumber(w[1], "year");
  if (!ParseInt(w[2], r.Month)) return notNumber(w[2], "month");
  if (!ParseInt(w[3], r.Day)) return notNumber(w[3], "day");
  if (!ValidDate(r.Year, r.Month, r.Day) || r.Year < 1900 || r.Year > 2999) {
    problem = "no such date: year " + std::string(w[1]) + ", month " + std::string(w[2]) +
              ", day " + std::string(w[3]);
    return std::nullopt;
  }
  if (kind == kMetHourly) {
    if (!ParseInt(w[4], r.Hour) || r.Hour < 1 || r.Hour > 24) {
      problem = "hour \"" + mu::Shown(w[4]) + "\" is not a whole number from 1 to 24";
      return std::nullopt;
    }
  }
  // Order of the eight values in a record; kNames labels them in messages.
  static constexpr const char* kNames[8] = {"radiation",     "air temperature", "relative humidity",
                                            "cloud cover",   "wind speed",      "air pressure",
                                            "precipitation", "evaporation"};
  std::array<double, 8> v{};
  for (std::size_t k = 0; k < 8; ++k) {
    const auto x = mu::ParseReal(w[first + k]);
    if (!x) return notNumber(w[first + k], kNames[k]);
    v[k] = *x;
  }
  // Limits scale with the period: 5400 kJ.m-2 an hour and 129600 a day are both 1500 W.m-2.
  // Radiation, cloud cover and air pressure may carry the missing code, a missing air temperature
  // skips its check, and humidity, wind, precipitation and evaporation must be present.
  const bool hourly = kind == kMetHourly;
  // Radiation: at most 1500 W.m-2 (above the solar constant) over a day or an hour.
  if (outside(v[0], 0.0, hourly ? 5400.0 : 129600.0, "radiation", "kJ.m-2", true) ||
      (!IsMissing(v[1]) && outside(v[1], -70.0, 70.0, "air temperature", "C", false)) ||
      outside(v[2], 0.0, 1.0, "relative humidity", "(fraction)", false) ||
      outside(v[3], 0.0, 1.0, "cloud cover", "(fraction)", true) ||
      outside(v[4], 0.0, 75.0, "wind speed", "m.s-1", false) ||
      outside(v[5], 50.0, 110.0, "air pressure", "kPa", true) ||
      outside(v[6], 0.0, hourly ? 500.0 : 2000.0, "precipitation", "mm", false) ||
      outside(v[7], -50.0, hourly ? 50.0 : 100.0, "evaporation", "mm", false))
    return std::nullopt;
  // Per day or per hour to per second.
  const double perSecond = hourly ? 1.0 / 3600.0 : 1.0 / 86400.0;
  // kJ.m-2 per day or hour becomes W.m-2: 17280 kJ.m-2 in a day gives 17280000 / 86400 = 200
  // W.m-2. A missing value is stored as 0 with RadMissing set, and ReadNextRecord replaces it.
  r.RadMissing = IsMissing(v[0]);
  r.FleRadShoDow = r.RadMissing ? 0.0 : v[0] * 1000.0 * perSecond;
  // Set even when missing; TemAirMissing tells the readers.
  r.TemAirRef = v[1] + 273.15;
  r.TemAirMissing = IsMissing(v[1]);
  r.FraHumAirRef = v[2];
  // A missing cloud cover counts as half covered.
  r.FraCldCov = IsMissing(v[3]) ? 0.5 : v[3];
  r.VelWndObs = v[4];
  // kPa to Pa; a missing pressure takes kPreAirStd.
  r.PreVapAir = IsMissing(v[5]) ? kPreAirStd : v[5] * 1000.0;
  // mm per day or hour to m3.m-2.s-1: 8.64 mm in a day gives 0.00864 / 86400 = 1e-7.
  r.FlvLiqPrc = v[6] * 0.001 * perSecond;
  r.FlvLiqEvp = v[7] * 0.001 * perSecond;
  return r;
}

// Returns the records from the start of the simulated period to its end, consecutive in time, and
// copies their lines to the scratch file when one is named.
std::vector<MetRecord> ReadMeteoFile(const std::filesystem::path& file, int kind,
                                     const MetPeriod& period,
                                     const std::filesystem::path& scratch) {
  const std::string name = file.filename().string();
  std::ifstream in(file);
  if (!in) FailNoFile(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Drops a carriage return so files with CR LF line ends parse like the others.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  const std::string check =
      "Check simulation period and/or format file (with " + KindWord(kind) + " meteo)";
  auto blank = [](const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; };
  auto readError = [&](std::size_t i, const std::string& what) {
    mu::FailInFile(name, "Meteo", "Error while reading file " + name, check,
                   "line " + std::to_string(i + 1) + ": " + what);
  };

  // Comment lines stand before the first record.
  std::size_t i = 0;
  while (i < lines.size() && !lines[i].empty() && lines[i][0] == '*') ++i;

  // The record of the first simulated day (hourly: its hour 1; monthly: its month).
  std::optional<std::size_t> start, before;
  // Lines before the start are parsed without range checks, only for their dates; `before` keeps
  // the last record line ahead of the start.
  for (std::size_t j = i; j < lines.size(); ++j) {
    if (blank(lines[j])) continue;
    // The records before the simulated period are read for their dates
    // only: the value ranges apply to the records the run uses.
    std::string problem;
    const auto r = ParseMetRecord(lines[j], kind, problem, false);
    if (!r) readError(j, problem);
    const bool sameMonth = r->Year == period.StartYear && r->Month == period.StartMonth;
    // Monthly records match on year and month, daily also on the day, hourly also on the day at
    // hour 1.
    const bool match = kind == kMetMonthly ? sameMonth
                       : kind == kMetHourly
                           ? sameMonth && r->Day == period.StartDay && r->Hour == 1
                           : sameMonth && r->Day == period.StartDay;
    if (match) {
      start = j;
      break;
    }
    before = j;
  }
  if (!start)
    mu::FailInFile(name, "Meteo", "Error while reading file " + name, check,
                   "no record for the start of the simulation, " +
                       DateOf(kind, period.StartYear, period.StartMonth, period.StartDay, 1));
  // Hourly records begin with the record before hour 1 of the first day.
  const std::size_t from = (kind == kMetHourly && before) ? *before : *start;

  // The scratch copy is made only when a scratch path is given; failing to create it stops the
  // run.
  std::ofstream copy;
  if (!scratch.empty() && !mu::OpenNewFile(copy, scratch))
    mu::Fail("Meteo", "Cannot create the scratch file " + scratch.filename().string());

  std::vector<MetRecord> records;
  // An upper bound: lines from `from` on include blank lines and lines past the end record.
  records.reserve(lines.size() - from);
  bool endFound = false;
  // Reading stops right after the end record; later lines are not parsed. For hourly files
  // starting at `before`, the continuity check then needs that record to be hour 24 of the
  // previous day.
  for (std::size_t j = from; j < lines.size() && !endFound; ++j) {
    if (blank(lines[j])) continue;
    std::string problem;
    auto r = ParseMetRecord(lines[j], kind, problem, true);
    if (!r) readError(j, problem);
    // One-based line number of the record in the file.
    r->Line = j + 1;
    if (r->TemAirMissing)
      mu::FailInFile(name, "Meteo", "Missing air temperature (-99.9) in file " + name,
                     "line " + std::to_string(j + 1) + ", record of " + DateOf(kind, *r),
                     "Every record of the simulated period needs an air temperature");
    // Each record must have the index of the one that follows the previous record, so gaps,
    // repeats and out-of-order records fail; after 31 January 2001 only 1 February 2001 is
    // accepted.
    if (!records.empty()) {
      const MetRecord expected = Following(kind, records.back());
      if (RecordIndex(kind, *r) != RecordIndex(kind, expected))
        readError(j, "record of " + DateOf(kind, expected) + " expected, found " +
                         DateOf(kind, *r));
    }
    if (copy.is_open()) {
      // Trailing blanks are cut from the copied line; blank lines never get here.
      const auto e = lines[j].find_last_not_of(' ');
      copy << std::string_view(lines[j]).substr(0, e == std::string::npos ? 0 : e + 1) << '\n';
    }
    const bool sameMonth = r->Year == period.EndYear && r->Month == period.EndMonth;
    // The end record is that of the last simulated day, at hour 24 for hourly files.
    endFound = kind == kMetMonthly ? sameMonth
               : kind == kMetHourly ? sameMonth && r->Day == period.EndDay && r->Hour == 24
                                    : sameMonth && r->Day == period.EndDay;
    records.push_back(*r);
  }
  // The lines ran out before the end record was found.
  if (!endFound)
    mu::FailInFile(name, "Meteo", "Error end of simulation period not in file " + name,
                   "the last record is of " + DateOf(kind, records.back()) +
                       "; records up to " +
                       DateOf(kind, period.EndYear, period.EndMonth, period.EndDay, 24) +
                       " are needed");
  return records;
}

// A check ahead of the run: only the first and last record lines are parsed, for their dates, with
// no range check and no check for gaps.
void CheckMeteoPeriod(const std::filesystem::path& file, int kind, const MetPeriod& period) {
  const std::string name = file.filename().string();
  std::ifstream in(file);
  if (!in) FailNoFile(file);
  // The first and the last record line (comment lines stand before the records).
  std::string first, last;
  std::size_t firstLine = 0, lastLine = 0, n = 0;
  bool inComments = true;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines starting with '*' are comments only before the first other line, as in ReadMeteoFile;
    // an empty line also ends the comments.
    if (inComments && !line.empty() && line[0] == '*') continue;
    inComments = false;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (first.empty()) {
      first = line;
      firstLine = n;
    }
    last = std::move(line);
    lastLine = n;
  }
  const std::string check =
      "Check simulation period and/or format file (with " + KindWord(kind) + " meteo)";
  // Only the dates of the first and the last record count here: the value
  // ranges apply to the records the run uses, when they are read.
  auto parse = [&](const std::string& line, std::size_t number) {
    std::string problem;
    const auto r = ParseMetRecord(line, kind, problem, false);
    if (!r)
      mu::FailInFile(name, "Meteo", "Error while reading file " + name, check,
                     "line " + std::to_string(number) + ": " + problem);
    return *r;
  };
  MetRecord start, end;
  start.Year = period.StartYear, start.Month = period.StartMonth, start.Day = period.StartDay;
  start.Hour = 1;
  end.Year = period.EndYear, end.Month = period.EndMonth, end.Day = period.EndDay, end.Hour = 24;
  const std::optional<MetRecord> from =
      first.empty() ? std::nullopt : std::optional<MetRecord>(parse(first, firstLine));
  // The first record may lie at or before the start; no record at all fails the same way.
  if (!from || RecordIndex(kind, *from) > RecordIndex(kind, start))
    mu::FailInFile(name, "Meteo", "Error while reading file " + name, check,
                   "no record for the start of the simulation, " + DateOf(kind, start));
  const MetRecord to = parse(last, lastLine);
  // The last record must lie at or after the end of the period.
  if (RecordIndex(kind, to) < RecordIndex(kind, end))
    mu::FailInFile(name, "Meteo", "Error end of simulation period not in file " + name,
                   "the file holds records of " + DateOf(kind, *from) + " to " +
                       DateOf(kind, to) + "; records of " + DateOf(kind, start) + " to " +
                       DateOf(kind, end) + " are needed");
}

// ---------------------------------------------------------------------------
// Printers.

void MetPrinter::Write(RunContext& run, double time, double printed, std::string_view name,
                       std::string_view unit) {
  // PrintVar hands back a flag; the first call alone fixes print_ from whether that flag is 2.
  int flag = 0;
  run.Tsr().PrintVar(time, printed, name, flag, unit);
  if (!checked_) {
    checked_ = true;
    print_ = flag == 2;
  }
}

// A second print at the time of the previous one is skipped; a time earlier than the previous
// print means a new loop started, so the memory of that print is dropped.
bool MetPrinter::PrintsAt(double t) {
  if (!Due()) return false;
  if (has_previous_) {
    if (mu::FloatEQ(t, tim_prv_, kTol)) return false;  // printed at this time already
    if (t < tim_prv_) has_previous_ = false;
  }
  return true;
}

void MetPrinter::State(RunContext& run, double value, std::string_view name,
                       std::string_view unit) {
  const double t = run.Clk().GetTim();
  if (!PrintsAt(t)) return;
  // With a previous print, the state shown is the mean of the current and the remembered value:
  // 280 K and 290 K print 285 K.
  const double printed = has_previous_ ? 0.5 * (value + val_prv_) : value;
  Write(run, t, printed, name, unit);
  StartAt(t, value);
}

void MetPrinter::Flux(RunContext& run, double value, double integral, double factor,
                      std::string_view name, std::string_view unit, std::string_view cumUnit) {
  const double t = run.Clk().GetTim();
  if (!PrintsAt(t)) return;
  const bool cumulative = run.Opt().PrintCumulatives();
  double printed;
  if (!has_previous_) {
    // Not started at a loop start: only the current value is known.
    printed = cumulative ? integral * factor : value * factor;
  } else {
    // The difference of the integrals divided by the time since the previous print is the mean
    // flux over that interval: an integral going from 2.0 to 2.5 over 0.5 days gives 1.0 times the
    // factor.
    printed = cumulative ? integral * factor : (integral - val_prv_) / (t - tim_prv_) * factor;
  }
  Write(run, t, printed, name, cumulative ? cumUnit : unit);
  // Remembers the integral, not the value, for the next mean.
  StartAt(t, integral);
}

// ---------------------------------------------------------------------------
// The weather module.

Weather::Weather(RunContext& run)
    : run_(run), tim_met_nxt_(std::numeric_limits<double>::infinity()) {}

// Read once, with surrounding blanks trimmed, and kept for later calls.
const std::string& Weather::MeteoStation() {
  if (!meteo_station_) {
    const std::string s = run_.Input().RdString("MeteoStation");
    meteo_station_ = std::string(mu::Trim(s));
  }
  return *meteo_station_;
}

std::string Weather::MeteoFileName() { return MeteoStation() + ".met"; }

// Zero marks an option not yet read; the value read is kept.
int Weather::OptMetInp() {
  if (opt_met_inp_ == 0) opt_met_inp_ = run_.Input().RdOption("OptMetInp", kMetInpOptions);
  return opt_met_inp_;
}

// The keyword is read, logged and range-checked on first use only; later calls return the kept
// value.
double Weather::Input(std::optional<double>& kept, const char* name, const char* unit,
                      std::optional<double> min, std::optional<double> max) {
  if (!kept) kept = run_.Input().RdFloat(name, unit, min, max);
  return *kept;
}

// Heights of the wind measurement above the roughness length of 0.02 m of
// the wind profile; time zones of the earth.
double Weather::MetLvlObs() { return Input(met_lvl_obs_, "MetLvlObs", "(m)", 0.05, 100.0); }
double Weather::MetLvlRef() { return Input(met_lvl_ref_, "MetLvlRef", "(m)", 0.05, 100.0); }
double Weather::TimZone() { return Input(tim_zone_, "TimZone", "(-)", -12.0, 14.0); }
// The clear-sky radiation (FacWatTur1 sin(elevation) + FacWatTur2) lies
// within the solar constant, 1367 W.m-2; the cloud factor
// FacCldB1 FraCldCov^FacCldB2 + 1 lies between 0 and 1.
double Weather::FacWatTur1() { return Input(fac_wat_tur1_, "FacWatTur1", "(W.m-2)", 0.0, 1367.0); }
double Weather::FacWatTur2() {
  return Input(fac_wat_tur2_, "FacWatTur2", "(W.m-2)", -1367.0, 1367.0);
}
// These bounds keep the cloud factor FacCldB1 FraCldCov^FacCldB2 + 1 between 0 and 1 for cover
// fractions from 0 to 1.
double Weather::FacCldB1() { return Input(fac_cld_b1_, "FacCldB1", "(-)", -1.0, 0.0); }
double Weather::FacCldB2() { return Input(fac_cld_b2_, "FacCldB2", "(-)", 0.0, 10.0); }

// Degrees become radians once, as every sun function takes radians.
double Weather::LocLat() {
  if (!loc_lat_) loc_lat_ = run_.Input().RdFloat("LocLat", "(Degrees)", -90.0, 90.0) * kPi / 180.0;
  return *loc_lat_;
}

double Weather::LocLong() {
  if (!loc_long_)
    loc_long_ = run_.Input().RdFloat("LocLong", "(Degrees)", -180.0, 180.0) * kPi / 180.0;
  return *loc_long_;
}

SunPosition Weather::SunNow() {
  // The station's records are read (and echoed) in this order on first use.
  const double timZone = TimZone();
  const double locLong = LocLong();
  const double locLat = LocLat();
  const DateRecord d = sun_dates_.DateOf(run_.Clk().GetTim());
  // The terms of the day change with the day only.
  if (d.DayOfYear != sun_day_of_year_) {
    sun_day_ = CalcSunDay(d.DayOfYear, locLat);
    sun_day_of_year_ = d.DayOfYear;
  }
  return CalcSunPosition(sun_day_, d.Hour, locLong, timZone);
}

void Weather::Meteo(Task task) {
  switch (task) {
    // The file is read on the first Initialise only; every loop rewinds to the first record
    // through Restart.
    case Task::Initialise:
      if (!initialised_) Initialise();
      Restart();
      break;
    case Task::Step:
      // A weather that no loop has initialised is read from its start.
      if (!initialised_) {
        Initialise();
        Restart();
      }
      ReadNextRecord();
      break;
    case Task::Output:
      PrnFlvLiqPrc();
      PrnFlvLiqEvp();
      PrnFleRadShoDow();
      PrnTemAirRef();
      PrnFraHumAirRef();
      PrnVelWndObs();
      PrnVelWndRef();
      PrnFraCldCov();
      PrnFraCldCovMidLow();
      PrnPreVapAir();
      break;
    case Task::Reinitialise:
      // When the temperature loop was skipped, this is the weather's first use.
      if (!initialised_) Initialise();
      // Only Reinitialise clears the integrals, so the cumulatives printed in the loop that
      // follows start from zero.
      cum_fle_rad_sho_dow_ = 0.0;
      cum_flv_liq_prc_ = 0.0;
      cum_flv_liq_evp_ = 0.0;
      Restart();
      break;
    default:
      break;
  }
}

// The last simulated day is the day of one day before the end time: a run ending at the start of 1
// February has 31 January as its last day.
MetPeriod Weather::SimulatedPeriod() const {
  const auto& clk = run_.Clk();
  const DateRecord first = DayToDate(clk.GetTimStart());
  const DateRecord last = DayToDate(clk.GetTimEnd() - 1.0);
  MetPeriod period;
  period.StartYear = static_cast<int>(first.Year);
  period.StartMonth = static_cast<int>(first.Month);
  period.StartDay = static_cast<int>(first.Day);
  period.EndYear = static_cast<int>(last.Year);
  period.EndMonth = static_cast<int>(last.Month);
  period.EndDay = static_cast<int>(last.Day);
  return period;
}

// Fails before any loop runs when the station file is absent or does not cover the simulated
// period.
void Weather::CheckPeriodAhead() const {
  // A copy of the input without a log: the records read here are echoed and
  // traced when the weather is read, in the order of the run's loops, so that
  // the hydrology file does not count the weather among its inputs.
  mu::KeywordFile quiet = run_.Input();
  quiet.SetLog(nullptr);
  const std::string station(mu::Trim(quiet.RdString("MeteoStation")));
  const int kind = quiet.RdOption("OptMetInp", kMetInpOptions);
  const auto file = run_.Env().WorkDir() / (station + ".met");
  CheckStationFile(file);
  CheckMeteoPeriod(file, kind, SimulatedPeriod());
}

// The weather file that record MeteoStation names must be there.
void Weather::CheckStationFile(const std::filesystem::path& file) const {
  // The error_code overload does not throw; any error counts as the file not being there.
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) return;
  const mu::KeywordFile& in = run_.Input();
  mu::FailInFile(in.FileName().string(), "Meteo",
                 "Cannot find file " + file.filename().string() + " with status old",
                 "in folder " + file.parent_path().string(),
                 "Expected the weather file of " + in.WhereRecord("MeteoStation") +
                     ": the station's name and \".met\"");
}

void Weather::Initialise() {
  file_name_ = MeteoFileName();
  const int kind = OptMetInp();
  const auto& dir = run_.Env().WorkDir();
  CheckStationFile(dir / file_name_);
  // Reads the records of the simulated period and copies their lines to the scratch file
  // MeteoDat.tmp.
  records_ = ReadMeteoFile(dir / file_name_, kind, SimulatedPeriod(), run_.Env().ScratchFile("MeteoDat.tmp"));
  run_.Input().NoteFile(file_name_);
  // Monthly records: the air temperature of the first month is known at once
  // (the initial water temperature follows it).
  if (kind == kMetMonthly) TemAirRef_.Set(records_.front().TemAirRef);
  // Meteo uses this flag to read the file once, whichever task comes first.
  initialised_ = true;
}

// Next record index and its due time return to the start of the simulation, ready for the first
// Step.
void Weather::Restart() {
  next_ = 0;
  tim_met_nxt_ = run_.Clk().GetTimStart();
  StartPrinters();
}

// The printers' memory of their previous print starts afresh with every loop.
void Weather::StartPrinters() {
  // Flux printers remember the integrals at the loop start so their first rate covers the interval
  // from there; state printers drop their previous print.
  const double start = run_.Clk().GetTimStart();
  prn_flv_liq_prc_.StartAt(start, cum_flv_liq_prc_);
  prn_flv_liq_evp_.StartAt(start, cum_flv_liq_evp_);
  prn_fle_rad_sho_dow_.StartAt(start, cum_fle_rad_sho_dow_);
  for (MetPrinter* p : {&prn_tem_air_ref_, &prn_fra_hum_air_ref_, &prn_vel_wnd_obs_,
                        &prn_vel_wnd_ref_, &prn_fra_cld_cov_, &prn_fra_cld_cov_mid_low_,
                        &prn_pre_vap_air_})
    p->Forget();
}

// Takes the next record in file order, one per call; it does not look at the record's date.
void Weather::ReadNextRecord() {
  const double t = run_.Clk().GetTim();
  // More steps than records fails with the date of the step.
  if (next_ >= records_.size())
    mu::FailInFile(file_name_, "Meteo", "Error end of simulation period not in file " + file_name_,
                   "no weather record for " + DayToDateStr(t).Str());
  const MetRecord& r = records_[next_++];
  const int kind = OptMetInp();
  TemAirRef_.Set(r.TemAirRef);
  // Monthly records set only the air temperature; every other weather value keeps whatever it held
  // before.
  if (kind != kMetMonthly) {
    // A missing radiation takes the clear-sky radiation of the record's day
    // or hour under the record's clouds.
    const double rad =
        r.RadMissing ? FleRadShoClearSkyMean(t, kind == kMetHourly ? 1 : 24, FacWatTur1(),
                                             FacWatTur2(), FacCldB1(), FacCldB2(), LocLat(),
                                             LocLong(), TimZone(), r.FraCldCov)
                     : r.FleRadShoDow;
    FleRadShoDow_.Set(rad);
    FraHumAirRef_.Set(r.FraHumAirRef);
    VelWndObs_.Set(r.VelWndObs);
    VelWndRef_.Set(VelWndAtRef(r.VelWndObs, MetLvlObs(), MetLvlRef()));
    FraCldCov_.Set(r.FraCldCov);
    PreVapAir_.Set(r.PreVapAir);
    FlvLiqPrc_.Set(r.FlvLiqPrc);
    FlvLiqEvp_.Set(r.FlvLiqEvp);
    // The mid and low cloud fraction is always 1 for records from the file.
    FraCldCovMidLow_.Set(1.0);
  }
  // Due time of the next record: a twenty-fourth of a day, one day, or the length of the current
  // month, e.g. 29 days from a February date of a leap year.
  switch (kind) {
    case kMetHourly:
      tim_met_nxt_ = t + 1.0 / 24.0;
      break;
    case kMetMonthly: {
      const DateRecord d = DayToDate(t);
      tim_met_nxt_ = t + mu::DaysInMonth(static_cast<int>(d.Month), IsLeapYear(d.Year));
      break;
    }
    default:
      tim_met_nxt_ = t + 1.0;
      break;
  }
}

// Adds value times step length to each integral; the printers' fluxes and cumulatives come from
// these, and only Reinitialise clears them.
void Weather::CumMeteo() {
  const double dt = run_.Clk().GetDelTim();
  cum_fle_rad_sho_dow_ += dt * FleRadShoDow_.Get();
  cum_flv_liq_prc_ += dt * FlvLiqPrc_.Get();
  cum_flv_liq_evp_ += dt * FlvLiqEvp_.Get();
}

// Factor 86400 turns the per-second rate into a daily one, and the integral into m3.m-2 when
// cumulatives are printed.
void Weather::PrnFlvLiqPrc() {
  prn_flv_liq_prc_.Flux(run_, FlvLiqPrc(), cum_flv_liq_prc_, 86400.0, "FlvLiqPrc",
                        "(m3.m-2.d-1)", "(m3.m-2)");
}
void Weather::PrnFlvLiqEvp() {
  prn_flv_liq_evp_.Flux(run_, FlvLiqEvp(), cum_flv_liq_evp_, 86400.0, "FlvLiqEvp",
                        "(m3.m-2.d-1)", "(m3.m-2)");
}
// Factor 1: the rate stays in W.m-2, and a cumulative is printed in the same unit.
void Weather::PrnFleRadShoDow() {
  prn_fle_rad_sho_dow_.Flux(run_, FleRadShoDow(), cum_fle_rad_sho_dow_, 1.0, "FleRadShoDow",
                            "(W.m-2)", "(W.m-2)");
}
// State printers: each prints the mean of the current value and the value at its previous print.
void Weather::PrnTemAirRef() { prn_tem_air_ref_.State(run_, TemAirRef(), "TemAirRef", "(K)"); }
void Weather::PrnFraHumAirRef() {
  prn_fra_hum_air_ref_.State(run_, FraHumAirRef(), "FraHumAirRef", "(-)");
}
void Weather::PrnVelWndObs() { prn_vel_wnd_obs_.State(run_, VelWndObs(), "VelWndObs", "(m.s-1)"); }
void Weather::PrnVelWndRef() { prn_vel_wnd_ref_.State(run_, VelWndRef(), "VelWndRef", "(m.s-1)"); }
void Weather::PrnFraCldCov() { prn_fra_cld_cov_.State(run_, FraCldCov(), "FraCldCov", "(-)"); }
void Weather::PrnFraCldCovMidLow() {
  prn_fra_cld_cov_mid_low_.State(run_, FraCldCovMidLow(), "FraCldCovMidLow", "(-)");
}
void Weather::PrnPreVapAir() { prn_pre_vap_air_.State(run_, PreVapAir(), "PreVapAir", "(Pa)"); }

}  // namespace fate
