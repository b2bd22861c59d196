#include "fate/run/start_up.h"

#include <cmath>

#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/core/input_structure.h"
#include "fate/core/input_tables.h"
#include "fate/core/options.h"
#include "fate/core/water_time.h"
#include "fate/output/output_module.h"
#include "fate/run/fate_run.h"
#include "fate/watersystem/hydrology_module.h"
#include "lib/clock_reading.h"
#include "lib/error.h"
#include "lib/files.h"
#include "lib/format.h"
#include "lib/numeric.h"

namespace fate {

namespace {

std::string TrimLeft(std::string s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}
std::string TrimRight(std::string s) {
  const auto e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}
std::string Trim(std::string s) { return TrimRight(TrimLeft(std::move(s))); }

const std::string kDashLine = "* " + std::string(78, '-');

}  // namespace

std::string MapEdition(std::string cp) {
  if (cp.find("FOCUSDRESKA") != std::string::npos) cp = "FOCUS";
  if (cp.find("CHINADRESKA") != std::string::npos) cp = "China";
  if (cp.find("NLDRESKA") != std::string::npos) cp = "NL";
  if (cp.find("KIVDRESKA") != std::string::npos) cp = "KIV";
  return cp;
}

std::vector<std::string> VersionBlock(const std::string& callingProgram,
                                      const std::string& callingProgramVersion,
                                      const std::string& modelVersion) {
  const std::string cp = Trim(callingProgram);
  const std::string cpv = Trim(callingProgramVersion);
  const std::string v = Trim(modelVersion);
  const std::string model = "* DRESKA model version    : " + v;
  if (cp.find('F') != std::string::npos) return {"* " + cp + "  DRESKA version   : " + cpv, model};
  if (cp.find('A') != std::string::npos) return {model + "-A"};
  if (cp.find('C') != std::string::npos) return {"* " + cp + " DRESKA version    : " + cpv, model};
  if (cp.find('N') != std::string::npos) return {"* " + cp + " beta DRESKA version : " + cpv, model};
  return {model + "-R"};
}

std::string RunTimeText(int startSeconds, int endSeconds) {
  const int elapsed = endSeconds >= startSeconds ? endSeconds - startSeconds
                                                 : 86400 - startSeconds + endSeconds;
  const int minutes = elapsed / 60;
  const int seconds = elapsed - 60 * minutes;
  return mu::Fmt("(a,i3,a,i2,a)",
                 {" The run time was ", minutes, " minutes and ", seconds, " seconds"});
}

StartUp::StartUp(FateRun& run) : run_(run) {}

void StartUp::SetDefaults() {
  auto& s = run_.Settings();
  s.CreationDate = "25-Apr-2013";
  s.ModelVersion = "3.3.1";
  s.CallingProgramVersion.clear();
  s.InputExtension = ".drq";
  s.SummaryExtension = ".sum";
  s.LogExtension = ".log";
  s.HydrologyExtension = ".hyd";
  s.TemperatureExtension = ".tem";
  s.OutputExtension = ".out";
  s.ErrorExtension = ".err";
}

void StartUp::Screen(const std::string& text, int row) {
  if (run_.Env().IOMode() == 1) run_.Env().GetConsole().ScreenMessage(text, row);
}

std::vector<std::string> StartUp::HeaderLines(bool summary) const {
  auto& s = run_.Settings();
  std::vector<std::string> lines;
  lines.push_back(kDashLine);
  if (summary) lines.push_back("* DRESKA REPORT: Header");
  lines.push_back("* Results of the surface-water fate model DRESKA");
  for (auto& l : VersionBlock(s.CallingProgram, s.CallingProgramVersion, s.ModelVersion))
    lines.push_back(l);
  lines.push_back("* DRESKA created on       : " + s.CreationDate);
  lines.push_back("* ");
  lines.push_back("* Working directory       : " + Trim(run_.Env().CurrentDir().string()));
  lines.push_back("* Run ID                  : " + Trim(run_.RunId()));
  lines.push_back("* Input file generated on : " +
                  mu::Fmt("(i2.2,a,i2.2,a,i4)",
                          {s.TodayDay, "-", s.TodayMonth, "-", s.TodayYear}));
  lines.push_back(kDashLine);
  lines.push_back("* ");
  return lines;
}

void StartUp::StartRun() {
  auto& env = run_.Env();
  auto& s = run_.Settings();

  const mu::LocalClock today = mu::LocalTimeNow();
  s.TodayDay = today.Day;
  s.TodayMonth = today.Month;
  s.TodayYear = today.Year;

  // The run identifier; every file of the run is in the current folder. The
  // run claims its name there and removes the success marker of an earlier
  // run, which must not stand for this one: a second run of the same name
  // in the folder is refused before it touches a file. A run without a
  // valid name removes the marker all the same.
  try {
    env.RunID();
  } catch (const mu::ProgramStop&) {
    mu::DeleteFileAnyCase(env.CurrentDir(), "dreska.ok");
    throw;
  }
  env.ClaimRun();
  // What a run of this name that was stopped (killed) may have left of its
  // hydrology and temperature files on the way to their names.
  for (const char* name : {"hyd.tmp", "hyd.stamp.tmp", "WatTem.tmp", "tem.stamp.tmp"})
    mu::DeleteFile(env.ScratchFile(name));
  for (const char* ext : {".hyd.stamp.tmp", ".tem.stamp.tmp"}) mu::DeleteFile(env.RunFile(ext));
  if (!env.TryOpenInput(env.RunFile(s.InputExtension))) {
    const std::string input = env.RunID() + s.InputExtension;
    throw mu::ProgramStop({"Cannot open the input file " + input + " in " +
                               env.CurrentDir().string() + " - no error file generated"},
                          "Input file " + input + " not found");
  }

  env.ScanIOMode();
  run_.CreateRunState();

  env.ErrFile().OpenNew(env.RunFile(s.ErrorExtension));
  env.Units().Connect(24, env.ErrFile().Path());
  run_.out_created_ = true;
  env.OutFile().OpenNew(env.RunFile(s.OutputExtension));
  env.Units().Connect(21, env.OutFile().Path());
  env.OpenLogFile(env.RunFile(s.LogExtension));
  // Rows that stand outside their table are found before anything is read.
  CheckInputStructure(env.Input());
  run_.SumFile().OpenNew(env.RunFile(s.SummaryExtension));
  env.Units().Connect(23, run_.SumFile().Path());

  auto& in = run_.Input();
  std::string cp = in.RdString("CallingProgram");
  std::string cpv = in.RdString("CallingProgramVersion");
  if (cp.size() > 250) cp.resize(250);
  if (cpv.size() > 32) cpv.resize(32);
  run_.SetEdition(MapEdition(cp));
  s.CallingProgramVersion = TrimLeft(cpv);

  ConsoleMessages(Task::Initialise);

  for (const auto& l : HeaderLines(false)) run_.Out(l);
  for (const auto& l : HeaderLines(false)) run_.Log(l);
  for (const auto& l : HeaderLines(true)) run_.SumFile().WriteLine(l);

  auto& opt = run_.Opt();
  // The hydrology and temperature files that this run computes are written
  // under temporary names and take their own once complete and stamped
  // (PublishStamped): a run stopped on the way leaves none that a later run
  // could take for complete. A file of an earlier run goes now.
  if (opt.OptHyd() == kOnLine || opt.OptHyd() == kOnly) {
    mu::DeleteFile(env.RunFile(s.HydrologyExtension));
    run_.HydFile().OpenNew(env.ScratchFile("hyd.tmp"));
    run_.hyd_created_ = true;
    env.Units().Connect(25, run_.HydFile().Path());
  }
  if (opt.OptTem() == kOnLine || opt.OptTem() == kOnly) {
    mu::DeleteFile(env.RunFile(s.TemperatureExtension));
    run_.tem_created_ = true;
  }

  run_.Clk().RdTimeSettings();
  s.StartSeconds = mu::WallClockSeconds();
}

void StartUp::ConsoleMessages(Task task) {
  auto& env = run_.Env();
  auto& s = run_.Settings();
  if (task == Task::Initialise) {
    if (env.IOMode() == 1) {
      env.GetConsole().ClearScreen();
      Screen(" " + std::string(60, '*'), 1);
      Screen(" *" + std::string(58, ' ') + "*", 2);
      Screen(" *   DRESKA - fate of pesticides in surface water" + std::string(10, ' ') + "*", 3);
      Screen(" *" + std::string(58, ' ') + "*", 4);
      Screen(" *   Edition " + Trim(s.CallingProgram) + ", version " +
                 Trim(s.CallingProgramVersion),
             5);
      Screen(" *   Model created on " + s.CreationDate, 6);
      Screen(" *" + std::string(58, ' ') + "*", 7);
      Screen(" " + std::string(60, '*'), 8);
    }
    Screen(" Working directory: " + Trim(env.CurrentDir().string()), 18);
  } else if (task == Task::Terminate) {
    Screen(" End of DRESKA", 18);
    const std::string text = RunTimeText(s.StartSeconds, mu::WallClockSeconds());
    Screen(text, 19);
    run_.Log(TrimRight(text));
    if (run_.SumFile().IsOpen()) run_.SumFile().WriteLine(TrimRight(text));
  }
}

void StartUp::ProgressMessage(Task task) {
  auto& env = run_.Env();
  const double t = run_.Clk().GetTim();
  const double tol = run_.Tolerance();
  const double frac = t - std::trunc(t);
  const bool wholeDay = mu::FloatEQ(std::fmod(t, 1.0), 0.0, tol);
  // A remainder just below one hour is a whole hour too (rounding of 1/24).
  const double hourRest = std::fmod(frac, 1.0 / 24.0);
  const bool wholeHour = mu::FloatEQ(hourRest, 0.0, tol) || mu::FloatEQ(hourRest, 1.0 / 24.0, tol);
  if (!wholeDay && !wholeHour) return;
  if (env.IOMode() != 1) return;
  // Plain lines (the output is no terminal) would give a line per simulated
  // day or hour: the loops report there at the start of each month and at
  // the end of the run.
  const bool loopProgress =
      task == Task::ProgressHyd || task == Task::ProgressTem || task == Task::ProgressSub;
  if (loopProgress && !env.GetConsole().ScreenMode()) {
    const bool monthStart = wholeDay && DayToDate(std::round(t)).Day == 1;
    const bool end = t >= run_.Clk().GetTimEnd() - tol;
    if (!monthStart && !end) return;
  }
  const DateText dateText = DayToDateStr(t);
  const std::string date(dateText.Date());
  switch (task) {
    case Task::Initialise:
      Screen(" The run ID is: " + Trim(run_.RunId()), 18);
      Screen("", 19);
      break;
    case Task::ProgressHyd:
      Screen(" Hydrology simulated: " + date, 24);
      break;
    case Task::ProgressTem:
      Screen(" Temperature simulated: " + date, 24);
      break;
    case Task::ProgressSub: {
      const double start = run_.Clk().GetTimStart();
      const double span = run_.Clk().GetTimEnd() - start;
      const double done = span > 0.0 ? 100.0 * (t - start) / span : 100.0;
      const int last = run_.Dims().NumSeg;
      const std::string vel = Trim(NumberToText(run_.Hyd().VelWatFlw(last) * 86400.0));
      const std::string masWat = Trim(NumberToText(run_.Outp().AmaWatLay(1) * 1000.0));
      const std::string masSed = Trim(NumberToText(run_.Outp().AmaSed(1) * 1000.0));
      const std::string step = Trim(NumberToText(run_.TimWat().DelTimDrq())).substr(0, 7);
      Screen(" Mass balance simulated: " + date + " ; " + "    Flow velocity       : " + vel +
                 " m/d",
             24);
      Screen(mu::Fmt("(a,f6.2,a)", {" Done                  :    ", done, " % "}) +
                 ";     Mass in water layer : " + masWat + "  mg",
             25);
      Screen(" Calculation time step : " + mu::Fmt("(a10)", {step}) + "s" + " ; " +
                 "    Mass in sediment    : " + masSed + "  mg",
             26);
      break;
    }
    default:
      break;
  }
}

}  // namespace fate
