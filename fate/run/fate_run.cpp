#include "fate/run/fate_run.h"

#include <cmath>

#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/core/compounds.h"
#include "fate/core/input_stamp.h"
#include "fate/core/input_structure.h"
#include "fate/core/options.h"
#include "fate/core/time_series.h"
#include "fate/core/warnings.h"
#include "fate/core/water_body.h"
#include "fate/core/water_time.h"
#include "fate/loadings/loadings_module.h"
#include "fate/output/output_module.h"
#include "fate/run/profiles.h"
#include "fate/run/start_up.h"
#include "fate/run/substance_dispatcher.h"
#include "fate/substance/substance_inputs.h"
#include "fate/substance/substance_module.h"
#include "fate/watersystem/hydrology_module.h"
#include "fate/watersystem/meteo_module.h"
#include "fate/watersystem/sediment_module.h"
#include "fate/watersystem/temperature_module.h"
#include "fate/watersystem/water_temperature.h"
#include "lib/error.h"
#include "lib/files.h"
#include "lib/format.h"
#include "lib/numeric.h"
#include "lib/stop_signal.h"

namespace fate {

FateRun::FateRun(std::vector<std::string> args, mu::RunEnvIO io)
    : RunContext(std::move(args), io),
      start_(std::make_unique<StartUp>(*this)),
      profiles_(std::make_unique<Profiles>(*this)),
      dispatcher_(std::make_unique<SubstanceDispatcher>(*this)) {
  // Each module is reachable through the context from the moment it is made,
  // so that a module made later may hold on to one made before it.
  sediment_ = std::make_unique<SedimentModule>(*this);
  modules_.Sediment = sediment_.get();
  hydrology_ = std::make_unique<HydrologyModule>(*this);
  modules_.Hydrology = hydrology_.get();
  meteo_ = std::make_unique<MeteoModule>(*this);
  modules_.Meteo = meteo_.get();
  temperature_ = std::make_unique<TemperatureModule>(*this);
  modules_.Temperature = temperature_.get();
  loadings_ = std::make_unique<LoadingsModule>(*this);
  modules_.Loadings = loadings_.get();
  substance_ = std::make_unique<SubstanceModule>(*this);
  modules_.Substance = substance_.get();
  outputs_ = std::make_unique<OutputModule>(*this);
  modules_.Outputs = outputs_.get();
}

FateRun::~FateRun() = default;

void FateRun::CreateRunState() {
  auto& in = env_.Input();
  options_ = std::make_unique<Options>(in, env_);
  clock_ = std::make_unique<Clock>(in);
  water_time_ = std::make_unique<WaterTime>(
      *options_, *clock_,
      [this](int& NumStp, double& DelTimDrq) { substance_->CalcTimStpCal(NumStp, DelTimDrq); });
}

int FateRun::Run() {
  bool complete = false;
  const int status = env_.Run([this, &complete](mu::RunEnv&) {
    try {
      MainProgram();
      // Everything the run wrote is complete on the disk before its end is
      // reported (and the success marker written): the last flush and the
      // close of each file are checked.
      if (options_) DeleteOutputFiles(env_, *options_);
      sum_.Close();
      hyd_.Close();
      tem_.Close();
      env_.OutFile().Close();
      // A run stopped from outside during its last steps has no results.
      mu::ThrowIfStopped();
    } catch (const mu::ModelError&) {
      // Nothing this run wrote may pass for a result.
      RemovePartialOutput();
      throw;
    }
    complete = true;
  });
  // The end itself failed (the log, or the success marker, could not be
  // written): the results of the run are not to be trusted either.
  if (status != 0 && complete) RemovePartialOutput();
  return status;
}

void FateRun::RemovePartialOutput() {
  if (options_) DeleteOutputFiles(env_, *options_);
  env_.OutFile().CloseUnchecked();
  sum_.CloseUnchecked();
  if (out_created_) {
    mu::DeleteFile(env_.RunFile(".out"));
    mu::DeleteFile(env_.RunFile(".sum"));
  }
  // The hydrology and temperature files count only when this run made them.
  hyd_.CloseUnchecked();
  tem_.CloseUnchecked();
  if (hyd_created_) mu::DeleteFile(env_.RunFile(".hyd"));
  if (tem_created_) mu::DeleteFile(env_.RunFile(".tem"));
}

bool FateRun::PrintTimeReached() {
  return mu::FloatEQ(clock_->GetTim(), clock_->GetTimPrn(), Tolerance());
}

void FateRun::LoopStep() {
  clock_->SetDelTim(options_->OptInp() == kDaily ? 1.0 : 1.0 / 24.0);
}

// The loops print only at print times that are loop times. A schedule whose
// print times are never met would end as a success with nothing written. The
// loop that gives the run's results decides: the substance loop when it runs,
// else the temperature loop (hourly steps), else the hydrology loop.
void FateRun::CheckPrintSchedule() {
  const int optHyd = options_->OptHyd();
  const int optTem = options_->OptTem();
  const bool substanceLoop = optHyd != kOnly && optTem != kOnly;
  const bool temperatureLoop = optHyd != kOnly && (optTem == kOnLine || optTem == kOnly);
  const double step = (!substanceLoop && temperatureLoop) ? 1.0 / 24.0 : clock_->GetDelTim();
  const double interval = clock_->GetDelTimPrn();
  const double ratio = interval / step;
  if (std::fabs(ratio - std::round(ratio)) > 1e-6 || std::round(ratio) < 1.0)
    mu::Fail("MainProgram", "The print times never meet the times of the simulation loop",
             "The print interval of OptDelTimPrn is " + mu::Fmt("(g12.5)", {interval}) +
                 " d and the loop step " + mu::Fmt("(g12.5)", {step}) + " d",
             "Choose a print interval that is a whole number of loop steps");
  if (clock_->GetTimPrn() > clock_->GetTimEnd() + Tolerance())
    mu::Fail("MainProgram", "The first print time lies after the end of the simulation",
             "First print time " + std::string(DayToDateStr(clock_->GetTimPrn()).View()) +
                 ", end of the simulation " +
                 std::string(DayToDateStr(clock_->GetTimEnd()).View()),
             "Choose a shorter print interval (OptDelTimPrn) or a later TimEnd");
}

void FateRun::MainProgram() {
  auto& start = *start_;
  start.SetDefaults();
  start.StartRun();
  LoopStep();
  CheckPrintSchedule();
  start.ProgressMessage(Task::Initialise);
  sediment_->GetSedimentProfile();
  hydrology_->Hydrology(Task::Initialise);

  const int optHyd = options_->OptHyd();
  const int optTem = options_->OptTem();
  // The temperature and substance loops read the weather file; the hydrology
  // loop (outside the China edition) does not, but runs the whole period
  // before them. A weather file that does not cover the period stops the run
  // now, not after the hydrology is computed.
  if (optHyd == kOnLine && !ContainsChina()) meteo_->CheckPeriodAhead();
  CheckRecordsAhead();
  if (optHyd == kOnLine || optHyd == kOnly) HydrologyLoop();
  loadings_->CloseHydCouplingFiles();
  if (optHyd != kOnly && (optTem == kOnLine || optTem == kOnly)) TemperatureLoop();
  if (optHyd != kOnly && optTem != kOnly) {
    try {
      SubstanceLoop();
    } catch (mu::ModelError& e) {
      NameSolverRecords(e.Record());
      throw;
    }
  }
  // A misspelt print_ record selected nothing: the run's outputs lack what
  // was asked for.
  CheckPrintRecords(Input());

  start.ConsoleMessages(Task::Terminate);
}

// A scheme that cannot keep the concentrations positive names the records
// that decide it: the time step, or the segments and the dispersion.
void FateRun::NameSolverRecords(mu::ErrorRecord& r) {
  const mu::KeywordFile& in = Input();
  std::string records;
  if (r.RoutineName == "SedMatrixElements") {
    records = in.WhereRecord("TimStpSed");
  } else if (r.RoutineName == "MatrixElements") {
    records = r.Message3.find("Time step") != std::string::npos
                  ? in.WhereRecord("TimStpWat")
                  : in.WhereRecord("WaterBody") + "; " + in.WhereRecord("CofDisPhsInp");
  } else {
    return;
  }
  if (r.FileName.empty()) r.FileName = in.FileName().string();
  r.Message3 += " (" + records + ")";
}

// What the loops will read is checked before the first of them starts, without
// echo (the readers echo it when they read it, in the order of the loops): a
// misspelt print_ name, option or substance record ends the run in its first
// second rather than after years of hydrology and temperature.
void FateRun::CheckRecordsAhead() {
  CheckPrintRecords(Input(), /*ahead=*/true);
  const int optHyd = options_->OptHyd();
  const int optTem = options_->OptTem();
  mu::KeywordFile quiet = Input();
  quiet.SetLog(nullptr);
  // The inputs of the heat balance, read when the temperature loop starts.
  if (optHyd != kOnly && (optTem == kOnLine || optTem == kOnly) &&
      quiet.RdOption("OptMetInp", kMetInpOptions) != kMetMonthly) {
    for (const TemperatureInputRange& r : {kTemWatIniRange, kFacCldC1Range, kFacCldC2Range})
      ReadTemperatureInput(quiet, r);
  }
  if (optHyd == kOnly || optTem == kOnly) return;
  const bool percentiles = quiet.RdOption("PercentileReport", "Yes No") == 1;
  quiet.RdOption("ExposureReport", "Yes No");
  quiet.RdOption("PrintCumulatives", "Yes No");
  if (percentiles) quiet.RdFloat("TargetPercentile", "(%)", 0.0, 100.0);
  std::vector<std::string> names;
  for (const CompoundLine& line : ReadCompoundLines(quiet)) names.push_back(line.Name);
  CheckSubstanceRecords(quiet, names);
}

void FateRun::HydrologyLoop() {
  auto& clk = *clock_;
  auto& hyd = *hydrology_;
  auto& met = *meteo_;
  const bool china = ContainsChina();
  const bool only = options_->OptHyd() == kOnly;

  hyd.WriteHydRecord();
  if (china) met.Meteo(Task::Initialise);
  do {
    mu::ThrowIfStopped();
    if (china) {
      if (mu::FloatEQ(clk.GetTim(), met.TimMetNxt(), Tolerance())) met.Meteo(Task::Step);
      dispatcher_->CopyFlvLiqPrcToSegments();
      dispatcher_->CopyFlvLiqEvpToSegments();
    }
    hyd.Hydrology(Task::Step);
    if (only) outputs_->Balance(BalanceTask::Volume);
    // The weather printed at the print times of this loop is the mean over
    // the print interval, so the weather read here is integrated here too.
    if (china) met.CumMeteo();
    clk.AdvanceClock();
    if (PrintTimeReached()) {
      if (!options_->OptDelOutFiles()) {
        hyd.Hydrology(Task::Output);
        if (china) met.Meteo(Task::Output);
      }
      clk.AdvancePrintTime();
      start_->ProgressMessage(Task::ProgressHyd);
    }
    hyd.WriteHydRecord();
  } while (clk.GetTim() < clk.GetTimEnd());
  PublishHydFile();
}

void FateRun::PublishHydFile() {
  hyd_.Close();
  PublishStamped(hyd_.Path(), env_.RunFile(".hyd"), env_.ScratchFile("hyd.stamp.tmp"),
                 StampOfRun(Input(), env_.WorkDir(), Digests()));
}

void FateRun::TemperatureLoop() {
  auto& clk = *clock_;
  auto& hyd = *hydrology_;
  auto& met = *meteo_;
  auto& tem = *temperature_;

  clk.ResetClock();
  clk.ResetPrintTime();
  water_time_->ResetTimWat();
  clk.SetDelTim(1.0 / 24.0);
  if (ContainsChina()) {
    met.Meteo(Task::Reinitialise);
  } else {
    met.Meteo(Task::Initialise);
  }
  // The hydrology is read here for the depths of the heat balance. Its time
  // integrals are not taken: this loop prints no hydrology, and the
  // substance loop starts them afresh.
  hyd.Hydrology(Task::Update);
  tem.WaterTemperature(Task::Initialise);
  tem.WriteWatTem(Task::Initialise);
  do {
    mu::ThrowIfStopped();
    if (mu::FloatEQ(clk.GetTim(), met.TimMetNxt(), Tolerance())) met.Meteo(Task::Step);
    hyd.Hydrology(Task::Update);
    tem.WaterTemperature(Task::Step);
    tem.CumHeaFlx();
    met.CumMeteo();
    clk.AdvanceClock();
    if (PrintTimeReached()) {
      if (!options_->OptDelOutFiles()) {
        tem.WaterTemperature(Task::Output);
        met.Meteo(Task::Output);
      }
      clk.AdvancePrintTime();
      start_->ProgressMessage(Task::ProgressTem);
    }
    tem.WriteWatTem(Task::Step);
  } while (clk.GetTim() < clk.GetTimEnd());
  tem.WriteWatTem(Task::Terminate);
}

void FateRun::SubstanceLoop() {
  auto& clk = *clock_;
  auto& hyd = *hydrology_;
  auto& met = *meteo_;
  auto& tem = *temperature_;
  auto& dsp = *dispatcher_;
  auto& out = *outputs_;
  auto& sub = *substance_;

  LoopStep();
  clk.ResetClock();
  clk.ResetPrintTime();
  water_time_->ResetTimWat();
  met.Meteo(Task::Reinitialise);
  tem.WaterTemperature(Task::Reinitialise);
  hyd.Hydrology(Task::Reinitialise);
  hyd.CumHydrology();
  hyd.Hydrology(Task::Update);
  dsp.SubstanceProcesses(Task::Initialise);
  for (;;) {
    mu::ThrowIfStopped();
    if (mu::FloatEQ(clk.GetTim(), met.TimMetNxt(), Tolerance())) met.Meteo(Task::Step);
    if (mu::FloatEQ(clk.GetTim(), tem.TimTemNxt(), Tolerance())) tem.WaterTemperature(Task::Update);
    hyd.Hydrology(Task::Update);
    dsp.SubstanceProcesses(Task::Step);
    if (IsFOCUS()) {
      out.MonitorPECsw(MonitorTask::StepEnd);
      out.MonitorPECsed(MonitorTask::StepEnd);
    }
    hyd.CumHydrology();
    sub.CalcAmaLatEnt();
    met.CumMeteo();
    clk.AdvanceClock();
    if (PrintTimeReached()) {
      if (!options_->OptDelOutFiles()) {
        hyd.Hydrology(Task::Output);
        dsp.SubstanceProcesses(Task::Output);
        met.Meteo(Task::Output);
      }
      clk.AdvancePrintTime();
      start_->ProgressMessage(Task::ProgressSub);
    }
    if (loadings_->FlgPrnProfiles && !options_->OptDelOutFiles())
      dsp.SubstanceProcesses(Task::Profiles);
    if (!(clk.GetTim() < clk.GetTimEnd()) || out.StopSimulation()) break;
  }
  dsp.SubstanceProcesses(Task::Terminate);
}

}  // namespace fate
