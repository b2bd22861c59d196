// The run of the fate model dreska_focus_311: the composition of one run.
//
// A FateRun is the run context (RunContext, fate/core/run_context.h) that
// makes, owns and drives every module (sediment, hydrology, weather, water
// temperature, loadings, substance, outputs), with the start-up, the
// substance-loop dispatcher and the profile snapshots. It runs the program:
// start-up, the hydrology, temperature and substance loops, the end. Nothing
// is global, so two runs can live in one process.
//
//   fate::FateRun run({"dreska_focus_311", "ditch"});
//   int status = run.Run();   // the whole program; 0 after a normal end
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fate/core/run_context.h"
#include "fate/core/task.h"
#include "lib/run_env.h"

namespace fate {

class StartUp;
class Profiles;
class SubstanceDispatcher;

class FateRun : public RunContext {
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

  // Closes the hydrology file that the hydrology loop wrote and gives it
  // its name <RunId>.hyd, stamped with the inputs it was computed from.
  void PublishHydFile();

  // Creates the options, the clock and the water-module time once the input
  // file is open (called by StartRun).
  void CreateRunState();

  // --- the composition's own parts ---
  StartUp& Start() { return *start_; }
  Profiles& Prf() { return *profiles_; }
  SubstanceDispatcher& Dsp() { return *dispatcher_; }

  // StartRun made <RunId>.out and <RunId>.sum, and computes <RunId>.hyd /
  // <RunId>.tem, in this run.
  bool out_created_ = false, hyd_created_ = false, tem_created_ = false;

 private:
  void LoopStep();           // SetDelTim from OptInp
  void NameSolverRecords(mu::ErrorRecord& record);
  void CheckRecordsAhead();
  void HydrologyLoop();
  void TemperatureLoop();
  void SubstanceLoop();
  bool PrintTimeReached();   // GetTim equals GetTimPrn (within 1e-9)
  void CheckPrintSchedule(); // the print times meet the loop times
  void RemovePartialOutput();

  std::unique_ptr<StartUp> start_;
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
