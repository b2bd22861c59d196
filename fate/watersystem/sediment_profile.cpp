/*
 * Reads table SedimentProfile into horizons, builds the layer grid from them and chooses the
 * output layers from option OutputDepths, writing to the log as it goes. GetSedimentProfile runs
 * the steps in a fixed order: the horizon table, the grid, dims.NumLay, then the output layers,
 * which need the finished grid's layer count and lower boundary. Each reader keeps the input line
 * it is on in a variable whose address goes to KeywordFile::AtLine, so a failure names that line.
 * Horizon rows are checked before the header lines, so a bad row is reported even when the header
 * is also wrong.
 */
#include "fate/watersystem/sediment_profile.h"

#include <cmath>
#include <limits>
#include <ostream>

#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/text.h"

namespace fate {

namespace {

// Routine names passed to mu::Fail as the source of each error.
constexpr const char* kProfile = "GetSedimentProfile";
constexpr const char* kOutRows = "GetOutRows";

// Writes nothing when the keyword file has no log and adds no newline, so each text carries its
// own.
void Log(const mu::KeywordFile& kw, const std::string& text) {
  if (std::ostream* log = kw.Log()) *log << text;
}

// A whole number within the range of a layer count, or nothing.
bool AsLayerCount(double v, int& out) {
  // Rejects NaN, infinities, fractions and magnitudes above 1e9, which keeps the cast to int in
  // range: 3.0 gives 3, 3.5 fails. Negative whole numbers pass this test.
  if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 1e9) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

namespace {

// Keeps in `at` the line it reads: an error names it.
std::vector<Horizon> ReadHorizons(mu::KeywordFile& kw, const mu::KeywordFile::Record& rec,
                                  std::size_t& at) {
  at = rec.LineNumber;
  mu::KeywordFile::Cursor cursor = rec.After;
  // The count includes the column-name and unit lines, so one horizon needs at least 3 lines; a
  // count of 5 gives 3 horizons.
  const int count = kw.CountRecord(cursor, "SedimentProfile");
  if (count < 3) {
    mu::Fail(kProfile, "There should be at least one horizon in the SedimentProfile table");
  }
  const int num_hor = count - 2;

  // First pass: the horizon rows.
  std::vector<Horizon> horizons;
  horizons.reserve(static_cast<std::size_t>(num_hor));
  cursor = rec.After;
  // Skips the column-name and unit lines, which are checked only after all rows have been read.
  cursor.ReadLine();
  cursor.ReadLine();
  for (int h = 1; h <= num_hor; ++h) {
    const std::string* line = cursor.ReadLine();
    at = cursor.LineNumber();
    if (line == nullptr) {
      mu::Fail(kProfile, "Fatal while READING record SedimentProfile", mu::Fmt("(a,i2)", {"Last row read is ", h}));
    }
    const auto values = mu::ReadListReals(*line, 2);
    Horizon hor;
    // The || short-circuits, so *values is never read when parsing failed; the row-problem hint is
    // added only in that case.
    if (!values || !AsLayerCount((*values)[1], hor.NumLay)) {
      mu::Fail(kProfile, "Error while reading table SedimentProfile",
               "Last row read was: " + std::to_string(h) + ", " + kw.Where(cursor.LineNumber()) + ": " +
                   mu::Shown(*line, 40),
               "Expected the thickness (m) and the whole number of layers of the horizon" +
                   (values ? std::string() : "; " + mu::ListRowProblem(*line, 2)));
    }
    // The thickness is stored only after the layer count is accepted, so CheckHorizon sees the
    // complete horizon with its 1-based number.
    hor.ThiHor = (*values)[0];
    CheckHorizon(h, hor);
    horizons.push_back(hor);
  }

  // Header lines.
  cursor = rec.After;
  const std::string* columns = cursor.ReadLine();
  at = cursor.LineNumber();
  // A missing line counts as empty, which gives no words and fails the column-count test.
  const auto col_words = kw.GetWords(columns ? *columns : std::string());
  if (col_words.size() != 2) mu::Fail(kProfile, "Number of columns in table SedimentProfile must be 2");
  // Names are compared exactly, case included; indexing is in range because the size test above
  // passed.
  if (col_words[0] != "ThiHor" || col_words[1] != "NumLay") {
    mu::Fail(kProfile, "2nd line in table SedimentProfile must be: ThiHor NumLay");
  }
  const std::string* units = cursor.ReadLine();
  at = cursor.LineNumber();
  const auto unit_words = kw.GetWords(units ? *units : std::string());
  if (unit_words.size() != 1) mu::Fail(kProfile, "Number of dimension identifiers in Sedimentprofile must be 1");
  if (unit_words[0] != "(m)") mu::Fail(kProfile, "3rd line in table SedimentProfile must be:    (m)");
  return horizons;
}

}  // namespace

std::vector<Horizon> ReadSedimentProfileTable(mu::KeywordFile& kw) {
  const auto rec = kw.GetRecord("SedimentProfile", 2);
  std::size_t at = rec.LineNumber;
  // The lambda captures at by reference, so each update made in ReadHorizons shows through the
  // pointer handed to AtLine.
  return kw.AtLine(&at, [&] { return ReadHorizons(kw, rec, at); });
}

std::vector<int> ReadOutputLayers(mu::KeywordFile& kw, const SedimentGrid& grid) {
  // The option comes back as 1, 2 or 3 in the order None, All, table; None leaves the list empty.
  const int opt = kw.RdOption("OutputDepths", "None All table");
  std::vector<int> layers;
  if (opt == 2) {
    for (int l = 1; l <= grid.NumLay(); ++l) layers.push_back(l);
  } else if (opt == 3) {
    auto rec = kw.GetRecord("OutputDepths", 2, "(m)");
    mu::KeywordFile::Cursor cursor = rec.After;
    const int count = kw.CountRecord(cursor, "OutputDepths");
    cursor = rec.After;
    std::vector<double> depths;
    depths.reserve(static_cast<std::size_t>(count));
    for (int k = 1; k <= count; ++k) {
      const std::string* line = cursor.ReadLine();
      // The location text uses the row index k within the table, not the file line; the file line
      // is added separately.
      const std::string where = mu::Fmt("(a,i2)", {"Last line read is line-number ", k});
      if (line == nullptr) mu::Fail(kOutRows, "Fatal while reading table OutputDepths", where);
      const auto value = mu::ReadListReals(*line, 1);
      if (!value) {
        mu::Fail(kOutRows, "Error while reading table OutputDepths",
                 where + ", " + kw.Where(cursor.LineNumber()) + ": " + mu::Shown(*line, 40),
                 "Expected a depth (m) on each line; " + mu::ListRowProblem(*line, 1));
      }
      const double d = (*value)[0];
      const std::string row = where + ", " + kw.Where(cursor.LineNumber());
      // The negated test rejects NaN as well as zero and negative depths.
      if (!(d > 0.0)) mu::Fail(kOutRows, "Depth in table OutputDepths must be > 0", row);
      // The deepest layer's lower boundary, within the position tolerance
      // of the layer search.
      const double bottom = -grid.ZBou(grid.NumLay());
      // The 1e-6 m slack accepts a depth that is off only by rounding: with ZBou(NumLay) = -0.5
      // the bottom is 0.5 m, so 0.5000008 passes and 0.501 fails.
      if (d > bottom + 1e-6)
        mu::Fail(kOutRows, "Depth in table OutputDepths lies below the sediment profile", row,
                 "Depth " + std::string(mu::Trim(mu::Fmt("(g12.5)", {d}))) + " m; the layers of table SedimentProfile reach " +
                     std::string(mu::Trim(mu::Fmt("(g12.5)", {bottom}))) + " m");
      depths.push_back(d);
    }
    layers = SelectOutputLayers(grid, depths);
  }
  return layers;
}

SedimentProfileResult GetSedimentProfile(mu::KeywordFile& kw, Dimensions& dims, const std::string& real_format) {
  Log(kw, SedimentProfileLogHeader());
  SedimentProfileResult result;
  const std::vector<Horizon> horizons = ReadSedimentProfileTable(kw);
  // The grid's errors concern the table as a whole.
  const auto table = kw.FindRecord("SedimentProfile", 2);
  const std::size_t at = table ? table->LineNumber : 0;
  result.Grid = kw.AtLine(&at, [&] { return SedimentGrid::FromHorizons(horizons); });
  // Set straight after the grid is built, so that anything allocated per layer from here on gets
  // the grid's layer count.
  dims.NumLay = result.Grid.NumLay();
  // Read only after the grid exists, because the depth check and the layer selection use its
  // NumLay and ZBou.
  result.Grid.SetOutputLayers(ReadOutputLayers(kw, result.Grid));
  Log(kw, SedimentProfileLogRows(result.Grid));
  for (std::size_t h = 0; h < horizons.size(); ++h) {
    // h is 0-based here, while the message numbers horizons from 1 as in the table.
    if (horizons[h].NumLay == 0)
      Log(kw, "Horizon " + std::to_string(h + 1) + " of table SedimentProfile has 0 layers: it adds no layer\n");
  }
  result.OutputDepthsLine = OutputDepthsLine(result.Grid, real_format);
  return result;
}

}  // namespace fate
