#include "workbench/domain/manager.h"

#include <cmath>

#include "workbench/data/data_module.h"
#include "workbench/data/lookups.h"
#include "workbench/base/errors.h"
#include "workbench/base/user_dialogs.h"

namespace wb {

void CheckTable(DataModule& dm, int kind, const std::string& table, const VariableList& list,
                VariableType type, TopicType topic_type) {
  const std::vector<std::string> columns = dm.ColumnsToExtend(kind, table);
  const VariableTopic t = TopicType2VariableTopic(topic_type);
  std::vector<std::string> missing;
  for (int i = 0; i < list.Count(); ++i) {
    const Variable& v = list.Item(i);
    if (v.VarType != type) continue;
    bool present = false;
    for (const auto& c : columns)
      if (SameName(c, v.Name)) present = true;
    if (present || v.Topic != t) continue;
    switch (v.Topic) {
      case VariableTopic::SC:
        if (v.RequiredFor.Has(topic_type)) missing.push_back(v.Name);
        break;
      case VariableTopic::PE:
      case VariableTopic::AP:
        missing.push_back(v.Name);
        break;
      case VariableTopic::CR:
        dm.Dialogs().Show(DialogKind::Error, "Error! undefined situation in Tdm.CheckTable");
        break;
      default:
        break;
    }
  }
  if (missing.empty()) return;
  // A database that cannot be written keeps its older columns: said once
  // for the table, the new variables stay without a stored value.
  const Database& db = dm.GetConnection(kind);
  if (db.IsReadOnly()) {
    std::string names;
    for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
    const char* fields = missing.size() == 1 ? "\r\nThe field " : "\r\nThe fields ";
    dm.Dialogs().Show(DialogKind::Warning, NotWritableText(db.File()) + fields + names + " cannot be added to table " +
                                               table + " (no value can be stored there).");
    return;
  }
  for (const std::string& m : missing) dm.AddColumn(kind, table, m);
}

std::string RefusedDatabaseText(int kind, const std::filesystem::path& file, const std::string& reason) {
  std::string text = kind == kAIDb ? "You did not select a valid Active Ingredient/Pesticide database!\r\nPlease try again."
                                   : "You did not select a valid MORVEL database!\r\nPlease try again.";
  if (file.empty()) return text + "\r\nNo database file is chosen.";
  return text + "\r\nThe file \"" + file.string() + "\" cannot be used: " + reason + ".";
}

Manager::Manager(DataModule& dm, UserDialogs& dialogs, SettingsStore* settings,
                 ProjectServices services)
    : dm_(&dm), dialogs_(&dialogs), settings_(settings), services_(std::move(services)) {
  services_.dialogs = &dialogs;
  services_.dm = &dm;
}

Manager::~Manager() = default;

ProjectServices Manager::Services() const { return services_; }

void Manager::SetGoalSwitches(const GoalSwitches& switches) {
  services_.switches = switches;
  if (pra_) pra_->Services().switches = switches;
  if (second_pra_) second_pra_->Services().switches = switches;
  for (Project* p : ComparePRAs) p->Services().switches = switches;
}

bool Manager::OpenDatabase(const std::filesystem::path& file, int kind) {
  static const char* kKeys[] = {"DatabaseNameMORVEL", "DatabaseNameAI"};
  bool ok = false;
  switch (kind) {
    case kMainDb:
    case kAIDb:
      RefusalReason.clear();
      if (!ConnectKind(file, kind)) {
        if (RefusalReason.empty()) RefusalReason = "it cannot be opened";
        dialogs_->Show(DialogKind::Error, RefusedDatabaseText(kind, file, RefusalReason));
        break;
      }
      if (kind == kMainDb) {
        dm_->CloseMorvelTables();
        ok = dm_->OpenMorvelTables();
        if (!ok) {
          // The connection is closed: no main database is in use.
          MorvelPath.clear();
          RefusalReason = dm_->MorvelTablesFault();
          dialogs_->Show(DialogKind::Error, RefusedDatabaseText(kind, file, RefusalReason));
          break;
        }
        MorvelPath = file.string();
      } else {
        AIPath = file.string();  // the connection's file, whatever follows
        try {
          // A database opened for reading only gets no copy (its opening
          // said it cannot be written).
          if (!dm_->HasAIOrgTable() && !dm_->GetConnection(kAIDb).IsReadOnly())
            dm_->BackupAITable();
          dm_->OpenAITable("AI");
          ok = true;
        } catch (const std::exception& e) {
          dialogs_->Show(DialogKind::Error, e.what());
        }
      }
      if (ok && settings_) settings_->SetText(kKeys[kind], file.string());
      break;
    case kMonitoringDb:
      MonitoringProblem.clear();
      {
        // RefusalReason speaks of the main and pesticide databases only.
        const std::string refusal = std::move(RefusalReason);
        RefusalReason.clear();
        const bool connected = ConnectKelvoDatabase(file);
        std::string why = std::move(RefusalReason);
        RefusalReason = refusal;
        if (!connected) {
          // A path that is no database file at all (a folder, a file that is
          // gone, no SQLite file) is said as such; a database without the
          // table is no Kelvo result database.
          if (why.empty() || why.rfind("it has no table", 0) == 0)
            MonitoringProblem = '"' + file.string() +
                                "\" is not a Kelvo result database (it has no table FLOW_PESTICIDE_AI).";
          else
            MonitoringProblem = "The Kelvo result database \"" + file.string() + "\" cannot be used: " + why + ".";
          break;
        }
      }
      try {
        const std::vector<std::string> missing = dm_->MissingKelvoColumns();
        if (!missing.empty()) {
          std::string names;
          for (const std::string& c : missing) names += (names.empty() ? "" : ", ") + c;
          MonitoringProblem = "The Kelvo result database \"" + file.string() + "\" lacks the column" +
                              (missing.size() > 1 ? "s " : " ") + names + " of its table FLOW_PESTICIDE_AI.";
        } else {
          dm_->OpenKelvoQuery();
          ok = true;
        }
      } catch (const std::exception& e) {
        MonitoringProblem = "The Kelvo result database \"" + file.string() + "\" cannot be read: " + e.what();
      }
      if (!ok) dm_->Disconnect(kMonitoringDb);
      break;
    default:
      return false;
  }
  if (ok && dm_->GetConnection(kMainDb).IsOpen() && dm_->GetConnection(kAIDb).IsOpen()) {
    try {
      BuildProjects();
    } catch (const std::exception& e) {
      if (kind != kMonitoringDb) {
        // The definitions of the database just opened cannot be had: no
        // project is left over the definitions of another.
        BatchPRAs.clear();
        pra_.reset();
        second_pra_.reset();
        service_.reset();
        throw;
      }
      // The main database in use cannot be read now (another program's
      // lock, say): the projects stay as they were, and the monitoring
      // database does not become the source.
      dm_->Disconnect(kMonitoringDb);
      MonitoringProblem = "The Kelvo result database \"" + file.string() +
                          "\" was not opened as the source: opening it reads the projects anew from the MORVEL "
                          "database, which failed.\r\n" +
                          e.what() + "\r\nThe projects stay as they were.";
      return false;
    }
  }
  if (ok && kind == kMonitoringDb) {
    // Remembered only once it serves as a source.
    KelvoPath = file.string();
    if (settings_) settings_->SetText("DatabaseNameKelvo_ASB", KelvoPath);
  }
  return ok;
}

bool Manager::ConnectKind(const std::filesystem::path& file, int kind) {
  static const char* kMessages[] = {"Cannot connect to MORVEL database \"%s\".",
                                    "Cannot connect to AI database \"%s\".",
                                    "Cannot connect to Kelvo RDB \"%s\"."};
  try {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
      RefusalReason = "the file does not exist";
      return false;
    }
    // A file that is no sound database of the kind leaves the one in use.
    const std::string problem = DataModule::DatabaseProblem(kind, file);
    if (!problem.empty()) {
      RefusalReason = problem;
      return false;
    }
    if (!dm_->Connect(kind, file)) return false;
    const bool has = kind == kMainDb ? dm_->HasVariableTable()
                     : kind == kAIDb ? dm_->HasAITable()
                                     : dm_->HasFlowPesticideTable();
    if (!has) {
      dm_->Disconnect(kind);
      return false;
    }
    // Paths are remembered once the database serves (OpenDatabase).
    return true;
  } catch (const std::exception&) {
    std::string text = kMessages[kind];
    text.replace(text.find("%s"), 2, file.string());
    dialogs_->Show(DialogKind::Warning, text);
    return false;
  }
}

bool Manager::ConnectMorvelDatabase(const std::filesystem::path& file) {
  return ConnectKind(file, kMainDb);
}
bool Manager::ConnectAIDatabase(const std::filesystem::path& file) {
  return ConnectKind(file, kAIDb);
}
bool Manager::ConnectKelvoDatabase(const std::filesystem::path& file) {
  return ConnectKind(file, kMonitoringDb);
}

void Manager::BuildProjects() {
  // Everything new is had before anything old goes: a failure leaves the
  // projects as they were.
  auto service = std::make_unique<Service>(dm_->GetConnection(kMainDb), *dialogs_);
  // The batch projects refer to the definitions about to go.
  BatchPRAs.clear();
  pra_.reset();
  second_pra_.reset();
  service_ = std::move(service);
  InitPRAs();
}

void Manager::InitPRAs() {
  VariableList& list = service_->Variables();
  pra_ = std::make_unique<Project>(list, services_);
  second_pra_ = std::make_unique<Project>(list, services_);
  CheckTable(*dm_, kAIDb, "AI", list, VariableType::INPUT, TopicType::PE);
  const std::pair<const char*, TopicType> tables[] = {
      {"applications", TopicType::AP},  {"sc_aquatic", TopicType::AQ},
      {"sc_groundwater", TopicType::GW}, {"sc_terrestrial", TopicType::TE},
      {"sc_dietary", TopicType::DI},     {"sc_NTA", TopicType::NT},
      {"sc_NTTP", TopicType::NTTP},      {"sc_operator_i", TopicType::OI},
      {"sc_worker_io", TopicType::WIO}};
  for (const auto& [table, type] : tables)
    CheckTable(*dm_, kMainDb, table, list, VariableType::INPUT, type);
}

bool Manager::CropMethodValid() { return CropMethodValid(*pra_); }

void Manager::SetScopeFromCrop() { SetScopeFromCrop(*pra_); }

bool Manager::CropMethodValid(Project& p) {
  const double method = p.Application().GetValue("AM_ID");
  const CropRec crop = LookupCropRecord(*dm_, p.ItemId(TopicType::CR));
  return !(std::lround(method) == 1 && !crop.knapsack);
}

void Manager::SetScopeFromCrop(Project& p) {
  const CropRec crop = LookupCropRecord(*dm_, p.ItemId(TopicType::CR));
  p.SetScope(crop.assessment_scope);
}

bool Manager::ApplyCrop(Project& p) {
  p.SetScope(std::string());
  bool valid = true;
  try {
    SetScopeFromCrop(p);
    valid = CropMethodValid(p);
  } catch (const WorkbenchError&) {
    return true;  // no crop row: nothing to judge
  }
  if (!valid) p.Application().SetValue("AM_ID", kMissing);
  return valid;
}

}  // namespace wb
