// The options dialog: OK stores, saves and applies the choices (a goal
// switched on is calculated at once), Cancel leaves everything as it was;
// the rows and the settings behind them.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include <vector>

#include "tests/window/main_window_fixture.h"
#include "workbench/ui/base/language_support.h"
#include "workbench/ui/results/assessment_summary.h"
#include "workbench/ui/shell/options_dialog.h"

namespace {

using wintest::Click;
using wintest::WhenModal;

// Searches the whole option tree, child rows included, for a row whose caption matches exactly and
// returns the first match, or nullptr when there is none; captions are matched as they are
// displayed, so after translation.
QTreeWidgetItem* Row(QWidget* dialog, const QString& caption) {
  auto* tree = dialog->findChild<QTreeWidget*>("OptionTree");
  const auto found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

class OptionsDialogTest : public wintest::MainWindowFixture {};

TEST_F(OptionsDialogTest, OkStoresTheChoicesSavesThemAndShowsTheAdvancedMode) {
  // RunSW has no row: its stored value stays.
  StartOnCopies("[Calculations]\nRunSW=0\n");
  // The Tools menu stays hidden until the advanced mode is switched on.
  EXPECT_FALSE(Find<QMenu>("mniTools")->menuAction()->isVisible());
  // The handler is registered before the action is triggered, because the dialog runs modally
  // inside the trigger call and the test code only resumes once it has closed.
  WhenModal("frmOptionsDialog", [](QWidget* dlg) {
    EXPECT_EQ(dlg->windowTitle(), "Morvel properties");
    Row(dlg, "Operator Indoor")->setCheckState(0, Qt::Unchecked);
    Row(dlg, "Advanced Mode")->setCheckState(0, Qt::Checked);
    Row(dlg, "Save PRA settings periodically to database")->setCheckState(0, Qt::Checked);
    Click(dlg, "btnOK");
  });
  window->Action("actShowProperties")->trigger();
  const wb::ui::Settings& s = context->settings;
  EXPECT_FALSE(s.RunOI);
  EXPECT_TRUE(s.AdvancedMode);
  EXPECT_FALSE(s.RunSW);
  // Every goal that was not touched keeps its default, on.
  EXPECT_TRUE(s.RunAQ && s.RunTE && s.RunBEE && s.RunNTA && s.RunBIRD && s.RunNTTP && s.RunGW && s.RunWIO);
  // Saved at once, and applied to the window and the projects.
  const std::string ini = IniText();
  // OK writes the ini file right away; RunSW=0 is still present even though no row could change
  // it.
  EXPECT_NE(ini.find("RunOI=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("AdvancedMode=1"), std::string::npos);
  EXPECT_NE(ini.find("RunSW=0"), std::string::npos);
  EXPECT_TRUE(Find<QMenu>("mniTools")->menuAction()->isVisible());
  EXPECT_TRUE(window->Action("actShowProperties")->isVisible());
  // The switches of the current project follow the new settings, so the goal unchecked here is off
  // and the others stay on.
  EXPECT_FALSE(context->manager->PRA()->Services().switches.IsOn(wb::TopicType::OI));
  EXPECT_TRUE(context->manager->PRA()->Services().switches.IsOn(wb::TopicType::AQ));

  // The row without a setting opens unchecked again.
  WhenModal("frmOptionsDialog", [](QWidget* dlg) {
    EXPECT_EQ(Row(dlg, "Save PRA settings periodically to database")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Row(dlg, "Operator Indoor")->checkState(0), Qt::Unchecked);
    Click(dlg, "btnCancel");
  });
  window->Action("actShowProperties")->trigger();
  CloseWithYes();
}

// A goal switched on with OK while Home is shown is calculated at once: its
// row shows its state, not the marks of a goal never calculated.
TEST_F(OptionsDialogTest, AGoalSwitchedOnOnHomeShowsItsRowCalculated) {
  // The stored settings switch the terrestrial goal off, so its panel starts disabled.
  StartOnCopies("AdvancedMode=1\n[Calculations]\nRunTE=0\n");
  ASSERT_EQ(window->CurrentPage(), "tsHome");
  auto* panel = Find<wb::ui::AssessmentSummary>("frameAssessmentTERR");
  ASSERT_NE(panel, nullptr);
  ASSERT_FALSE(panel->isEnabled());
  WhenModal("frmOptionsDialog", [](QWidget* dlg) {
    Row(dlg, "Terrestrial")->setCheckState(0, Qt::Checked);
    Click(dlg, "btnOK");
  });
  window->Action("actShowProperties")->trigger();
  EXPECT_TRUE(context->settings.RunTE);
  EXPECT_TRUE(panel->isEnabled());
  // The example project's earthworms, worked by hand in the summary's
  // tests: acute ratio 0.22, "No Risk".
  const auto image = [panel](const char* name) {
    return wb::ui::AssessmentSummary::ImageIndex(panel->findChild<QWidget*>(name));
  };
  // Image index 1 goes with the "No Risk" tooltip, showing that the switch ran the calculation
  // instead of leaving the marks of an uncalculated goal.
  EXPECT_EQ(image("btnAssess1"), 1);
  EXPECT_EQ(panel->findChild<QWidget*>("btnAssess1")->toolTip().toStdString(), "No Risk");
  EXPECT_TRUE(panel->findChild<QWidget*>("btnResults")->isEnabled());
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  CloseWithYes();
}

TEST_F(OptionsDialogTest, CancelLeavesEverySettingAndTheFileAsTheyWere) {
  StartOnCopies("Language=german\nAdvancedMode=1\n");
  // The file is kept as text so that Cancel can be checked to leave it unchanged byte for byte.
  const std::string before = IniText();
  WhenModal("frmOptionsDialog", [](QWidget* dlg) {
    Row(dlg, "Aquatic")->setCheckState(0, Qt::Unchecked);
    Row(dlg, "Advanced Mode")->setCheckState(0, Qt::Unchecked);
    Click(dlg, "btnCancel");
  });
  window->Action("actShowProperties")->trigger();
  EXPECT_TRUE(context->settings.RunAQ);
  EXPECT_TRUE(context->settings.AdvancedMode);
  EXPECT_EQ(context->settings.Language, "german");
  EXPECT_EQ(IniText(), before);
  // The Tools menu stays visible because the advanced mode was not turned off.
  EXPECT_TRUE(Find<QMenu>("mniTools")->menuAction()->isVisible());
  CloseWithYes();
}

// Builds the dialog on its own Settings object, with no window, to check the rows against the
// values it was given.
TEST(OptionsDialog, RowsShowTheirSettingsAndCategoriesNeitherCollapseNorEdit) {
  wb::ui::Settings settings;
  settings.RunBIRD = false;
  settings.EditScenarios = true;
  wb::ui::OptionsDialog dlg(settings);
  auto* tree = dlg.findChild<QTreeWidget*>("OptionTree");
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Options");
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 5);
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "Calculations to run");
  // Nine calculation rows: the goals that OK stores, with RunSW left out because it has no row.
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 9);
  EXPECT_EQ(Row(&dlg, "Birds")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(Row(&dlg, "Edit scenarios")->checkState(0), Qt::Checked);
  // This row is checked by the default Settings, without being set here.
  EXPECT_EQ(Row(&dlg, "Load previously used input database on startup")->checkState(0), Qt::Checked);
  EXPECT_FALSE(tree->itemsExpandable());
  EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(tree->topLevelItem(0)->isExpanded() && tree->topLevelItem(1)->isExpanded());
  // SetOptionValue writes straight into the Settings the dialog was given: id 1400 turns RunBIRD
  // on, while id 3020 still reads false after being set.
  EXPECT_FALSE(dlg.GetOptionValue(3020));
  dlg.SetOptionValue(3020, true);
  dlg.SetOptionValue(0, true);
  EXPECT_FALSE(dlg.GetOptionValue(3020));
  dlg.SetOptionValue(1400, true);
  EXPECT_TRUE(settings.RunBIRD);
}

TEST(LanguageSupport, TheFirstNonEmptyExactTranslationWinsAndTheEmptyTableChangesNothing) {
  auto& table = wb::ui::Translations();
  // The table is the program's: later tests find it as it was.
  struct Restore {
    std::vector<wb::ui::Translation>& program;
    std::vector<wb::ui::Translation> saved;
    ~Restore() { program = saved; }
  } restore{table, table};
  table.clear();
  // An empty table returns the text unchanged.
  EXPECT_EQ(wb::ui::Translate("Do you want to close Morvel?"), "Do you want to close Morvel?");
  // The first entry for "Exit" has an empty translation and is skipped, so the next one,
  // "Beenden", wins over the later "Sortie"; matching is exact, so a different case or a trailing
  // space gets no translation.
  table = {{"Exit", ""}, {"Exit", "Beenden"}, {"Exit", "Sortie"}, {"Bees", "Bienen"}};
  EXPECT_EQ(wb::ui::Translate("Exit"), "Beenden");
  EXPECT_EQ(wb::ui::Translate("exit"), "exit");
  EXPECT_EQ(wb::ui::Translate("Exit "), "Exit ");
  wb::ui::Settings settings;
  {
    // The dialog lives in its own scope so that it is destroyed before the table is cleared.
    wb::ui::OptionsDialog dlg(settings);
    EXPECT_NE(Row(&dlg, "Bienen"), nullptr);  // tree captions pass through the table
  }
  table.clear();
  EXPECT_EQ(wb::ui::GetCurrentLanguage(), "english");
}

}  // namespace
