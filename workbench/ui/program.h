// The workbench program: start-up, the main window's life and the end.
#pragma once

namespace wb::ui {

// Runs the program inside an existing QApplication; returns its exit status.
int RunWorkbench();

}  // namespace wb::ui
