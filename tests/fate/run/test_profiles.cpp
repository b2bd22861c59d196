// Profile output: a profile date of table HorizontalProfiles that falls on a
// print time writes one profile along the water body and one over the
// sediment depth into <RunId>.out, after the rows of that print time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fate_run_fixture.h"

namespace fate {
namespace {

using testing::FateRunScratch;
using testing::kDitchInput;
using testing::Col;
using testing::ReplaceLine;

// The ditch with output segment 10 only and the given profile dates.
std::string WithProfiles(const std::string& dates) {
  std::string input = ReplaceLine(kDitchInput, "All                   OptOutputDistances",
                                  "table OptOutputDistances\ntable OutputDistances (m)\n95.\nend_table");
  input = ReplaceLine(input, "table HorizontalProfiles", "table HorizontalProfiles\n" + dates);
  return input + "Yes print_ConSysWatLay\n";
}

std::vector<std::string> RowsNamed(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<std::string> rows;
  for (const auto& l : lines)
    if (Col(l, 23, 40).find(name) != std::string::npos) rows.push_back(l);
  return rows;
}

TEST(Profiles, ProfileDateOnAPrintTimeWritesBothProfiles) {
  FateRunScratch scratch(WithProfiles("02-Jan-1980"));
  ASSERT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  const auto lines = scratch.Lines("run1.out");
  const auto x = RowsNamed(lines, "XProfile_Parent");
  const auto z = RowsNamed(lines, "ZProfile_Parent");
  // Every segment of the water body; every layer below the output segment.
  ASSERT_EQ(x.size(), 10u);
  ASSERT_EQ(z.size(), 6u);

  // Stamped half a print interval before the end of the step, with the date
  // of that day only: time 1-9, date 11-21, name 23-40.
  EXPECT_EQ(Col(x[0], 1, 41), "    0.500 01-Jan-1980    XProfile_Parent ");
  // Distance, depth, temperature and concentration, 12 columns each from 42.
  EXPECT_EQ(Col(x[0], 42, 65), "  5.0000     0.30000    ");
  EXPECT_EQ(Col(x[9], 42, 53), "  95.000    ");
  // The sediment rows: segment 42-44, then depth (negative below the
  // surface), porosity and the two concentrations from 46.
  EXPECT_EQ(Col(z[0], 1, 45), "    0.500 01-Jan-1980    ZProfile_Parent  10 ");
  EXPECT_EQ(Col(z[0], 46, 57), "-0.25000E-02");
  EXPECT_EQ(Col(z[5], 46, 57), "-0.27500E-01");

  // The profiles follow the rows of their print time and come X first.
  std::size_t lastRow = 0, firstX = 0, firstZ = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Col(lines[i], 1, 28) == "    0.500  01-Jan-1980-12h00") lastRow = i;
    if (!firstX && lines[i] == x[0]) firstX = i;
    if (!firstZ && lines[i] == z[0]) firstZ = i;
  }
  EXPECT_LT(lastRow, firstX);
  EXPECT_EQ(firstZ, firstX + 10);
}

TEST(Profiles, ProfileDateOffThePrintTimesWritesNothing) {
  FateRunScratch scratch(WithProfiles("01-Jan-1980-1200"));
  ASSERT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  const auto lines = scratch.Lines("run1.out");
  EXPECT_TRUE(RowsNamed(lines, "Profile_").empty());
}

}  // namespace
}  // namespace fate
