#include "workbench/workbook/workbook_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <system_error>

#include "workbench/base/c_numbers.h"
#include "workbench/workbook/workbook_reader.h"

namespace wb::ui {

namespace {

// Characters of a UTF-8 text (bytes that do not continue a sequence).
std::size_t CharCount(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0u) != 0x80u) ++n;
  return n;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string NumberText(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Width (in characters) that shows a text: its longest line.
double TextWidth(const std::string& text) {
  std::size_t longest = 0, start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    longest = std::max(longest, CharCount(text.substr(start, end - start)));
    start = end + 1;
  }
  return static_cast<double>(longest);
}

lxw_color_t LxwColor(std::uint32_t rgb) {
  // libxlsxwriter reads 0 as "no colour"; black has a value of its own.
  return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : static_cast<lxw_color_t>(rgb);
}

std::string Quoted(const std::filesystem::path& p) { return "\"" + p.string() + "\""; }

// The system's reason for a refused write, in words; a full disk in the
// window's own words whatever the system's language.
std::string ErrnoText(int error) {
  if (error == ENOSPC) return "the disk is full (no space left on device)";
  return std::error_code(error, std::generic_category()).message();
}

// True when the disk of the folder has no byte left for us.
bool DiskFull(const std::filesystem::path& folder) {
  struct statvfs st {};
  const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
  return ::statvfs(where.c_str(), &st) == 0 && st.f_bavail == 0;
}

// The largest file this process may write (its file-size limit); none
// when there is no limit.
std::optional<std::uintmax_t> FileSizeLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uintmax_t>(limit.rlim_cur);
}

// True when a file of `bytes` reached the process's file-size limit: what
// should have followed was refused.
bool AtFileSizeLimit(std::uintmax_t bytes) {
  const auto limit = FileSizeLimit();
  return limit && bytes >= *limit;
}

// A file that would grow past the process's file-size limit raises SIGXFSZ,
// whose default ends the process (the window would vanish, our new file left
// beside the target). While a workbook is written the signal is held for
// this thread, so that the write is refused with EFBIG and said as "File too
// large"; what our writes raised is taken before the signal is let through
// again. A thread that holds the signal itself keeps it held, and pending.
class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld() {
    sigemptyset(&signal_);
    sigaddset(&signal_, SIGXFSZ);
    sigset_t before;
    held_ = ::pthread_sigmask(SIG_BLOCK, &signal_, &before) == 0 && sigismember(&before, SIGXFSZ) == 0;
  }
  ~FileSizeSignalHeld() {
    if (!held_) return;
    const struct timespec now {0, 0};
    while (::sigtimedwait(&signal_, nullptr, &now) == SIGXFSZ) {
    }
    ::pthread_sigmask(SIG_UNBLOCK, &signal_, nullptr);
  }
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

 private:
  sigset_t signal_{};
  bool held_ = false;
};

std::uintmax_t FileSize(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

// Why the library could not write the file: the system's reason in words
// where a write of the file was refused (a full disk above all), else the
// library's own text.
std::string SystemReason(lxw_error e, int error, const std::filesystem::path& file) {
  const bool fileWrite = e == LXW_ERROR_CREATING_XLSX_FILE || e == LXW_ERROR_CREATING_TMPFILE ||
                         e == LXW_ERROR_READING_TMPFILE || e == LXW_ERROR_ZIP_FILE_OPERATION ||
                         e == LXW_ERROR_ZIP_FILE_ADD || e == LXW_ERROR_ZIP_CLOSE;
  if (!fileWrite) return lxw_strerror(e);
  // The reason got lost on the way out of the library: a disk without a
  // free byte is the one that refuses writes, and a file as large as the
  // process may write could not grow.
  if (error == 0 && DiskFull(file.parent_path())) error = ENOSPC;
  if (error == 0 && AtFileSizeLimit(FileSize(file))) error = EFBIG;
  if (error != 0) return ErrnoText(error);
  return lxw_strerror(e);
}

// The system's reason why the folder's disk cannot take `bytes` more (a file
// of that size, never named, is tried there and given up); 0 when it can.
int RoomRefused(const std::filesystem::path& folder, std::uintmax_t bytes) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, unnamed at once.
    std::string pattern = (folder / ".room.XXXXXX").string();
    fd = ::mkstemp(pattern.data());
    if (fd < 0) return errno;
    ::unlink(pattern.c_str());
  }
  const int refused = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
  ::close(fd);
  return refused;
}

// Why a workbook the library reported as written came out damaged. The
// library does not see a refused write of its scratch files (the parts come
// out empty or cut short) and the system's reason seldom outlives it (the
// library clears errno before its next scratch file): where none was left
// behind, a part as large as the process may write a file was cut by that
// limit, and a disk that cannot take the workbook's parts now could not take
// them a moment ago either (the scratch files are gone, the packed file took
// their room). The trial of the room stays within the file-size limit, whose
// crossing would raise SIGXFSZ. `unpacked` is the size of the parts looked
// at, unpacked, `largest` that of the largest of them.
std::string DamageReason(int error, const std::filesystem::path& file, std::uintmax_t unpacked,
                         std::uintmax_t largest, const std::string& damage) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO) return ErrnoText(error);
  if (AtFileSizeLimit(largest) || AtFileSizeLimit(FileSize(file))) return ErrnoText(EFBIG);
  const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  std::uintmax_t room = unpacked + (64u << 10);
  if (const auto limit = FileSizeLimit()) room = std::min(room, *limit);
  const int refused = RoomRefused(folder, room);
  if (refused == ENOSPC || refused == EDQUOT) return ErrnoText(refused);
  return "the written file is damaged (" + damage + ")";
}

// The part a relationship of the relationships part `rels` points to: a
// target from the package's root ("/xl/styles.xml") or from the folder of
// the part the relationships belong to ("worksheets/sheet1.xml" of
// "xl/_rels/workbook.xml.rels", "../media/a.png" of a sheet's).
std::string RelationshipTarget(const std::string& rels, const std::string& target) {
  if (target.empty()) return {};
  std::filesystem::path path;
  if (target.front() == '/') {
    path = std::filesystem::path(target).relative_path();
  } else {
    // "a/_rels/b.xml.rels" belongs to "a/b.xml": its targets start in "a".
    path = std::filesystem::path(rels).parent_path().parent_path() / target;
  }
  return path.lexically_normal().generic_string();
}

struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

void WorkbookSheet::CheckCell(int row, int col) {
  if (row < 0 || row > kMaxWorkbookRow || col < 0 || col > kMaxWorkbookColumn)
    throw WorkbookError("Cell (row " + std::to_string(row + 1) + ", column " +
                        std::to_string(col + 1) + ") lies outside a worksheet.");
}

void WorkbookSheet::SetText(int row, int col, std::string text) {
  CheckCell(row, col);
  if (text.size() > kMaxCellText)
    throw WorkbookError("The text of cell (row " + std::to_string(row + 1) + ", column " +
                        std::to_string(col + 1) + ") of sheet \"" + name_ + "\" is longer than " +
                        std::to_string(kMaxCellText) + " characters.");
  Cell& c = cells_[{row, col}];
  c.text = std::move(text);
  c.is_number = false;
  c.number = 0.0;
  c.is_date = false;
}

void WorkbookSheet::SetNumber(int row, int col, double value) {
  CheckCell(row, col);
  if (!std::isfinite(value)) {
    SetText(row, col, NumberText(value));
    return;
  }
  Cell& c = cells_[{row, col}];
  c.text = NumberText(value);
  c.is_number = true;
  c.number = value;
  c.is_date = false;
}

void WorkbookSheet::SetDate(int row, int col, double serial) {
  SetNumber(row, col, serial);
  Cell& c = cells_[{row, col}];
  c.is_date = c.is_number;
}

void WorkbookSheet::SetValue(int row, int col, const std::string& text) {
  std::string_view t = text;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0.0;
  const bool plain = !t.empty() && !std::isspace(static_cast<unsigned char>(t.front())) &&
                     !std::isspace(static_cast<unsigned char>(t.back()));
  if (plain) {
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v)) {
      CheckCell(row, col);
      Cell& c = cells_[{row, col}];
      c.text = text;
      c.is_number = true;
      c.number = v;
      c.is_date = false;
      return;
    }
  }
  SetText(row, col, text);
}

void WorkbookSheet::SetRowStyle(int row, const CellStyle& style) {
  CheckCell(row, 0);
  row_styles_[row] = style;
}

void WorkbookSheet::SetColumnStyle(int first, int last, const CellStyle& style) {
  CheckCell(0, first);
  CheckCell(0, last);
  for (int c = first; c <= last; ++c) ColumnAt(c).style = style;
}

void WorkbookSheet::SetColumnWidth(int first, int last, double width) {
  CheckCell(0, first);
  CheckCell(0, last);
  for (int c = first; c <= last; ++c) {
    ColumnAt(c).width = std::clamp(width, 0.0, 255.0);
    ColumnAt(c).autofit = false;
  }
}

void WorkbookSheet::AutoFitColumns(int first, int last) {
  CheckCell(0, first);
  CheckCell(0, last);
  for (int c = first; c <= last; ++c) ColumnAt(c).autofit = true;
}

WorkbookWriter::WorkbookWriter(std::filesystem::path target) : target_(std::move(target)) {}

WorkbookWriter::~WorkbookWriter() = default;

WorkbookSheet& WorkbookWriter::AddSheet(const std::string& name) {
  const std::size_t n = CharCount(name);
  if (n == 0 || n > 31)
    throw WorkbookError("The sheet name \"" + name + "\" must be 1 to 31 characters long.");
  if (name.find_first_of("[]:*?/\\") != std::string::npos)
    throw WorkbookError("The sheet name \"" + name + "\" holds one of the characters []:*?/\\.");
  if (name.front() == '\'' || name.back() == '\'')
    throw WorkbookError("The sheet name \"" + name + "\" begins or ends with an apostrophe.");
  for (const auto& s : sheets_)
    if (Lower(s->Name()) == Lower(name))
      throw WorkbookError("The workbook already has a sheet named \"" + name + "\".");
  sheets_.push_back(std::make_unique<WorkbookSheet>(name));
  return *sheets_.back();
}

void WorkbookWriter::Close() {
  if (closed_) throw WorkbookError("The workbook " + Quoted(target_) + " was already written.");
  if (sheets_.empty())
    throw WorkbookError("The workbook " + Quoted(target_) + " has no sheet; nothing was written.");
  if (target_.filename().empty())
    throw WorkbookError("No file name given for the workbook " + Quoted(target_) + ".");

  // A new file of our own beside the target, so the rename stays inside one
  // file system and replaces the target in one step.
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  std::string name = ".";
  name += target_.filename().string();
  name += ".XXXXXX";
  std::string pattern = (folder / name).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0)
    throw WorkbookError("Cannot write the workbook " + Quoted(target_) + ": " + ErrnoText(errno) +
                        ". The workbook was not saved.");
  ::fchmod(fd, 0644);
  ::close(fd);
  const std::filesystem::path temp = pattern;

  try {
    WriteTo(temp);
    std::error_code ec;
    std::filesystem::rename(temp, target_, ec);
    if (ec)
      throw WorkbookError("Cannot write the workbook " + Quoted(target_) + ": " +
                          (ec.category() == std::generic_category() || ec.category() == std::system_category()
                               ? ErrnoText(ec.value())
                               : ec.message()) +
                          ". The workbook was not saved.");
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw;
  }
  closed_ = true;
}

void WorkbookWriter::WriteTo(const std::filesystem::path& file) {
  const FileSizeSignalHeld fileSizeSignal;
  // The library writes numbers and widths with the C library's printf: in
  // the C convention while it works, or a comma locale would make
  // <v>0,5</v> and width="19,7" of a file no spreadsheet program opens.
  const CNumbersScope cNumbers;
  // The library's scratch files beside the new file, on the disk that takes
  // the workbook, not in the system's temporary folder.
  std::string scratch = (file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path()).string();
  lxw_workbook_options options{};
  options.tmpdir = scratch.data();
  lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
  if (!book) throw WorkbookError("Cannot create the workbook " + Quoted(target_) + ".");

  // One format per distinct style (and per date or not), owned by the
  // workbook.
  std::vector<std::pair<std::pair<CellStyle, bool>, lxw_format*>> formats;
  auto format_of = [&](const std::optional<CellStyle>& style, bool date = false) -> lxw_format* {
    if (!style && !date) return nullptr;
    const std::pair<CellStyle, bool> key{style.value_or(CellStyle{}), date};
    for (auto& [k, f] : formats)
      if (k == key) return f;
    lxw_format* f = workbook_add_format(book);
    const CellStyle& look = key.first;
    if (look.bold) format_set_bold(f);
    if (look.italic) format_set_italic(f);
    if (look.fill) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, LxwColor(*look.fill));
    }
    if (look.font_color) format_set_font_color(f, LxwColor(*look.font_color));
    if (date) format_set_num_format(f, "yyyy-mm-dd");
    formats.emplace_back(key, f);
    return f;
  };

  std::string failure;
  for (const auto& sheet : sheets_) {
    lxw_worksheet* ws = workbook_add_worksheet(book, sheet->Name().c_str());
    if (!ws) {
      failure = "cannot add the sheet \"" + sheet->Name() + "\"";
      break;
    }
    // Widths: fixed, or fitted to the longest text of the column.
    std::map<int, double> fitted;
    for (const auto& [pos, cell] : sheet->cells_) {
      auto it = sheet->columns_.find(pos.second);
      if (it == sheet->columns_.end() || !it->second.autofit) continue;
      double w = TextWidth(cell.text);
      auto rs = sheet->row_styles_.find(pos.first);
      const bool bold = rs != sheet->row_styles_.end()
                            ? rs->second.bold
                            : (it->second.style && it->second.style->bold);
      if (bold) w *= 1.1;
      fitted[pos.second] = std::max(fitted[pos.second], w);
    }
    for (const auto& [col, column] : sheet->columns_) {
      double width = LXW_DEF_COL_WIDTH;
      if (column.width) width = *column.width;
      if (column.autofit) width = fitted.count(col) ? std::min(255.0, fitted[col] + 1.5) : LXW_DEF_COL_WIDTH;
      const auto c = static_cast<lxw_col_t>(col);
      lxw_error e = worksheet_set_column(ws, c, c, width, format_of(column.style));
      if (e != LXW_NO_ERROR) failure = lxw_strerror(e);
    }
    for (const auto& [row, style] : sheet->row_styles_) {
      lxw_error e = worksheet_set_row(ws, static_cast<lxw_row_t>(row), LXW_DEF_ROW_HEIGHT,
                                      format_of(style));
      if (e != LXW_NO_ERROR) failure = lxw_strerror(e);
    }
    for (const auto& [pos, cell] : sheet->cells_) {
      std::optional<CellStyle> style;
      if (auto rs = sheet->row_styles_.find(pos.first); rs != sheet->row_styles_.end())
        style = rs->second;
      else if (auto cs = sheet->columns_.find(pos.second); cs != sheet->columns_.end())
        style = cs->second.style;
      const auto r = static_cast<lxw_row_t>(pos.first);
      const auto c = static_cast<lxw_col_t>(pos.second);
      lxw_error e = cell.is_number
                        ? worksheet_write_number(ws, r, c, cell.number, format_of(style, cell.is_date))
                        : worksheet_write_string(ws, r, c, cell.text.c_str(), format_of(style));
      if (e != LXW_NO_ERROR) failure = lxw_strerror(e);
    }
    if (!failure.empty()) break;
  }
  // Closing writes the file and frees the workbook in every case. A write
  // the system refused leaves its reason in errno: said in words.
  errno = 0;
  lxw_error e = workbook_close(book);
  const int why = errno;
  if (failure.empty() && e != LXW_NO_ERROR) failure = SystemReason(e, why, file);
  if (failure.empty()) {
    std::uintmax_t unpacked = 0, largest = 0;
    const std::string damage = Damage(file, unpacked, largest);
    if (!damage.empty()) failure = DamageReason(why, file, unpacked, largest, damage);
  }
  if (!failure.empty())
    throw WorkbookError("Cannot write the workbook " + Quoted(target_) + ": " + failure +
                        ". The workbook was not saved.");
}

std::string WorkbookWriter::Damage(const std::filesystem::path& file, std::uintmax_t& unpacked,
                                  std::uintmax_t& largest) const {
  unpacked = 0;
  largest = 0;
  int code = 0;
  std::unique_ptr<zip_t, ZipDiscard> zip(zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!zip) return "it is not a readable archive";
  const auto missing = [&](const std::string& part) { return zip_name_locate(zip.get(), part.c_str(), 0) < 0; };
  for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                           "xl/styles.xml"})
    if (missing(part)) return std::string("the part \"").append(part).append("\" is missing");

  // Every part the library packed holds something and, as all of them are
  // XML, ends where its document ends. The content types and the
  // relationships are kept: they name the other parts.
  std::map<std::string, QByteArray> naming;
  const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE))
      return "a part cannot be read";
    const std::string name = st.name;
    unpacked += st.size;
    largest = std::max<std::uintmax_t>(largest, st.size);
    if (st.size == 0) return "the part \"" + name + "\" is empty";
    zip_file_t* f = zip_fopen_index(zip.get(), index, 0);
    if (!f) return "the part \"" + name + "\" cannot be read";
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.size));
    const zip_int64_t got = zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) return "the part \"" + name + "\" cannot be unpacked";
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) xml.readNext();
    if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) return "the part \"" + name + "\" is cut short";
    if (xml.hasError()) return "the part \"" + name + "\" is not well formed";
    if (name == "[Content_Types].xml" || name.ends_with(".rels")) naming.emplace(name, std::move(bytes));
  }

  // Every part the package names is there: those given a content type of
  // their own (the sheets, the shared texts, the styles, the theme, the
  // document properties) and every target of a relationship.
  for (const auto& [name, bytes] : naming) {
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      std::string part;
      if (name == "[Content_Types].xml" && xml.name() == QLatin1String("Override")) {
        part = xml.attributes().value(QLatin1String("PartName")).toString().toStdString();
        if (!part.empty() && part.front() == '/') part.erase(0, 1);
      } else if (name != "[Content_Types].xml" && xml.name() == QLatin1String("Relationship") &&
                 xml.attributes().value(QLatin1String("TargetMode")) != QLatin1String("External")) {
        part = RelationshipTarget(name, xml.attributes().value(QLatin1String("Target")).toString().toStdString());
      }
      if (!part.empty() && missing(part)) return "the part \"" + part + "\" is missing";
    }
  }
  zip.reset();

  // The sheets in their order, and every cell that holds something.
  WorkbookData book;
  try {
    book = ReadWorkbook(file);
  } catch (const WorkbookError&) {
    return "it cannot be read back";
  }
  if (book.sheets.size() != sheets_.size()) return "a sheet is missing";
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    const WorkbookSheet& written = *sheets_[i];
    const WorkbookSheetData& read = book.sheets[i];
    if (read.name != written.Name()) return "the sheet \"" + written.Name() + "\" is missing";
    for (const auto& [pos, cell] : written.cells_)
      if (!cell.text.empty() && !read.Cell(pos.first, pos.second))
        return "cells of the sheet \"" + written.Name() + "\" are missing";
  }
  return {};
}

}  // namespace wb::ui
