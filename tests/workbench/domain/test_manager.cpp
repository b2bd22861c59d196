#include "tests/workbench/wb_fixture.h"

namespace {

using wbtest::WorkbenchFixture;

TEST_F(WorkbenchFixture, OpensTheDeploymentDatabasesAndBuildsTheProjects) {
  wb::Project& pra = Pra();
  EXPECT_GT(manager->GetService()->Variables().Count(), 100);
  EXPECT_GT(pra.Pesticide().Count(), 20);
  EXPECT_EQ(pra.Crop().Count(), 1);
  EXPECT_NE(manager->SecondPRA(), nullptr);
  EXPECT_NE(manager->SecondPRA(), manager->PRA());
  EXPECT_EQ(manager->MorvelPath, dbs.Path("main").string());
  EXPECT_TRUE(dm->HasAIOrgTable());
}

}  // namespace
