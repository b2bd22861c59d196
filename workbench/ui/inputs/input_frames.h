// The variable frames of the input pages: one frame per input variable and
// goal, in titled groups inside the boxes of the pages (PE_box_left,
// AP_box_right, AQ_box, ...), built from the variable definitions and bound
// to the values of a project. Building again reuses the frames that exist
// and binds them to the definitions and project of now.
#pragma once

#include <QString>

#include "workbench/base/constants.h"
#include "workbench/domain/variable.h"
#include "workbench/ui/base/ui_services.h"

class QScrollArea;
class QWidget;

namespace wb {
class DataModule;
class Manager;
class Project;
}  // namespace wb

namespace wb::ui {

class SubTopicFrame;
class VariableFrame;

// A scrolling box of group frames, named `name`.
QScrollArea* MakeInputBox(const QString& name, QWidget* parent);

// "frameINPUT_PE_AQ": type, topic and goal of a group.
QString SubTopicFrameName(const Variable& v, TopicType goal);
// The goal's label for pesticide and application groups, "Scenario" else.
QString SubTopicTitle(const Variable& v, TopicType goal);

// The child of `parent` that is the variable frame named
// "frameVariable_" + name, or null.
VariableFrame* FindVariableFrame(QWidget* parent, const QString& name);

class InputFrames {
 public:
  // `root` holds the boxes (looked up by name among its descendants).
  InputFrames(QWidget* root, DataModule& dm, UiServices services);

  // Builds the frames of every INPUT variable of the manager's list, loads
  // each with its definition and gives it the second project; then binds the
  // second project's values. Frames of definitions that are gone are left
  // empty and disabled.
  void Build(Manager& manager);
  // Binds the values of a project to the frames ("error: PRA not initiated"
  // without one).
  void BindPRA(Project* project);
  // Every frame shows its value again, its editor taking input or not as
  // its row and database now allow.
  void Refresh();
  // Lets go of every definition, value and project (before they are freed).
  void Detach();

 private:
  QWidget* Box(const char* name) const;
  // The group frames of a variable, created where needed.
  void CreateCheckContainer(const Variable& v, std::vector<SubTopicFrame*>& groups);

  QWidget* root_;
  DataModule* dm_;
  UiServices services_;
};

}  // namespace wb::ui
