// The window under a locale with a decimal comma, set in the test as Qt sets
// the environment's (LANG=de_DE.UTF-8) when its application object is made:
// the text and number routines keep the full stop, and the workbooks of the
// Bees and aquatic results and of the comparison open in openpyxl (another
// reader than ours) with every number a number, equal to what the window
// shows.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/comma_locale.h"
#include "tests/window/main_window_fixture.h"
#include "tests/window/workbook/openpyxl_probe.h"
#include "tests/workbench/chain_deployment.h"
#include "workbench/chain/chain_text.h"
#include "workbench/data/database.h"
#include "workbench/domain/number_text.h"
#include "workbench/ui/base/utilities.h"
#include "workbench/ui/comparison/comparison_column.h"
#include "workbench/ui/comparison/comparison_page.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/selection_page.h"
#include "workbench/ui/results/model_run.h"
#include "workbench/ui/results/result_page.h"
#include "workbench/ui/shell/window_pages.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CommaLocale;
using wb::TopicType;

// The whole text as one number, read in the C convention (as the workbook
// writer takes a cell's text for a number); nothing when it is no number.
std::optional<double> Number(std::string text) {
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// ---------------------------------------------------------------------------
// The text and number routines

TEST(CommaLocaleRoutines, NumberTextsKeepTheFullStop) {
  const CommaLocale comma;
  ASSERT_TRUE(comma.Active()) << CommaLocale::kMissing;
  {
    using namespace wb::ui;
    EXPECT_EQ(GetSignificantDigits(3, 12.3456), "12.3");
    EXPECT_EQ(GetSignificantDigits(3, 123.456), "123");
    EXPECT_EQ(GetSignificantDigits(3, 0.123456), "0.12");
    EXPECT_EQ(GetSignificantDigits(5, -2.5), "-2.500");  // "-2.50000" cut to six characters
    EXPECT_EQ(FileSizeText(999), "999 bytes");
    EXPECT_EQ(FileSizeText(1000), "0.97KB");
    EXPECT_EQ(FileSizeText(1536 * 1024), "1.50MB");
    EXPECT_EQ(ZeroPad(7, 2), "07");
  }
  // The grids' and workbooks' number texts.
  EXPECT_EQ(wb::FormatFloatGeneral(13.85, 4, 2), "13.85");
  EXPECT_EQ(wb::FormatFloatGeneral(0.00001234, 4, 2), "1.234E-05");
  EXPECT_EQ(wb::FormatFloatGeneral(1.0 / 3.0, 255, 0), "0.3333333333333333");
  EXPECT_EQ(wb::FormatFloatNumber(1234.56789, 8, 4), "1,234.5679");
  // The model chain's input texts and the numbers it reads back.
  {
    using namespace wb::chain;
    EXPECT_EQ(FormatGeneral(0.5, 6), "0.5");
    EXPECT_EQ(FormatFixed(2.5, 3), "2.500");
    EXPECT_EQ(FormatFixedLeft(2.32, 9, 3), "2.320    ");
    EXPECT_EQ(FormatExp2(0.0000123), "1.2E-05");
    EXPECT_EQ(FormatLogValue(123456789.12345679), "123456789.123457");
    double v = 0;
    ASSERT_TRUE(ParseNumber("13.85", v));
    EXPECT_EQ(v, 13.85);
    EXPECT_FALSE(ParseNumber("13,85", v));
  }
  // The database's values as texts and back.
  EXPECT_EQ(wb::FieldValue(0.5).AsString(), "0.5");
  EXPECT_EQ(wb::FieldValue(std::string("13.85")).AsDouble(), 13.85);
  EXPECT_THROW((void)wb::FieldValue(std::string("13,85")).AsDouble(), wb::DatabaseError);
  // The locale was still the comma's: the routines did not depend on it.
  EXPECT_TRUE(comma.Active());
}

// ---------------------------------------------------------------------------
// Workbooks read back by openpyxl

// Every cell openpyxl reads from a workbook: (sheet, row, column) -> the
// number, or the text.
struct ReadCell {
  bool number = false;
  double value = 0;
  std::string text;
};
using ReadBook = std::map<std::tuple<std::string, int, int>, ReadCell>;

// Also the width of each sheet's column A, which the writer sets or fits:
// a width written with a comma makes the file one openpyxl refuses.
ReadBook ReadWithOpenpyxl(const std::string& python, const fs::path& file, std::map<std::string, double>& widthA) {
  const std::string out = openpyxl_probe::Run(python, file,
                                              "import json\n"
                                              "for ws in wb.worksheets:\n"
                                              "    w = ws.column_dimensions['A'].width\n"
                                              "    print(json.dumps(['width', ws.title, float(w or 0)]))\n"
                                              "    for row in ws.iter_rows():\n"
                                              "        for c in row:\n"
                                              "            v = c.value\n"
                                              "            if v is None: continue\n"
                                              "            n = isinstance(v, (int, float)) and not isinstance(v, bool)\n"
                                              "            print(json.dumps(['cell', ws.title, c.row - 1, c.column - 1, n,"
                                              " float(v) if n else str(v)]))\n");
  ReadBook book;
  for (const QByteArray& line : QByteArray::fromStdString(out).split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    const QJsonArray a = QJsonDocument::fromJson(line).array();
    if (a.at(0).toString() == "width") {
      widthA[a.at(1).toString().toStdString()] = a.at(2).toDouble();
      continue;
    }
    ReadCell c;
    c.number = a.at(4).toBool();
    if (c.number)
      c.value = a.at(5).toDouble();
    else
      c.text = a.at(5).toString().toStdString();
    book[{a.at(1).toString().toStdString(), a.at(2).toInt(), a.at(3).toInt()}] = c;
  }
  return book;
}

// Whether the text is a date as the values grids show one (2001-06-01).
bool IsDateText(const std::string& t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

// Compares a cell of what openpyxl read with the text the window shows:
// a number text is a number cell of the same value, a date a date cell of
// that day, any other text a text cell. Counts the numbers.
void ExpectCellShows(const ReadBook& book, const std::string& sheet, int row, int col, std::string shown,
                     int& numbers) {
  for (std::size_t p; (p = shown.find("\r\n")) != std::string::npos;) shown.erase(p, 1);
  const auto it = book.find({sheet, row, col});
  if (shown.empty()) {
    EXPECT_TRUE(it == book.end()) << sheet << " " << row << " " << col;
    return;
  }
  ASSERT_TRUE(it != book.end()) << sheet << " row " << row << " column " << col << ": \"" << shown << "\"";
  const ReadCell& c = it->second;
  if (const auto v = Number(shown)) {
    EXPECT_TRUE(c.number) << sheet << " row " << row << " column " << col << ": \"" << shown << "\" read as \""
                          << c.text << "\"";
    EXPECT_DOUBLE_EQ(c.value, *v) << sheet << " row " << row << " column " << col << ": \"" << shown << "\"";
    ++numbers;
  } else if (IsDateText(shown)) {
    // A date cell, which openpyxl reads as that day at midnight.
    EXPECT_FALSE(c.number) << sheet << " row " << row << " column " << col << ": \"" << shown << "\"";
    EXPECT_EQ(c.text, shown + " 00:00:00") << sheet << " row " << row << " column " << col;
  } else {
    EXPECT_FALSE(c.number) << sheet << " row " << row << " column " << col << ": \"" << shown << "\"";
    EXPECT_EQ(c.text, shown) << sheet << " row " << row << " column " << col;
  }
}

// The main window started under a comma locale (the locale stays until the
// test ends, the window closed before it).
class CommaLocaleWindow : public wintest::MainWindowFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(comma_->Active()) << CommaLocale::kMissing;
    python = openpyxl_probe::Python();
    if (python.empty()) GTEST_SKIP() << openpyxl_probe::kMissing;
    StartOnCopies("AdvancedMode=1\n");
  }
  void TearDown() override {
    for (const auto& e : services.dialogs.shown) ADD_FAILURE() << "dialog: " << e.text;
    if (window && window->isVisible()) CloseWithYes();
  }

  wb::Project& Pra() { return *context->manager->PRA(); }
  // The goal's Results button, then Export to MS Excel on the result page:
  // the file `name` in the scratch folder, read back by openpyxl and
  // compared with both grids of the page. Returns the number cells seen.
  int ExportResultsAndCompare(const char* panel, const std::string& name) {
    auto* results = Find(panel)->findChild<QToolButton*>("btnResults");
    EXPECT_TRUE(results && results->isEnabled()) << panel;
    if (!results) return 0;
    QTest::mouseClick(results, Qt::LeftButton);
    EXPECT_EQ(window->CurrentPage(), "tsResults");
    const fs::path file = Scratch() / name;
    services.files.answers.push_back(wb::ui::Q(file.string()));
    services.dialogs.answers.push_back(wb::DialogAnswer::No);
    QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);
    EXPECT_TRUE(services.dialogs.Saw("Ready exporting!"));
    services.dialogs.shown.clear();

    std::map<std::string, double> widths;
    const ReadBook book = ReadWithOpenpyxl(python, file, widths);
    EXPECT_GE(widths["All values"], 19.0);
    EXPECT_GE(widths["Summary"], 19.0);
    int numbers = 0;
    const wb::ui::ResultPage* page = window->Results();
    const std::pair<const char*, wb::ui::TextGrid> grids[] = {{"All values", page->AllValuesTexts()},
                                                              {"Summary", page->ExportTexts()}};
    for (const auto& [sheet, grid] : grids)
      for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColumnCount(); ++c) ExpectCellShows(book, sheet, r, c, grid.At(r, c), numbers);
    return numbers;
  }

  std::unique_ptr<CommaLocale> comma_ = std::make_unique<CommaLocale>();
  std::string python;
};

// Bees → Results → Export to MS Excel of the example project: 0.5 kg/ha,
// the hazard quotients and the column widths in the C convention.
TEST_F(CommaLocaleWindow, BeesResultsWorkbookReadsBackWithTheWindowsNumbers) {
  ChooseProject("Example: potatoes");
  const int numbers = ExportResultsAndCompare("frameAssessmentBEE", "bees.xlsx");
  EXPECT_GT(numbers, 10);
  // A value that is no whole number among them (the rate, 0.5 kg/ha).
  const wb::ui::TextGrid all = window->Results()->AllValuesTexts();
  bool fraction = false;
  for (const auto& row : all.rows)
    for (const std::string& t : row)
      if (const auto v = Number(t); v && *v != std::floor(*v)) fraction = true;
  EXPECT_TRUE(fraction);
}

// The aquatic goal calculated through the model chain under the comma
// locale, then its results exported.
TEST_F(CommaLocaleWindow, AquaticResultsWorkbookReadsBackWithTheWindowsNumbers) {
  ChooseProject("Example: potatoes");
  context->calculations->SetChainSettings(wbtest::DeployChainData(Scratch() / "deploy"));
  wb::ui::ModelRun* run = window->Pages().Run();
  ASSERT_NE(run, nullptr);
  QSignalSpy done(run, &wb::ui::ModelRun::finished);
  QTest::mouseClick(Find("frameAssessmentAQ")->findChild<QPushButton*>("btnCalcAQSW"), Qt::LeftButton);
  ASSERT_TRUE(done.wait(300000));
  ASSERT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  // The example's concentrations (ug/L), as in the C locale.
  ASSERT_EQ(Pra().PRZMDRESKAcalcResults.size(), 3u);
  EXPECT_DOUBLE_EQ(Pra().PRZMDRESKAcalcResults[0][0], 11.78);
  EXPECT_DOUBLE_EQ(Pra().PRZMDRESKAcalcResults[1][0], 3.805);
  EXPECT_DOUBLE_EQ(Pra().PRZMDRESKAcalcResults[2][0], 3.329);
  EXPECT_GT(ExportResultsAndCompare("frameAssessmentAQ", "aquatic.xlsx"), 10);
}

// The comparison page's export of two columns: every value of a column's
// grids stands in its case column as the number the grid shows.
TEST_F(CommaLocaleWindow, ComparisonWorkbookReadsBackWithTheColumnsNumbers) {
  wb::ui::ComparisonPage* page = window->Comparison();
  ASSERT_NE(page, nullptr);
  wb::ui::ComparisonColumn* a = page->AddComparison();
  wb::ui::ComparisonColumn* b = page->AddComparison();
  window->Action("actCompare")->trigger();
  for (wb::ui::ComparisonColumn* col : {a, b}) {
    const int i = col->ProjectLookup()->findData(QVariant::fromValue<qlonglong>(1));
    ASSERT_GE(i, 0);
    col->ProjectLookup()->setCurrentIndex(i);
    emit col->ProjectLookup()->activated(i);
  }
  const int rate = b->ApplicationLookup()->findData(QVariant::fromValue<qlonglong>(3));
  ASSERT_GE(rate, 0);
  b->ApplicationLookup()->setCurrentIndex(rate);
  emit b->ApplicationLookup()->activated(rate);

  const fs::path file = Scratch() / "compare.xlsx";
  services.files.answers = {wb::ui::Q(file.string())};
  services.dialogs.answers = {wb::DialogAnswer::No};
  QTest::mouseClick(Find<QPushButton>("btnExportSelected"), Qt::LeftButton);
  ASSERT_TRUE(services.dialogs.Saw("Ready exporting!"));
  services.dialogs.shown.clear();

  std::map<std::string, double> widths;
  const ReadBook book = ReadWithOpenpyxl(python, file, widths);
  const std::string sheet = "compare 1, case 1 - 2";
  ASSERT_EQ(widths.count(sheet), 1u);
  EXPECT_GT(widths[sheet], 0.0);
  const auto text = [&book, &sheet](int row, int col) {
    const auto it = book.find({sheet, row, col});
    return it == book.end() || it->second.number ? std::string() : it->second.text;
  };
  EXPECT_EQ(text(0, 1), "case 1");
  EXPECT_EQ(text(3, 1), "(2) Alphazin");

  int numbers = 0;
  for (const auto& [goal, header] : {std::pair{TopicType::TE, "Terrestrial ecosystem"},
                                     std::pair{TopicType::BE, "Bees"},
                                     std::pair{TopicType::GW, "Groundwater for drinking water"}}) {
    int headerRow = -1;
    for (const auto& [key, cell] : book)
      if (std::get<0>(key) == sheet && std::get<2>(key) == 0 && cell.text == header) headerRow = std::get<1>(key);
    ASSERT_GT(headerRow, 0) << header;
    for (int col = 0; col < 2; ++col) {
      wb::ui::ComparisonColumn* column = page->CompareFrames()[static_cast<std::size_t>(col)];
      const QTableWidget* g = column->Results(goal)->Grid();
      int row = headerRow + 1;
      for (int r = 0; r < column->Results(goal)->ResultRowCount(); ++r) {
        const QTableWidgetItem* label = g->item(r, 0);
        const QTableWidgetItem* value = g->item(r, 1);
        if (!label || label->text().toStdString() != text(row, 0)) continue;  // a hidden input
        ExpectCellShows(book, sheet, row, col + 1, value ? value->text().toStdString() : std::string(), numbers);
        ++row;
      }
    }
  }
  EXPECT_GT(numbers, 10);
}

}  // namespace
