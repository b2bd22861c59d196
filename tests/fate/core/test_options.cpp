// Run options: the words of each option, the Automatic rules with and without
// the hydrology and temperature files, the no-compounds rule, errors.
#include "fate/core/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <string>

#include "fate/core/input_stamp.h"
#include "lib/error.h"
#include "run_env_fixture.h"

namespace fate {
namespace {

using testing::ScratchRun;

const char* kCompounds = "table compounds\nParent\nMet1\nend_table\n";
const char* kNoCompounds = "table compounds\nend_table\n";

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

struct HydCase {
  const char* word;
  bool compounds;
  bool hydFilePresent;
  int expected;
  const char* logLine;  // a line the log must hold ("" for none)
};

void PrintTo(const HydCase& c, std::ostream* os) {
  *os << c.word << (c.compounds ? " with compounds" : " without compounds")
      << (c.hydFilePresent ? ", hydrology file present" : "") << " gives " << c.expected;
}

class OptHydCase : public ::testing::TestWithParam<HydCase> {};

TEST_P(OptHydCase, ResolvesAsTheRulesSay) {
  const HydCase& c = GetParam();
  ScratchRun run(std::string(c.word) + " OptHyd\n" + (c.compounds ? kCompounds : kNoCompounds));
  if (c.hydFilePresent) run.WriteStamped("run1.hyd");
  Options opt(run.Env().Input(), run.Env());
  EXPECT_EQ(opt.OptHyd(), c.expected);
  const std::string log = run.Read("run1.log");
  if (*c.logLine) {
    EXPECT_NE(log.find(std::string(c.logLine) + "\n"), std::string::npos) << log;
  }
  // The Automatic test is made only with compounds.
  const bool automaticTested = std::string(c.word) == "Automatic" && c.compounds;
  EXPECT_EQ(log.find(" Hydrology file = ") != std::string::npos, automaticTested) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptHydCase,
    ::testing::Values(
        HydCase{"OnLine", true, true, kOnLine, ""},
        HydCase{"OffLine", true, false, kOffLine, ""},
        HydCase{"Stationary", true, false, kStationary, ""},
        HydCase{"Only", true, false, kOnly, ""},
        HydCase{"Automatic", true, true, kOffLine, " File found - hydrology skipped"},
        HydCase{"Automatic", true, false, kOnLine, " File not found - run hydrology again..."},
        HydCase{"Automatic", false, true, kOnly,
                " No compounds in compounds table - skipping chemistry part of model"},
        HydCase{"OnLine", false, false, kOnly,
                " No compounds in compounds table - skipping chemistry part of model"}),
    [](const ::testing::TestParamInfo<HydCase>& info) {
      return std::string(info.param.word) + (info.param.compounds ? "" : "_NoCompounds") +
             (info.param.hydFilePresent ? "_HydFile" : "");
    });

TEST(OptHyd, CompoundsTableOfCommentsOnlyHasNoCompounds) {
  ScratchRun run("OnLine OptHyd\ntable compounds\n* Parent\n\nend_table\n");
  Options opt(run.Env().Input(), run.Env());
  EXPECT_EQ(opt.OptHyd(), kOnly);
}

TEST(OptHyd, AutomaticWithFileLogsPathAndBothLines) {
  ScratchRun run(std::string("Automatic OptHyd\n") + kCompounds);
  run.WriteStamped("run1.hyd");
  Options opt(run.Env().Input(), run.Env());
  EXPECT_EQ(opt.OptHyd(), kOffLine);
  const std::string path = (run.Env().CurrentDir() / "run1.hyd").string();
  const std::string log = run.Read("run1.log");
  EXPECT_NE(log.find(" Hydrology file = " + path + "\n Hydrology available ...\n"
                     " File found - hydrology skipped\n"),
            std::string::npos)
      << log;
  // A file the run creates later does not change the kept value.
  std::filesystem::remove(run.Dir() / "run1.hyd");
  EXPECT_EQ(opt.OptHyd(), kOffLine);
}

// A file computed from other inputs is computed afresh; one from the same
// inputs is taken.
TEST(OptHyd, AutomaticComputesAFileOfOtherInputsAfresh) {
  const std::string input = std::string("Automatic OptHyd\n2.5 WidFldDra (m)\n") + kCompounds;
  for (const bool same : {true, false}) {
    ScratchRun run(input);
    fate::InputStamp stamp;
    stamp.Records = {"WidFldDra"};
    stamp.Digest = same ? fate::InputDigest(run.Env().Input(), stamp.Records, run.Dir(), {})
                        : std::string("0123456789abcdef");
    stamp.Rows = fate::RowsDigest("");
    {
      std::ofstream(run.Dir() / "run1.hyd") << fate::StampLine(stamp) << "\n";
    }
    Options opt(run.Env().Input(), run.Env());
    EXPECT_EQ(opt.OptHyd(), same ? kOffLine : kOnLine);
    if (!same) {
      EXPECT_NE(run.Read("run1.log").find(" File computed from other inputs - run it again..."),
                std::string::npos);
    }
  }
}

// The digest of the files read tells apart a change of any one byte (in
// any place of a word of eight, in a file longer than the block it is read
// in, in the short end), a file cut short by a zero byte, and the boundary
// between two files.
TEST(InputDigest, ChangesWithAnyByteOfAFile) {
  ScratchRun run(kCompounds);
  std::string text(3 * (1 << 20) / 2 + 13, 'a');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  const auto digest = [&](const std::string& a, const std::string& b) {
    std::ofstream(run.Dir() / "a.txt", std::ios::binary) << a;
    std::ofstream(run.Dir() / "b.txt", std::ios::binary) << b;
    return fate::InputDigest(run.Env().Input(), {}, run.Dir(), {"a.txt", "b.txt"});
  };
  const std::string base = digest(text, "xy");
  EXPECT_EQ(digest(text, "xy"), base);
  std::set<std::string> seen{base};
  for (const std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{1} << 20,
                               text.size() - 6, text.size() - 1}) {
    std::string changed = text;
    changed[at] = static_cast<char>(changed[at] ^ 0x40);
    EXPECT_TRUE(seen.insert(digest(changed, "xy")).second) << "byte " << at;
  }
  EXPECT_TRUE(seen.insert(digest(text + '\0', "xy")).second);
  EXPECT_TRUE(seen.insert(digest(text + 'x', "y")).second);
  EXPECT_TRUE(seen.insert(digest(text, "xy" + std::string(6, '\0'))).second);
}

// A computed file is its rows behind the stamp line of the run's end, which
// holds the digest of the rows: rows without a stamp line, rows that begin
// with the same stamp line (given their name as they stand) and rows that
// begin with the stamp line of fewer records (which gives way) all make the
// same file, and leave no scratch file behind.
TEST(InputStamp, PublishedFileIsTheRowsBehindTheStampOfTheEnd) {
  ScratchRun run(kCompounds);
  const InputStamp stamp{"0123456789abcdef", {"TimStart", "TimEnd"}, {"a.met"}, {}};
  const InputStamp earlier{"fedcba9876543210", {"TimStart"}, {"a.met"}, {}};
  const std::string rows = "* header\n    0.042 01-Jan-1980-01h00   280.0100\n";
  InputStamp complete = stamp;
  complete.Rows = RowsDigest(rows);
  EXPECT_NE(complete.Rows, RowsDigest(""));
  const std::string expected = StampLine(complete) + "\n" + rows;
  for (const std::string& first : {std::string(), StampLine(stamp) + "\n", StampLine(earlier) + "\n"}) {
    SCOPED_TRACE(first);
    std::ofstream(run.Dir() / "rows.tmp", std::ios::binary) << first << rows;
    PublishStamped(run.Dir() / "rows.tmp", run.Dir() / "run1.tem", run.Dir() / "stamp.tmp", stamp);
    std::ifstream in(run.Dir() / "run1.tem", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(std::filesystem::exists(run.Dir() / "rows.tmp"));
    EXPECT_FALSE(std::filesystem::exists(run.Dir() / "stamp.tmp"));
  }
}

// A file whose text after the stamp line is not the text its run wrote (one
// value of a record changed, a record dropped, a line added) is told apart
// from a file of other inputs; a run that reads the rows it has kept does
// not look at the text. Automatic computes a changed file afresh, naming it.
TEST(InputStamp, AFileChangedAfterItsRunIsNotItsRunsFile) {
  const std::string input = std::string("Automatic OptHyd\n2.5 WidFldDra (m)\n") + kCompounds;
  const std::string rows = "* header\n    0.000 01-Jan-1980   0.1   0.2  0.3\n"
                           "    0.042 01-Jan-1980-01h00   0.1   0.2  0.3\n";
  struct Case {
    const char* name;
    std::string text;
    StampCheck check;
  };
  const std::vector<Case> cases = {
      {"as written", rows, StampCheck::Matches},
      {"a value changed", "* header\n    0.000 01-Jan-1980   0.1   0.0  0.3\n"
                          "    0.042 01-Jan-1980-01h00   0.1   0.2  0.3\n", StampCheck::Changed},
      {"a record dropped", "* header\n    0.000 01-Jan-1980   0.1   0.2  0.3\n", StampCheck::Changed},
      {"a line added", rows + "\n", StampCheck::Changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchRun run(input);
    InputStamp stamp;
    stamp.Records = {"WidFldDra"};
    stamp.Digest = fate::InputDigest(run.Env().Input(), stamp.Records, run.Dir(), {});
    stamp.Rows = RowsDigest(rows);
    std::ofstream(run.Dir() / "run1.hyd", std::ios::binary) << StampLine(stamp) << "\n" << c.text;
    EXPECT_EQ(CheckStamp(run.Dir() / "run1.hyd", run.Env().Input(), run.Dir()), c.check);
    EXPECT_EQ(CheckStamp(run.Dir() / "run1.hyd", run.Env().Input(), run.Dir(), false),
              StampCheck::Matches);
    Options opt(run.Env().Input(), run.Env());
    EXPECT_EQ(opt.OptHyd(), c.check == StampCheck::Matches ? kOffLine : kOnLine);
    if (c.check == StampCheck::Changed) {
      EXPECT_NE(run.Read("run1.log").find(
                    " File run1.hyd changed after the run that wrote it - run it again..."),
                std::string::npos);
    }
  }
}

// The digests a run keeps are those of the records and of the files asked
// for: two stamps of the same records over other files differ.
TEST(InputDigest, KeptByTheRecordsAndTheFiles) {
  ScratchRun run(std::string("2.5 WidFldDra (m)\n") + kCompounds);
  std::ofstream(run.Dir() / "a.met") << "one\n";
  std::ofstream(run.Dir() / "b.met") << "two\n";
  const std::vector<std::string> records = {"WidFldDra"};
  fate::InputDigests kept;
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{"a.met"}, std::vector<std::string>{"b.met"},
        std::vector<std::string>{}, std::vector<std::string>{"a.met"}}) {
    EXPECT_EQ(kept.Of(run.Env().Input(), records, run.Dir(), files),
              fate::InputDigest(run.Env().Input(), records, run.Dir(), files));
  }
  EXPECT_NE(kept.Of(run.Env().Input(), records, run.Dir(), {"a.met"}),
            kept.Of(run.Env().Input(), records, run.Dir(), {"b.met"}));
}

TEST(OptHyd, FileIsLookedForInTheCurrentFolderNotTheArgumentFolder) {
  {
    ScratchRun run(std::string("Automatic OptHyd\n") + kCompounds, "run1", "input");
    run.WriteStamped("input/run1.hyd");  // beside the input file only
    Options opt(run.Env().Input(), run.Env());
    EXPECT_EQ(opt.OptHyd(), kOnLine);
  }
  {
    ScratchRun run(std::string("Automatic OptHyd\n") + kCompounds, "run1", "input");
    run.WriteStamped("run1.hyd");  // in the current folder
    Options opt(run.Env().Input(), run.Env());
    EXPECT_EQ(opt.OptHyd(), kOffLine);
  }
}

// A file without its stamp line (empty, or cut short by a run that did not
// end) is computed afresh.
TEST(OptHyd, AutomaticComputesAnUnstampedFileAfresh) {
  for (const char* text : {"", "x\n"}) {
    ScratchRun run(std::string("Automatic OptHyd\n") + kCompounds);
    std::ofstream(run.Dir() / "run1.hyd") << text;
    Options opt(run.Env().Input(), run.Env());
    EXPECT_EQ(opt.OptHyd(), kOnLine);
    EXPECT_NE(run.Read("run1.log").find(" File empty or incomplete (no stamp line) - run it again..."),
              std::string::npos);
  }
}

TEST(OptTem, AutomaticFollowsTheTemperatureFileAlsoWithoutCompounds) {
  for (bool present : {true, false}) {
    ScratchRun run(std::string("Automatic OptTem\n") + kNoCompounds);
    if (present) run.WriteStamped("run1.tem");
    Options opt(run.Env().Input(), run.Env());
    EXPECT_EQ(opt.OptTem(), present ? kOffLine : kOnLine);
    const std::string log = run.Read("run1.log");
    EXPECT_NE(log.find(" Temperature file = "), std::string::npos);
    if (present) {
      EXPECT_NE(log.find(" Temperature available ...\n File found - temperature skipped\n"),
                std::string::npos)
          << log;
    } else {
      EXPECT_NE(log.find(" File not found - run temperature again...\n"), std::string::npos) << log;
    }
  }
}

TEST(Options, WordsAreReadOnceAndKept) {
  ScratchRun run(
      "Hourly OptInp\nCalc OptTimStp\nYes OptDelOutFiles\nNo ExposureReport\n"
      "Yes PercentileReport\n");
  Options opt(run.Env().Input(), run.Env());
  EXPECT_EQ(opt.OptInp(), kHourly);
  EXPECT_EQ(opt.OptInp(), kHourly);
  EXPECT_EQ(opt.OptTimStp(), kTimStpCalc);
  EXPECT_TRUE(opt.OptDelOutFiles());
  EXPECT_FALSE(opt.ExposureReport());
  EXPECT_TRUE(opt.PercentileReport());
  const std::string log = run.Read("run1.log");
  EXPECT_EQ(Count(log, "OptInp"), 1) << log;  // one echo: the second call did not read
}

TEST(Options, PrintCumulativesWritesItsLineOnceToTheTimeSeriesFile) {
  for (const char* word : {"Yes", "No"}) {
    ScratchRun run(std::string(word) + " PrintCumulatives\n");
    Options opt(run.Env().Input(), run.Env());
    EXPECT_EQ(opt.PrintCumulatives(), std::string(word) == "Yes");
    opt.PrintCumulatives();
    const std::string expected = std::string("* Option PrintCumulatives was set to ") +
                                 (std::string(word) == "Yes" ? "true" : "false") + "\n";
    EXPECT_EQ(run.Read("run1.out"), expected);
  }
}

TEST(Options, MissingRecordOrWordOutsideTheListStopsTheRun) {
  {
    ScratchRun run("Daily OptInp\n");
    Options opt(run.Env().Input(), run.Env());
    EXPECT_THROW(opt.OptTimStp(), mu::ModelError);
  }
  {
    ScratchRun run(std::string("automatic OptHyd\n") + kCompounds);  // case matters
    Options opt(run.Env().Input(), run.Env());
    try {
      opt.OptHyd();
      FAIL();
    } catch (const mu::ModelError& e) {
      EXPECT_EQ(e.Record().RoutineName, "RdOption");
    }
  }
  {
    ScratchRun run("OnLine OptHyd\n");  // no compounds table at all
    Options opt(run.Env().Input(), run.Env());
    EXPECT_THROW(opt.OptHyd(), mu::ModelError);
  }
}

}  // namespace
}  // namespace fate
