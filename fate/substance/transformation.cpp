#include "fate/substance/transformation.h"

#include <cassert>
#include <cmath>
#include <stdexcept>
#include <string>

#include "fate/substance/process_constants.h"

namespace fate {

double FacArrhenius(double molEnt, double tem, double temRef) {
  return std::exp(-(molEnt / GasConstant) * (1.0 / tem - 1.0 / temRef));
}

double CofRatTraRef(double dt50Days) { return Ln2 / dt50Days / SecondsPerDay; }

double CalcRatTra(double molEnt, double temRef, double kRef, std::span<const double> tem,
                  std::span<const double> conSys, std::span<double> ratTra) {
  assert(tem.size() == conSys.size() && ratTra.size() == conSys.size());
  double cof = 0.0;
  double temPrv = 0.0;
  for (std::size_t i = 0; i < conSys.size(); ++i) {
    if (i == 0 || tem[i] != temPrv) {
      cof = FacArrhenius(molEnt, tem[i], temRef) * kRef;
      temPrv = tem[i];
    }
    ratTra[i] = cof * conSys[i];
  }
  return cof;
}

double CalcRatTraUniform(double molEnt, double temRef, double kRef, double tem,
                         std::span<const double> conSys, std::span<double> ratTra) {
  assert(ratTra.size() == conSys.size());
  const double cof = FacArrhenius(molEnt, tem, temRef) * kRef;
  for (std::size_t i = 0; i < conSys.size(); ++i) ratTra[i] = cof * conSys[i];
  return cof;
}

FormationTable::FormationTable(int numCompounds)
    : n_(numCompounds > 0 ? numCompounds : 0),
      fra_(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), 0.0) {}

std::size_t FormationTable::Index(int parent, int daughter) const {
  if (parent < 1 || parent > n_ || daughter < 1 || daughter > n_)
    throw std::out_of_range("formation table: compound index outside 1.." + std::to_string(n_));
  return static_cast<std::size_t>(parent - 1) * static_cast<std::size_t>(n_) +
         static_cast<std::size_t>(daughter - 1);
}

void FormationTable::MolarToMass(std::span<const double> molMas) {
  if (molMas.size() < static_cast<std::size_t>(n_))
    throw std::invalid_argument("formation table: molar masses of " + std::to_string(n_) +
                                " compounds needed, " + std::to_string(molMas.size()) + " given");
  for (int p = 1; p <= n_; ++p)
    for (int d = 1; d <= n_; ++d)
      (*this)(p, d) = (*this)(p, d) * molMas[static_cast<std::size_t>(d - 1)] /
                      molMas[static_cast<std::size_t>(p - 1)];
}

}  // namespace fate
