/*
 * Turns a workbook sheet or the monitoring query into a BatchSource of named columns and rows of
 * field values, validates it, and makes one project per row. ReadBatchSheet uses sheet row 0 for
 * the column names and keeps only the columns and rows that hold a non-blank cell. ReadBatchQuery
 * copies every record and restores the query's position. ValidateBatchSource first checks for the
 * required columns; when the manager is ready, it then checks each row against the variable list
 * and returns headed problem lines. CopyBatchRow reads a row into a BatchCase, which
 * MakeBatchProject combines with the chosen scenarios; AddChainNotes explains missing aquatic and
 * surface-water results.
 */
#include "workbench/ui/batch/batch_source.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/number_text.h"
#include "workbench/domain/project.h"
#include "workbench/workbook/workbook_reader.h"

namespace wb::ui {

namespace {

// Strips leading and trailing characters that isspace accepts, so "  a b " gives "a b" and a blank
// text gives an empty string.
std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Compares byte by byte with tolower after the lengths match, so "Crop" equals "CROP" but not
// "Crop ".
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The whole text as one finite number.
std::optional<double> ParseNumber(const std::string& text) {
  // The whole trimmed text must be consumed, so "12abc" and "" give nothing; from_chars does not
  // accept a leading '+', so it is skipped by hand: " +2.5 " gives 2.5.
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  double v = 0;
  const char* first = t.data();
  if (*first == '+') ++first;
  const auto r = std::from_chars(first, t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

const FieldValue kNull;

// A value taken to the nearest integer, halves to the even one.
double Nearest(double v) { return std::nearbyint(v); }

// The id a value stands for; empty when it is no id of a table row.
std::optional<std::int32_t> IdOf(double v) {
  // Rounds first, then rejects values outside the int32 range: 7.4 gives 7 and 3e9 gives nothing.
  const double r = Nearest(v);
  if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(r);
}

// The problem of a cell that holds a text where a number belongs; the case
// then goes without the value.
std::string NotANumber(const BatchSource& src, int row, std::string_view column) {
  return "not a number (\"" + src.Text(row, column) + "\")";
}

// The heading of a row's problems: the sheet's row and the record number,
// or the record number of a monitoring query.
std::string RowHeading(const BatchSource& src, int r) {
  // The record number is the index plus one; a spreadsheet row also names its sheet row, so index
  // 0 read from sheet row 2 gives "Row 2 (record 1):".
  const std::string record = std::to_string(r + 1);
  if (src.type == BatchSourceType::Monitoring) return "Record " + record + ":";
  return "Row " + std::to_string(src.sheetRows[static_cast<std::size_t>(r)]) + " (record " + record + "):";
}

std::string RangeBound(double v) {
  // Infinite bounds of a range are shown as "-oo" or "+oo".
  if (std::isinf(v)) return v < 0 ? "-oo" : "+oo";
  return FormatFloatGeneral(v, 15, 0);
}

}  // namespace

// Returns the leftmost column whose name matches, ignoring ASCII case, so a duplicate heading
// never wins; -1 when no column matches.
int BatchSource::Column(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (SameText(columns[i], name)) return static_cast<int>(i);
  return -1;
}

const FieldValue& BatchSource::Value(int row, std::string_view column) const {
  const int c = Column(column);
  // An unknown column, a row index out of range and a row shorter than the column list all give
  // the shared kNull.
  if (c < 0 || row < 0 || row >= RowCount()) return kNull;
  const auto& r = rows[static_cast<std::size_t>(row)];
  return static_cast<std::size_t>(c) < r.size() ? r[static_cast<std::size_t>(c)] : kNull;
}

std::optional<double> BatchSource::Number(int row, std::string_view column) const {
  const FieldValue& v = Value(row, column);
  if (v.IsNull()) return std::nullopt;
  // A text cell must be one whole number, so "3 kg" gives nothing; a non-finite stored number also
  // gives nothing.
  if (v.IsText()) return ParseNumber(v.AsString());
  const double d = v.AsDouble();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::string BatchSource::Text(int row, std::string_view column) const { return Trim(Value(row, column).AsString()); }

BatchSource ReadBatchSheet(const std::filesystem::path& file) {
  const WorkbookData book = ReadWorkbook(file);
  const WorkbookSheetData* sheet = book.Find(kBatchSheetName);
  // A read failure in ReadWorkbook is not caught here and reaches the caller as it is.
  if (!sheet)
    throw WorkbookError("The workbook \"" + file.string() + "\" has no sheet \"" + kBatchSheetName + "\".");
  BatchSource s;
  s.type = BatchSourceType::Spreadsheet;
  // Only the sheet's columns that hold a value become columns of the source,
  // so that its size follows the cells it holds (a note far to the right
  // adds one column, not the thousands of empty ones before it).
  std::map<int, std::size_t> columnOf;
  auto holdsValue = [](const WorkbookCellData& cell) { return !Trim(cell.text).empty(); };
  for (const auto& [pos, cell] : sheet->cells)
    if (holdsValue(cell)) columnOf.emplace(pos.second, 0);
  // The map runs in ascending sheet column order, so the source's columns keep left-to-right
  // order; an unnamed column at index 4 becomes "F5".
  for (auto& [c, index] : columnOf) {
    index = s.columns.size();
    std::string name = Trim(sheet->Text(0, c));
    if (name.empty()) {
      name = std::to_string(c + 1);
      name.insert(0, 1, 'F');
    }
    s.columns.push_back(name);
  }
  // The rows that hold a cell, in order (the cells come sorted by row).
  int current = -1;
  for (const auto& [pos, cell] : sheet->cells) {
    // The heading row and blank cells are skipped, so a row whose cells are all blank produces no
    // record.
    if (pos.first == 0 || !holdsValue(cell)) continue;
    if (pos.first != current) {
      current = pos.first;
      s.rows.emplace_back(s.columns.size());
      // One-based sheet row, kept for the row headings of the warnings.
      s.sheetRows.push_back(current + 1);
    }
    FieldValue v;
    // A number cell whose text does not parse stays null; text is stored untrimmed, and Text trims
    // it when read.
    if (cell.is_number) {
      if (auto d = ParseNumber(cell.text)) v = FieldValue(*d);
    } else if (!Trim(cell.text).empty()) {
      v = FieldValue(cell.text);
    }
    s.rows.back()[columnOf.at(pos.second)] = v;
  }
  return s;
}

BatchSource ReadBatchQuery(ItemQuery& q) {
  BatchSource s;
  s.type = BatchSourceType::Monitoring;
  // The query is opened when needed; its current record is restored afterwards only when it had
  // one (RecNo not negative).
  if (!q.Active()) q.Open();
  s.columns = q.Columns();
  const int keep = q.RecNo();
  for (int r = 0; r < q.RecordCount(); ++r) {
    q.MoveTo(r);
    std::vector<FieldValue> row;
    for (const std::string& c : s.columns) row.push_back(q.Field(c));
    s.rows.push_back(std::move(row));
    s.sheetRows.push_back(r + 1);
  }
  if (keep >= 0) q.MoveTo(keep);
  return s;
}

// The monitoring query calls the rate M and the interval DT; a sheet calls them AR and I.
const char* RateColumn(BatchSourceType type) { return type == BatchSourceType::Monitoring ? "M" : "AR"; }
const char* IntervalColumn(BatchSourceType type) { return type == BatchSourceType::Monitoring ? "DT" : "I"; }

bool CheckBatchValue(const Variable* variable, std::string& message, double value) {
  // Without a variable there is no range to check, so the value passes; on failure the message
  // names the variable's range.
  if (!variable) return true;
  if (variable->InRange(value)) return true;
  message = "value outside valid range: " + variable->RangeText(RangeBound);
  return false;
}

std::vector<std::string> ValidateBatchSource(const BatchSource& src, Manager& manager) {
  std::vector<std::string> problems;
  const bool sheet = src.type != BatchSourceType::Monitoring;
  std::vector<std::string> required = {"LOCATION", "FARM", "PLOT", "CROP", "pesticide_id",
                                       RateColumn(src.type), "N", IntervalColumn(src.type)};
  if (sheet) {
    required.emplace_back("DRIFT");
    required.emplace_back("DRIFTDITCH");
  }
  // When a column is missing, problems is no longer empty, so the per-row checks below are skipped
  // and only the missing columns are reported.
  for (const std::string& c : required)
    if (src.Column(c) < 0) problems.push_back("Field \"" + c + "\" missing in input file");

  if (problems.empty() && manager.Ready()) {
    VariableList& list = manager.GetService()->Variables();
    const Variable* vAR = list.FindByName("AR");
    const Variable* vN = list.FindByName("N");
    const Variable* vI = list.FindByName("I");
    const Variable* vDrift = list.FindByName("DRIFT");
    const Variable* vDriftDitch = list.FindByName("DRIFTDITCH");
    // Each pesticide is looked up once: its name, or none when it is not there.
    Project scratch(list, manager.Services());
    std::map<std::int32_t, std::optional<std::string>> pesticides;
    ItemQuery& crops = manager.Dm().LookupCropQuery();
    // The crop query is opened only when its database is open; when the query stays inactive,
    // every crop is reported as not a crop of the database.
    if (!crops.Active() && crops.Db() && crops.Db()->IsOpen()) crops.Open();
    const bool hasName = src.Column("pesticide") >= 0;

    for (int r = 0; r < src.RowCount(); ++r) {
      std::vector<std::string> row;
      std::string msg;
      // Pesticide.
      if (const auto id = src.Number(r, "pesticide_id"); !id) {
        row.push_back(" - Pesticide id: missing or not an integer");
      } else if (Nearest(*id) == 0) {
        row.push_back(" - Pesticide id: zero");
      } else if (const auto pe = IdOf(*id); !pe) {
        row.push_back(" - Pesticide id: invalid (does not exist in AI database).");
      } else {
        auto it = pesticides.find(*pe);
        if (it == pesticides.end()) {
          std::optional<std::string> name;
          if (scratch.Pesticide().LoadById(*pe)) name = scratch.Pesticide().Name;
          it = pesticides.emplace(*pe, name).first;
        }
        if (!it->second) {
          row.push_back(" - Pesticide id: invalid (does not exist in AI database).");
        } else if (hasName && !SameText(Trim(*it->second), src.Text(r, "pesticide"))) {
          row.push_back(" - Pesticide name: Name as in input (\"" + src.Text(r, "pesticide") +
                        "\") does not match name as in AI db (\"" + Trim(*it->second) + "\").");
        }
      }
      // Crop: a case loads the crop of its name.
      const std::string crop = src.Text(r, "CROP");
      if (crop.empty())
        row.push_back(" - Crop: missing");
      else if (!crops.Active() || !crops.Locate("name", FieldValue(crop)))
        row.push_back(" - Crop: \"" + crop + "\" is not a crop of the MORVEL database");
      // Rate, number and interval.
      const auto ar = src.Number(r, RateColumn(src.type));
      // The message says M for both kinds of source, also where the sheet's column is AR.
      if (!ar)
        row.push_back(" - M: missing or not an integer");
      else if (!CheckBatchValue(vAR, msg, *ar))
        row.push_back(" - M: " + msg);
      const auto n = src.Number(r, "N");
      if (!n)
        row.push_back(" - N: missing or not an integer");
      else if (!CheckBatchValue(vN, msg, *n))
        row.push_back(" - N: " + msg);
      const auto interval = src.Number(r, IntervalColumn(src.type));
      // A missing interval counts as 0 and is range-checked as 0; only a cell that holds something
      // non-numeric is reported as not a number.
      const double i = interval.value_or(0.0);
      if (!interval && !src.Value(r, IntervalColumn(src.type)).IsNull())
        row.push_back(" - Dt: " + NotANumber(src, r, IntervalColumn(src.type)));
      else if (!CheckBatchValue(vI, msg, i))
        row.push_back(" - Dt: " + msg);
      // Both rules use rounded values: N = 3 with DT = 0.3 rounds the interval to 0 and is
      // reported, and N = 1.2 with DT = 5 counts as N = 1.
      if (n && Nearest(*n) == 1 && i > 0) row.push_back(" - N = 1: dT has to be zero!");
      if (n && *n > 1 && Nearest(i) == 0) row.push_back(" - N > 0: dT can not be zero!");
      // Drift values: a negative one is not given and keeps the scheme's value.
      if (sheet) {
        const std::pair<const char*, const Variable*> drifts[] = {{"DRIFT", vDrift}, {"DRIFTDITCH", vDriftDitch}};
        for (const auto& [column, var] : drifts) {
          const std::string prefix = std::string_view(column) == "DRIFT" ? " - Drift: " : " - DriftDitch: ";
          const auto d = src.Number(r, column);
          // A negative drift is neither range-checked nor reported.
          if (!d && !src.Value(r, column).IsNull())
            row.push_back(prefix + NotANumber(src, r, column));
          else if (d && *d >= 0 && !CheckBatchValue(var, msg, *d))
            row.push_back(prefix + msg);
        }
      }
      // A row without problems adds no heading.
      if (row.empty()) continue;
      problems.push_back(RowHeading(src, r));
      problems.insert(problems.end(), row.begin(), row.end());
    }
  }
  // The three heading lines are added only when something was found, so an empty result means the
  // source passed every check.
  if (!problems.empty()) {
    problems.insert(problems.begin(),
                    {"* THE FOLLOWING PROBLEMS WERE FOUND IN THE APPLICATION SCENARIO BATCH FILE *",
                     " The data can still be used but might lead to unreliable results", std::string(76, '-')});
  }
  return problems;
}

BatchCase CopyBatchRow(const BatchSource& s, int r) {
  BatchCase c;
  c.heading = RowHeading(s, r);
  c.location = s.Text(r, "LOCATION");
  c.farm = s.Text(r, "FARM");
  c.plot = s.Text(r, "PLOT");
  c.crop = s.Text(r, "CROP");
  c.pesticide = s.Text(r, "pesticide");
  // pe_id stays empty when the number does not fit an int32.
  if (const auto id = s.Number(r, "pesticide_id")) c.pe_id = IdOf(*id);
  c.M = s.Number(r, RateColumn(s.type));
  c.N = s.Number(r, "N");
  c.DT = s.Number(r, IntervalColumn(s.type));
  if (s.type == BatchSourceType::Spreadsheet) {
    // A missing or negative drift leaves the field empty, so MakeBatchProject does not set it.
    if (const auto d = s.Number(r, "DRIFT"); d && *d >= 0) c.DRIFT = d;
    if (const auto d = s.Number(r, "DRIFTDITCH"); d && *d >= 0) c.DRIFTDITCH = d;
  }
  return c;
}

std::unique_ptr<Project> MakeBatchProject(Manager& manager, const BatchCase& c, const BatchSelection& sel,
                                          std::vector<std::string>* notes) {
  // Each case gets a new project of its own, built from the manager's variable list.
  auto p = std::make_unique<Project>(manager.GetService()->Variables(), manager.Services());
  auto name = [&p](TopicType t) -> std::string& {
    return p->ItemNames[static_cast<std::size_t>(Project::ItemNameIndex(t))];
  };
  auto selected = [&sel](TopicType t) { return sel.ids[static_cast<std::size_t>(ToInt(t))]; };

  // A missing id is loaded as 0; the pesticide's name is set only when LoadById succeeds,
  // otherwise it is empty.
  const auto pe = static_cast<std::int32_t>(c.pe_id.value_or(0));
  const bool peFound = p->Pesticide().LoadById(pe);
  p->SetItemId(TopicType::PE, pe);
  name(TopicType::PE) = peFound ? p->Pesticide().Name : std::string();

  // The application and each assessment's scenario come from the batch selection; a topic without
  // a selected id gets id 0 and loads nothing.
  const auto ap = selected(TopicType::AP);
  if (ap) p->Application().LoadById(*ap);
  p->SetItemId(TopicType::AP, ap.value_or(0));
  for (const auto& a : p->Assessments()) {
    const TopicType g = a->Type();
    const auto id = selected(g);
    if (id) a->Scenario().LoadById(*id);
    p->SetItemId(g, id.value_or(0));
    name(g) = sel.names[static_cast<std::size_t>(ToInt(g))];
  }

  Topic& application = p->Application();
  const std::pair<const char*, const std::optional<double>*> values[] = {
      {"AR", &c.M}, {"N", &c.N}, {"I", &c.DT}, {"DRIFT", &c.DRIFT}, {"DRIFTDITCH", &c.DRIFTDITCH}};
  // Only the values the case holds overwrite those the loaded application scenario set, in the
  // order AR, N, I, DRIFT, DRIFTDITCH.
  for (const auto& [variable, value] : values)
    if (*value) application.SetValue(variable, **value);

  name(TopicType::None) = kBatchProjectName;
  name(TopicType::AP) = kBatchProjectName;

  // The crop of the case's name, with the goals its scope admits.
  ItemQuery& crops = manager.Dm().LookupCropQuery();
  if (!crops.Active() && crops.Db() && crops.Db()->IsOpen()) crops.Open();
  if (!c.crop.empty() && crops.Active() && crops.Locate("name", FieldValue(c.crop))) {
    p->Crop().LoadFromDataset(crops);
    p->SetItemId(TopicType::CR, p->Crop().ItemID);
    // A note is added only when a notes vector is given and ApplyCrop returns false.
    if (!manager.ApplyCrop(*p) && notes) notes->push_back(std::string(" - ") + kInvalidCropMethod);
  }
  name(TopicType::CR) = c.crop;
  p->Plot = c.plot;
  p->Farm = c.farm;
  p->Location = c.location;
  return p;
}

void AddChainNotes(Project& p, std::vector<std::string>& notes) {
  // When any chain result is present, no note is written.
  if (!p.PRZMDRESKAcalcResults.empty()) return;
  std::string goals;
  for (TopicType g : {TopicType::AQ, TopicType::SW}) {
    // A goal that was calculated but found no chain results.
    if (!p.Services().switches.IsOn(g) || !p.InScope(AssessmentType2Abbrev(g)) || p.GetInputData(g).State == 0)
      continue;
    // Goals are joined with ", ", so when both goals qualify the note names both labels.
    goals += (goals.empty() ? "" : ", ") + AssessmentType2Label(g);
  }
  if (!goals.empty())
    notes.push_back(" - " + goals +
                    ": no results; these goals need a chain run for the case's inputs (Calculate on Home).");
}

}  // namespace wb::ui
