/*
 * Builds the layer grid from the rows of table SedimentProfile. It checks each row and the running
 * totals, then derives boundaries, nodes, thicknesses and node distances, with index 0 kept for
 * the sediment surface. Output layers are chosen from depths and stored sorted and unique, so
 * membership is a binary search. The log and time-series text are written with fixed formats over
 * the finished grid.
 */
#include "fate/watersystem/sediment_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "lib/error.h"
#include "lib/format.h"
#include "lib/text.h"

namespace fate {

namespace {

constexpr double kTol = 1e-9;  // comparison tolerance of the fate model

std::size_t U(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void CheckHorizon(int h, const Horizon& horizon) {
  const std::string row = "Last row read was: " + std::to_string(h);
  if (horizon.NumLay < 0) {
    mu::Fail("GetSedimentProfile",
             "Number of layers of horizon " + std::to_string(h) + " in table SedimentProfile must not be negative",
             row);
  }
  if (horizon.ThiHor < 0.0) {
    mu::Fail("GetSedimentProfile", "Horizon boundary depths must be ascending", row);
  }
  // A horizon of no layers produces none.
  if (horizon.NumLay > 0 && !(horizon.ThiHor / horizon.NumLay > kTol)) {
    mu::Fail("GetSedimentProfile",
             "Layers of horizon " + std::to_string(h) + " in table SedimentProfile must be thicker than 0",
             "Thickness of the horizon divided by its number of layers must exceed 1e-9 m", row);
  }
}

SedimentGrid SedimentGrid::FromHorizons(std::span<const Horizon> horizons) {
  SedimentGrid g;
  // A long long sum of the rows' layer counts cannot overflow before it is compared with
  // kMaxNumLay.
  long long total = 0;
  double thickness = 0.0;
  for (std::size_t h = 0; h < horizons.size(); ++h) {
    CheckHorizon(static_cast<int>(h) + 1, horizons[h]);
    total += horizons[h].NumLay;
    thickness += horizons[h].ThiHor;
    // The totals are checked after each row, so the error names the row at which a limit is first
    // crossed.
    if (thickness > kMaxThiSed) {
      mu::Fail("GetSedimentProfile",
               "The horizons of table SedimentProfile must not reach deeper than " +
                   std::to_string(static_cast<int>(kMaxThiSed)) + " m",
               "Last row read was: " + std::to_string(h + 1),
               "The horizons down to it are " + std::string(mu::Trim(mu::Fmt("(g12.5)", {thickness}))) + " m thick");
    }
    if (total > kMaxNumLay) {
      mu::Fail("GetSedimentProfile",
               "Total number of layers in table SedimentProfile must not exceed " + std::to_string(kMaxNumLay),
               "Last row read was: " + std::to_string(h + 1));
    }
  }
  if (horizons.empty()) {
    mu::Fail("GetSedimentProfile", "There should be at least one horizon in the SedimentProfile table");
  }
  if (total < 1) {
    mu::Fail("GetSedimentProfile", "The horizons of table SedimentProfile hold no layer",
             "Expected at least one horizon of 1 layer or more");
  }
  g.num_hor_ = static_cast<int>(horizons.size());
  g.num_lay_ = static_cast<int>(total);
  const std::size_t n = U(g.num_lay_);
  g.zbou_.assign(n + 1, 0.0);
  g.z_.assign(n + 1, 0.0);
  g.thi_lay_.assign(n + 1, 0.0);
  g.del_z_.assign(std::max<std::size_t>(n, 1), 0.0);
  g.hor_lay_.assign(n + 1, 0);

  // The boundaries are accumulated layer by layer in this order of operations:
  // the erosion-layer search compares them with the input without tolerance.
  double depth = 0.0;
  int lay = 0;
  int sum = 0;
  for (std::size_t h = 0; h < horizons.size(); ++h) {
    const double d_prev = depth;
    const double d_new = depth + horizons[h].ThiHor;
    depth = d_new;
    const int nh = horizons[h].NumLay;
    sum += nh;
    // A horizon of 0 layers never enters this loop, so nh is never used as a divisor while zero.
    while (lay < sum) {
      ++lay;
      // Example: the horizons (0.02 m, 2 layers) and (0.03 m, 1 layer) give boundaries 0, -0.01,
      // -0.02 and -0.05. Layers 1 and 2 fall in horizon 1 and layer 3 in horizon 2.
      g.zbou_[U(lay)] = g.zbou_[U(lay - 1)] + (d_prev - d_new) / nh;
      g.hor_lay_[U(lay)] = static_cast<int>(h) + 1;
    }
  }
  for (int l = 1; l <= g.num_lay_; ++l) {
    g.thi_lay_[U(l)] = g.zbou_[U(l - 1)] - g.zbou_[U(l)];
    // In the example above the nodes are -0.005, -0.015 and -0.035, and the thicknesses 0.01, 0.01
    // and 0.03 m.
    g.z_[U(l)] = 0.5 * (g.zbou_[U(l - 1)] + g.zbou_[U(l)]);
    // Each layer is checked again here as a difference of accumulated boundaries, separate from
    // the row quotient that CheckHorizon tested.
    if (!(g.thi_lay_[U(l)] > kTol)) {
      mu::Fail("GetSedimentProfile",
               "Layer " + std::to_string(l) + " of horizon " + std::to_string(g.hor_lay_[U(l)]) +
                   " in table SedimentProfile has no thickness",
               "Layers must be thicker than 1e-9 m");
    }
  }
  for (int l = 1; l <= g.num_lay_ - 1; ++l) {
    // The distance is negative because deeper nodes are more negative: -0.01 and -0.02 m in the
    // example.
    g.del_z_[U(l)] = g.z_[U(l + 1)] - g.z_[U(l)];
  }
  return g;
}

bool SedimentGrid::IsOutputLayer(int i) const {
  // A binary search is valid here because SetOutputLayers keeps the list sorted and free of
  // duplicates.
  return std::binary_search(lay_out_dep_.begin(), lay_out_dep_.end(), i);
}

void SedimentGrid::SetOutputLayers(std::vector<int> layers) {
  std::sort(layers.begin(), layers.end());
  layers.erase(std::unique(layers.begin(), layers.end()), layers.end());
  lay_out_dep_ = std::move(layers);
}

std::vector<int> SelectOutputLayers(const SedimentGrid& grid, std::span<const double> depths) {
  std::vector<int> layers;
  const int n = grid.NumLay();
  if (n < 1) return layers;
  for (const double d : depths) {
    const double dz = -d;
    int j = n;
    // Above the deepest node: the first layer whose lower boundary lies at
    // the depth (within the tolerance) or deeper than 1e-6 m above it.
    if (dz - grid.Z(n) > 0.0 && !(std::fabs(dz - grid.Z(n)) < kTol)) {
      for (int i = 1; i <= n; ++i) {
        const double zb = grid.ZBou(i);
        // Example with ten layers of 0.01 m: d = 0.025 passes ZBou(1) and ZBou(2) and picks layer
        // 3, and d = 0.02 matches ZBou(2) and picks layer 2. d = 0.2 lies below Z(10) = -0.095 and
        // keeps layer 10.
        if (std::fabs(zb - dz) < kTol || zb < dz + 1e-6) {
          j = i;
          break;
        }
      }
    }
    layers.push_back(j);
  }
  // Several depths can fall in one layer; sorting and removing duplicates keeps each layer once.
  std::sort(layers.begin(), layers.end());
  layers.erase(std::unique(layers.begin(), layers.end()), layers.end());
  return layers;
}

std::string SedimentProfileLogHeader() {
  std::string s(80, '-');
  s += "\nSediment Profile:\n";
  s += "Node" + std::string(7, ' ') + "ZBou" + std::string(10, ' ') + "Z" + std::string(7, ' ') + "DelZ" +
       std::string(5, ' ') + "ThiLay" + std::string(2, ' ') + "horiZon  output\n";
  s += std::string(4, ' ');
  for (int k = 0; k < 4; ++k) s += std::string(8, ' ') + "(m)";
  s += '\n';
  return s;
}

std::string SedimentProfileLogRows(const SedimentGrid& grid) {
  static const mu::Format inner("(i4,4(2x,f9.4),4x,i3,4x,a6)");
  // The last row has no DelZ. Its 13x spans the blank DelZ column and the 2x before ThiLay, so
  // ThiLay and the later columns line up with the rows above.
  static const mu::Format last("(i4,2(2x,f9.4),13x,f9.4,4x,i3,4x,a6)");
  std::string s;
  const int n = grid.NumLay();
  for (int l = 1; l <= n; ++l) {
    const char* yes = grid.IsOutputLayer(l) ? "Yes" : "No";
    if (l < n) {
      s += inner.Write({l, grid.ZBou(l), grid.Z(l), grid.DelZ(l), grid.ThiLay(l), grid.HorLay(l), yes});
    } else {
      s += last.Write({l, grid.ZBou(l), grid.Z(l), grid.ThiLay(l), grid.HorLay(l), yes});
    }
    s += '\n';
  }
  return s;
}

std::string OutputDepthsLine(const SedimentGrid& grid, const std::string& real_format) {
  // The format is built on each call because its real format comes from the caller.
  const mu::Format fmt("(f9.3,1x,a30,400(1x," + real_format + "))");
  std::vector<mu::FmtArg> args;
  args.reserve(U(grid.NumOutDep()) + 2);
  args.emplace_back(0.0);
  args.emplace_back("Z");
  // Node depths are negated so that they print as positive depths below the surface.
  for (int k = 1; k <= grid.NumOutDep(); ++k) args.emplace_back(-grid.Z(grid.LayOutDep(k)));
  return fmt.Write(std::span<const mu::FmtArg>(args));
}

}  // namespace fate
