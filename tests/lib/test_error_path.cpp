// The error report and the program end: the error file, the success marker,
// the clean-up and the exit status; in-process and through a started program.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "lib/process.h"
#include "lib/run_env.h"
#include "libcore_scratch.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;
using libcore_test::ScratchFolder;
using mu::Profile;
using mu::RunEnv;

struct TestRun {
  std::ostringstream console;
  std::unique_ptr<RunEnv> env;
  TestRun(const Profile& profile, const std::string& arg, const ScratchFolder& dir)
      : env(std::make_unique<RunEnv>(profile, std::vector<std::string>{"prog", arg},
                                     mu::RunEnvIO::Captured(console, dir.Path()))) {}
};

// Opens the run's error, output and log files as a program's start-up does.
// The start of a program: it claims its run (a success marker of an earlier
// run goes) and creates its files.
void StartFiles(RunEnv& env) {
  env.ClaimRun();
  env.ErrFile().OpenNew(env.RunFile(".err"));
  env.OutFile().OpenNew(env.RunFile(".out"));
  env.OpenLogFile(env.RunFile(".log"));
}

TEST(ErrorPath, NormalEndWritesTheMarkerAndDeletesTheErrorFile) {
  ScratchFolder dir;
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  int status = run.env->Run([](RunEnv& env) { StartFiles(env); });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(dir.Exists("run_1.err"));
  EXPECT_TRUE(dir.Exists("run_1.out"));
  EXPECT_EQ(dir.Read("przm_vado.ok"), "PRZM-postprocessor run succesfully terminated!\n");
  EXPECT_EQ(run.console.str(), "End of program\n");
}

// Scratch files carry the run's name and go at every end; a staged output
// takes its name at a normal end and is removed at an error end, where an
// earlier file of that name stays as it was.
struct EndCase {
  const char* Name;
  bool Error;
};

class ScratchAndStaged : public ::testing::TestWithParam<EndCase> {};

TEST_P(ScratchAndStaged, AtTheEnd) {
  const bool error = GetParam().Error;
  ScratchFolder dir;
  dir.Write("run_1.p2q", "an earlier result\n");
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  int status = run.env->Run([error](RunEnv& env) {
    StartFiles(env);
    const fs::path scratch = env.ScratchFile("work.tmp");
    EXPECT_EQ(scratch.filename(), "run_1_work.tmp");
    std::ofstream(scratch) << "scratch\n";
    const fs::path staged = env.StagedOutput(env.RunFile(".p2q"));
    EXPECT_NE(staged, env.RunFile(".p2q"));
    std::ofstream(staged) << "this run's result\n";
    if (error) mu::Fail("Test", "Stopped after the outputs were begun");
  });
  EXPECT_EQ(status != 0, error);
  EXPECT_FALSE(dir.Exists("run_1_work.tmp"));
  EXPECT_EQ(dir.Read("run_1.p2q"), error ? "an earlier result\n" : "this run's result\n");
  for (const auto& f : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(f.path().filename().string().find("p2q."), std::string::npos) << f.path();
}

INSTANTIATE_TEST_SUITE_P(Ends, ScratchAndStaged,
                         ::testing::Values(EndCase{"NormalEnd", false}, EndCase{"ErrorEnd", true}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.Name);
                         });

// Only the outputs that the program's profile lists take their names at
// its end: a later run of the id settles only those when an end was killed.
TEST(ErrorPath, AStagedOutputThatTheProfileDoesNotListIsALogicError) {
  ScratchFolder dir;
  fs::create_directories(dir.Path() / "runs");
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  EXPECT_EQ(run.env->StagedOutput(run.env->RunFile(".p2q")), dir.Path() / "run_1.p2q.part");
  for (const fs::path& file : {dir.Path() / "run_1.log", dir.Path() / "run_2.p2q", dir.Path() / "runs" / "run_1.p2q"})
    EXPECT_THROW(run.env->StagedOutput(file), std::logic_error) << file;
}

// An earlier result that a killed end left aside cannot get its name back
// (a folder has taken the name; the same holds for a folder that cannot be
// written): the next run of the id does not start, so that it cannot end
// with the earlier result lost, and it touches nothing. Once the name is
// free, a run of the id gives the result its name back.
struct TakenName {
  const char* Name;
  const char* Aside;    // what the killed end left beside the name
  const char* Earlier;  // the text the name had before that end
};
void PrintTo(const TakenName& c, std::ostream* os) { *os << c.Name; }

class AKeptFileWhoseNameIsTaken : public ::testing::TestWithParam<TakenName> {};

TEST_P(AKeptFileWhoseNameIsTaken, StopsTheNextRunBeforeItStarts) {
  const TakenName& c = GetParam();
  ScratchFolder dir;
  dir.Write(std::string("run_1.p2q") + c.Aside, c.Earlier);
  fs::create_directory(dir / "run_1.p2q");
  dir.Write("run_1.p2q/in the way", "x");
  {
    TestRun run(Profile::PrzmVado(), "run_1", dir);
    EXPECT_EQ(run.env->Run([](RunEnv& env) { StartFiles(env); }), 1);
    const std::string console = run.console.str();
    EXPECT_NE(console.find(" Cannot give " + (dir / "run_1.p2q").string() + " back the file it held"),
              std::string::npos) << console;
    EXPECT_NE(console.find("Run run_1 not started"), std::string::npos) << console;
    EXPECT_EQ(dir.Read(std::string("run_1.p2q") + c.Aside), c.Earlier);
    EXPECT_FALSE(dir.Exists("run_1.err"));
    EXPECT_FALSE(dir.Exists("run_1.out"));
  }
  fs::remove_all(dir / "run_1.p2q");
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  EXPECT_EQ(run.env->Run([](RunEnv& env) { StartFiles(env); }), 0) << run.console.str();
  EXPECT_EQ(dir.Exists("run_1.p2q"), *c.Earlier != '\0');
  EXPECT_EQ(dir.Read("run_1.p2q"), c.Earlier);
  EXPECT_FALSE(dir.Exists(std::string("run_1.p2q") + c.Aside));
}

INSTANTIATE_TEST_SUITE_P(Cases, AKeptFileWhoseNameIsTaken,
                         ::testing::Values(TakenName{"AnEarlierResult", ".prev", "an earlier result\n"},
                                           TakenName{"NoEarlierResult", ".noprev", ""}),
                         [](const ::testing::TestParamInfo<TakenName>& info) { return std::string(info.param.Name); });

// A run of another id in the same folder, from its start to its end,
// leaves the files of a running end alone: its results on their way to
// their names, its earlier result kept aside, its marker under its
// temporary name and its record that the end is sure.
TEST(ErrorPath, ARunOfAnotherIdLeavesTheFilesOfARunningEndAlone) {
  ScratchFolder dir;
  TestRun running(Profile::DreskaVado(), "373", dir);
  running.env->ClaimRun();
  const std::vector<std::string> inFlight = {"373_morvel.dreska.part", "373_morvel.dreska.prev",
                                             "373_dreska_vado.ok.part", "373.DRESKA_vado.done"};
  for (const std::string& name : inFlight) dir.Write(name, "of run 373: " + name);
  TestRun other(Profile::DreskaVado(), "777", dir);
  EXPECT_EQ(other.env->Run([](RunEnv& env) {
    StartFiles(env);
    std::ofstream(env.StagedOutput(env.RunFile("_morvel.dreska"))) << "run 777's result\n";
  }), 0) << other.console.str();
  EXPECT_EQ(dir.Read("777_morvel.dreska"), "run 777's result\n");
  for (const std::string& name : inFlight) EXPECT_EQ(dir.Read(name), "of run 373: " + name);
}

// The programs of the model chain run under one id in one folder. What an
// end of one of them that was killed after its record that the end is sure
// left (its result under its name, the earlier result kept aside, its
// marker under its temporary name, the record) is that program's alone: a
// run of another program under the id neither reads, removes nor settles
// it, and the program's own next run then keeps the killed end's result,
// whether that run fails or not.
struct OtherProgram {
  const char* Name;
  Profile Killed;
  const char* Result;  // one of the killed end's results
  const char* Record;  // its record that the end was sure
  const char* MarkerTemp;
  Profile Other;
};
void PrintTo(const OtherProgram& c, std::ostream* os) { *os << c.Name; }

class AKilledEndUnderAnIdShared : public ::testing::TestWithParam<OtherProgram> {};

TEST_P(AKilledEndUnderAnIdShared, IsSettledOnlyByItsOwnProgram) {
  const OtherProgram& c = GetParam();
  ScratchFolder dir;
  const std::string kept = std::string(c.Result) + ".prev";
  const std::vector<std::string> left = {c.Result, kept, c.MarkerTemp, c.Record};
  for (const std::string& name : left) dir.Write(name, "left by the killed end: " + name);
  {
    TestRun other(c.Other, "373", dir);
    EXPECT_EQ(other.env->Run([](RunEnv& env) { StartFiles(env); }), 0) << other.console.str();
    for (const std::string& name : left) EXPECT_EQ(dir.Read(name), "left by the killed end: " + name);
  }
  TestRun next(c.Killed, "373", dir);
  EXPECT_EQ(next.env->Run([](RunEnv& env) {
    StartFiles(env);
    mu::Fail("Test", "The input is cut short");
  }), 1);
  EXPECT_EQ(dir.Read(c.Result), "left by the killed end: " + std::string(c.Result));
  for (const std::string& name : {kept, std::string(c.MarkerTemp), std::string(c.Record)})
    EXPECT_FALSE(dir.Exists(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, AKilledEndUnderAnIdShared,
    ::testing::Values(
        OtherProgram{"DreskaVadoThenTheFateModel", Profile::DreskaVado(), "373_morvel.dreska",
                     "373.DRESKA_vado.done", "373_dreska_vado.ok.part", Profile::FateModel()},
        OtherProgram{"DreskaVadoThenPrzmVado", Profile::DreskaVado(), "373_morvel.dreska", "373.DRESKA_vado.done",
                     "373_dreska_vado.ok.part", Profile::PrzmVado()},
        OtherProgram{"PrzmVadoThenTheFateModel", Profile::PrzmVado(), "373.p2q", "373.PRZM_vado.done",
                     "373_przm_vado.ok.part", Profile::FateModel()},
        OtherProgram{"PrzmVadoThenDreskaVado", Profile::PrzmVado(), "373.p2q", "373.PRZM_vado.done",
                     "373_przm_vado.ok.part", Profile::DreskaVado()}),
    [](const ::testing::TestParamInfo<OtherProgram>& info) { return std::string(info.param.Name); });

// The record that the end is sure cannot be made (a folder has its name):
// the run ends as an error after its results took their names. It leaves no
// marker and none of its results: the earlier result gets its name back, and
// a name that had none (the summary) stays without one.
TEST(ErrorPath, ARecordOfTheEndThatCannotBeMadeEndsTheRunAsAnError) {
  ScratchFolder dir;
  dir.Write("run_1.p2q", "an earlier result\n");
  fs::create_directory(dir / "run_1.PRZM_vado.done");
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  EXPECT_EQ(run.env->Run([](RunEnv& env) {
    StartFiles(env);
    std::ofstream(env.StagedOutput(env.RunFile(".p2q"))) << "this run's result\n";
    std::ofstream(env.StagedOutput(env.RunFile(".morvel"))) << "this run's summary\n";
  }), 1);
  EXPECT_EQ(dir.Read("run_1.p2q"), "an earlier result\n");
  EXPECT_FALSE(dir.Exists("run_1.morvel"));
  EXPECT_FALSE(dir.Exists("przm_vado.ok"));
  EXPECT_EQ(dir.Read("run_1.err").rfind("Cannot write " + (dir / "run_1.PRZM_vado.done").string() + ": ", 0), 0u)
      << dir.Read("run_1.err");
  for (const auto& f : fs::directory_iterator(dir.Path())) {
    const std::string ext = f.path().extension().string();
    EXPECT_TRUE(ext != ".part" && ext != ".prev" && ext != ".noprev") << f.path();
  }
}

// A folder at an earlier output's name (one the run wrote, or one it asked
// for and did not write) can be moved aside but not removed once the end
// is sure. The run ends as an error that names the earlier file and says
// that it could not be kept aside, and why; the folder and the earlier
// files of the other names are as they were, and no marker is left. Nothing
// stays aside for a later run to take for a killed end: once the folder is
// gone, the next run of the id runs as any other.
struct EarlierFolder {
  const char* Name;
  bool Written;  // the run wrote the output whose name the folder holds
};
void PrintTo(const EarlierFolder& c, std::ostream* os) { *os << c.Name; }

class AnEarlierOutputThatIsAFolder : public ::testing::TestWithParam<EarlierFolder> {};

TEST_P(AnEarlierOutputThatIsAFolder, EndsTheRunAsAnErrorAndBlocksNoLaterRun) {
  const bool written = GetParam().Written;
  ScratchFolder dir;
  dir.Write("run_1.morvel", "an earlier summary\n");
  fs::create_directory(dir / "run_1.p2q");
  dir.Write("run_1.p2q/the user's file", "kept\n");
  const auto body = [written](RunEnv& env) {
    StartFiles(env);
    // The summary first: it has taken its name when the folder is met.
    std::ofstream(env.StagedOutput(env.RunFile(".morvel"))) << "this run's summary\n";
    const fs::path p2q = env.StagedOutput(env.RunFile(".p2q"));
    if (written) std::ofstream(p2q) << "this run's loadings\n";
  };
  {
    TestRun run(Profile::PrzmVado(), "run_1", dir);
    EXPECT_EQ(run.env->Run(body), 1) << run.console.str();
    const std::string err = dir.Read("run_1.err");
    EXPECT_EQ(err.rfind("Cannot keep the earlier file " + (dir / "run_1.p2q").string() + " aside: " +
                            std::strerror(EISDIR) + "\n", 0), 0u) << err;
    EXPECT_NE(run.console.str().find(err.substr(0, err.find('\n'))), std::string::npos) << run.console.str();
    // The file at fault is the earlier output, not the run's input.
    EXPECT_NE(run.console.str().find(" The error occurred in file " + (dir / "run_1.p2q").string() + "\n"),
              std::string::npos)
        << run.console.str();
  }
  EXPECT_TRUE(fs::is_directory(dir / "run_1.p2q"));
  EXPECT_EQ(dir.Read("run_1.p2q/the user's file"), "kept\n");
  EXPECT_EQ(dir.Read("run_1.morvel"), "an earlier summary\n");
  EXPECT_FALSE(dir.Exists("przm_vado.ok"));
  std::set<std::string> left;
  for (const auto& f : fs::directory_iterator(dir.Path())) left.insert(f.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"run_1.err", "run_1.log", "run_1.morvel", "run_1.out", "run_1.p2q"}));

  fs::remove_all(dir / "run_1.p2q");
  TestRun next(Profile::PrzmVado(), "run_1", dir);
  EXPECT_EQ(next.env->Run(body), 0) << next.console.str();
  EXPECT_EQ(next.console.str(), "End of program\n");
  EXPECT_EQ(dir.Read("run_1.morvel"), "this run's summary\n");
  EXPECT_EQ(dir.Exists("run_1.p2q"), written);
  if (written) {
    EXPECT_EQ(dir.Read("run_1.p2q"), "this run's loadings\n");
  }
  EXPECT_TRUE(dir.Exists("przm_vado.ok"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, AnEarlierOutputThatIsAFolder,
                         ::testing::Values(EarlierFolder{"Written", true}, EarlierFolder{"NotWritten", false}),
                         [](const ::testing::TestParamInfo<EarlierFolder>& info) {
                           return std::string(info.param.Name);
                         });

// A symbolic link to a folder at an earlier output's name is an earlier
// file like any other: it is kept aside as the link it is, and removed as
// one once the end is sure. The run is a success, the linked folder and
// what it holds are as they were, and nothing is left aside.
class AnEarlierOutputThatIsALinkToAFolder : public ::testing::TestWithParam<EarlierFolder> {};

TEST_P(AnEarlierOutputThatIsALinkToAFolder, IsKeptAsideAsTheLinkItIs) {
  const bool written = GetParam().Written;
  ScratchFolder dir;
  fs::create_directory(dir / "linked");
  dir.Write("linked/the user's file", "kept\n");
  fs::create_directory_symlink(dir / "linked", dir / "run_1.p2q");
  const auto body = [written](RunEnv& env) {
    StartFiles(env);
    const fs::path p2q = env.StagedOutput(env.RunFile(".p2q"));
    if (written) std::ofstream(p2q) << "this run's loadings\n";
  };
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  EXPECT_EQ(run.env->Run(body), 0) << run.console.str();
  EXPECT_EQ(run.console.str(), "End of program\n");
  EXPECT_EQ(dir.Read("linked/the user's file"), "kept\n");
  EXPECT_FALSE(fs::is_symlink(dir / "run_1.p2q"));
  if (written) {
    EXPECT_EQ(dir.Read("run_1.p2q"), "this run's loadings\n");
  }
  std::set<std::string> left;
  for (const auto& f : fs::directory_iterator(dir.Path())) left.insert(f.path().filename().string());
  std::set<std::string> expected{"linked", "przm_vado.ok", "run_1.log", "run_1.out"};
  if (written) expected.insert("run_1.p2q");
  EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(Outputs, AnEarlierOutputThatIsALinkToAFolder,
                         ::testing::Values(EarlierFolder{"Written", true}, EarlierFolder{"NotWritten", false}),
                         [](const ::testing::TestParamInfo<EarlierFolder>& info) {
                           return std::string(info.param.Name);
                         });

TEST(ErrorPath, MarkerGoesIntoTheWorkingFolderOfThePostprocessor) {
  ScratchFolder dir;
  fs::create_directories(dir.Path() / "runs");
  TestRun run(Profile::DreskaVado(), "runs/run_1", dir);
  EXPECT_EQ(run.env->Run([](RunEnv& env) { StartFiles(env); }), 0);
  EXPECT_EQ(dir.Read("runs/dreska_vado.ok"), "DRESKA-postprocessor run succesfully terminated!\n");
  EXPECT_FALSE(dir.Exists("dreska_vado.ok"));
}

TEST(ErrorPath, AnErrorWritesItsNonBlankLinesAndNoMarker) {
  ScratchFolder dir;
  dir.Write("przm_vado.ok", "left by an earlier run\n");
  dir.Write("run_1.inp", "1 x\n");
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  int status = run.env->Run([](RunEnv& env) {
    env.OpenInput(env.RunFile(".inp"));
    StartFiles(env);
    mu::Fail("Test", "First line", "", "Third line");
  });
  EXPECT_NE(status, 0);
  EXPECT_EQ(dir.Read("run_1.err"), "First line\nThird line\n");
  EXPECT_FALSE(dir.Exists("przm_vado.ok"));
  const std::string inp = (dir.Path() / "run_1.inp").string();
  EXPECT_EQ(run.console.str(),
            "  An error was found in run run_1\n"
            "  The error occurred in file " + inp + "\n"
            " First line\n"
            " Third line\n"
            "An error occurred - program stopped\n");
}

TEST(ErrorPath, AnErrorBeforeTheErrorFileIsOpenStillLeavesOne) {
  ScratchFolder dir;
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  int status = run.env->Run([](RunEnv& env) {
    env.RunID();
    mu::Fail("Test", "Early");
  });
  EXPECT_NE(status, 0);
  EXPECT_EQ(dir.Read("run_1.err"), "Early\n");
}

TEST(ErrorPath, AnErrorFlagOfZeroStillEndsAsAnError) {
  ScratchFolder dir;
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  int status = run.env->Run([](RunEnv& env) {
    StartFiles(env);
    mu::Fail("Test", "Zero flag", "", "", 0);
  });
  EXPECT_NE(status, 0);
  EXPECT_TRUE(dir.Exists("run_1.err"));
  EXPECT_FALSE(dir.Exists("przm_vado.ok"));
}

TEST(ErrorPath, AnUnexpectedExceptionEndsAsAnError) {
  ScratchFolder dir;
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  int status = run.env->Run([](RunEnv& env) {
    StartFiles(env);
    throw std::runtime_error("boom");
  });
  EXPECT_NE(status, 0);
  EXPECT_EQ(dir.Read("run_1.err"), "Unexpected error: boom\n");
}

TEST(ErrorPath, EndStatusesAndTheMarker) {
  {
    ScratchFolder dir;
    TestRun run(Profile::PrzmVado(), "run_1", dir);
    StartFiles(*run.env);
    EXPECT_EQ(run.env->EndProgram(99), 0);  // ends as a success, keeps the error file
    EXPECT_TRUE(dir.Exists("run_1.err"));
    EXPECT_TRUE(dir.Exists("przm_vado.ok"));
  }
  {
    ScratchFolder dir;
    TestRun run(Profile::PrzmVado(), "run_1", dir);
    StartFiles(*run.env);
    EXPECT_EQ(run.env->EndProgram(0, false), 0);  // no marker asked
    EXPECT_FALSE(dir.Exists("run_1.err"));
    EXPECT_FALSE(dir.Exists("przm_vado.ok"));
  }
  {
    ScratchFolder dir;
    TestRun run(Profile::PrzmVado(), "run_1", dir);
    StartFiles(*run.env);
    EXPECT_NE(run.env->EndProgram(-1), 0);
    EXPECT_TRUE(dir.Exists("run_1.err"));
    EXPECT_FALSE(dir.Exists("przm_vado.ok"));
  }
}

TEST(ErrorPath, APostprocessorWarningEndsTheRun) {
  ScratchFolder dir;
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  int status = run.env->Run([](RunEnv& env) {
    StartFiles(env);
    env.ErrorReport(mu::ErrorRecord{1, "Test", "Not a warning here", {}, {}, {}});
    ADD_FAILURE() << "the report returned";
  });
  EXPECT_NE(status, 0);
  EXPECT_EQ(dir.Read("run_1.err"), "Not a warning here\n");
}

TEST(ErrorPath, AFateModelWarningReturnsAndTheNormalEndRemovesIt) {
  ScratchFolder dir;
  TestRun run(Profile::FateModel(), "run_1.drq", dir);
  run.env->SetIOMode(2);
  int status = run.env->Run([&](RunEnv& env) {
    StartFiles(env);
    env.ErrorReport(mu::ErrorRecord{1, "Test", "Mass balance off", {}, {}, {}});
    EXPECT_EQ(dir.Read("run_1.err"), "Mass balance off\n");
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(dir.Exists("run_1.err"));
  EXPECT_EQ(dir.Read("dreska.ok"), "Run succesfully terminated!\n");
  // Plain mode: nothing on the console but the stop text.
  EXPECT_EQ(run.console.str(), "End of program\n");
}

TEST(ErrorPath, FateModelErrorInPlainModeGoesToTheErrorFileAndTheConsole) {
  ScratchFolder dir;
  TestRun run(Profile::FateModel(), "run_1", dir);
  run.env->SetIOMode(2);
  int status = run.env->Run([](RunEnv& env) {
    StartFiles(env);
    mu::Fail("Test", "Bad", "Worse");
  });
  EXPECT_NE(status, 0);
  EXPECT_EQ(dir.Read("run_1.err"), "Bad\nWorse\n");
  // No screen rows in plain mode, but the reason as plain lines.
  EXPECT_EQ(run.console.str(),
            " An error was found in file run_1.drq\nBad\nWorse\n\aAn error occurred - program stopped\n");
}

TEST(ErrorPath, FateModelCleansItsScratchFilesWhateverTheirCase) {
  const char* all[] = {"dreska.tmp", "evtfil.tmp", "PECsw.tmp",  "PECsed.tmp",
                       "MeteoDat.tmp", "TemAir.tmp", "WatTem.tmp", "tgtfil.tmp"};
  {
    ScratchFolder dir;
    for (const char* f : all) dir.Write(f, "x");
    dir.Write("keep.tmp", "x");
    TestRun run(Profile::FateModel(), "run_1", dir);
    EXPECT_EQ(run.env->Run([](RunEnv& env) { StartFiles(env); }), 0);
    for (const char* f : all) EXPECT_FALSE(dir.Exists(f)) << f;
    EXPECT_TRUE(dir.Exists("keep.tmp"));
  }
  {
    ScratchFolder dir;
    for (const char* f : all) dir.Write(f, "x");
    TestRun run(Profile::FateModel(), "run_1", dir);
    EXPECT_NE(run.env->Run([](RunEnv&) { mu::Fail("Test", "Stop"); }), 0);
    EXPECT_FALSE(dir.Exists("dreska.tmp"));
    EXPECT_FALSE(dir.Exists("evtfil.tmp"));
    // The scratch files of the weather and the water temperature go too.
    EXPECT_FALSE(dir.Exists("MeteoDat.tmp"));
    EXPECT_FALSE(dir.Exists("tgtfil.tmp"));
  }
}

TEST(ErrorPath, FateModelDeletesOutputFilesWhenAsked) {
  for (bool fails : {false, true}) {
    ScratchFolder dir;
    TestRun run(Profile::FateModel(), "run_1", dir);
    run.env->Run([&](RunEnv& env) {
      StartFiles(env);
      env.SetDeleteOutputFiles(true);
      if (fails) mu::Fail("Test", "Stop");
    });
    EXPECT_FALSE(dir.Exists("run_1.out")) << fails;
    EXPECT_FALSE(dir.Exists("run_1.log")) << fails;
    EXPECT_EQ(dir.Exists("run_1.err"), fails);
  }
}

// ---------------------------------------------------------------- calling program

struct CallingCase {
  const char* word;
  char letter;  // 0: an error
};

class CallingProgramLetter : public ::testing::TestWithParam<CallingCase> {};

TEST_P(CallingProgramLetter, FirstOfABC) {
  ScratchFolder dir;
  dir.Write("run_1.inp", std::string(GetParam().word) + " CallingProgram\n1.0 CallingProgramVersion\n");
  TestRun run(Profile::PrzmVado(), "run_1", dir);
  run.env->OpenInput(run.env->RunFile(".inp"));
  if (GetParam().letter != 0) {
    EXPECT_EQ(run.env->CallingProgram(), GetParam().letter);
  } else {
    try {
      run.env->CallingProgram();
      ADD_FAILURE();
    } catch (const mu::ModelError& e) {
      EXPECT_EQ(e.Record().Message1, "CallingProgram must be one of the following:");
      EXPECT_EQ(e.Record().Message2, "A, B or C");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CallingProgramLetter,
                         ::testing::Values(CallingCase{"A", 'A'}, CallingCase{"xBAx", 'A'},
                                           CallingCase{"CB", 'B'}, CallingCase{"C", 'C'},
                                           CallingCase{"a", 0}, CallingCase{"xyz", 0}),
                         [](const auto& info) { return testsupport::CaseName(info.param.word); });

// ---------------------------------------------------------------- a started program

const fs::path kTool = fs::path(DRESKA_BINARY_DIR) / "tests" / "keyword_run_tool";

struct ToolCase {
  const char* label;
  const char* profile;
  const char* caseWord;
  bool success;
  const char* errorFile;  // expected contents of <RunId>.err after an error
};

class StartedProgram : public ::testing::TestWithParam<ToolCase> {};

TEST_P(StartedProgram, LeavesTheFilesOfItsEnd) {
  const ToolCase& c = GetParam();
  ASSERT_TRUE(fs::exists(kTool)) << kTool;
  ScratchFolder dir;
  const bool fate = std::string(c.profile) == "fate";
  const std::string input = std::string(fate ? "run_1.drq" : "run_1.inp");
  dir.Write(input, std::string("* test input\r\n") + c.caseWord + " Case\r\n" +
                       "0.5 DepWat (m)\r\n7.5 MaxDepth (m)\r\nsteady OptFlow\r\n");
  const std::string marker = fate ? "dreska.ok" : "przm_vado.ok";
  // Standard input from /dev/null: the program must not wait at its pause.
  int status = mu::RunProcess(
      true, false,
      {"/bin/sh", "-c", "exec \"$0\" \"$@\" </dev/null >/dev/null", kTool.string(), "run_1",
       c.profile},
      dir.Path());
  if (c.success) {
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(dir.Exists(marker));
    EXPECT_FALSE(dir.Exists("run_1.err"));
    EXPECT_EQ(dir.Read("run_1.out"), "DepWat    0.500\n");
  } else {
    EXPECT_NE(status, 0);
    EXPECT_FALSE(dir.Exists(marker));
    std::string expected = c.errorFile;
    const std::string placeholder = "{file}";
    if (auto at = expected.find(placeholder); at != std::string::npos) {
      expected.replace(at, placeholder.size(), (dir.Path() / input).string());
    }
    EXPECT_EQ(dir.Read("run_1.err"), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartedProgram,
    ::testing::Values(
        ToolCase{"postNormal", "przm", "Normal", true, ""},
        ToolCase{"fateNormal", "fate", "Normal", true, ""},
        ToolCase{"fateWarning", "fate", "Warning", true, ""},
        ToolCase{"postWarningIsAnError", "przm", "Warning", false, "Depth is large\n"},
        ToolCase{"postMissingRecord", "przm", "MissingRecord", false,
                 "Cannot find record NoSuchRecord (column 02, unit 020)\nin file {file}\n"
                 "Expected a line whose word 2 is NoSuchRecord (names are compared with their case)\n"},
        ToolCase{"fateMissingRecord", "fate", "MissingRecord", false,
                 "Cannot find record NoSuchRecord (column 02, unit 020)\nin file {file}\n"
                 "Expected a line whose word 2 is NoSuchRecord (names are compared with their case)\n"},
        ToolCase{"fateOutOfRange", "fate", "OutOfRange", false,
                 "FATAL: value > maximum\n"
                 "The maximum value is:    1.000000    ; the input was:    7.500000\n"
                 "Variable name is: MaxDepth (Line 4 of file {file})\n"},
        ToolCase{"postUnknownOption", "przm", "UnknownOption", false,
                 " Option in input file does not match possible options for OptFlow\n"
                 " The following options are available:\n"
                 " Steady Dynamic; found steady in Line 5 of file {file}\n"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
