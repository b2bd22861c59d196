// chain_run: runs the model chain of a project of the workbench's databases
// without a window, through the workbench's own goal calculations, and
// prints what an assessor reads: the substance and application scheme, per
// scenario the concentrations, the aquatic ratios, the daily intakes from
// drinking water and their ratios, the risk classes and the scenario legend.
//   chain_run <deployment folder> <main.db> <ai.db> [project id] [--reuse]
// The deployment folder holds the chain's data (PRZM/, DRESKA/); the model
// programs are taken from the folder of this program. With --reuse the
// programs do not run: the results of the last run are read when the inputs
// are unchanged (and it says so at once when they are not). Dialogs and
// messages are written to the standard error, each once; the exit status is
// 0 when every scenario of the crop has its concentrations and the pass
// ended without a message (its input log written, among others); the
// warning that a scheme of more than 8 applications ran with 8 is no such
// message: the results say how many ran. A scenario the
// crop does not have is "n/a", with the reason, and takes no part in the
// risk classes; the fate model's warnings follow the aquatic table, each
// with its scenario. A fault of the data (an
// item that is not there, a field that holds no number) ends it with a
// message naming the item and the field. SIGTERM, SIGINT (Ctrl-C) and
// SIGHUP (the terminal closed) stop the pass: the programs it started end
// as their own stop does (passed the signal; killed should one still run a
// few seconds later), its decrypted weather goes, no input log is written,
// and chain_run says by which signal it was stopped and ends with 128 + the
// signal's number; a second signal ends it at once. Its standard output or
// error closed by their reader (chain_run ... | head) stops it the same way,
// as SIGPIPE (141). What a stopped chain_run says is what it leaves: a pass
// stopped before its end has no results and no input log; one stopped after
// its pass had ended (or, with --reuse, after the stored results were read)
// says that the results are stored and --reuse shows them; one stopped once
// its results were printed says just that. A stop ends it whatever the
// reader of its output does: an output that takes nothing (a terminal
// paused with Ctrl-S, a reader that has stalled) holds it up until a stop
// comes, and a second more at most after it; it waits only while its
// output takes nothing (a pipe with room takes what fits, whether or not
// its reader reads). An output that fails (a full disk, an I/O error: the
// results not written in full; an output closed or open for reading only,
// EBADF) ends it with status 1 and the system's reason on the standard
// error; what the pass stored stays, and --reuse shows it. Messages lost
// the same way (the standard error closed or open for reading only) end it
// with status 1 and the reason on the standard output, after the results.
// So do the help text (--help) and the faults of the call, which are output
// and checked the same way. Whatever its outputs are, the programs of the
// pass run to their end. Its standard output leaves a line at a time, each
// line in one write as it ends.

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <iostream>
#include <string>
#include <vector>

#include "lib/files.h"
#include "lib/stop_signal.h"
#include "workbench/calc/aquatic_chain.h"
#include "workbench/calc/calc_aquatic.h"
#include "workbench/chain/chain_inputs.h"
#include "workbench/chain/chain_results.h"
#include "workbench/chain/deployment_lock.h"
#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/base/constants.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/number_text.h"
#include "workbench/domain/project_selection.h"
#include "workbench/base/user_dialogs.h"

namespace {

class ConsoleDialogs : public wb::UserDialogs {
 public:
  wb::DialogAnswer Show(wb::DialogKind kind, const std::string& text, wb::DialogButtons) override {
    const char* label = kind == wb::DialogKind::Error     ? "Error"
                        : kind == wb::DialogKind::Warning ? "Warning"
                                                          : "Message";
    // In one piece: whole beside what the chain's other threads write.
    std::cerr << std::string(label) + ": " + text + "\n";
    shown.push_back(text);
    return wb::DialogAnswer::Ok;
  }
  std::vector<std::string> shown;  // every text written, in order
};

// A number as the results show it; a missing value as "missing", a scenario
// that does not apply as "n/a".
std::string Cell(double v, int width = 12) {
  char buf[48];
  if (v == wb::kMissing)
    std::snprintf(buf, sizeof buf, "%*s", width, "missing");
  else if (v == wb::kNotApplicable)
    std::snprintf(buf, sizeof buf, "%*s", width, "n/a");
  else
    std::snprintf(buf, sizeof buf, "%*.4g", width, v);
  return buf;
}

// printf to std::cout, so that all of the output takes one way out.
[[gnu::format(printf, 1, 2)]] void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  std::cout << text;
}

std::string ClassText(std::uint8_t c) { return wb::kRiskClassLabels[c & 3]; }

// The day of a date serial (days since 30-Dec-1899) as "1 June".
std::string DayText(double serial) {
  if (serial == wb::kMissing) return "an undefined date";
  int y = 0, m = 0, d = 0;
  wb::chain::CivilFromDate(serial, y, m, d);
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  return std::to_string(d) + " " + kMonths[(m - 1) % 12];
}

// The number of applications of the scheme, whole; "missing" without it.
std::string Count(double n) { return n == wb::kMissing ? "missing" : wb::FormatFloatGeneral(n, 15, 0); }

// The rate with the digits that tell it apart, as the result page shows it.
std::string Rate(double rate) { return rate == wb::kMissing ? "missing" : wb::RateText(rate); }

// Prints what the assessor reads the results by: the substance and the
// application scheme.
void PrintProject(wb::Project& pra, int praId) {
  wb::Topic& ap = pra.Application();
  const auto value = [](wb::Topic& t, const char* name) {
    const wb::VariableValue* v = t.Find(name);
    return v ? v->Value() : wb::kMissing;
  };
  std::cout << "Project " << praId << " \"" << pra.ItemNames[0] << "\"\n"
            << "  substance:          " << pra.Pesticide().Name << "\n"
            << "  crop:               " << pra.Crop().Name << "\n"
            << "  application scheme: " << ap.Name << ": " << Count(value(ap, "N")) << " x "
            << Rate(value(ap, "AR")) << " kg/ha, " << Cell(value(ap, "I"), 0) << " days apart, from "
            << DayText(value(ap, "AP_STARTDATE")) << "\n";
}

// Under a table: why each of its scenarios that does not apply is "n/a".
void PrintNotApplicable(wb::Project& pra) {
  for (std::size_t r = 0; r < wb::kSwGrids.size(); ++r) {
    const std::string why = wb::NotApplicableReason(pra, r);
    if (!why.empty())
      std::cout << "  " << wb::kSwGridLabels[r] << " " << wb::kSwGrids[r] << " is not applicable: " << why
                << "; it has no concentration and takes no part in the risk classes\n";
  }
}

// The fate model's warnings, each with its scenario.
void PrintFateWarnings(const wb::Project& pra) {
  if (pra.PRZMDRESKAwarnings.empty()) return;
  std::cout << "Warnings of the fate model:\n";
  for (const std::string& w : pra.PRZMDRESKAwarnings) std::cout << "  " << w << "\n";
}

// The aquatic-ecosystem tables: per scenario the PEC and each organism's
// ratio PEC/PNEC.
void PrintAquatic(const wb::CalcResult& aq, wb::Project& pra) {
  std::cout << "\n" << aq.AssessmentName << ": PEC (ug/L) and ratio PEC/PNEC per organism\n";
  std::cout << "scenario          PEC";
  std::vector<std::pair<std::string, const wb::SubAssessmentResult*>> columns;
  for (const wb::AssessmentResult& t : aq.AssessmentResults)
    for (const wb::SubAssessmentResult& s : t.SubResults) {
      const std::string kind = t.Title == "Acute Risk" ? " acute" : t.Title == "Chronic Risk" ? " chronic" : "";
      columns.emplace_back(s.Name + kind, &s);
    }
  for (const auto& [name, s] : columns) Print(" %*s", std::max<int>(12, name.size()), name.c_str());
  std::cout << "\nPNEC (ug/L)          ";
  for (const auto& [name, s] : columns) Print(" %s", Cell(s->PNEC, std::max<int>(12, name.size())).c_str());
  std::cout << "\n";
  for (std::size_t r = 0; r < wb::kSwGrids.size(); ++r) {
    const double pec = columns.empty() ? wb::kMissing : columns[0].second->PEC[r][0];
    Print("%-4s %3d %s", wb::kSwGridLabels[r], wb::kSwGrids[r], Cell(pec).c_str());
    for (const auto& [name, s] : columns) Print(" %s", Cell(s->ETR[r][0], std::max<int>(12, name.size())).c_str());
    std::cout << "\n";
  }
  PrintNotApplicable(pra);
  PrintFateWarnings(pra);
  std::cout << "Risk class acute: " << ClassText(aq.RiskClass1) << "; chronic and plants: " << ClassText(aq.RiskClass2)
            << "\n";
}

// The drinking-water tables: per scenario the PEC, the daily intakes and
// their ratios to the reference intakes.
void PrintSurfaceWater(const wb::CalcResult& sw, wb::Project& pra) {
  const wb::Topic& sc = pra.GetAssessment(wb::TopicType::SW)->Scenario();
  const wb::SubAssessmentResult& a = sw.AssessmentResults[0].SubResults[0];
  const wb::SubAssessmentResult& c = sw.AssessmentResults[1].SubResults[0];
  const auto DrinkingPec = [&](std::size_t r) {
    if (a.PEC[r][0] == wb::kNotApplicable) return wb::kNotApplicable;
    const wb::VariableValue* v = sc.Find(wb::ScenarioVariableName("PEC_SW", wb::kSwGrids[r]));
    return v ? v->Value() : wb::kMissing;
  };
  std::cout << "\n" << sw.AssessmentName << ": PEC (ug/L), daily intake DI (mg/kg bw/d) and its ratio\n"
            << "  to the ARfD " << Cell(a.PNEC, 0) << " mg/kg bw/d (acute) and to the accepted chronic intake "
            << Cell(c.PNEC, 0) << " mg/kg bw/d (chronic)\n";
  std::cout << "scenario          PEC     DI acute  ratio acute   DI chronic ratio chronic\n";
  for (std::size_t r = 0; r < wb::kSwGrids.size(); ++r) {
    // The PEC of drinking water is the intake's source; its cell holds the intake.
    Print("%-4s %3d %s %s %s %s %s\n", wb::kSwGridLabels[r], wb::kSwGrids[r], Cell(DrinkingPec(r)).c_str(),
                Cell(a.PEC[r][0]).c_str(), Cell(a.ETR[r][0]).c_str(), Cell(c.PEC[r][0]).c_str(),
                Cell(c.ETR[r][0]).c_str());
  }
  PrintNotApplicable(pra);
  std::cout << "Risk class acute: " << ClassText(sw.RiskClass1) << "; chronic: " << ClassText(sw.RiskClass2) << "\n";
}

// The legend of the scenario labels, one line each.
void PrintLegend(const std::string& footnote) {
  std::cout << "\nScenarios:\n";
  std::size_t start = 0;
  while (start < footnote.size()) {
    std::size_t end = footnote.find("\r\n", start);
    std::cout << "  " << footnote.substr(start, end == std::string::npos ? std::string::npos : end - start) << "\n";
    if (end == std::string::npos) break;
    start = end + 2;
  }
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

// Why a file did not open as a database of the workbench: SQLite's reason
// when it is no sound database at all, else that its tables are not those
// of the kind.
std::string NotADatabaseReason(const std::filesystem::path& file) {
  try {
    wb::Database db;
    db.Open(file, true);
    db.Query("SELECT count(*) FROM sqlite_master");
  } catch (const std::exception& e) {
    return e.what();
  }
  return "its tables are not those of such a database";
}

// The column of the project row that holds the id of an item of the type.
const char* IdField(wb::TopicType t) {
  switch (t) {
    case wb::TopicType::PE: return "ai_id";
    case wb::TopicType::CR: return "crop_id";
    case wb::TopicType::AP: return "ap_id";
    case wb::TopicType::AQ: return "aq_id";
    case wb::TopicType::TE: return "te_id";
    case wb::TopicType::GW: return "gw_id";
    case wb::TopicType::SW: return "sw_id";
    case wb::TopicType::DI: return "di_id";
    case wb::TopicType::BE: return "be_id";
    case wb::TopicType::NT: return "nt_id";
    case wb::TopicType::OI: return "oi_id";
    case wb::TopicType::WIO: return "wio_id";
    case wb::TopicType::NTTP: return "nttp_id";
    case wb::TopicType::BIRD: return "bird_id";
    default: return "id";
  }
}

// How far a run got, for the words of a stop.
struct RunEnd {
  bool shown = false;   // the results were printed in full
  bool stored = false;  // stored results of the project's inputs stand: --reuse shows them
};

// True when the input log records the project's inputs as they are now.
bool ResultsStored(const wb::ChainEnvironment& env, wb::Project& pra) {
  try {
    return wb::chain::InputsUnchanged(env.settings.InputLog(), pra.Crop().Name, wb::ChainLoggedInputs(pra));
  } catch (const std::exception&) {
    return false;
  }
}

int RunProject(const std::filesystem::path& root, const std::filesystem::path& mainDb,
               const std::filesystem::path& aiDb, int praId, bool reuse, RunEnd& end) {
  ConsoleDialogs dialogs;
  wb::ProjectChainHost host(&dialogs, [](const std::string& text) {
    // One line per scenario step, in one piece: the scenarios' threads
    // that start programs meanwhile flush the output, and the line leaves
    // whole as it ends.
    std::cout << text + "\n";
  });
  wb::ChainEnvironment env;
  env.settings = wb::DeploymentChainSettings(root, mu::GetApplicationPath());
  env.settings.whenBusy = "Run chain_run again when it has ended.";
  env.host = &host;
  wb::GoalCalculations calculations;
  wb::RegisterChainGoals(calculations, env);
  wb::ProjectServices services;
  services.calculations = &calculations;

  wb::DataModule dm(dialogs);
  wb::Manager manager(dm, dialogs, nullptr, services);
  if (!manager.OpenDatabase(mainDb, wb::kMainDb)) {
    const std::string& fault = manager.RefusalReason;
    std::cerr << "chain_run: \"" << mainDb.string() << "\" cannot be opened as the main database: "
              << (fault.empty() ? NotADatabaseReason(mainDb) : fault) << "\n";
    return 1;
  }
  const bool aiOpened = manager.OpenDatabase(aiDb, wb::kAIDb);
  if (!aiOpened || !manager.Ready()) {
    const std::string& fault = manager.RefusalReason;
    std::cerr << "chain_run: \"" << aiDb.string() << "\" cannot be opened as the pesticide database"
              << (aiOpened ? std::string() : ": " + (fault.empty() ? NotADatabaseReason(aiDb) : fault)) << "\n";
    return 1;
  }
  wb::Project& pra = *manager.PRA();
  std::vector<wb::MissingItem> unknown;
  if (!wb::LoadProjectSelection(pra, dm, praId, wb::QuerySet::First, &unknown)) {
    std::cerr << "chain_run: there is no project " << praId << "\n";
    return 1;
  }
  if (!unknown.empty()) {
    for (const wb::MissingItem& u : unknown)
      std::cerr << "chain_run: project " << praId << " names " << wb::MissingItemText(u)
                << ", which its table does not hold (field " << IdField(u.type) << ")\n";
    return 1;
  }
  manager.SetScopeFromCrop();
  if (reuse && !wb::chain::InputsUnchanged(env.settings.InputLog(), pra.Crop().Name, wb::ChainLoggedInputs(pra))) {
    // A pass that runs in the deployment has set the log aside until it
    // has ended: that is the reason then.
    try {
      const wb::chain::DeploymentLock probe(root, env.settings.whenBusy);
    } catch (const std::exception& e) {
      std::cerr << "chain_run: " << e.what() << "\n";
      return 1;
    }
    std::error_code ec;
    const bool logged = std::filesystem::exists(env.settings.InputLog(), ec);
    std::cerr << "chain_run: no stored results for the project's inputs: the chain has not ended normally in \""
              << root.string() << "\" since they last changed (input log " << env.settings.InputLog().string()
              << (logged ? "" : ", which does not exist: the last pass ended before it or could not write it")
              << "); run without --reuse\n";
    return 1;
  }
  PrintProject(pra, praId);
  std::cout << (reuse ? "Stored results of the last run with these inputs\n" : "Model chain\n");

  pra.RunModels = !reuse;
  pra.PRZMDRESKAcalcResults.clear();
  pra.PRZMDRESKAwarnings.clear();
  pra.PRZMDRESKAapplications = 0;
  pra.PRZMDRESKAcapped = false;
  const wb::CalcResult aq = pra.GetAssessment(wb::TopicType::AQ)->Calculate();
  // A pass stopped by a signal shows no results (main says why).
  if (mu::StopSignalNumber() != 0) {
    end.stored = ResultsStored(env, pra);
    return 1;
  }
  // The surface-water goal takes the concentrations the aquatic goal left;
  // a pass that ended without any is not run a second time.
  const bool anyResult = !pra.PRZMDRESKAcalcResults.empty();
  if (!anyResult) pra.PRZMDRESKAcalcResults.assign(wb::kSwGrids.size(), {wb::kMissing, wb::kMissing});
  const wb::CalcResult sw = pra.GetAssessment(wb::TopicType::SW)->Calculate();
  pra.RunModels = false;

  // The messages of both goals, each once (and none that a dialog said).
  // Any of them (a scenario without its concentrations, an input log that
  // cannot be written) means the pass did not end as it should.
  std::vector<std::string> shown = dialogs.shown;
  bool complete = anyResult;
  for (wb::TopicType t : {wb::TopicType::AQ, wb::TopicType::SW})
    for (const std::string& m : pra.GetAssessment(t)->Scenario().Messages()) {
      complete = false;
      if (std::find(shown.begin(), shown.end(), m) != shown.end()) continue;
      shown.push_back(m);
      if (anyResult || m.rfind("No concentration for scenario", 0) != 0) std::cerr << "Message: " << m << "\n";
    }
  if (!anyResult) {
    std::cerr << "chain_run: the model chain gave no concentrations; no results to show\n";
    return 1;
  }
  // Beside the results: the applications the scenarios ran (at most 8).
  if (aq.ApplicationsComputed > 0) {
    const wb::VariableValue* n = pra.Application().Find("N");
    std::cout << "\nNo. of applications: " << Count(n ? n->Value() : wb::kMissing) << " ("
              << wb::ApplicationsComputedText(aq.ApplicationsComputed, aq.ApplicationsCapped, wb::TopicType::AQ)
              << ")\n";
  }
  PrintAquatic(aq, pra);
  PrintSurfaceWater(sw, pra);
  PrintLegend(sw.Footnote);
  end.shown = static_cast<bool>(std::cout.flush());
  if (!end.shown) end.stored = ResultsStored(env, pra);
  return complete ? 0 : 1;
}

// What the command line asks for; `status` is set when chain_run ends
// without a pass: the help (0) or a call that is wrong (2), said already.
struct Call {
  std::optional<int> status;
  int praId = 1;
  bool reuse = false;
};

Call ReadCall(int argc, char** argv) {
  Call call;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      call.status = 0;
      return call;
    }
  }
  if (argc < 4) {
    std::cerr << kUsage;
    call.status = 2;
    return call;
  }
  bool idGiven = false;
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--reuse") {
      call.reuse = true;
    } else if (const auto id = ProjectId(a)) {
      if (idGiven) {
        std::cerr << "chain_run: more than one project id given (" << call.praId << ", " << *id << ")\n";
        call.status = 2;
        return call;
      }
      call.praId = *id;
      idGiven = true;
    } else {
      std::cerr << "chain_run: \"" << a << "\" is not a project id (a whole number above 0) or --reuse\n"
                << kUsage;
      call.status = 2;
      return call;
    }
  }
  return call;
}

}  // namespace

int main(int argc, char** argv) {
  mu::CatchStopSignals();
  mu::CatchClosedOutput();
  // std::cout and std::cerr write through mu::WriteOutput while chain_run
  // runs, so that an output nobody takes never holds up a stop: the pass
  // ends, its programs end and it leaves nothing, whatever the reader does.
  // From the first word on: the help and the faults of the call are output
  // as the results are, and checked as they are.
  mu::StopAwareStandardStreams streams;
  const Call call = ReadCall(argc, argv);
  int status = 1;
  RunEnd end;
  if (call.status) {
    status = *call.status;
  } else if (InputsExist(argv[1], argv[2], argv[3])) {
    try {
      status = RunProject(argv[1], argv[2], argv[3], call.praId, call.reuse, end);
    } catch (const std::exception& e) {
      // A fault of the data: the message names the item and the field.
      std::cerr << "chain_run: " << e.what() << "\n";
    }
  }
  streams.Flush();
  if (const int signo = mu::StopSignalNumber(); signo != 0 && !call.status) {
    const std::string stopped = "chain_run: stopped by signal " + mu::StopSignalName(signo) +
                                (signo == SIGPIPE ? " (its output was closed by its reader)" : "");
    if (end.shown)
      std::cerr << stopped << " after its results were shown\n";
    else if (end.stored)
      std::cerr << stopped << " before its results were shown: the programs it started have ended, and the "
                << "results of the project's inputs are stored in \"" << argv[1]
                << "\"; chain_run with --reuse shows them\n";
    else
      std::cerr << stopped << ": the programs it started have ended, and the pass has no results\n";
    return 128 + signo;
  }
  // An output that could not take the results (a full disk, an I/O error,
  // an output closed or open for reading only) is no success, whatever the
  // pass gave; what it stored stays. Nor is a help text that could not be
  // written.
  if (const int failure = streams.Out().Failure(); failure != 0) {
    std::cerr << "chain_run: its " << (call.status ? "help text" : "results")
              << " could not be written in full to its standard output: " << std::strerror(failure);
    if (end.stored)
      std::cerr << "; the results of the project's inputs are stored in \"" << argv[1]
                << "\", and chain_run with --reuse shows them";
    std::cerr << "\n";
    return 1;
  }
  // Nor is one whose messages were lost: said where the results went.
  if (const int failure = streams.Err().Failure(); failure != 0) {
    std::cout << "chain_run: its messages could not be written in full to its standard error: "
              << std::strerror(failure) << "\n";
    return 1;
  }
  return status;
}
