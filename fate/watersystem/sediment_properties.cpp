/*
 * Fills per-layer sediment properties from keyword tables and derives porosity and relative
 * diffusion when the "Calculate" option is chosen. Both table readers work in one of two modes
 * named on the record line: "interpolate" rows give a depth that is negated to a grid z and
 * interpolated at each layer node, and "horizon" rows give a horizon number matched against each
 * layer's horizon. SedimentProperties fills each property on its first query and marks it done
 * with a flag. In calculate mode the CofDifRel query pulls ThetaSat, which pulls Rho and CntOm, so
 * the tables are read in the order the chain first needs them.
 */
#include "fate/watersystem/sediment_properties.h"

#include <cmath>
#include <cstddef>
#include <ostream>
#include <vector>

#include "fate/core/input_tables.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/text.h"
#include "lib/numeric.h"

namespace fate {

namespace {

constexpr const char* kMulti = "RdSedimentProperties";
constexpr const char* kSingle = "RdSedimentProperty";

// Converts a 1-based layer or column number to a span or vector index.
std::size_t U(int i) { return static_cast<std::size_t>(i); }

void Log(const mu::KeywordFile& kw, const std::string& text) {
  // Unlike the profile logger, appends the newline itself, so callers pass single lines.
  if (std::ostream* log = kw.Log()) *log << text << '\n';
}

// Look-up at a node depth in rows whose x decreases down the table (the
// sediment surface first).
double LookupDown(std::span<const double> xs, std::span<const double> ys, double x) {
  // Rows must come with x falling down the table; the readers negate depths, so 0, 0.1, 0.3 m
  // become 0, -0.1, -0.3 and match the negative node z of the grid.
  return Interpolate(xs, ys, 1, 0, x, SortOrder::Down);
}

// Exact match only: any other word, including a different case, gives 0, which the readers reject.
int Mode(const std::string& word) {
  if (word == "interpolate") return 1;
  if (word == "horizon") return 2;
  return 0;
}

std::string LayerLogLine(std::string_view name, std::optional<std::string_view> unit, double z, double value) {
  // Without a unit the unit column is left out, not filled with blanks.
  if (unit) return mu::Fmt("(a18,1x,a18,1x,g12.5,1x,g12.5)", {name, *unit, z, value}) + "  ";
  return mu::Fmt("(a18,1x,g12.5,1x,g12.5)", {name, z, value}) + "  ";
}

// Values derived from others layer by layer: out(l) = calc(l), each logged
// as calculated.
template <class Calc>
void CalculateLayers(const mu::KeywordFile& kw, const SedimentGrid& grid, LayVal& layer_var,
                     std::string_view name, std::string_view unit, Calc calc) {
  auto out = layer_var.Values();
  // Layers above the smaller of the grid's and the container's count are not written; element 0 is
  // skipped because layers start at 1.
  const int n = std::min(grid.NumLay(), layer_var.NumLay());
  for (int l = 1; l <= n; ++l) {
    out[U(l)] = calc(l);
    Log(kw, mu::Fmt("(a18,1x,a18,1x,g12.5,1x,g12.5)", {name, unit, grid.Z(l), out[U(l)]}) +
                "     (calculated)");
  }
}

void CheckRow(std::string_view table_name, int mode, double x, double v, const PropertyLimits& limits) {
  // Position limits apply only in interpolate mode, where x is a depth; in horizon mode x is a
  // horizon number.
  if (mode == 1) {
    if (limits.XMin) mu::CheckForMinimum(table_name, x, *limits.XMin);
    if (limits.XMax) mu::CheckForMaximum(table_name, x, *limits.XMax);
  }
  if (limits.VMin) mu::CheckForMinimum(table_name, v, *limits.VMin);
  if (limits.VMax) mu::CheckForMaximum(table_name, v, *limits.VMax);
}

}  // namespace

// For theta 0.5, ln(0.25) is about -1.386, giving 1/2.386, about 0.419; any theta between 0 and 1
// gives a result between 0 and 1.
double CalcCofDifRel(double theta_sat) { return 1.0 / (1.0 - std::log(theta_sat * theta_sat)); }

namespace {

// The readers below keep in `at` the line they read: an error names it.
void ReadProperties(std::size_t& at, mu::KeywordFile& kw, const SedimentGrid& grid,
                    LayVal& layer_var, std::string_view table_name, std::string_view prop_name,
                    std::optional<std::string_view> unit, int column, const PropertyLimits& limits) {
  const std::string name(table_name);
  Log(kw, std::string(80, '-'));
  auto rec = kw.GetRecord(table_name, 3);
  at = rec.LineNumber;
  mu::KeywordFile::Cursor cursor = rec.After;

  const std::string* columns = cursor.ReadLine();
  at = cursor.LineNumber();
  if (columns == nullptr) mu::Fail(kMulti, "Fatal while looking for column names in table " + name);
  const auto col_words = kw.GetWords(*columns);
  // Word 0 is the position column, so property column c needs c+1 names and its name sits at index
  // c.
  if (col_words.size() < U(column) + 1) {
    mu::Fail(kMulti, mu::Fmt("(a,i2,a,a)", {"Number of columns should be at least ", column + 1, " in table ", name}));
  }
  if (col_words[U(column)] != prop_name) {
    mu::Fail(kMulti, "Check column names in table " + name, "Column name is " + std::string(prop_name),
             "Name found is " + col_words[U(column)]);
  }
  if (unit) {
    const std::string* units = cursor.ReadLine();
    at = cursor.LineNumber();
    if (units == nullptr) mu::Fail(kMulti, "Fatal while LOOKING for dimension row in table " + name);
    const auto unit_words = kw.GetWords(*units);
    // The unit line has no entry for the position column, so the unit of column c is at index c-1:
    // with names "z Rho CntOm ThetaSat", ThetaSat (column 3) takes the third unit word.
    if (unit_words.size() < U(column)) {
      mu::Fail(kMulti, mu::Fmt("(a,i2,a,a)", {"Number of columns should be at least ", column, " in table ", name}));
    }
    if (unit_words[U(column) - 1] != *unit)
      mu::Fail(kMulti, "Check dimension names in table " + name,
               "Column " + std::string(prop_name) + ": unit " + unit_words[U(column) - 1] + " found, " +
                   std::string(*unit) + " expected",
               "in " + kw.Where(cursor.LineNumber()));
  }
  // The rows are read later from this saved cursor, after counting, starting just past the header
  // lines.
  const mu::KeywordFile::Cursor first_row = cursor;
  const int count = kw.CountRecord(cursor, table_name);

  // Pointing back at the record line makes a mode error name the line that holds the mode word.
  at = rec.LineNumber;
  const int mode = Mode(rec.Word(2));
  if (mode == 0) mu::Fail(kMulti, "Illegal mode for table " + name, "Mode must be interpolate or horizon");

  std::vector<double> xs(U(count));
  std::vector<double> ys(U(count));
  layer_var.Alloc();
  cursor = first_row;
  for (int r = 1; r <= count; ++r) {
    const std::string* line = cursor.ReadLine();
    at = cursor.LineNumber();
    if (line == nullptr) mu::Fail(kMulti, "Fatal while reading table " + name);
    // The item count is tested before parsing, so a short row gets the column-count message rather
    // than a parse error.
    if (mu::SplitListItems(*line).Items.size() < U(column) + 1) {
      mu::Fail(kMulti, mu::Fmt("(a,i2,a,a)", {"Number of columns should be at least ", column + 1, " in table ", name}),
               kw.Where(cursor.LineNumber()) + ": " + mu::Shown(*line, 50));
    }
    const auto values = mu::ReadListReals(*line, U(column) + 1);
    if (!values) {
      mu::Fail(kMulti, "Error while reading table " + name,
               "Last row read was: " + std::to_string(r) + ", " + kw.Where(cursor.LineNumber()) + ": " +
                   mu::Shown(*line, 40),
               "Expected numbers: the position and the values of the columns; " +
                   mu::ListRowProblem(*line, U(column) + 1));
    }
    double x = (*values)[0];
    const double v = (*values)[U(column)];
    CheckRow(table_name, mode, x, v, limits);
    // Depths are given positive downward, while grid z is negative below the surface, hence the
    // sign change after the limit checks.
    if (mode == 1) x = -x;
    xs[U(r - 1)] = x;
    ys[U(r - 1)] = v;
  }

  at = rec.LineNumber;
  const int n = std::min(grid.NumLay(), layer_var.NumLay());
  auto out = layer_var.Values();
  if (mode == 1) {
    if (count < 1) mu::Fail(kMulti, "Table " + name + " has no rows", "Give at least one row of depth and values");
    // Interpolation needs at least one row, so an empty table fails here instead of being looked
    // up.
    for (int l = 1; l <= n; ++l) out[U(l)] = LookupDown(xs, ys, grid.Z(l));
  } else {
    if (count != grid.NumHor()) {
      mu::Fail(kMulti, "Number of rows in table " + name + " does not correspond with number of horizons");
    }
    for (int l = 1; l <= n; ++l) {
      bool found = false;
      for (int r = 0; r < count; ++r) {
        // The position is truncated, so 2.7 matches horizon 2; the first matching row wins because
        // of the break.
        if (std::trunc(xs[U(r)]) == grid.HorLay(l)) {
          out[U(l)] = ys[U(r)];
          found = true;
          break;
        }
      }
      if (!found) {
        mu::Fail(kMulti,
                 mu::Fmt("(a,i2,a,a,a)", {"Cannot find horizon ", grid.HorLay(l), " (Table ", name, ") in Sediment profile"}));
      }
    }
  }
  // Each line holds the property name, the unit when given, the node z and the value.
  for (int l = 1; l <= n; ++l) Log(kw, LayerLogLine(prop_name, unit, grid.Z(l), out[U(l)]));
}

void ReadProperty(std::size_t& at, mu::KeywordFile& kw, const SedimentGrid& grid,
                  LayVal& layer_var, std::string_view table_name,
                  std::optional<std::string_view> unit, const PropertyLimits& limits) {
  const std::string name(table_name);
  Log(kw, std::string(80, '-'));
  // The expected unit is passed to GetRecord when given, as there is no unit line in a
  // single-column table.
  auto rec = unit ? kw.GetRecord(table_name, 3, *unit) : kw.GetRecord(table_name, 3);
  at = rec.LineNumber;
  mu::KeywordFile::Cursor cursor = rec.After;
  const int count = kw.CountRecord(cursor, table_name);
  const int mode = Mode(rec.Word(2));
  if (mode == 0) mu::Fail(kSingle, "Illegal mode for Table " + name, "Mode must be interpolate or horizon");

  layer_var.Alloc();
  const int n = std::min(grid.NumLay(), layer_var.NumLay());
  auto out = layer_var.Values();
  // With no rows nothing is written to the values, so they stay as Alloc left them.
  if (count > 0) {
    std::vector<double> xs(U(count));
    std::vector<double> ys(U(count));
    cursor = rec.After;
    for (int r = 1; r <= count; ++r) {
      const std::string* line = cursor.ReadLine();
      at = cursor.LineNumber();
      if (line == nullptr) mu::Fail(kSingle, "Fatal while READING Table " + name);
      if (mu::SplitListItems(*line).Items.size() < 2) {
        mu::Fail(kSingle, mu::Fmt("(a,i2,a,a)", {"Number of columns should be ", 2, " in table ", name}),
                 kw.Where(cursor.LineNumber()) + ": " + mu::Shown(*line, 50));
      }
      const auto values = mu::ReadListReals(*line, 2);
      if (!values) {
        mu::Fail(kSingle, "Error while reading table " + name,
                 "Last row read was: " + std::to_string(r) + ", " + kw.Where(cursor.LineNumber()) + ": " +
                     mu::Shown(*line, 40),
                 "Expected two numbers: the position and the value; " + mu::ListRowProblem(*line, 2));
      }
      double x = (*values)[0];
      const double v = (*values)[1];
      CheckRow(table_name, mode, x, v, limits);
      if (mode == 1) x = -x;
      xs[U(r - 1)] = x;
      ys[U(r - 1)] = v;
    }
    at = rec.LineNumber;
    if (mode == 1) {
      // Unlike the multi-column reader, there is no row-count check here; count is already known
      // to be positive.
      for (int l = 1; l <= n; ++l) out[U(l)] = LookupDown(xs, ys, grid.Z(l));
    } else {
      if (count != grid.NumHor()) {
        mu::Fail(kSingle, "Number of rows in table " + name + " does not correspond with number of horizons");
      }
      for (int l = 1; l <= n; ++l) {
        bool found = false;
        for (int r = 0; r < count; ++r) {
          // No break: when several rows truncate to the same horizon, the last one wins.
          if (std::trunc(xs[U(r)]) == grid.HorLay(l)) {
            out[U(l)] = ys[U(r)];
            found = true;
          }
        }
        if (!found) mu::Fail(kSingle, "Cannot find horizon (table " + name + ") in Sediment profile");
      }
    }
  }
  for (int l = 1; l <= n; ++l) Log(kw, LayerLogLine(table_name, unit, grid.Z(l), out[U(l)]));
}

}  // namespace

void RdSedimentProperties(mu::KeywordFile& kw, const SedimentGrid& grid, LayVal& layer_var,
                          std::string_view table_name, std::string_view prop_name,
                          std::optional<std::string_view> unit, int column, const PropertyLimits& limits) {
  // Starts at 0 and is set to the record line as soon as the reader finds it.
  std::size_t at = 0;
  kw.AtLine(&at, [&] {
    ReadProperties(at, kw, grid, layer_var, table_name, prop_name, unit, column, limits);
  });
}

void RdSedimentProperty(mu::KeywordFile& kw, const SedimentGrid& grid, LayVal& layer_var,
                        std::string_view table_name, std::optional<std::string_view> unit,
                        const PropertyLimits& limits) {
  std::size_t at = 0;
  kw.AtLine(&at, [&] { ReadProperty(at, kw, grid, layer_var, table_name, unit, limits); });
}

// ---------------------------------------------------------------------------
SedimentProperties::SedimentProperties(mu::KeywordFile& kw, const SedimentGrid& grid, const Dimensions& dims)
    : kw_(kw), grid_(grid), rho_(dims), cnt_om_(dims), theta_sat_(dims), cof_dif_rel_(dims) {}

int SedimentProperties::OptSedProperties() {
  // 0 means the option has not been read yet, so RdOption runs at most once per object.
  if (opt_sed_properties_ == 0) opt_sed_properties_ = kw_.RdOption("OptSedProperties", "Calculate Input");
  return opt_sed_properties_;
}

std::span<const double> SedimentProperties::ReadRhoValues() {
  if (!rho_read_) {
    RdSedimentProperties(kw_, grid_, rho_, "SedimentProperties", "Rho", "(kg.m-3)", 1,
                         {.XMin = 0.0, .XMax = {}, .VMin = 50.0, .VMax = 2000.0});
    // Stored in g.m-3, the unit of the particle densities used by CalcThetaSat: 1200 kg.m-3
    // becomes 1.2e6.
    for (double& v : rho_.Values()) v *= 1000.0;
    rho_read_ = true;
  }
  return rho_.Values();
}

std::span<const double> SedimentProperties::ReadCntOmValues() {
  if (!cnt_om_read_) {
    RdSedimentProperties(kw_, grid_, cnt_om_, "SedimentProperties", "CntOm", "(kg.kg-1)", 2,
                         {.XMin = 0.0, .XMax = {}, .VMin = 0.0, .VMax = 1.0});
    cnt_om_read_ = true;
  }
  return cnt_om_.Values();
}

std::span<const double> SedimentProperties::ReadThetaSatValues() {
  if (!theta_sat_read_) {
    theta_sat_.Alloc();
    // Option 1 is "Calculate"; every other value reads ThetaSat from column 3.
    if (OptSedProperties() == 1) {
      Log(kw_, std::string(80, '-'));
      const auto rho = RhoValues();
      const auto cnt_om = CntOmValues();
      CalculateLayers(kw_, grid_, theta_sat_, "ThetaSat", "(m3.m-3)", [&](int l) {
        // Rho 1.2e6 g.m-3 and CntOm 0.1 give 1 - 0.0857 - 0.4075, about 0.507.
        const double theta = CalcThetaSat(rho[U(l)], cnt_om[U(l)]);
        // A porosity outside 0 to 1 has no physical meaning, and the
        // sediment processes divide by it and take its logarithm.
        if (!(theta > 0.0 && theta < 1.0)) {
          mu::Fail("ThetaSat",
                   "Calculated porosity of layer " + std::to_string(l) + " (horizon " +
                       std::to_string(grid_.HorLay(l)) + ") is outside 0 to 1",
                   mu::Fmt("(a,g12.5,a,g12.5,a,g12.5)",
                           {"ThetaSat = ", theta, " from Rho = ", rho[U(l)] / 1000.0, " kg.m-3 and CntOm = ",
                            cnt_om[U(l)]}),
                   "Check Rho and CntOm in table SedimentProperties");
        }
        return theta;
      });
    } else {
      RdSedimentProperties(kw_, grid_, theta_sat_, "SedimentProperties", "ThetaSat", "(m3.m-3)", 3,
                           {.XMin = 0.0, .XMax = {}, .VMin = 0.001, .VMax = 0.999});
    }
    theta_sat_read_ = true;
  }
  return theta_sat_.Values();
}

std::span<const double> SedimentProperties::ReadCofDifRelValues() {
  if (!cof_dif_rel_read_) {
    cof_dif_rel_.Alloc();
    if (OptSedProperties() == 1) {
      Log(kw_, std::string(80, '-'));
      // Pulls the porosities first, which in calculate mode also reads Rho and CntOm; a theta of
      // 0.507 gives about 0.424.
      const auto theta = ThetaSatValues();
      CalculateLayers(kw_, grid_, cof_dif_rel_, "CofDifRel", "(-)",
                      [&](int l) { return CalcCofDifRel(theta[U(l)]); });
    } else {
      RdSedimentProperties(kw_, grid_, cof_dif_rel_, "SedimentProperties", "CofDifRel", "(-)", 4,
                           {.XMin = 0.0, .XMax = {}, .VMin = 0.0, .VMax = 1.0});
    }
    // Set only after the values have been filled, so a query made during the fill would start the
    // read again.
    cof_dif_rel_read_ = true;
  }
  return cof_dif_rel_.Values();
}

}  // namespace fate
