/*
 * Reads an .xlsx workbook into WorkbookData. Archive opens the zip read-only and hands out parts
 * by name, and every failure is thrown as a WorkbookError naming the file and the part.
 * ReadWorkbook first maps relationship ids to part names, then lists the sheets of xl/workbook.xml
 * in order, then reads the styles and shared strings once and fills each sheet with ReadSheet.
 * ReadSheet resolves each cell's shared-string and style indices against those two tables. Styles
 * and shared strings are optional parts, but a sheet cell that names a shared text the table lacks
 * fails the read.
 */
#include "workbench/workbook/workbook_reader.h"

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <memory>

#include "workbench/base/c_numbers.h"

namespace wb::ui {

namespace {

// A part larger than this is not read (a damaged or hostile archive).
constexpr zip_uint64_t kMaxPartSize = 512ull * 1024 * 1024;

// zip_discard closes the archive without writing anything back into the file.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

class Archive {
 public:
  // zip_open reports failure only through the code, which is turned into libzip's message text so
  // that the error names both the file and the cause.
  explicit Archive(const std::filesystem::path& file) : file_(file) {
    int code = 0;
    zip_.reset(zip_open(file.c_str(), ZIP_RDONLY, &code));
    if (!zip_) {
      zip_error_t err;
      zip_error_init_with_code(&err, code);
      std::string why = zip_error_strerror(&err);
      zip_error_fini(&err);
      throw WorkbookError("Cannot read the workbook \"" + file.string() +
                          "\": it is not an .xlsx workbook (" + why + ").");
    }
  }

  // The part's bytes; false when the archive has no such part.
  bool Read(const std::string& name, QByteArray& out) const {
    // A negative index means no such part; Read then returns false and the caller decides whether
    // that matters (Need fails, the optional parts are skipped).
    zip_int64_t index = zip_name_locate(zip_.get(), name.c_str(), 0);
    if (index < 0) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size must be known and no more than kMaxPartSize before the buffer is sized from it, so
    // a damaged entry cannot ask for a huge allocation.
    if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartSize)
      Fail(name, "its size cannot be read or is too large");
    zip_file_t* f = zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(index), 0);
    if (!f) Fail(name, zip_strerror(zip_.get()));
    out.resize(static_cast<qsizetype>(st.size));
    // A zero-size part skips the read and yields an empty buffer; a failed or short read is only
    // reported after the entry is closed.
    zip_int64_t got = st.size ? zip_fread(f, out.data(), st.size) : 0;
    zip_fclose(f);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) Fail(name, "it cannot be unpacked");
    return true;
  }

  QByteArray Need(const std::string& name) const {
    QByteArray b;
    if (!Read(name, b)) Fail(name, "the part is missing");
    return b;
  }

  // Every read failure ends here; being noreturn, it lets callers carry on after a failed check as
  // if the check had passed.
  [[noreturn]] void Fail(const std::string& part, const std::string& why) const {
    throw WorkbookError("Cannot read the workbook \"" + file_.string() + "\", part \"" + part +
                        "\": " + why + ".");
  }

 private:
  std::filesystem::path file_;
  std::unique_ptr<zip_t, ZipCloser> zip_;
};

// A missing attribute gives an empty string, which callers treat as not given (ToInt falls back,
// IsOn counts it as on).
std::string Attr(const QXmlStreamReader& x, const char* name) {
  return x.attributes().value(QLatin1String(name)).toString().toStdString();
}

// An attribute by its local name, whatever its namespace prefix (r:id).
std::string AttrLocal(const QXmlStreamReader& x, const char* local) {
  // The first attribute whose local name matches wins, so a sheet's r:id is found whatever prefix
  // the workbook binds to that namespace.
  for (const auto& a : x.attributes())
    if (a.name() == QLatin1String(local)) return a.value().toString().toStdString();
  return {};
}

// QXmlStreamReader stops at its first error and then reports atEnd, so the read loops end there
// and this check turns the error into a WorkbookError with its line.
void CheckXml(const QXmlStreamReader& x, const Archive& a, const std::string& part) {
  if (x.hasError())
    a.Fail(part, "the XML is not well formed at line " + std::to_string(x.lineNumber()) + " (" +
                     x.errorString().toStdString() + ")");
}

// std::stoi throws on a text with no leading number or on one out of range, and both give the
// fallback; a text such as "12ab" still gives 12.
int ToInt(const std::string& s, int fallback) {
  if (s.empty()) return fallback;
  try {
    return std::stoi(s);
  } catch (...) {
    return fallback;
  }
}

// An on/off element with no val attribute counts as on (<b/> is bold); "0" or "false" turn it off.
bool IsOn(const QXmlStreamReader& x) {
  const std::string v = Attr(x, "val");
  return v.empty() || v == "1" || v == "true";
}

std::optional<std::uint32_t> Rgb(const QXmlStreamReader& x) {
  const std::string v = Attr(x, "rgb");
  if (v.size() != 8 && v.size() != 6) return std::nullopt;
  try {
    // The mask keeps the low 24 bits, so an eight-digit "FF112233" gives 0x112233 and its leading
    // byte is dropped.
    return static_cast<std::uint32_t>(std::stoul(v, nullptr, 16) & 0xFFFFFFu);
  } catch (...) {
    return std::nullopt;
  }
}

// Both vectors are indexed by the xf index that a cell's s attribute carries.
struct Styles {
  std::vector<CellStyle> xfs;  // cellXfs in order; index 0 is the plain style
  std::vector<bool> dates;     // per cellXfs entry: a date number format
  bool IsDate(int index) const {
    return index >= 0 && index < static_cast<int>(dates.size()) && dates[static_cast<std::size_t>(index)];
  }
  std::optional<CellStyle> Of(int index) const {
    // Index 0 and unknown indices give no style, so a cell in the default style stores none and
    // StyleAt falls through to its row and column.
    if (index <= 0 || index >= static_cast<int>(xfs.size())) return std::nullopt;
    return xfs[static_cast<std::size_t>(index)];
  }
};

// A workbook with no styles part gives empty Styles, so no cell gets a style or a date flag.
Styles ReadStyles(const Archive& a) {
  Styles styles;
  QByteArray bytes;
  if (!a.Read("xl/styles.xml", bytes)) return styles;
  struct Font {
    bool bold = false, italic = false;
    std::optional<std::uint32_t> color;
  };
  std::vector<Font> fonts;
  std::vector<std::optional<std::uint32_t>> fills;
  // The workbook's own number formats that show a date: a code with a day,
  // month or year outside quotes and brackets (the built-in ones are 14 to
  // 22 and 45 to 47).
  std::map<int, bool> dateFormats;
  // Quotes toggle and brackets nest, so a y or d inside quoted text or a [..] section does not
  // count: "dd/mm/yyyy" is a date, "[Red]0.00" and "mm:ss" are not.
  const auto isDateCode = [](const std::string& code) {
    bool quoted = false;
    int bracket = 0;
    for (char ch : code) {
      if (ch == '"') quoted = !quoted;
      else if (!quoted && ch == '[') ++bracket;
      else if (!quoted && ch == ']' && bracket > 0) --bracket;
      else if (!quoted && bracket == 0 && (ch == 'y' || ch == 'Y' || ch == 'd' || ch == 'D')) return true;
    }
    return false;
  };
  QXmlStreamReader x(bytes);
  // Fonts, fills and xf elements are attributed by the enclosing container; cellStyleXfs is
  // tracked as its own section so that its xf elements are not taken as cell formats.
  std::string section;
  // Set by the latest patternFill; an fgColor becomes the fill only while this is true, so the
  // colour of a non-solid pattern is not used.
  bool solid = false;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement()) {
      const auto n = x.name();
      if (n == QLatin1String("fonts") || n == QLatin1String("fills") ||
          n == QLatin1String("cellXfs") || n == QLatin1String("cellStyleXfs"))
        section = n.toString().toStdString();
      else if (section == "fonts" && n == QLatin1String("font"))
        fonts.emplace_back();
      else if (section == "fonts" && !fonts.empty() && n == QLatin1String("b"))
        fonts.back().bold = IsOn(x);
      else if (section == "fonts" && !fonts.empty() && n == QLatin1String("i"))
        fonts.back().italic = IsOn(x);
      else if (section == "fonts" && !fonts.empty() && n == QLatin1String("color"))
        fonts.back().color = Rgb(x);
      else if (section == "fills" && n == QLatin1String("fill"))
        fills.emplace_back();
      else if (section == "fills" && n == QLatin1String("patternFill"))
        solid = Attr(x, "patternType") == "solid";
      else if (section == "fills" && !fills.empty() && solid && n == QLatin1String("fgColor"))
        fills.back() = Rgb(x);
      else if (n == QLatin1String("numFmt"))
        dateFormats[ToInt(Attr(x, "numFmtId"), -1)] = isDateCode(Attr(x, "formatCode"));
      else if (section == "cellXfs" && n == QLatin1String("xf")) {
        // A workbook format of the same id takes precedence over the built-in ranges: id 14 alone
        // is a date, but a numFmt with id 164 and code "0.0%" is not. Only numFmt elements read
        // before this xf are known here.
        const int id = ToInt(Attr(x, "numFmtId"), 0);
        const auto own = dateFormats.find(id);
        styles.dates.push_back(own != dateFormats.end() ? own->second
                                                        : (id >= 14 && id <= 22) || (id >= 45 && id <= 47));
        CellStyle s;
        const int font = ToInt(Attr(x, "fontId"), 0);
        const int fill = ToInt(Attr(x, "fillId"), 0);
        // Font and fill ids outside the lists read so far leave the plain defaults instead of
        // failing.
        if (font >= 0 && font < static_cast<int>(fonts.size())) {
          const Font& f = fonts[static_cast<std::size_t>(font)];
          s.bold = f.bold;
          s.italic = f.italic;
          s.font_color = f.color;
        }
        if (fill >= 0 && fill < static_cast<int>(fills.size())) s.fill = fills[static_cast<std::size_t>(fill)];
        // One entry is pushed to each vector for every cellXfs xf, which keeps xfs and dates
        // aligned by index.
        styles.xfs.push_back(s);
      }
    } else if (x.isEndElement()) {
      const auto n = x.name();
      // Leaving a container clears the section, so that the font, fill and xf elements outside it
      // are not attributed to it.
      if (n == QLatin1String("fonts") || n == QLatin1String("fills") ||
          n == QLatin1String("cellXfs") || n == QLatin1String("cellStyleXfs"))
        section.clear();
    }
  }
  CheckXml(x, a, "xl/styles.xml");
  return styles;
}

// Each si starts a new entry, and its text is every t inside it joined together (rich-text runs
// "ab" and "c" give "abc"); t elements inside rPh, the phonetic runs, are skipped, with the
// counter allowing for nesting.
std::vector<std::string> ReadSharedStrings(const Archive& a) {
  std::vector<std::string> out;
  QByteArray bytes;
  if (!a.Read("xl/sharedStrings.xml", bytes)) return out;
  QXmlStreamReader x(bytes);
  int phonetic = 0;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement()) {
      if (x.name() == QLatin1String("si")) out.emplace_back();
      else if (x.name() == QLatin1String("rPh")) ++phonetic;
      else if (x.name() == QLatin1String("t") && !out.empty() && phonetic == 0)
        out.back() += x.readElementText().toStdString();
    } else if (x.isEndElement() && x.name() == QLatin1String("rPh")) {
      --phonetic;
    }
  }
  CheckXml(x, a, "xl/sharedStrings.xml");
  return out;
}

void ReadSheet(const Archive& a, const std::string& part, const Styles& styles,
               const std::vector<std::string>& shared, WorkbookSheetData& sheet) {
  const QByteArray bytes = a.Need(part);
  QXmlStreamReader x(bytes);
  // row and col hold the last position read, so elements without a reference continue from it.
  int row = -1, col = -1;
  std::string type;
  WorkbookCellData cell;
  bool in_cell = false;
  bool dateStyle = false;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement()) {
      const auto n = x.name();
      if (n == QLatin1String("col")) {
        // min and max are 1-based; a range with no usable style, reversed, or reaching past
        // kMaxWorkbookColumn is ignored as a whole.
        const int first = ToInt(Attr(x, "min"), 0) - 1;
        const int last = ToInt(Attr(x, "max"), 0) - 1;
        auto style = styles.Of(ToInt(Attr(x, "style"), 0));
        if (style && first >= 0 && last >= first && last <= kMaxWorkbookColumn)
          for (int c = first; c <= last; ++c) sheet.column_styles[c] = *style;
      } else if (n == QLatin1String("row")) {
        // Without r the row follows the previous one: starting from -1 the fallback is 1, giving
        // row 0, then row 1, and so on.
        row = ToInt(Attr(x, "r"), row + 2) - 1;
        col = -1;
        if (row < 0 || row > kMaxWorkbookRow) a.Fail(part, "a row number is out of range");
        const std::string custom = Attr(x, "customFormat");
        // A row's s attribute counts only when customFormat is set.
        if (custom == "1" || custom == "true")
          if (auto style = styles.Of(ToInt(Attr(x, "s"), 0))) sheet.row_styles[row] = *style;
      } else if (n == QLatin1String("c")) {
        const std::string ref = Attr(x, "r");
        // A cell without r is taken as the next column of the current row.
        int r = row, c = col + 1;
        if (!ref.empty() && !ParseCellReference(ref, r, c))
          a.Fail(part, "\"" + ref + "\" is not a cell reference");
        // A cell before any row element and without a reference would be left at row -1.
        if (r < 0) a.Fail(part, "a cell lies outside every row");
        row = r;
        col = c;
        type = Attr(x, "t");
        cell = WorkbookCellData{};
        cell.style = styles.Of(ToInt(Attr(x, "s"), 0));
        dateStyle = styles.IsDate(ToInt(Attr(x, "s"), 0));
        in_cell = true;
      } else if (in_cell && n == QLatin1String("v")) {
        const std::string v = x.readElementText().toStdString();
        // s indexes the shared texts, b is a boolean, str, e and inlineStr hold their text, and
        // anything else (n or no type) is a number.
        if (type == "s") {
          const int i = ToInt(v, -1);
          if (i < 0 || i >= static_cast<int>(shared.size()))
            a.Fail(part, "the cell in row " + std::to_string(row + 1) + ", column " +
                             std::to_string(col + 1) + " names a missing text");
          cell.text = shared[static_cast<std::size_t>(i)];
        } else if (type == "b") {
          // Any value other than "1" reads as FALSE.
          cell.text = v == "1" ? "TRUE" : "FALSE";
        } else if (type == "str" || type == "e" || type == "inlineStr") {
          cell.text = v;
        } else {
          cell.text = v;
          cell.is_number = true;
          // The date flag comes only from the cell's number format; the text stays the serial
          // number.
          cell.is_date = dateStyle;
        }
      } else if (in_cell && n == QLatin1String("t") && type == "inlineStr") {
        cell.text += x.readElementText().toStdString();
      }
    } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
      in_cell = false;
      // A cell with neither text nor a style of its own is not stored, so it does not count
      // towards RowCount or ColumnCount; a later cell at the same position replaces an earlier
      // one.
      if (!cell.text.empty() || cell.style) sheet.cells[{row, col}] = cell;
    }
  }
  CheckXml(x, a, part);
}

}  // namespace

// Letters are read as base 26 with A=1: "AB" gives 1*26+2 = 28, so column 27. The bounds are
// checked inside both loops, so a long reference fails before it can overflow.
bool ParseCellReference(const std::string& ref, int& row, int& col) {
  std::size_t i = 0;
  long c = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
    c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    if (c > kMaxWorkbookColumn + 1) return false;
    ++i;
  }
  // At least one letter and one digit are needed, so "B" and "12" fail, as does "12B".
  if (i == 0 || i == ref.size()) return false;
  long r = 0;
  for (std::size_t j = i; j < ref.size(); ++j) {
    if (!std::isdigit(static_cast<unsigned char>(ref[j]))) return false;
    r = r * 10 + (ref[j] - '0');
    if (r > kMaxWorkbookRow + 1) return false;
  }
  // Row 0 ("A0") is no reference; leading zeros pass, so "A01" gives row 0.
  if (r == 0) return false;
  row = static_cast<int>(r - 1);
  col = static_cast<int>(c - 1);
  return true;
}

const WorkbookCellData* WorkbookSheetData::Cell(int row, int col) const {
  auto it = cells.find({row, col});
  return it == cells.end() ? nullptr : &it->second;
}

std::string WorkbookSheetData::Text(int row, int col) const {
  const auto* c = Cell(row, col);
  return c ? c->text : std::string();
}

// A cell's own style comes before its row's, and a row's before its column's.
CellStyle WorkbookSheetData::StyleAt(int row, int col) const {
  if (const auto* c = Cell(row, col); c && c->style) return *c->style;
  if (auto it = row_styles.find(row); it != row_styles.end()) return it->second;
  if (auto it = column_styles.find(col); it != column_styles.end()) return it->second;
  return {};
}

// Scans every stored cell, so the cost grows with the number of cells; ColumnCount does the same.
int WorkbookSheetData::RowCount() const {
  int n = 0;
  for (const auto& [pos, c] : cells) n = std::max(n, pos.first + 1);
  return n;
}

int WorkbookSheetData::ColumnCount() const {
  int n = 0;
  for (const auto& [pos, c] : cells) n = std::max(n, pos.second + 1);
  return n;
}

std::vector<std::string> WorkbookData::SheetNames() const {
  std::vector<std::string> names;
  for (const auto& s : sheets) names.push_back(s.name);
  return names;
}

// The comparison is made on QString with Qt::CaseInsensitive, so "data" finds a sheet named
// "DATA".
const WorkbookSheetData* WorkbookData::Find(const std::string& name) const {
  const QString wanted = QString::fromStdString(name);
  for (const auto& s : sheets)
    if (QString::fromStdString(s.name).compare(wanted, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

WorkbookData ReadWorkbook(const std::filesystem::path& file) {
  // Numbers of a workbook are in the C convention whatever the locale.
  const CNumbersScope cNumbers;
  Archive a(file);

  // Relationship id -> part name.
  std::map<std::string, std::string> targets;
  {
    const std::string part = "xl/_rels/workbook.xml.rels";
    QXmlStreamReader x(a.Need(part));
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == QLatin1String("Relationship")) {
        std::string target = Attr(x, "Target");
        // An absolute target "/xl/worksheets/sheet1.xml" loses its slash; a relative one
        // "worksheets/sheet1.xml" is taken from xl/ and becomes "xl/worksheets/sheet1.xml".
        if (!target.empty() && target.front() == '/') target.erase(0, 1);
        else target = "xl/" + target;
        // When an Id appears twice, the later target wins.
        targets[Attr(x, "Id")] = target;
      }
    }
    CheckXml(x, a, part);
  }

  WorkbookData book;
  std::vector<std::string> parts;
  {
    const std::string part = "xl/workbook.xml";
    QXmlStreamReader x(a.Need(part));
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
        WorkbookSheetData s;
        s.name = Attr(x, "name");
        auto it = targets.find(AttrLocal(x, "id"));
        if (it == targets.end()) a.Fail(part, "the sheet \"" + s.name + "\" has no part");
        // parts stays parallel to book.sheets, so sheet i is read from parts[i] below.
        parts.push_back(it->second);
        book.sheets.push_back(std::move(s));
      }
    }
    CheckXml(x, a, part);
  }

  // Styles and shared strings are read once and used by every sheet.
  const Styles styles = ReadStyles(a);
  const std::vector<std::string> shared = ReadSharedStrings(a);
  for (std::size_t i = 0; i < book.sheets.size(); ++i)
    ReadSheet(a, parts[i], styles, shared, book.sheets[i]);
  return book;
}

}  // namespace wb::ui
