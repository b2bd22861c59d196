// The manager: ties the workbench's databases to its domain model. It opens
// the main, active-ingredient and monitoring databases, remembers their paths
// in the settings, rebuilds the variable definitions and the two working
// projects whenever both required databases are open, upgrades the item
// tables with missing variable columns, and answers two questions about the
// current project's crop.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "workbench/domain/project.h"

namespace wb {

class DataModule;
class UserDialogs;

// Where the manager keeps the paths of the open databases (the settings
// file's keys DatabaseNameMORVEL, DatabaseNameAI, DatabaseNameKelvo_ASB).
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual void SetText(const std::string& key, const std::string& value) = 0;
};

// Adds to an item table of the database kind the missing columns of the
// definitions of the given variable type whose topic is that of the item type
// (scenario variables only when the goal requires them).
void CheckTable(DataModule& dm, int kind, const std::string& table, const VariableList& list,
                VariableType type, TopicType topic_type);

// The message of a main (kind 0) or active-ingredient (kind 1) database
// that cannot be used: "You did not select a valid ... database!", then the
// file and the reason in words.
std::string RefusedDatabaseText(int kind, const std::filesystem::path& file, const std::string& reason);

class Manager {
 public:
  // `settings` may be null; `services` are handed to every project built
  // (its dialogs and data module are replaced by the manager's own).
  Manager(DataModule& dm, UserDialogs& dialogs, SettingsStore* settings = nullptr,
          ProjectServices services = {});
  ~Manager();

  // Kind 0 main, 1 active-ingredient, 2 monitoring database. After each
  // success, when both the main and the active-ingredient databases are open,
  // the definitions and both projects are built anew (the old ones are gone
  // then). A definition table that cannot be loaded throws its WorkbenchError
  // and leaves the manager without projects; for a monitoring database it
  // leaves the projects as they were and the monitoring database unused
  // (false, said in MonitoringProblem).
  bool OpenDatabase(const std::filesystem::path& file, int kind);
  bool ConnectMorvelDatabase(const std::filesystem::path& file);
  bool ConnectAIDatabase(const std::filesystem::path& file);
  bool ConnectKelvoDatabase(const std::filesystem::path& file);
  // Builds both projects anew and adds missing INPUT columns to the item
  // tables.
  void InitPRAs();
  bool Ready() const { return pra_ && service_; }
  // False when the application method is 1 (knapsack) and the crop has no
  // knapsack use. WorkbenchError when the crop id has no row.
  bool CropMethodValid();
  void SetScopeFromCrop();
  // The same two for another project (a comparison column, a batch case).
  bool CropMethodValid(Project& p);
  void SetScopeFromCrop(Project& p);
  // What Home does with a project's crop, for a project Home does not show:
  // the crop's scope, then an application method the crop cannot take
  // cleared ("AM_ID" missing). A project whose crop has no row keeps an empty
  // scope and its method. Returns whether the method suits the crop.
  bool ApplyCrop(Project& p);

  Project* PRA() { return pra_.get(); }
  Project* SecondPRA() { return second_pra_.get(); }
  Service* GetService() { return service_.get(); }
  DataModule& Dm() { return *dm_; }
  ProjectServices Services() const;
  // The goal switches of the settings, for both projects, the comparison
  // projects and those built later.
  void SetGoalSwitches(const GoalSwitches& switches);

  std::vector<Project*> ComparePRAs;
  std::vector<std::unique_ptr<Project>> BatchPRAs;
  std::string MorvelPath;
  std::string AIPath;
  std::string KelvoPath;
  // Why the last main or active-ingredient database given to OpenDatabase
  // was refused, in words (empty after a success). A refused file leaves
  // the database in use, its path and the stored setting as they were.
  std::string RefusalReason;
  // Why the last monitoring database given to OpenDatabase was refused
  // (empty after a success): no table, columns it lacks, a failed query, or
  // the projects that could not be read anew from the main database.
  std::string MonitoringProblem;
  bool CompareDirty = false;
  bool Modified = false;

 private:
  bool ConnectKind(const std::filesystem::path& file, int kind);
  // The definitions loaded from the main database, then both projects built
  // over them (InitPRAs); the old ones go only once the definitions are had.
  void BuildProjects();

  DataModule* dm_;
  UserDialogs* dialogs_;
  SettingsStore* settings_;
  ProjectServices services_;
  std::unique_ptr<Service> service_;
  std::unique_ptr<Project> pra_;
  std::unique_ptr<Project> second_pra_;
};

}  // namespace wb
