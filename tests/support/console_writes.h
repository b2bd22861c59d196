// The writes of a program's standard output as the preloaded library
// tests/preload/console_writes.cpp records them, and the rule they keep:
// what the program writes between two flushes leaves in one write, so that
// each write ends at an end of line, or holds only the screen's controls
// (a cursor move or a clearing flushed before the program waits, a bell).
#pragma once

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch.h"

namespace testsupport {

// The writes recorded in `record` ("<written> <asked>\n<bytes>" each), in
// order. A write that the output took only in part (a full terminal or
// pipe: the kernel's choice, not the program's) is joined with the writes
// that carried the rest of it, so that each entry is one write as the
// program asked for it.
inline std::vector<std::string> ConsoleWrites(const std::filesystem::path& record) {
  const std::string text = ReadText(record);
  std::vector<std::string> writes;
  std::size_t rest = 0;  // bytes of the last write asked for not yet seen
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    std::size_t blank = 0;
    const std::size_t size = std::stoul(text.substr(at, end - at), &blank);
    const std::size_t asked = std::stoul(text.substr(at + blank, end - at - blank));
    const std::string bytes = text.substr(end + 1, size);
    if (rest > 0 && !writes.empty() && asked == rest) {
      writes.back() += bytes;
    } else {
      writes.push_back(bytes);
    }
    rest = asked - size;
    at = end + 1 + size;
  }
  return writes;
}

// True for a write of the screen's controls alone: escape sequences
// ("\x1b[" digits and semicolons, a letter) and bells.
inline bool ScreenControlsOnly(std::string_view w) {
  if (w.empty()) return false;
  for (std::size_t i = 0; i < w.size();) {
    if (w[i] == '\a') {
      ++i;
      continue;
    }
    if (w.substr(i, 2) != "\x1b[") return false;
    i += 2;
    while (i < w.size() && (std::isdigit(static_cast<unsigned char>(w[i])) || w[i] == ';')) ++i;
    if (i >= w.size() || !std::isalpha(static_cast<unsigned char>(w[i]))) return false;
    ++i;
  }
  return true;
}

// The first write that breaks the rule, with its number; empty when none.
inline std::string WriteNotEndingALine(const std::vector<std::string>& writes) {
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const std::string& w = writes[i];
    if (!w.ends_with('\n') && !ScreenControlsOnly(w))
      return "write " + std::to_string(i + 1) + " of " + std::to_string(writes.size()) + ": \"" + w + "\"";
  }
  return {};
}

}  // namespace testsupport
