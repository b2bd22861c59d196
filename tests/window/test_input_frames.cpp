// The variable frames of the input pages built from the shipped definitions:
// groups named and titled per goal and box, no frame for a variable no goal
// requires, a second build that adds nothing, and frames bound again to the
// definitions and project of a new opening of the databases.

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <set>

#include "tests/window/project_fixture.h"
#include "workbench/ui/inputs/input_frames.h"
#include "workbench/ui/inputs/variable_frame.h"

namespace {

using wb::TopicType;
using wb::ui::InputFrames;
using wb::ui::SubTopicFrame;
using wb::ui::VariableFrame;

class InputFramesTest : public wintest::ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    auto* layout = new QVBoxLayout(&root);
    for (const char* box : {"PE_box_left", "PE_box_right", "AP_box_left", "AP_box_right", "AQ_box", "TE_box",
                            "BE_box", "NTA_box", "GW_box", "SW_box", "DI_box", "BIRD_box", "NTTP_box", "OI_box",
                            "WIO_box"})
      layout->addWidget(wb::ui::MakeInputBox(box, &root));
    frames = std::make_unique<InputFrames>(&root, *dm, Services());
  }
  QWidget* Box(const char* name) { return root.findChild<QScrollArea*>(name)->widget(); }
  QList<VariableFrame*> FramesOf(const char* variable) {
    return root.findChildren<VariableFrame*>(QString("frameVariable_") + variable);
  }

  QWidget root;
  std::unique_ptr<InputFrames> frames;
};

TEST_F(InputFramesTest, GroupsPerGoalInTheirBoxes) {
  frames->Build(*manager);
  EXPECT_TRUE(ui.dialogs.shown.empty()) << ui.dialogs.shown.front().text;
  // AOEL: a pesticide input of the operator and of the worker goal.
  auto* oi = Box("PE_box_right")->findChild<SubTopicFrame*>("frameINPUT_PE_OI");
  auto* wio = Box("PE_box_right")->findChild<SubTopicFrame*>("frameINPUT_PE_WIO");
  ASSERT_TRUE(oi && wio);
  EXPECT_EQ(oi->findChild<QLabel*>("lblTitle")->text(), "Operator Indoor");
  EXPECT_EQ(wio->findChild<QLabel*>("lblTitle")->text(), "Worker Indoor/Outdoor");
  EXPECT_TRUE(wb::ui::FindVariableFrame(oi, "AOEL"));
  EXPECT_TRUE(wb::ui::FindVariableFrame(wio, "AOEL"));
  EXPECT_EQ(FramesOf("AOEL").size(), 2u);
  // A scenario input is titled "Scenario" and reads the goal's table.
  auto* aq = Box("AQ_box")->findChild<SubTopicFrame*>("frameINPUT_SC_AQ");
  ASSERT_TRUE(aq);
  EXPECT_EQ(aq->findChild<QLabel*>("lblTitle")->text(), "Scenario");
  VariableFrame* t = wb::ui::FindVariableFrame(aq, "T");
  ASSERT_TRUE(t);
  EXPECT_EQ(&t->Dataset(), dm->GetDatasource(TopicType::AQ));
  // Application inputs of the NTTP goal stand left, its pesticide inputs right.
  EXPECT_TRUE(Box("AP_box_left")->findChild<SubTopicFrame*>("frameINPUT_AP_NTTP"));
  EXPECT_TRUE(Box("PE_box_right")->findChild<SubTopicFrame*>("frameINPUT_PE_NTTP"));
  // Crop variables and results get none.
  EXPECT_TRUE(FramesOf("ID").empty());
  EXPECT_TRUE(FramesOf("PEC_AQ#191").empty());
}

TEST_F(InputFramesTest, EveryFrameIsBoundToTheSecondProject) {
  frames->Build(*manager);
  const auto all = root.findChildren<VariableFrame*>();
  ASSERT_FALSE(all.empty());
  for (VariableFrame* f : all) {
    ASSERT_TRUE(f->MyVariableValue()) << f->objectName().toStdString();
    EXPECT_EQ(&f->MyVariableValue()->Var(), f->MyVariable());
    EXPECT_EQ(f->MyPRA(), &Second());
  }
  // The pesticide's values are one per variable, shared by all its frames.
  for (VariableFrame* f : FramesOf("AOEL")) EXPECT_EQ(f->MyVariableValue(), Second().Pesticide().Find("AOEL"));
}

// Every label shows its whole text ("Safety factor invertebrates acute"),
// and the editors of a group stand one below the other.
TEST_F(InputFramesTest, LabelsAreWholeAndEditorsLineUp) {
  frames->Build(*manager);
  for (SubTopicFrame* g : root.findChildren<SubTopicFrame*>()) {
    std::set<int> widths;
    for (VariableFrame* f : g->findChildren<VariableFrame*>()) {
      auto* label = f->findChild<QLabel*>("lblTitle");
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
      EXPECT_GE(label->minimumWidth(), label->fontMetrics().horizontalAdvance(label->text()))
          << label->text().toStdString();
      widths.insert(label->minimumWidth());
    }
    EXPECT_EQ(widths.size(), 1u) << g->objectName().toStdString();
  }
}

TEST_F(InputFramesTest, VariableThatNoGoalRequiresHasNoFrame) {
  Var("AOEL").RequiredFor = wb::TopicSet();
  frames->Build(*manager);
  EXPECT_TRUE(FramesOf("AOEL").empty());
}

TEST_F(InputFramesTest, BuildingTwiceAddsNothing) {
  frames->Build(*manager);
  const auto first = root.findChildren<VariableFrame*>();
  std::map<QString, int> counts;
  for (SubTopicFrame* g : root.findChildren<SubTopicFrame*>()) counts[g->objectName()] = g->FrameCount();
  frames->Build(*manager);
  EXPECT_EQ(root.findChildren<VariableFrame*>(), first);
  for (SubTopicFrame* g : root.findChildren<SubTopicFrame*>()) EXPECT_EQ(g->FrameCount(), counts[g->objectName()]);
  // Each value lists each of its frames once.
  const wb::VariableValue* aoel = Second().Pesticide().Find("AOEL");
  std::set<const wb::BoundEdit*> distinct(aoel->BoundEdits().begin(), aoel->BoundEdits().end());
  EXPECT_EQ(distinct.size(), aoel->BoundEdits().size());
  EXPECT_EQ(aoel->BoundEdits().size(), 2u);
}

TEST_F(InputFramesTest, NewOpeningOfTheDatabasesBindsTheFramesAgain) {
  frames->Build(*manager);
  frames->Detach();
  ASSERT_TRUE(manager->OpenDatabase(dbs.Path("ai"), wb::kAIDb));  // rebuilds definitions and projects
  frames->Build(*manager);
  for (VariableFrame* f : root.findChildren<VariableFrame*>()) {
    EXPECT_EQ(f->MyVariable(), &Var(f->MyVariable()->Name.c_str()));
    EXPECT_EQ(f->MyPRA(), &Second());
  }
  VariableFrame* kom = FramesOf("KOM").front();
  EXPECT_EQ(kom->MyVariableValue(), Second().Pesticide().Find("KOM"));
}

TEST_F(InputFramesTest, BindingWithoutAProjectIsReported) {
  frames->BindPRA(nullptr);
  EXPECT_TRUE(ui.dialogs.Saw("error: PRA not initiated"));
}

}  // namespace
