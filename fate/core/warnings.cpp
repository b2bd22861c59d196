// Warnings of the fate model and the deletion of its output files.
#include "fate/core/warnings.h"

#include <string>
#include <string_view>

#include "fate/core/options.h"
#include "lib/error.h"
#include "lib/run_env.h"
#include "lib/text.h"

namespace fate {

using mu::TrimRight;

namespace {

constexpr std::string_view kOpening =
    " ###### Warning ########################################################";
constexpr std::string_view kClosing =
    " #######################################################################";
constexpr std::string_view kNotice =
    " ### Warning(s) during simulaton. See runID.log file for warning(s). ###";

}  // namespace

void Warnings::WriteWarning(int Mode, const mu::ErrorRecord& record, std::ostream* summary) {
  if (Mode == 2) {
    Warn(record);
  } else if (Mode == 5) {
    if (summary) WriteNotice(*summary);
  }
}

void Warnings::Warn(const mu::ErrorRecord& record) {
  warningIssued_ = true;
  const bool screen = env_->IOMode() == 1;
  if (screen) env_->GetConsole().ScreenMessage(" WARNING ", 19);
  mu::TextFile& log = env_->LogFile();
  if (log.IsOpen()) log.WriteLine(kOpening);
  const std::string* lines[3] = {&record.Message1, &record.Message2, &record.Message3};
  for (int k = 0; k < 3; ++k) {
    const std::string_view text = TrimRight(*lines[k]);
    if (text.empty()) continue;
    if (log.IsOpen()) log.WriteLine(text);
    if (screen) env_->GetConsole().ScreenMessage(text, 20 + k);
  }
  if (log.IsOpen()) log.WriteLine(kClosing);
}

void Warnings::WriteNotice(std::ostream& summary) const {
  if (!warningIssued_) return;
  summary << '\n' << '\n' << kClosing << '\n' << kNotice << '\n' << kClosing << '\n';
}

void DeleteOutputFiles(mu::RunEnv& env, Options& options) {
  bool deleteFiles = false;
  try {
    deleteFiles = options.OptDelOutFiles();
  } catch (const mu::ModelError&) {
    // Also called at the end after an error: an unreadable option must not
    // start a second error report, and keeping the files loses nothing.
    deleteFiles = false;
  }
  if (!deleteFiles) return;
  if (env.OutFile().IsOpen()) env.OutFile().CloseDelete();
  if (env.LogFile().IsOpen()) env.LogFile().CloseDelete();
}

}  // namespace fate
