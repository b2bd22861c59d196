// The window tests' entry: one QApplication for the whole program. Listing
// the tests needs no display, so none is opened then. On the X server a
// busy server now and then turns a new client away before it is connected,
// which ends the program in Qt's start-up and says nothing of the window:
// the tests then run in a child process, started again (up to five times)
// only when it ended before its QApplication was made.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include "tests/window/modal.h"
#include "tests/window/window_in_child.h"
#include "workbench/base/c_numbers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

int RunTests(int argc, char** argv, int ready_fd) {
  QApplication app(argc, argv);
  // As the workbench program does: Qt took the locale from the environment,
  // the numeric category goes back to "C".
  wb::UseCNumbers();
  if (ready_fd >= 0) {
    const char ok = 1;
    (void)!write(ready_fd, &ok, 1);
    close(ready_fd);
  }
  return RUN_ALL_TESTS();
}

bool OnXServer() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && std::strcmp(platform, "xcb") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Started again by a test as the window in a process of its own.
  if (const char* folder = std::getenv(wintest::kWindowChildVariable)) return wintest::RunWindowInChild(argc, argv, folder);
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
  ::testing::InitGoogleTest(&argc, argv);
  // A test that waited for a dialog that never opened fails as it ends.
  ::testing::UnitTest::GetInstance()->listeners().Append(new wintest::ModalExpectations);
  if (listing) return RUN_ALL_TESTS();
  if (!OnXServer()) return RunTests(argc, argv, -1);

  for (int attempt = 1;; ++attempt) {
    int fds[2];
    if (pipe(fds) != 0) return RunTests(argc, argv, -1);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return RunTests(argc, argv, -1);
    if (child == 0) {
      close(fds[0]);
      const int code = RunTests(argc, argv, fds[1]);
      std::fflush(nullptr);
      std::_Exit(code);
    }
    close(fds[1]);
    char ready = 0;
    const bool connected = read(fds[0], &ready, 1) == 1;
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (connected || attempt == 5) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    std::fprintf(stderr, "no connection to the X server (attempt %d); trying again\n", attempt);
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
  }
}
