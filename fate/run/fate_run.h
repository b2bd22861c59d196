// The run context of one run of the fate model dreska_focus_311.
//
// A FateRun owns everything of one run: the library's run context (profile,
// run identifier, files, console, keyword input), the run settings and the
// edition, the options, the clock, the water-module time, the dimensions, the
// time-series writers and one object per module (water body, compounds,
// sediment, hydrology, weather, water temperature, loadings, substance,
// outputs). Modules reach each other only through this object and the
// accessors named after the quantities, e.g. run.Hyd().DepWat(i). Nothing is
// global, so two runs can live in one process.
//
//   fate::FateRun run({"dreska_focus_311", "ditch"});
//   int status = run.Run();   // the whole program; 0 after a normal end
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fate/core/containers.h"
#include "fate/core/task.h"
#include "lib/run_env.h"

namespace fate {

class Clock;
class Options;
class WaterTime;
class Warnings;
class StartUp;
struct RunSettings;
class WaterBody;
class CompoundList;
class TimeSeries;
class Profiles;
class SubstanceDispatcher;
class HydrologyModule;
class MeteoModule;
class TemperatureModule;
class SedimentModule;
class LoadingsModule;
class SubstanceModule;
class OutputModule;

class FateRun {
 public:
  // args: the command line (args[0] the program, args[1] the input file).
  explicit FateRun(std::vector<std::string> args, mu::RunEnvIO io = mu::RunEnvIO::Standard());
  ~FateRun();
  FateRun(const FateRun&) = delete;
  FateRun& operator=(const FateRun&) = delete;

  // The whole program: MainProgram, then the normal end with the success
  // marker; an input error ends with the error file and a non-zero status.
  // Returns the process exit status.
  int Run();

  // Start-up, the hydrology, temperature and substance loops, the end
  // message. Throws mu::ModelError on bad input (Run reports it).
  void MainProgram();

  // Creates the options, the clock and the water-module time once the input
  // file is open (called by StartRun).
  void CreateRunState();

  // --- library run context and files ---
  mu::RunEnv& Env() { return env_; }
  mu::KeywordFile& Input() { return env_.Input(); }
  mu::TextFile& OutFile() { return env_.OutFile(); }  // <RunId>.out, unit 21
  mu::TextFile& LogFile() { return env_.LogFile(); }  // <RunId>.log, unit 22
  mu::TextFile& SumFile() { return sum_; }            // <RunId>.sum, unit 23
  mu::TextFile& HydFile() { return hyd_; }            // <RunId>.hyd, unit 25
  mu::TextFile& TemFile() { return tem_; }            // <RunId>.tem, unit 26
  // One line to the log or the time-series file.
  void Log(std::string_view line);
  void Out(std::string_view line);
  void LogDashes();  // a line of 80 "-"
  const std::string& RunId();

  // --- run settings ---
  RunSettings& Settings() { return *settings_; }
  StartUp& Start() { return *start_; }
  // The edition word (FOCUS, China, NL, KIV or CallingProgram's own value).
  const std::string& Edition() const;
  // Edition tests: the whole text, trailing blanks ignored.
  bool IsFOCUS() const { return EditionIs("FOCUS"); }
  bool IsNL() const { return EditionIs("NL"); }
  bool IsKIV() const { return EditionIs("KIV"); }
  bool IsNLorKIV() const { return IsNL() || IsKIV(); }
  // The loops test China by containment of the word anywhere in the text.
  bool ContainsChina() const;
  bool EditionIs(std::string_view word) const;

  // --- shared state of the run ---
  Dimensions& Dims() { return dims_; }
  Clock& Clk() { return *clock_; }
  Options& Opt() { return *options_; }
  WaterTime& TimWat() { return *water_time_; }
  Warnings& Warn() { return *warnings_; }
  double Tolerance() const { return 1e-9; }

  // --- modules ---
  WaterBody& Wbd() { return *water_body_; }
  CompoundList& Cmp() { return *compounds_; }
  TimeSeries& Tsr() { return *time_series_; }
  Profiles& Prf() { return *profiles_; }
  SubstanceDispatcher& Dsp() { return *dispatcher_; }
  HydrologyModule& Hyd() { return *hydrology_; }
  MeteoModule& Met() { return *meteo_; }
  TemperatureModule& Tem() { return *temperature_; }
  SedimentModule& Sed() { return *sediment_; }
  LoadingsModule& Loa() { return *loadings_; }
  SubstanceModule& Sub() { return *substance_; }
  OutputModule& Outp() { return *outputs_; }

 private:
  void LoopStep();           // SetDelTim from OptInp
  void CheckRecordsAhead();
  void HydrologyLoop();
  void TemperatureLoop();
  void SubstanceLoop();
  bool PrintTimeReached();   // GetTim equals GetTimPrn (within 1e-9)
  void CheckPrintSchedule(); // the print times meet the loop times
  void RemovePartialOutput();
  void StampComputedFile(const char* extension);

  mu::RunEnv env_;
  Dimensions dims_;
  mu::TextFile sum_, hyd_, tem_;

 public:
  // StartRun made <RunId>.hyd / <RunId>.tem in this run.
  bool hyd_created_ = false, tem_created_ = false;

 private:
  std::unique_ptr<RunSettings> settings_;
  std::unique_ptr<StartUp> start_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Options> options_;
  std::unique_ptr<WaterTime> water_time_;
  std::unique_ptr<Warnings> warnings_;
  std::unique_ptr<WaterBody> water_body_;
  std::unique_ptr<CompoundList> compounds_;
  std::unique_ptr<TimeSeries> time_series_;
  std::unique_ptr<Profiles> profiles_;
  std::unique_ptr<SubstanceDispatcher> dispatcher_;
  std::unique_ptr<SedimentModule> sediment_;
  std::unique_ptr<HydrologyModule> hydrology_;
  std::unique_ptr<MeteoModule> meteo_;
  std::unique_ptr<TemperatureModule> temperature_;
  std::unique_ptr<LoadingsModule> loadings_;
  std::unique_ptr<SubstanceModule> substance_;
  std::unique_ptr<OutputModule> outputs_;
};

}  // namespace fate
