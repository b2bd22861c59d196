// Run options of the fate model.
#include "fate/core/options.h"

#include <filesystem>
#include <string>

#include "fate/core/compounds.h"
#include "fate/core/input_stamp.h"
#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/text.h"
#include "lib/run_env.h"

namespace fate {

namespace {
constexpr const char* kHydTemList = "OnLine OffLine Stationary Only Automatic";

// A run without compounds computes the hydrology only; table Loadings that
// applies a substance then shows that the name of the substance is missing
// (a blank line in table compounds names none).
void CheckNoLoadingsWithoutCompounds(mu::KeywordFile& in) {
  const auto rec = in.FindRecord("Loadings", 2);
  if (!rec) return;
  mu::KeywordFile::Cursor cursor = rec->After;
  for (const std::string* line = cursor.ReadLine(); line; line = cursor.ReadLine()) {
    if (line->find("end_table") != std::string::npos) return;
    if (line->empty() || (*line)[0] == '*' || mu::Trim(*line, " \t").empty()) continue;
    const auto compounds = in.FindRecord("compounds", 2);
    mu::FailInFile(in.FileName().string(), "GetCompoundList",
                   "No compound in table compounds, but table Loadings applies a substance",
                   "Table compounds in " + (compounds ? in.Where(compounds->LineNumber) : "the file") +
                       " holds no name; table Loadings has a row in " +
                       in.Where(cursor.LineNumber()),
                   "Expected the name of the applied substance in table compounds; a run of the "
                   "hydrology only has no rows in table Loadings");
  }
}
}  // namespace

void Options::Log(const std::string& line) {
  mu::TextFile& log = env_->LogFile();
  if (log.IsOpen()) log.WriteLine(line);
}

int Options::ResolveAutomatic(const char* extension, const char* fileLabel,
                              const char* availLabel, const char* skippedText,
                              const char* againText) {
  // The file is looked for in the run's current folder, where the run writes it.
  const std::filesystem::path file = env_->CurrentDir() / (env_->RunID() + extension);
  Log(std::string(fileLabel) + file.string());
  switch (CheckStamp(file, *input_, env_->WorkDir())) {
    case StampCheck::NoFile:
      Log(againText);
      return kOnLine;
    // A file that may be cut short (a run that did not end leaves it empty
    // or without its stamp line) or that was made from other inputs is made
    // afresh.
    case StampCheck::NoStamp:
      Log(" File empty or incomplete (no stamp line) - run it again...");
      return kOnLine;
    case StampCheck::OtherInputs:
      Log(" File computed from other inputs - run it again...");
      return kOnLine;
    // Records edited after the run that wrote them are not that run's.
    case StampCheck::Changed:
      Log(" File " + file.filename().string() +
          " changed after the run that wrote it - run it again...");
      return kOnLine;
    case StampCheck::Matches:
      break;
  }
  Log(availLabel);
  Log(skippedText);
  return kOffLine;
}

int Options::ReadOptHyd() {
  int value = input_->RdOption("OptHyd", kHydTemList);
  // Without compounds the run computes the hydrology only. The compounds
  // are counted as the compound list reads them (comment lines and blank
  // lines are not compounds).
  if (CountCompounds(*input_) == 0) {
    CheckNoLoadingsWithoutCompounds(*input_);
    value = kOnly;
    Log(" No compounds in compounds table - skipping chemistry part of model");
  }
  if (value == kAutomatic) {
    value = ResolveAutomatic(".hyd", " Hydrology file = ", " Hydrology available ...",
                             " File found - hydrology skipped",
                             " File not found - run hydrology again...");
  }
  optHyd_ = value;
  return *optHyd_;
}

int Options::ReadOptTem() {
  int value = input_->RdOption("OptTem", kHydTemList);
  if (value == kAutomatic) {
    value = ResolveAutomatic(".tem", " Temperature file = ", " Temperature available ...",
                             " File found - temperature skipped",
                             " File not found - run temperature again...");
  }
  optTem_ = value;
  return *optTem_;
}

int Options::ReadOptInp() {
  optInp_ = input_->RdOption("OptInp", "Daily Hourly");
  return *optInp_;
}

int Options::OptTimStp() {
  if (!optTimStp_) optTimStp_ = input_->RdOption("OptTimStp", "Input Calc");
  return *optTimStp_;
}

bool Options::YesNo(std::optional<bool>& kept, const char* name) {
  if (!kept) kept = input_->RdOption(name, "Yes No") == 1;
  return *kept;
}

bool Options::OptDelOutFiles() { return YesNo(optDelOutFiles_, "OptDelOutFiles"); }
bool Options::ExposureReport() { return YesNo(exposureReport_, "ExposureReport"); }
bool Options::PercentileReport() { return YesNo(percentileReport_, "PercentileReport"); }

bool Options::PrintCumulatives() {
  if (!printCumulatives_) {
    const bool yes = input_->RdOption("PrintCumulatives", "Yes No") == 1;
    printCumulatives_ = yes;
    mu::TextFile& out = env_->OutFile();
    if (out.IsOpen())
      out.WriteLine(yes ? "* Option PrintCumulatives was set to true"
                        : "* Option PrintCumulatives was set to false");
  }
  return *printCumulatives_;
}

}  // namespace fate
