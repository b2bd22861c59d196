#pragma once
// The model chain: for each surface-water scenario of the crop, the runoff
// model, the PRZM postprocessor and, for the pond scenarios, the fate model
// and its postprocessor, run in the deployment's folders; the two exposure
// concentrations of each scenario read back from the summary files; the
// input log that lets a later calculation reuse them.

#include <array>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "workbench/chain/chain_inputs.h"
#include "workbench/chain/chain_results.h"

namespace wb::chain {

// The surface-water scenarios, in the slot order of the chain's results.
inline constexpr std::array<int, 3> kSwGrids = {191, 373, 217};

// The most applications a season the runoff model takes: a scheme with more
// runs with this many (and says so).
inline constexpr int kMaxApplications = 8;

// One surface-water scenario of a crop.
struct SwScenario {
  int number = 0;
  std::string przmName;
  std::string przmAbbrev;
  int cycle = 0;
  std::string meteoFileName;
};

// Where the chain's programs and deployment data are.
struct ChainSettings {
  std::filesystem::path root;  // holds PRZM/ and DRESKA/
  std::filesystem::path przmProgram;  // the outside runoff model
  std::filesystem::path przmVado;
  std::filesystem::path dreska;
  std::filesystem::path dreskaVado;
  std::filesystem::path keyFile;  // empty: weather.key in the weather folder
  // What the user does when another pass holds the deployment: the last
  // words of the refusal.
  std::string whenBusy = "Calculate again when it has ended.";

  std::filesystem::path PrzmFolder() const { return root / "PRZM"; }
  std::filesystem::path DreskaFolder() const { return root / "DRESKA"; }
  std::filesystem::path MeteoFolder() const { return PrzmFolder() / "Meteo"; }
  std::filesystem::path InputLog() const { return PrzmFolder() / "AQInputValueLog.ini"; }
  std::filesystem::path KeyFile() const { return keyFile.empty() ? MeteoFolder() / "weather.key" : keyFile; }
};

// A value that the chain takes from the databases, with the range of its
// variable definition: the range the window takes, which every program of
// the chain takes too.
struct CheckedValue {
  std::string name;   // the variable
  std::string label;  // how the user knows it (its caption)
  std::string owner;  // the item it belongs to, e.g. the pesticide "Alphazin"
  double value = kMissing;
  double lowest = -std::numeric_limits<double>::infinity();
  double highest = std::numeric_limits<double>::infinity();
  bool lowestExcluded = false;  // the value lies above `lowest`
  bool wholeNumber = false;     // a count, a flag or an id
  std::string unit;
  bool required = false;  // it fills a program input: a missing value stops the pass
};

// Everything one pass of the chain takes from the project.
struct ChainCase {
  std::string cropName;
  std::string pesticideName;
  std::vector<SwScenario> scenarios;
  // The crop's scenario scope when it cannot be read (then no scenarios),
  // with the reason; both empty otherwise.
  std::string unreadableScope, scopeReason;
  SubstanceValues pe;       // HENRY derived at the scenario's temperature
  double N = kMissing;      // number of applications
  double I = kMissing;      // interval between applications (d)
  double startDate = kMissing;  // first application (days since 30-Dec-1899)
  double rate = kMissing;   // application rate (kg/ha)
  double driftDeposition = kMissing;  // crop, fraction of the rate
  double temperature = kMissing;      // aquatic scenario's water temperature (K)
  std::vector<LoggedInput> inputs;  // the inputs that decide a new run
  // Every value above and every other input of the goals that take the
  // chain's results, as the databases hold it, in the order it is checked.
  std::vector<CheckedValue> checked;
};

// Before any program starts: the crop's scenario scope can be read and
// names one or more surface-water scenarios, each one the deployment knows
// (kSwGrids); every checked value
// is a finite number inside its range (a whole number where it counts), and
// a required one is there; more than one application comes at least a day
// after the one before, and the applications of a season fall on days that
// every year 1903 to 1935 has, within the calendar year of the first (the
// chain repeats the season in each year). A ChainError names the first fault:
// the value by its label and its item, or the crop and its scenarios.
void CheckChainCase(const ChainCase& chainCase);

// The workbench's services to the chain. The scenarios run side by side:
// Progress comes from their threads, but the chain makes one call of
// Progress, Warning or Error at a time; RunProgram is called from several
// threads at once.
class ChainHost {
 public:
  virtual ~ChainHost() = default;
  virtual void Progress(const std::string& text) = 0;
  virtual void Warning(const std::string& text) = 0;
  virtual void Error(const std::string& text) = 0;
  // A warning that takes nothing from the results (the number of
  // applications capped at kMaxApplications, said by a pass that runs the
  // programs, not by one that reads stored results): a Warning unless the
  // host tells the two apart.
  virtual void Note(const std::string& text) { Warning(text); }
  // The time now: a pass's results carry the time its end is reached.
  virtual std::chrono::system_clock::time_point Now();
  // The date of the run (yyyy-mm-dd, of Now) for the input log.
  virtual std::string Today();
  // Starts args[0] with the arguments args[1...] in `folder` (for the started
  // program alone), standard input on /dev/null, and waits for its end;
  // what it printed (standard output and error, their last part) goes into
  // `output`, the reason shown when it leaves no error file. Returns its
  // exit code, 127 when it cannot be started. The program ends when the
  // pass's process ends.
  virtual int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                         std::string& output);
};

// Per slot of kSwGrids: element 0 the aquatic-ecosystem concentration, 1 the
// drinking-water concentration (mg.m-3). Empty until a scenario is stored.
using ChainSlots = std::vector<std::array<double, 2>>;

// A scenario of the crop's list that gave no concentrations, and why.
struct ScenarioFailure {
  int scenario = 0;
  std::string why;
};

// A warning that the fate model wrote for a scenario (FateModelWarnings).
struct ScenarioWarning {
  int scenario = 0;
  std::string text;
};

struct ChainPass {
  bool ranPrograms = false;
  bool logWritten = false;
  // A fault that ended the pass before its scenarios, or the input log that
  // a pass which reached its end could not write (its results then stand,
  // but no later pass can take them as its own).
  std::string guardMessage;
  // When the pass that made the results ended, to the second: this pass's
  // end when it ran the programs, the logged run's when it read stored
  // results (LoggedRunTime). Zero when the pass gave no results.
  std::chrono::system_clock::time_point resultsTime{};
  // The applications a season that the scenarios ran with (the scheme's N,
  // at most kMaxApplications), also when stored results are read; 0 when
  // the pass ended before its scenarios.
  int applications = 0;
  std::vector<ScenarioFailure> failures;  // in the order of the crop's list
  // The fate model's warnings of the scenarios that gave their
  // concentrations, in the order of the crop's list (also when stored
  // results are read); a scenario without them has its failure instead.
  std::vector<ScenarioWarning> warnings;
};

// One pass of the chain. It holds the deployment for its whole run (a
// DeploymentLock: a second pass in the folder ends at once with a guard
// message that says a pass runs there), and first removes weather files
// that a pass killed before its end left. A scenario that the crop's list
// names twice runs once.
// Its inputs are checked first (CheckChainCase), so
// that a fault of them stops the pass before any program starts. Programs
// run only with runModels; without it the summary files of the last run are
// read when the input log shows the inputs unchanged, and nothing happens
// otherwise.
// With runModels every scenario's input files and weather are made first:
// a fault of the deployment (a template missing or holding a placeholder
// without a value, a weather archive missing, damaged or without the
// scenario's weather file) stops the pass before any program starts. Then
// the scenarios' programs run side by side, every scenario at once (the
// operating system shares the cores among the programs); each scenario's
// messages are given in the order of the crop's list once all have ended,
// and the input log is written only when every program ended normally. A program that fails is reported with its
// scenario and its own reason: its error file, else what it printed.
// Once the scenarios are reached, `results` has all slots: a scenario of the
// crop's list that gave no concentrations holds kMissing and is named in
// `failures`; a slot of a scenario that the list lacks holds kNotApplicable
// (the crop is not grown there: no concentration, and none missing).
// A stop signal that the process catches (lib/stop_signal.h; chain_run and
// the window do) is passed on to the programs that run, which end as
// their own stop does; no program starts after it, and the pass ends with
// `guardMessage` saying so and nothing else: no scenario's messages, no
// input log, its weather removed. A stop that comes as the input log is
// written ends the pass the same way: the log that the pass's programs
// made goes again (a pass that read stored results keeps the log that
// records them), and its scenarios' values are missing.
ChainPass RunModelChain(const ChainSettings& settings, const ChainCase& chainCase, bool runModels,
                        ChainHost& host, ChainSlots& results);

// The folders and files of one scenario.
struct ScenarioFiles {
  std::filesystem::path workFolder;    // PRZM work folder
  std::filesystem::path runFile;       // PRZM run file
  std::filesystem::path inputFile;     // PRZM input file
  std::filesystem::path archive;       // encrypted weather
  std::string weatherName;             // the weather file PRZM reads
  std::filesystem::path przmSummary;   // postproc.morvel
  std::filesystem::path loadingsFile;  // postproc.p2q
  std::filesystem::path dreskaFolder;
  std::filesystem::path drqFile;
  std::filesystem::path dreskaOutput;
  std::filesystem::path dreskaSummary;
};
ScenarioFiles FilesOfScenario(const ChainSettings& settings, const SwScenario& scenario);

}  // namespace wb::chain
