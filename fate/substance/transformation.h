// First-order transformation and the formation of metabolites.
//
// A compound transforms with the rate coefficient k = f(T) x ln 2 / DT50,
// where f is the Arrhenius factor exp(-(dH / R) x (1/T - 1/Tref)); the rate
// acts on the total concentration, so sorbed substance transforms as fast as
// dissolved substance. A formation-fraction table (parent, daughter), held on
// a mass basis, distributes the transformation rate of each parent over its
// daughters.
//
// Pure computations over values and over the contiguous values of one
// compound; the substance module owns the containers and calls these.
#pragma once

#include <span>
#include <vector>

namespace fate {

// Arrhenius factor: exp(-(molEnt / R) x (1/tem - 1/temRef)); molEnt in
// J.mol-1, temperatures in K. Exactly 1 at tem == temRef.
double FacArrhenius(double molEnt, double tem, double temRef);

// Rate coefficient at the reference temperature (s-1) from a half-life in days.
double CofRatTraRef(double dt50Days);

// Formation fractions of a set of compounds: a square matrix indexed
// (parent, daughter), 1-based, all 0 at the start.
class FormationTable {
 public:
  FormationTable() = default;
  explicit FormationTable(int numCompounds);

  int NumCompounds() const { return n_; }
  double operator()(int parent, int daughter) const { return fra_[Index(parent, daughter)]; }
  double& operator()(int parent, int daughter) { return fra_[Index(parent, daughter)]; }

  // Turns molar fractions (mol.mol-1) into mass fractions (g.g-1):
  // element (p, d) x molMas[d] / molMas[p]; molMas element k-1 is compound k.
  void MolarToMass(std::span<const double> molMas);

 private:
  std::size_t Index(int parent, int daughter) const;
  int n_ = 0;
  std::vector<double> fra_;
};

// True when some compound forms from another (a fraction that is not 0).
bool FormsAny(const FormationTable& fra);

// Formation rates of the daughter d over the cells of one compound column:
//   ratFor[i] = sum over p = 1..n of fra(p, d) x ratTra(p)[i]
// summed in compound order from 0. ratTraOf(p) gives the span of parent p's
// transformation rates (same size as ratFor).
template <class RatTraOf>
void CalcRatFor(const FormationTable& fra, int daughter, RatTraOf&& ratTraOf,
                std::span<double> ratFor) {
  for (double& r : ratFor) r = 0.0;
  for (int p = 1; p <= fra.NumCompounds(); ++p) {
    const double f = fra(p, daughter);
    if (f == 0.0) continue;  // adds exactly 0 to every cell
    const std::span<const double> parent = ratTraOf(p);
    for (std::size_t i = 0; i < ratFor.size(); ++i) ratFor[i] += f * parent[i];
  }
}

}  // namespace fate
