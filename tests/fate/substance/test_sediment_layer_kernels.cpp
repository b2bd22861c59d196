// The flag scans of the sediment solver's layer kernels: the layers whose
// factor needs the isotherm's power are found by passing over blocks of
// flags at once, the columns that have not settled by their layers' flags.
// And the derivation of the kept Freundlich factors.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "fate/substance/sorption.h"

#include "fate/substance/sediment_layer_kernels.h"

namespace {

using fate::sediment_layers::AnyFlagBits;
using fate::sediment_layers::ColumnsAny;
using fate::sediment_layers::DeriveFactors;
using fate::sediment_layers::ForEachFlagged;

std::vector<int> Visited(int m, const double* a, const double* b) {
  std::vector<int> seen;
  ForEachFlagged(m, a, b, [&](int i) { seen.push_back(i); });
  return seen;
}

// Every length around the blocks of eight, flags at the ends of blocks and
// of the tail, in a alone, in b alone and in both; -0 is not a flag.
TEST(SedimentLayerKernels, ForEachFlaggedVisitsTheFlaggedLayersInOrder) {
  for (int m = 0; m <= 27; ++m) {
    std::vector<double> a(static_cast<std::size_t>(m), 0.0), b = a;
    std::vector<int> expected;
    for (int i = 0; i < m; ++i) {
      const int kind = i % 5;  // 0 none, 1 a, 2 b, 3 both, 4 -0 in a
      if (kind == 1 || kind == 3) a[static_cast<std::size_t>(i)] = i % 2 == 0 ? 1.0 : 2.0;
      if (kind == 2 || kind == 3) b[static_cast<std::size_t>(i)] = 1.0;
      if (kind == 4) a[static_cast<std::size_t>(i)] = -0.0;
      if (kind >= 1 && kind <= 3) expected.push_back(i);
    }
    EXPECT_EQ(Visited(m, a.data(), b.data()), expected) << m;
    std::vector<int> onlyA;
    for (int i = 0; i < m; ++i)
      if (a[static_cast<std::size_t>(i)] != 0.0) onlyA.push_back(i);
    EXPECT_EQ(Visited(m, a.data(), nullptr), onlyA) << m;
  }
  // A single flag anywhere in a long run of zeros.
  for (int at = 0; at < 40; ++at) {
    std::vector<double> a(40, 0.0);
    a[static_cast<std::size_t>(at)] = 1.0;
    EXPECT_EQ(Visited(40, a.data(), nullptr), std::vector<int>{at});
  }
}

TEST(SedimentLayerKernels, ColumnsAnyMarksTheColumnsWithAFlag) {
  const int numCol = 6, n = 7;
  std::vector<double> flag(static_cast<std::size_t>(numCol * n), 0.0);
  // Column 0 none; column s > 0 a flag at its layer s (the last at both ends).
  for (int s = 1; s < numCol; ++s) flag[static_cast<std::size_t>(s * n + s)] = 1.0;
  flag[static_cast<std::size_t>((numCol - 1) * n)] = 1.0;
  std::vector<unsigned char> out(numCol, 7);
  ColumnsAny(numCol, n, flag.data(), out.data());
  EXPECT_EQ(out, (std::vector<unsigned char>{0, 1, 1, 1, 1, 1}));
  std::fill(flag.begin(), flag.end(), 0.0);
  ColumnsAny(numCol, n, flag.data(), out.data());
  EXPECT_EQ(out, std::vector<unsigned char>(numCol, 0));
}

// One column: every length around the blocks of eight, its one flag at
// every place.
TEST(SedimentLayerKernels, AnyFlagBitsFindsTheOneFlagOfAColumn) {
  for (int n = 1; n <= 20; ++n) {
    std::vector<double> flag(static_cast<std::size_t>(n), 0.0);
    EXPECT_FALSE(AnyFlagBits(n, flag.data())) << n;
    for (int at = 0; at < n; ++at) {
      flag[static_cast<std::size_t>(at)] = 1.0;
      EXPECT_TRUE(AnyFlagBits(n, flag.data())) << n << " " << at;
      flag[static_cast<std::size_t>(at)] = 0.0;
    }
  }
}

// Every layer takes the series, also where its concentration is unchanged:
// there the factor, its count of derivations and the concentration stay bit
// for bit (a kept concentration of 0 among them); a near concentration takes
// the series and one more derivation, a far one or one at the end of a chain
// is marked for the power. Lengths around the blocks of the vector loops.
TEST(SedimentLayerKernels, DeriveFactorsKeepsUnchangedLayersBitForBit) {
  const fate::FreundlichIsotherm iso = fate::FreundlichIsotherm::Make(1e-4, 1.0, 0.87);
  const double lim = fate::ConLiqLimValue;
  const double maxDer = 32.0;
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  struct Layer {
    double con, fac, der, x;
    double wantFac, wantDer, wantNeed;
  };
  const double c0 = 0.37, f0 = iso.Factor(c0), cNear = c0 * (1.0 + 3e-4);
  const std::vector<Layer> kinds = {
      {c0, f0, 5.0, c0, f0, 5.0, 0.0},                       // unchanged
      {0.0, iso.FacLow, 0.0, 0.0, iso.FacLow, 0.0, 0.0},     // unchanged at 0
      {-0.0, iso.FacLow, 0.0, 0.0, iso.FacLow, 0.0, 0.0},    // -0 is 0
      {0.5 * lim, iso.FacLow, 0.0, 0.5 * lim, iso.FacLow, 0.0, 0.0},  // below the limit
      {c0, f0, 7.0, cNear, iso.FactorNear(f0, c0, cNear), 8.0, 0.0},  // near
      {c0, f0, 7.0, 2.0 * c0, -1.0, 0.0, 1.0},              // far
      {c0, f0, maxDer, cNear, -1.0, 0.0, 1.0},              // chain at its end
      {0.0, iso.FacLow, 0.0, c0, -1.0, 0.0, 1.0},           // from 0
  };
  for (int m = 1; m <= 19; ++m) {
    std::vector<double> con, fac, der, x, need(static_cast<std::size_t>(m), -1.0);
    for (int i = 0; i < m; ++i) {
      const Layer& k = kinds[static_cast<std::size_t>(i) % kinds.size()];
      con.push_back(k.con);
      fac.push_back(k.fac);
      der.push_back(k.der);
      x.push_back(k.x);
    }
    bool anyNeed = false;
    for (int i = 0; i < m; ++i)
      anyNeed |= kinds[static_cast<std::size_t>(i) % kinds.size()].wantNeed != 0.0;
    EXPECT_EQ(DeriveFactors(m, x.data(), con.data(), fac.data(), der.data(), need.data(),
                            iso.BinCof.data(), maxDer),
              anyNeed)
        << m;
    for (int i = 0; i < m; ++i) {
      const auto u = static_cast<std::size_t>(i);
      const Layer& k = kinds[u % kinds.size()];
      EXPECT_EQ(bits(con[u]), bits(x[u])) << m << " " << i;
      EXPECT_EQ(need[u], k.wantNeed) << m << " " << i;
      EXPECT_EQ(der[u], k.wantDer) << m << " " << i;
      if (k.wantNeed == 0.0) {
        EXPECT_EQ(bits(fac[u]), bits(k.wantFac)) << m << " " << i;
      }
    }
  }
}

}  // namespace
