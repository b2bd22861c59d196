#pragma once
// The project's side of the model chain: the inputs taken from the
// project's topics, the derived vapour pressure, solubility and Henry
// coefficient written into the pesticide topic, the chain pass, and its
// concentrations kept in the project for the aquatic and surface-water goals.

#include <functional>
#include <string>

#include "workbench/chain/model_chain.h"
#include "workbench/domain/project.h"

namespace wb {

// Shows the chain's warnings and errors as dialogs; progress goes to the
// given function (none: not shown).
class ProjectChainHost : public chain::ChainHost {
 public:
  ProjectChainHost(UserDialogs* dialogs, std::function<void(const std::string&)> progress = {})
      : dialogs_(dialogs), progress_(std::move(progress)) {}
  void Progress(const std::string& text) override;
  void Warning(const std::string& text) override;
  void Error(const std::string& text) override;

 private:
  UserDialogs* dialogs_;
  std::function<void(const std::string&)> progress_;
};

// What the goals need to run the chain: where its programs and data are,
// and the host that shows its messages and starts its programs.
struct ChainEnvironment {
  chain::ChainSettings settings;
  chain::ChainHost* host = nullptr;
};

// The settings of a deployment: the chain's data under `root` (PRZM/ and
// DRESKA/), the programs in `programs` (the runoff model is the stand-in
// przm_standin unless given).
chain::ChainSettings DeploymentChainSettings(const std::filesystem::path& root,
                                             const std::filesystem::path& programs,
                                             const std::filesystem::path& runoffModel = {});

// The inputs of the project that decide a new chain run: the values of the
// pesticide, application and aquatic scenario topics that the aquatic goal
// requires, of type INPUT or INPHID, effect endpoints and the herbicide flag
// left out.
std::vector<chain::LoggedInput> ChainLoggedInputs(Project& pra);

// Fills the project's chain results (once per calculation of the project)
// and the fate model's warnings of its scenarios (PRZMDRESKAwarnings); a
// fault of the pass, and why each scenario that gave no concentrations gave
// none, become messages of the aquatic scenario topic.
void CalculateAquatic(Project& pra, ChainEnvironment& env);

// What the results of a goal of the model chain (AQ or SW) say of the
// applications they were computed with: "results computed with 8
// applications" ("1 application" for one), and, when the scheme has more
// than the chain takes, the limit: ", the most the Aquatic protection goal
// takes" for the aquatic goal, ", the most the model chain takes" for the
// surface-water goal, whose limit is the chain's.
std::string ApplicationsComputedText(int computed, bool capped, TopicType goal);

}  // namespace wb
