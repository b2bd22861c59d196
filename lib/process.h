#pragma once
// Starting another program and waiting for it.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mu {

class Console;

// Starts the program args[0] (a path; no search, no shell) with the
// arguments args[1...]. The working folder, when given, is set in the started
// program only; no open file of the caller is inherited. With wait true
// returns the program's exit code (128 + signal when a signal ended it) after
// waiting without a time-out; with wait false returns 0 at once. A program
// that cannot be started returns 127. Show has no meaning here (no windows).
// With nullInput the started program reads its standard input from
// /dev/null, so it can never wait for a key; with nullOutput its standard
// output and error go to /dev/null. Safe to call from several threads at once.
// A program that is waited for ends when the thread that started it ends
// (the caller killed, say): it never runs on without the run it belongs to.
int RunProcess(bool wait, bool show, const std::vector<std::string>& args,
               const std::optional<std::filesystem::path>& directory = std::nullopt,
               bool nullInput = false, bool nullOutput = false);

// As RunProcess with wait, no input (/dev/null) and the program's standard
// output and error taken into `output` (at most their last kKeptOutput
// bytes), so that what a program printed on its way out can be shown; when
// the program cannot be started, the system's reason instead. The program
// runs in a process group of its own, so that a terminal's Ctrl-C or
// hang-up reaches the caller alone. When the caller catches the stop
// signals (lib/stop_signal.h) and one comes while it waits, it passes that
// signal on to the program (a closed output of the caller as SIGTERM),
// which ends as its own stop does, and kills the
// program should it still run kStopGrace later; once a stop has come, no
// program is started (128 + the signal, and the reason in `output`).
inline constexpr std::size_t kKeptOutput = 64 * 1024;
inline constexpr std::chrono::seconds kStopGrace{5};
int RunProcessCaptured(const std::vector<std::string>& args,
                       const std::optional<std::filesystem::path>& directory, std::string& output);

// Runs a command text through /bin/sh -c, waits for it and returns its exit
// code. With a console, the cursor first goes to the start of row 22.
int RunCommand(std::string_view command,
               const std::optional<std::filesystem::path>& directory = std::nullopt,
               Console* console = nullptr);

}  // namespace mu
