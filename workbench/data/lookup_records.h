// Records that the data module's look-ups fill for the goal calculations and
// the model chain: a crop's drift and bird data, the indicator birds, the
// surface-water scenarios of a crop and a groundwater scenario grid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wb {

struct CropRec {
  std::string name;
  double df_knapsack = 0.0;
  double df_airborne = 0.0;
  double ddp_knapsack = 0.0;
  double ddp_airborne = 0.0;
  double TC_m2_hr = 0.0;
  bool indoor = false;
  bool knapsack = false;
  bool bird1_LHB = false;
  bool bird2_MHB = false;
  bool bird3_IB = false;
  std::string assessment_scope;
};

struct BirdRec {
  int ID = 0;
  std::string indicator_species_code;
  double FIR_BW = 0.0;
  double RUD_90 = 0.0;
  double RUD_MEAN = 0.0;
  bool ApplyMAF = false;
  bool ApplyFtwa = false;
};
using BirdArray = std::vector<BirdRec>;

struct SwRec {
  int scenario = 0;  // the surface-water grid number
  std::string przm_name;
  std::string przm_abbrev;
  std::uint8_t cycle = 0;
  std::string przm_meteo_file_name;
};
using SwArray = std::vector<SwRec>;

struct GwDetailRec {
  int grid_no = 0;
  std::string goals;
  double OM_kg_kg = 0.0;
  double BD_kg_dm3 = 0.0;
  int Q_MM_YR = 0;
};

using DateArray = std::vector<double>;

}  // namespace wb
