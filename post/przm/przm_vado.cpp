/*
 * Runs PRZM_vado. PrzmParameters reads each run parameter from the keyword input on its first use
 * and keeps it. PrzmVado opens the run's files, builds the timers, reader and conversion, and
 * steps day by day through the period. In Run the reader's Task1 precedes the conversion's Task1.
 * Each day the reader reads when due, before the conversion's Task2 uses its values. The
 * conversion's Task5 follows the loop.
 */
#include "post/przm/przm_vado.h"

#include "lib/clock_reading.h"
#include "lib/date_key.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/post_screen.h"
#include "lib/stop_signal.h"
#include "post/przm/przm_conversion.h"
#include "post/przm/zts_reader.h"

namespace post {

// ---------------------------------------------------------------- parameters

double PrzmParameters::Real(std::optional<double>& kept, const char* name, const char* unit,
                            std::optional<double> min, std::optional<double> max) {
  // The value is read and range-checked once; later calls return the kept value without reading
  // the file.
  if (!kept) kept = input_.RdFloat(name, unit, min, max);
  return *kept;
}

double PrzmParameters::GetPrecRepInt() {
  if (!precRepInt_) {
    const double v = input_.RdFloat("PrecRepInt", "(mm.h-1)");
    // Written as !(v > 0.0), so a NaN fails as well as 0 or a negative value.
    if (!(v > 0.0)) {
      mu::FailInFile(input_.FileName().string(), "GetPrecRepInt",
                     "PrecRepInt must be above 0 (mm.h-1): the daily precipitation is divided by it",
                     mu::Fmt("(a,g12.5)", {"Found: ", v}));
    }
    precRepInt_ = v;
  }
  return *precRepInt_;
}

double PrzmParameters::GetQBasWatCrsInp() { return Real(qBas_, "QBasWatCrsInp", "(m3.h-1)"); }
double PrzmParameters::GetAreaUpsWatCrsInp() { return Real(area_, "AreaUpsWatCrsInp", "(ha)"); }
double PrzmParameters::GetRatAreaUpsApp() { return Real(ratArea_, "RatAreaUpsApp", "(-)", 0.0, 1.0); }
double PrzmParameters::GetFacInfConRnf() { return Real(facInf_, "FacInfConRnf", "(-)", 0.0, 1.0); }
double PrzmParameters::GetPrcDriWat() { return Real(prcDriWat_, "PrcDriWat", "(-)", 0.0, 100.0); }
double PrzmParameters::GetPrcAquEco() { return Real(prcAquEco_, "PrcAquEco", "(-)", 0.0, 100.0); }

bool PrzmParameters::GetRankConc() {
  // RdOption gives the position of the value in "No Yes", so 2 means Yes.
  if (!rankConc_) rankConc_ = input_.RdOption("RankConc", "No Yes", false) == 2;
  return *rankConc_;
}

// Not kept: every call reads the record again.
std::string PrzmParameters::GetRunPRZM() { return input_.RdString("RunPRZM"); }

// ---------------------------------------------------------------- program

PrzmVado::PrzmVado(mu::RunEnv& env) : env_(env) {}

PrzmVado::~PrzmVado() = default;

void PrzmVado::FileSetUp() {
  const std::filesystem::path input = env_.RunFile(".inp");
  if (!env_.TryOpenInput(input)) {
    // mu::Stop is used here because the error file is not open yet.
    mu::Stop("Illegal run id - no error file generated", {" Cannot find file " + input.string() + " with status old"});
  }
  env_.ClaimRun();
  env_.ScanIOMode();
  env_.ErrFile().OpenNew(env_.RunFile(".err"));
  env_.Units().Connect(24, env_.ErrFile().Path());
  // The results are written under temporary names and take their own at
  // the normal end: a run stopped by an error leaves none of them.
  env_.OutFile().OpenNew(env_.StagedOutput(env_.RunFile(".out")));
  env_.Units().Connect(21, env_.OutFile().Path());
  p2q_.OpenNew(env_.StagedOutput(env_.RunFile(".p2q")));
  env_.Units().Connect(25, p2q_.Path());
  // The summary is one of the results whether or not this run writes one
  // (RankConc): a run without it leaves no earlier summary beside its own
  // results, and gives it back should it not succeed.
  env_.StagedOutput(env_.RunFile(".morvel"));
  env_.OpenLogFile(env_.RunFile(".log"));

  mu::KeywordFile& in = env_.Input();
  // Built in dependency order: the writer takes the timers and formats. The reader and conversion
  // come last since they take this run and reach its other parts through it.
  timers_ = std::make_unique<mu::Timers>(in);
  timers_->RdTimeSettings();
  params_ = std::make_unique<PrzmParameters>(in);
  formats_ = std::make_unique<mu::OutputFormats>(in);
  writer_ = std::make_unique<mu::PrintVarWriter>(in, env_.OutFile(), *timers_, *formats_);
  zts_ = std::make_unique<ZtsReader>(*this);
  conversion_ = std::make_unique<PrzmConversion>(*this);
}

void PrzmVado::PostScreen(int task) {
  mu::Console& console = env_.GetConsole();
  const bool screen = env_.IOMode() == 1;
  auto calculationRow = [&] {
    const std::string date = mu::DateKeyToDate(timers_->GetTim()).Text.Str().substr(0, 11);
    console.ScreenMessage(" Calculation (yyyy-mmm-dd): " + date, 20);
    console.SetScreenRow(0, 22);
  };
  switch (task) {
    case 1:
      // The start time is taken even without a screen, because task 5 writes the run time to the
      // log in every mode.
      startSeconds_ = mu::WallClockSeconds();
      if (!screen) return;
      mu::ShowPostBanner(console, " PRZM postprocessing");
      console.ScreenMessage(" Working directory        : " + env_.WorkDir().string(), 19);
      calculationRow();
      break;
    case 2:
      // The progress row only on a screen: as plain lines it would be one per day.
      if (screen && console.ScreenMode()) calculationRow();
      break;
    case 5: {
      const std::string runTime = mu::RunTimeText(startSeconds_, mu::WallClockSeconds());
      if (screen) {
        console.ScreenMessage(" End of PRZM postprocessing", 30);
        console.ScreenMessage(runTime, 19);
      }
      env_.LogFile().WriteLine("* " + runTime);
      break;
    }
    default:
      break;
  }
}

void PrzmVado::Run() {
  FileSetUp();
  timers_->SetStep("OneDay", 1);
  PostScreen(1);
  zts_->Task1();
  conversion_->Task1();
  for (;;) {
    mu::ThrowIfStopped();
    PostScreen(2);
    const double now = timers_->GetTim();
    if (now >= zts_->GetZtsNextRead()) zts_->Task2();
    if (now >= timers_->GetTimPrn()) {
      zts_->PrintZtsVariables();
      timers_->AdvanceTimer("Prn", "OneDay");
    }
    // The end check comes after reading and printing but before the conversion, so the day at
    // TimEnd is read and printed but gets no hourly lines.
    if (now >= timers_->GetTimEnd()) break;
    if (now >= timers_->GetTimPrnP2q()) {
      conversion_->Task2();
      timers_->AdvanceTimer("PrnP2q", "OneDay");
    }
    // The main timer advances by the step unit and count set through SetStep at the start, while
    // Prn and PrnP2q each advance one day only when due.
    timers_->AdvanceTimer("PRZM", timers_->StepUnit(), timers_->StepCount());
  }
  conversion_->Task5();
  // The runoff file is complete on the disk before the run may end as a success.
  p2q_.Close();
  PostScreen(5);
}

void RunPrzmVado(mu::RunEnv& env) {
  PrzmVado program(env);
  program.Run();
}

}  // namespace post
