#include "post/fate/dreska_vado.h"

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

// One value row of the time series with its partner.
struct ValueRow {
  double Time = 0.0;       // word 1
  std::string Label;       // word 2, the date text
  double Dissolved = 0.0;  // word 4 x 1000 (mg.m-3)
  double Total = 0.0;      // word 4 of the partner row x 1000
  int Year = 0;            // with the 1 January rule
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
    int day = 0;
    int year = 0;
    if (r.Label.size() < 11 || !mu::ReadIntField(std::string_view(r.Label).substr(0, 2), day) ||
        !mu::ReadIntField(std::string_view(r.Label).substr(7, 4), year)) {
      lineError(i, "expected a date text dd-mmm-yyyy as word 2");
    }
    // The row stamped on 1 January holds the end of 31 December.
    r.Year = (day == 1 && r.Label.substr(3, 3).find("Jan") != std::string::npos) ? year - 1 : year;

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
  SeriesEnd end{rows.back().Label, rows.back().Line, {}, 0};
  if (rows.size() > 1) {
    end.PreviousDate = rows[rows.size() - 2].Label;
    end.PreviousLine = rows[rows.size() - 2].Line;
  }
  CheckPeriod(end);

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

void DreskaVado::CheckPeriod(const SeriesEnd& end) {
  // The run's input beside the series gives the period it covers: from
  // 00h00 of TimStart to 24h00 of TimEnd. A series without its input is
  // read as it stands.
  const std::filesystem::path drq = env_.RunFile(".drq");
  std::optional<mu::KeywordFile> input = mu::KeywordFile::TryLoad(drq, mu::Profile::FateModel());
  if (!input) return;
  const std::string drqName = drq.string();
  auto dateOf = [&](const char* name, std::string& word) {
    const std::optional<mu::KeywordFile::Record> rec = input->FindRecord(name);
    if (!rec) {
      mu::FailInFile(drqName, kRoutine, std::string("Cannot find record ") + name + " in file " + drqName,
                     "The fate model's input gives the period that the time series " + seriesName_ + " covers");
    }
    word = rec->Word(1);
    try {
      return fate::RdDate(word, name);
    } catch (mu::ModelError& e) {
      if (e.Record().FileName.empty()) e.Record().FileName = drqName;
      throw;
    }
  };
  std::string startWord, endWord;
  const double timStart = dateOf("TimStart", startWord);
  const double timEnd = dateOf("TimEnd", endWord) + 1.0;

  const std::string readError = "Error while reading file " + seriesName_;
  auto stamp = [&](const std::string& date, std::size_t index) {
    try {
      return fate::StrToDayNumber(date);
    } catch (const mu::ModelError&) {
      mu::FailInFile(seriesName_, kRoutine, readError,
                     "Line " + std::to_string(index + 1) + ": expected a date text dd-mmm-yyyy as word 2",
                     "Found: " + mu::Shown(date));
    }
  };
  const double last = stamp(end.LastDate, end.LastLine);
  // The print interval: the step from the value row before, or from the start.
  const double step = last - (end.PreviousDate.empty() ? timStart : stamp(end.PreviousDate, end.PreviousLine));
  constexpr double kTolerance = 1e-6;  // days: the hours of a date text are not exact in binary
  const std::string where = "Line " + std::to_string(end.LastLine + 1) + ": the time series ends at " + end.LastDate;
  const std::string period = " the end of the run of " + drqName + " (24h00 of TimEnd " + endWord + ")";
  if (last > timEnd + kTolerance) {
    mu::FailInFile(seriesName_, kRoutine, readError, where + ", after" + period,
                   "The time series and the input file " + drqName + " are not of the same run");
  }
  if (last + step < timEnd + kTolerance) {
    mu::FailInFile(seriesName_, kRoutine, readError, where + ", before" + period,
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
