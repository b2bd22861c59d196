// The window's services: the desktop opener opens files, folders and web
// pages only; a file to write is replaced only after one question; what
// cannot be opened is said.

#include <gtest/gtest.h>

#include <QUrl>

#include <fstream>

#include "tests/support/scratch.h"
#include "tests/window/window_support.h"
#include "workbench/ui/base/ui_services.h"
#include "workbench/ui/base/utilities.h"

namespace {

using wb::DialogAnswer;
using wb::ui::Q;

TEST(DesktopOpener, RefusesAddressesThatAreNotWebPagesOrFiles) {
  wb::ui::DesktopOpener opener;
  for (const char* url : {"javascript:alert(1)", "ftp://example.org/x", "mailto:a@b.c", "file-ish:x"})
    EXPECT_FALSE(opener.Open(QUrl(url))) << url;
}

// The name typed without its extension names an existing file: exactly one
// question, after the extension is known. Yes replaces, No asks for another
// name, Cancel writes nothing.
TEST(AskSaveFile, AnExistingFileIsReplacedOnlyAfterOneQuestion) {
  testsupport::ScratchDir dir("save_");
  const QString aq = Q((dir.Path() / "aq").string());
  std::ofstream((dir.Path() / "aq.csv").string()) << "old\n";
  const auto ask = [](wintest::ScriptedServices& s) {
    return wb::ui::AskSaveFile(s.Services(), nullptr, "Save CSV file as", {}, "csv (*.csv)", "csv");
  };
  const struct {
    DialogAnswer answer;
    QString secondName;  // typed after No
    QString expected;
  } cases[] = {{DialogAnswer::Yes, {}, aq + ".csv"},
               {DialogAnswer::No, aq + "2", aq + "2.csv"},
               {DialogAnswer::Cancel, {}, {}}};
  for (const auto& c : cases) {
    wintest::ScriptedServices s;
    s.files.answers = {aq};
    if (!c.secondName.isEmpty()) s.files.answers.push_back(c.secondName);
    s.dialogs.answers = {c.answer};
    EXPECT_EQ(ask(s), c.expected);
    ASSERT_EQ(s.dialogs.shown.size(), 1u);
    EXPECT_EQ(s.dialogs.shown[0].text, "A file named '" + (aq + ".csv").toStdString() +
                                           "' already exists in this location. Do you want to replace it?");
    EXPECT_TRUE(s.files.answers.empty());
  }
  // A new name: no question.
  wintest::ScriptedServices s;
  s.files.answers = {aq + "3.CSV"};
  EXPECT_EQ(ask(s), aq + "3.CSV");
  EXPECT_TRUE(s.dialogs.shown.empty());
}

TEST(OpenOrTell, WhatCannotBeOpenedIsNamed) {
  wintest::ScriptedServices s;
  s.opener.fails = true;
  EXPECT_FALSE(wb::ui::OpenOrTell(s.Services(), QUrl::fromLocalFile("/exports/aq.xlsx")));
  wb::ui::OpenDocument(s.Services(), "https://example.org/documentation/");
  ASSERT_EQ(s.dialogs.shown.size(), 2u);
  EXPECT_EQ(s.dialogs.shown[0].text, "Could not open the file \"/exports/aq.xlsx\". No program to show it was found.");
  EXPECT_EQ(s.dialogs.shown[1].text,
            "Could not open the address https://example.org/documentation/. No program to show it was found.");
  s.opener.fails = false;
  EXPECT_TRUE(wb::ui::OpenOrTell(s.Services(), QUrl("https://example.org/")));
  EXPECT_EQ(s.dialogs.shown.size(), 2u);
}

}  // namespace
