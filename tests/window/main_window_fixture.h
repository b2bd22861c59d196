// Shared set-up of the tests of the main window and the windows it opens:
// scratch copies of the databases, a scratch program folder and per-user
// configuration folder for each test, scripted services, and the main
// window built (and started) on the copies as the program builds it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/scratch.h"
#include "tests/window/modal.h"
#include "tests/window/window_support.h"
#include "tests/workbench/wb_fixture.h"
#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/shell/main_window.h"
#include "workbench/ui/shell/program.h"

namespace wintest {

// Clicks the child button of that name.
inline void Click(QWidget* parent, const char* name) {
  QWidget* b = parent->findChild<QWidget*>(name);
  ASSERT_NE(b, nullptr) << name;
  QTest::mouseClick(b, Qt::LeftButton);
}

class MainWindowFixture : public ::testing::Test {
 protected:
  MainWindowFixture() : scratch_("win_") {
    std::filesystem::create_directories(scratch_.Path() / "program");
    std::filesystem::create_directories(scratch_.Path() / "config");
  }
  ~MainWindowFixture() override {
    window.reset();
    context.reset();
  }

  // The program's folder (nothing in it) and the per-user configuration folder.
  QString ExeFolder() const { return wb::ui::Q((scratch_.Path() / "program").string()); }
  QString UserFolder() const { return wb::ui::Q((scratch_.Path() / "config").string()); }
  std::filesystem::path Scratch() const { return scratch_.Path(); }
  // Where the settings file is written when none is beside the program.
  std::filesystem::path IniFile() const {
    return scratch_.Path() / "config" / wb::ui::kSettingsFolderName / wb::ui::kSettingsFileName;
  }
  std::string IniText() const { return testsupport::ReadText(IniFile()); }

  // Writes a settings file in the per-user folder with the given text.
  void WriteIni(const std::string& text) const {
    std::filesystem::create_directories(IniFile().parent_path());
    std::ofstream(IniFile()) << text;
  }
  // A settings file pointing at the copies of the databases, plus `extra`
  // lines of [Properties].
  void WriteSettingsForCopies(const std::string& extra = {}) const {
    WriteIni("[Properties]\nDatabaseNameMORVEL=" + dbs.Path("main").string() +
             "\nDatabaseNameAI=" + dbs.Path("ai").string() + "\n" + extra);
  }

  // The context (settings loaded) and the main window, not started.
  void Build() {
    window.reset();
    context = std::make_unique<wb::ui::WorkbenchContext>(services.Services(), ExeFolder(), UserFolder());
    window = std::make_unique<wb::ui::MainWindow>(*context->manager, context->settings, services.Services());
    window->SetCalculations(context->calculations.get());
  }
  // Settings pointing at the copies, the window built and started.
  void StartOnCopies(const std::string& extra = {}) {
    WriteSettingsForCopies(extra);
    Build();
    ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
    ASSERT_TRUE(window->isVisible());
  }
  // Closes the window answering Yes to the close question.
  void CloseWithYes() {
    services.dialogs.answers.push_back(wb::DialogAnswer::Yes);
    window->close();
  }

  template <class T = QWidget>
  T* Find(const char* name) const {
    return window->findChild<T*>(name);
  }

  // Chooses the item of that text with the keyboard, as a user would.
  void Choose(const char* combo, const QString& text) {
    auto* box = Find<QComboBox>(combo);
    ASSERT_NE(box, nullptr) << combo;
    const int target = box->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    QTest::keyClick(box, Qt::Key_Home);
    while (box->currentIndex() < target) QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), text);
  }
  // The example project's items, chosen one by one.
  void ChooseExample() {
    Choose("lkpAI", "Alphazin");
    Choose("lkpCrop", "Potatoes");
    Choose("lkpAP", "Three sprays of 0.5 kg/ha");
    for (const char* c : {"lkpAQ", "lkpTE", "lkpBE", "lkpNT", "lkpBIRD", "lkpNTTP", "lkpOI", "lkpWIO", "lkpGW", "lkpSW"})
      Choose(c, "Default");
  }
  // Opens the stored project of that name through the project selector.
  void ChooseProject(const QString& name) {
    auto* frame = Find<wb::ui::ManageItemFrame>("frameManagePRA");
    ASSERT_NE(frame, nullptr);
    QComboBox* c = frame->Lookup();
    const int i = c->findText(name);
    ASSERT_GE(i, 0) << name.toStdString();
    c->setCurrentIndex(i);
    emit c->activated(i);
  }

  wbtest::DbCopies dbs;
  ScriptedServices services;
  std::unique_ptr<wb::ui::WorkbenchContext> context;
  std::unique_ptr<wb::ui::MainWindow> window;

 private:
  testsupport::ScratchDir scratch_;
};

// The main window's fixture with what a journey through projects looks at:
// the manager, its current project and the stored columns of a project row.
class ProjectJourneyFixture : public MainWindowFixture {
 protected:
  wb::Manager& Manager() { return *context->manager; }
  wb::Project& Pra() { return *Manager().PRA(); }
  wb::Database& Main() { return Manager().Dm().GetConnection(wb::kMainDb); }
  std::int64_t Column(std::int64_t pra, const std::string& column) {
    return Main().Query("SELECT \"" + column + "\" FROM pra WHERE id = ?", {pra}).rows[0][0].AsInteger();
  }
};

}  // namespace wintest
