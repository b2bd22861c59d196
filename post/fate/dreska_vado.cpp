#include "post/fate/dreska_vado.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "fate/core/input_dates.h"
#include "fate/core/calendar.h"
#include "lib/clock_reading.h"
#include "lib/date_key.h"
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
// The time column is printed with three decimals (f9.3): it lies within half
// its last digit of the time its date text gives.
constexpr double kTimeColumnTolerance = 0.0005 + kDayTolerance;
constexpr double kHour = 1.0 / 24.0;
// The value row and its partner. A compound's row name is printed in 24
// columns, so the compound's name keeps its first 8 characters in a value
// row and its first 11 in its partner.
constexpr std::string_view kValueName = "ConLiqWatLayCur";
constexpr std::string_view kPartnerName = "ConSysWatLay";
constexpr std::size_t kRowNameColumns = 24;
// The most a concentration of the series can be, g.m-3.
constexpr double kMostConcentration = 1.0e6;

// The concentrations at the end of one day.
struct ValueRow {
  double Time = 0.0;       // word 1 of the day's last value row
  std::string Label;       // its word 2, the date text
  double Dissolved = 0.0;  // its word 4 x 1000 (mg.m-3)
  double Total = 0.0;      // word 4 x 1000 of the partner rows, averaged over the day
  int Year = 0;            // the year the day belongs to (the 1 January rule)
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

// The compound of a row name: what follows the quantity's name and "_".
std::string_view CompoundOf(std::string_view rowName, std::string_view quantity) {
  std::string_view rest = rowName.substr(rowName.find(quantity) + quantity.size());
  if (!rest.empty() && rest.front() == '_') rest.remove_prefix(1);
  return rest;
}

// The date of a row as the fate model writes it.
struct RowDate {
  int Year = 0, Month = 0, Day = 0;
  double Time = 0.0;  // the day number
};

// Reads "dd-mmm-yyyy" (00h00) or that text followed by "-", the hour and
// "h00" or "h30"; false for any other text and for a date that does not
// exist.
bool ReadRowDate(std::string_view text, RowDate& date) {
  const bool midnight = text.size() == 11;
  if (!midnight && text.size() != 17) return false;
  auto digits = [&](std::size_t at, std::size_t n, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const std::size_t month = kMonths.find(text.substr(3, 3));
  if (text[2] != '-' || text[6] != '-' || month == std::string_view::npos || month % 3 != 0 ||
      !digits(0, 2, date.Day) || !digits(7, 4, date.Year))
    return false;
  date.Month = static_cast<int>(month / 3) + 1;
  int hour = 0, minute = 0;
  if (!midnight && (text[11] != '-' || text[14] != 'h' || !digits(12, 2, hour) || !digits(15, 2, minute) ||
                    hour > 23 || (minute != 0 && minute != 30) || (hour == 0 && minute == 0)))
    return false;
  if (date.Day < 1 || date.Day > mu::DaysInMonth(date.Month, fate::IsLeapYear(date.Year))) return false;
  date.Time = fate::DayNumberOf(date.Year, date.Month, date.Day, hour, minute);
  return true;
}

bool IsDayEnd(double t) { return std::abs(t - std::round(t)) <= kDayTolerance; }

std::string DateTextOf(double t) { return std::string(mu::TrimRight(fate::DayToDateStr(t).View())); }

// A time column as the fate model prints it (f9.3), without its blanks.
std::string ThreeDecimals(double days) { return std::string(mu::Trim(mu::Fmt("(f9.3)", {days}))); }

// "every day", "every 31 days", "every hour", "every 6 hours" or "every
// 0.75 days".
std::string Every(double days) {
  const double hours = days * 24.0;
  if (std::abs(hours - std::round(hours)) > 1e-6) {
    char text[40];
    std::snprintf(text, sizeof text, "every %.4g days", days);
    return text;
  }
  const long h = std::lround(hours);
  if (h % 24 == 0) return h == 24 ? "every day" : "every " + std::to_string(h / 24) + " days";
  return h == 1 ? "every hour" : "every " + std::to_string(h) + " hours";
}

}  // namespace

// The print times of the run that the fate model's input <RunID>.drq
// beside the series gives.
struct DreskaVado::RunInput {
  std::string Name;       // of the .drq
  double Start = 0.0;     // TimStart
  double End = 0.0;       // 24h00 of TimEnd
  double Step = 0.0;      // the print interval (d): an hour or a day
  std::string StartWord;  // TimStart and TimEnd as written
  std::string EndWord;
  std::string Kind;       // OptDelTimPrn
};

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
  auto refuse = [&](std::size_t index, const std::string& what, const std::string& why) {
    mu::FailInFile(seriesName_, kRoutine, readError, "Line " + std::to_string(index + 1) + ": " + what, why);
  };
  auto lineOf = [](std::size_t index) { return "line " + std::to_string(index + 1); };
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
  // The fate model writes no negative concentration, and none that no
  // water can hold: a kilogram per litre (1.0E+06 g.m-3) is more than any
  // substance dissolved or suspended in water weighs.
  auto concentration = [&](std::size_t index, const std::vector<std::string>& words, const char* what) {
    const double v = number(index, words, 4, what);
    if (v < 0.0) lineError(index, std::string("expected ") + what + ", 0 or more, as word 4: it is negative");
    if (!(v <= kMostConcentration))
      lineError(index, std::string("expected ") + what + ", at most 1.0E+06 g.m-3 (a kilogram per litre), as word 4");
    return v;
  };
  auto stampOf = [&](std::size_t index, const std::vector<std::string>& words, RowDate& date) {
    if (words.size() < 2 || !ReadRowDate(words[1], date))
      lineError(index, "expected as word 2 a date text dd-mmm-yyyy, or dd-mmm-yyyy-hhhmm within a day, of a date "
                       "that exists");
    return date.Time;
  };

  // The print times: those of the run's input beside the series, or, without
  // it, of the series itself (an hour or a day from its start, as its first
  // value row gives).
  const std::optional<RunInput> input = ReadRunInput();

  // The ConLiqWatLayCur row of the start, the last of the lines skipped:
  // the run's start, with the time column 0 (the days since the start).
  std::size_t startLine = kSkippedLines;
  for (std::size_t i = kSkippedLines; i-- > 0;) {
    const std::vector<std::string> words = in.GetWords(in.Line(i));
    if (words.size() >= 3 && Contains(words[2], kValueName)) {
      startLine = i;
      break;
    }
  }
  if (startLine == kSkippedLines) {
    refuse(kSkippedLines - 1,
           "expected the ConLiqWatLayCur row of the run's start (time column 0.000) by this line",
           "The time series of a pond run of the model chain: one compound, ConSysWatLay and ConLiqWatLayCur printed");
  }
  const std::vector<std::string> startWords = in.GetWords(in.Line(startLine));
  RowDate date, partnerDate;
  const double start = stampOf(startLine, startWords, date);
  const std::string startDate = startWords[1];
  if (input && std::abs(start - input->Start) > kDayTolerance) {
    refuse(startLine, "the time series starts at " + startDate + ", not at TimStart " + input->StartWord + " of " +
                          input->Name,
           "The time series and the input file " + input->Name + " are not of the same run");
  }
  if (std::abs(number(startLine, startWords, 1, "the time column")) > kTimeColumnTolerance) {
    lineError(startLine, "expected the time column 0.000 at the run's start " + startDate +
                             ": the time column gives the days since the start (DateFormat DaysFromSta)");
  }
  if (!input && !IsDayEnd(start)) {
    refuse(startLine, "the time series starts at " + startDate + ", not at 00h00: its print times are not the ends "
                          "of its days",
           "The postprocessor takes the concentration at the end of every day and the total averaged over the "
           "whole day: start the run at 00h00");
  }
  const std::string run =
      input ? " of the run of " + input->Name + " (TimStart " + input->StartWord + ", OptDelTimPrn " +
                  input->Kind + ")"
            : std::string();

  // One pass over the rows. Every value row with its partner is checked;
  // the rows at the end of a day are kept: their dissolved concentration,
  // and the total averaged over the day, the mean of the day's averages
  // over its print intervals (one row printed daily, the day's 24 hours
  // printed hourly). The row stamped 00h00 on 1 January holds the end of
  // 31 December and belongs to the year before.
  double step = input ? input->Step : 0.0;  // without the input: from the first value row
  std::size_t k = 0;                        // value rows so far
  double previous = start;                  // the print time before, and its row
  std::size_t previousLine = startLine;
  std::string previousDate = startDate;
  std::vector<ValueRow> days;
  double dayTotal = 0.0;
  int dayRows = 0;
  std::size_t lastRecord = 0;  // the last line with at least three words
  // The words of line i and of line i - 1 (a value row's partner): every
  // line is split once.
  std::vector<std::string> words = in.GetWords(in.Line(kSkippedLines - 1));
  std::vector<std::string> partner;
  for (std::size_t i = kSkippedLines; i < in.LineCount(); ++i) {
    partner.swap(words);
    words = in.GetWords(in.Line(i));
    if (words.size() >= 3) lastRecord = i;
    if (words.size() < 3 || !Contains(words[2], kValueName)) continue;
    const double time = number(i, words, 1, "the time column");
    const double stamp = stampOf(i, words, date);
    const double dissolved = concentration(i, words, "the dissolved concentration");
    if (partner.size() < 3 || !Contains(partner[2], kPartnerName)) {
      mu::FailInFile(seriesName_, kRoutine, readError, "Error expected record with ConSysWatLay",
                     "Line " + std::to_string(i) + " (the line before the ConLiqWatLayCur row of line " +
                         std::to_string(i + 1) + ")");
    }
    const std::string_view compound = CompoundOf(words[2], kValueName);
    const std::string_view partnerCompound = CompoundOf(partner[2], kPartnerName);
    if (compound != partnerCompound.substr(0, kRowNameColumns - kValueName.size() - 1)) {
      mu::FailInFile(seriesName_, kRoutine, readError,
                     "Error expected record with ConSysWatLay of compound " + std::string(compound),
                     "Line " + std::to_string(i) + " (the line before the ConLiqWatLayCur row of line " +
                         std::to_string(i + 1) + ") is of compound " + std::string(partnerCompound));
    }
    const double total = concentration(i - 1, partner, "the total concentration");
    const double partnerTime = number(i - 1, partner, 1, "the time column");
    const double partnerStamp = stampOf(i - 1, partner, partnerDate);

    // One row per print time, in time order.
    if (stamp <= previous + kDayTolerance) {
      refuse(i,
             stamp < previous - kDayTolerance
                 ? "the time series goes back to " + words[1] + " after " + previousDate + " (" +
                       lineOf(previousLine) + ")"
                 : "the time series gives " + words[1] + " a second time (" + lineOf(previousLine) +
                       " gave it before)",
             "The rows of a time series follow one another in time: it was put together from more than one run "
             "or edited");
    }
    if (k == 0 && !input) {
      // Without the run's input the first print time gives the interval:
      // an hour or a day, so that the ends of the days follow one another
      // day by day.
      step = stamp - start;
      if (std::abs(step - 1.0) > kDayTolerance && std::abs(step - kHour) > kDayTolerance) {
        refuse(i, "the time series is printed " + Every(step) + " (from " + startDate + ", " + lineOf(startLine) +
                      ", to " + words[1] + "), not at the end of every day",
               "The postprocessor takes the concentration at the end of every day, one day after another: print "
               "the time series with OptDelTimPrn Day or Hour");
      }
    }
    // Room for the days: two lines a print time, 1 / step print times a day.
    if (k == 0) days.reserve(static_cast<std::size_t>((in.LineCount() - i) / 2 * step) + 1);
    // The k-th print time after the start: a whole number of print
    // intervals from it.
    ++k;
    const double expected = start + static_cast<double>(k) * step;
    if (std::abs(stamp - expected) > kDayTolerance) {
      if (k == 1)
        refuse(i, "the time series starts at " + words[1] + ", not at the first print time " + DateTextOf(expected) +
                      run,
               input ? "The time series and the input file " + input->Name + " are not of the same run, or its "
                       "first rows are missing"
                     : "The time series is incomplete: rows of print times are missing");
      if (stamp > expected)
        refuse(i, "the time series skips from " + previousDate + " (" + lineOf(previousLine) + ") to " + words[1] +
                      ", past the print time " + DateTextOf(expected) + run,
               "The time series is incomplete: rows of print times are missing");
      refuse(i, "the time series gives " + words[1] + " after " + previousDate + ", before the next print time " +
                    DateTextOf(expected) + run,
             input ? "The time series and the input file " + input->Name + " are not of the same run"
                   : "The time series is not printed at regular intervals: it was put together or edited");
    }
    // The time column: the days since the start, to its three decimals.
    if (std::abs(time - (stamp - start)) > kTimeColumnTolerance) {
      lineError(i, "expected the time column " + ThreeDecimals(stamp - start) + ", the days from the start " +
                       startDate + " to " + words[1] + " (DateFormat DaysFromSta)");
    }
    // The partner: the total averaged over the print interval that the
    // value row ends, stamped at its middle.
    const double middle = (previous + stamp) / 2.0;
    if (std::abs(partnerStamp - middle) > kDayTolerance) {
      lineError(i - 1, "expected the ConSysWatLay row stamped " + DateTextOf(middle) +
                           ", the middle of the print interval from " + previousDate + " to " + words[1] +
                           " that the ConLiqWatLayCur row of line " + std::to_string(i + 1) + " ends");
    }
    if (std::abs(partnerTime - (partnerStamp - start)) > kTimeColumnTolerance) {
      lineError(i - 1, "expected the time column " + ThreeDecimals(partnerStamp - start) +
                           ", the days from the start " + startDate + " to " + partner[1] +
                           " (DateFormat DaysFromSta)");
    }
    previous = stamp;
    previousLine = i;
    previousDate = words[1];

    dayTotal += total * 1000.0;
    ++dayRows;
    if (!IsDayEnd(stamp)) continue;
    ValueRow r;
    r.Time = time;
    r.Label = words[1];
    r.Dissolved = dissolved * 1000.0;
    r.Total = dayTotal / dayRows;
    r.Year = date.Year - (date.Day == 1 && date.Month == 1 ? 1 : 0);
    days.push_back(std::move(r));
    dayTotal = 0.0;
    dayRows = 0;
  }

  // Every day closes with its ConLiqWatLayCur row: a series that ends on a
  // ConSysWatLay row was cut short, and its last day would go missing.
  if (lastRecord > 0) {
    const std::vector<std::string> last = in.GetWords(in.Line(lastRecord));
    if (Contains(last[2], kPartnerName)) {
      mu::FailInFile(seriesName_, kRoutine, readError,
                     "Line " + std::to_string(lastRecord + 1) +
                         ": the file ends on a ConSysWatLay row without its ConLiqWatLayCur row",
                     "The time series is incomplete: the fate-model run did not end or the file was cut short");
    }
  }
  if (k == 0) {
    mu::FailInFile(seriesName_, kRoutine, readError,
                   "The file holds no value rows (ConLiqWatLayCur) after its first " +
                       std::to_string(kSkippedLines) + " lines",
                   "Expected the daily print of ConSysWatLay and ConLiqWatLayCur of one compound");
  }
  // The last row is the last print time of the run: 24h00 of TimEnd.
  if (input) {
    const std::string where = "the time series ends at " + previousDate;
    const std::string period = " the end of the run of " + input->Name + " (24h00 of TimEnd " + input->EndWord + ")";
    if (previous > input->End + kDayTolerance) {
      refuse(previousLine, where + ", after" + period,
             "The time series and the input file " + input->Name + " are not of the same run");
    }
    if (start + static_cast<double>(k + 1) * step < input->End + kDayTolerance) {
      refuse(previousLine, where + ", before" + period,
             "The time series is incomplete: the fate-model run did not end or the file was cut short");
    }
  }
  if (dayRows > 0) {
    lineError(previousLine, "the time series ends at " + previousDate +
                                ", within a day: the row of the end of that day (00h00) is missing");
  }

  // Years in the order of the days: a new one wherever the year changes.
  int numAnnMax = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (i == 0 || days[i].Year != days[i - 1].Year) ++numAnnMax;
  }
  results_.NumRows = static_cast<int>(days.size());
  results_.NumAnnMax = numAnnMax;

  mu::AllocTable(conc_, 4, results_.NumRows);
  mu::AllocTable(annual_, 4, numAnnMax);
  for (int a = 0; a < numAnnMax; ++a) annual_.x[static_cast<std::size_t>(a)] = -1.0;

  int a = -1;
  for (std::size_t i = 0; i < days.size(); ++i) {
    ValueRow& r = days[i];
    conc_.x[i] = r.Dissolved;
    conc_.Y(i, 0) = r.Time;
    conc_.Y(i, 1) = r.Total;
    if (i == 0 || r.Year != days[i - 1].Year) ++a;
    const std::size_t au = static_cast<std::size_t>(a);
    // Strictly greater: of equal values the earliest row of the year stays.
    if (r.Dissolved > annual_.x[au]) {
      annual_.x[au] = r.Dissolved;
      annual_.Label[au] = r.Label;
      annual_.Y(au, 0) = r.Time;
      annual_.Y(au, 1) = r.Total;
    }
    conc_.Label[i] = std::move(r.Label);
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

std::optional<DreskaVado::RunInput> DreskaVado::ReadRunInput() {
  // The run's input beside the series gives its print times: from TimStart
  // every print interval up to 24h00 of TimEnd.
  const std::filesystem::path drq = env_.RunFile(".drq");
  std::optional<mu::KeywordFile> input = mu::KeywordFile::TryLoad(drq, mu::Profile::FateModel());
  if (!input) return std::nullopt;
  const std::string readError = "Error while reading file " + seriesName_;
  RunInput run;
  run.Name = drq.string();
  const std::string& drqName = run.Name;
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
  const double timStart = dateOf("TimStart", run.StartWord);
  const double readEnd = dateOf("TimEnd", run.EndWord);
  run.Start = timStart;
  run.End = readEnd + 1.0;

  // The print interval, as the fate model takes it.
  static const char* const kOptions[] = {"Hour", "Day", "Decade", "Month", "Year", "Automatic", "Other"};
  const mu::KeywordFile::Record optionRecord = record("OptDelTimPrn");
  const std::string option = optionRecord.Word(1);
  const auto known = std::find(std::begin(kOptions), std::end(kOptions), option);
  if (known == std::end(kOptions))
    inputError(optionRecord, "the print interval OptDelTimPrn is " + mu::Shown(option) +
                                 ", none of Hour Day Decade Month Year Automatic Other");
  const std::string kind = *known;
  run.Kind = kind;
  const std::string at = " of " + drqName + ": ";
  double step = 0.0;  // the print interval (d)
  std::string every;  // how often a print interval other than Hour or Day prints
  mu::KeywordFile::Record intervalRecord = optionRecord;
  if (kind == "Hour") step = kHour;
  if (kind == "Day") step = 1.0;
  if (kind == "Decade" || kind == "Month" || kind == "Year") {
    // A period of the calendar that begins on the day of TimStart.
    const char* period = kind == "Decade" ? "decade" : kind == "Month" ? "month" : "year";
    const int days = kind == "Decade" ? fate::DecadeLength(timStart)
                     : kind == "Month" ? fate::MonthLength(timStart)
                                       : fate::YearLength(timStart);
    if (days <= 0) {
      inputError(optionRecord, "the print interval OptDelTimPrn " + kind + " takes a TimStart (" + run.StartWord +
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
  run.Step = step;

  // The postprocessor takes the concentration at the end of every day: a
  // print interval of an hour or of a day from 00h00 gives it; a longer one
  // leaves days without their end.
  if (step > 1.0 + 1e-9) {
    mu::FailInFile(seriesName_, kRoutine, readError,
                   "Line " + std::to_string(intervalRecord.LineNumber) + at + "OptDelTimPrn " + kind +
                       " prints the time series " + every + ", not at the end of every day",
                   "The postprocessor takes the concentration at the end of every day: print the time series with "
                   "OptDelTimPrn Day or Hour");
  }
  if (!IsDayEnd(timStart)) {
    const mu::KeywordFile::Record startRecord = record("TimStart");
    mu::FailInFile(seriesName_, kRoutine, readError,
                   "Line " + std::to_string(startRecord.LineNumber) + at + "TimStart " + run.StartWord +
                       " is not at 00h00: the run's print times are not the ends of its days",
                   "The postprocessor takes the concentration at the end of every day and the total averaged over "
                   "the whole day: start the run at 00h00");
  }
  return run;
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
