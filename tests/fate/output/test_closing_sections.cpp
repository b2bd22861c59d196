// The closing sections of the summary report: the exposure files copied in
// order without trailing blanks and deleted, the TWA block of the NL and KIV
// editions, the project summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fate/output/closing_sections.h"
#include "fate/output/scratch_files.h"
#include "tests/support/scratch.h"

namespace fate {
namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before the code under test reads it.
void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

TEST(ScratchNames, AtMost99Compounds) {
  EXPECT_NO_THROW(CheckScratchCompounds(99));
  // 99 passes and 100 throws, so the limit is exactly 99, and the error records which routine
  // raised it.
  EXPECT_EQ(testsupport::ErrorOf([] { CheckScratchCompounds(100); }).RoutineName,
            "CheckScratchCompounds");
}

TEST(ClosingSections, FocusExposureFilesAreCopiedInOrderAndDeleted) {
  testsupport::ScratchDir dir("closing_");
  FocusExposureFiles f;
  f.PecSwAnn = {dir.Path() / "PECswAnn_1.tmp"};
  f.PecSw = {dir.Path() / "PECsw_1.tmp"};
  f.PecSed = {dir.Path() / "PECSed_1.tmp"};
  Write(f.PecSwAnn[0], "annual   \n");
  Write(f.PecSw[0], "water  \n\n");
  // The 300-character line checks that long lines are cut: the expected output keeps only its
  // first 250 characters.
  Write(f.PecSed[0], "sediment\n" + std::string(300, 'x') + "\n");
  std::ostringstream out;
  WriteFocusExposureSection(out, f, [](std::ostream& o) { o << "NOTICE\n"; });
  // Traced: 'annual   ' loses its trailing blanks, 'water  \n\n' becomes 'water' plus a kept empty
  // line, and the notice callback's output lands after the last file and before the end marker.
  EXPECT_EQ(out.str(), "* " + std::string(80, '-') +
                           "\n* DRESKA REPORT: Exposure in Waterbody\nannual\nwater\n\nsediment\n" +
                           std::string(250, 'x') +
                           "\nNOTICE\n\n* End of DRESKA REPORT: Exposure in Waterbody\n* " +
                           std::string(80, '-') + "\n\n");
  // Each copied file is removed once the section has been written.
  EXPECT_FALSE(fs::exists(f.PecSwAnn[0]));
  EXPECT_FALSE(fs::exists(f.PecSw[0]));
  EXPECT_FALSE(fs::exists(f.PecSed[0]));
}

TEST(ClosingSections, TwaBlockKeepsTheTargetListAndDeletesTheRows) {
  testsupport::ScratchDir dir("closing_");
  const fs::path tgt = dir.Path() / "tgtfil.tmp", twa = dir.Path() / "twa.tmp",
                 persum = dir.Path() / "persum1.tmp";
  Write(tgt, "* Targets:   \n");
  Write(persum, "x\n");
  std::ostringstream out;
  // Without twa.tmp the block holds the target list only.
  WriteTwaSectionTo(out, tgt, twa, {persum});
  const std::string text = out.str();
  // The target line's trailing blanks are stripped here too, and an empty line comes before the
  // end marker.
  EXPECT_NE(text.find("selected year\n* Targets:\n\n* End of"), std::string::npos) << text;
  // The target list survives the call, while persum1.tmp, passed in the row list, is deleted.
  EXPECT_TRUE(fs::exists(tgt));
  EXPECT_FALSE(fs::exists(persum));
}

TEST(ClosingSections, ProjectSummaryShowsTheFullCompoundNames) {
  ProjectSummary s;
  s.RunId = "ditch_nl";
  s.Location = "Lelystad   ";
  s.MeteoStation = "DeBilt";
  s.SubstanceName = "Parent";
  s.CompoundNames = {"Parent", "Metabolite_of_the_parent"};
  s.TargetConc = {1.5, 0.25};
  std::ostringstream out;
  WriteProjectSummary(out, s, {});
  std::istringstream in(out.str());
  std::vector<std::string> l;
  for (std::string x; std::getline(in, x);) l.push_back(x);
  // With two compounds the summary holds 13 lines, and index 8 is the second compound's result.
  ASSERT_EQ(l.size(), 13u);
  EXPECT_EQ(l[0], "* " + std::string(130, '-'));
  EXPECT_EQ(l[3], "* Run_Id              ditch_nl");
  // The location's trailing blanks are trimmed.
  EXPECT_EQ(l[4], "* Location            Lelystad");
  // The long compound name is printed whole, and 0.25 from TargetConc appears with six decimals
  // and the unit ug/L.
  EXPECT_EQ(l[8], "* Result_Metabolite_of_the_parent           0.250000  ug/L");
  EXPECT_EQ(l[10], "* End of DRESKA REPORT: Project_Summary");
}

}  // namespace
}  // namespace fate
