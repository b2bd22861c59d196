// A postprocessor killed outright (SIGKILL: no handler runs) at a moment of
// its end, then the next run of the id: whether that one succeeds, fails or
// is stopped, every output is wholly of one run, never a mix of the earlier
// results and the killed run's, and nothing kept aside stays. The killed
// end's results stand only when it got as far as its record that the end
// is sure, made just before its success marker takes its name; otherwise
// the earlier files (or none, where a name had none) are back, whatever
// runs of other ids, or of the fate model under the id, in the same folder
// did in between. The moment is reached through a preloaded library.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/profile.h"
#include "lib/run_env.h"
#include "tests/post/dreska_series.h"
#include "tests/support/scratch.h"
#include "tests/support/signalled_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScratchDir;

const fs::path kPrzmFixtures = fs::path(DRESKA_SOURCE_DIR) / "tests" / "post" / "fixtures" / "przm";

struct Program {
  std::string Name, RunId;
  std::vector<std::string> Outputs;
  mu::Profile Profile;
};

Program Of(const std::string& name) {
  if (name == "PRZM_vado")
    return {name, "postproc", {"postproc.out", "postproc.p2q", "postproc.morvel"}, mu::Profile::PrzmVado()};
  return {name, "373", {"373_morvel.dreska"}, mu::Profile::DreskaVado()};
}

// The same program under another run id, in the same folder.
Program OtherId(const std::string& name) {
  if (name == "PRZM_vado") return {name, "other", {"other.out", "other.p2q", "other.morvel"}, mu::Profile::PrzmVado()};
  return {name, "777", {"777_morvel.dreska"}, mu::Profile::DreskaVado()};
}

// The inputs of a run of the other id (good, or failing once its lock is
// taken: a period that does not end on the last day of a month, a time
// series cut short); their names. It reads the runoff model's files of the
// program's own run.
std::set<std::string> WriteOtherInputs(const Program& other, const fs::path& dir, bool good) {
  if (other.Name == "DRESKA_vado") {
    std::ofstream(dir / "777.out", std::ios::binary)
        << (good ? posttest::SeriesText(posttest::AnnualMaximaSeries(11), "01-Jan-1903", "777") : "* a time series cut short\n");
    return {"777.out"};
  }
  std::string text = ReadText(kPrzmFixtures / "postproc.inp");
  if (!good) {
    const std::string end = "31-Dec-1980           TimEnd";
    EXPECT_NE(text.find(end), std::string::npos);
    text.replace(text.find(end), end.size(), "30-Dec-1980           TimEnd");
  }
  std::ofstream(dir / "other.inp", std::ios::binary) << text;
  return {"other.inp"};
}

// The inputs of a good run; their names.
std::set<std::string> WriteInputs(const Program& p, const fs::path& dir) {
  std::set<std::string> names;
  if (p.Name == "DRESKA_vado") {
    std::ofstream(dir / "373.out", std::ios::binary) << posttest::SeriesText(posttest::AnnualMaximaSeries(12));
    return {"373.out"};
  }
  for (const auto& e : fs::directory_iterator(kPrzmFixtures)) {
    fs::copy_file(e.path(), dir / e.path().filename());
    names.insert(e.path().filename().string());
  }
  return names;
}

// Inputs that make the run fail once its lock is taken: a negative
// application rate, a time series cut short.
void SpoilInputs(const Program& p, const fs::path& dir) {
  if (p.Name == "DRESKA_vado") {
    std::ofstream(dir / "373.out", std::ios::binary) << "* a time series cut short\n";
    return;
  }
  std::string text = ReadText(dir / "PRZM.INP");
  const std::string good = "   2 180          1.0000";
  ASSERT_NE(text.find(good), std::string::npos);
  text.replace(text.find(good), good.size(), "   2 180          -0.500");
  std::ofstream(dir / "PRZM.INP", std::ios::binary) << text;
}

// A result's text without the line that says when it was made.
std::string Undated(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(start, 13, "*  Created:  ") != 0) out.append(text, start, end - start);
    start = end;
  }
  return out;
}

// The names in a folder.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Where an output in `dir` comes from: "results" (the text of `fresh`, the
// results of a good run), "earlier" (the text an earlier run left, as the
// tests write it), "none", or another text.
std::string Origin(const fs::path& dir, const std::string& name, const std::map<std::string, std::string>& fresh) {
  if (!fs::exists(dir / name)) return "none";
  const std::string text = ReadText(dir / name);
  if (text == "earlier " + name + "\n") return "earlier";
  return Undated(text) == fresh.at(name) ? "results" : "other: " + text.substr(0, 200);
}

// The program's run in `dir`, the preloaded library given `env` (its
// console into the file `console`): its status.
int RunIn(const Program& p, const fs::path& dir, const fs::path& console, const std::vector<std::string>& env = {}) {
  std::vector<std::string> full = env;
  if (!env.empty()) {
    full.push_back(std::string("LD_PRELOAD=") + DRESKA_STOP_AT_RENAME_PRELOAD);
    full.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  testsupport::SignalledRun run({(fs::path(DRESKA_BINARY_DIR) / p.Name).string(), p.RunId}, dir,
                                console, full);
  return run.Started() ? run.Wait() : -1;
}

struct KillMoment {
  const char* Name;
  const char* Program;
  std::vector<std::string> Env;  // the preload's moment, with SIGKILL
  bool ResultsStand;             // the killed end's marker was complete
  const char* NoEarlier;         // an output that had no earlier file, or none
};
void PrintTo(const KillMoment& m, std::ostream* os) { *os << m.Name; }

enum class Next { Succeeds, Fails, IsStopped };
const char* NameOf(Next n) {
  return n == Next::Succeeds ? "NextSucceeds" : n == Next::Fails ? "NextFails" : "NextIsStopped";
}

const std::string kKill = "DRESKA_STOP_SIGNAL=" + std::to_string(SIGKILL);

class KilledEnd : public ::testing::TestWithParam<std::tuple<KillMoment, Next>> {};

TEST_P(KilledEnd, LeavesEveryOutputOfOneRunAndNothingAside) {
  const auto& [moment, next] = GetParam();
  const Program p = Of(moment.Program);
  if (!fs::exists(fs::path(DRESKA_BINARY_DIR) / p.Name)) GTEST_SKIP() << "program not built: " << p.Name;
  ScratchDir scratch("killed_end_");
  ScratchDir consoleDir("killed_end_console_");
  const fs::path console = consoleDir.Path() / "console.txt";

  // What a run of these inputs gives (in the same folder: the outputs name it).
  const fs::path& dir = scratch.Path();
  std::set<std::string> expected = WriteInputs(p, dir);
  ASSERT_EQ(RunIn(p, dir, console), 0) << ReadText(dir / (p.RunId + ".err"));
  std::map<std::string, std::string> fresh;
  for (const std::string& name : p.Outputs) fresh[name] = Undated(ReadText(dir / name));
  fs::remove(dir / p.Profile.SuccessMarkerName);

  // The earlier results, the run killed at the moment, the next run.
  for (const std::string& name : p.Outputs) {
    fs::remove(dir / name);
    if (!moment.NoEarlier || name != moment.NoEarlier) std::ofstream(dir / name) << "earlier " << name << "\n";
  }
  std::vector<std::string> kill = moment.Env;
  kill.push_back(kKill);
  ASSERT_EQ(RunIn(p, dir, console, kill), 128 + SIGKILL) << "the moment was not reached";

  int status = -1;
  if (next == Next::Succeeds) {
    status = RunIn(p, dir, console);
  } else if (next == Next::Fails) {
    SpoilInputs(p, dir);
    status = RunIn(p, dir, console);
  } else {
    status = RunIn(p, dir, console, {"DRESKA_STOP_AT_RENAME=0", "DRESKA_STOP_SIGNAL=" + std::to_string(SIGTERM)});
  }
  EXPECT_EQ(status, next == Next::Succeeds ? 0 : 1) << ReadText(dir / (p.RunId + ".err"));

  // Each output's origin: a run's results, the earlier file, or none.
  for (const std::string& name : p.Outputs) {
    std::string was = "earlier";
    if (next == Next::Succeeds || moment.ResultsStand)
      was = "results";
    else if (moment.NoEarlier && name == moment.NoEarlier)
      was = "none";
    EXPECT_EQ(Origin(dir, name, fresh), was) << name;
    if (was != "none") expected.insert(name);
  }
  // Only a run that succeeds leaves a marker, complete; nothing is kept aside.
  EXPECT_EQ(fs::exists(dir / p.Profile.SuccessMarkerName), next == Next::Succeeds);
  if (next == Next::Succeeds) {
    EXPECT_TRUE(mu::SuccessMarkerComplete(dir, p.Profile));
  }
  expected.insert({p.RunId + ".log", next == Next::Succeeds ? p.Profile.SuccessMarkerName : p.RunId + ".err"});
  EXPECT_EQ(Names(dir), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledEnd,
    ::testing::Combine(
        ::testing::Values(
            KillMoment{"PrzmVadoBeforeTheRenames", "PRZM_vado", {"DRESKA_KILL_AT_RENAME=0"}, false, nullptr},
            KillMoment{"PrzmVadoBetweenTheRenames", "PRZM_vado", {"DRESKA_KILL_AT_RENAME=1"}, false, nullptr},
            KillMoment{"PrzmVadoAtTheMarker", "PRZM_vado", {"DRESKA_STOP_AT_CLOSE=przm_vado.ok.part"}, false,
                       nullptr},
            KillMoment{"PrzmVadoJustAfterTheMarkersRename", "PRZM_vado", {"DRESKA_KILL_AT_RENAME=4"}, true, nullptr},
            KillMoment{"PrzmVadoWhileTheKeptFilesGo", "PRZM_vado", {"DRESKA_STOP_AT_REMOVE=.prev"}, true, nullptr},
            KillMoment{"PrzmVadoAtTheMarkerWithoutAnEarlierSummary", "PRZM_vado",
                       {"DRESKA_STOP_AT_CLOSE=przm_vado.ok.part"}, false, "postproc.morvel"},
            KillMoment{"DreskaVadoAtTheMarker", "DRESKA_vado", {"DRESKA_STOP_AT_OPEN=dreska_vado.ok.part"}, false,
                       nullptr},
            KillMoment{"DreskaVadoJustAfterTheMarkersRename", "DRESKA_vado", {"DRESKA_KILL_AT_RENAME=2"}, true,
                       nullptr},
            KillMoment{"DreskaVadoWhileTheKeptFileGoes", "DRESKA_vado", {"DRESKA_STOP_AT_REMOVE=.prev"}, true,
                       nullptr}),
        ::testing::Values(Next::Succeeds, Next::Fails, Next::IsStopped)),
    [](const ::testing::TestParamInfo<std::tuple<KillMoment, Next>>& info) {
      return std::string(std::get<0>(info.param).Name) + "_" + NameOf(std::get<1>(info.param));
    });

// A folder with a file in it at an earlier output's name, no run killed:
// the run ends with status 1, and its error file names the earlier file and
// says that it could not be kept aside, and why. The folder and the other
// earlier outputs are as they were, no marker is left and nothing is kept
// aside. Once the folder is gone, the next run of the id starts, blames no
// kill and leaves its results.
class EarlierOutputThatIsAFolder : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(EarlierOutputThatIsAFolder, EndsItsRunAsAnErrorAndTheNextRunBlamesNoKill) {
  const auto& [program, folder] = GetParam();
  const Program p = Of(program);
  if (!fs::exists(fs::path(DRESKA_BINARY_DIR) / p.Name)) GTEST_SKIP() << "program not built: " << p.Name;
  ScratchDir scratch("earlier_folder_");
  ScratchDir consoleDir("earlier_folder_console_");
  const fs::path console = consoleDir.Path() / "console.txt";
  const fs::path& dir = scratch.Path();
  std::set<std::string> inputs = WriteInputs(p, dir);
  ASSERT_EQ(RunIn(p, dir, console), 0) << ReadText(dir / (p.RunId + ".err"));
  std::map<std::string, std::string> fresh;
  for (const std::string& name : p.Outputs) fresh[name] = Undated(ReadText(dir / name));
  fs::remove(dir / p.Profile.SuccessMarkerName);
  for (const std::string& name : p.Outputs) {
    fs::remove(dir / name);
    if (name != folder) std::ofstream(dir / name) << "earlier " << name << "\n";
  }
  fs::create_directory(dir / folder);
  std::ofstream(dir / folder / "notes.txt") << "the user's notes\n";

  EXPECT_EQ(RunIn(p, dir, console), 1) << ReadText(console);
  const std::string err = ReadText(dir / (p.RunId + ".err"));
  EXPECT_NE(err.find("Cannot keep the earlier file " + (dir / folder).string() + " aside: " + std::strerror(EISDIR)),
            std::string::npos) << err;
  // The file at fault is the earlier output, not the run's input.
  EXPECT_NE(ReadText(console).find(" The error occurred in file " + (dir / folder).string() + "\n"), std::string::npos)
      << ReadText(console);
  EXPECT_EQ(ReadText(dir / folder / "notes.txt"), "the user's notes\n");
  std::set<std::string> expected = inputs;
  for (const std::string& name : p.Outputs) {
    if (name != folder) {
      EXPECT_EQ(Origin(dir, name, fresh), "earlier") << name;
    }
    expected.insert(name);
  }
  expected.insert({p.RunId + ".log", p.RunId + ".err"});
  EXPECT_EQ(Names(dir), expected);  // no marker, nothing kept aside

  fs::remove_all(dir / folder);
  EXPECT_EQ(RunIn(p, dir, console), 0) << ReadText(console);
  EXPECT_EQ(ReadText(console).find("killed"), std::string::npos) << ReadText(console);
  for (const std::string& name : p.Outputs) EXPECT_EQ(Origin(dir, name, fresh), "results") << name;
  EXPECT_TRUE(mu::SuccessMarkerComplete(dir, p.Profile));
}

INSTANTIATE_TEST_SUITE_P(Outputs, EarlierOutputThatIsAFolder,
                         ::testing::Values(std::pair{"PRZM_vado", "postproc.p2q"},
                                           std::pair{"PRZM_vado", "postproc.morvel"},
                                           std::pair{"DRESKA_vado", "373_morvel.dreska"}),
                         [](const ::testing::TestParamInfo<std::pair<const char*, const char*>>& info) {
                           std::string name = std::string(info.param.first) + "_" + info.param.second;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Runs of other ids in the same folder between a killed end of the id and
// its next run, which fails: the success marker of the folder is the last
// run's, of whatever id, and another id's run removes it when it starts and
// may leave its own. Neither settles what the killed end left: the id's
// outputs are all the earlier files when the end was killed before its
// marker took its name, all its results when after, and nothing kept aside
// stays. The other id's files are its own run's.
struct OtherIdMoment {
  const char* Name;
  const char* Program;
  std::vector<std::string> Env;  // the preload's moment, with SIGKILL
  bool ResultsStand;             // the killed end's marker had its name
};
void PrintTo(const OtherIdMoment& m, std::ostream* os) { *os << m.Name; }

enum class Between { Nothing, OtherIdSucceeds, OtherIdFails };
const char* NameOf(Between b) {
  return b == Between::Nothing ? "NothingBetween" : b == Between::OtherIdSucceeds ? "OtherIdSucceeds" : "OtherIdFails";
}

class KilledEndAndOtherIds : public ::testing::TestWithParam<std::tuple<OtherIdMoment, Between>> {};

TEST_P(KilledEndAndOtherIds, TheIdsNextRunSettlesByWhatItsOwnEndDid) {
  const auto& [moment, between] = GetParam();
  const Program p = Of(moment.Program);
  const Program other = OtherId(moment.Program);
  if (!fs::exists(fs::path(DRESKA_BINARY_DIR) / p.Name)) GTEST_SKIP() << "program not built: " << p.Name;
  ScratchDir scratch("killed_end_other_id_");
  ScratchDir consoleDir("killed_end_other_id_console_");
  const fs::path console = consoleDir.Path() / "console.txt";
  const fs::path& dir = scratch.Path();

  // What a run of the id's inputs gives; the earlier results.
  std::set<std::string> expected = WriteInputs(p, dir);
  ASSERT_EQ(RunIn(p, dir, console), 0) << ReadText(dir / (p.RunId + ".err"));
  std::map<std::string, std::string> fresh;
  for (const std::string& name : p.Outputs) {
    fresh[name] = Undated(ReadText(dir / name));
    std::ofstream(dir / name) << "earlier " << name << "\n";
  }
  fs::remove(dir / p.Profile.SuccessMarkerName);

  std::vector<std::string> kill = moment.Env;
  kill.push_back(kKill);
  ASSERT_EQ(RunIn(p, dir, console, kill), 128 + SIGKILL) << "the moment was not reached";

  std::map<std::string, std::string> otherResults;  // what the other id's run left
  if (between != Between::Nothing) {
    const bool good = between == Between::OtherIdSucceeds;
    expected.merge(WriteOtherInputs(other, dir, good));
    const int status = RunIn(other, dir, console);
    EXPECT_EQ(status, good ? 0 : 1) << ReadText(dir / (other.RunId + ".err"));
    EXPECT_EQ(mu::SuccessMarkerComplete(dir, other.Profile), good);
    expected.insert({other.RunId + ".log"});
    if (good) {
      expected.insert(other.Outputs.begin(), other.Outputs.end());
      for (const std::string& name : other.Outputs) {
        otherResults[name] = ReadText(dir / name);
        EXPECT_NE(otherResults[name], "") << name;
      }
    } else {
      expected.insert(other.RunId + ".err");
    }
  }

  SpoilInputs(p, dir);
  EXPECT_EQ(RunIn(p, dir, console), 1) << ReadText(console);

  for (const std::string& name : p.Outputs) {
    EXPECT_EQ(Origin(dir, name, fresh), moment.ResultsStand ? "results" : "earlier") << name;
    expected.insert(name);
  }
  for (const auto& [name, text] : otherResults) EXPECT_EQ(ReadText(dir / name), text) << name;
  // The failing run took the marker away; nothing kept aside, under a
  // temporary name or as a record of an end stays.
  expected.insert({p.RunId + ".log", p.RunId + ".err"});
  EXPECT_EQ(Names(dir), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledEndAndOtherIds,
    ::testing::Combine(
        ::testing::Values(
            OtherIdMoment{"DreskaVadoBeforeItsOutputsRename", "DRESKA_vado", {"DRESKA_KILL_AT_RENAME=0"}, false},
            OtherIdMoment{"DreskaVadoBeforeItsMarkersRename", "DRESKA_vado", {"DRESKA_KILL_AT_RENAME=1"}, false},
            OtherIdMoment{"DreskaVadoAtTheMarkersTemporaryName", "DRESKA_vado",
                          {"DRESKA_STOP_AT_CLOSE=373_dreska_vado.ok.part"}, false},
            OtherIdMoment{"DreskaVadoAfterItsMarkersRename", "DRESKA_vado", {"DRESKA_STOP_AT_REMOVE=.prev"}, true},
            OtherIdMoment{"PrzmVadoBeforeItsOutputsRename", "PRZM_vado", {"DRESKA_KILL_AT_RENAME=0"}, false},
            OtherIdMoment{"PrzmVadoBeforeItsMarkersRename", "PRZM_vado", {"DRESKA_KILL_AT_RENAME=3"}, false},
            OtherIdMoment{"PrzmVadoAfterItsMarkersRename", "PRZM_vado", {"DRESKA_STOP_AT_REMOVE=.prev"}, true}),
        ::testing::Values(Between::Nothing, Between::OtherIdSucceeds, Between::OtherIdFails)),
    [](const ::testing::TestParamInfo<std::tuple<OtherIdMoment, Between>>& info) {
      return std::string(std::get<0>(info.param).Name) + "_" + NameOf(std::get<1>(info.param));
    });

// The fate model and DRESKA_vado run under one id in one folder. A run of
// DRESKA_vado killed just before its marker takes its name has made its
// record that the end is sure, so its results stand. A run of the fate model
// under the id in between neither removes that record nor touches what
// DRESKA_vado kept aside; the next run of DRESKA_vado, which fails on a
// series cut short, then keeps the killed run's whole result, not the
// earlier summary, and leaves nothing aside.
TEST(KilledEndUnderTheFateModelsId, TheFateModelLeavesDreskaVadosEndAlone) {
  const Program p = Of("DRESKA_vado");
  const Program fate{"dreska_focus_311", "373", {}, mu::Profile::FateModel()};
  for (const Program& program : {p, fate})
    if (!fs::exists(fs::path(DRESKA_BINARY_DIR) / program.Name)) GTEST_SKIP() << "program not built: " << program.Name;
  ScratchDir scratch("killed_end_fate_model_");
  ScratchDir consoleDir("killed_end_fate_model_console_");
  const fs::path console = consoleDir.Path() / "console.txt";
  const fs::path& dir = scratch.Path();
  const std::string summary = "373_morvel.dreska";

  WriteInputs(p, dir);
  ASSERT_EQ(RunIn(p, dir, console), 0) << ReadText(dir / "373.err");
  const std::map<std::string, std::string> fresh = {{summary, Undated(ReadText(dir / summary))}};
  std::ofstream(dir / summary) << "earlier " << summary << "\n";
  fs::remove(dir / p.Profile.SuccessMarkerName);

  ASSERT_EQ(RunIn(p, dir, console, {"DRESKA_KILL_AT_RENAME_IN=dreska_vado.ok"}), 128 + SIGKILL)
      << "the moment was not reached";
  std::map<std::string, std::string> left;  // what the killed end left aside
  for (const std::string name : {"373.DRESKA_vado.done", "373_morvel.dreska.prev", "373_dreska_vado.ok.part"}) {
    ASSERT_TRUE(fs::exists(dir / name)) << name;
    left[name] = ReadText(dir / name);
  }

  // The fate model's run of the id: the drift-into-pond example.
  const fs::path example = fs::path(DRESKA_SOURCE_DIR) / "examples" / "drift_pond";
  fs::copy_file(example / "drift_pond.drq", dir / "373.drq");
  fs::copy_file(example / "Drift.met", dir / "Drift.met");
  ASSERT_EQ(RunIn(fate, dir, console), 0) << ReadText(console);
  for (const auto& [name, text] : left) {
    EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(ReadText(dir / name), text) << name;
  }

  SpoilInputs(p, dir);
  EXPECT_EQ(RunIn(p, dir, console), 1) << ReadText(console);
  EXPECT_EQ(Origin(dir, summary, fresh), "results");
  EXPECT_FALSE(fs::exists(dir / p.Profile.SuccessMarkerName));
  for (const std::string& name : Names(dir)) {
    const std::string ext = fs::path(name).extension().string();
    EXPECT_TRUE(ext != ".part" && ext != ".prev" && ext != ".noprev" && ext != ".done") << name;
  }
}

}  // namespace
