#pragma once
// The console screen of the console programs: text placed on rows of a
// window of 82 columns and 41 rows, rows blanked before they are rewritten,
// the screen cleared at the end of a run. When the output is not a terminal,
// or in the plain console mode (IOMode 2), the screen becomes plain lines:
// a message is written as one line and cursor moves and clearing do nothing.

#include <ostream>
#include <string_view>

namespace mu {

class Console {
 public:
  static constexpr int kColumns = 82;
  static constexpr int kRows = 41;

  // out: the console stream; isTerminal: whether it is a terminal (ANSI
  // cursor positioning is used only then).
  Console(std::ostream& out, bool isTerminal);
  // The standard output.
  static Console Standard();

  // 1 = console-screen mode, 2 = plain mode.
  int IOMode() const { return ioMode_; }
  void SetIOMode(int mode) { ioMode_ = mode; }
  bool ScreenMode() const { return isTerminal_ && ioMode_ == 1; }

  // Mode 1: cursor to column 0 of row y; mode 2: cursor to (x, y), then one
  // blank, the text and the end of the line; mode 3: clear the screen.
  void ConsoleScreen(int x, int y, std::string_view text, int mode);
  // Blanks row `row` and shows the trimmed text at its start.
  void ScreenMessage(std::string_view text, int row);
  // Moves the cursor to column 0 of the row (column is not used).
  void SetScreenRow(int column, int row);
  // In console-screen mode (IOMode 1) clears the screen; otherwise nothing.
  void ClearScreen();
  // The console bell.
  void Beep();
  // A plain line (usage text, stop text).
  void WriteLine(std::string_view text);
  std::ostream& Stream() { return out_; }

 private:
  void FirstCall();
  std::ostream& out_;
  bool isTerminal_;
  int ioMode_ = 1;
  bool started_ = false;
};

}  // namespace mu
