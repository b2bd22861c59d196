// The desktop opener opens files, folders and web pages only.

#include <gtest/gtest.h>

#include <QUrl>

#include "workbench/ui/ui_services.h"

namespace {

TEST(DesktopOpener, RefusesAddressesThatAreNotWebPagesOrFiles) {
  wb::ui::DesktopOpener opener;
  for (const char* url : {"javascript:alert(1)", "ftp://example.org/x", "mailto:a@b.c", "file-ish:x"})
    EXPECT_FALSE(opener.Open(QUrl(url))) << url;
}

}  // namespace
