// Assessments and the project. A project (one row of table `pra`) owns the
// pesticide, crop and application topics and one assessment per protection
// goal; an assessment owns its goal's scenario topic, judges whether the
// goal's inputs are complete and runs the goal's calculation when the goal's
// switch is on and the crop's scope admits it. The service owns the variable
// definitions every project is built from.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/base/constants.h"
#include "workbench/domain/results.h"
#include "workbench/domain/topic.h"
#include "workbench/domain/variable.h"

namespace wb {

class Database;
class DataModule;
class UserDialogs;
class Project;

class Service {
 public:
  // Loads the variable definitions from the main database.
  Service(Database& main, UserDialogs& dialogs);
  explicit Service(std::unique_ptr<VariableList> list) : list_(std::move(list)) {}
  VariableList& Variables() { return *list_; }

 private:
  std::unique_ptr<VariableList> list_;
};

// The goal calculation of each goal type (index = TopicType); an empty entry
// leaves the result as it entered. The goal calculations provide this table
// (it must outlive the projects that point to it); a project without one
// calculates nothing.
using GoalCalculation = std::function<void(Project&, CalcResult&)>;
using GoalCalculations = std::array<GoalCalculation, kTopicTypeCount>;

// The settings' switches of the goal calculations (RunAQ, RunTE, ...), on
// unless turned off; index = TopicType.
struct GoalSwitches {
  GoalSwitches() { on.fill(true); }
  bool IsOn(TopicType t) const { return on[static_cast<std::size_t>(ToInt(t))]; }
  void Set(TopicType t, bool v) { on[static_cast<std::size_t>(ToInt(t))] = v; }
  std::array<bool, kTopicTypeCount> on{};
};

// What a project needs of the program around it; every pointer may be null
// (no dialogs, no databases, no calculations).
struct ProjectServices {
  UserDialogs* dialogs = nullptr;
  DataModule* dm = nullptr;
  const GoalCalculations* calculations = nullptr;
  GoalSwitches switches;
};

// Completeness of one group of values.
struct CountRec {
  std::uint8_t State = 0;  // 1 complete, 2 complete but for optional inputs, 0 otherwise
  std::int32_t Relevant = 0;
  std::int32_t Defined = 0;
  std::int32_t OptionalMissing = 0;
  std::string Missing;  // labels of missing required inputs, joined by ", "
};

// Completeness of one goal.
struct InputDataRec {
  std::uint8_t State = 0;
  CountRec Pesticide;
  CountRec Crop;
  CountRec Application;
  CountRec Scenario;
};

class Assessment {
 public:
  Assessment(Project& project, Topic& application, Topic& crop, Topic& pesticide,
             VariableList& list, TopicType goal, UserDialogs* dialogs);

  TopicType Type() const { return type_; }
  Project& Owner() const { return *project_; }
  Topic& Scenario() { return *scenario_; }
  const Topic& Scenario() const { return *scenario_; }
  const std::vector<VariableValue*>& PesticideValues() const { return pesticide_values_; }
  const std::vector<VariableValue*>& CropValues() const { return crop_values_; }
  const std::vector<VariableValue*>& ApplicationValues() const { return application_values_; }
  int PesticideCount() const { return static_cast<int>(pesticide_values_.size()); }
  int CropCount() const { return static_cast<int>(crop_values_.size()); }
  int ApplicationCount() const { return static_cast<int>(application_values_.size()); }
  int ScenarioCount() const { return scenario_->Count(); }

  InputDataRec GetInputState() const;
  // Runs the goal's calculation when its switch is on and the project's
  // scope admits it; the result enters cleared with both classes 0 and its
  // copy becomes LastResult.
  CalcResult Calculate();

  CalcResult LastResult;

 private:
  Project* project_;
  TopicType type_;
  std::unique_ptr<Topic> scenario_;
  std::vector<VariableValue*> pesticide_values_;
  std::vector<VariableValue*> crop_values_;
  std::vector<VariableValue*> application_values_;
};

// Counts one group of values for goal g (exposed for the summaries).
CountRec CountValues(const std::vector<const VariableValue*>& values, TopicType goal,
                     bool item_list);

class Project {
 public:
  Project(VariableList& list, ProjectServices services = {});
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  VariableList& Variables() { return *list_; }
  ProjectServices& Services() { return services_; }
  UserDialogs* Dialogs() const { return services_.dialogs; }
  DataModule* Dm() const { return services_.dm; }

  Topic& Pesticide() { return *pesticide_; }
  Topic& Crop() { return *crop_; }
  Topic& Application() { return *application_; }

  // The assessment of goal types 4 to 14; any other type shows "error: Can
  // not get Assessment for this TopicType: ..." and gives null.
  Assessment* GetAssessment(TopicType t);
  // The item topic (1 to 3) or the goal's scenario topic (4 to 14); any
  // other type shows "error: function TPRA.GetTopic(...)" and gives null.
  Topic* GetTopic(TopicType t);
  InputDataRec GetInputData(TopicType goal);
  // Assessments in creation order: AQ, BIRD, BE, NT, TE, NTTP, OI, WIO, GW, SW, DI.
  const std::vector<std::unique_ptr<Assessment>>& Assessments() const { return assessments_; }

  // Every goal in the order BIRD, BE, NT, TE, NTTP, OI, WIO, DI, GW, then the
  // chain results are cleared, then AQ and SW. A goal whose inputs are
  // incomplete (State 0) is calculated only when forced; otherwise its
  // outputs are cleared.
  void Calculate(bool force);
  // No goal keeps a result: every last result cleared (no risk class, no
  // tables), the goals' outputs and the model chain's results emptied. What
  // a selection shows whose items could not all be loaded, so that no result
  // of the items before stands under the names of the new ones.
  void ClearResults();

  // Whether the crop's scope admits the goal abbreviation ("AQ", "TE", ...).
  // The scope is a comma-separated list of words: "*" admits every goal,
  // "+X" (or X after a comma) admits X, "-X" excludes X; an empty scope
  // admits every goal. Words are compared whole.
  bool InScope(std::string_view abbrev) const;
  void SetScope(std::string scope) { Scope = std::move(scope); }

  // The derived-input rules after the named variable changed.
  void CheckExceptions(std::string_view name);

  // Index of a topic type in ItemIDs (project 0, PE 1, CR 2, AP 3, then AQ,
  // TE, GW, SW, DI, BE, NT, OI, WIO, NTTP, BIRD) and in ItemNames (project,
  // PE, CR, AP, then AQ, TE, BE, NT, GW, DI, OI, WIO, NTTP, BIRD, SW); type
  // None stands for the project itself.
  static int ItemIdIndex(TopicType t);
  static int ItemNameIndex(TopicType t);
  std::int32_t ItemId(TopicType t) const;
  void SetItemId(TopicType t, std::int32_t id);

  std::string Scope;
  std::array<std::string, 15> ItemNames{};
  std::string Plot, Farm, Location;
  bool Loading = false;
  std::array<std::int32_t, 15> ItemIDs{};
  bool RunModels = false;
  std::vector<std::vector<double>> PRZMDRESKAcalcResults;
  // The fate model's warnings of the scenarios of PRZMDRESKAcalcResults,
  // each line beginning with its scenario.
  std::vector<std::string> PRZMDRESKAwarnings;
  // When the chain ran that gave PRZMDRESKAcalcResults.
  std::chrono::system_clock::time_point PRZMDRESKAcalcTime{};
  // The applications a season the chain's scenarios ran for
  // PRZMDRESKAcalcResults, and whether that is fewer than the scheme's N
  // (the chain takes at most 8).
  int PRZMDRESKAapplications = 0;
  bool PRZMDRESKAcapped = false;

 private:
  VariableList* list_;
  ProjectServices services_;
  std::unique_ptr<Topic> pesticide_;
  std::unique_ptr<Topic> crop_;
  std::unique_ptr<Topic> application_;
  std::vector<std::unique_ptr<Assessment>> assessments_;
};

// The derived-input rules: KOM/KOC, ADI_CALC, the application interval and
// the herbicide endpoint EC50_M, applied after the named variable changed.
void CheckInputExceptions(Project& project, std::string_view name);

}  // namespace wb
