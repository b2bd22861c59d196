// Per-compound scratch files of the summary report and the exposure
// assessment: their names, and copying one into the report.
//
// Two naming rules are in use. The exposure tables and the annual maxima
// (PECsw, PECSed, PECswAnn) put the compound number behind an underscore for
// compounds 1 to 9 and before it from 10 on (PECsw_3.tmp, PECsw12_.tmp); the
// per-period and per-step files (persum, expcon) append the number
// (persum3.tmp, expcon12.tmp). Both hold two digits at most, so a run has at
// most kMaxScratchCompounds compounds; more is an input error.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace fate {

inline constexpr int kMaxScratchCompounds = 99;

// "PECsw_3.tmp", "PECsw12_.tmp"; without the underscore "expcon3.tmp",
// "expcon12.tmp".
std::string CompoundScratchName(std::string_view stem, int cmp, bool underscore = true);

// A run with more compounds than the scratch files can number is an input
// error naming the limit.
void CheckScratchCompounds(int numCompounds);

// Copies the lines of the file to out: each line cut at 250 characters and
// written without its trailing blanks. A missing file copies nothing.
void CopyTrimmedLines(const std::filesystem::path& file, std::ostream& out);

// The text without trailing blanks.
std::string_view TrimRightBlanks(std::string_view text);

}  // namespace fate
