// The console screens of the postprocessors: the banner of their start
// screen and the run-time line of their end screen and log file.
#pragma once

#include <string>
#include <string_view>

namespace mu {

class Console;

// Rows 1 to 12 of a start screen: a frame of "*" around the system's name
// and the title (such as " PRZM postprocessing") on row 9. Shown only in
// console-screen mode (IOMode 1).
void ShowPostBanner(Console& console, std::string_view title);

// " The run time was mmm minutes and ss seconds" for the wall-clock seconds
// since midnight at the start and at the end (a run over midnight adds one
// day).
std::string RunTimeText(int startSeconds, int endSeconds);

}  // namespace mu
