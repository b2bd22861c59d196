// The closing sections of the summary report <RunId>.sum, written at the
// end of the run after the exposure tables are complete:
//
//  A  the FOCUS exposure section: for every compound the annual-maxima table,
//     then the water PEC and TWA tables, then the sediment PEC and TWA
//     tables, each copied from its scratch file, which is then deleted;
//  B  the NL/KIV section of time-weighted averages: the target list with
//     the head of the TWA table (tgtfil.tmp, kept) and the result rows
//     (twa.tmp, deleted afterwards);
//  C  the project summary: the concentration at the target percentile of
//     every compound.
//
// Copied lines are cut at 250 characters and lose their trailing blanks.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fate {

// Writes the end-of-run warning notice (when a warning was issued).
using WarningNotice = std::function<void(std::ostream&)>;

struct FocusExposureFiles {
  // Per compound, compound 1 first.
  std::vector<std::filesystem::path> PecSwAnn, PecSw, PecSed;
};
void WriteFocusExposureSection(std::ostream& out, const FocusExposureFiles& files,
                               const WarningNotice& notice);

// persum: the per-period files still present, deleted here.
void WriteTwaSectionTo(std::ostream& out, const std::filesystem::path& tgtfil,
                     const std::filesystem::path& twa,
                     const std::vector<std::filesystem::path>& persum);

struct ProjectSummary {
  std::string RunId, Location, MeteoStation, SubstanceName;
  std::vector<std::string> CompoundNames;
  std::vector<double> TargetConc;  // ug/L, per compound
};
void WriteProjectSummary(std::ostream& out, const ProjectSummary& in, const WarningNotice& notice);

}  // namespace fate
