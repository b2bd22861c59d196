// Run options of the fate model: the run-wide switches that several modules
// read. Each is an option record of the input file (value word first, then
// the record name), read by its function on the first call and kept; every
// record is required.
//
// OptHyd and OptTem resolve their Automatic choice once, on their first call:
// an existing <RunId>.hyd / <RunId>.tem in the run's current folder gives
// OffLine, a missing one OnLine. An input without compounds turns OptHyd into
// Only (hydrology without the chemistry).
#pragma once

#include <optional>
#include <string>

namespace mu {
class KeywordFile;
class RunEnv;
}  // namespace mu

namespace fate {

// Word positions of the options (1-based, as in the option lists).
enum : int {
  kOnLine = 1,
  kOffLine = 2,
  kStationary = 3,
  kOnly = 4,
  kAutomatic = 5,
};
enum : int { kDaily = 1, kHourly = 2 };
enum : int { kTimStpInput = 1, kTimStpCalc = 2 };

class Options {
 public:
  Options(mu::KeywordFile& input, mu::RunEnv& env) : input_(&input), env_(&env) {}

  // "OnLine OffLine Stationary Only Automatic": 1..4 (Automatic resolved).
  // Asked many times per step: read once, then kept.
  int OptHyd() { return optHyd_ ? *optHyd_ : ReadOptHyd(); }
  int OptTem() { return optTem_ ? *optTem_ : ReadOptTem(); }
  // "Daily Hourly": 1 or 2.
  int OptInp() { return optInp_ ? *optInp_ : ReadOptInp(); }
  // "Input Calc": 1 or 2.
  int OptTimStp();
  // "Yes No": true for Yes.
  bool OptDelOutFiles();
  bool ExposureReport();
  bool PercentileReport();
  // Also writes "* Option PrintCumulatives was set to true/false" to the
  // time-series file on the first call.
  bool PrintCumulatives();

 private:
  int ReadOptHyd();
  int ReadOptTem();
  int ReadOptInp();
  bool YesNo(std::optional<bool>& kept, const char* name);
  int ResolveAutomatic(const char* extension, const char* fileLabel, const char* availLabel,
                       const char* skippedText, const char* againText);
  void Log(const std::string& line);

  mu::KeywordFile* input_;
  mu::RunEnv* env_;
  std::optional<int> optHyd_, optTem_, optInp_, optTimStp_;
  std::optional<bool> optDelOutFiles_, exposureReport_, percentileReport_, printCumulatives_;
};

}  // namespace fate
