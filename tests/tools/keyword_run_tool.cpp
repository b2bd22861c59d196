// A small console program on the model utility library, for tests that start
// it as a process: keyword_run_tool <RunId> [fate|przm|dreska]
//
// It reads <RunId>.drq (fate profile) or <RunId>.inp (postprocessor
// profiles) from its working folder, creates the run's error, output and log
// files, and then does what the option record "Case" asks:
//   Normal         reads DepWat and writes it to the output file
//   MissingRecord  reads a record that is not in the file
//   OutOfRange     reads MaxDepth with the limits 0 to 1 m
//   UnknownOption  reads the option OptFlow from "Steady Dynamic"
//   Warning        reports a warning (ErrFlag 1), then goes on as Normal

#include <string>

#include "lib/format.h"
#include "lib/run_env.h"

namespace {

mu::Profile ChooseProfile(int argc, char** argv) {
  std::string which = argc > 2 ? argv[2] : "przm";
  if (which == "fate") return mu::Profile::FateModel();
  if (which == "dreska") return mu::Profile::DreskaVado();
  return mu::Profile::PrzmVado();
}

void Body(mu::RunEnv& env) {
  const bool fate = env.GetProfile().Kind == mu::Profile::Program::FateModel;
  const auto input = env.RunFile(fate ? ".drq" : ".inp");
  if (!env.TryOpenInput(input)) mu::Stop("Illegal run id - no error file generated");
  env.ScanIOMode();
  env.ErrFile().OpenNew(env.RunFile(".err"));
  env.OutFile().OpenNew(env.RunFile(".out"));
  env.OpenLogFile(env.RunFile(".log"));

  mu::KeywordFile& in = env.Input();
  const int which = in.RdOption("Case", "Normal MissingRecord OutOfRange UnknownOption Warning");
  switch (which) {
    case 2:
      in.RdFloat("NoSuchRecord");
      break;
    case 3:
      in.RdFloat("MaxDepth", "(m)", 0.0, 1.0);
      break;
    case 4:
      in.RdOption("OptFlow", "Steady Dynamic");
      break;
    case 5:
      env.ErrorReport(mu::ErrorRecord{1, "Tool", "Depth is large", {}, {}, {}});
      [[fallthrough]];
    default: {
      const double depth = in.RdFloat("DepWat", "(m)");
      env.OutFile().WriteLine(mu::Fmt("(a,f8.3)", {"DepWat ", depth}));
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  return mu::RunEnv::Main(argc, argv, ChooseProfile(argc, argv), Body);
}
