/*
 * Reads PRZM's daily time series for the run's period. Task1 finds the ZTS file through the run
 * file and moves to the start day. It checks that every day follows the one before, up to the day
 * before the end timer, and writes the days to a daily scratch file and the monthly means of the
 * fourth value to a monthly one. It then reopens both files for reading. Each Task2 call takes one
 * daily line, plus a monthly line on the 1st, into the quantities, so Task1 must come first.
 * DeleteScratchFiles closes and removes both files.
 */
#include "post/przm/zts_reader.h"

#include <charconv>
#include <optional>

#include "lib/date_key.h"
#include "lib/error.h"
#include "lib/files.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/text.h"
#include "post/przm/przm_vado.h"

namespace post {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRoutine = "ZtsReader";

// The whole word must be consumed, so "12x" or "" gives nullopt; one leading '+' is dropped first.
std::optional<int> ParseInt(std::string_view word) {
  int v = 0;
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return v;
}

// A day line of the ZTS file, read.
struct DayLine {
  int Year = 0, Month = 0, Day = 0;
  double Value[6] = {};
};

// Reads a day line of 12 or 13 words (split into w, kept by the caller for
// every line); false when it has another number of words or a word that is
// not a number.
bool ReadDayLine(std::string_view line, DayLine& d, std::vector<std::string_view>& w) {
  LineWords(line, w);
  if (w.size() != 12 && w.size() != 13) return false;
  // With 13 words the year takes two words (w[2] and w[3]), so month, day and the values move one
  // word to the right.
  const std::size_t shift = w.size() == 13 ? 1 : 0;
  const auto year = ParseInt(w[2]);
  const auto month = ParseInt(w[3 + shift]);
  const auto day = ParseInt(w[4 + shift]);
  if (!year || !month || !day) return false;
  d.Year = *year;
  if (shift == 1) {
    const auto second = ParseInt(w[3]);
    if (!second) return false;
    // Example: words 19 and 85 give 19*100 + 85 = 1985; words 1 and 985 give 1*1000 (then 1000 >
    // 99, no more widening) + 985 = 1985.
    int first = *year;
    if (first <= 9) first *= 1000;
    if (first <= 99) first *= 100;
    d.Year = first + *second;
  }
  d.Month = *month;
  d.Day = *day;
  // The six values start right after the day; the last word of the line is never read.
  for (std::size_t k = 0; k < 6; ++k) {
    const auto v = mu::ParseReal(w[5 + shift + k]);
    if (!v) return false;
    d.Value[k] = *v;
  }
  return true;
}

// Zero-padded day-month-year, e.g. 5, 3, 1985 gives "05-03-1985".
std::string DateText(int year, int month, int day) {
  return mu::Fmt("(i2.2,a,i2.2,a,i4.4)", {day, "-", month, "-", year});
}

}  // namespace

// The file is read in binary mode, so carriage returns stay in the text and are stripped by hand
// below; a directory is refused like a missing file.
std::vector<std::string> ReadLinesOld(const fs::path& file, const char* routine) {
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open() || fs::is_directory(file)) {
    mu::FailInFile(file.string(), routine, "Cannot find file " + file.string() + " with status old");
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string_view> LineWords(std::string_view line) {
  std::vector<std::string_view> words;
  LineWords(line, words);
  return words;
}

// The views point into line, so the caller's line must outlive words; an empty or blank line gives
// no words.
void LineWords(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words.push_back(line.substr(start, i - start));
  }
}

fs::path NamedFile(const std::vector<std::string>& lines, std::string_view key, const fs::path& currentDir,
                   std::string* name) {
  // Only the first line containing key counts, even when a later line would name a file.
  for (const std::string& line : lines) {
    if (line.find(key) == std::string::npos) continue;
    const std::vector<std::string_view> w = LineWords(line);
    if (w.empty()) return {};
    const fs::path file{std::string(w.back())};
    if (name) *name = std::string(w.back());
    return file.is_absolute() ? file : currentDir / file;
  }
  return {};
}

void ZtsReader::Task1() {
  mu::RunEnv& env = run_.Env();
  const fs::path runFile = env.WorkDir() / (run_.Parameters().GetRunPRZM() + ".RUN");
  const std::vector<std::string> runLines = ReadLinesOld(runFile, kRoutine);
  ztsFile_ = NamedFile(runLines, "TIME SERIES", env.CurrentDir());
  if (ztsFile_.empty()) {
    mu::FailInFile(runFile.string(), kRoutine, "Error can not find filename of ZTS-file",
                   "Error check TIME SERIES in file " + runFile.string());
  }
  const std::vector<std::string> lines = ReadLinesOld(ztsFile_, kRoutine);
  const std::string name = ztsFile_.string();
  const std::string readError = "Error while reading file " + name;
  if (lines.size() < 3) {
    mu::FailInFile(name, kRoutine, readError, mu::Fmt("(a,i1)", {"Error reading line ", static_cast<int>(lines.size()) + 1}));
  }

  const mu::KeyPieces start = mu::SplitDateKeyYMD(run_.Timers().GetTimStart());
  // The last day of the period: the day before the end timer.
  mu::KeyPieces last = mu::SplitDateKeyYMD(run_.Timers().GetTimEnd());
  // Example: an end timer of 1 Mar 1988 gives day 0, so the month steps back to 2 and the day
  // becomes 29 (leap year); 1 Jan 1990 gives 31 Dec 1989.
  if (--last.Day == 0) {
    if (--last.Month == 0) {
      last.Month = 12;
      --last.Year;
    }
    last.Day = mu::DaysInMonth(last.Month, mu::IsGregorianLeapYear(last.Year));
  }

  // Positioning: the line of the first day of the period.
  std::size_t i = 3;
  DayLine d;
  std::vector<std::string_view> words;
  // Data starts after the three header lines; every line before the start day must still parse, or
  // the run stops.
  for (;; ++i) {
    if (i >= lines.size() || !ReadDayLine(lines[i], d, words)) {
      mu::FailInFile(name, kRoutine, readError, "Check format file",
                     i >= lines.size() ? "The file ends before the day " + DateText(start.Year, start.Month, start.Day)
                                       : "Line " + std::to_string(i + 1) + ": " + std::string(mu::TrimRight(lines[i])));
    }
    if (d.Year == start.Year && d.Month == start.Month && d.Day == start.Day) break;
  }

  dayFile_ = env.ScratchFile("zts_day.tmp");
  monthFile_ = env.ScratchFile("zts_month.tmp");
  mu::TextFile dayOut, monthOut;
  dayOut.OpenNew(dayFile_);
  monthOut.OpenNew(monthFile_);

  // Copy: the days of the period, which must follow each other day by day.
  const mu::Format dayFormat("(i4.4,1x,i2.2,1x,i2.2,1x,5e15.4)");
  const mu::Format monthFormat("(i4.4,1x,i2.2,1x,f14.4)");
  // expected advances one day per line, so a missing, repeated or out-of-order day stops the run.
  double expected = run_.Timers().GetTimStart();
  double monthSum = 0.0;
  std::string buffer;
  for (;; ++i) {
    if (i >= lines.size()) {
      mu::FailInFile(name, kRoutine, "Error end of simulation period not in file " + name,
                     "The last day of the period is " + DateText(last.Year, last.Month, last.Day));
    }
    if (!ReadDayLine(lines[i], d, words)) {
      mu::FailInFile(name, kRoutine, readError, "Check format file",
                     "Line " + std::to_string(i + 1) + ": " + std::string(mu::TrimRight(lines[i])));
    }
    const mu::KeyPieces want = mu::SplitDateKeyYMD(expected);
    if (d.Year != want.Year || d.Month != want.Month || d.Day != want.Day) {
      mu::FailInFile(name, kRoutine, readError, "Check format file",
                     "Line " + std::to_string(i + 1) + " holds the day " + DateText(d.Year, d.Month, d.Day) +
                         ", expected the next day " + DateText(want.Year, want.Month, want.Day));
    }
    buffer.clear();
    // Value index 3 (infiltration) is left out of the daily line and only summed for the monthly
    // mean.
    const mu::FmtArg args[] = {d.Year, d.Month, d.Day, d.Value[0], d.Value[1], d.Value[2], d.Value[4], d.Value[5]};
    dayFormat.WriteTo(buffer, args);
    dayOut.WriteLine(buffer);
    monthSum += d.Value[3];
    const int monthLength = mu::DaysInMonth(d.Month, mu::IsGregorianLeapYear(d.Year));
    // A month's mean is written only when its last day is reached, always divided by the full
    // month length; a period ending mid-month writes no line for that month.
    if (d.Day == monthLength) {
      buffer.clear();
      const mu::FmtArg margs[] = {d.Year, d.Month, monthSum / monthLength};
      monthFormat.WriteTo(buffer, margs);
      monthOut.WriteLine(buffer);
      monthSum = 0.0;
    }
    // Lines after the last day of the period are ignored.
    if (d.Year == last.Year && d.Month == last.Month && d.Day == last.Day) break;
    expected = mu::AdvanceKey(expected, mu::TimeUnit::OneDay);
  }
  dayOut.Close();
  monthOut.Close();

  // The scratch files are closed before they are reopened for reading, so Task2 sees their
  // complete contents.
  nextRead_ = run_.Timers().GetTimStart();
  day_.open(dayFile_);
  month_.open(monthFile_);
}

void ZtsReader::Task2() {
  std::string line;
  // Past the last day nothing is left to read and the values stay.
  if (std::getline(day_, line)) {
    // The day line holds year, month, day and then values 1, 2, 3, 5, 6, so index 3 is runoff, 4
    // eroded soil, 5 precipitation, 6 and 7 the two fluxes; a line that does not parse keeps the
    // previous values.
    if (const auto v = mu::ReadReals(line, 8)) {
      SetZtsFlvRunOff((*v)[3]);
      SetZtsFlmRunOff((*v)[6]);
      SetZtsMasErs((*v)[4]);
      SetZtsFlmErs((*v)[7]);
      SetZtsFlvPrc((*v)[5]);
    }
  }
  const double now = run_.Timers().GetTim();
  // Monthly lines are year, month, mean, one per month, read on the 1st only, so the infiltration
  // holds for the whole month.
  if (mu::SplitDateKeyYMD(now).Day == 1 && std::getline(month_, line)) {
    if (const auto v = mu::ReadReals(line, 3)) SetZtsFlvInf((*v)[2]);
  }
  nextRead_ = now + 1.0;
}

void ZtsReader::Print(ZtsQuantity& q, std::string_view name, std::string_view unit) {
  // Only the first call asks the writer; once it has answered with an option other than 2, the
  // quantity is skipped for the rest of the run.
  if (q.PrintChecked && !q.Print) return;
  int option = 0;
  run_.Writer().PrintVar(run_.Timers().GetTim(), q.Value, name, option, unit);
  q.PrintChecked = true;
  q.Print = option == 2;
}

void ZtsReader::PrintZtsVariables() {
  PrintZtsFlvRunOff();
  PrintZtsFlmRunOff();
  PrintZtsMasErs();
  PrintZtsFlmErs();
  PrintZtsFlvPrc();
  PrintZtsFlvInf();
}

void ZtsReader::DeleteScratchFiles() {
  day_.close();
  month_.close();
  // An empty path means Task1 never created the file, so there is nothing to delete.
  if (!dayFile_.empty()) mu::DeleteFile(dayFile_);
  if (!monthFile_.empty()) mu::DeleteFile(monthFile_);
}

}  // namespace post
