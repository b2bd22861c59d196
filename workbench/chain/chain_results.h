#pragma once
// The results of the model chain: the two exposure concentrations of a
// scenario read from a postprocessor's summary file, and the input log that
// lets a later calculation reuse them while the inputs stay the same.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wb::chain {

inline constexpr double kMissing = -9999.0;
// The value of a scenario that the crop does not have: no concentration,
// and none is missing.
inline constexpr double kNotApplicable = -9997.0;

// Line `number` (from 1) of a text file, without blanks and control
// characters around it; a ChainError when the file or the line is missing.
std::string GetLineFromTextFile(const std::filesystem::path& file, int number);

// The concentrations of one scenario (mg.m-3): line 11 of the summary file
// for the aquatic ecosystem, line 6 for drinking water; both kMissing when
// the file cannot be read.
struct ScenarioValues {
  double aquatic = kMissing;
  double drinking = kMissing;
};
// Reads lines 6 and 11 of a postprocessor's summary file; false (and both
// values missing) when the file is missing, too short or a line holds no
// concentration (a finite number of 0 or more) before its unit "(mg.m-3)".
// `why`, when given, receives the reason.
bool ReadPostResults(const std::filesystem::path& file, ScenarioValues& values,
                     std::string* why = nullptr);

// The warnings that the fate model boxed in its log `<RunID>.log` (a
// concentration above the solubility, a mass balance out of bounds), each
// as one line of text, in the order written. Warnings of one kind (the same
// first line) are given once, the first of them, with the number of all
// when there are more. None when the log is missing or holds no warning;
// a box without text is no warning.
std::vector<std::string> FateModelWarnings(const std::filesystem::path& log);

// True for the names of effect endpoints and the herbicide flag, which never
// make the chain run again.
bool IsEffectVariable(std::string_view name);

// One input value of the chain as the log records it.
struct LoggedInput {
  std::string name;
  double value = kMissing;
};

struct InputLogMeta {
  std::string runDate;  // yyyy-mm-dd
  std::string pesticide;
  std::string crop;
  // When the pass ended whose results the log describes (none: not written).
  std::chrono::sys_seconds runTime{};
};

// Writes the log: section "Meta" (RunDate, Pesticide, Crop, RunTime as
// yyyy-mm-ddThh:mm:ssZ in UTC) and the values under "InputValues"; other
// keys of the file are kept.
void WriteInputLog(const std::filesystem::path& file, const InputLogMeta& meta,
                   const std::vector<LoggedInput>& inputs);
// Removes the log before a pass starts its programs, so that the summary
// files they change are never read as those of the logged inputs: only a
// pass whose every program ended normally writes it again. A ChainError when
// the log stays.
void InvalidateInputLog(const std::filesystem::path& file);
// True when the log exists, names the same crop (letter case ignored) and
// holds every input within the 15 significant digits it keeps (relative
// difference 1e-12; a missing key reads as kMissing).
bool InputsUnchanged(const std::filesystem::path& file, std::string_view crop,
                     const std::vector<LoggedInput>& inputs);
// When the pass ended whose results the log describes: its "RunTime", or,
// for a log that holds none (or none that reads as a time), when the log was
// written. Zero when there is no log.
std::chrono::system_clock::time_point LoggedRunTime(const std::filesystem::path& file);

}  // namespace wb::chain
