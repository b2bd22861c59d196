// The reader of PRZM's daily time series (the ZTS file named on the "TIME
// SERIES" line of PRZM's run file).
//
// A ZTS file has three header lines, then one line per day: 12 words (two
// unused, year, month, day, six values, one unused) or 13 words (the year
// written as two numbers: the first widened by 1000 when it is 9 or less,
// then by 100 when it is 99 or less, plus the second). The values are:
// 1 runoff volume (mm.d-1), 2 eroded soil (kg.d-1), 3 precipitation
// (mm.d-1), 4 infiltration (mm.d-1), 5 substance flux in runoff and
// 6 substance flux with eroded soil (mg.m-2.d-1).
//
// At the start the days of the period are copied into the daily scratch file
// "zts_day.tmp" (values 1, 2, 3, 5, 6 in e15.4) and the monthly means of
// value 4 into "zts_month.tmp" (f14.4), both in the current folder; each day
// then takes its values back from them, so the conversion works with values
// rounded to four significant digits (the infiltration to four decimals).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace post {

class PrzmVado;

// A daily quantity: its value and whether the output file shows it.
struct ZtsQuantity {
  double Value = 0.0;
  bool Initialised = false;
  bool Print = false;
  bool PrintChecked = false;
  void Set(double v) {
    if (!Initialised) {
      Initialised = true;
      Print = false;
      PrintChecked = false;
    }
    Value = v;
  }
};

class ZtsReader {
 public:
  explicit ZtsReader(PrzmVado& run) : run_(run) {}

  // Task 1: finds the ZTS file, checks that it covers the period and writes
  // the two scratch files. Task 2: makes the next day's values current.
  void Task1();
  void Task2();

  // The time (DateKey) from which the next daily read is due.
  double GetZtsNextRead() const { return nextRead_; }
  void SetZtsNextRead(double time) { nextRead_ = time; }

  double GetZtsFlvRunOff() const { return flvRunOff_.Value; }
  double GetZtsMasErs() const { return masErs_.Value; }
  double GetZtsFlvPrc() const { return flvPrc_.Value; }
  double GetZtsFlvInf() const { return flvInf_.Value; }
  double GetZtsFlmRunOff() const { return flmRunOff_.Value; }
  double GetZtsFlmErs() const { return flmErs_.Value; }
  void SetZtsFlvRunOff(double v) { flvRunOff_.Set(v); }
  void SetZtsMasErs(double v) { masErs_.Set(v); }
  void SetZtsFlvPrc(double v) { flvPrc_.Set(v); }
  void SetZtsFlvInf(double v) { flvInf_.Set(v); }
  void SetZtsFlmRunOff(double v) { flmRunOff_.Set(v); }
  void SetZtsFlmErs(double v) { flmErs_.Set(v); }

  // Writes the current values of the quantities that the input file asks
  // for ("print_<Name> Yes") to the output file.
  void PrintZtsVariables();
  void PrintZtsFlvRunOff() { Print(flvRunOff_, "FlvRunOff", "(mm.d-1)"); }
  void PrintZtsFlmRunOff() { Print(flmRunOff_, "FlmRunOff", "(mg as.m-1.h-1)"); }
  void PrintZtsMasErs() { Print(masErs_, "MasErs", "(mm.d-1)"); }
  void PrintZtsFlmErs() { Print(flmErs_, "FlmErs", "(mg as.m-1.h-1)"); }
  void PrintZtsFlvPrc() { Print(flvPrc_, "FlvPrc", "(mm.d-1)"); }
  void PrintZtsFlvInf() { Print(flvInf_, "FlvInf", "(mm.d-1)"); }

  // Closes the two scratch files and deletes them.
  void DeleteScratchFiles();

  const std::filesystem::path& ZtsFile() const { return ztsFile_; }

 private:
  void Print(ZtsQuantity& q, std::string_view name, std::string_view unit);

  PrzmVado& run_;
  std::filesystem::path ztsFile_;
  std::filesystem::path dayFile_, monthFile_;
  std::ifstream day_, month_;
  double nextRead_ = 0.0;
  ZtsQuantity flvRunOff_, masErs_, flvPrc_, flvInf_, flmRunOff_, flmErs_;
};

// The lines of a text file (trailing carriage returns removed); a file that
// cannot be opened is the error "Cannot find file <name> with status old" of
// the routine.
std::vector<std::string> ReadLinesOld(const std::filesystem::path& file, const char* routine);
// The words of a line (blanks and tabs separate).
std::vector<std::string_view> LineWords(std::string_view line);
// The same into words (emptied first), for a reader that splits many lines.
void LineWords(std::string_view line, std::vector<std::string_view>& words);
// The file named by the last word of the first line that contains key, or
// an empty path when no line does. A relative name is taken from the
// current folder.
std::filesystem::path NamedFile(const std::vector<std::string>& lines, std::string_view key,
                                const std::filesystem::path& currentDir, std::string* name = nullptr);

}  // namespace post
