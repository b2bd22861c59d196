/*
 * Writes the three closing report sections to a stream, copying scratch files into it line by line
 * through CopyTrimmedLines. Most copied files are deleted right after copying; the target list is
 * kept. The two sections that take a WarningNotice call it just before their end marker, and only
 * when it is non-empty.
 */
#include "fate/output/closing_sections.h"

#include <fstream>

#include "fate/output/scratch_files.h"
#include "lib/files.h"
#include "lib/format.h"
#include "lib/text.h"

namespace fate {

namespace {

// A starred rule line: Dashes(3) gives "* ---".
std::string Dashes(int n) { return "* " + std::string(static_cast<std::size_t>(n), '-'); }

// Deletes the file after copying it, so a given path can be copied into the report only once.
void CopyAndDelete(const std::filesystem::path& file, std::ostream& out) {
  CopyTrimmedLines(file, out);
  mu::DeleteFile(file);
}

}  // namespace

void WriteFocusExposureSection(std::ostream& out, const FocusExposureFiles& files,
                               const WarningNotice& notice) {
  out << Dashes(80) << '\n';
  out << "* DRESKA REPORT: Exposure in Waterbody\n";
  // Output is grouped by table kind: every compound's annual table comes first, then every
  // compound's water table, then every sediment table.
  for (const auto& f : files.PecSwAnn) CopyAndDelete(f, out);
  for (const auto& f : files.PecSw) CopyAndDelete(f, out);
  for (const auto& f : files.PecSed) CopyAndDelete(f, out);
  if (notice) notice(out);
  out << "\n* End of DRESKA REPORT: Exposure in Waterbody\n";
  out << Dashes(80) << "\n\n";
}

void WriteTwaSectionTo(std::ostream& out, const std::filesystem::path& tgtfil,
                     const std::filesystem::path& twa,
                     const std::vector<std::filesystem::path>& persum) {
  out << Dashes(90) << '\n';
  out << "* DRESKA REPORT: Time weighted average exposure concentrations (TWA) water layer "
         "selected year\n";
  // The target list stays on disk; only twa and the per-period files are removed.
  CopyTrimmedLines(tgtfil, out);
  CopyAndDelete(twa, out);
  // The per-period files are deleted without being copied into the report.
  for (const auto& f : persum) mu::DeleteFile(f);
  out << "\n* End of DRESKA REPORT: Time weighted average exposure concentrations (TWA) water "
         "layer selected year\n";
  out << Dashes(80) << "\n\n";
}

void WriteProjectSummary(std::ostream& out, const ProjectSummary& in, const WarningNotice& notice) {
  // Keeps at most the first 32 characters of RunId and then trims trailing blanks, so a
  // 40-character id prints 32 characters or fewer.
  const std::string runId(mu::TrimRight(in.RunId.substr(0, std::min<std::size_t>(32, in.RunId.size()))));
  out << Dashes(130) << '\n';
  out << "* DRESKA REPORT: Project_Summary\n";
  out << "* Report_type         Percentile\n";
  out << "* Run_Id              " << runId << '\n';
  out << "* Location            " << mu::TrimRight(in.Location) << '\n';
  out << "* Meteo_station       " << mu::TrimRight(in.MeteoStation) << '\n';
  out << "* Substance           " << mu::TrimRight(in.SubstanceName) << '\n';
  const mu::Format value("(F13.6)");
  for (std::size_t i = 0; i < in.CompoundNames.size(); ++i) {
    // A compound with no matching TargetConc entry prints 0.0, and surplus TargetConc entries are
    // ignored.
    const double c = i < in.TargetConc.size() ? in.TargetConc[i] : 0.0;
    out << "* Result_" << mu::TrimRight(in.CompoundNames[i]) << "      " << value.Write({c})
        << "  ug/L\n";
  }
  if (notice) notice(out);
  out << "\n* End of DRESKA REPORT: Project_Summary\n";
  out << Dashes(80) << "\n\n";
}

}  // namespace fate
