// dreska_focus_311: the surface-water fate model. One argument: the input
// file <RunId>.drq in the current folder; every file of the run is written
// there too.
#include <string>
#include <vector>

#include "fate/run/fate_run.h"
#include "lib/stop_signal.h"

int main(int argc, char** argv) {
  // SIGTERM, SIGINT and SIGHUP end the run at its next step as an error does;
  // so does its console output closed by its reader (SIGPIPE).
  mu::CatchStopSignals();
  mu::CatchClosedOutput();
  // A console that takes nothing (a terminal paused with Ctrl-S) holds the
  // run up only until a stop comes.
  const mu::StopAwareStandardStreams streams;
  std::vector<std::string> args(argv, argv + argc);
  fate::FateRun run(std::move(args));
  return run.Run();
}
