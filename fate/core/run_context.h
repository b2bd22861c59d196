// The run context that the modules of one run of the fate model share.
//
// A RunContext holds the library's run context (profile, run identifier,
// files, console, keyword input), the run settings and the edition, the
// options, the clock, the water-module time, the dimensions, the warnings,
// the base objects of the run (water body, compounds, time-series writer) and
// the way to every module (sediment, hydrology, weather, water temperature,
// loadings, substance, outputs). Modules reach each other only through this
// object and the accessors named after the quantities, e.g.
// run.Hyd().DepWat(i). The modules themselves are made, owned and driven by
// the run's composition above them (FateRun, fate/run/fate_run.h); here they
// are only named. Nothing is global, so two runs can live in one process.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fate/core/containers.h"
#include "fate/core/input_stamp.h"
#include "lib/run_env.h"

namespace fate {

class Clock;
class Options;
class WaterTime;
class Warnings;
class WaterBody;
class CompoundList;
class TimeSeries;
class HydrologyModule;
class MeteoModule;
class TemperatureModule;
class SedimentModule;
class LoadingsModule;
class SubstanceModule;
class OutputModule;

// The run settings: defaults, completed by the start-up of the run.
struct RunSettings {
  std::string CreationDate;
  std::string ModelVersion;
  std::string CallingProgramVersion;  // without leading blanks
  std::string CallingProgram;         // after the edition mapping: the edition word (SetEdition)
  std::string InputExtension, SummaryExtension, LogExtension, HydrologyExtension,
      TemperatureExtension, OutputExtension, ErrorExtension;
  int StartSeconds = 0;               // wall-clock seconds at the end of StartRun
  int TodayDay = 0, TodayMonth = 0, TodayYear = 0;
};

class RunContext {
 public:
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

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
  // The edition word (FOCUS, China, NL, KIV or CallingProgram's own value).
  const std::string& Edition() const;
  // Sets the edition word (CallingProgram) and the edition tests below,
  // which the steps ask many times.
  void SetEdition(std::string word);
  // Edition tests: the whole text, trailing blanks ignored.
  bool IsFOCUS() const { return edition_ == EditionKind::FOCUS; }
  bool IsNL() const { return edition_ == EditionKind::NL; }
  bool IsKIV() const { return edition_ == EditionKind::KIV; }
  bool IsNLorKIV() const { return IsNL() || IsKIV(); }
  // The loops test China by containment of the word anywhere in the text.
  bool ContainsChina() const { return contains_china_; }
  bool EditionIs(std::string_view word) const;

  // --- shared state of the run ---
  Dimensions& Dims() { return dims_; }
  Clock& Clk() { return *clock_; }
  Options& Opt() { return *options_; }
  WaterTime& TimWat() { return *water_time_; }
  Warnings& Warn() { return *warnings_; }
  double Tolerance() const { return 1e-9; }
  // The digests of the inputs that the run's computed files are stamped with.
  InputDigests& Digests() { return digests_; }

  // --- base objects of the run ---
  WaterBody& Wbd() { return *water_body_; }
  CompoundList& Cmp() { return *compounds_; }
  TimeSeries& Tsr() { return *time_series_; }

  // --- modules (made by the run's composition) ---
  HydrologyModule& Hyd() { return *modules_.Hydrology; }
  MeteoModule& Met() { return *modules_.Meteo; }
  TemperatureModule& Tem() { return *modules_.Temperature; }
  SedimentModule& Sed() { return *modules_.Sediment; }
  LoadingsModule& Loa() { return *modules_.Loadings; }
  SubstanceModule& Sub() { return *modules_.Substance; }
  OutputModule& Outp() { return *modules_.Outputs; }

 protected:
  // args: the command line (args[0] the program, args[1] the input file).
  RunContext(std::vector<std::string> args, mu::RunEnvIO io);
  ~RunContext();

  // The modules of the run, set by the composition that owns them.
  struct Modules {
    SedimentModule* Sediment = nullptr;
    HydrologyModule* Hydrology = nullptr;
    MeteoModule* Meteo = nullptr;
    TemperatureModule* Temperature = nullptr;
    LoadingsModule* Loadings = nullptr;
    SubstanceModule* Substance = nullptr;
    OutputModule* Outputs = nullptr;
  };

  mu::RunEnv env_;
  Dimensions dims_;
  mu::TextFile sum_, hyd_, tem_;
  std::unique_ptr<RunSettings> settings_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Options> options_;
  std::unique_ptr<WaterTime> water_time_;
  std::unique_ptr<Warnings> warnings_;
  std::unique_ptr<WaterBody> water_body_;
  std::unique_ptr<CompoundList> compounds_;
  std::unique_ptr<TimeSeries> time_series_;
  Modules modules_;
  InputDigests digests_;

 private:
  enum class EditionKind { Other, FOCUS, NL, KIV };
  EditionKind edition_ = EditionKind::Other;
  bool contains_china_ = false;
};

}  // namespace fate
