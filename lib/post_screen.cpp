/*
 * Draws the postprocessors' start banner on console rows 1 to 12 and builds the run-time text from
 * two seconds-since-midnight readings.
 */
#include "lib/post_screen.h"

#include "lib/console.h"
#include "lib/format.h"

namespace mu {

void ShowPostBanner(Console& console, std::string_view title) {
  if (console.IOMode() != 1) return;
  const std::string rule(60, '*');
  // The rule and each blank row are 60 columns after the leading blank, and the text rows are
  // padded to the same width.
  const std::string blank = "*" + std::string(58, ' ') + "*";
  console.ClearScreen();
  console.ScreenMessage(" " + rule, 1);
  console.ScreenMessage(" " + blank, 2);
  console.ScreenMessage(" *   DRESKA surface-water risk-assessment system" + std::string(12, ' ') + "*", 3);
  console.ScreenMessage(" " + blank, 4);
  console.ScreenMessage(" *   Model-chain postprocessor" + std::string(30, ' ') + "*", 5);
  console.ScreenMessage(" " + blank, 6);
  console.ScreenMessage(" " + rule, 7);
  console.ScreenMessage(" ", 8);
  console.ScreenMessage(title, 9);
  console.ScreenMessage(" ", 10);
  console.ScreenMessage(" " + rule, 11);
  console.ScreenMessage(" ", 12);
}

std::string RunTimeText(int startSeconds, int endSeconds) {
  int elapsed = endSeconds - startSeconds;
  // An end before the start is taken as a run over midnight: start 86000 and end 400 give 800
  // seconds, 13 minutes and 20 seconds.
  if (endSeconds < startSeconds) elapsed += 86400;
  return Fmt("(a,i3,a,i2,a)", {" The run time was ", elapsed / 60, " minutes and ", elapsed % 60,
                                " seconds"});
}

}  // namespace mu
