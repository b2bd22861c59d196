// chain_run as a new user meets it: help, wrong arguments, a missing
// deployment folder or database, a project that does not exist, stored
// results asked for before the chain has run. Each ends with a message that
// names what is wrong and a non-zero status (help: 0), before any program
// of the chain starts; a help or message that could not be written is no
// success either.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/console_writes.h"
#include "tests/support/scratch.h"
#include "workbench/data/database.h"

namespace {

namespace fs = std::filesystem;

// The chain's deployment data copied to `dep` (the weather key readable by
// its owner only, as the chain asks) and the shipped databases to `dbs`.
void DeployWithDatabases(const fs::path& dep, const fs::path& dbs) {
  const fs::path data = fs::path(DRESKA_SOURCE_DIR) / "data";
  fs::create_directories(dep);
  fs::copy(data / "PRZM", dep / "PRZM", fs::copy_options::recursive);
  fs::copy(data / "DRESKA", dep / "DRESKA", fs::copy_options::recursive);
  fs::permissions(dep / "PRZM/Meteo/weather.key", fs::perms::owner_read | fs::perms::owner_write);
  const fs::path db = fs::path(DRESKA_BINARY_DIR) / "data/db";
  fs::copy_file(db / "main.db", dbs / "main.db");
  fs::copy_file(db / "ai.db", dbs / "ai.db");
}

struct Outcome {
  int status = -1;
  std::string out, err;
  pid_t pid = -1;
};

// How one of chain_run's streams fails: the full device, or no descriptor
// at all (`>&-`).
enum class Lost { FullDevice, Closed };

// Runs chain_run of this build with the arguments in `folder`, its output
// and error streams caught in files; the stream `lostFd` (1 or 2; 0: none)
// fails as `lost` says; `env`: "NAME=value" texts added to its environment.
Outcome RunChainRun(const std::vector<std::string>& args, const fs::path& folder, int lostFd = 0,
                    Lost lost = Lost::FullDevice, const std::vector<std::string>& env = {}) {
  const std::string program = std::string(DRESKA_BINARY_DIR) + "/chain_run";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || in < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::dup2(in, 0);
    if (lostFd > 0) {
      const int full = lost == Lost::FullDevice ? ::open("/dev/full", O_WRONLY) : -1;
      if (full >= 0 ? ::dup2(full, lostFd) < 0 : ::close(lostFd) != 0) ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  Outcome r;
  r.pid = pid;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = testsupport::ReadText(out);
  r.err = testsupport::ReadText(err);
  return r;
}

struct BadCall {
  const char* label;
  std::vector<std::string> args;  // "DEP", "MAIN" and "AI" stand for the scratch deployment and databases
  int status;
  const char* stream;   // "out" or "err": where the message goes
  const char* message;  // part of the message
  const char* sql = nullptr;  // a change of the main database's data first
};

void PrintTo(const BadCall& c, std::ostream* os) { *os << c.label; }

class ChainRunCall : public ::testing::TestWithParam<BadCall> {
 protected:
  void SetUp() override {
    fs::create_directories(dir.Path() / "dep/PRZM");
    fs::create_directories(dir.Path() / "dep/DRESKA");
    fs::create_directories(dir.Path() / "bare");
    const fs::path db = fs::path(DRESKA_BINARY_DIR) / "data/db";
    fs::copy_file(db / "main.db", dir.Path() / "main.db");
    fs::copy_file(db / "ai.db", dir.Path() / "ai.db");
  }
  testsupport::ScratchDir dir{"chain_run_"};
};

TEST_P(ChainRunCall, EndsWithAMessageNamingTheFault) {
  const BadCall& c = GetParam();
  std::vector<std::string> args;
  for (const std::string& a : c.args) {
    if (a == "DEP") args.push_back((dir.Path() / "dep").string());
    else if (a == "MAIN") args.push_back((dir.Path() / "main.db").string());
    else if (a == "AI") args.push_back((dir.Path() / "ai.db").string());
    else args.push_back(a);
  }
  if (c.sql) {
    wb::Database db;
    db.Open(dir.Path() / "main.db", false);
    db.Exec(c.sql);
  }
  const Outcome r = RunChainRun(args, dir.Path());
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  const std::string& text = std::string(c.stream) == "out" ? r.out : r.err;
  EXPECT_NE(text.find(c.message), std::string::npos) << "out: " << r.out << "\nerr: " << r.err;
  // A fault is said at once: nothing before it on the output.
  if (std::string(c.stream) == "err") {
    EXPECT_EQ(r.out, "");
  }
  // Nothing of the chain ran and no database was made.
  EXPECT_FALSE(fs::exists(dir.Path() / "dep/PRZM/AQInputValueLog.ini"));
  EXPECT_FALSE(fs::exists(dir.Path() / "missing.db"));
}

INSTANTIATE_TEST_SUITE_P(
    NewUser, ChainRunCall,
    ::testing::Values(
        BadCall{"help", {"--help"}, 0, "out", "usage: chain_run <deployment folder> <main.db> <ai.db>"},
        BadCall{"tooFewArguments", {"DEP", "MAIN"}, 2, "err", "usage: chain_run"},
        BadCall{"idWithTrailingText", {"DEP", "MAIN", "AI", "1x"}, 2, "err",
                "\"1x\" is not a project id (a whole number above 0) or --reuse"},
        BadCall{"idZero", {"DEP", "MAIN", "AI", "0"}, 2, "err", "\"0\" is not a project id"},
        BadCall{"twoIds", {"DEP", "MAIN", "AI", "1", "2"}, 2, "err", "more than one project id given (1, 2)"},
        BadCall{"noDeploymentFolder", {"nowhere", "MAIN", "AI"}, 1, "err",
                "the deployment folder \"nowhere\" does not exist"},
        BadCall{"folderWithoutChainData", {"bare", "MAIN", "AI"}, 1, "err",
                "the deployment folder \"bare\" has no folder PRZM"},
        BadCall{"noMainDatabase", {"DEP", "missing.db", "AI"}, 1, "err",
                "the main database \"missing.db\" does not exist"},
        BadCall{"databasesSwapped", {"DEP", "AI", "MAIN"}, 1, "err",
                "cannot be opened as the main database: it has no table \"variable\" (it is not a MORVEL database)"},
        BadCall{"noSuchProject", {"DEP", "MAIN", "AI", "99"}, 1, "err", "there is no project 99"},
        BadCall{"reuseBeforeAnyRun", {"DEP", "MAIN", "AI", "--reuse"}, 1, "err",
                "no stored results for the project's inputs"},
        BadCall{"cropThatDoesNotExist", {"DEP", "MAIN", "AI"}, 1, "err",
                "project 1 names the crop (id 77), which its table does not hold (field crop_id)", "UPDATE pra SET crop_id = 77 WHERE id = 1"},
        BadCall{"mainDatabaseOfAnOlderSchema", {"DEP", "MAIN", "AI"}, 1, "err",
                "cannot be opened as the main database: it has no table \"sc_nttp\"", "DROP TABLE sc_nttp"},
        BadCall{"rateThatIsText", {"DEP", "MAIN", "AI"}, 1, "err",
                "(id 2, table applications): the field AR holds \"1,5\", which is not a number",
                "UPDATE applications SET AR = '1,5' WHERE id = 2"}),
    [](const auto& info) { return std::string(info.param.label); });

// The help and the faults of the call are output as the results are: when
// they could not be written (a full device, a stream closed), chain_run
// ends with status 1, not with the status of the text it could not write,
// and says so on its other stream.
struct LostText {
  const char* label;
  std::vector<std::string> args;
  int lostFd;
  Lost lost;
  const char* said;  // on the other stream, whole
};
void PrintTo(const LostText& c, std::ostream* os) { *os << c.label; }

class ChainRunTextLost : public ::testing::TestWithParam<LostText> {
 protected:
  testsupport::ScratchDir dir{"chain_run_lost_"};
};

TEST_P(ChainRunTextLost, IsNoSuccessAndSaysSoOnTheOtherStream) {
  const LostText& c = GetParam();
  const Outcome r = RunChainRun(c.args, dir.Path(), c.lostFd, c.lost);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(c.lostFd == 1 ? r.err : r.out, c.said);
}

INSTANTIATE_TEST_SUITE_P(
    NewUser, ChainRunTextLost,
    ::testing::Values(
        LostText{"helpOnAFullDevice", {"--help"}, 1, Lost::FullDevice,
                 "chain_run: its help text could not be written in full to its standard output: No space left on "
                 "device\n"},
        LostText{"helpWithItsOutputClosed", {"-h"}, 1, Lost::Closed,
                 "chain_run: its help text could not be written in full to its standard output: Bad file "
                 "descriptor\n"},
        LostText{"tooFewArgumentsOnAFullDevice", {"DEP"}, 2, Lost::FullDevice,
                 "chain_run: its messages could not be written in full to its standard error: No space left on "
                 "device\n"},
        LostText{"projectIdWrongWithItsErrorClosed", {"DEP", "MAIN", "AI", "x"}, 2, Lost::Closed,
                 "chain_run: its messages could not be written in full to its standard error: Bad file "
                 "descriptor\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// A fault of one scenario's deployment: chain_run ends with status 1, names
// the scenario and why, and shows its values as missing, never as 0.
struct ScenarioFault {
  const char* label;
  const char* file;  // under the deployment folder
  const char* cause;
};
void PrintTo(const ScenarioFault& c, std::ostream* os) { *os << c.label; }

class ChainRunScenarioFault : public ::testing::TestWithParam<ScenarioFault> {
 protected:
  testsupport::ScratchDir dir{"chain_run_fault_"};
};

TEST_P(ChainRunScenarioFault, EndsWithStatusOneAndTheScenarioMissing) {
  const fs::path dep = dir.Path() / "dep";
  DeployWithDatabases(dep, dir.Path());
  const fs::path file = dep / GetParam().file;
  if (std::string(GetParam().label) == "placeholderUnfilled") {
    std::string text = testsupport::ReadText(file);
    text.replace(text.find("[WORK_DIR]217"), 10, "[WORKDIR]");
    std::ofstream(file, std::ios::trunc) << text;
  } else if (std::string(GetParam().label) == "archiveTruncated") {
    fs::resize_file(file, fs::file_size(file) / 2);
  } else {
    fs::remove(file);
  }
  const Outcome r = RunChainRun({dep.string(), (dir.Path() / "main.db").string(), (dir.Path() / "ai.db").string()},
                                dir.Path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Scenario 217: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(GetParam().cause), std::string::npos) << r.err;
  // Every row of scenario 217 holds "missing" and no 0.
  std::size_t rows = 0;
  for (std::size_t at = r.out.find("\n2b*  217"); at != std::string::npos; at = r.out.find("\n2b*  217", at + 1)) {
    const std::string row = r.out.substr(at + 10, r.out.find('\n', at + 1) - at - 10);
    ++rows;
    EXPECT_NE(row.find("missing"), std::string::npos) << row;
    EXPECT_EQ((" " + row + " ").find(" 0 "), std::string::npos) << row;
  }
  EXPECT_EQ(rows, 2u) << r.out;
  EXPECT_FALSE(fs::exists(dep / "PRZM/AQInputValueLog.ini"));
}

INSTANTIATE_TEST_SUITE_P(
    Deployment, ChainRunScenarioFault,
    ::testing::Values(ScenarioFault{"fateTemplateMissing", "DRESKA/217/217.drq.tmplt", "217.drq.tmplt\" does not exist"},
                      ScenarioFault{"archiveTruncated", "PRZM/Meteo/217_pot.crypt", "217_pot.crypt\" cannot be"},
                      ScenarioFault{"placeholderUnfilled", "PRZM/217/POTATOES/1/217-POT-1.RUN.TMPLT",
                                    "holds the placeholder \"[WORKDIR]\""}),
    [](const auto& info) { return std::string(info.param.label); });

// chain_run through the programs of this build on a deployment with two
// more projects: Alphazin on maize, which is not grown in scenario 217, and
// Betamethrin on potatoes, whose ponds' concentrations exceed its solubility.
class ChainRunProjects : public ::testing::Test {
 protected:
  void SetUp() override {
    DeployWithDatabases(dep, dir.Path());
    wb::Database main;
    main.Open(dir.Path() / "main.db", false);
    const char* columns = "aq_id, te_id, be_id, nt_id, gw_id, sw_id, di_id, bird_id, nttp_id, oi_id, wio_id";
    main.Exec(std::string("INSERT INTO pra (id, name, descr, readonly, ai_id, crop_id, ap_id, ") + columns +
              ") SELECT 2, 'Maize', 'Alphazin on maize', 0, 2, 2, 2, " + columns + " FROM pra WHERE id = 1");
    main.Exec(std::string("INSERT INTO pra (id, name, descr, readonly, ai_id, crop_id, ap_id, ") + columns +
              ") SELECT 3, 'Betamethrin', 'Betamethrin on potatoes', 0, 3, 1, 2, " + columns +
              " FROM pra WHERE id = 1");
  }
  Outcome Run(const char* project) {
    return RunChainRun({dep.string(), (dir.Path() / "main.db").string(), (dir.Path() / "ai.db").string(), project},
                       dir.Path());
  }
  // The lines of the output that begin with `start`.
  static std::vector<std::string> Lines(const std::string& out, const std::string& start) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = out.find('\n', at);
      const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (line.rfind(start, 0) == 0) lines.push_back(line);
      at = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
  }
  testsupport::ScratchDir dir{"chain_run_projects_"};
  fs::path dep = dir.Path() / "dep";
};

TEST_F(ChainRunProjects, AScenarioTheCropLacksIsNotApplicableAndNoFailure) {
  const Outcome r = Run("2");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = Lines(r.out, "2b*  217");
  ASSERT_EQ(rows.size(), 2u) << r.out;  // aquatic and drinking water
  for (const std::string& row : rows) {
    EXPECT_NE(row.find("n/a"), std::string::npos) << row;
    EXPECT_EQ(row.find("missing"), std::string::npos) << row;
    EXPECT_EQ((row + " ").find(" 0 "), std::string::npos) << row;
  }
  EXPECT_EQ(Lines(r.out, "  2b* 217 is not applicable: the crop \"Maize\" is not grown in scenario 217").size(), 2u)
      << r.out;
  // The classes stand on 191 and 373 alone; none is undefined.
  for (const std::string& line : Lines(r.out, "Risk class")) EXPECT_EQ(line.find("ndefined"), std::string::npos) << line;
  for (const char* row : {"1*   191", "2a*  373"})
    for (const std::string& line : Lines(r.out, row)) EXPECT_EQ(line.find("n/a"), std::string::npos) << line;
  EXPECT_TRUE(fs::exists(dep / "PRZM/AQInputValueLog.ini"));
  EXPECT_FALSE(fs::exists(dep / "DRESKA/217/217.out"));
}

// Its output leaves a line at a time, each line (made of many pieces: the
// cells of a table) in one write as it ends; every byte, in order.
TEST_F(ChainRunProjects, EachLineOfItsOutputLeavesInOneWrite) {
  const fs::path record = dir.Path() / "writes";
  const Outcome r = RunChainRun({dep.string(), (dir.Path() / "main.db").string(), (dir.Path() / "ai.db").string()},
                                dir.Path(), 0, Lost::FullDevice,
                                {std::string("LD_PRELOAD=") + DRESKA_CONSOLE_WRITES_PRELOAD,
                                 "ASAN_OPTIONS=verify_asan_link_order=0", "DRESKA_CONSOLE_WRITES=" + record.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> writes = testsupport::ConsoleWrites(record.string() + "." + std::to_string(r.pid));
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(testsupport::WriteNotEndingALine(writes), "");
  std::string all;
  for (const std::string& w : writes) all += w;
  EXPECT_EQ(all, r.out);
  EXPECT_NE(r.out.find("Risk class acute"), std::string::npos) << r.out;
}

TEST_F(ChainRunProjects, BetamethrinsPondsWarnOfTheSolubilityAndKeepTheFateModelsLog) {
  const Outcome r = Run("3");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* scenario : {"  Scenario 373 (2a*), ", "  Scenario 217 (2b*), "}) {
    const std::vector<std::string> warned = Lines(r.out, scenario);
    ASSERT_EQ(warned.size(), 1u) << r.out;
    EXPECT_NE(warned[0].find("warning of the fate model: Concentration in water layer of BETAME exceeds solubility"),
              std::string::npos)
        << warned[0];
  }
  EXPECT_TRUE(Lines(r.out, "  Scenario 191").empty()) << r.out;
  // The pond's folder keeps the fate model's log: its input echo, its
  // warning and then the postprocessor's lines.
  const std::string log = testsupport::ReadText(dep / "DRESKA/373/373.log");
  const std::size_t echo = log.find("ExposureReport");
  const std::size_t warning = log.find("exceeds solubility");
  const std::size_t post = log.find("* DRESKA-postprocessor: ");
  EXPECT_NE(echo, std::string::npos) << log.substr(0, 300);
  EXPECT_NE(warning, std::string::npos);
  ASSERT_NE(post, std::string::npos) << log.substr(log.size() > 300 ? log.size() - 300 : 0);
  EXPECT_LT(echo, post);
  EXPECT_LT(warning, post);
}

// The header shows the scheme as it stands, its rate with the digits that
// tell it apart (4 decimals, more where a rate needs them: 0.00125 is not
// 0.0013), and the results
// say with how many applications a season the scenarios ran: a scheme of 20
// runs with 8, says so beside the results and in the cap's warning, and
// still ends with status 0 (every result was given); one of 8 claims no cap.
TEST_F(ChainRunProjects, TheHeaderKeepsTheRatesDigitsAndTheResultsSayTheApplicationsComputed) {
  const struct {
    const char* rate;
    int n;
    const char* scheme;     // the header's "N x rate"
    const char* computed;   // the line beside the results
    bool capped;
  } cases[] = {
      {"99.999", 20, ": 20 x 99.9990 kg/ha, 10 days apart",
       "No. of applications: 20 (results computed with 8 applications, the most the Aquatic protection goal takes)",
       true},
      {"12.345", 8, ": 8 x 12.3450 kg/ha, 10 days apart", "No. of applications: 8 (results computed with 8 applications)",
       false},
      {"0.00125", 8, ": 8 x 0.00125 kg/ha, 10 days apart",
       "No. of applications: 8 (results computed with 8 applications)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    {
      wb::Database main;
      main.Open(dir.Path() / "main.db", false);
      main.Exec(std::string("UPDATE applications SET AR = ") + c.rate + ", N = " + std::to_string(c.n) +
                ", I = 10 WHERE id = 2");
    }
    const Outcome r = Run("1");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> header = Lines(r.out, "  application scheme: ");
    ASSERT_EQ(header.size(), 1u) << r.out;
    EXPECT_NE(header[0].find(c.scheme), std::string::npos) << header[0];
    EXPECT_EQ(Lines(r.out, c.computed), std::vector<std::string>{c.computed}) << r.out;
    // The runoff model's input holds the applications that ran: 8 in each of 33 years.
    const std::string inp = testsupport::ReadText(dep / "PRZM/191/POTATOES/1/191-POT-1.INP");
    EXPECT_NE(inp.find("264 applications"), std::string::npos);
    const bool warned = r.err.find("Warning: Maximum value for N (number of applications) in Aquatic protection "
                                   "goal is 8 because of use of PRZM model.\nN will be set to 8.") != std::string::npos;
    EXPECT_EQ(warned, c.capped) << r.err;
    EXPECT_EQ(r.err.find("Message: "), std::string::npos) << r.err;
  }
}

// The line beside the results that says with how many applications they
// were computed stands only where a scenario gave its concentrations: a
// pass in which 191 and 373 did and 217 did not says it, one in which no
// scenario did (373's weather archive missing stops the pass before its
// programs start) says it nowhere; the header keeps the scheme's number.
// Both end with status 1.
TEST_F(ChainRunProjects, OnlyAPassWithResultsSaysTheApplicationsTheyWereComputedWith) {
  const struct {
    const char* label;
    const char* removed;               // under the deployment folder, as under data/
    std::vector<std::string> results;  // the rows that have concentrations
  } cases[] = {
      {"someScenariosGaveResults", "PRZM/217/POTATOES/1/postproc.inp", {"1*   191", "2a*  373"}},
      {"noScenarioGaveResults", "PRZM/Meteo/373_pot.crypt", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(dep / c.removed);
    const Outcome r = Run("1");
    fs::copy_file(fs::path(DRESKA_SOURCE_DIR) / "data" / c.removed, dep / c.removed);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Lines(r.out, "  application scheme: ").size(), 1u) << r.out;
    for (const char* row : {"1*   191", "2a*  373", "2b*  217"}) {
      const bool given = std::find(c.results.begin(), c.results.end(), row) != c.results.end();
      const std::vector<std::string> lines = Lines(r.out, row);
      ASSERT_EQ(lines.size(), 2u) << r.out;  // aquatic and drinking water
      for (const std::string& line : lines) EXPECT_EQ(line.find("missing") == std::string::npos, given) << line;
    }
    if (c.results.empty()) {
      EXPECT_TRUE(Lines(r.out, "No. of applications").empty()) << r.out;
      EXPECT_EQ(r.out.find("computed with"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(Lines(r.out, "No. of applications"),
                std::vector<std::string>{"No. of applications: 3 (results computed with 3 applications)"})
          << r.out;
    }
  }
}

}  // namespace
