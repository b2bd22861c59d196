// The chain's results: summary lines 6 and 11, the input log and its
// comparison, the encrypted weather archives.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <vector>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch.h"
#include "workbench/chain/chain_results.h"
#include "workbench/chain/chain_text.h"
#include "workbench/chain/ini_file.h"
#include "workbench/chain/weather_archive.h"

namespace wb::chain {
namespace {

namespace fs = std::filesystem;

// Writes through a temporary stream that closes at the end of the statement, so the text is
// flushed before any later read in the same test.
void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

std::string Summary(const std::string& line6, const std::string& line11) {
  // Star lines fill every other place, so line6 is the summary's sixth line and line11 its
  // eleventh: five lines come before line6, and four lines come between them.
  return "* a\n*\n* b\n* c\n* d\n" + line6 + "\n*\n* e\n* f\n* g\n" + line11 + "\n*\n";
}

TEST(ChainResults, SummaryLinesSixAndElevenWithoutTheirUnit) {
  testsupport::ScratchDir dir("chain_results_");
  const fs::path f = dir.Path() / "postproc.morvel";
  Write(f, Summary("  0.1234E-01 (mg.m-3)", " 0.5000E+00 (MG.M-3)"));
  ScenarioValues v;
  EXPECT_TRUE(ReadPostResults(f, v));
  EXPECT_DOUBLE_EQ(v.drinking, 0.01234);
  EXPECT_DOUBLE_EQ(v.aquatic, 0.5);
}

TEST(ChainResults, UnreadableSummaryGivesMissingValues) {
  testsupport::ScratchDir dir("chain_results_");
  const fs::path f = dir.Path() / "s.dreska";
  for (const std::string& text :
       {Summary(" 0.1E+00 (mg.m-3)", " WARNING: x"), std::string("* a\n*\n*\n*\n*\n 0.1E+00 (mg.m-3)\n"),
        Summary(" (mg.m-3)", " 0.1E+00 (mg.m-3)"),
        // Not a concentration: below 0 or not finite.
        Summary(" 0.1E+00 (mg.m-3)", " -5.0 (mg.m-3)"), Summary(" -1.0E-03 (mg.m-3)", " 0.1E+00 (mg.m-3)"),
        Summary(" nan (mg.m-3)", " 0.1E+00 (mg.m-3)"), Summary(" 0.1E+00 (mg.m-3)", " inf (mg.m-3)")}) {
    Write(f, text);
    ScenarioValues v;
    std::string why;
    // Each failing case must name the file in its reason and reset both values to kMissing, so a
    // half-read summary never leaves one value set.
    EXPECT_FALSE(ReadPostResults(f, v, &why)) << text;
    EXPECT_NE(why.find(f.string()), std::string::npos) << why;
    EXPECT_EQ(v.drinking, kMissing);
    EXPECT_EQ(v.aquatic, kMissing);
  }
  ScenarioValues v;
  // A file that does not exist fails through the return value instead of an exception.
  EXPECT_FALSE(ReadPostResults(dir.Path() / "none", v));
  // A line number of 0 is refused with ChainError.
  EXPECT_THROW(GetLineFromTextFile(f, 0), ChainError);
}

TEST(ChainResults, EffectVariablesNeverDecideANewRun) {
  // The matching depends on case, as the lower-case "noec_i" on the next line shows.
  for (const char* n : {"EC50_A", "LEC50_F", "NOEC_I", "HERBICIDE"}) EXPECT_TRUE(IsEffectVariable(n)) << n;
  for (const char* n : {"KOC", "noec_i", "DT50_SOIL"}) EXPECT_FALSE(IsEffectVariable(n)) << n;
}

TEST(InputLog, WrittenLogKeepsOtherKeysAndComparesCropAndKeys) {
  testsupport::ScratchDir dir("chain_log_");
  const fs::path log = dir.Path() / "AQInputValueLog.ini";
  // With no log file, nothing counts as unchanged.
  EXPECT_FALSE(InputsUnchanged(log, "Maize", {{"KOC", 1.0}}));  // no log yet
  // The section written here must still be there after WriteInputLog, so writing the log keeps
  // keys of other sections.
  Write(log, "[Other]\nkeep=1\n");
  WriteInputLog(log, {"2026-12-14", "Alpha", "Maize"}, {{"KOC", 1.0}});
  // The crop matches without regard to case: "MAIZE" equals the logged "Maize".
  EXPECT_TRUE(InputsUnchanged(log, "MAIZE", {{"KOC", 1.0}}));
  EXPECT_FALSE(InputsUnchanged(log, "Wheat", {{"KOC", 1.0}}));
  // A key the log lacks reads as missing.
  EXPECT_FALSE(InputsUnchanged(log, "Maize", {{"NEW", 2.0}}));
  // A key the log lacks reads as kMissing, so it equals a current kMissing value.
  EXPECT_TRUE(InputsUnchanged(log, "Maize", {{"NEW", kMissing}}));
  IniFile ini(log);
  EXPECT_EQ(ini.Read("Other", "keep").value_or(""), "1");
  EXPECT_EQ(ini.Read("meta", "pesticide").value_or(""), "Alpha");
  // Once removed, the log makes every later comparison report a change.
  InvalidateInputLog(log);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(InputsUnchanged(log, "Maize", {{"KOC", 1.0}}));
}

// A logged value against the current one: equal within the digits the log
// keeps, whatever the size of the number.
struct LogCase {
  const char* name;
  double logged, current;
  bool unchanged;
};
// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }
class InputLogValues : public ::testing::TestWithParam<LogCase> {};

TEST_P(InputLogValues, CompareRelativeToTheirSize) {
  const LogCase& c = GetParam();
  testsupport::ScratchDir dir("chain_log_");
  const fs::path log = dir.Path() / "AQInputValueLog.ini";
  // Each case logs one value under key "X" and then compares the current value against it.
  WriteInputLog(log, {"2026-12-14", "Alpha", "Maize"}, {{"X", c.logged}});
  EXPECT_EQ(InputsUnchanged(log, "Maize", {{"X", c.current}}), c.unchanged);
}

// 4.0e-7 against 4.9e-7 differs by only 9e-8 yet counts as changed, and 0 against 1e-300 also
// counts as changed, so no fixed absolute tolerance is used.
INSTANTIATE_TEST_SUITE_P(
    Values, InputLogValues,
    ::testing::Values(LogCase{"Same", 0.5, 0.5, true},
                      LogCase{"SmallVapourPressureChanged", 4.0e-7, 4.9e-7, false},
                      LogCase{"TinyVapourPressureChanged", 1.0e-12, 1.1e-12, false},
                      LogCase{"EighthDigitChanged", 1.00000001, 1.0, false},
                      LogCase{"LargeValueBeyondFifteenDigits", 123456789.12345679, 123456789.12345679, true},
                      LogCase{"ZeroAgainstTiny", 0.0, 1e-300, false},
                      LogCase{"Missing", kMissing, kMissing, true}),
    [](const ::testing::TestParamInfo<LogCase>& i) { return std::string(i.param.name); });

class WeatherArchive : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir{"chain_archive_"};
  fs::path key = dir.Path() / "weather.key";
  void SetUp() override {
    // SetUp sets mode 0600 because ReadArchiveKey refuses a key file that the group or others can
    // read.
    Write(key, "Abc123def456\n");
    ::chmod(key.c_str(), 0600);
  }
};

TEST_F(WeatherArchive, RoundTripUnderTheKey) {
  Write(dir.Path() / "191Maize.met", "Station 1903 1 1 1 2 3 4 5 6 7.5 8\n");
  Write(dir.Path() / "notes.txt", "x");
  const fs::path archive = dir.Path() / "191Maize.crypt";
  // Only the listed .met file goes into the archive; notes.txt stays out.
  WriteWeatherArchive(archive, ReadArchiveKey(key), {dir.Path() / "191Maize.met"});
  const fs::path target = dir.Path() / "out";
  fs::create_directories(target);
  const auto names = ExtractWeatherArchive(archive, ReadArchiveKey(key), target);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(ReadTextFile(target / "191Maize.met"), "Station 1903 1 1 1 2 3 4 5 6 7.5 8\n");
  // The contents are encrypted: the weather text is not in the archive.
  EXPECT_EQ(ReadTextFile(archive).find("Station 1903"), std::string::npos);
  try {
    // A wrong key must fail without its error text revealing the right key.
    ExtractWeatherArchive(archive, "wrong-key-00", target);
    FAIL() << "no error";
  } catch (const ChainError& e) {
    EXPECT_EQ(std::string(e.what()).find("Abc123def456"), std::string::npos);
  }
  // Archiving a file that is not a .met file with a one-character key throws ChainError.
  EXPECT_THROW(WriteWeatherArchive(archive, "k", {dir.Path() / "notes.txt"}), ChainError);
}

TEST_F(WeatherArchive, KeyFileReadableByOthersIsRefusedWithoutShowingTheKey) {
  // Readable by everyone, by the group only, by the others only.
  for (const mode_t mode : {0644, 0640, 0604}) {
    ::chmod(key.c_str(), mode);
    try {
      ReadArchiveKey(key);
      ADD_FAILURE() << "no error for mode " << std::oct << mode;
    } catch (const ChainError& e) {
      // The error must advise "chmod 600" and must never quote the key's text.
      EXPECT_NE(std::string(e.what()).find("chmod 600"), std::string::npos);
      EXPECT_EQ(std::string(e.what()).find("Abc123"), std::string::npos);
    }
  }
  EXPECT_THROW(ReadArchiveKey(dir.Path() / "none.key"), ChainError);
}

TEST_F(WeatherArchive, ExtractionNeverWritesThroughALinkPlacedBesideTheTarget) {
  Write(dir.Path() / "191Maize.met", "Station 1903 1 1 1 2 3 4 5 6 7.5 8\n");
  const fs::path archive = dir.Path() / "191Maize.crypt";
  WriteWeatherArchive(archive, ReadArchiveKey(key), {dir.Path() / "191Maize.met"});
  const fs::path target = dir.Path() / "out";
  fs::create_directories(target);
  const fs::path victim = dir.Path() / "victim.txt";
  Write(victim, "keep");
  // Links at both the final name and its ".part" name point at the victim file, so writing through
  // either link would overwrite it.
  fs::create_symlink(victim, target / "191Maize.met.part");
  fs::create_symlink(victim, target / "191Maize.met");
  ExtractWeatherArchive(archive, ReadArchiveKey(key), target);
  EXPECT_EQ(ReadTextFile(victim), "keep");
  // The final name must become a regular file in place of the link, while the ".part" link is left
  // untouched.
  EXPECT_FALSE(fs::is_symlink(target / "191Maize.met"));
  EXPECT_EQ(ReadTextFile(target / "191Maize.met"), "Station 1903 1 1 1 2 3 4 5 6 7.5 8\n");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(target)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // Only these two entries remain, which shows that no scratch file of the extraction is left
  // behind.
  EXPECT_EQ(left, (std::vector<std::string>{"191Maize.met", "191Maize.met.part"}));  // no scratch file
}

TEST_F(WeatherArchive, EntryWithoutEncryptionIsRefusedWhateverThePassword) {
  const fs::path archive = dir.Path() / "plain.crypt";
  int err = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  static const char kText[] = "Station 1903 1 1 1 2 3 4 5 6 7.5 8\n";
  // The length is sizeof kText - 1 so that the terminating null is not stored in the entry.
  zip_source_t* src = zip_source_buffer(z, kText, sizeof kText - 1, 0);
  ASSERT_GE(zip_file_add(z, "191Maize.met", src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
  const fs::path target = dir.Path() / "out";
  fs::create_directories(target);
  try {
    ExtractWeatherArchive(archive, ReadArchiveKey(key), target);
    FAIL() << "no error";
  } catch (const ChainError& e) {
    // The unencrypted entry is refused by name even though the right key is given.
    EXPECT_NE(std::string(e.what()).find("\"191Maize.met\" is not encrypted with AES-256"), std::string::npos)
        << e.what();
  }
  // After the refusal, no part of the weather file exists in the target folder.
  EXPECT_FALSE(fs::exists(target / "191Maize.met"));
}

TEST(WeatherArchiveNames, OnlyPlainMetNamesAreExtracted) {
  // A name is accepted only if it is a bare file name ending in ".met", in any letter case.
  for (const char* ok : {"191Maize.met", "a.MET", "x_y-1.met"}) EXPECT_TRUE(IsPlainWeatherName(ok)) << ok;
  // Relative paths, subfolders, an empty stem, a further extension, a blank and an absolute path
  // are all refused.
  for (const char* bad : {"../x.met", "a/b.met", ".met", "x.met.txt", "a b.met", "/abs.met"})
    EXPECT_FALSE(IsPlainWeatherName(bad)) << bad;
}

}  // namespace
}  // namespace wb::chain
