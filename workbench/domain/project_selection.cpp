#include "workbench/domain/project_selection.h"

#include <array>
#include <utility>

#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"

namespace wb {

namespace {

struct IdColumn {
  TopicType type;
  const char* column;
  std::int32_t fallback;  // when null (and, for the three items, when 0)
};

// In the order the row is read and written.
constexpr std::array<IdColumn, 14> kIdColumns{{
    {TopicType::PE, "ai_id", 1},    {TopicType::CR, "crop_id", 999}, {TopicType::AP, "ap_id", 1},
    {TopicType::AQ, "aq_id", 0},    {TopicType::TE, "te_id", 0},     {TopicType::BE, "be_id", 0},
    {TopicType::NT, "nt_id", 0},    {TopicType::GW, "gw_id", 0},     {TopicType::SW, "sw_id", 0},
    {TopicType::DI, "di_id", 0},    {TopicType::BIRD, "bird_id", 0}, {TopicType::NTTP, "nttp_id", 0},
    {TopicType::OI, "oi_id", 0},    {TopicType::WIO, "wio_id", 0},
}};

bool IsItem(TopicType t) { return t == TopicType::PE || t == TopicType::CR || t == TopicType::AP; }

ItemQuery& PraQuery(DataModule& dm, QuerySet set) {
  return set == QuerySet::First ? dm.PraQuery() : dm.PraQuery2();
}

bool IsReadOnly(const ItemQuery& q) {
  return q.HasField("readonly") && !q.IsNull("readonly") && q.Field("readonly").AsInteger() != 0;
}

// The query that holds the items of the type in the chosen set: the crop of
// a comparison or batch project comes from the crop look-up list, so the
// main window's crop selection stays where it is.
ItemQuery* ItemSource(DataModule& dm, TopicType t, QuerySet set) {
  if (set == QuerySet::First) return dm.FirstSetQuery(t);
  if (t == TopicType::CR) return &dm.LookupCropQuery();
  return dm.SecondSetQuery(t);
}

// Loads item `id` of the type into its topic and gives the id the project
// takes: its own, also when the item is gone (the topic is emptied then and
// the item reported), never the id of the row a query happens to stand on.
std::int32_t LoadItem(Project& pra, DataModule& dm, TopicType t, std::int32_t id, QuerySet set,
                      std::vector<MissingItem>* missing) {
  Topic& topic = *pra.GetTopic(t);
  ItemQuery* q = ItemSource(dm, t, set);
  if (!q) return id;
  if (!q->Active())
    q->Open();
  else if (set == QuerySet::Second)
    q->Requery();  // rows changed since it was opened
  // No scenario, or an item that is gone: the topic holds nothing, so no
  // value of an item loaded before stays behind.
  const bool none = id == 0 && !IsItem(t);
  if (none || !q->Locate("id", FieldValue(static_cast<std::int64_t>(id)))) {
    ClearItemTopic(topic);
    if (!none && missing) missing->push_back({t, id});
    return id;
  }
  topic.LoadFromDataset(*q);
  return topic.ItemID;
}

}  // namespace

void ClearItemTopic(Topic& topic) {
  topic.ClearValues({VariableType::ALL});
  topic.ItemID = 0;
  topic.Name.clear();
  topic.Descr.clear();
}

void FillItemNames(Project& pra, const std::string& projectName) {
  pra.ItemNames[static_cast<std::size_t>(Project::ItemNameIndex(TopicType::None))] = projectName;
  for (const IdColumn& c : kIdColumns) {
    const Topic* topic = pra.GetTopic(c.type);
    const bool selected = topic && pra.ItemId(c.type) != 0 && topic->ItemID == pra.ItemId(c.type);
    pra.ItemNames[static_cast<std::size_t>(Project::ItemNameIndex(c.type))] =
        selected ? topic->Name : std::string();
  }
}

std::string MissingItemText(const MissingItem& item) {
  std::string what;
  switch (item.type) {
    case TopicType::PE: what = "the pesticide"; break;
    case TopicType::CR: what = "the crop"; break;
    case TopicType::AP: what = "the application scheme"; break;
    default: what = "the " + AssessmentType2Label(item.type) + " scenario"; break;
  }
  return what + " (id " + std::to_string(item.id) + ")";
}

bool LoadProjectSelection(Project& pra, DataModule& dm, std::int32_t praId, QuerySet set,
                          std::vector<MissingItem>* missing) {
  ItemQuery& q = PraQuery(dm, set);
  if (!q.Db() || !q.Db()->IsOpen()) return false;
  if (!q.Active())
    q.Open();
  else
    q.Requery();
  if (!q.Locate("id", FieldValue(static_cast<std::int64_t>(praId)))) return false;
  const bool readOnly = IsReadOnly(q);
  std::array<std::int32_t, kIdColumns.size()> ids{};
  for (std::size_t i = 0; i < kIdColumns.size(); ++i) {
    const IdColumn& c = kIdColumns[i];
    std::int32_t id = c.fallback;
    if (!readOnly && q.HasField(c.column) && !q.IsNull(c.column)) {
      id = static_cast<std::int32_t>(q.Field(c.column).AsInteger());
      if (id == 0 && IsItem(c.type)) id = c.fallback;
    }
    ids[i] = id;
  }
  const std::string name = q.HasField("name") ? q.Field("name").AsString() : std::string();

  pra.SetItemId(TopicType::None, praId);
  for (std::size_t i = 0; i < kIdColumns.size(); ++i)
    pra.SetItemId(kIdColumns[i].type,
                  LoadItem(pra, dm, kIdColumns[i].type, ids[i], set, missing));
  FillItemNames(pra, name);
  return true;
}

namespace {
// The project query on the row, opened when it was not; false when the row
// is not there.
bool LocateProject(DataModule& dm, std::int32_t praId) {
  ItemQuery& q = dm.PraQuery();
  if (praId == 0 || !q.Db() || !q.Db()->IsOpen()) return false;
  if (!q.Active()) q.Open();
  return q.Locate("id", FieldValue(static_cast<std::int64_t>(praId)));
}
}  // namespace

namespace {
// The selection written into the row the project query stands on.
void WriteSelection(const Project& pra, ItemQuery& q) {
  q.Edit();
  try {
    for (const IdColumn& c : kIdColumns) {
      const std::int32_t id = pra.ItemId(c.type);
      if (id != 0 && q.HasField(c.column)) q.SetField(c.column, FieldValue(static_cast<std::int64_t>(id)));
    }
    q.Post();
  } catch (...) {
    q.Cancel();
    throw;
  }
}
}  // namespace

SaveResult SaveProjectSelection(Project& pra, DataModule& dm) {
  ItemQuery& q = dm.PraQuery();
  if (!LocateProject(dm, pra.ItemId(TopicType::None))) return SaveResult::NoRow;
  // A database opened for reading only is written once its file allows it.
  if (q.Db() && !dm.OpenForWriting(*q.Db())) return SaveResult::NotWritable;
  if (IsReadOnly(q)) return SaveResult::ReadOnly;
  WriteSelection(pra, q);
  FillItemNames(pra, q.Field("name").AsString());
  return SaveResult::Saved;
}

bool CopySelectionToProject(const Project& pra, DataModule& dm, std::int32_t praId) {
  ItemQuery& q = dm.PraQuery();
  if (!LocateProject(dm, praId) || IsReadOnly(q)) return false;
  WriteSelection(pra, q);
  return true;
}

bool SetDefaultSelection(DataModule& dm, std::int32_t praId) {
  ItemQuery& q = dm.PraQuery();
  if (!LocateProject(dm, praId) || IsReadOnly(q)) return false;
  std::vector<std::pair<const char*, std::int32_t>> ids;
  for (const IdColumn& c : kIdColumns) {
    if (!q.HasField(c.column) || !q.IsNull(c.column)) continue;
    std::int32_t id = c.fallback;
    if (!IsItem(c.type)) {
      ItemQuery* items = dm.SecondSetQuery(c.type);
      if (!items) continue;
      items->Requery();
      if (!items->Locate("id", FieldValue(static_cast<std::int64_t>(1)))) continue;
      id = 1;
    }
    ids.emplace_back(c.column, id);
  }
  if (ids.empty()) return true;
  q.Edit();
  try {
    for (const auto& [column, id] : ids) q.SetField(column, FieldValue(static_cast<std::int64_t>(id)));
    q.Post();
  } catch (...) {
    q.Cancel();
    throw;
  }
  return true;
}

}  // namespace wb
