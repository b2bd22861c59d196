// Physical properties of the sediment layers: dry bulk density Rho,
// organic-matter content CntOm, porosity ThetaSat and relative diffusion
// coefficient CofDifRel. Each is read from table SedimentProperties (per
// horizon or interpolated at the layer nodes) or calculated, on its first
// query, and kept for the run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fate/core/containers.h"
#include "fate/watersystem/sediment_grid.h"
#include "lib/keyword_file.h"

namespace fate {

// Particle densities of organic matter and of the mineral part (g.m-3).
inline constexpr double RhoOrganicMatter = 1.4e6;
inline constexpr double RhoMineral = 2.65e6;

// Porosity (m3.m-3) from the dry bulk density (g.m-3) and the organic-matter
// content (kg.kg-1).
inline double CalcThetaSat(double rho, double cnt_om) {
  return 1.0 - rho / RhoOrganicMatter * cnt_om - (1.0 - cnt_om) * rho / RhoMineral;
}

// Relative diffusion coefficient (-) from the porosity: 1/(1 - ln(theta^2)).
double CalcCofDifRel(double theta_sat);

// Limits of a per-layer table: of the position (depth, m, mode
// "interpolate" only) and of the value.
struct PropertyLimits {
  std::optional<double> XMin, XMax, VMin, VMax;
};

// Reads value column `column` (1-based, after the position column) of the
// multi-column table `table_name` into `layer_var` for every layer of the
// grid; the column's name must be `prop_name` and, when given, its unit
// `unit`. Errors come from routine "RdSedimentProperties". Logs one line per
// layer.
void RdSedimentProperties(mu::KeywordFile& kw, const SedimentGrid& grid, LayVal& layer_var,
                          std::string_view table_name, std::string_view prop_name,
                          std::optional<std::string_view> unit, int column, const PropertyLimits& limits);

// The same for a single-column table (rows of position and value, no column
// and unit lines) whose name is also the property's name; a table without
// rows gives 0 for every layer. Errors come from "RdSedimentProperty".
void RdSedimentProperty(mu::KeywordFile& kw, const SedimentGrid& grid, LayVal& layer_var,
                        std::string_view table_name, std::optional<std::string_view> unit,
                        const PropertyLimits& limits);

class SedimentProperties {
 public:
  // kw, grid and dims must outlive the object; dims.NumLay is the grid's.
  SedimentProperties(mu::KeywordFile& kw, const SedimentGrid& grid, const Dimensions& dims);
  SedimentProperties(const SedimentProperties&) = delete;
  SedimentProperties& operator=(const SedimentProperties&) = delete;

  // Dry bulk density of layer i (g.m-3).
  double Rho(int i) {
    RhoValues();
    return rho_.Get(i);
  }
  // Organic-matter content of layer i (kg.kg-1).
  double CntOm(int i) {
    CntOmValues();
    return cnt_om_.Get(i);
  }
  // Porosity of layer i (m3.m-3).
  double ThetaSat(int i) {
    ThetaSatValues();
    return theta_sat_.Get(i);
  }
  // Relative diffusion coefficient of layer i (-).
  double CofDifRel(int i) {
    CofDifRelValues();
    return cof_dif_rel_.Get(i);
  }
  // 1 "Calculate" or 2 "Input".
  int OptSedProperties();

  // All layers at once (element i is layer i, element 0 unused); read or
  // calculated by the first query, inline after it.
  std::span<const double> RhoValues() { return rho_read_ ? rho_.Values() : ReadRhoValues(); }
  std::span<const double> CntOmValues() {
    return cnt_om_read_ ? cnt_om_.Values() : ReadCntOmValues();
  }
  std::span<const double> ThetaSatValues() {
    return theta_sat_read_ ? theta_sat_.Values() : ReadThetaSatValues();
  }
  std::span<const double> CofDifRelValues() {
    return cof_dif_rel_read_ ? cof_dif_rel_.Values() : ReadCofDifRelValues();
  }

 private:
  std::span<const double> ReadRhoValues();
  std::span<const double> ReadCntOmValues();
  std::span<const double> ReadThetaSatValues();
  std::span<const double> ReadCofDifRelValues();

  mu::KeywordFile& kw_;
  const SedimentGrid& grid_;
  LayVal rho_, cnt_om_, theta_sat_, cof_dif_rel_;
  bool rho_read_ = false, cnt_om_read_ = false, theta_sat_read_ = false, cof_dif_rel_read_ = false;
  int opt_sed_properties_ = 0;
};

}  // namespace fate
