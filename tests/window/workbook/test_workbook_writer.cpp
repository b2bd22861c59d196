// The workbook writer and reader: what is written reads back (texts, numbers,
// sheet names, styles), a reader that is not ours (openpyxl) sees the same,
// and a failed write leaves the old file and no scratch file behind.

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/comma_locale.h"
#include "tests/support/scratch.h"
#include "tests/support/small_disk.h"
#include "tests/window/workbook/openpyxl_probe.h"
#include "workbench/workbook/workbook_reader.h"
#include "workbench/workbook/workbook_writer.h"

namespace fs = std::filesystem;
using wb::ui::BgrToRgb;
using wb::ui::CellStyle;
using wb::ui::ReadWorkbook;
using wb::ui::WorkbookError;
using wb::ui::WorkbookWriter;

// The zip library beneath the workbook library, as one that loses the
// system's reason for a refused write, that does not see a refused write,
// that refuses writes itself, or that packs another archive than the one the
// workbook library wrote: these entry points of the test program stand
// before the library's own (the workbook library takes them from the program
// first) and pass every call on. They count the refusals and, while
// `loseReason` is set, leave errno 0 after one; while `hideRefusals` is set,
// report a refused call as done; while `refuseWith` is set, every write of a
// part is refused with that reason; while `packed` names a file, the
// finished archive is replaced by a copy of it, and errno is left at
// `leftReason` (a refused write of a scratch file whose reason the workbook
// library passes on without seeing it).
namespace zipseam {
std::atomic<bool> loseReason{false};
std::atomic<bool> hideRefusals{false};
std::atomic<int> refuseWith{0};
std::atomic<int> leftReason{0};
std::atomic<int> failures{0};
std::string packed;
std::string opened;
template <class Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}
int Seen(int result) {
  if (result != 0) {
    ++failures;
    if (loseReason) errno = 0;
    if (hideRefusals) return 0;
  }
  return result;
}
}  // namespace zipseam

extern "C" void* zipOpen(const char* path, int append) {
  static const auto next = zipseam::Next<void* (*)(const char*, int)>("zipOpen");
  zipseam::opened = path ? path : "";
  return next(path, append);
}
extern "C" int zipWriteInFileInZip(void* file, const void* buf, unsigned len) {
  static const auto next = zipseam::Next<int (*)(void*, const void*, unsigned)>("zipWriteInFileInZip");
  if (const int why = zipseam::refuseWith) {
    ++zipseam::failures;
    errno = why;
    return -1;  // the zip library's "see errno"
  }
  return zipseam::Seen(next(file, buf, len));
}
extern "C" int zipCloseFileInZip(void* file) {
  static const auto next = zipseam::Next<int (*)(void*)>("zipCloseFileInZip");
  return zipseam::Seen(next(file));
}
extern "C" int zipClose(void* file, const char* comment) {
  static const auto next = zipseam::Next<int (*)(void*, const char*)>("zipClose");
  const int result = zipseam::Seen(next(file, comment));
  if (result == 0 && !zipseam::packed.empty()) {
    std::error_code ec;
    fs::copy_file(zipseam::packed, zipseam::opened, fs::copy_options::overwrite_existing, ec);
    if (ec) return -1;
    errno = zipseam::leftReason;
  }
  return result;
}

namespace {

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A workbook with two sheets: a green header row with a white bold font over
// the whole row, a bold first column, an italic column, texts and numbers.
void WriteSample(const fs::path& file) {
  WorkbookWriter w(file);
  auto& a = w.AddSheet("All values");
  a.SetRowStyle(0, CellStyle{true, false, BgrToRgb(32768), BgrToRgb(16777215)});
  a.SetColumnStyle(0, 0, CellStyle{true, false, {}, {}});
  a.SetColumnStyle(3, 3, CellStyle{false, true, {}, {}});
  a.SetText(0, 1, "case 1");
  a.SetText(1, 0, "PRA name");
  a.SetText(1, 1, "Example: potatoes");
  a.SetValue(2, 1, "1.234E-06");
  a.SetValue(3, 1, "-42");
  a.SetValue(4, 1, "=1+1");
  a.SetValue(5, 1, "*undefined*");
  a.SetText(6, 1, "Gewässer µg/L");
  a.SetText(2, 3, "mg/L");
  a.SetColumnWidth(0, 2, 19);
  a.AutoFitColumns(3, 25);
  auto& s = w.AddSheet("Summary");
  s.SetText(0, 0, "RunTime/Date: ");
  s.SetNumber(0, 1, 0.5);
  w.Close();
}

}  // namespace

TEST(WorkbookColour, BlueGreenRedBecomesRedGreenBlue) {
  // The colour numbers of the case sheets' header rows and their names.
  EXPECT_EQ(BgrToRgb(16711680), 0x0000FFu);  // blue
  EXPECT_EQ(BgrToRgb(128), 0x800000u);       // maroon
  EXPECT_EQ(BgrToRgb(65535), 0xFFFF00u);     // yellow
  EXPECT_EQ(BgrToRgb(32896), 0x808000u);     // olive
  EXPECT_EQ(BgrToRgb(8388608), 0x000080u);   // navy
  EXPECT_EQ(BgrToRgb(255), 0xFF0000u);       // red
  EXPECT_EQ(BgrToRgb(32768), 0x008000u);     // green
  EXPECT_EQ(BgrToRgb(0x002FFFAD), 0xADFF2Fu);  // green-yellow of risk class 1
}

TEST(WorkbookWriter, WhatIsWrittenReadsBack) {
  testsupport::ScratchDir dir("wbk_");
  const fs::path file = dir.Path() / "results.xlsx";
  WriteSample(file);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"results.xlsx"});

  const auto book = ReadWorkbook(file);
  ASSERT_EQ(book.SheetNames(), (std::vector<std::string>{"All values", "Summary"}));
  const auto& a = book.sheets[0];
  EXPECT_EQ(a.Text(0, 1), "case 1");
  EXPECT_EQ(a.Text(1, 1), "Example: potatoes");
  EXPECT_EQ(a.Text(6, 1), "Gewässer µg/L");
  ASSERT_NE(a.Cell(2, 1), nullptr);
  EXPECT_TRUE(a.Cell(2, 1)->is_number);
  EXPECT_DOUBLE_EQ(std::stod(a.Text(2, 1)), 1.234e-6);
  EXPECT_TRUE(a.Cell(3, 1)->is_number);
  EXPECT_EQ(a.Text(3, 1), "-42");
  // A text that looks like a formula stays a text.
  EXPECT_FALSE(a.Cell(4, 1)->is_number);
  EXPECT_EQ(a.Text(4, 1), "=1+1");
  EXPECT_FALSE(a.Cell(5, 1)->is_number);
  EXPECT_EQ(a.RowCount(), 7);
  EXPECT_EQ(a.ColumnCount(), 4);

  // The header row: green fill, white bold font, on written and empty cells.
  for (int col : {0, 1, 7}) {
    const CellStyle st = a.StyleAt(0, col);
    EXPECT_EQ(st.fill, 0x008000u) << col;
    EXPECT_EQ(st.font_color, 0xFFFFFFu) << col;
    EXPECT_TRUE(st.bold) << col;
  }
  EXPECT_TRUE(a.StyleAt(1, 0).bold);
  EXPECT_FALSE(a.StyleAt(1, 0).fill.has_value());
  EXPECT_FALSE(a.StyleAt(1, 1).bold);
  EXPECT_TRUE(a.StyleAt(2, 3).italic);

  const auto* s = book.Find("summary");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Text(0, 0), "RunTime/Date: ");
  EXPECT_EQ(s->Text(0, 1), "0.5");
}

// What openpyxl reads of the sample workbook, and what it must read.
std::string OpenpyxlReadsSample(const std::string& python, const fs::path& file) {
  return openpyxl_probe::Run(python, file,
      "print('|'.join(wb.sheetnames))\n"
      "ws = wb['All values']\n"
      "for ref in ('B1', 'A2', 'B2', 'B3', 'B4', 'B5', 'B7'):\n"
      "    print(ref, repr(ws[ref].value))\n"
      "print('fill', ws['B1'].fill.fgColor.rgb, 'font', ws['B1'].font.color.rgb, ws['B1'].font.b)\n"
      "print('A2 bold', ws['A2'].font.b)\n"
      "print('width', round(ws.column_dimensions['A'].width))\n"
      "print('S', repr(wb['Summary']['A1'].value), wb['Summary']['B1'].value)\n");
}
constexpr const char* kSampleAsOpenpyxlReadsIt =
    "All values|Summary\n"
    "B1 'case 1'\n"
    "A2 'PRA name'\n"
    "B2 'Example: potatoes'\n"
    "B3 1.234e-06\n"
    "B4 -42\n"
    "B5 '=1+1'\n"
    "B7 'Gewässer µg/L'\n"
    "fill FF008000 font FFFFFFFF True\n"
    "A2 bold True\n"
    "width 20\n"
    "S 'RunTime/Date: ' 0.5\n";

TEST(WorkbookWriter, AnotherReaderSeesTheSameWorkbook) {
  const std::string python = openpyxl_probe::Python();
  if (python.empty()) GTEST_SKIP() << openpyxl_probe::kMissing;
  testsupport::ScratchDir dir("wbk_");
  const fs::path file = dir.Path() / "results.xlsx";
  WriteSample(file);
  EXPECT_EQ(OpenpyxlReadsSample(python, file), kSampleAsOpenpyxlReadsIt);
}

// Written and read under a locale with a decimal comma (as the window's
// process has it from Qt under LANG=de_DE.UTF-8): the sheets hold every
// number and width with a full stop, openpyxl reads the same workbook as
// under C, and so does our reader.
TEST(WorkbookWriter, ACommaLocaleChangesNoNumberAndNoWidth) {
  testsupport::ScratchDir dir("wbk_");
  const fs::path file = dir.Path() / "results.xlsx";
  {
    const testsupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << testsupport::CommaLocale::kMissing;
    WriteSample(file);

    const auto book = ReadWorkbook(file);
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[0].Text(2, 1), "1.234E-06");
    EXPECT_EQ(book.sheets[1].Text(0, 1), "0.5");
    EXPECT_TRUE(comma.Active());
  }
  // The sheets' XML as written: numbers and widths with a full stop.
  int code = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(z, nullptr);
  std::string xml;
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}) {
    zip_file_t* f = zip_fopen(z, part, 0);
    ASSERT_NE(f, nullptr) << part;
    char buf[4096];
    for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) xml.append(buf, static_cast<std::size_t>(n));
    zip_fclose(f);
  }
  zip_discard(z);
  EXPECT_NE(xml.find("<v>0.5</v>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("width=\"19.7"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<v>0,5</v>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("width=\"19,"), std::string::npos) << xml;

  const std::string python = openpyxl_probe::Python();
  if (python.empty()) GTEST_SKIP() << openpyxl_probe::kMissing;
  EXPECT_EQ(OpenpyxlReadsSample(python, file), kSampleAsOpenpyxlReadsIt);
}

TEST(WorkbookWriter, ReplacesAnOldFileOnlyOnSuccess) {
  testsupport::ScratchDir dir("wbk_");
  const fs::path file = dir.Path() / "out.xlsx";
  WriteFile(file, "old contents");

  {  // Abandoned before Close (an export that failed half-way).
    WorkbookWriter w(file);
    w.AddSheet("Summary").SetText(0, 0, "new");
  }
  EXPECT_EQ(testsupport::ReadText(file), "old contents");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.xlsx"});

  {  // A workbook without sheets is refused.
    WorkbookWriter w(file);
    EXPECT_THROW(w.Close(), WorkbookError);
  }
  EXPECT_EQ(testsupport::ReadText(file), "old contents");

  WorkbookWriter w(file);
  w.AddSheet("Summary").SetText(0, 0, "new");
  w.Close();
  EXPECT_EQ(ReadWorkbook(file).sheets.at(0).Text(0, 0), "new");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.xlsx"});
}

TEST(WorkbookWriter, AFailedWriteReportsItAndLeavesNothing) {
  testsupport::ScratchDir dir("wbk_");
  // The target is a folder that holds a file: the new workbook cannot take
  // its place.
  const fs::path target = dir.Path() / "taken.xlsx";
  fs::create_directory(target);
  WriteFile(target / "keep.txt", "kept");
  {
    WorkbookWriter w(target);
    w.AddSheet("Summary").SetText(0, 0, "x");
    try {
      w.Close();
      ADD_FAILURE() << "the write did not fail";
    } catch (const WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(testsupport::ReadText(target / "keep.txt"), "kept");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"taken.xlsx"});

  // A folder that does not exist.
  WorkbookWriter w(dir.Path() / "no such folder" / "a.xlsx");
  w.AddSheet("Summary");
  EXPECT_THROW(w.Close(), WorkbookError);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"taken.xlsx"});
}

// A full disk (a small disk of the test's own, filled): said in words with
// the file and what was not saved, not in the library's terms; the old file
// stays and nothing is left behind. So too where the reason of the refused
// write is lost on its way out of the library.
TEST(WorkbookWriter, AFullDiskIsSaidInWordsAndTheOldFileStays) {
  testsupport::ScratchDir dir("wbk_");
  const fs::path folder = dir.Path() / "disk";
  fs::create_directory(folder);
  testsupport::SmallDisk disk(folder, 1 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const fs::path file = folder / "out.xlsx";
  WriteFile(file, "old contents");
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "the reason lost" : "the reason kept");
    ASSERT_TRUE(disk.Fill(0));
    WorkbookWriter w(file);
    auto& sheet = w.AddSheet("All values");
    for (int r = 0; r < 200; ++r) sheet.SetText(r, 0, "row " + std::to_string(r) + " of a sheet that needs room");
    zipseam::failures = 0;
    zipseam::loseReason = lost;
    try {
      w.Close();
      ADD_FAILURE() << "the write did not fail";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write the workbook \"" + file.string() +
                                           "\": the disk is full (no space left on device). The workbook was not saved.");
    }
    zipseam::loseReason = false;
    // The refusal came through the zip library's entry points of this program.
    EXPECT_GT(zipseam::failures, 0);
    EXPECT_EQ(testsupport::ReadText(file), "old contents");
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"ballast.bin", "out.xlsx"}));
    fs::remove(folder / "ballast.bin");
  }
}

// The library writes each part of the workbook into a scratch file before it
// packs it, and does not see a refused write of one: on a full disk the
// parts come out empty or cut short while the packing still succeeds. The
// scratch files lie beside the target, so the disk that holds the target is
// the one that counts, and a workbook with a part missing, empty or cut
// short never takes the target's name.

namespace {

// TMPDIR, the system's scratch folder, set for the life of the object.
class ScratchFolderOfTheSystem {
 public:
  explicit ScratchFolderOfTheSystem(const fs::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScratchFolderOfTheSystem() {
    if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  ScratchFolderOfTheSystem(const ScratchFolderOfTheSystem&) = delete;
  ScratchFolderOfTheSystem& operator=(const ScratchFolderOfTheSystem&) = delete;

 private:
  std::optional<std::string> old_;
};

// A sheet whose parts need far more room unpacked than packed: many rows of
// one long text.
void AddRoomySheet(WorkbookWriter& w) {
  auto& sheet = w.AddSheet("All values");
  const std::string text(200, 'x');
  for (int r = 0; r < 3000; ++r) {
    sheet.SetText(r, 0, text);
    sheet.SetNumber(r, 1, r);
  }
}

}  // namespace

// The system's scratch folder full while the target's disk has room: the
// workbook is written whole.
TEST(WorkbookWriter, AFullScratchFolderOfTheSystemChangesNothing) {
  testsupport::ScratchDir dir("wbk_");
  const fs::path scratch = dir.Path() / "scratch";
  fs::create_directory(scratch);
  testsupport::SmallDisk disk(scratch, 1 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  ASSERT_TRUE(disk.Fill(0));
  const ScratchFolderOfTheSystem tmp(scratch);

  const fs::path out = dir.Path() / "out";
  fs::create_directory(out);
  const fs::path file = out / "results.xlsx";
  WriteFile(file, "an earlier export");
  {
    WorkbookWriter w(file);
    AddRoomySheet(w);
    w.Close();
  }
  const auto book = ReadWorkbook(file);
  ASSERT_EQ(book.SheetNames(), std::vector<std::string>{"All values"});
  EXPECT_EQ(book.sheets[0].cells.size(), 6000u);
  EXPECT_EQ(book.sheets[0].Text(2999, 1), "2999");
  EXPECT_EQ(FolderEntries(out), std::vector<std::string>{"results.xlsx"});
  EXPECT_EQ(FolderEntries(scratch), std::vector<std::string>{"ballast.bin"});
}

// The target's disk with room for a packed workbook but not for the
// library's scratch files: the earlier workbook stays byte for byte, the
// full disk is said in words, nothing is left behind. Several amounts of
// room, so that the refusal falls into different parts.
TEST(WorkbookWriter, AWorkbookTakesItsNameOnlyWhenWhole) {
  testsupport::ScratchDir dir("wbk_");
  const fs::path folder = dir.Path() / "disk";
  fs::create_directory(folder);
  testsupport::SmallDisk disk(folder, 2 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const fs::path file = folder / "results.xlsx";
  WriteSample(file);
  const std::string earlier = testsupport::ReadText(file);
  ASSERT_FALSE(earlier.empty());

  for (const std::uintmax_t room : {0u, 16u << 10, 64u << 10, 256u << 10}) {
    SCOPED_TRACE("room " + std::to_string(room));
    ASSERT_TRUE(disk.Fill(room));
    WorkbookWriter w(file);
    AddRoomySheet(w);
    try {
      w.Close();
      ADD_FAILURE() << "the write did not fail";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write the workbook \"" + file.string() +
                                           "\": the disk is full (no space left on device). The workbook was not saved.");
    }
    EXPECT_TRUE(testsupport::ReadText(file) == earlier) << "the earlier workbook changed";
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"ballast.bin", "results.xlsx"}));
    fs::remove(folder / "ballast.bin");
  }

  // With room for the scratch files the same workbook is written.
  WorkbookWriter w(file);
  AddRoomySheet(w);
  w.Close();
  EXPECT_EQ(ReadWorkbook(file).sheets.at(0).cells.size(), 6000u);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"results.xlsx"});
}

// A write refused for a reason other than a full disk (a disk that fails to
// read or write): the system's reason, passed on by the library, in words.
TEST(WorkbookWriter, ARefusedWriteSaysTheSystemsReason) {
  testsupport::ScratchDir dir("wbk_");
  const fs::path file = dir.Path() / "results.xlsx";
  WriteFile(file, "an earlier export");
  WorkbookWriter w(file);
  w.AddSheet("Summary").SetText(0, 0, "x");
  zipseam::failures = 0;
  zipseam::refuseWith = EIO;
  try {
    w.Close();
    ADD_FAILURE() << "the write did not fail";
  } catch (const WorkbookError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write the workbook \"" + file.string() + "\": " +
                                         std::strerror(EIO) + ". The workbook was not saved.");
  }
  zipseam::refuseWith = 0;
  EXPECT_GT(zipseam::failures, 0);
  EXPECT_EQ(testsupport::ReadText(file), "an earlier export");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"results.xlsx"});
}

// A process that may write no file larger than a limit (RLIMIT_FSIZE, as a
// shell's "ulimit -f" gives it): the workbook is not saved and the limit is
// said as the system says it, whichever file met it: the packed file at its
// first byte, among its parts, at its closing write (the directory of its
// parts, written last) or a few bytes short of its end, or one of the
// library's scratch files, the part of the only sheet or of a sheet that
// others follow. So with the signal of the limit (SIGXFSZ) ignored, at its
// default (which would end the process) or held by the caller, and whether
// the zip library passes on the refused write and the system's reason or
// loses either. The earlier workbook stays byte for byte, nothing is left
// beside it, and the caller's signal mask is as it was. Each case runs in a
// child process of its own, which sends back what Close said.
namespace {

// The workbooks of the cases.
enum class LimitBook {
  kRoomy,           // one sheet whose part is far larger than the packed file
  kRoomyThenSmall,  // the same sheet followed by a small one
  kPacksPoorly,     // eight sheets of numbers: every part smaller than the packed file
};

void AddLimitBook(WorkbookWriter& w, LimitBook book) {
  switch (book) {
    case LimitBook::kRoomy:
      AddRoomySheet(w);
      break;
    case LimitBook::kRoomyThenSmall:
      AddRoomySheet(w);
      w.AddSheet("Summary").SetText(0, 0, "RunTime/Date: ");
      break;
    case LimitBook::kPacksPoorly: {
      std::uint32_t x = 12345;
      for (int k = 1; k <= 8; ++k) {
        auto& sheet = w.AddSheet("batch " + std::to_string(k));
        for (int r = 0; r < 200; ++r)
          for (int c = 0; c < 4; ++c) {
            x = x * 1103515245u + 12345u;
            sheet.SetNumber(r, c, x / 3.0);
          }
      }
      break;
    }
  }
}

std::size_t CellCount(const wb::ui::WorkbookData& book) {
  std::size_t n = 0;
  for (const auto& sheet : book.sheets) n += sheet.cells.size();
  return n;
}

std::size_t LimitBookCells(LimitBook book) {
  switch (book) {
    case LimitBook::kRoomy: return 6000;
    case LimitBook::kRoomyThenSmall: return 6001;
    case LimitBook::kPacksPoorly: return 6400;
  }
  return 0;
}

// The sizes of a workbook written without a limit.
struct PackedSizes {
  std::uintmax_t file = 0;       // the packed file
  std::uintmax_t directory = 0;  // where the directory of its parts begins
  std::uintmax_t largest = 0;    // the largest part, unpacked
  std::string largestName;
};

PackedSizes MeasurePacked(const fs::path& file) {
  PackedSizes sizes;
  const std::string bytes = testsupport::ReadText(file);
  sizes.file = bytes.size();
  // The end of the directory (no comment follows it): its offset at 16.
  if (bytes.size() >= 22 && bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0)
    for (int i = 3; i >= 0; --i)
      sizes.directory = sizes.directory * 256 + static_cast<unsigned char>(bytes[bytes.size() - 22 + 16 + i]);
  int code = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &code);
  if (!z) return sizes;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    if (st.size > sizes.largest) {
      sizes.largest = st.size;
      sizes.largestName = st.name;
    }
  }
  zip_discard(z);
  return sizes;
}

enum class LimitAt {
  kFixed,          // `bytes`
  kAmongParts,     // halfway between the largest part and the directory
  kClosingWrite,   // halfway into the directory
  kBelowPacked,    // a few bytes short of the packed file
  kAbovePacked,    // a few bytes more than the packed file
};

enum class SignalOfTheLimit { kIgnored, kDefault, kHeld };

// What the zip library passes on of a refused write.
struct ZipPasses {
  const char* what;
  bool reasonLost;
  bool refusalHidden;
};
constexpr ZipPasses kZipPasses[] = {
    {"the refusal and its reason", false, false},
    {"the refusal without its reason", true, false},
    {"the reason without the refusal", false, true},
    {"neither the refusal nor its reason", true, true},
};

struct LimitCase {
  std::string name;
  LimitBook book;
  LimitAt at;
  rlim_t bytes = 0;
  bool saved = false;
};

// 4 KiB stops the packed file within its first part; from 16 KiB on the
// roomy sheet's part (about 270 KB unpacked) is cut first, and the packed
// file of what was left fits.
std::vector<LimitCase> LimitCases() {
  return {
      {"NoByteAtAll", LimitBook::kRoomy, LimitAt::kFixed, 0},
      {"PackedFileCutInItsFirstPart", LimitBook::kRoomy, LimitAt::kFixed, rlim_t{4} << 10},
      {"OnlySheetCutAt16KiB", LimitBook::kRoomy, LimitAt::kFixed, rlim_t{16} << 10},
      {"OnlySheetCutAt64KiB", LimitBook::kRoomy, LimitAt::kFixed, rlim_t{64} << 10},
      {"OnlySheetCutAt256KiB", LimitBook::kRoomy, LimitAt::kFixed, rlim_t{256} << 10},
      {"PartNotTheLastCut", LimitBook::kRoomyThenSmall, LimitAt::kFixed, rlim_t{64} << 10},
      {"PackedFileCutAmongItsParts", LimitBook::kPacksPoorly, LimitAt::kAmongParts},
      {"ClosingWriteRefused", LimitBook::kPacksPoorly, LimitAt::kClosingWrite},
      {"LastBytesOfThePackedFileRefused", LimitBook::kPacksPoorly, LimitAt::kBelowPacked},
      {"JustRoomForThePackedFileSaved", LimitBook::kPacksPoorly, LimitAt::kAbovePacked, 0, true},
      {"RoomForEveryFileSaved", LimitBook::kRoomy, LimitAt::kFixed, rlim_t{4} << 20, true},
  };
}

// The packed size of one workbook varies by a few bytes with the time of
// its writing (the document properties hold it, packed).
constexpr rlim_t kPackedSizeSpread = 32;

rlim_t LimitOf(const LimitCase& c, const PackedSizes& sizes) {
  switch (c.at) {
    case LimitAt::kFixed: return c.bytes;
    case LimitAt::kAmongParts: return (sizes.largest + sizes.directory) / 2;
    case LimitAt::kClosingWrite: return (sizes.directory + sizes.file) / 2;
    case LimitAt::kBelowPacked: return sizes.file - kPackedSizeSpread;
    case LimitAt::kAbovePacked: return sizes.file + kPackedSizeSpread;
  }
  return 0;
}

std::string SignalName(SignalOfTheLimit s) {
  switch (s) {
    case SignalOfTheLimit::kIgnored: return "SignalIgnored";
    case SignalOfTheLimit::kDefault: return "SignalAtItsDefault";
    case SignalOfTheLimit::kHeld: return "SignalHeldByTheCaller";
  }
  return {};
}

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(SignalOfTheLimit s, std::ostream* os) { *os << SignalName(s); }

bool SignalHeld() {
  sigset_t mask;
  sigemptyset(&mask);
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGXFSZ) == 1;
}

// What Close says in a child whose files may grow to `limit` bytes; "saved"
// when it saved the workbook.
std::string CloseUnder(const fs::path& file, LimitBook book, rlim_t limit, SignalOfTheLimit signal,
                       const ZipPasses& zip) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string said = "saved";
    const struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (signal == SignalOfTheLimit::kIgnored) ::signal(SIGXFSZ, SIG_IGN);
    if (signal == SignalOfTheLimit::kDefault) ::signal(SIGXFSZ, SIG_DFL);
    sigset_t xfsz;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    ::pthread_sigmask(signal == SignalOfTheLimit::kHeld ? SIG_BLOCK : SIG_UNBLOCK, &xfsz, nullptr);
    zipseam::loseReason = zip.reasonLost;
    zipseam::hideRefusals = zip.refusalHidden;
    const struct rlimit fsize {limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0) {
      said = "no limit";
    } else {
      try {
        WorkbookWriter w(file);
        AddLimitBook(w, book);
        w.Close();
      } catch (const std::exception& e) {
        said = e.what();
      }
    }
    if (SignalHeld() != (signal == SignalOfTheLimit::kHeld)) said += " (the signal mask changed)";
    for (std::size_t done = 0; done < said.size();) {
      const ssize_t n = ::write(out[1], said.data() + done, said.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child";
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status)) + ": " + said;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child did not end well: " + said;
  return said;
}

class WorkbookUnderAFileSizeLimit : public testing::TestWithParam<std::tuple<LimitCase, SignalOfTheLimit>> {};

}  // namespace

TEST_P(WorkbookUnderAFileSizeLimit, AFileSizeLimitIsSaidAsFileTooLarge) {
  const auto& [c, signal] = GetParam();
  testsupport::ScratchDir dir("wbk_");
  const fs::path probe = dir.Path() / "probe";
  fs::create_directory(probe);
  {
    WorkbookWriter w(probe / "results.xlsx");
    AddLimitBook(w, c.book);
    w.Close();
  }
  const PackedSizes sizes = MeasurePacked(probe / "results.xlsx");
  ASSERT_GT(sizes.directory, 0u);
  const rlim_t limit = LimitOf(c, sizes);
  // What each case is about.
  if (c.at != LimitAt::kFixed) {
    EXPECT_LT(sizes.largest, limit) << "a part meets the limit";
  }
  if (c.book == LimitBook::kRoomyThenSmall) {
    EXPECT_GT(sizes.largest, limit);
    EXPECT_LT(sizes.file, limit);
    EXPECT_EQ(sizes.largestName, "xl/worksheets/sheet1.xml") << "the part cut is not the first sheet's";
  }

  const fs::path out = dir.Path() / "out";
  fs::create_directory(out);
  const fs::path file = out / "results.xlsx";
  WriteSample(file);
  const std::string earlier = testsupport::ReadText(file);
  ASSERT_FALSE(earlier.empty());
  const std::string tooLarge = "Cannot write the workbook \"" + file.string() + "\": " + std::strerror(EFBIG) +
                               ". The workbook was not saved.";
  for (const ZipPasses& zip : kZipPasses) {
    SCOPED_TRACE("limit " + std::to_string(limit) + ", the zip library passes on " + zip.what);
    const std::string said = CloseUnder(file, c.book, limit, signal, zip);
    if (c.saved) {
      EXPECT_EQ(said, "saved");
      EXPECT_EQ(CellCount(ReadWorkbook(file)), LimitBookCells(c.book));
      WriteSample(file);
    } else {
      EXPECT_EQ(said, tooLarge);
      EXPECT_TRUE(testsupport::ReadText(file) == earlier) << "the earlier workbook changed";
    }
    EXPECT_EQ(FolderEntries(out), std::vector<std::string>{"results.xlsx"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkbookUnderAFileSizeLimit,
    testing::Combine(testing::ValuesIn(LimitCases()),
                     testing::Values(SignalOfTheLimit::kIgnored, SignalOfTheLimit::kDefault, SignalOfTheLimit::kHeld)),
    [](const testing::TestParamInfo<WorkbookUnderAFileSizeLimit::ParamType>& info) {
      return std::get<0>(info.param).name + "_" + SignalName(std::get<1>(info.param));
    });

// Whatever the library packed, a workbook takes the target's name only when
// every part the package needs is there, none is empty or cut short, and
// every written cell reads back. Each case packs a small hand-made workbook
// (the parts below, one of them changed) in place of the library's; the
// writer holds the same sheets and cells as the hand-made workbook.
namespace {

using Parts = std::map<std::string, std::string>;

Parts HandMadeParts() {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string type = "application/vnd.openxmlformats-officedocument.";
  return {
      {"[Content_Types].xml",
       decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/docProps/app.xml\" ContentType=\"" + type + "extended-properties+xml\"/>"
              "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
              "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + type + "spreadsheetml.styles+xml\"/>"
              "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"" + type + "theme+xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + type + "spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + type + "spreadsheetml.worksheet+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" + type + "spreadsheetml.worksheet+xml\"/>"
              "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + type + "spreadsheetml.sharedStrings+xml\"/>"
              "</Types>\n"},
      {"_rels/.rels",
       decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
              "<Relationship Id=\"rId3\" Type=\"" + rel + "/extended-properties\" Target=\"docProps/app.xml\"/>"
              "</Relationships>\n"},
      {"docProps/app.xml",
       decl + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
              "<Application>Microsoft Excel</Application></Properties>\n"},
      {"docProps/core.xml",
       decl + "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>test</dc:creator></cp:coreProperties>\n"},
      {"xl/_rels/workbook.xml.rels",
       decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
              "<Relationship Id=\"rId3\" Type=\"" + rel + "/theme\" Target=\"theme/theme1.xml\"/>"
              "<Relationship Id=\"rId4\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>"
              "<Relationship Id=\"rId5\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
              "</Relationships>\n"},
      {"xl/workbook.xml",
       decl + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>"
              "<sheet name=\"All values\" sheetId=\"1\" r:id=\"rId1\"/>"
              "<sheet name=\"Summary\" sheetId=\"2\" r:id=\"rId2\"/>"
              "</sheets></workbook>\n"},
      {"xl/styles.xml",
       decl + "<styleSheet xmlns=\"" + main + "\">"
              "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
              "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
              "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
              "<borders count=\"1\"><border/></borders>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
              "</styleSheet>\n"},
      {"xl/theme/theme1.xml",
       decl + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\">"
              "<a:themeElements/></a:theme>\n"},
      {"xl/sharedStrings.xml",
       decl + "<sst xmlns=\"" + main + "\" count=\"4\" uniqueCount=\"4\">"
              "<si><t>case 1</t></si><si><t>PRA name</t></si><si><t>Gewässer µg/L</t></si>"
              "<si><t xml:space=\"preserve\">RunTime/Date: </t></si></sst>\n"},
      {"xl/worksheets/sheet1.xml",
       decl + "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheetData>"
              "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1.5</v></c></row>"
              "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><v>-42</v></c></row>"
              "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c></row>"
              "</sheetData></worksheet>\n"},
      {"xl/worksheets/sheet2.xml",
       decl + "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheetData>"
              "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c><c r=\"B1\"><v>0.5</v></c></row>"
              "</sheetData></worksheet>\n"},
  };
}

// The writer's side of the hand-made workbook.
void AddHandMadeSheets(WorkbookWriter& w) {
  auto& a = w.AddSheet("All values");
  a.SetText(0, 0, "case 1");
  a.SetNumber(0, 1, 1.5);
  a.SetText(1, 0, "PRA name");
  a.SetNumber(1, 1, -42);
  a.SetText(2, 0, "Gewässer µg/L");
  auto& s = w.AddSheet("Summary");
  s.SetText(0, 0, "RunTime/Date: ");
  s.SetNumber(0, 1, 0.5);
}

// An archive of the parts.
bool Pack(const Parts& parts, const fs::path& file) {
  int code = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) return false;
  for (const auto& [name, bytes] : parts) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(src);
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;
}

// The text up to and including the first `mark` (the whole text without
// the mark).
std::string UpTo(const std::string& text, const std::string& mark) {
  const std::size_t at = text.find(mark);
  return at == std::string::npos ? text : text.substr(0, at + mark.size());
}

struct DamageCase {
  std::string what;
  std::function<void(Parts&)> change;
  std::string damage;  // what the message says the file lacks; empty: saved
  int reason = 0;      // the system's reason left behind, said instead
};

std::vector<DamageCase> DamageCases() {
  std::vector<DamageCase> cases;
  cases.push_back({"whole", [](Parts&) {}, ""});
  for (const auto& [name, bytes] : HandMadeParts())
    cases.push_back({name + " missing", [part = name](Parts& p) { p.erase(part); },
                     "the part \"" + name + "\" is missing"});
  for (const std::string part : {"[Content_Types].xml", "xl/workbook.xml", "xl/worksheets/sheet2.xml", "docProps/app.xml"})
    cases.push_back({part + " empty", [part](Parts& p) { p[part].clear(); }, "the part \"" + part + "\" is empty"});
  const auto cut = [](std::string part, std::string mark) {
    return [part, mark](Parts& p) { p[part] = UpTo(p[part], mark); };
  };
  const std::string sheet1 = "xl/worksheets/sheet1.xml";
  cases.push_back({"a sheet cut inside a number", cut(sheet1, "<v>-4"), "the part \"" + sheet1 + "\" is cut short"});
  cases.push_back({"a sheet cut at a row boundary", cut(sheet1, "</row>"), "the part \"" + sheet1 + "\" is cut short"});
  cases.push_back({"the shared texts cut short", cut("xl/sharedStrings.xml", "<si><t>PRA"),
                   "the part \"xl/sharedStrings.xml\" is cut short"});
  cases.push_back({"the relationships cut short", cut("xl/_rels/workbook.xml.rels", "theme1.xml\"/>"),
                   "the part \"xl/_rels/workbook.xml.rels\" is cut short"});
  cases.push_back({"a theme of nothing but its declaration", cut("xl/theme/theme1.xml", "?>\n"),
                   "the part \"xl/theme/theme1.xml\" is cut short"});
  // The reason of the refused write outlived the library: said in words.
  for (const int reason : {EFBIG, EIO, EDQUOT})
    cases.push_back({std::string("a sheet cut short, the reason left: ") + std::strerror(reason),
                     cut(sheet1, "</row>"), "the part \"" + sheet1 + "\" is cut short", reason});
  // Cut at a row boundary and closed again: well formed, but the later rows'
  // cells are gone.
  cases.push_back({"a sheet closed after its first row",
                   [sheet1](Parts& p) { p[sheet1] = UpTo(p[sheet1], "</row>") + "</sheetData></worksheet>\n"; },
                   "cells of the sheet \"All values\" are missing"});
  cases.push_back({"a sheet without its cells",
                   [](Parts& p) {
                     std::string& s = p["xl/worksheets/sheet2.xml"];
                     s = s.substr(0, s.find("<sheetData>")) + "<sheetData/></worksheet>\n";
                   },
                   "cells of the sheet \"Summary\" are missing"});
  return cases;
}

}  // namespace

TEST(WorkbookWriter, AWorkbookLackingAPartOrCellsIsNotSaved) {
  testsupport::ScratchDir dir("wbk_");
  const fs::path out = dir.Path() / "out";
  fs::create_directory(out);
  const fs::path file = out / "results.xlsx";
  const fs::path handMade = dir.Path() / "hand-made.xlsx";
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.what);
    WriteFile(file, "an earlier export");
    Parts parts = HandMadeParts();
    c.change(parts);
    ASSERT_TRUE(Pack(parts, handMade));
    zipseam::packed = handMade.string();
    zipseam::leftReason = c.reason;
    std::string said = "saved";
    try {
      WorkbookWriter w(file);
      AddHandMadeSheets(w);
      w.Close();
    } catch (const WorkbookError& e) {
      said = e.what();
    }
    zipseam::packed.clear();
    zipseam::leftReason = 0;
    if (c.damage.empty()) {
      // The hand-made workbook itself is whole: it took the name.
      EXPECT_EQ(said, "saved");
      EXPECT_TRUE(testsupport::ReadText(file) == testsupport::ReadText(handMade));
      EXPECT_EQ(ReadWorkbook(file).sheets.at(0).Text(2, 0), "Gewässer µg/L");
    } else {
      const std::string why =
          c.reason ? std::string(std::strerror(c.reason)) : "the written file is damaged (" + c.damage + ")";
      EXPECT_EQ(said, "Cannot write the workbook \"" + file.string() + "\": " + why + ". The workbook was not saved.");
      EXPECT_TRUE(testsupport::ReadText(file) == "an earlier export") << "the earlier export changed";
    }
    EXPECT_EQ(FolderEntries(out), std::vector<std::string>{"results.xlsx"});
  }
}

TEST(WorkbookWriter, RefusesWhatASpreadsheetCannotHold) {
  testsupport::ScratchDir dir("wbk_");
  WorkbookWriter w(dir.Path() / "a.xlsx");
  w.AddSheet("batch 1, case 1 - 250");
  for (const std::string bad : {"", "a name of thirty-two characters!", "a/b", "a:b", "[x]",
                                "'quoted'", "BATCH 1, case 1 - 250"})
    EXPECT_THROW(w.AddSheet(bad), WorkbookError) << bad;
  auto& s = w.AddSheet("meta data");
  EXPECT_THROW(s.SetText(0, 16384, "x"), WorkbookError);
  EXPECT_THROW(s.SetText(1048576, 0, "x"), WorkbookError);
  EXPECT_THROW(s.SetText(0, 0, std::string(32768, 'x')), WorkbookError);
  EXPECT_EQ(w.SheetCount(), 2);
}

TEST(WorkbookReader, CellReferences) {
  struct Case {
    const char* ref;
    bool ok;
    int row, col;
  };
  for (const Case& c : {Case{"A1", true, 0, 0}, Case{"Z1", true, 0, 25}, Case{"AA10", true, 9, 26},
                        Case{"IR1", true, 0, 251}, Case{"IS16", true, 15, 252},
                        Case{"XFD1048576", true, 1048575, 16383}, Case{"XFE1", false, 0, 0},
                        Case{"A1048577", false, 0, 0}, Case{"A0", false, 0, 0},
                        Case{"1A", false, 0, 0}, Case{"A", false, 0, 0}, Case{"", false, 0, 0}}) {
    int r = -1, col = -1;
    EXPECT_EQ(wb::ui::ParseCellReference(c.ref, r, col), c.ok) << c.ref;
    if (c.ok) {
      EXPECT_EQ(r, c.row) << c.ref;
      EXPECT_EQ(col, c.col) << c.ref;
    }
  }
}

TEST(WorkbookReader, NamesTheFileAndThePartThatFailed) {
  testsupport::ScratchDir dir("wbk_");
  const fs::path text = dir.Path() / "plain.xlsx";
  WriteFile(text, "not a workbook");
  try {
    ReadWorkbook(text);
    ADD_FAILURE() << "read a text file";
  } catch (const WorkbookError& e) {
    EXPECT_NE(std::string(e.what()).find("plain.xlsx"), std::string::npos) << e.what();
  }

  // An archive without the workbook's parts.
  const fs::path zipped = dir.Path() / "other.xlsx";
  int code = 0;
  zip_t* z = zip_open(zipped.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  static const char kText[] = "hello";
  zip_source_t* src = zip_source_buffer(z, kText, sizeof kText - 1, 0);
  ASSERT_GE(zip_file_add(z, "readme.txt", src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
  try {
    ReadWorkbook(zipped);
    ADD_FAILURE() << "read an archive without a workbook";
  } catch (const WorkbookError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("other.xlsx"), std::string::npos) << what;
    EXPECT_NE(what.find("xl/"), std::string::npos) << what;
  }
  EXPECT_THROW(ReadWorkbook(dir.Path() / "missing.xlsx"), WorkbookError);
}
