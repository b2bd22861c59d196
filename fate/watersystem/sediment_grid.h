// The sediment below the water body: a stack of horizons, each divided into a
// whole number of layers of equal thickness. The layer grid is built once at
// start-up and stays unchanged for the rest of the run.
//
// Layers are numbered 1..NumLay from the sediment surface down; boundary 0 is
// the sediment surface. Depths inside the model are negative below the surface.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace fate {

// One row of input table SedimentProfile.
struct Horizon {
  double ThiHor = 0.0;  // thickness of the horizon (m)
  int NumLay = 0;       // number of layers of the horizon
};

class SedimentGrid {
 public:
  SedimentGrid() = default;

  // Builds the grid from the horizons, top down. A horizon that is not
  // thicker than the fate model's tolerance, or that has fewer than one layer,
  // is an input error naming the horizon (routine "GetSedimentProfile").
  static SedimentGrid FromHorizons(std::span<const Horizon> horizons);

  int NumHor() const { return num_hor_; }
  int NumLay() const { return num_lay_; }
  // Lower boundary of layer i, i = 0..NumLay (m, <= 0).
  double ZBou(int i) const { return zbou_[static_cast<std::size_t>(i)]; }
  // Node (middle) of layer i, i = 1..NumLay (m, < 0).
  double Z(int i) const { return z_[static_cast<std::size_t>(i)]; }
  // Thickness of layer i, i = 1..NumLay (m).
  double ThiLay(int i) const { return thi_lay_[static_cast<std::size_t>(i)]; }
  // Distance between nodes i and i+1, i = 1..NumLay-1 (m, < 0).
  double DelZ(int i) const { return del_z_[static_cast<std::size_t>(i)]; }
  // Horizon (1..NumHor, in table order) that layer i belongs to.
  int HorLay(int i) const { return hor_lay_[static_cast<std::size_t>(i)]; }

  // Contiguous views for the solvers; element 0 of Z and ThiLay is unused so
  // that the layer number is the index.
  std::span<const double> ZValues() const { return z_; }
  std::span<const double> ThiLayValues() const { return thi_lay_; }

  // Output layers: layer numbers in increasing order.
  int NumOutDep() const { return static_cast<int>(lay_out_dep_.size()); }
  int LayOutDep(int k) const { return lay_out_dep_[static_cast<std::size_t>(k - 1)]; }
  bool IsOutputLayer(int i) const;
  void SetOutputLayers(std::vector<int> layers);

 private:
  int num_hor_ = 0;
  int num_lay_ = 0;
  std::vector<double> zbou_{0.0};
  std::vector<double> z_{0.0};
  std::vector<double> thi_lay_{0.0};
  std::vector<double> del_z_{0.0};
  std::vector<int> hor_lay_{0};
  std::vector<int> lay_out_dep_;
};

// Checks one row of table SedimentProfile (h is its row number, from 1): at
// least one layer, a thickness that is not negative ("Horizon boundary depths
// must be ascending") and layers thicker than the fate model's tolerance.
// Throws mu::ModelError from routine "GetSedimentProfile" naming the horizon.
void CheckHorizon(int h, const Horizon& horizon);

// Largest number of layers a profile may have.
inline constexpr int kMaxNumLay = 100000;
// The deepest a sediment profile reaches (m): the exchange with the water
// layer works on centimetres to decimetres; ten metres is far beyond any
// sediment the substance reaches.
inline constexpr double kMaxThiSed = 10.0;

// Output layers chosen by the positive depths d (m below the sediment
// surface) of table OutputDepths: for a depth above the deepest node the
// first layer whose lower boundary lies deeper than d - 1e-6 m, otherwise the
// deepest layer. The result is sorted, each layer once.
std::vector<int> SelectOutputLayers(const SedimentGrid& grid, std::span<const double> depths);

// The log lines of the sediment profile (header and one row per layer),
// each line ending in '\n'.
std::string SedimentProfileLogHeader();
std::string SedimentProfileLogRows(const SedimentGrid& grid);

// The output-depths line of the time-series file: 0 in an f9.3 column, "Z"
// right-aligned in 30 characters and the node depth of each output layer in
// the real format of the run, 400 values to a line. No final newline.
std::string OutputDepthsLine(const SedimentGrid& grid, const std::string& real_format);

}  // namespace fate
