// PRZM_vado: the PRZM postprocessor; one argument, the run identifier of
// its keyword input file <RunId>.inp.
#include "lib/run_env.h"
#include "post/przm/przm_vado.h"

int main(int argc, char** argv) {
  return mu::RunEnv::Main(argc, argv, mu::Profile::PrzmVado(), post::RunPrzmVado);
}
