/*
 * Computes the Arrhenius temperature factor and the first-order rate coefficient at the reference
 * temperature from a half-life. It also keeps formation fractions in a flat, row-major square
 * matrix addressed by 1-based (parent, daughter) pairs with range checks. MolarToMass rescales
 * those fractions in place, and FormsAny scans them for a nonzero entry.
 */
#include "fate/substance/transformation.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "fate/substance/process_constants.h"

namespace fate {

double FacArrhenius(double molEnt, double tem, double temRef) {
  return std::exp(-(molEnt / GasConstant) * (1.0 / tem - 1.0 / temRef));
}

double CofRatTraRef(double dt50Days) { return Ln2 / dt50Days / SecondsPerDay; }

// A count of zero or less gives an empty table, on which every element access throws.
FormationTable::FormationTable(int numCompounds)
    : n_(numCompounds > 0 ? numCompounds : 0),
      fra_(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), 0.0) {}

std::size_t FormationTable::Index(int parent, int daughter) const {
  if (parent < 1 || parent > n_ || daughter < 1 || daughter > n_)
    throw std::out_of_range("formation table: compound index outside 1.." + std::to_string(n_));
  // Row-major offset: with n_ = 4, (2, 3) maps to 1 x 4 + 2 = 6.
  return static_cast<std::size_t>(parent - 1) * static_cast<std::size_t>(n_) +
         static_cast<std::size_t>(daughter - 1);
}

// Rescales in place, so a second call scales again.
void FormationTable::MolarToMass(std::span<const double> molMas) {
  if (molMas.size() < static_cast<std::size_t>(n_))
    throw std::invalid_argument("formation table: molar masses of " + std::to_string(n_) +
                                " compounds needed, " + std::to_string(molMas.size()) + " given");
  for (int p = 1; p <= n_; ++p)
    for (int d = 1; d <= n_; ++d)
      (*this)(p, d) = (*this)(p, d) * molMas[static_cast<std::size_t>(d - 1)] /
                      molMas[static_cast<std::size_t>(p - 1)];
}

bool FormsAny(const FormationTable& fra) {
  for (int p = 1; p <= fra.NumCompounds(); ++p)
    for (int d = 1; d <= fra.NumCompounds(); ++d)
      if (fra(p, d) != 0.0) return true;
  return false;
}

}  // namespace fate
