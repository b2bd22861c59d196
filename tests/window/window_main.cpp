// The window tests' entry: one QApplication for the whole program. Listing
// the tests needs no display, so none is opened then. On the X server the
// first connection is retried for a few seconds: a server busy with many
// test programs at once may turn one away, which says nothing of the window.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

void WaitForXServer() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::strcmp(platform, "xcb") != 0) return;
  for (int attempt = 1; attempt <= 50; ++attempt) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    if (ok) {
      if (attempt > 1) std::fprintf(stderr, "X server reached at attempt %d\n", attempt);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QApplication> app;
  if (!listing) {
    WaitForXServer();
    app = std::make_unique<QApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
