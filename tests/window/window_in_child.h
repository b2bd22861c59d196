// The main window in a process of its own, for a test that sends it a
// signal: the test program started again with MORVEL_WINDOW_CHILD naming a
// folder that the test has prepared. The child builds the window as the
// program does (its stop signals caught as the program catches them), on the
// settings of <folder>/config and the chain deployment <folder>/deploy;
// when <folder>/mode says "calculate" it chooses the example project's
// items and presses Calculate. Then it writes <folder>/ready and runs the
// message loop; at its end it writes the texts of the dialogs it was shown
// to <folder>/dialogs.txt, one a line, and ends with the window's status.
// Once the window has written its settings it writes <folder>/at_close.txt:
// "calculating" or "no calculation", then the programs that still ran in the
// deployment, one a line.
// When <folder>/mode says "give-up-stopped", the child runs the program's
// run instead (RunWorkbench, its single-instance lock in <folder>/lock) on
// settings that name no database: it closes the database window, stops
// itself with SIGTERM as the question whether to try again comes (the
// window, waiting for no event, cannot take the stop) and answers it No;
// then it writes <folder>/dialogs.txt and ends with the run's status.
#pragma once

namespace wintest {

// The environment variable that names the child's folder.
inline constexpr const char* kWindowChildVariable = "MORVEL_WINDOW_CHILD";

int RunWindowInChild(int argc, char** argv, const char* folder);

}  // namespace wintest
