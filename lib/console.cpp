/*
 * Draws the console screen with ANSI escape sequences when the stream is a terminal in
 * console-screen mode, and otherwise falls back to plain lines. FirstCall sizes and blanks the
 * window once, before the first screen output. ScreenMessage and SetScreenRow go through
 * ConsoleScreen, whose mode selects the cursor move, the text line or the clearing.
 */
#include "lib/console.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "lib/text.h"

namespace mu {

namespace {

// Cursor to (column x, row y), counted from 0 at the top left corner.
std::string MoveTo(int x, int y) {
  // ANSI rows and columns count from 1, so the corner (0, 0) becomes ESC[1;1H.
  return "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
}

}  // namespace

Console::Console(std::ostream& out, bool isTerminal) : out_(out), isTerminal_(isTerminal) {}

// isatty gives 1 only for a terminal, so output sent to a pipe or a file starts in plain-line
// mode.
Console Console::Standard() { return Console(std::cout, ::isatty(STDOUT_FILENO) == 1); }

void Console::FirstCall() {
  if (started_) return;
  started_ = true;
  if (!ScreenMode()) return;
  // Window of 82 x 41, blank screen, cursor home.
  out_ << "\x1b[8;" << kRows << ';' << kColumns << 't' << "\x1b[2J\x1b[H" << std::flush;
}

void Console::ConsoleScreen(int x, int y, std::string_view text, int mode) {
  FirstCall();
  if (!ScreenMode()) {
    // Plain lines: only the text of mode 2 is shown.
    if (mode == 2) out_ << ' ' << text << '\n' << std::flush;
    return;
  }
  switch (mode) {
    case 1:
      out_ << MoveTo(0, y) << std::flush;
      break;
    case 2:
      out_ << MoveTo(x, y) << ' ' << text << '\n' << std::flush;
      break;
    case 3:
      out_ << "\x1b[2J\x1b[H" << std::flush;
      break;
    default:
      break;
  }
}

void Console::ScreenMessage(std::string_view text, int row) {
  std::string_view trimmed = TrimRight(text);
  if (!ScreenMode()) {
    FirstCall();
    if (!trimmed.empty()) ConsoleScreen(0, row, trimmed, 2);
    return;
  }
  // Mode 2 does not clear the rest of the row, so eighty blanks first wipe out any longer text
  // left from an earlier message.
  ConsoleScreen(0, row, std::string(80, ' '), 2);
  ConsoleScreen(0, row, trimmed, 2);
}

void Console::SetScreenRow(int /*column*/, int row) { ConsoleScreen(0, row, {}, 1); }

void Console::ClearScreen() {
  // ConsoleScreen itself ignores mode 3 off a terminal, so checking only ioMode_ here is enough.
  if (ioMode_ == 1) ConsoleScreen(0, 0, "Clear", 3);
}

void Console::Beep() { out_ << '\a' << std::flush; }

void Console::WriteLine(std::string_view text) { out_ << text << '\n' << std::flush; }

}  // namespace mu
