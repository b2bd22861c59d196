#include "post/fate/dreska_vado.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "fate/core/input_dates.h"
#include "lib/clock_reading.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/post_screen.h"
#include "lib/sort.h"
#include "lib/stop_signal.h"
#include "lib/text.h"

namespace post {

namespace {

constexpr const char* kRoutine = "DRESKA_vado";
// Lines before the first ConSysWatLay row of a daily pond run: the 16
// header lines and the ConLiqWatLayCur row stamped at the start, which has
// no partner row.
constexpr std::size_t kSkippedLines = 17;
// Days: the hours and minutes of a date text are not exact in binary.
constexpr double kDayTolerance = 1e-6;

// One value row of the time series with its partner.
struct ValueRow {
  double Time = 0.0;       // word 1
  std::string Label;       // word 2, the date text
  double Dissolved = 0.0;  // word 4 x 1000 (mg.m-3)
  double Total = 0.0;      // word 4 of the partner row x 1000
  int Day = 0;             // of the date text
  bool January = false;
  int Year = 0;            // of the date text; with the 1 January rule for a day's end
  std::size_t Line = 0;    // 0-based index of the line in the file
};

// True when the file's last line ends with its end of line: the fate model
// ends every line it writes, so a file without one was cut in a line.
bool EndsWithLineEnd(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in.seekg(-1, std::ios::end)) return false;
  char last = 0;
  return in.get(last) && last == '\n';
}

bool Contains(const std::string& word, std::string_view text) {
  return word.find(text) != std::string::npos;
}

}  // namespace

void DreskaVado::FileSetUp() {
  const std::filesystem::path series = env_.RunFile(".out");
  seriesName_ = series.string();
  if (!env_.TryOpenInput(series)) {
    mu::Stop("Illegal run id - no error file generated",
             {" Cannot find file " + seriesName_ + " with status old"});
  }
  env_.ClaimRun();
  env_.ScanIOMode();
  env_.ErrFile().OpenNew(env_.RunFile(".err"));
  env_.Units().Connect(24, env_.ErrFile().Path());
  // The summary file takes its name at the normal end: a run stopped by an
  // error leaves none.
  env_.OutFile().OpenNew(env_.StagedOutput(env_.RunFile("_morvel.dreska")));
  env_.Units().Connect(21, env_.OutFile().Path());
  // The fate model's log of the run (its input echo and warnings) stays: the
  // postprocessor writes after it.
  env_.OpenLogFile(env_.RunFile(".log"), true);
  env_.LogFile().WriteLine("* DRESKA-postprocessor: " + seriesName_);
}

void DreskaVado::ReadTimeSeries() {
  const mu::KeywordFile& in = env_.Input();
  const std::string readError = "Error while reading file " + seriesName_;
  if (in.LineCount() < kSkippedLines) {
    mu::FailInFile(seriesName_, kRoutine, readError,
                   "Error reading line " + std::to_string(in.LineCount() + 1),
                   "The time series must have at least " + std::to_string(kSkippedLines) +
                       " lines before its first value row");
  }
  auto lineError = [&](std::size_t index, const std::string& what) {
    mu::FailInFile(seriesName_, kRoutine, readError, "Line " + std::to_string(index + 1) + ": " + what,
                   "Found: " + std::string(mu::TrimRight(in.Line(index))));
  };
  CheckRunId();
  if (!EndsWithLineEnd(in.FileName())) {
    mu::FailInFile(seriesName_, kRoutine, readError,
                   "Line " + std::to_string(in.LineCount()) + ": the last line is cut short (it has no end of line)",
                   "The time series is incomplete: the fate-model run did not end or the file was cut short");
  }
  auto number = [&](std::size_t index, const std::vector<std::string>& words, std::size_t w,
                    const char* what) {
    const auto v = words.size() >= w ? mu::ParseReal(words[w - 1]) : std::nullopt;
    if (!v) lineError(index, std::string("expected ") + what + " as word " + std::to_string(w));
    return *v;
  };

  std::vector<ValueRow> rows;
  std::size_t lastRecord = 0;  // the last line with at least three words
  // The words of line i and of line i - 1 (a value row's partner): every
  // line is split once.
  std::vector<std::string> words = in.GetWords(in.Line(kSkippedLines - 1));
  std::vector<std::string> previous;
  for (std::size_t i = kSkippedLines; i < in.LineCount(); ++i) {
    previous.swap(words);
    words = in.GetWords(in.Line(i));
    if (words.size() >= 3) lastRecord = i;
    if (words.size() < 3 || !Contains(words[2], "ConLiqWatLayCur")) continue;
    ValueRow r;
    r.Line = i;
    r.Time = number(i, words, 1, "the time column");
    r.Label = words[1];
    r.Dissolved = number(i, words, 4, "the dissolved concentration") * 1000.0;
    // The date text: day in characters 1-2, month name 4-6, year 8-11.
    if (r.Label.size() < 11 || !mu::ReadIntField(std::string_view(r.Label).substr(0, 2), r.Day) ||
        !mu::ReadIntField(std::string_view(r.Label).substr(7, 4), r.Year)) {
      lineError(i, "expected a date text dd-mmm-yyyy as word 2");
    }
    r.January = r.Label.substr(3, 3).find("Jan") != std::string::npos;

    const std::vector<std::string>& partner = previous;
    if (partner.size() < 3 || !Contains(partner[2], "ConSysWatLay")) {
      mu::FailInFile(seriesName_, kRoutine, readError, "Error expected record with ConSysWatLay",
                     "Line " + std::to_string(i) + " (the line before the ConLiqWatLayCur row of line " +
                         std::to_string(i + 1) + ")");
    }
    r.Total = number(i - 1, partner, 4, "the total concentration") * 1000.0;
    rows.push_back(std::move(r));
  }
  // Every day closes with its ConLiqWatLayCur row: a series that ends on a
  // ConSysWatLay row was cut short, and its last day would go missing.
  if (lastRecord > 0) {
    const std::vector<std::string> last = in.GetWords(in.Line(lastRecord));
    if (Contains(last[2], "ConSysWatLay")) {
      mu::FailInFile(seriesName_, kRoutine, readError,
                     "Line " + std::to_string(lastRecord + 1) +
                         ": the file ends on a ConSysWatLay row without its ConLiqWatLayCur row",
                     "The time series is incomplete: the fate-model run did not end or the file was cut short");
    }
  }
  if (rows.empty()) {
    mu::FailInFile(seriesName_, kRoutine, readError,
                   "The file holds no value rows (ConLiqWatLayCur) after its first " +
                       std::to_string(kSkippedLines) + " lines",
                   "Expected the daily print of ConSysWatLay and ConLiqWatLayCur of one compound");
  }
  std::vector<Stamp> stamps;
  stamps.reserve(rows.size());
  for (const ValueRow& r : rows) {
    Stamp s{r.Label, r.Line, 0.0};
    try {
      s.Time = fate::StrToDayNumber(r.Label);
    } catch (const mu::ModelError&) {
      lineError(r.Line, "expected a date text dd-mmm-yyyy as word 2");
    }
    stamps.push_back(std::move(s));
  }
  CheckTimes(stamps);

  // The concentrations at the end of each day: the value rows stamped 00h00
  // (an hourly series prints 23 more rows a day, which are passed over). The
  // total that goes with a day's end is the one averaged over that day: the
  // mean of the day's averages over its print intervals (one row printed
  // daily, the day's 24 hours printed hourly). The row stamped 00h00 on 1
  // January holds the end of 31 December and belongs to the year before.
  std::vector<ValueRow> days;
  double dayTotal = 0.0;
  int dayRows = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    dayTotal += rows[i].Total;
    ++dayRows;
    const double t = stamps[i].Time;
    if (std::abs(t - std::round(t)) > kDayTolerance) continue;
    ValueRow r = std::move(rows[i]);
    r.Total = dayTotal / dayRows;
    if (r.Day == 1 && r.January) --r.Year;
    days.push_back(std::move(r));
    dayTotal = 0.0;
    dayRows = 0;
  }
  if (days.empty()) {
    mu::FailInFile(seriesName_, kRoutine, readError,
                   "The file holds no value row (ConLiqWatLayCur) at the end of a day (stamped 00h00)",
                   "Expected the concentrations at the end of every day: a series printed daily or hourly from 00h00");
  }
  if (dayRows > 0) {
    const Stamp& last = stamps.back();
    lineError(last.Line, "the time series ends at " + last.Date +
                             ", within a day: the row of the end of that day (00h00) is missing");
  }
  rows = std::move(days);

  // Years in the order of the rows: a new one wherever the year changes.
  int numAnnMax = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 0 || rows[i].Year != rows[i - 1].Year) ++numAnnMax;
  }
  results_.NumRows = static_cast<int>(rows.size());
  results_.NumAnnMax = numAnnMax;

  mu::AllocTable(conc_, 4, results_.NumRows);
  mu::AllocTable(annual_, 4, numAnnMax);
  for (int k = 0; k < numAnnMax; ++k) annual_.x[static_cast<std::size_t>(k)] = -1.0;

  int k = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ValueRow& r = rows[i];
    conc_.x[i] = r.Dissolved;
    conc_.Label[i] = r.Label;
    conc_.Y(i, 0) = r.Time;
    conc_.Y(i, 1) = r.Total;
    if (i == 0 || r.Year != rows[i - 1].Year) ++k;
    const std::size_t ku = static_cast<std::size_t>(k);
    // Strictly greater: of equal values the earliest row of the year stays.
    if (r.Dissolved > annual_.x[ku]) {
      annual_.x[ku] = r.Dissolved;
      annual_.Label[ku] = r.Label;
      annual_.Y(ku, 0) = r.Time;
      annual_.Y(ku, 1) = r.Total;
    }
  }
}

void DreskaVado::CheckRunId() {
  // "* Run ID                  : <id>" among the header lines.
  const mu::KeywordFile& in = env_.Input();
  for (std::size_t i = 0; i + 1 < kSkippedLines && i < in.LineCount(); ++i) {
    const std::string& line = in.Line(i);
    const std::size_t name = line.find("Run ID");
    if (line.empty() || line[0] != '*' || name == std::string::npos) continue;
    const std::size_t colon = line.find(':', name);
    if (colon == std::string::npos) continue;
    const std::string id(mu::Trim(std::string_view(line).substr(colon + 1)));
    if (id == env_.RunID()) return;
    mu::FailInFile(seriesName_, kRoutine, "Error while reading file " + seriesName_,
                   "Line " + std::to_string(i + 1) + ": the time series is of run " + mu::Shown(id) +
                       ", not of run " + mu::Shown(env_.RunID()) + " that the program was started for",
                   "Found: " + std::string(mu::TrimRight(line)));
  }
}

void DreskaVado::CheckTimes(const std::vector<Stamp>& stamps) {
  const std::string readError = "Error while reading file " + seriesName_;
  constexpr double kTolerance = kDayTolerance;
  auto refuse = [&](const Stamp& s, const std::string& what, const std::string& why) {
    mu::FailInFile(seriesName_, kRoutine, readError, "Line " + std::to_string(s.Line + 1) + ": " + what, why);
  };
  auto lineOf = [](const Stamp& s) { return "line " + std::to_string(s.Line + 1); };
  // One row per print time, in time order.
  for (std::size_t i = 1; i < stamps.size(); ++i) {
    const Stamp& s = stamps[i];
    const Stamp& before = stamps[i - 1];
    if (s.Time > before.Time + kTolerance) continue;
    refuse(s,
           s.Time < before.Time - kTolerance
               ? "the time series goes back to " + s.Date + " after " + before.Date + " (" + lineOf(before) + ")"
               : "the time series gives " + s.Date + " a second time (" + lineOf(before) + " gave it before)",
           "The rows of a time series follow one another in time: it was put together from more than one run "
           "or edited");
  }

  // The run's input beside the series gives its print times: from TimStart
  // every print interval up to 24h00 of TimEnd. A series without its input
  // is read as it stands.
  const std::filesystem::path drq = env_.RunFile(".drq");
  std::optional<mu::KeywordFile> input = mu::KeywordFile::TryLoad(drq, mu::Profile::FateModel());
  if (!input) return;
  const std::string drqName = drq.string();
  const std::string ofSeries = "The fate model's input gives the print times of the time series " + seriesName_;
  auto record = [&](const char* name) {
    std::optional<mu::KeywordFile::Record> rec = input->FindRecord(name);
    if (!rec)
      mu::FailInFile(drqName, kRoutine, std::string("Cannot find record ") + name + " in file " + drqName, ofSeries);
    return *rec;
  };
  auto inputError = [&](const mu::KeywordFile::Record& rec, const std::string& what) {
    mu::FailInFile(drqName, kRoutine, "Error while reading file " + drqName,
                   "Line " + std::to_string(rec.LineNumber) + ": " + what,
                   "Found: " + std::string(mu::TrimRight(input->Line(rec.LineNumber - 1))));
  };
  auto dateOf = [&](const char* name, std::string& word) {
    const mu::KeywordFile::Record rec = record(name);
    word = rec.Word(1);
    try {
      return fate::RdDate(word, name);
    } catch (mu::ModelError& e) {
      if (e.Record().FileName.empty()) e.Record().FileName = drqName;
      throw;
    }
  };
  std::string startWord, endWord;
  const double timStart = dateOf("TimStart", startWord);
  const double readEnd = dateOf("TimEnd", endWord);
  const double timEnd = readEnd + 1.0;

  // The print interval, as the fate model takes it.
  static const char* const kOptions[] = {"Hour", "Day", "Decade", "Month", "Year", "Automatic", "Other"};
  const mu::KeywordFile::Record optionRecord = record("OptDelTimPrn");
  const std::string option = optionRecord.Word(1);
  const auto known = std::find(std::begin(kOptions), std::end(kOptions), option);
  if (known == std::end(kOptions))
    inputError(optionRecord, "the print interval OptDelTimPrn is " + mu::Shown(option) +
                                 ", none of Hour Day Decade Month Year Automatic Other");
  const std::string kind = *known;
  const std::string at = " of " + drqName + ": ";
  double step = 0.0;  // the print interval (d)
  std::string every;  // how often a print interval other than Hour or Day prints
  mu::KeywordFile::Record intervalRecord = optionRecord;
  if (kind == "Hour") step = 1.0 / 24.0;
  if (kind == "Day") step = 1.0;
  if (kind == "Decade" || kind == "Month" || kind == "Year") {
    // A period of the calendar that begins on the day of TimStart.
    const char* period = kind == "Decade" ? "decade" : kind == "Month" ? "month" : "year";
    const int days = kind == "Decade" ? fate::DecadeLength(timStart)
                     : kind == "Month" ? fate::MonthLength(timStart)
                                       : fate::YearLength(timStart);
    if (days <= 0) {
      inputError(optionRecord, "the print interval OptDelTimPrn " + kind + " takes a TimStart (" + startWord +
                                   ") at the start of a " + period);
    }
    step = days;
    every = std::string("once a ") + period;
  }
  if (kind == "Automatic") {
    // A thousandth of the period (the read TimEnd), in whole days, at least one.
    step = std::max(1.0, std::trunc((readEnd - timStart) / 1000.0));
    every = "every " + std::to_string(std::lround(step)) + " days (a thousandth of the run's period of " +
            std::to_string(std::lround(readEnd - timStart)) + " days, in whole days)";
  }
  if (kind == "Other") {
    intervalRecord = record("DelTimPrn");
    const std::optional<double> v = mu::ParseReal(intervalRecord.Word(1));
    if (!v || *v < 1.0 || std::abs(*v - std::round(*v)) > 1e-9)
      inputError(intervalRecord, "the print interval DelTimPrn must be a whole number of days, 1 or more");
    step = *v;
    every = "every " + std::to_string(std::lround(step)) + " days (DelTimPrn " +
            intervalRecord.Word(1) + ")";
  }

  // The postprocessor takes the concentration at the end of every day: a
  // print interval of an hour or of a day from 00h00 gives it; a longer one
  // leaves days without their end.
  const std::string readsDays =
      "The postprocessor takes the concentration at the end of every day: print the time series with "
      "OptDelTimPrn Day or Hour";
  if (step > 1.0 + 1e-9) {
    mu::FailInFile(seriesName_, kRoutine, readError,
                   "Line " + std::to_string(intervalRecord.LineNumber) + at + "OptDelTimPrn " + kind +
                       " prints the time series " + every + ", not at the end of every day",
                   readsDays);
  }
  if (std::abs(timStart - std::round(timStart)) > kTolerance) {
    const mu::KeywordFile::Record startRecord = record("TimStart");
    mu::FailInFile(seriesName_, kRoutine, readError,
                   "Line " + std::to_string(startRecord.LineNumber) + at + "TimStart " + startWord +
                       " is not at 00h00: the run's print times are not the ends of its days",
                   "The postprocessor takes the concentration at the end of every day and the total averaged over "
                   "the whole day: start the run at 00h00");
  }
  // The k-th print time after TimStart (k from 1), one after another.
  std::size_t k = 0;
  auto nextPrintTime = [&] {
    ++k;
    return timStart + static_cast<double>(k) * step;
  };
  auto text = [](double t) { return std::string(mu::TrimRight(fate::DayToDateStr(t).View())); };
  const std::string run = " of the run of " + drqName + " (TimStart " + startWord + ", OptDelTimPrn " + kind + ")";

  for (std::size_t i = 0; i < stamps.size(); ++i) {
    const Stamp& s = stamps[i];
    const double expected = nextPrintTime();
    if (std::abs(s.Time - expected) <= kTolerance) continue;
    if (i == 0)
      refuse(s, "the time series starts at " + s.Date + ", not at the first print time " + text(expected) + run,
             "The time series and the input file " + drqName + " are not of the same run, or its first rows are "
             "missing");
    if (s.Time > expected)
      refuse(s, "the time series skips from " + stamps[i - 1].Date + " (" + lineOf(stamps[i - 1]) + ") to " + s.Date +
                    ", past the print time " + text(expected) + run,
             "The time series is incomplete: rows of print times are missing");
    refuse(s, "the time series gives " + s.Date + " after " + stamps[i - 1].Date + ", before the next print time " +
                  text(expected) + run,
           "The time series and the input file " + drqName + " are not of the same run");
  }

  // The last row is the last print time of the run: 24h00 of TimEnd, or
  // the last print time before it.
  const Stamp& last = stamps.back();
  const std::string where = "the time series ends at " + last.Date;
  const std::string period = " the end of the run of " + drqName + " (24h00 of TimEnd " + endWord + ")";
  if (last.Time > timEnd + kTolerance) {
    refuse(last, where + ", after" + period,
           "The time series and the input file " + drqName + " are not of the same run");
  }
  if (nextPrintTime() < timEnd + kTolerance) {
    refuse(last, where + ", before" + period,
           "The time series is incomplete: the fate-model run did not end or the file was cut short");
  }
}

void DreskaVado::Rank() {
  mu::SortTable(conc_, "increase");
  mu::SortTable(annual_, "increase");
  const int n = results_.NumAnnMax;
  for (int k = 1; k <= n; ++k) annual_.Y(static_cast<std::size_t>(k - 1), 2) = mu::PlottingPosition(k, n);

  std::vector<double> totals(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < totals.size(); ++k) totals[k] = annual_.Y(k, 1);
  const bool stepAt400 = env_.GetProfile().PercentileStepAt400;
  const mu::PercentileWarning warn = [this](const std::string& message) {
    if (env_.IOMode() == 1) env_.GetConsole().WriteLine(message);
  };
  const std::span<const double> maxima(annual_.x.data(), annual_.x.size());
  results_.V99 = mu::Percentile(kPercentile99, maxima, stepAt400, warn);
  results_.V90 = mu::Percentile(kPercentile90, maxima, stepAt400, warn);
  results_.T99 = mu::Percentile(kPercentile99, totals, stepAt400, warn);
  results_.T90 = mu::Percentile(kPercentile90, totals, stepAt400, warn);
  const double top = mu::PlottingPosition(n, n);
  results_.Warn99 = top < kPercentile99;
  results_.Warn90 = top < kPercentile90;
}

void DreskaVado::WriteWarningPair(const std::string& which) {
  mu::TextFile& f = env_.OutFile();
  f.WriteLine("WARNING: There are insufficient runoff events in this simulation to determine a " + which +
              "-ile probability of occurrence (in time)");
  f.WriteLine(mu::Fmt("(a,e15.4,a)", {"WARNING: therefore the highest probability that can be calculated is displayed (",
                                      mu::PlottingPosition(results_.NumAnnMax, results_.NumAnnMax), "th-ile)"}));
}

void DreskaVado::WriteSummary() {
  mu::TextFile& f = env_.OutFile();
  auto value = [&](double v) { f.WriteLine(mu::Fmt("(1x,e15.4,a)", {v, " (mg.m-3)"})); };
  // A table row: the date of its label (a14) at 00:00, then its numbers,
  // made in one buffer kept for every row.
  static const mu::Format rankedRow("(a14,a,f13.3,f15.1,2e15.6)");
  static const mu::Format valueRow("(a14,a,f13.3,2e15.6)");
  std::string text;
  auto row = [&](const mu::Format& format, std::initializer_list<mu::FmtArg> args) {
    text.clear();
    format.WriteTo(text, std::span<const mu::FmtArg>(args.begin(), args.size()));
    f.WriteLine(mu::TrimRight(text));
  };

  f.WriteLine("* MORVEL-file: " + seriesName_);
  f.WriteLine("*");
  f.WriteLine("* The aimed 99th overall percentile (corresponding to a temporal 95.5th percentile) of the annual maximum");
  f.WriteLine("* concentration dissolved in water at the end of the day of the temporary pond of the scenarios 373 and");
  f.WriteLine("* 217 for the protection of drinking water produced from surface water");
  value(results_.V99);
  if (results_.Warn99) WriteWarningPair("99th");
  f.WriteLine("*");
  f.WriteLine("* The aimed 90th overall percentile (corresponding to a temporal 83.3rd percentile) of the annual maximum");
  f.WriteLine("* concentration dissolved in water at the end of the day of the temporary pond of the scenarios 373 and");
  f.WriteLine("* 217 for the protection of the aquatic ecosystem in surface water");
  value(results_.V90);
  if (results_.Warn90) WriteWarningPair("90th");

  f.WriteLine("*");
  f.WriteLine("* Total concentration in water of the temporary pond averaged over the day on the same day as the aimed");
  f.WriteLine("* overall 99th percentile of the annual maximum concentration dissolved in water of the temporary pond at");
  f.WriteLine("* the end of the day of the scenarios 373 and 217 for the protection of drinking water produced from");
  f.WriteLine("* surface water");
  value(results_.T99);
  if (results_.Warn99) WriteWarningPair("99th");
  f.WriteLine("*");
  f.WriteLine("* 90th percentile of the total concentration in water of the temporary pond averaged over the day on the");
  f.WriteLine("* same day as the aimed overall 90th percentile of the annual maximum concentration dissolved in water of");
  f.WriteLine("* the temporary pond at the end of the day of the scenarios 373 and 217 for the protection of the aquatic");
  f.WriteLine("* ecosystem in surface water");
  value(results_.T90);
  if (results_.Warn90) WriteWarningPair("90th");

  static const char* const kNote[] = {
      "* Note that the concentration dissolved (Cwatdis_pond) given in the table below at 02-Jan-1903-00:00 is",
      "* the concentration at the end of 01-Jan-1903 and the total concentration (Cwattot_pond) given in the",
      "* table below at 02-Jan-1903-00:00 is the concentration averaged over 01-Jan-1903"};
  f.WriteLine("*");
  f.WriteLine("* The annual maximum concentration dissolved in water of the temporary pond at the end of the day");
  f.WriteLine("* (Cwatdis_pond) from large to small:");
  for (const char* line : kNote) f.WriteLine(line);
  f.WriteLine("* Legend to columns:");
  f.WriteLine("*               Date DayFromStart     Percentile   Cwatdis_pond   Cwattot_pond");
  f.WriteLine("*  dd-mmm-yyyy-hh:mm          (d)            (%)       (mg.m-3)       (mg.m-3)");
  for (std::size_t k = annual_.x.size(); k-- > 0;) {
    row(rankedRow, {annual_.Label[k], "-00:00", annual_.Y(k, 0), annual_.Y(k, 2), annual_.x[k], annual_.Y(k, 1)});
  }

  f.WriteLine("*");
  f.WriteLine("* All concentrations dissolved in water of the temporary pond at the end of the day (Cwatdis_pond) from");
  f.WriteLine("* large to small:");
  f.WriteLine("* Legend to columns:");
  f.WriteLine("*               Date DayFromStart   Cwatdis_pond   Cwattot_pond");
  f.WriteLine("*  dd-mmm-yyyy-hh:mm          (d)       (mg.m-3)       (mg.m-3)");
  for (std::size_t i = conc_.x.size(); i-- > 0;) {
    row(valueRow, {conc_.Label[i], "-00:00", conc_.Y(i, 0), conc_.x[i], conc_.Y(i, 1)});
  }

  // Chronological order: the time column becomes the key.
  for (std::size_t i = 0; i < conc_.x.size(); ++i) {
    conc_.Y(i, 3) = conc_.x[i];
    conc_.x[i] = conc_.Y(i, 0);
  }
  mu::SortTable(conc_, "increase");
  f.WriteLine("*");
  f.WriteLine("* All concentrations dissolved in water of the temporary pond at the end of the day pond (Cwatdis_pond)");
  f.WriteLine("* in chronological order:");
  f.WriteLine("* Note that the concentration dissolved (Cwatdis_pond) given in the table below  at 02-Jan-1903-00:00 is");
  f.WriteLine(kNote[1]);
  f.WriteLine(kNote[2]);
  f.WriteLine("* Legend to columns:");
  f.WriteLine("*               Date DayFromStart   Cwatdis_pond   Cwattot_pond");
  f.WriteLine("*  dd-mmm-yyyy-hh:mm          (d)       (mg.m-3)       (mg.m-3)");
  for (std::size_t i = 0; i < conc_.x.size(); ++i) {
    row(valueRow, {conc_.Label[i], "-00:00", conc_.x[i], conc_.Y(i, 3), conc_.Y(i, 1)});
  }
  f.Flush();
}

void DreskaVado::Run() {
  FileSetUp();
  startSeconds_ = mu::WallClockSeconds();
  if (env_.IOMode() == 1) {
    mu::ShowPostBanner(env_.GetConsole(), " DRESKA postprocessing");
    env_.GetConsole().ScreenMessage(" Working directory        : " + env_.WorkDir().string(), 19);
  }
  // A stop signal ends the run between its steps (and at the end).
  mu::ThrowIfStopped();
  ReadTimeSeries();
  mu::ThrowIfStopped();
  Rank();
  WriteSummary();

  const std::string runTime = mu::RunTimeText(startSeconds_, mu::WallClockSeconds());
  if (env_.IOMode() == 1) {
    env_.GetConsole().ScreenMessage(" End of DRESKA postprocessing", 30);
    env_.GetConsole().ScreenMessage(runTime, 19);
  }
  env_.LogFile().WriteLine("* " + runTime);
}

void RunDreskaVado(mu::RunEnv& env) {
  DreskaVado program(env);
  program.Run();
}

}  // namespace post
