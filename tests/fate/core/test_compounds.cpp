// The compounds list and the per-compound records.
#include <gtest/gtest.h>

#include "fate/core/compounds.h"
#include "lib/error.h"
#include "tests/fate/run/fate_run_fixture.h"

namespace fate {
namespace {

using testing::FateRunScratch;
using testing::kDitchInput;
using testing::ReplaceLine;

// A run without compounds has no applications either.
std::string WithCompounds(const std::string& lines) {
  // In the empty case both the Parent line and the Drift application line are removed; otherwise
  // the given lines take the place of the Parent line.
  if (lines.empty())
    return ReplaceLine(ReplaceLine(kDitchInput, "Parent", ""), "01-Jan-1980-09h00     Drift", "");
  return ReplaceLine(kDitchInput, "Parent", lines);
}

TEST(Compounds, ThreeNamesAndTheirLogLines) {
  FateRunScratch scratch(WithCompounds("Parent\nMet1\nMet2"));
  scratch.StartRun();
  auto& cmp = scratch.Run().Cmp();
  cmp.GetCompoundList();
  ASSERT_EQ(cmp.NumCompounds(), 3);
  EXPECT_EQ(scratch.Run().Dims().NumCompounds, 3);
  // Compounds are numbered from 1.
  EXPECT_EQ(cmp.CompoundName(1), "Parent");
  EXPECT_EQ(cmp.CompoundName(3), "Met2");
  const std::string log = scratch.Read("run1.log");
  // Each name is padded to 32 characters in the log: Parent gets 26 blanks and Met1 gets 28.
  EXPECT_NE(log.find("Compound   1 Parent" + std::string(26, ' ') + "\n"
                     "Compound   2 Met1" + std::string(28, ' ') + "\n"
                     "Compound   3 Met2" + std::string(28, ' ') + "\n"),
            std::string::npos)
      << log;
}

TEST(Compounds, CommentAndBlankLinesAreNotCompounds) {
  // Lines starting with * and blank lines are skipped, both by GetCompoundList and by
  // CountCompounds.
  FateRunScratch scratch(WithCompounds("* the applied substance\nParent\n\n* its metabolite\nMet1"));
  scratch.StartRun();
  auto& cmp = scratch.Run().Cmp();
  cmp.GetCompoundList();
  ASSERT_EQ(cmp.NumCompounds(), 2);
  EXPECT_EQ(cmp.CompoundName(2), "Met1");
  EXPECT_EQ(CountCompounds(scratch.Run().Input()), 2);
}

TEST(Compounds, EmptyTableGivesNoCompounds) {
  FateRunScratch scratch(WithCompounds(""));
  scratch.StartRun();
  auto& cmp = scratch.Run().Cmp();
  cmp.GetCompoundList();
  EXPECT_EQ(cmp.NumCompounds(), 0);
  CompoundVal c;
  // Reading a per-compound record with no compounds succeeds and yields an initialised, empty
  // container.
  cmp.RdCompoundVal(c, "MolMas", "(g.mol-1)");
  EXPECT_TRUE(c.Initialised());
  EXPECT_EQ(c.NumCompounds(), 0);
}

TEST(Compounds, NameWithTwoWordsIsAnError) {
  FateRunScratch scratch(WithCompounds("Parent acid"));
  try {
    // The start-up counts the compounds already (the hydrology-only rule).
    scratch.StartRun();
    scratch.Run().Cmp().GetCompoundList();
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, "A compound name must be one word");
    EXPECT_NE(e.Record().Message2.find("Parent acid"), std::string::npos);
  }
}

TEST(Compounds, MolarMassFromPerCompoundRecords) {
  // The base input's own MolMas record gives the Parent 300, and the appended MolMas_Met1 record
  // gives Met1 150.
  FateRunScratch scratch(WithCompounds("Parent\n Met1") + "150. MolMas_Met1 (g.mol-1)\n");
  scratch.StartRun();
  auto& cmp = scratch.Run().Cmp();
  cmp.GetCompoundList();
  // A leading blank stays in the name but not in the record name.
  EXPECT_EQ(cmp.CompoundName(2), " Met1");
  EXPECT_EQ(cmp.RecordName("MolMas", 2), "MolMas_Met1");
  EXPECT_DOUBLE_EQ(cmp.MolMas(1), 300.0);
  EXPECT_DOUBLE_EQ(cmp.MolMas(2), 150.0);
}

TEST(Compounds, MolarMassBelowMinimumIsAnError) {
  // 0.5 replaces the Parent's 300; GetCompoundList accepts it, and only the MolMas read throws.
  FateRunScratch scratch(ReplaceLine(kDitchInput, "300.", "0.5 MolMas_Parent (g.mol-1)"));
  scratch.StartRun();
  scratch.Run().Cmp().GetCompoundList();
  EXPECT_THROW(scratch.Run().Cmp().MolMas(1), mu::ModelError);
}

TEST(Compounds, RecordNameIsCutTo32Characters) {
  FateRunScratch scratch(WithCompounds("AVeryLongMetaboliteName"));
  scratch.StartRun();
  auto& cmp = scratch.Run().Cmp();
  cmp.GetCompoundList();
  // FraPrtDauWatLay_ is 16 characters, so only the first 16 characters of the name fit into the
  // 32.
  EXPECT_EQ(cmp.RecordName("FraPrtDauWatLay", 1), std::string("FraPrtDauWatLay_AVeryLongMetabol"));
}

}  // namespace
}  // namespace fate
