// The table of application events of a run, built once at the start of the
// substance simulation.
//
// One row per application, then one row per date of input table
// HorizontalProfiles. A row holds its time (day number) and six columns:
//   1 areic loading of the water surface (mg.m-2 as read)
//   2 start and 3 end distance of the loaded stretch (m)
//   4 event option: 1 spray drift (table Loadings), 2 MACRO header,
//     3 PRZM header, 4 profile output, 5 drain-flux (GRULF) header
//   5 application mass (kg.ha-1) and 6 deposition of the drain-flux header
// The application times come from table Loadings (loading option DriftOnly)
// or from the application list in the header of the coupling file of the
// loading option; table Loadings still supplies columns 1 to 3 of every
// application. Input table Loadings rows: date, a word that is not read,
// loading (mg.m-2), start and end distance (m).
//
// GetEvtTable also writes the scratch file evtfil.tmp (the applications for
// the summary report) and an event listing in the run's log file.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <vector>

#include "fate/loadings/coupling_file.h"
#include "fate/loadings/loadings_context.h"
#include "lib/files.h"

namespace fate {

struct EvtRow {
  double Tim = 0.0;
  std::array<double, 6> Col{};
};

class EventTable {
 public:
  // Builds the table. openHeader opens (and rewinds) the coupling file whose
  // header lists the applications; it is called for the loading options
  // GRULF, MACRO and PRZM only.
  void GetEvtTable(LoadingsContext& ctx, const std::function<void(CouplingFile&)>& openHeader);

  std::vector<EvtRow> Rows;
  int NumApp = 0;
  int NumHor = 0;

  // evtfil.tmp, left open (flushed) for the summary report.
  const std::filesystem::path& EvtFilPath() const { return evt_path_; }
  mu::TextFile& EvtFil() { return evt_fil_; }

 private:
  std::filesystem::path evt_path_;
  mu::TextFile evt_fil_;
};

}  // namespace fate
