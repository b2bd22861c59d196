// The conversion of PRZM's daily values into the fate model's hourly
// loadings file <RunId>.p2q.
//
// At the start it reads, through PRZM's run file, the weather file name
// ("METEOROLOGY" line) and PRZM's input file ("PRZM INPUT" line), and from
// the latter the crop ("Crop:"), the scenario ("Soil Series:"), the substance
// and the applications of the period ("Chemical Input Data:": one line
// skipped, the substance line, then fixed-column application records: day in
// columns 1-4, month 5-6, year in the century 7-8, kg.ha-1 in 19-24 with four
// implied decimals; a record whose date reads but whose mass does not is an
// error). Applications are taken at 09:00 of their day.
//
// Every day the runoff, erosion and substance fluxes are spread evenly over
// the first Nrh hours of the day, Nrh = nint(precipitation / PrecRepInt)
// limited to 1 ... 24 (12 when runoff exceeds precipitation); the month's
// mean infiltration is spread over all 24 hours. The 24 hourly lines go to
// the scratch file "p2q.tmp" in the working folder and, at the end, after
// the header with the applications, into the loadings file.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "lib/files.h"
#include "lib/table.h"

namespace post {

class PrzmVado;
class RunoffEvents;

class PrzmConversion {
 public:
  explicit PrzmConversion(PrzmVado& run);
  ~PrzmConversion();

  // Task 1 before the daily loop, task 2 for the current day, task 5 after
  // the loop (loadings file, then the event ranking and summary file).
  void Task1();
  void Task2();
  void Task5();

  // Runoff hours of the current day (0 on a day without runoff).
  int Nrh() const { return nrh_; }
  // Hourly values of the last day with runoff: runoff (mm.h-1), runoff
  // substance flux (mg.m-2.h-1), eroded mass (kg.h-1), erosion substance
  // flux (mg.m-2.h-1).
  double RunoffHourly() const { return runoffH_; }
  double FlmRunoffHourly() const { return flmRunoffH_; }
  double ErosionHourly() const { return erosionH_; }
  double FlmErosionHourly() const { return flmErosionH_; }
  // Infiltration of the current day (mm.h-1).
  double InfiltrationHourly() const { return infiltrationH_; }

  const RunoffEvents& Events() const { return *events_; }
  const mu::Table& ApplicationTable() const { return applications_; }
  const std::string& Crop() const { return crop_; }
  const std::string& Scenario() const { return scenario_; }
  const std::string& Substance() const { return substance_; }

 private:
  void ReadPrzmInput();
  void WriteP2qFile();

  PrzmVado& run_;
  std::unique_ptr<RunoffEvents> events_;
  std::string meteoName_, chemName_;
  std::string crop_, scenario_, substance_;
  mu::Table applications_;
  std::filesystem::path scratchName_;
  mu::TextFile scratch_;
  std::string line_;
  std::string wetLine_, dryLine_;  // the line of a wet and of a dry hour, at hour 00
  int nrh_ = 0;
  double runoffH_ = 0.0, flmRunoffH_ = 0.0, erosionH_ = 0.0, flmErosionH_ = 0.0, infiltrationH_ = 0.0;
};

// The number of runoff hours of a day with runoff volume runoff and
// precipitation prec (mm.d-1): 0 without runoff, otherwise
// nint(prec / precRepInt) limited to 24, 12 when runoff exceeds prec, and at
// least 1.
int RunoffHours(double runoff, double prec, double precRepInt);

// Reads the applied mass of columns 19-24 of an application record as the
// runoff model does, with four implied decimals (mu::ReadImpliedDecimalField):
// digits without a decimal point are ten-thousandths, and so is the mantissa
// of a number with an exponent but no point; a point is taken as written, a
// blank field is 0. False when the field is not a number.
bool ReadImpliedDecimals(std::string_view field, double& value);

}  // namespace post
