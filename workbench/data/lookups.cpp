/*
 * Look-ups read rows of the crops, lkp_bird and lkp_gw tables through the main connection and copy
 * their columns into the records of lookup_records.h. Each throws WorkbenchError when the row
 * count is not what it expects. Col reads a column by name and gives a shared null when the column
 * is absent, so the value becomes whatever a null converts to. Drift serves both drift look-ups
 * and picks the column by application method. The surface-water look-up turns one scope text into
 * a record per scenario.
 */
#include "workbench/data/lookups.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "workbench/data/data_module.h"
#include "workbench/base/errors.h"

namespace wb {

namespace {

const FieldValue& Col(const RowSet& rs, std::size_t row, const char* name) {
  // A static null, so the returned reference stays valid after the call.
  static const FieldValue kNull;
  const int c = rs.ColumnIndex(name);
  return c < 0 ? kNull : rs.rows[row][static_cast<std::size_t>(c)];
}

double Drift(DataModule& dm, int crop_id, int method, const char* function, const char* knapsack,
             const char* airborne, bool null_allowed) {
  // Method 1 reads the knapsack column and method 2 the airborne one; any other method throws. For
  // example, LookupDriftFactor with method 2 reads df_airborne.
  const char* column = method == 1 ? knapsack : method == 2 ? airborne : nullptr;
  if (!column)
    throw WorkbenchError(std::string("Function ") + function +
                         ": Invalid ApplicationMethod ID: " + std::to_string(method));
  // The column comes only from the fixed names passed by the callers, and the value is read by
  // position 0.
  const std::string sql = std::string("SELECT ") + column + " AS X FROM crops WHERE id = ?";
  RowSet rs = dm.GetConnection(kMainDb).Query(sql, {crop_id});
  // The crop id must match exactly one row.
  if (rs.rows.size() != 1)
    throw WorkbenchError(std::string("Function ") + function + ": Returned " +
                         std::to_string(rs.rows.size()) + " records (instead of 1) for query \"" +
                         sql + "\"");
  const FieldValue& x = rs.rows[0][0];
  if (x.IsNull()) {
    // A missing drift factor becomes -9999.0, while a missing deposition throws.
    if (null_allowed) return -9999.0;
    throw WorkbenchError(std::string("Function ") + function + ": No value of " + column +
                         " for CropId " + std::to_string(crop_id));
  }
  return x.AsDouble();
}

}  // namespace

double LookupDriftFactor(DataModule& dm, int crop_id, int method) {
  return Drift(dm, crop_id, method, "LookupDriftFactor", "df_knapsack", "df_airborne", true);
}

double LookupDriftDeposition(DataModule& dm, int crop_id, int method) {
  return Drift(dm, crop_id, method, "LookupDriftDeposition", "ddp_knapsack", "ddp_airborne",
               false);
}

CropRec LookupCropRecord(DataModule& dm, int crop_id) {
  // Exactly one crop row is required; zero or several both throw.
  RowSet rs = dm.GetConnection(kMainDb).Query("SELECT * FROM crops WHERE (id = ?)", {crop_id});
  if (rs.rows.size() != 1)
    throw WorkbenchError(
        "Function LookupCropRecord: No Crop data found or more than one record found for CropId " +
        std::to_string(crop_id) + " ");
  CropRec r;
  r.name = Col(rs, 0, "name").AsString();
  r.df_knapsack = Col(rs, 0, "df_knapsack").AsDouble();
  r.df_airborne = Col(rs, 0, "df_airborne").AsDouble();
  r.ddp_knapsack = Col(rs, 0, "ddp_knapsack").AsDouble();
  r.ddp_airborne = Col(rs, 0, "ddp_airborne").AsDouble();
  r.TC_m2_hr = Col(rs, 0, "TC_m2_hr").AsDouble();
  r.indoor = Col(rs, 0, "indoor").AsBool();
  r.knapsack = Col(rs, 0, "knapsack").AsBool();
  r.bird1_LHB = Col(rs, 0, "bird1_LHB").AsBool();
  r.bird2_MHB = Col(rs, 0, "bird2_MHB").AsBool();
  r.bird3_IB = Col(rs, 0, "bird3_IB").AsBool();
  r.assessment_scope = Col(rs, 0, "assessment_scope").AsString();
  return r;
}

BirdArray LookupBirdRecord(DataModule& dm) {
  // Rows are ordered by ID, and an empty table throws rather than returning an empty array.
  RowSet rs = dm.GetConnection(kMainDb).Query("SELECT * FROM lkp_bird ORDER BY ID");
  if (rs.rows.empty()) throw WorkbenchError("Function LookupBirdRecord: No Bird data found");
  BirdArray birds;
  for (std::size_t i = 0; i < rs.rows.size(); ++i) {
    BirdRec b;
    b.ID = static_cast<int>(Col(rs, i, "ID").AsInteger());
    b.indicator_species_code = Col(rs, i, "indicator_species_code").AsString();
    b.FIR_BW = Col(rs, i, "FIR_BW").AsDouble();
    b.RUD_90 = Col(rs, i, "RUD_90").AsDouble();
    b.RUD_MEAN = Col(rs, i, "RUD_MEAN").AsDouble();
    b.ApplyMAF = Col(rs, i, "ApplyMAF").AsBool();
    b.ApplyFtwa = Col(rs, i, "ApplyFtwa").AsBool();
    birds.push_back(b);
  }
  return birds;
}

SwArray LookupCropSwRecord(DataModule& dm, int crop_id) {
  RowSet rs = dm.GetConnection(kMainDb).Query(
      "SELECT name, przm_name, przm_abbrev, cycle, assessment_scope, przm_meteo_file_name, "
      "sw_scenario_scope FROM crops WHERE id = :CROP_ID",
      {crop_id});
  if (rs.rows.empty())
    throw WorkbenchError(
        "Function LookupCropSwRecord: No Surface Water (sw) data found for CropId " +
        std::to_string(crop_id) + " ");
  if (rs.rows.size() > 1)
    throw WorkbenchError(
        "Function LookupCropSwRecord: More than one Surface Water record returned for CropId " +
        std::to_string(crop_id) + " ");
  // Every scenario record is a copy of these crop-level values with its own scenario number.
  SwRec base;
  base.przm_name = Col(rs, 0, "przm_name").AsString();
  base.przm_abbrev = Col(rs, 0, "przm_abbrev").AsString();
  base.cycle = static_cast<std::uint8_t>(Col(rs, 0, "cycle").AsInteger());
  base.przm_meteo_file_name = Col(rs, 0, "przm_meteo_file_name").AsString();
  const std::string scope = Col(rs, 0, "sw_scenario_scope").AsString();
  SwArray out;
  std::string part;
  // Empty parts are skipped, so ", " or repeated blanks add nothing. For example, "3, 7 3,x" gives
  // 3 and 7, drops the second 3, then throws on "x"; "12a" throws because parsing stops before the
  // end.
  auto flush = [&] {
    if (part.empty()) return;
    int n = 0;
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (ec != std::errc() || p != part.data() + part.size())
      throw SwScopeError("'" + part + "' is not a valid integer value", scope);
    // A scenario named twice is one scenario, at its first place.
    const bool listed =
        std::any_of(out.begin(), out.end(), [n](const SwRec& k) { return k.scenario == n; });
    SwRec r = base;
    r.scenario = n;
    if (!listed) out.push_back(r);
    part.clear();
  };
  for (char c : scope) {
    if (c == ',' || std::isspace(static_cast<unsigned char>(c)))
      flush();
    else
      part += c;
  }
  // The last number has no separator after it, so it is flushed here. An empty scope returns an
  // empty array without throwing.
  flush();
  return out;
}

GwDetailRec LookupGW_details(DataModule& dm, int grid_no) {
  RowSet rs =
      dm.GetConnection(kMainDb).Query("SELECT * FROM lkp_gw WHERE (grid_no = ?)", {grid_no});
  // Exactly one groundwater row is required, and the two failing cases throw with different
  // messages.
  if (rs.rows.empty())
    throw WorkbenchError(
        "Function LookupGW_details: No Groundwater detail data found for GridNo " +
        std::to_string(grid_no) + " ");
  if (rs.rows.size() > 1)
    throw WorkbenchError(
        "Function LookupGW_details: Too many Groundwater detail data records found for GridNo " +
        std::to_string(grid_no) + " ");
  GwDetailRec r;
  // grid_no is the argument, not a value read from the row.
  r.grid_no = grid_no;
  r.goals = Col(rs, 0, "goals").AsString();
  r.OM_kg_kg = Col(rs, 0, "OM_kg_kg").AsDouble();
  r.BD_kg_dm3 = Col(rs, 0, "BD_kg_dm3").AsDouble();
  r.Q_MM_YR = static_cast<int>(Col(rs, 0, "Q_MM_YR").AsInteger());
  return r;
}

}  // namespace wb
