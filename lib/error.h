#pragma once
// The error record of a console program and the two ways a run stops early:
// a ModelError (reported by the error report into <RunId>.err, then the
// error end) and a ProgramStop (console lines and a stop text, no files; used
// before the run's files exist, e.g. by the run-identifier check).

#include <exception>
#include <string>
#include <vector>

namespace mu {

// Flag, reporting routine and three message lines, filled by the failing
// routine. ErrFlag 1 is a warning in the fate model; any other value ends
// the run. FileName names the file being read when the error occurred
// (blank: the run's keyword input file).
struct ErrorRecord {
  int ErrFlag = 0;
  std::string RoutineName;
  std::string Message1;
  std::string Message2;
  std::string Message3;
  std::string FileName;
};

class ModelError : public std::exception {
 public:
  explicit ModelError(ErrorRecord record);
  const ErrorRecord& Record() const noexcept { return record_; }
  ErrorRecord& Record() noexcept { return record_; }
  // The non-blank message lines joined by '\n'.
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  ErrorRecord record_;
  std::string text_;
};

// Fills an error record and throws it.
[[noreturn]] void Fail(std::string routine, std::string m1, std::string m2 = {},
                       std::string m3 = {}, int flag = -1);
// As Fail, naming the file being read.
[[noreturn]] void FailInFile(std::string fileName, std::string routine, std::string m1,
                             std::string m2 = {}, std::string m3 = {}, int flag = -1);

// A stop without the error report: the lines go to the console, then the
// stop text; the program ends with Status. Beep sounds the console bell first.
class ProgramStop : public std::exception {
 public:
  ProgramStop(std::vector<std::string> consoleLines, std::string stopText, int status = 1,
              bool beep = false);
  const std::vector<std::string>& ConsoleLines() const noexcept { return lines_; }
  const std::string& StopText() const noexcept { return stopText_; }
  int Status() const noexcept { return status_; }
  bool Beep() const noexcept { return beep_; }
  const char* what() const noexcept override { return stopText_.c_str(); }

 private:
  std::vector<std::string> lines_;
  std::string stopText_;
  int status_;
  bool beep_;
};

[[noreturn]] void Stop(std::string stopText, std::vector<std::string> consoleLines = {},
                       int status = 1);

}  // namespace mu
