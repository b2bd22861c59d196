// DRESKA_vado: the fate-model postprocessor; one argument, the run
// identifier of the fate model's time-series file <RunID>.out.
#include "lib/run_env.h"
#include "post/fate/dreska_vado.h"

int main(int argc, char** argv) {
  return mu::RunEnv::Main(argc, argv, mu::Profile::DreskaVado(), post::RunDreskaVado);
}
