/*
 * Turns failures into the two exceptions that end a run early. The ModelError constructor builds
 * its what() text once, so what() only hands back a stored string. Fail and FailInFile differ only
 * in whether the record names a file, and Stop throws a ProgramStop that carries console lines and
 * a stop text.
 */
#include "lib/error.h"

#include <utility>

namespace mu {

ModelError::ModelError(ErrorRecord record) : record_(std::move(record)) {
  for (const std::string* line : {&record_.Message1, &record_.Message2, &record_.Message3}) {
    // Empty or all-blank lines are skipped, so "a", "  ", "c" join as "a\nc" with no empty middle
    // line.
    if (line->find_first_not_of(' ') == std::string::npos) continue;
    if (!text_.empty()) text_ += '\n';
    text_ += *line;
  }
  // With every message line blank, the routine name becomes the text.
  if (text_.empty()) text_ = record_.RoutineName;
}

void Fail(std::string routine, std::string m1, std::string m2, std::string m3, int flag) {
  throw ModelError(ErrorRecord{flag, std::move(routine), std::move(m1), std::move(m2),
                               std::move(m3), {}});
}

void FailInFile(std::string fileName, std::string routine, std::string m1, std::string m2,
                std::string m3, int flag) {
  throw ModelError(ErrorRecord{flag, std::move(routine), std::move(m1), std::move(m2),
                               std::move(m3), std::move(fileName)});
}

ProgramStop::ProgramStop(std::vector<std::string> consoleLines, std::string stopText, int status,
                         bool beep)
    : lines_(std::move(consoleLines)), stopText_(std::move(stopText)), status_(status),
      beep_(beep) {}

void Stop(std::string stopText, std::vector<std::string> consoleLines, int status) {
  throw ProgramStop(std::move(consoleLines), std::move(stopText), status);
}

}  // namespace mu
