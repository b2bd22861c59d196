// PRZM_vado, the PRZM postprocessor of the model chain.
//
// It sits between the runoff model PRZM and the fate model: from its keyword
// input file <RunId>.inp it finds PRZM's run file, PRZM's input file and
// PRZM's daily time series, walks day by day through the period TimStart to
// TimEnd (whole months), and turns every day's runoff, erosion and
// infiltration into 24 hourly lines of the fate model's loadings file
// <RunId>.p2q. With "RankConc Yes" every day with runoff is a runoff event
// with the concentration it causes in an upstream stream; the annual maxima
// of these concentrations and their percentiles go to the summary file
// <RunId>.morvel, whose lines 6 and 11 the workbench reads.
//
//   PRZM_vado <RunId>        (or <folder>\<RunId>, or <RunId>.inp)
//
// Files of a run, in the working folder: <RunId>.err (deleted at a normal
// end), <RunId>.out (daily PRZM quantities on request), <RunId>.p2q,
// <RunId>.log, <RunId>.morvel (only with RankConc Yes: a successful run
// with RankConc No leaves none, not even an earlier one), przm_vado.ok.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/files.h"
#include "lib/print_var.h"
#include "lib/run_env.h"
#include "lib/timer.h"

namespace post {

class ZtsReader;
class PrzmConversion;

inline constexpr const char* kPrzmVadoVersion = "v1.02";
inline constexpr const char* kPrzmVadoVersionDate = "21-May-2013";

// The run parameters of the input file, each read on its first use.
class PrzmParameters {
 public:
  explicit PrzmParameters(mu::KeywordFile& input) : input_(input) {}

  // Representative precipitation intensity (mm.h-1); must be above 0, since
  // the day's precipitation is divided by it.
  double GetPrecRepInt();
  double GetQBasWatCrsInp();     // base flow of the upstream stream (m3.h-1)
  double GetAreaUpsWatCrsInp();  // upstream catchment area (ha)
  double GetRatAreaUpsApp();     // treated fraction of that area (-), 0 to 1
  double GetFacInfConRnf();      // fraction of infiltration reaching the stream (-), 0 to 1
  double GetPrcDriWat();         // temporal percentile for drinking water, 0 to 100
  double GetPrcAquEco();         // temporal percentile for the aquatic ecosystem, 0 to 100
  bool GetRankConc();            // "RankConc Yes"; a missing record counts as No
  // PRZM's run file name without ".RUN" (record RunPRZM).
  std::string GetRunPRZM();

 private:
  double Real(std::optional<double>& kept, const char* name, const char* unit,
              std::optional<double> min = std::nullopt, std::optional<double> max = std::nullopt);

  mu::KeywordFile& input_;
  std::optional<double> precRepInt_, qBas_, area_, ratArea_, facInf_, prcDriWat_, prcAquEco_;
  std::optional<bool> rankConc_;
};

// One run of the program: the run context, timers, parameters, the output
// writer and the two halves of the work (daily reader and conversion).
class PrzmVado {
 public:
  explicit PrzmVado(mu::RunEnv& env);
  ~PrzmVado();
  PrzmVado(const PrzmVado&) = delete;
  PrzmVado& operator=(const PrzmVado&) = delete;

  // The whole program up to its normal end. Errors are thrown as
  // mu::ModelError (the run context reports them).
  void Run();

  mu::RunEnv& Env() { return env_; }
  mu::Timers& Timers() { return *timers_; }
  PrzmParameters& Parameters() { return *params_; }
  mu::PrintVarWriter& Writer() { return *writer_; }
  mu::TextFile& P2qFile() { return p2q_; }
  ZtsReader& Reader() { return *zts_; }
  PrzmConversion& Conversion() { return *conversion_; }

 private:
  void FileSetUp();
  void PostScreen(int task);

  mu::RunEnv& env_;
  mu::TextFile p2q_;
  std::unique_ptr<mu::Timers> timers_;
  std::unique_ptr<PrzmParameters> params_;
  std::unique_ptr<mu::OutputFormats> formats_;
  std::unique_ptr<mu::PrintVarWriter> writer_;
  std::unique_ptr<ZtsReader> zts_;
  std::unique_ptr<PrzmConversion> conversion_;
  int startSeconds_ = 0;
};

// The body of the program PRZM_vado.
void RunPrzmVado(mu::RunEnv& env);

}  // namespace post
