// The items of a project row (table `pra`) loaded into a project and its
// selection written back: the ids of the pesticide, crop, application scheme
// and the scenario of every goal, with their defaults, and the items' names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbench/domain/project.h"

namespace wb {

class DataModule;

// Which item queries of the data module a project is loaded through: the
// first set is the one the main window's selections and frames are bound to
// (loading leaves each first-set query on the project's item); the second
// serves the comparison columns and batch runs.
enum class QuerySet { First, Second };

// An item a project row names that its table no longer holds.
struct MissingItem {
  TopicType type;
  std::int32_t id;
};

// Loads project row `praId` into the project: sets every id of ItemIDs from
// the row (null gives the default: pesticide 1, crop 999, application 1,
// scenario 0; a stored 0 gives the default for the pesticide, crop and
// application; a read-only row gives the defaults for all), loads each
// topic from its item and fills ItemNames for every item (empty for an id
// that selects nothing). An item that is gone keeps the project's own id:
// its topic is emptied (no name, every value missing), its query stays where
// it stands, and it is added to `missing` when given. False, with nothing
// changed, when the row is not there or the data module is not open.
bool LoadProjectSelection(Project& pra, DataModule& dm, std::int32_t praId,
                          QuerySet set = QuerySet::First,
                          std::vector<MissingItem>* missing = nullptr);

// "the application scheme (id 7)": what a missing item is, for a message.
std::string MissingItemText(const MissingItem& item);

// A topic that shows no item: no id, no name, every value missing, so no
// value of an item loaded before stays behind.
void ClearItemTopic(Topic& topic);

enum class SaveResult { Saved, ReadOnly, NoRow, NotWritable };

// Writes every non-zero id of the project into its column of the project's
// row (an id of 0 leaves its column as it stands) and fills ItemNames from
// the topics. ReadOnly, NoRow or NotWritable, with nothing written, when the
// row is read-only, not there (no project, or one deleted meanwhile) or in a
// database that cannot be written (one opened for reading only is opened
// again for writing once its file allows it). DatabaseError when the row
// cannot be written (DatabaseNotWritable when the file turned out
// write-protected).
SaveResult SaveProjectSelection(Project& pra, DataModule& dm);

// Writes the project's selection into another project row, as Save writes
// it into the project's own (every non-zero id; the other columns as they
// stand): a project made to keep the selection of a read-only one. False,
// with nothing written, when the row is not there or is read-only.
// DatabaseError when the row cannot be written.
bool CopySelectionToProject(const Project& pra, DataModule& dm, std::int32_t praId);

// A project row made empty (no items named) gets the default selection:
// pesticide 1, no crop (999), application scheme 1 and, for every goal, the
// scenario of id 1 when its table holds one. Columns that hold an id are
// left alone. False when the row is not there or is read-only.
bool SetDefaultSelection(DataModule& dm, std::int32_t praId);

// ItemNames from the project's row name and its topics' item names.
void FillItemNames(Project& pra, const std::string& projectName);

}  // namespace wb
