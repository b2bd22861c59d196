// Everything the fate model does before its first time loop, and its console
// messages: the built-in defaults (SetDefaults), the run set-up (StartRun:
// run identifier, files, console mode, calling program and edition, report
// headers, hydrology and temperature files, clock), the banner and end
// message (ConsoleMessages) and the progress messages (ProgressMessage).
#pragma once

#include <string>
#include <vector>

#include "fate/core/run_context.h"
#include "fate/core/task.h"

namespace fate {

class FateRun;

// The edition word of a CallingProgram value: "FOCUSDRESKA" -> "FOCUS",
// "CHINADRESKA" -> "China", "NLDRESKA" -> "NL", "KIVDRESKA" -> "KIV", each by
// containment and in this order; any other value stays as it is.
std::string MapEdition(std::string callingProgram);

// The version block of the report headers, chosen by the capital letters the
// edition word contains (F, A, C, N, otherwise).
std::vector<std::string> VersionBlock(const std::string& callingProgram,
                                      const std::string& callingProgramVersion,
                                      const std::string& modelVersion);

// The "* The run time was ..." text of an elapsed time between two wall-clock
// readings (seconds since midnight; a run past midnight is counted on).
std::string RunTimeText(int startSeconds, int endSeconds);

class StartUp {
 public:
  explicit StartUp(FateRun& run);

  void SetDefaults();
  void StartRun();
  // 1 = banner and working folder; 5 = end message with the elapsed time.
  void ConsoleMessages(Task task);
  // Initialise = run identifier; ProgressHyd, ProgressTem, ProgressSub =
  // progress of the three loops.
  void ProgressMessage(Task task);

  // The header lines written to the output, log and summary files.
  std::vector<std::string> HeaderLines(bool summary) const;

 private:
  void Screen(const std::string& text, int row);
  FateRun& run_;
};

}  // namespace fate
