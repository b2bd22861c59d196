// A full disk, for real (a small tmpfs): a file's last flush that fails is
// an error naming the file, the error file still gets the reason, a success
// marker that cannot be written ends the run as an error, and an error end
// gives back the space its own files hold before it writes why.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "lib/files.h"
#include "lib/run_env.h"
#include "libcore_scratch.h"
#include "tests/support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using libcore_test::ScratchFolder;
using mu::Profile;
using mu::RunEnv;

constexpr std::uintmax_t kDisk = 1 << 20;

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  }
  ScratchFolder dir;
  testsupport::SmallDisk disk{dir.Path(), kDisk};
};

std::string Contains(const std::string& text, std::initializer_list<const char*> parts) {
  for (const char* p : parts)
    if (text.find(p) == std::string::npos) return "\"" + text + "\" lacks \"" + p + "\"";
  return {};
}

TEST_F(FullDisk, ALineThatReachesTheDiskOnlyAtTheLastFlushIsAnErrorNamingTheFile) {
  // The last flush of the file: at its close, or asked for (a scratch file
  // flushed before it is read back).
  const std::pair<const char*, std::function<void(mu::TextFile&)>> lastFlushes[] = {
      {"Close", [](mu::TextFile& f) { f.Close(); }}, {"Flush", [](mu::TextFile& f) { f.Flush(); }}};
  for (const auto& [name, flush] : lastFlushes) {
    SCOPED_TRACE(name);
    {
      mu::TextFile file;
      file.OpenNew(dir / "short.txt");
      ASSERT_TRUE(disk.Fill(0));
      file.WriteLine("a line that stays in the buffer until the file closes");
      const mu::ErrorRecord e = testsupport::ErrorOf([&] { flush(file); });
      EXPECT_EQ(Contains(e.Message1, {"short.txt", "the disk is full"}), "");
    }
    fs::remove(dir / "ballast.bin");
    fs::remove(dir / "short.txt");
  }
}

TEST_F(FullDisk, TheErrorFileKeepsTheSpaceItWasOpenedWith) {
  mu::TextFile err;
  err.ReserveOnOpen(RunEnv::kErrorFileReserve);
  err.OpenNew(dir / "run.err");
  ASSERT_TRUE(disk.Fill(0));
  err.WriteLine("Cannot write to file run.out: the disk is full");
  EXPECT_NO_THROW(err.Close());
  EXPECT_EQ(dir.Read("run.err"), "Cannot write to file run.out: the disk is full\n");
  // What the file does not fill is given back when it closes.
  EXPECT_GE(disk.Free(), RunEnv::kErrorFileReserve - 4096);
}

struct TestRun {
  std::ostringstream console;
  std::unique_ptr<RunEnv> env;
  TestRun(const Profile& profile, const ScratchFolder& dir)
      : env(std::make_unique<RunEnv>(profile, std::vector<std::string>{"prog", "run_1"},
                                     mu::RunEnvIO::Captured(console, dir.Path()))) {}
};

TEST_F(FullDisk, ASuccessMarkerThatCannotBeWrittenEndsTheRunAsAnError) {
  for (const Profile& profile : {Profile::PrzmVado(), Profile::DreskaVado()}) {
    SCOPED_TRACE(profile.ProgramName);
    TestRun run(profile, dir);
    const int status = run.env->Run([&](RunEnv& env) {
      env.ClaimRun();
      env.ErrFile().OpenNew(env.RunFile(".err"));
      env.OutFile().OpenNew(env.StagedOutput(env.RunFile(profile.StagedOutputs.front())));
      env.OutFile().WriteLine("the results");
      env.OutFile().Flush();
      ASSERT_TRUE(disk.Fill(0));
    });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(dir.Exists(profile.SuccessMarkerName));
    EXPECT_FALSE(dir.Exists("run_1" + profile.StagedOutputs.front()));  // nothing that passes for a result
    const std::string err = dir.Read("run_1.err");
    EXPECT_EQ(Contains(err, {profile.SuccessMarkerName.c_str(), "the disk is full"}), "");
    EXPECT_EQ(Contains(run.console.str(), {profile.SuccessMarkerName.c_str(), "the disk is full"}), "");
    fs::remove(dir / "ballast.bin");
    fs::remove(dir / "run_1.err");
  }
}

// The disk was filled by something else than the run, after the run opened
// its error file: the error end frees nothing of its own, yet its reason
// reaches the error file, in the space that file was given at its opening.
TEST_F(FullDisk, AnErrorOnADiskFilledByAnotherStillReachesTheErrorFile) {
  for (const Profile& profile : {Profile::FateModel(), Profile::PrzmVado(), Profile::DreskaVado()}) {
    SCOPED_TRACE(profile.ProgramName);
    TestRun run(profile, dir);
    const int status = run.env->Run([&](RunEnv& env) {
      env.ClaimRun();
      env.ErrFile().OpenNew(env.RunFile(".err"));
      ASSERT_TRUE(disk.Fill(0));
      mu::Fail("Reader", "The reason why the run stopped", "on a line of its own");
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(dir.Read("run_1.err"), "The reason why the run stopped\non a line of its own\n");
    fs::remove(dir / "ballast.bin");
    fs::remove(dir / "run_1.err");
  }
}

// A run that fills the disk through a file of its own and stops there,
// before its error file was made: the reason reaches the disk all the same,
// since the error end first gives back what the run's files hold.
struct FillCase {
  const char* name;
  std::function<mu::TextFile&(RunEnv& env, mu::TextFile& own)> open;  // the file that fills the disk
  const char* named;  // the file the reason names
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class FilledByTheRun : public FullDisk, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FilledByTheRun, StopsWithTheReasonInItsErrorFileAndLeavesNothing) {
  TestRun run(Profile::PrzmVado(), dir);
  const int status = run.env->Run([&](RunEnv& env) {
    env.ClaimRun();
    mu::TextFile own;
    mu::TextFile& file = GetParam().open(env, own);
    const std::string block(4000, 'x');
    for (;;) file.WriteLine(block);  // ends at the write the disk refuses
  });
  EXPECT_EQ(status, 1);
  const std::string err = dir.Read("run_1.err");
  EXPECT_EQ(Contains(err, {GetParam().named, "the disk is full"}), "");
  EXPECT_EQ(Contains(run.console.str(), {GetParam().named, "the disk is full"}), "");
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    EXPECT_TRUE(entry.path().filename() == "run_1.err") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Files, FilledByTheRun,
    ::testing::Values(FillCase{"ScratchFile",
                               [](RunEnv& env, mu::TextFile& own) -> mu::TextFile& {
                                 own.OpenNew(env.ScratchFile("fill.tmp"));
                                 return own;
                               },
                               "run_1_fill.tmp"},
                      FillCase{"StagedOutput",
                               [](RunEnv& env, mu::TextFile&) -> mu::TextFile& {
                                 env.OutFile().OpenNew(env.StagedOutput(env.RunFile(".out")));
                                 return env.OutFile();
                               },
                               "run_1.out.part"}),
    [](const ::testing::TestParamInfo<FillCase>& i) { return std::string(i.param.name); });

}  // namespace
