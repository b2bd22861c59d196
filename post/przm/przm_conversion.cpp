/*
 * Turns PRZM's daily values into the hourly lines of the fate model's loadings file. ReadPrzmInput
 * gathers file names, crop, scenario, substance and the applications of the period from PRZM's run
 * and input files. Task2 writes each day's 24 hourly lines to a scratch file, and WriteP2qFile
 * writes the header and then appends that scratch file to the loadings file. The Task methods run
 * in the order 1, then 2 for each converted day, then 5. Each ends by handing on to the
 * RunoffEvents object made in the constructor, which reads this object's hourly values of the
 * current day.
 */
#include "post/przm/przm_conversion.h"

#include <cmath>
#include <optional>
#include <vector>

#include "lib/clock_reading.h"
#include "lib/date_key.h"
#include "lib/error.h"
#include "lib/files.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/text.h"
#include "post/przm/przm_vado.h"
#include "post/przm/runoff_events.h"
#include "post/przm/zts_reader.h"

namespace post {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRoutine = "PrzmConversion";

// The rest of the first line that contains key, after the last key in it,
// without trailing blanks; false when no line contains key.
bool RestAfter(const std::vector<std::string>& lines, std::string_view key, std::string& rest) {
  for (const std::string& line : lines) {
    const std::size_t p = line.rfind(key);
    if (p == std::string::npos) continue;
    rest = std::string(mu::TrimRight(std::string_view(line).substr(p + key.size())));
    return true;
  }
  return false;
}

// An application record: day (columns 1-4), month (5-6), year in the
// century (7-8), mass in kg.ha-1 (19-24).
struct ApplicationRecord {
  int Day = 0, Month = 0, Year = 0;
  double Mass = 0.0;
};

enum class RecordRead { Read, NotARecord, MassUnreadable, MassNegative };

// A line whose date fields cannot be read ends the list; one whose date
// reads is an application, and its mass must read too, as a mass: 0 or more.
RecordRead ReadApplication(std::string line, ApplicationRecord& a) {
  // Padding to 24 columns keeps every substr below in range, so a short line reads its missing
  // columns as blanks.
  if (line.size() < 24) line.resize(24, ' ');
  const std::string_view s(line);
  int yy = 0;
  // Only the three date fields decide whether the line is a record. The mass is read after them,
  // so a bad mass on a dated line is reported instead of ending the list.
  if (!mu::ReadIntField(s.substr(0, 4), a.Day) || !mu::ReadIntField(s.substr(4, 2), a.Month) ||
      !mu::ReadIntField(s.substr(6, 2), yy)) {
    return RecordRead::NotARecord;
  }
  if (!ReadImpliedDecimals(s.substr(18, 6), a.Mass)) return RecordRead::MassUnreadable;
  if (a.Mass < 0.0) return RecordRead::MassNegative;
  // 1900 is added to the two-digit year: 95 gives 1995 and 05 gives 1905.
  a.Year = 1900 + yy;
  return RecordRead::Read;
}

}  // namespace

int RunoffHours(double runoff, double prec, double precRepInt) {
  // Example: prec 10 mm.d-1 with precRepInt 4 gives 2.5, rounded to 3 hours. Prec 100 with
  // precRepInt 2 gives 50, held at 24. Any runoff above prec gives 12 whatever the ratio.
  if (runoff == 0.0) return 0;
  const double n = std::round(prec / precRepInt);  // halves away from zero
  int nrh = n >= 24.0 ? 24 : (n <= 1.0 ? 1 : static_cast<int>(n));
  if (runoff > prec) nrh = 12;
  if (nrh <= 1) nrh = 1;
  return nrh;
}

// value is written only on success, so the caller's earlier value survives a failed read.
bool ReadImpliedDecimals(std::string_view field, double& value) {
  const std::optional<double> v = mu::ReadImpliedDecimalField(field, 4);
  if (!v) return false;
  value = *v;
  return true;
}

// The event object gets both the run and this conversion, since its Task2 reads Nrh and the hourly
// values set here.
PrzmConversion::PrzmConversion(PrzmVado& run) : run_(run), events_(std::make_unique<RunoffEvents>(run, *this)) {}

PrzmConversion::~PrzmConversion() = default;

void PrzmConversion::ReadPrzmInput() {
  mu::RunEnv& env = run_.Env();
  const fs::path runFile = env.WorkDir() / (run_.Parameters().GetRunPRZM() + ".RUN");
  const std::vector<std::string> runLines = ReadLinesOld(runFile, kRoutine);
  // NamedFile returns the file's path, empty when the keyword is missing, and stores the name in
  // meteoName_ or chemName_ for the loadings file header.
  if (NamedFile(runLines, "METEOROLOGY", env.CurrentDir(), &meteoName_).empty()) {
    mu::FailInFile(runFile.string(), kRoutine, "Error can not find filename of Meteo-file",
                   "Error check METEOROLOGY in file " + runFile.string());
  }
  const fs::path chemFile = NamedFile(runLines, "PRZM INPUT", env.CurrentDir(), &chemName_);
  if (chemFile.empty()) {
    mu::FailInFile(runFile.string(), kRoutine, "Error can not find filename of Chemical-file",
                   "Error check PRZM INPUT in file " + runFile.string());
  }

  const std::vector<std::string> lines = ReadLinesOld(chemFile, kRoutine);
  const std::string name = chemFile.string();
  if (!RestAfter(lines, "Crop:", crop_)) {
    mu::FailInFile(name, kRoutine, "Error can not find name of crop", "Error check Crop in file " + name);
  }
  if (!RestAfter(lines, "Soil Series:", scenario_)) {
    mu::FailInFile(name, kRoutine, "Error can not find name of scenario", "Error check Soil Series in file " + name);
  }
  // The substance is the second line after "Chemical Input Data:" and the records start on the
  // third. With fewer lines the substance stays empty and no record is read.
  std::size_t chem = 0;
  while (chem < lines.size() && lines[chem].find("Chemical Input Data:") == std::string::npos) ++chem;
  if (chem == lines.size()) {
    mu::FailInFile(name, kRoutine, "Error can not find name of chemical",
                   "Error check Chemical Input Data in file " + name);
  }
  if (chem + 2 < lines.size()) substance_ = std::string(mu::TrimRight(lines[chem + 2]));

  // The application records up to the first line that is none; those of
  // the period are kept, in file order.
  const double start = run_.Timers().GetTimStart();
  const double end = run_.Timers().GetTimEnd();  // the day after the period
  std::vector<ApplicationRecord> kept;
  for (std::size_t i = chem + 3; i < lines.size(); ++i) {
    ApplicationRecord a;
    const RecordRead read = ReadApplication(lines[i], a);
    if (read == RecordRead::NotARecord) break;
    if (read == RecordRead::MassUnreadable) {
      mu::FailInFile(name, kRoutine, "Error while reading file " + name,
                     "Line " + std::to_string(i + 1) + ": expected the applied mass (kg.ha-1) in columns 19-24",
                     "Found: " + mu::Shown(mu::TrimRight(lines[i]), 120));
    }
    if (read == RecordRead::MassNegative) {
      mu::FailInFile(name, kRoutine, "Error while reading file " + name,
                     "Line " + std::to_string(i + 1) +
                         ": the applied mass (kg.ha-1) in columns 19-24 is negative; an application rate is 0 or more",
                     "Found: " + mu::Shown(mu::TrimRight(lines[i]), 120));
    }
    // A record whose day and month both read as 0 is skipped without a date check and does not end
    // the list.
    if (a.Day == 0 && a.Month == 0) continue;  // a blank record
    const bool exists = a.Month >= 1 && a.Month <= 12 && a.Day >= 1 &&
                        a.Day <= mu::DaysInMonth(a.Month, mu::IsGregorianLeapYear(a.Year));
    if (!exists) {
      mu::FailInFile(name, kRoutine, "Error while reading file " + name,
                     "Line " + std::to_string(i + 1) + ": the application date does not exist",
                     "Found: " + std::string(mu::TrimRight(lines[i])));
    }
    const double key = mu::MakeDateKey(a.Year, a.Month, a.Day);
    // An application is kept when its date key lies in [TimStart, TimEnd).
    if (key >= start && key < end) kept.push_back(a);
  }
  // One value column: x holds the mass in kg.ha-1, turned into grams only when written.
  mu::AllocTable(applications_, 1, static_cast<int>(kept.size()));
  for (std::size_t k = 0; k < kept.size(); ++k) {
    // The label is the first 17 characters of the date text of the day's key plus 0.09, in the
    // yyyy-Mmm-dd hh:mm layout that WriteP2qFile rearranges.
    const double time = mu::MakeDateKey(kept[k].Year, kept[k].Month, kept[k].Day) + 0.09;
    applications_.Label[k] = mu::DateKeyToDate(time).Text.Str().substr(0, 17);
    applications_.x[k] = kept[k].Mass;
  }
}

void PrzmConversion::Task1() {
  ReadPrzmInput();
  scratchName_ = run_.Env().ScratchFile("p2q.tmp");
  scratch_.OpenNew(scratchName_);
  events_->Task1();
}

void PrzmConversion::Task2() {
  const ZtsReader& zts = run_.Reader();
  const double runoff = zts.GetZtsFlvRunOff();
  const double prec = zts.GetZtsFlvPrc();
  // On a day with nrh_ 0 the four hourly values keep those of the last day with runoff. Only the
  // dry line is used then, so they do not reach the file.
  nrh_ = runoff == 0.0 ? 0 : RunoffHours(runoff, prec, run_.Parameters().GetPrecRepInt());
  if (nrh_ > 0) {
    runoffH_ = runoff / nrh_;
    flmRunoffH_ = zts.GetZtsFlmRunOff() / nrh_;
    erosionH_ = zts.GetZtsMasErs() / nrh_;
    flmErosionH_ = zts.GetZtsFlmErs() / nrh_;
  }
  // Infiltration is spread over all 24 hours on every day, wet or dry.
  infiltrationH_ = zts.GetZtsFlvInf() / 24.0;

  // The 24 lines of a day differ only in their hour: every wet hour has the
  // same line, and so has every dry hour, so each is made once (at hour 00)
  // and its hour put in for every copy.
  const mu::KeyPieces day = mu::SplitDateKeyYMD(run_.Timers().GetTim());
  static const mu::Format hourLine("(i2.2,a,a3,a,i4.4,a,i2.2,a,3x,5e15.4)");
  const auto lineAtHourZero = [&](std::string& line, double runoff, double flmRunoff, double erosion,
                                  double flmErosion) {
    line.clear();
    const mu::FmtArg args[] = {day.Day, "-",       mu::MonthName(day.Month), "-",        day.Year,      "-", 0,
                               ":00",   runoff,    flmRunoff,               erosion,    flmErosion, infiltrationH_};
    hourLine.WriteTo(line, args);
  };
  // wetLine_ is rebuilt only on a wet day. On a dry day its old text is never copied, since h <=
  // nrh_ is then false.
  if (nrh_ > 0) lineAtHourZero(wetLine_, runoffH_, flmRunoffH_, erosionH_, flmErosionH_);
  lineAtHourZero(dryLine_, 0.0, 0.0, 0.0, 0.0);
  // Both lines share the same date prefix, which holds no colon, so the two hour digits sit at the
  // same offset in each: two characters before the first ":00".
  const std::size_t hourAt = dryLine_.find(":00") - 2;
  // The day's lines go out in one write.
  line_.clear();
  // Hours are stamped 01 to 24, the end of each hour: for h = 13 the digits '1' and '3' are put
  // in. The first nrh_ hours get the wet line.
  for (int h = 1; h <= 24; ++h) {
    if (h > 1) line_.push_back('\n');
    const std::size_t at = line_.size() + hourAt;
    line_.append(h <= nrh_ ? wetLine_ : dryLine_);
    line_[at] = static_cast<char>('0' + h / 10);
    line_[at + 1] = static_cast<char>('0' + h % 10);
  }
  scratch_.WriteLine(line_);
  events_->Task2();
}

void PrzmConversion::WriteP2qFile() {
  mu::RunEnv& env = run_.Env();
  mu::TextFile& f = run_.P2qFile();
  const mu::DateTime now = mu::GetDateTimeNow();
  f.WriteLine("*  PRZM3 output file / DRESKA input file");
  f.WriteLine("*");
  f.WriteLine("*  Filename:    " + env.RunFile(".p2q").string());
  f.WriteLine("*");
  f.WriteLine(std::string("*  Generated by: PRZM-postprocessor ") + kPrzmVadoVersion + " " + kPrzmVadoVersionDate);
  f.WriteLine("*  Created:     " + std::string(mu::TrimRight(now.Text.View())));
  f.WriteLine("*");
  f.WriteLine("*  PRZM3 input files");
  f.WriteLine("*  Chem file: " + chemName_);
  f.WriteLine("*  Met file:  " + meteoName_);
  f.WriteLine("*");
  f.WriteLine("*");
  f.WriteLine("*  Chemical:  " + substance_);
  f.WriteLine("*  Crop:      " + crop_);
  f.WriteLine("*  Scenario:  " + scenario_);
  f.WriteLine("*  Description: ");
  f.WriteLine("*");
  f.WriteLine("*  Number of applications:");
  f.WriteLine(mu::Fmt("(a,i4)", {"# ", applications_.NumRows}));
  f.WriteLine("*");
  f.WriteLine("*  Application    Time (DD-MMM-YYYY-HH:MM   Mass (g ai.ha-1)");
  for (int i = 0; i < applications_.NumRows; ++i) {
    const std::string& l = applications_.Label[static_cast<std::size_t>(i)];  // yyyy-Mmm-dd hh:mm
    // The yyyy-Mmm-dd hh:mm label becomes DD-MMM-YYYY-HH:MM: characters 9-10 are the day, 5-7 the
    // month, 0-3 the year, 12-13 the hour and 15-16 the minutes.
    const std::string when = l.substr(9, 2) + "-" + l.substr(5, 3) + "-" + l.substr(0, 4) + "-" + l.substr(12, 2) +
                             ":" + l.substr(15, 2);
    f.WriteLine(mu::Fmt("(a,i4,12x,a,3x,f12.4)",
                        {"# ", i + 1, when, applications_.x[static_cast<std::size_t>(i)] * 1000.0}));
  }
  f.WriteLine("*");
  f.WriteLine("*");
  f.WriteLine("* Legend to columns:");
  f.WriteLine("*                        Runoff Volume  Runoff Flux    Erosion Mass   Erosion Flux   Infiltration");
  f.WriteLine("* Time                   (mm/h)         (mg as/m2/h)   (kg/h)         (mg as/m2/h)   (mm/h)      ");

  // The hourly lines follow as they stand (they end in a digit: nothing to
  // trim), copied by the system; nothing is written to the file after them.
  scratch_.Close();
  // Both files are closed before the append, so everything written through them is on the disk
  // when the scratch contents are copied onto the end of the loadings file.
  f.Close();
  if (const auto failed = mu::AppendFileContents(scratchName_, f.Path())) {
    // A read failure names the scratch file; any other failure is a write failure of the loadings
    // file.
    if (failed->Reading) mu::FailInFile(scratchName_.string(), kRoutine, "Cannot read file " + scratchName_.string());
    mu::FailWriteOf(f.Path(), failed->Err);
  }
  mu::DeleteFile(scratchName_);
}

void PrzmConversion::Task5() {
  // The reader's scratch files go first, then the loadings file is written, and the event ranking
  // runs last.
  run_.Reader().DeleteScratchFiles();
  WriteP2qFile();
  events_->Task5();
}

}  // namespace post
