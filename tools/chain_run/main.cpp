// chain_run: runs the model chain of a project of the workbench's databases
// without a window, through the workbench's own goal calculations, and
// prints the surface-water results.
//   chain_run <deployment folder> <main.db> <ai.db> [project id] [--reuse]
// The deployment folder holds the chain's data (PRZM/, DRESKA/); the model
// programs are taken from the folder of this program. With --reuse the
// programs do not run: the results of the last run are read when the inputs
// are unchanged. Dialogs are written to the standard error; the exit status
// is 0 when every scenario has its concentrations.

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <iostream>
#include <string>

#include "lib/files.h"
#include "workbench/calc/aquatic_chain.h"
#include "workbench/calc/calc_aquatic.h"
#include "workbench/data/data_module.h"
#include "workbench/domain/constants.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project_selection.h"
#include "workbench/domain/user_dialogs.h"

namespace {

class ConsoleDialogs : public wb::UserDialogs {
 public:
  wb::DialogAnswer Show(wb::DialogKind kind, const std::string& text, wb::DialogButtons) override {
    const char* label = kind == wb::DialogKind::Error     ? "Error"
                        : kind == wb::DialogKind::Warning ? "Warning"
                                                          : "Message";
    std::cerr << label << ": " << text << "\n";
    return wb::DialogAnswer::Ok;
  }
};

// The programs' own console lines stay off this program's output: their
// messages reach the user through their error files.
class QuietHost : public wb::ProjectChainHost {
 public:
  using ProjectChainHost::ProjectChainHost;
  int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& folder) override {
    std::fflush(nullptr);
    std::cout.flush();
    const int out = ::dup(1), err = ::dup(2), null = ::open("/dev/null", O_WRONLY);
    if (out < 0 || err < 0 || null < 0) return ChainHost::RunProgram(args, folder);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const int code = ChainHost::RunProgram(args, folder);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(out);
    ::close(err);
    ::close(null);
    return code;
  }
};

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%12.4g", v);
  return buf;
}

constexpr const char* kUsage =
    "usage: chain_run <deployment folder> <main.db> <ai.db> [project id] [--reuse]\n"
    "  Runs the model chain of a project (default: project 1) and prints its\n"
    "  surface-water results. The deployment folder holds the chain's data\n"
    "  (PRZM/, DRESKA/); the model programs are taken from the folder of\n"
    "  chain_run. With --reuse no program runs: the results of the last run are\n"
    "  read while the chain's inputs are unchanged.\n";

// A whole decimal number above zero, or nothing.
std::optional<int> ProjectId(const std::string& text) {
  int id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
  return id;
}

// The deployment folder and the two database files must be there before
// anything is opened: an absent database would otherwise be reported as a
// database of the wrong kind.
bool InputsExist(const std::filesystem::path& root, const std::filesystem::path& mainDb,
                 const std::filesystem::path& aiDb) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    std::cerr << "chain_run: the deployment folder \"" << root.string() << "\" does not exist\n";
    return false;
  }
  for (const char* sub : {"PRZM", "DRESKA"}) {
    if (!fs::is_directory(root / sub, ec)) {
      std::cerr << "chain_run: the deployment folder \"" << root.string() << "\" has no folder " << sub
                << " (expected the chain's data: PRZM/ and DRESKA/)\n";
      return false;
    }
  }
  for (const auto& [file, what] : {std::pair{mainDb, "main"}, std::pair{aiDb, "pesticide"}}) {
    if (!fs::is_regular_file(file, ec)) {
      std::cerr << "chain_run: the " << what << " database \"" << file.string() << "\" does not exist\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  if (argc < 4) {
    std::cerr << kUsage;
    return 2;
  }
  int praId = 1;
  bool reuse = false;
  bool idGiven = false;
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--reuse") {
      reuse = true;
    } else if (const auto id = ProjectId(a)) {
      if (idGiven) {
        std::cerr << "chain_run: more than one project id given (" << praId << ", " << *id << ")\n";
        return 2;
      }
      praId = *id;
      idGiven = true;
    } else {
      std::cerr << "chain_run: \"" << a << "\" is not a project id (a whole number above 0) or --reuse\n"
                << kUsage;
      return 2;
    }
  }
  if (!InputsExist(argv[1], argv[2], argv[3])) return 1;
  ConsoleDialogs dialogs;
  QuietHost host(&dialogs, [](const std::string& text) {
    // One line per scenario step; the first line of the pass as it is.
    std::cout << text << std::endl;
  });
  wb::ChainEnvironment env;
  env.settings = wb::DeploymentChainSettings(argv[1], mu::GetApplicationPath());
  env.host = &host;
  wb::GoalCalculations calculations;
  wb::RegisterChainGoals(calculations, env);
  wb::ProjectServices services;
  services.calculations = &calculations;

  wb::DataModule dm(dialogs);
  wb::Manager manager(dm, dialogs, nullptr, services);
  if (!manager.OpenDatabase(argv[2], wb::kMainDb)) {
    std::cerr << "chain_run: \"" << argv[2] << "\" cannot be opened as the main database\n";
    return 1;
  }
  if (!manager.OpenDatabase(argv[3], wb::kAIDb) || !manager.Ready()) {
    std::cerr << "chain_run: \"" << argv[3] << "\" cannot be opened as the pesticide database\n";
    return 1;
  }
  wb::Project& pra = *manager.PRA();
  if (!wb::LoadProjectSelection(pra, dm, praId)) {
    std::cerr << "chain_run: there is no project " << praId << "\n";
    return 1;
  }
  manager.SetScopeFromCrop();
  std::cout << "Project " << praId << " \"" << pra.ItemNames[0] << "\": " << pra.Pesticide().Name << " on "
            << pra.Crop().Name << (reuse ? " (stored results)" : "") << "\n";

  pra.RunModels = !reuse;
  pra.PRZMDRESKAcalcResults.clear();
  const wb::CalcResult aq = pra.GetAssessment(wb::TopicType::AQ)->Calculate();
  const wb::CalcResult sw = pra.GetAssessment(wb::TopicType::SW)->Calculate();
  pra.RunModels = false;
  const auto& messages = pra.GetAssessment(wb::TopicType::AQ)->Scenario().Messages();
  for (const std::string& m : messages) std::cerr << "Message: " << m << "\n";
  if (reuse && pra.PRZMDRESKAcalcResults.empty() && messages.empty()) {
    std::cerr << "chain_run: no stored results for the project's inputs: the chain has not run in \"" << argv[1]
              << "\" since they last changed (input log " << env.settings.InputLog().string()
              << "); run without --reuse\n";
  }

  std::cout << "\n" << sw.AssessmentName << "\n";
  std::cout << "scenario   PEC (ug/L)  DI acute   ETR acute  DI chronic ETR chronic\n";
  bool complete = !pra.PRZMDRESKAcalcResults.empty();
  for (std::size_t s = 0; s < wb::kSwGrids.size(); ++s) {
    const int n = wb::kSwGrids[s];
    const double pec = s < pra.PRZMDRESKAcalcResults.size() ? pra.PRZMDRESKAcalcResults[s][1] : wb::kMissing;
    if (pec == wb::kMissing) complete = false;
    const auto& a = sw.AssessmentResults.size() == 2 ? sw.AssessmentResults[0].SubResults[0] : wb::SubAssessmentResult{};
    const auto& c = sw.AssessmentResults.size() == 2 ? sw.AssessmentResults[1].SubResults[0] : wb::SubAssessmentResult{};
    auto cell = [&](const std::vector<std::vector<double>>& g) { return s < g.size() ? g[s][0] : 0.0; };
    std::printf("%-4s %3d %s %s %s %s %s\n", wb::kSwGridLabels[s], n, Num(pec).c_str(), Num(cell(a.PEC)).c_str(),
                Num(cell(a.ETR)).c_str(), Num(cell(c.PEC)).c_str(), Num(cell(c.ETR)).c_str());
  }
  std::printf("Risk class acute: %s; chronic: %s\n", wb::kRiskClassLabels[sw.RiskClass1 & 3],
              wb::kRiskClassLabels[sw.RiskClass2 & 3]);
  std::printf("(aquatic ecosystem: acute %s, chronic %s)\n", wb::kRiskClassLabels[aq.RiskClass1 & 3],
              wb::kRiskClassLabels[aq.RiskClass2 & 3]);
  return complete ? 0 : 1;
}
