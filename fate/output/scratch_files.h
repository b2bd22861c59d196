// Per-compound scratch files of the exposure outputs: the limit their
// numbering sets, and copying one into the summary report.
//
// The files carry the compound number in two digits at most (PECsw_3.tmp,
// PECsw12_.tmp, expcon12.tmp; ScratchFileName of summary_report.h), so a run
// has at most kMaxScratchCompounds compounds; more is an input error.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace fate {

inline constexpr int kMaxScratchCompounds = 99;

// A run with more compounds than the scratch files can number is an input
// error naming the limit.
void CheckScratchCompounds(int numCompounds);

// Copies the lines of the file to out: each line cut at 250 characters and
// written without its trailing blanks. A missing file copies nothing.
void CopyTrimmedLines(const std::filesystem::path& file, std::ostream& out);

}  // namespace fate
