/*
 * Stops a run whose compound count is more than the two-digit scratch file names can hold, and
 * copies a text file into a stream with carriage returns dropped, each line cut at 250 characters
 * and trailing blanks removed.
 */
#include "fate/output/scratch_files.h"

#include <fstream>

#include "lib/error.h"
#include "lib/text.h"

namespace fate {

void CheckScratchCompounds(int numCompounds) {
  if (numCompounds > kMaxScratchCompounds)
    mu::Fail("CheckScratchCompounds",
             "The run has " + std::to_string(numCompounds) + " compounds in table compounds",
             "The exposure and summary files number at most " +
                 std::to_string(kMaxScratchCompounds) + " compounds");
}

void CopyTrimmedLines(const std::filesystem::path& file, std::ostream& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    // A file with CRLF line endings leaves a carriage return on each line that getline returns, so
    // it is dropped before the cut and the trim.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view v(line);
    if (v.size() > 250) v = v.substr(0, 250);
    out << mu::TrimRight(v) << '\n';
  }
}

}  // namespace fate
