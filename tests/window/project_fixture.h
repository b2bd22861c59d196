// A manager over scratch copies of the shipped databases whose dialogs are
// scripted (shown on the window's thread when a worker asks), for the tests
// of the frames and panels that show a project.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

#include "tests/window/window_support.h"
#include "tests/workbench/wb_fixture.h"
#include "workbench/data/data_module.h"
#include "workbench/domain/manager.h"
#include "workbench/ui/results/model_run.h"

namespace wintest {

class ProjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    calculations = std::make_unique<wb::ui::WindowCalculations>(&gui);
    wb::ProjectServices services;
    services.calculations = &calculations->Table();
    dm = std::make_unique<wb::DataModule>(gui);
    manager = std::make_unique<wb::Manager>(*dm, gui, nullptr, services);
    ASSERT_TRUE(manager->OpenDatabase(dbs.Path("main"), wb::kMainDb));
    ASSERT_TRUE(manager->OpenDatabase(dbs.Path("ai"), wb::kAIDb));
    ASSERT_TRUE(manager->Ready());
    EXPECT_TRUE(ui.dialogs.shown.empty()) << ui.dialogs.shown.front().text;
    ui.dialogs.shown.clear();
  }

  wb::ui::UiServices Services() {
    wb::ui::UiServices s = ui.Services();
    s.dialogs = &gui;
    return s;
  }
  wb::Project& Pra() { return *manager->PRA(); }
  wb::Project& Second() { return *manager->SecondPRA(); }
  wb::Variable& Var(const char* name) { return *manager->GetService()->Variables().FindByName(name); }
  // Stands the window's item query of the type on the row with the id.
  wb::ItemQuery& Row(wb::TopicType t, int id) {
    wb::ItemQuery& q = *dm->GetDatasource(t);
    EXPECT_TRUE(q.Locate("id", id)) << id;
    return q;
  }

  wbtest::DbCopies dbs;
  ScriptedServices ui;
  wb::ui::GuiThreadDialogs gui{ui.dialogs};
  std::unique_ptr<wb::ui::WindowCalculations> calculations;
  std::unique_ptr<wb::DataModule> dm;
  std::unique_ptr<wb::Manager> manager;
};

}  // namespace wintest
