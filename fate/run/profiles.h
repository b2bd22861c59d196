// Profile output: snapshots of the water body written on request into the
// time-series file, between its rows. PrnXProfiles writes one row per
// compound and segment along the watercourse (distance, water depth, water
// temperature, dissolved concentration); PrnZProfiles one row per compound,
// output segment and sediment layer (depth, porosity, total and pore-water
// concentration). The values of a profile row follow each other without a
// separating blank.
#pragma once

#include <optional>
#include <string>

#include "lib/format.h"

namespace fate {

class FateRun;

class Profiles {
 public:
  explicit Profiles(FateRun& run);
  void PrnXProfiles();
  void PrnZProfiles();

 private:
  // Time, date text and time column of a profile: half a print interval
  // before the water-module time (not raised to the start time).
  void Stamp();
  FateRun& run_;
  std::optional<mu::Format> x_fmt_, z_fmt_;
  double tim_ = 0.0;
  double column_ = 0.0;
  std::string date_;
  std::string name_;
};

}  // namespace fate
