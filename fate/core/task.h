// Task codes of the fate model's module entries.
//
// Every module of the fate model is driven through one entry routine that
// takes a task code; the main program and the dispatchers call the entries in
// a fixed order. An entry ignores a code it does not handle.
#pragma once

namespace fate {

enum class Task : int {
  Initialise = 1,     // read inputs, open files, set the state at the start time
  Step = 2,           // compute one loop step (a reader: read the next record)
  Update = 3,         // bring the state to the current time from stored results
  Output = 4,         // write the module's outputs at a print time
  Terminate = 5,      // final reports, close files
  Final = 6,          // summary report: exposure and closing sections
  Profiles = 7,       // write profile outputs (substance dispatcher only)
  CheckBalance = 8,   // mass-balance errors after a loop step
  VolumeBalance = 10, // water-volume balance of the hydrology step
  // Openers of the coupling files of the loadings.
  OpenGRULFHyd = 11,
  OpenGRULFSub = 12,
  ReadApplicationHeader = 13,
  OpenKIVHyd = 14,
  OpenKIVSub = 15,
  OpenMACROHyd = 16,
  OpenMACROSub = 17,
  OpenPRZMHyd = 18,
  OpenPRZMSub = 19,
  Reinitialise = 20,  // reopen the stored file of an earlier loop and restart
  ProgressHyd = 21,   // progress message of the hydrology loop
  ProgressTem = 22,   // ... of the temperature loop
  ProgressSub = 23,   // ... of the substance loop
};

// The summary report's own task codes carry their own meaning; these names
// keep the calls readable.
namespace SummaryTask {
inline constexpr Task StepStart = Task::Initialise;   // calendar bookkeeping, start of a loop step
inline constexpr Task SubStep = Task::Step;           // accumulation after a calculation sub-step
inline constexpr Task MonthEnd = Task::Update;        // month-end rows
inline constexpr Task YearEnd = Task::Output;         // year-end rows
inline constexpr Task Tables = Task::Terminate;       // balances, ranking, target percentile
inline constexpr Task Closing = Task::Final;          // exposure and final sections
}  // namespace SummaryTask

// Codes of the balance entry.
namespace BalanceTask {
inline constexpr Task Initialise = Task::Initialise;
inline constexpr Task SubStep = Task::Step;
inline constexpr Task CheckMass = Task::CheckBalance;
inline constexpr Task Volume = Task::VolumeBalance;
}  // namespace BalanceTask

// Codes of the exposure monitors: 1 accumulate after a sub-step (TWA monitors),
// 2 close a loop step, 5 write the tables.
namespace MonitorTask {
inline constexpr Task Accumulate = Task::Initialise;
inline constexpr Task StepEnd = Task::Step;
inline constexpr Task Write = Task::Terminate;
}  // namespace MonitorTask

}  // namespace fate
