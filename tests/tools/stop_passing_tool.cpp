// A small program for tests that start it as a process:
//   stop_passing_tool <program> [arguments...]
// It catches the stop signals as the model chain's runner does, starts the
// program as the chain starts its programs (RunProcessCaptured) and waits
// for it, then prints "code <exit code>" and what the program printed. It
// ends with 128 + the stop signal when one came, else 0.

#include <iostream>
#include <string>
#include <vector>

#include "lib/process.h"
#include "lib/stop_signal.h"

int main(int argc, char** argv) {
  mu::CatchStopSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string output;
  const int code = mu::RunProcessCaptured(args, std::nullopt, output);
  std::cout << "code " << code << "\n" << output << std::flush;
  const int signo = mu::StopSignalNumber();
  return signo != 0 ? 128 + signo : 0;
}
