// The deployment data against what the goal calculations and the model chain
// read and write: every name is defined in the topic they use it in, and every
// stored input has its column in the item table; every variable has the range
// of its quantity and the stored values lie in it.
#include <limits>

#include "tests/workbench/wb_fixture.h"

namespace {

using wb::TopicType;
using wbtest::WorkbenchFixture;

struct TopicNames {
  TopicType topic;
  std::vector<std::string> names;
};

std::vector<std::string> PerScenario(std::initializer_list<const char*> bases,
                                     const std::array<int, 3>& grids) {
  std::vector<std::string> out;
  for (const char* b : bases)
    for (int g : grids) out.push_back(wb::ScenarioVariableName(b, g));
  return out;
}

TEST_F(WorkbenchFixture, SeedDefinesEveryNameTheGoalsAndTheChainUse) {
  std::vector<TopicNames> uses = {
      {TopicType::CR, {"ID"}},
      {TopicType::AP,
       {"AM_ID", "AR", "N", "I", "AP_STARTDATE", "MAF", "USE_PPE_DE_OI", "USE_PPE_IE_OI",
        "AB_DE_OI", "AB_DE_WIO", "DRIFT", "DRIFTDITCH"}},
      {TopicType::PE,
       {"HERBICIDE", "LEC50_F", "LEC50_I", "NOEC_F", "NOEC_I", "EC50_A", "EC50_M", "DT50_SOIL",
        "TREF_DT50SOIL", "KSTREF", "KST", "KOM", "KOC", "LC50_T_E", "NOEC_T_E", "LD50_T_BEE",
        "DT50_LEAVES", "LR50_NTA_GP", "LR50_NTA_ELT", "ER50_NTTP", "LD50_BIRD", "NOEC_BIRD",
        "AOEL", "NOAEL_T_M", "ADI", "ADI_CALC", "ARFD", "VPT", "VPTREF", "TREF_VP", "SOLT",
        "SOLTREF", "TREF_SOL", "HENRY", "MMOL", "FREUNDLICH", "DT50_WATER", "DT50_SED",
        "CONREFSOIL"}},
      {TopicType::AQ,
       {"SF_F_A", "SF_I_A", "SF_F_C", "SF_I_C", "SF_ALGAE", "SF_MACROPH", "T", "PNEC_F_A",
        "PNEC_I_A", "PNEC_F_C", "PNEC_I_C", "PNEC_A", "PNEC_M"}},
      {TopicType::TE,
       {"DFIELD", "PB", "CSOIL", "PEC1SOIL", "PECNSOIL", "SF_S_A", "SF_S_C", "PNEC_SOIL_A",
        "PNEC_SOIL_C", "ETR_SOIL_A", "ETR_SOIL_C"}},
      {TopicType::GW,
       {"DGW", "THETA", "A0", "A1", "A2", "CF_GW", "CONSWATER", "BW_CONS", "P", "SF_MAMMALS",
        "DI_ACCEPT_C"}},
      {TopicType::SW,
       {"SF_MAMMALS", "P", "DI_ACCEPT_C", "LP_WATER", "CONSWATER", "BW_CONS"}},
      {TopicType::BE,
       {"ECF_BEE", "PEC_BEE_IC", "PEC_BEE_OC", "DF", "PNEC_BEE", "ETR_BEE_IC", "ETR_BEE_OC"}},
      {TopicType::NT,
       {"KL", "PEC_NTA_IC", "PEC_NTA_OC", "DF", "SF_NTA", "AEC_NTA1", "AEC_NTA2", "ETR_NTA_IC1",
        "ETR_NTA_IC2", "ETR_NTA_OC1", "ETR_NTA_OC2"}},
      {TopicType::NTTP, {"KL", "DF", "PEC_NTTP", "SF_NTTP", "PNEC_NTTP", "ETR_NTTP"}},
      {TopicType::BIRD,
       {"DT50_BFI_A", "DT50_BFI_C", "KF_A", "KF_C", "MAF_A", "MAF_C", "T_TWA", "F_TWA", "AV_BIRD",
        "PT", "PD", "SF_BIRD_A", "SF_BIRD_C", "PNEC_BIRD_A", "PNEC_BIRD_C"}},
      {TopicType::OI,
       {"PPE_DE_OI", "PPE_IE_OI", "SV_DE", "SV_IE", "A", "DE_OI", "IE_OI", "AB_IE_OI", "BW_OCCUP",
        "SE_OI", "ETR_OI"}},
      {TopicType::WIO, {"TC_CROP", "DFR", "T_WIO", "DE_WIO", "BW_OCCUP", "SE_WIO", "ETR_WIO"}},
  };
  auto add = [&](TopicType t, const std::vector<std::string>& names) {
    uses.push_back({t, names});
  };
  add(TopicType::AQ, PerScenario({"PEC_AQ", "ETR_F_A", "ETR_I_A", "ETR_F_C", "ETR_I_C", "ETR_A",
                                  "ETR_M"},
                                 wb::kSwGrids));
  add(TopicType::SW,
      PerScenario({"PEC_SW", "DI_SW_A", "DI_SW_C", "ETR_SW_A", "ETR_SW_C"}, wb::kSwGrids));
  add(TopicType::GW,
      PerScenario({"X1", "X2", "PEC1KGHA_GW", "PECN_GW", "DI_GW_C", "ETR_GW"}, wb::kGwGrids));
  for (int b = 1; b <= 3; ++b)
    for (const char* f : {"ETE_BIRD#%d_A", "ETE_BIRD#%d_C", "ETR_BIRD#%d_A", "ETR_BIRD#%d_C"}) {
      std::string name(f);
      name.replace(name.find("%d"), 2, std::to_string(b));
      add(TopicType::BIRD, {name});
    }

  for (const TopicNames& u : uses) {
    wb::Topic& topic = *Pra().GetTopic(u.topic);
    for (const std::string& n : u.names)
      EXPECT_NE(topic.Find(n), nullptr) << n << " in " << wb::AssessmentType2Abbrev(u.topic);
  }
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WorkbenchFixture, EveryStoredInputHasItsColumnAndEveryItemTableItsDefaultRow) {
  const wb::VariableList& list = manager->GetService()->Variables();
  for (int t = 1; t <= 14; ++t) {
    const auto type = static_cast<TopicType>(t);
    const int kind = type == TopicType::PE ? wb::kAIDb : wb::kMainDb;
    wb::Database& db = dm->GetConnection(kind);
    const std::string table = wb::TopicTable(type);
    const std::vector<std::string> columns = db.ColumnNames(table);
    ASSERT_FALSE(columns.empty()) << table;
    wb::Topic& topic = *Pra().GetTopic(type);
    for (int i = 0; i < topic.Count(); ++i) {
      const wb::Variable& v = topic.Value(i).Var();
      if (v.VarType != wb::VariableType::INPUT && v.VarType != wb::VariableType::INPHID) continue;
      bool found = false;
      for (const auto& c : columns) found = found || wb::SameName(c, v.Name);
      EXPECT_TRUE(found) << v.Name << " in " << table;
    }
    const char* key = type == TopicType::CR ? "999" : "1";
    EXPECT_EQ(db.Query("SELECT count(*) FROM \"" + table + "\" WHERE id = " + key)
                  .rows[0][0]
                  .AsInteger(),
              1)
        << table;
  }
  EXPECT_GT(list.Count(), 0);
}

// The stored values of every item table that lie outside their variable's
// range, one text each: "<table> id <id>: <name> = <value>".
std::vector<std::string> StoredValuesOutOfRange(wb::DataModule& dm, wb::Project& pra) {
  std::vector<std::string> out;
  for (int t = 1; t <= 14; ++t) {
    const auto type = static_cast<TopicType>(t);
    wb::Database& db = dm.GetConnection(type == TopicType::PE ? wb::kAIDb : wb::kMainDb);
    const std::string table = wb::TopicTable(type);
    const wb::RowSet rows = db.Query("SELECT * FROM \"" + table + "\"");
    wb::Topic& topic = *pra.GetTopic(type);
    for (const auto& row : rows.rows) {
      for (int i = 0; i < topic.Count(); ++i) {
        const wb::Variable& v = topic.Value(i).Var();
        const int c = rows.ColumnIndex(v.Name);
        if (c < 0 || row[static_cast<std::size_t>(c)].IsNull()) continue;
        const double value = row[static_cast<std::size_t>(c)].AsDouble();
        if (!v.InRange(value))
          out.push_back(table + " id " + row[0].AsString() + ": " + v.Name + " = " +
                        row[static_cast<std::size_t>(c)].AsString());
      }
    }
  }
  return out;
}

// Every number the workbench shows has the range of its quantity, and the
// shipped items hold values inside it (an endpoint that is not known is
// missing, never 0).
TEST_F(WorkbenchFixture, EveryVariableHasItsRangeAndTheShippedValuesLieInIt) {
  const wb::VariableList& list = manager->GetService()->Variables();
  for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(list.Item(i).HasRange()) << list.Item(i).Name;
  auto var = [&](const char* name) { return *list.FindByName(name); };
  // Effects and reference doses are above 0, however small.
  for (const char* n : {"LEC50_F", "LEC50_I", "NOEC_F", "NOEC_I", "EC50_A", "EC50_M", "LC50_T_E", "NOEC_T_E",
                        "LD50_T_BEE", "LR50_NTA_GP", "LR50_NTA_ELT", "ER50_NTTP", "LD50_BIRD", "NOEC_BIRD",
                        "AOEL", "NOAEL_T_M", "ADI", "ARFD"}) {
    EXPECT_FALSE(var(n).InRange(0.0)) << n;
    EXPECT_FALSE(var(n).InRange(-1.0)) << n;
    EXPECT_TRUE(var(n).InRange(1e-12)) << n;
  }
  // Fractions from 0 to 1, percentages from 0 to 100.
  for (const char* n : {"THETA", "AV_BIRD", "PT", "PD"})
    EXPECT_TRUE(var(n).InRange(0.0) && var(n).InRange(1.0) && !var(n).InRange(-0.01) && !var(n).InRange(1.01))
        << n;
  for (const char* n : {"AB_DE_OI", "AB_DE_WIO", "AB_IE_OI", "DRIFT", "DRIFTDITCH"})
    EXPECT_TRUE(var(n).InRange(0.0) && var(n).InRange(100.0) && !var(n).InRange(-0.01) && !var(n).InRange(100.01))
        << n;
  // A NaN lies in no range.
  EXPECT_FALSE(var("KOM").InRange(std::numeric_limits<double>::quiet_NaN()));

  EXPECT_EQ(StoredValuesOutOfRange(*dm, Pra()), std::vector<std::string>{});
}

// The check of the shipped values finds a value outside its range wherever
// it stands: an endpoint 0 of a pesticide that is no herbicide, a negative
// depth of a scenario, a rate above its maximum.
TEST_F(WorkbenchFixture, TheShippedValuesCheckFindsAValueOutsideItsRange) {
  wb::Database& ai = dm->GetConnection(wb::kAIDb);
  wb::Database& main = dm->GetConnection(wb::kMainDb);
  ASSERT_EQ(ai.Query("SELECT HERBICIDE FROM AI WHERE ID = 3").rows.at(0)[0].AsDouble(), 0.0);
  ai.Exec("UPDATE AI SET EC50_M = 0 WHERE ID = 3");
  main.Exec("UPDATE \"" + wb::TopicTable(TopicType::GW) + "\" SET DGW = -1 WHERE id = 2");
  EXPECT_EQ(StoredValuesOutOfRange(*dm, Pra()),
            (std::vector<std::string>{"AI id 3: EC50_M = 0", wb::TopicTable(TopicType::GW) + " id 2: DGW = -1"}));
}

}  // namespace
