/*
 * Builds the context that every module of one run shares, starting with the library environment
 * for the fate model profile and the command line. Warnings get that environment, while the water
 * body, compound list and time-series writer get the context itself. The clock, options and water
 * time stay empty in this constructor. SetEdition stores the edition word and works out the
 * edition tests once, so the steps that ask them many times only read two fields.
 */
#include "fate/core/run_context.h"

#include "fate/core/clock.h"
#include "fate/core/compounds.h"
#include "fate/core/options.h"
#include "fate/core/time_series.h"
#include "fate/core/warnings.h"
#include "fate/core/water_body.h"
#include "fate/core/water_time.h"
#include "lib/profile.h"

namespace fate {

// Members are built in declaration order, so env_ exists before warnings_ and the objects that
// take *this are given it.
RunContext::RunContext(std::vector<std::string> args, mu::RunEnvIO io)
    : env_(mu::Profile::FateModel(), std::move(args), io),
      settings_(std::make_unique<RunSettings>()),
      warnings_(std::make_unique<Warnings>(env_)),
      water_body_(std::make_unique<WaterBody>(*this)),
      compounds_(std::make_unique<CompoundList>(*this)),
      time_series_(std::make_unique<TimeSeries>(*this)) {}

RunContext::~RunContext() = default;

const std::string& RunContext::Edition() const { return settings_->CallingProgram; }

void RunContext::SetEdition(std::string word) {
  settings_->CallingProgram = std::move(word);
  // Whole-word tests with trailing blanks dropped: "NL  " gives NL, while "NL2" or " NL" gives
  // Other.
  edition_ = EditionIs("FOCUS") ? EditionKind::FOCUS
             : EditionIs("NL")  ? EditionKind::NL
             : EditionIs("KIV") ? EditionKind::KIV
                                : EditionKind::Other;
  // The China test is containment, so "China" and "FOCUS China" both set it, and edition_ stays
  // Other for both.
  contains_china_ = settings_->CallingProgram.find("China") != std::string::npos;
}

// Only trailing blanks are removed; leading blanks still count.
bool RunContext::EditionIs(std::string_view word) const {
  std::string_view e = settings_->CallingProgram;
  while (!e.empty() && e.back() == ' ') e.remove_suffix(1);
  return e == word;
}

const std::string& RunContext::RunId() { return env_.RunID(); }

void RunContext::Log(std::string_view line) {
  if (env_.LogFile().IsOpen()) env_.LogFile().WriteLine(line);
}

void RunContext::Out(std::string_view line) {
  if (env_.OutFile().IsOpen()) env_.OutFile().WriteLine(line);
}

void RunContext::LogDashes() { Log(std::string(80, '-')); }

}  // namespace fate
