/*
 * Checks the lookups of drift factors, drift deposition, crop records, indicator birds, surface
 * water scenarios and groundwater grids against the fixture's deployment data: both the values
 * read and the exact error texts. Every lookup is given the fixture's data module. ErrorText turns
 * a thrown WorkbenchError into its message, so a test compares texts and gets "(no error)" when
 * the call returns. Some tests first edit the main database through the data module's connection,
 * so the next lookup reads the edited table.
 */
#include "tests/workbench/wb_fixture.h"
#include "workbench/data/lookups.h"

namespace {

using wbtest::WorkbenchFixture;

// Runs f and returns the message of the WorkbenchError it throws, or "(no error)" when it returns;
// an exception of another type passes through and fails the test.
std::string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const wb::WorkbenchError& e) {
    return e.what();
  }
  return "(no error)";
}

// Method ids 1 and 2 select different values for the same crop, such as 1.2 and 2.77 for crop 1.
// For the unknown crop 999 the two lookups part ways: the factor returns -9999.0, the deposition
// throws.
TEST_F(WorkbenchFixture, DriftFactorAndDepositionPerApplicationMethod) {
  EXPECT_DOUBLE_EQ(wb::LookupDriftFactor(*dm, 1, 1), 1.2);
  EXPECT_DOUBLE_EQ(wb::LookupDriftFactor(*dm, 1, 2), 2.77);
  EXPECT_DOUBLE_EQ(wb::LookupDriftDeposition(*dm, 4, 1), 0.08);
  EXPECT_DOUBLE_EQ(wb::LookupDriftDeposition(*dm, 4, 2), 0.1573);
  // No crop: the drift factor is missing, the deposition an error.
  EXPECT_EQ(wb::LookupDriftFactor(*dm, 999, 2), -9999.0);
  EXPECT_NE(ErrorText([&] { wb::LookupDriftDeposition(*dm, 999, 2); }), "(no error)");
}

TEST_F(WorkbenchFixture, DriftLookupErrors) {
  // Method ids other than 1 and 2, here 3 and -2, are rejected with the id in the message.
  EXPECT_EQ(ErrorText([&] { wb::LookupDriftFactor(*dm, 1, 3); }),
            "Function LookupDriftFactor: Invalid ApplicationMethod ID: 3");
  EXPECT_EQ(ErrorText([&] { wb::LookupDriftDeposition(*dm, 1, -2); }),
            "Function LookupDriftDeposition: Invalid ApplicationMethod ID: -2");
  // A valid method with the unknown crop 12345 fails on the row count; the query text follows that
  // sentence, so only its start is compared.
  const std::string e = ErrorText([&] { wb::LookupDriftFactor(*dm, 12345, 1); });
  // rfind from position 0 matches only at the start, so this is a starts-with test.
  EXPECT_EQ(e.rfind("Function LookupDriftFactor: Returned 0 records (instead of 1) for query \"", 0),
            0u)
      << e;
}

// Crop 2 fills the record's numbers, flags and scope text. Crop 999 stores nulls, which read as 0.
// Crop 0 has no row, and that message ends with a space.
TEST_F(WorkbenchFixture, CropRecord) {
  const wb::CropRec maize = wb::LookupCropRecord(*dm, 2);
  EXPECT_EQ(maize.name, "Maize");
  EXPECT_DOUBLE_EQ(maize.df_knapsack, 0.9);
  EXPECT_DOUBLE_EQ(maize.ddp_airborne, 0.0277);
  EXPECT_DOUBLE_EQ(maize.TC_m2_hr, 0.25);
  EXPECT_TRUE(maize.knapsack);
  EXPECT_TRUE(maize.bird1_LHB);
  EXPECT_FALSE(maize.bird2_MHB);
  EXPECT_TRUE(maize.bird3_IB);
  EXPECT_FALSE(maize.indoor);
  EXPECT_EQ(maize.assessment_scope, "*,-WIO");
  // Null numbers read as 0.
  EXPECT_EQ(wb::LookupCropRecord(*dm, 999).df_knapsack, 0.0);
  EXPECT_EQ(ErrorText([&] { wb::LookupCropRecord(*dm, 0); }),
            "Function LookupCropRecord: No Crop data found or more than one record found for "
            "CropId 0 ");
}

// The birds come in id order, three here, and an emptied lkp_bird table is an error.
TEST_F(WorkbenchFixture, IndicatorBirdsInIdOrder) {
  const wb::BirdArray birds = wb::LookupBirdRecord(*dm);
  ASSERT_EQ(birds.size(), 3u);
  EXPECT_EQ(birds[0].ID, 1);
  EXPECT_EQ(birds[0].indicator_species_code, "LHB");
  EXPECT_EQ(birds[2].indicator_species_code, "IB");
  EXPECT_DOUBLE_EQ(birds[1].RUD_90, 87.0);
  EXPECT_TRUE(birds[1].ApplyMAF);
  dm->GetConnection(wb::kMainDb).Exec("DELETE FROM lkp_bird");
  EXPECT_EQ(ErrorText([&] { wb::LookupBirdRecord(*dm); }),
            "Function LookupBirdRecord: No Bird data found");
}

// The scope "191, 373" is split on commas and spaces. An empty scope (crop 5) gives no scenarios,
// but a crop without data (77) throws. In "191,373,373,217 191" the repeats are dropped at their
// later places, giving 191, 373, 217. A part that is not a number, such as x7, throws.
TEST_F(WorkbenchFixture, SurfaceWaterScenariosOfACrop) {
  const wb::SwArray maize = wb::LookupCropSwRecord(*dm, 2);  // "191, 373"
  ASSERT_EQ(maize.size(), 2u);
  EXPECT_EQ(maize[0].scenario, 191);
  EXPECT_EQ(maize[1].scenario, 373);
  EXPECT_EQ(maize[1].przm_name, "MAIZE");
  EXPECT_EQ(maize[1].przm_abbrev, "mze");
  EXPECT_EQ(maize[1].cycle, 1);
  EXPECT_EQ(maize[1].przm_meteo_file_name, "_mze.met");
  EXPECT_EQ(wb::LookupCropSwRecord(*dm, 1).size(), 3u);
  EXPECT_TRUE(wb::LookupCropSwRecord(*dm, 5).empty());  // empty scope
  EXPECT_EQ(ErrorText([&] { wb::LookupCropSwRecord(*dm, 77); }),
            "Function LookupCropSwRecord: No Surface Water (sw) data found for CropId 77 ");
  // A scenario named twice is one scenario, at its first place.
  dm->GetConnection(wb::kMainDb).Exec("UPDATE crops SET sw_scenario_scope = '191,373,373,217 191' WHERE id = 2");
  const wb::SwArray twice = wb::LookupCropSwRecord(*dm, 2);
  ASSERT_EQ(twice.size(), 3u);
  EXPECT_EQ(twice[1].scenario, 373);
  EXPECT_EQ(twice[2].scenario, 217);
  dm->GetConnection(wb::kMainDb).Exec("UPDATE crops SET sw_scenario_scope = '191,x7' WHERE id = 2");
  EXPECT_NE(ErrorText([&] { wb::LookupCropSwRecord(*dm, 2); }), "(no error)");
}

// Every grid of kGwGrids has a row with positive soil values and goals; grid 1 is none of them and
// throws.
TEST_F(WorkbenchFixture, GroundwaterGrids) {
  for (int grid : wb::kGwGrids) {
    const wb::GwDetailRec gw = wb::LookupGW_details(*dm, grid);
    EXPECT_EQ(gw.grid_no, grid);
    EXPECT_GT(gw.OM_kg_kg, 0.0);
    EXPECT_GT(gw.BD_kg_dm3, 1.0);
    EXPECT_GT(gw.Q_MM_YR, 0);
    EXPECT_FALSE(gw.goals.empty());
  }
  EXPECT_EQ(wb::LookupGW_details(*dm, 346).Q_MM_YR, 190);
  EXPECT_EQ(ErrorText([&] { wb::LookupGW_details(*dm, 1); }),
            "Function LookupGW_details: No Groundwater detail data found for GridNo 1 ");
}

}  // namespace
