// Warnings of the fate model and the deletion of its output files.
//
// A warning is a condition that does not stop the run (a mass-balance error
// above its tolerance, a concentration above the solubility): the reporting
// routine fills the message lines of an error record and hands it to
// WriteWarning, which boxes the lines in the run's log file and shows them on
// the console. At the end the summary report asks for a notice when any
// warning was written.
#pragma once

#include <ostream>

namespace mu {
class RunEnv;
struct ErrorRecord;
}  // namespace mu

namespace fate {

class Options;

class Warnings {
 public:
  explicit Warnings(mu::RunEnv& env) : env_(&env) {}

  // Mode 2: writes one warning (the non-blank message lines of the record).
  // Mode 5: writes the end-of-run notice to the summary file when a warning
  // was written in this run. Any other mode does nothing. The record is not
  // changed; summary is needed for mode 5 only.
  void WriteWarning(int Mode, const mu::ErrorRecord& record, std::ostream* summary = nullptr);

  // The two modes by name.
  void Warn(const mu::ErrorRecord& record);
  void WriteNotice(std::ostream& summary) const;

  bool WarningIssued() const { return warningIssued_; }

 private:
  mu::RunEnv* env_;
  bool warningIssued_ = false;
};

// At the end of a run (normal or after an error): when OptDelOutFiles is Yes,
// closes and deletes the time-series file and the log file. An option that
// cannot be read at that point keeps the files.
void DeleteOutputFiles(mu::RunEnv& env, Options& options);

}  // namespace fate
