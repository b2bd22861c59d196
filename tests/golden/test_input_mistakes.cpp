// Wrong input that would still run to a normal end, each made on a copy of
// an example beside a valid form of the same place: the wrong one stops with
// a message naming the file, the line and what was expected; the valid one
// ends with the success marker.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "lib/process.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;
const fs::path kProgram = fs::path(DRESKA_BINARY_DIR) / "dreska_focus_311";

// One change of a line: the first line that is `from` (the nth with nth
// given; after the lines changed before it) becomes `to` (several lines when
// it holds line breaks, none when empty).
struct Edit {
  std::string from, to;
  int nth = 1;
};

struct MistakeCase {
  const char* name;
  const char* example;
  std::string file;  // the file changed, in the example's folder
  std::vector<Edit> edits;
  // Empty: the run ends normally; else texts of the error file, in order.
  std::vector<std::string> error = {};
  std::string log = {};  // a text of the log of a normal end
};

std::string ApplyEdits(const std::string& text, const std::vector<Edit>& edits) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  for (const Edit& e : edits) {
    bool found = false;
    int seen = 0;
    for (std::size_t i = 0; i < lines.size() && !found; ++i) {
      if (lines[i] != e.from || ++seen < e.nth) continue;
      found = true;
      if (e.to.empty()) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        lines[i] = e.to;
      }
    }
    EXPECT_TRUE(found) << "no line " << e.from;
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Runs the example's input in `dir`: the status and the error file's text.
std::pair<int, std::string> RunExample(const fs::path& dir, const std::string& example) {
  const int status = mu::RunProcess(true, false, {kProgram.string(), example + ".drq"}, dir);
  const fs::path err = dir / (example + ".err");
  return {status, fs::exists(err) ? testsupport::ReadText(err) : std::string()};
}

// A fresh copy of an example in the temporary folder.
fs::path CopyExample(const std::string& example, const std::string& name) {
  const fs::path dir = fs::temp_directory_path() /
                       ("dreska_mistake_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::copy(kSource / "examples" / example, dir, fs::copy_options::recursive);
  return dir;
}

void ChangeFile(const fs::path& file, const std::vector<Edit>& edits) {
  const std::string text = testsupport::ReadText(file);
  std::ofstream(file, std::ios::binary) << ApplyEdits(text, edits);
}

class InputMistakes : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(InputMistakes, StopWithTheirPlaceBesideTheValidForm) {
  const MistakeCase& c = GetParam();
  const fs::path dir = CopyExample(c.example, c.name);
  ChangeFile(dir / c.file, c.edits);
  const auto [status, errText] = RunExample(dir, c.example);
  if (c.error.empty()) {
    EXPECT_EQ(status, 0) << errText;
    EXPECT_TRUE(fs::exists(dir / "dreska.ok"));
    if (!c.log.empty()) {
      const std::string log = testsupport::ReadText(dir / (std::string(c.example) + ".log"));
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
  } else {
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists(dir / "dreska.ok"));
    std::size_t at = 0;
    for (const std::string& part : c.error) {
      const std::size_t found = errText.find(part, at);
      EXPECT_NE(found, std::string::npos) << "\"" << part << "\" in\n" << errText;
      if (found != std::string::npos) at = found + part.size();
    }
  }
  fs::remove_all(dir);
}

const std::string kDrift = "02-Jun-1980-09h00     Drift     0.5    0.    100.";
const std::string kFlwWatSpg = "0.                    FlwWatSpg       (m3.m-2.d-1)";
const std::string kConSysWatIni = "0.                    ConSysWatIni           (g.m-3)";
const std::string kTemWatIni = "15.                   TemWatIni       (C)";
const std::string kFacCldC1 = "50.                   FacCldC1        (W.m-2)";
const std::string kFacCldB1 = "-0.75                 FacCldB1        (-)";
const std::string kThiLayTgt = "0.05                  ThiLayTgt              (m)";
const std::string kWaterBodyRow = "100.  5       1.0        0.0           0.3";
const std::string kMolMas = "300.                  MolMas_Parent   (g.mol-1)";
const std::string kM2zRow = "05-Jan-1980-22:00   0.0200           0.000200";

INSTANTIATE_TEST_SUITE_P(
    Examples, InputMistakes,
    ::testing::Values(
        // A dated event below its table's end: the application would be lost.
        MistakeCase{"EventInItsTable", "weather_daily", "weather_daily.drq",
                    {{kDrift, kDrift + "\n05-Jun-1980-09h00     Drift     0.1    0.    100."}}},
        MistakeCase{"EventBelowEndTable", "weather_daily", "weather_daily.drq",
                    {{kDrift, ""}, {"table HorizontalProfiles", kDrift + "\ntable HorizontalProfiles"}},
                    {"A dated table row outside any table: " + kDrift,
                     "Line 154 of file", "weather_daily.drq"}},
        // "table OptOutputDistances" is a record, not the start of a table.
        MistakeCase{"DistanceInItsTable", "weather_daily", "weather_daily.drq",
                    {{"10.", "5.\n10."}}},
        MistakeCase{"NumberAfterTheOptionRecord", "weather_daily", "weather_daily.drq",
                    {{"table                 OptOutputDistances",
                      "table                 OptOutputDistances\n5."}},
                    {"A row of numbers outside any table: 5.", "Line 40 of file"}},
        // A distance of 0 selects no segment; a negative one is no distance.
        MistakeCase{"DistanceZero", "weather_daily", "weather_daily.drq", {{"10.", "0."}}},
        MistakeCase{"NegativeDistance", "weather_daily", "weather_daily.drq", {{"10.", "-10."}},
                    {"Distance in table OutputDistances must be >= 0",
                     "Last line read is line-number  1", "Line 41 of file"}},
        // Initial concentration: no solution holds more than the water's
        // own mass (1e6 g.m-3).
        MistakeCase{"InitialConcentration", "weather_daily", "weather_daily.drq",
                    {{kConSysWatIni, "1.   ConSysWatIni  (g.m-3)"}}},
        MistakeCase{"InitialConcentrationAboveWater", "weather_daily", "weather_daily.drq",
                    {{kConSysWatIni, "1e9  ConSysWatIni  (g.m-3)"}},
                    {"FATAL: value > maximum", "ConSysWatIni (Line 147 of file"}},
        // A record slipped into table OutputDepths (hydrology only).
        MistakeCase{"DepthsInFreeForm", "hyd_ditch", "hyd_ditch.drq",
                    {{"0.01", "0.01 / the top layer\n0.05"}}},
        MistakeCase{"RecordInsideTheDepths", "hyd_ditch", "hyd_ditch.drq",
                    {{kFlwWatSpg, ""}, {"0.01", "0.01\n" + kFlwWatSpg}},
                    {"A record inside table OutputDepths: 0.", "Line 76 of file",
                     "end the table with \"end_table\""}},
        // Depths: from above 0 to the bottom of the profile (0.05 m).
        MistakeCase{"DepthAtTheBottom", "hyd_ditch", "hyd_ditch.drq", {{"0.01", "0.0500005"}}},
        MistakeCase{"DepthZero", "hyd_ditch", "hyd_ditch.drq", {{"0.01", "0"}},
                    {"Depth in table OutputDepths must be > 0", "Line 75 of file"}},
        MistakeCase{"DepthBelowTheSediment", "hyd_ditch", "hyd_ditch.drq", {{"0.01", "10000"}},
                    {"Depth in table OutputDepths lies below the sediment profile",
                     "Line 75 of file", "Depth 10000. m; the layers of table SedimentProfile reach 0.50000E-01 m"}},
        MistakeCase{"DepthFarBelowTheSediment", "hyd_ditch", "hyd_ditch.drq", {{"0.01", "1e30"}},
                    {"Depth in table OutputDepths lies below the sediment profile"}},
        // Horizons: one of 0 layers adds none; none reaches below 10 m.
        MistakeCase{"HorizonOfNoLayers", "hyd_ditch", "hyd_ditch.drq",
                    {{"0.04    4", "0.04    4\n0.5     0"}}, {},
                    "Horizon 3 of table SedimentProfile has 0 layers: it adds no layer"},
        MistakeCase{"DeepHorizon", "hyd_ditch", "hyd_ditch.drq", {{"0.04    4", "1e4     4"}},
                    {"The horizons of table SedimentProfile must not reach deeper than 10 m",
                     "Last row read was: 2"}},
        MistakeCase{"VeryDeepHorizon", "hyd_ditch", "hyd_ditch.drq", {{"0.01    4", "1e9     4"}},
                    {"must not reach deeper than 10 m", "Last row read was: 1"}},
        // Coupling records: a value after the last one needed in every
        // record, or a comment after a slash, is read; one value inserted
        // mid-row would shift the columns.
        MistakeCase{"CouplingRecordWithComment", "drainage_ditch", "drainage_ditch.m2z",
                    {{kM2zRow, kM2zRow + " / the drains run"}}},
        // The inputs of the heat balance and the clear-sky radiation have
        // physical ranges: water from freezing to 40 C at the start.
        MistakeCase{"WaterAtFreezing", "weather_daily", "weather_daily.drq",
                    {{kTemWatIni, "0.                    TemWatIni       (C)"}}},
        MistakeCase{"WaterAt40C", "weather_daily", "weather_daily.drq",
                    {{kTemWatIni, "40.                   TemWatIni       (C)"}}},
        MistakeCase{"WaterBelowFreezing", "weather_daily", "weather_daily.drq",
                    {{kTemWatIni, "-300.                 TemWatIni       (C)"}},
                    {"FATAL: value < minimum", "TemWatIni (Line 81 of file", "weather_daily.drq"}},
        MistakeCase{"WaterAbove40C", "weather_daily", "weather_daily.drq",
                    {{kTemWatIni, "40.5                  TemWatIni       (C)"}},
                    {"FATAL: value > maximum", "TemWatIni (Line 81 of file"}},
        MistakeCase{"LongwaveOfCloudsAtItsMaximum", "weather_daily", "weather_daily.drq",
                    {{kFacCldC1, "300.                  FacCldC1        (W.m-2)"}}},
        MistakeCase{"LongwaveOfCloudsAboveItsMaximum", "weather_daily", "weather_daily.drq",
                    {{kFacCldC1, "301.                  FacCldC1        (W.m-2)"}},
                    {"FATAL: value > maximum", "FacCldC1 (Line 82 of file"}},
        MistakeCase{"CloudsTakeAllRadiation", "weather_daily", "weather_daily.drq",
                    {{kFacCldB1, "-1.                   FacCldB1        (-)"}}},
        MistakeCase{"CloudsAddRadiation", "weather_daily", "weather_daily.drq",
                    {{kFacCldB1, "0.5                   FacCldB1        (-)"}},
                    {"FATAL: value > maximum", "FacCldB1 (Line 77 of file"}},
        // A record or table given twice: the readers would take the first
        // and never see the second. A commented-out copy is no record.
        MistakeCase{"RecordCommentedOutBelowItself", "weather_daily", "weather_daily.drq",
                    {{kThiLayTgt, kThiLayTgt + "\n* 0.10                  ThiLayTgt              (m)"}}},
        MistakeCase{"ConsoleSwitchOnALineOfItsOwn", "weather_daily", "weather_daily.drq",
                    {{kThiLayTgt, kThiLayTgt + "\nIOMode_StdOut"}}},
        MistakeCase{"RecordGivenTwice", "weather_daily", "weather_daily.drq",
                    {{kThiLayTgt, kThiLayTgt + "\n0.10                  ThiLayTgt              (m)"}},
                    {"Record ThiLayTgt is given twice: in Line 112 of file", "weather_daily.drq",
                     "and in Line 113 of file", "remove one of them"}},
        MistakeCase{"TableGivenTwice", "weather_daily", "weather_daily.drq",
                    {{"table horizon DispersionLength",
                      "table OutputDepths (m)\n0.02\nend_table\ntable horizon DispersionLength"}},
                    {"Table OutputDepths is given twice: in Line 103 of file",
                     "and in Line 106 of file"}},
        MistakeCase{"EmptyTableBeforeTheRealOne", "weather_daily", "weather_daily.drq",
                    {{"table horizon CntSysSedIni (mg.kg-1)",
                      "table OutputDepths (m)\nend_table\ntable horizon CntSysSedIni (mg.kg-1)"}},
                    {"Table OutputDepths is given twice: in Line 99 of file",
                     "and in Line 105 of file"}},
        MistakeCase{"TableInsideATable", "weather_daily", "weather_daily.drq",
                    {{kWaterBodyRow, kWaterBodyRow + "\ntable OutputDepths (m)"}},
                    {"Table OutputDepths opens inside table WaterBody",
                     "Table WaterBody opens in Line 34 of file",
                     "has no end_table before Line 38 of file"}},
        MistakeCase{"WordBelowTheTablesEnd", "weather_daily", "weather_daily.drq",
                    {{kMolMas, "Metab\n" + kMolMas}},
                    {"A word outside any table: Metab", "in Line 119 of file",
                     "table compounds ends in Line 118 of file"}},
        MistakeCase{"EndTableWithoutItsTable", "weather_daily", "weather_daily.drq",
                    {{"table HorizontalProfiles", ""}},
                    {"A word outside any table: end_table", "in Line 155 of file",
                     "table Loadings ends in Line 154 of file"}},
        MistakeCase{"TableWithoutItsEnd", "weather_daily", "weather_daily.drq",
                    {{"end_table", "", 12}},
                    {"Table HorizontalProfiles has no end_table",
                     "The table opens in Line 155 of file", "and the file ends in Line"}},
        MistakeCase{"CouplingValueInsertedMidRow", "drainage_ditch", "drainage_ditch.m2z",
                    {{kM2zRow, "05-Jan-1980-22:00 1.0 0.0200 0.000200"}},
                    {"Fatal while reading m2z record", "File drainage_ditch.m2z, line 124: "
                     "the record holds 3 numbers after the date word where the first record "
                     "(line 7) holds 2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every error of the input names the file, the line of the record or row
// at fault, and what was expected.
INSTANTIATE_TEST_SUITE_P(
    ErrorsNameTheirFileAndLine, InputMistakes,
    ::testing::Values(
        MistakeCase{"WaterBodyColumns", "weather_daily", "weather_daily.drq",
                    {{"Len   NumSeg  WidWatSys  SloSidWatSys  DepWatDefPer",
                      "Len   NumSeg  WidWatSys  SloSidWatSys"}},
                    {"Number of columns in table WaterBody must be 5", "holds 4 names",
                     "(Line 35 of file", "weather_daily.drq)"}},
        MistakeCase{"SedimentProfileColumns", "weather_daily", "weather_daily.drq",
                    {{"ThiHor  NumLay", "ThiHor  Layers"}},
                    {"2nd line in table SedimentProfile must be: ThiHor NumLay",
                     "(Line 87 of file", "weather_daily.drq)"}},
        MistakeCase{"SedimentPropertyAboveItsRange", "weather_daily", "weather_daily.drq",
                    {{"1    800.      0.09", "1    3000.     0.09"}},
                    {"FATAL: value > maximum",
                     "Variable name is: SedimentProperties (Line 96 of file", "weather_daily.drq)"}},
        MistakeCase{"SedimentContentBelowZero", "weather_daily", "weather_daily.drq",
                    {{"1    0.", "1    -1."}},
                    {"FATAL: value < minimum", "CntSysSedIni (Line 100 of file",
                     "weather_daily.drq)"}},
        MistakeCase{"UnknownEdition", "weather_daily", "weather_daily.drq",
                    {{"FOCUSDRESKA           CallingProgram", "XYZ   CallingProgram"}},
                    {"Unknown edition in record CallingProgram: XYZ",
                     "Expected one of FOCUSDRESKA", "in Line 10 of file", "weather_daily.drq"}},
        MistakeCase{"PrintIntervalOfAYearFromJune", "weather_daily", "weather_daily.drq",
                    {{"Day                   OptDelTimPrn", "Year                  OptDelTimPrn"}},
                    {"OptDelTimPrn was set to Year",
                     "TimStart must be set equal to the beginning of a year",
                     "(Line 24 of file", "weather_daily.drq)"}},
        MistakeCase{"PrintIntervalNotWholeDays", "weather_daily", "weather_daily.drq",
                    {{"Day                   OptDelTimPrn",
                      "Other                 OptDelTimPrn\n2.5   DelTimPrn  (d)"}},
                    {"Print time step should be integer", "(Line 27 of file",
                     "weather_daily.drq)"}},
        MistakeCase{"RepresentativeChannelShorterThanTheDitch", "drainage_ditch",
                    "drainage_ditch.drq",
                    {{"100.                  LenRepCha       (m)",
                      "50.                   LenRepCha       (m)"}},
                    {"Length representative channel,  50.0 m", "< length watercourse, 100.0 m",
                     "record LenRepCha in Line 72 of file", "drainage_ditch.drq"}},
        MistakeCase{"ChannelWithoutSlope", "drainage_ditch", "drainage_ditch.drq",
                    {{"0.0001                SloBotRepCha    (-)",
                      "0.                    SloBotRepCha    (-)"}},
                    {"FATAL: value < minimum", "SloBotRepCha (Line 73 of file",
                     "drainage_ditch.drq"}},
        MistakeCase{"NoWeatherFileOfTheStation", "weather_daily", "weather_daily.drq",
                    {{"DeBilt80              MeteoStation", "Nowhere               MeteoStation"}},
                    {"Cannot find file Nowhere.met with status old",
                     "record MeteoStation in Line 63 of file", "weather_daily.drq"}},
        MistakeCase{"NoCouplingFileOfTheSoil", "drainage_ditch", "drainage_ditch.drq",
                    {{"drainage_ditch.m2z", "missing.m2z"}},
                    {"Cannot find file missing.m2z with status old",
                     "named in record Soil in Line 54 of file", "drainage_ditch.drq"}},
        MistakeCase{"NoSobekFile", "hyd_ditch_kiv", "hyd_ditch_kiv.drq",
                    {{"upstream              FilSOBEK", "nowhere               FilSOBEK"}},
                    {"Cannot find file nowhere.s2r with status old",
                     "named in record FilSOBEK in Line 51 of file", "hyd_ditch_kiv.drq"}},
        MistakeCase{"RepresentativeChannelWithoutFlow", "hyd_stream", "hyd_stream.drq",
                    {{"864.                  QBasRepCha      (m3.d-1)",
                      "0.                    QBasRepCha      (m3.d-1)"}},
                    {"flow depth", "Expected a representative channel with flow",
                     "record QBasRepCha in Line 60 of file", "hyd_stream.drq"}},
        // A scheme that cannot keep the concentrations positive names the
        // records that decide it.
        MistakeCase{"NoDispersion", "weather_daily", "weather_daily.drq",
                    {{"12000.                CofDisPhsInp           (m2.d-1)",
                      "0.                    CofDisPhsInp           (m2.d-1)"}},
                    {"Positivity condition 4", "Decrease segment lengths of water body",
                     "record WaterBody in Line 34 of file", "weather_daily.drq",
                     "record CofDisPhsInp in Line 146 of file"}},
        MistakeCase{"CrestWiderThanTheChannel", "drainage_ditch", "drainage_ditch.drq",
                    {{"0.3                   WidCreRepCha    (m)",
                      "9.                    WidCreRepCha    (m)"}},
                    {"Dimensions representative channel not correct",
                     "record WidCreRepCha in Line 66 of file", "drainage_ditch.drq"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The sediment's initial content at its maximum, 1e6 mg.kg-1: every term of
// the annual balances of the summary report stands in its own ten columns as
// a number (one too large for F10.4 in exponent form, not asterisks), and
// what the sediment gives the water is what the water receives from it.
TEST(SummaryReportFields, SedimentContentAtItsMaximumFitsTheBalances) {
  const fs::path dir = CopyExample("weather_daily", "content_max");
  ChangeFile(dir / "weather_daily.drq", {{"1    0.", "1    1e6"}, {"2    0.", "2    1e6"}});
  const auto [status, err] = RunExample(dir, "weather_daily");
  ASSERT_EQ(status, 0) << err;
  const std::string sum = testsupport::ReadText(dir / "weather_daily.sum");
  EXPECT_EQ(sum.find("**********"), std::string::npos);
  // The first row of a section: three lines below its title.
  const auto fields = [&](const std::string& title) {
    std::size_t at = sum.find(title);
    EXPECT_NE(at, std::string::npos) << title;
    for (int k = 0; k < 3 && at != std::string::npos; ++k) at = sum.find('\n', at) + 1;
    const std::string row = at == std::string::npos ? std::string() : sum.substr(at, sum.find('\n', at) - at);
    // 2X, I4, then per term 2X, F10.4: columns 9-18, 21-30, ...
    std::vector<double> v;
    for (std::size_t c = 8; c + 10 <= row.size(); c += 12) {
      const std::string field = row.substr(c, 10);
      if (field.find_first_not_of(' ') == std::string::npos) break;
      EXPECT_EQ(row.substr(c - 2, 2), "  ") << row;
      v.push_back(std::stod(field));
    }
    return v;
  };
  const std::vector<double> wat = fields("Annual mass balance terms (g) in water system");
  const std::vector<double> sed = fields("Annual mass balance terms (g) in sediment system");
  ASSERT_EQ(wat.size(), 13u);
  ASSERT_EQ(sed.size(), 8u);
  EXPECT_GT(sed[0], 99999.9999);  // DelAmaSed: beyond F10.4
  // AmaWatIn of the sediment and AmaSedOut of the water; AmaWatOut and AmaSedIn.
  EXPECT_NEAR(sed[3], -wat[7], 1e-3 * std::fabs(wat[7]));
  EXPECT_LT(sed[3], -99999.9999);
  EXPECT_NEAR(sed[4], -wat[6], 1e-3 * std::fabs(wat[6]) + 1e-4);
  fs::remove_all(dir);
}

// The hydrology and water-temperature files an OffLine run reads are those
// of an earlier run; one changed after that run (a discharge through an
// inner face of 0 or below 0, an outlet of 0, a depth up by 1 m for an hour,
// a temperature) is not that run's. Under OffLine it is refused, naming the
// file; under Automatic it is computed afresh, naming the file in the log,
// and the run gives the concentrations of the files as computed.
struct FileEdit {
  const char* name;
  const char* extension;  // the file changed
  std::size_t value;      // the value changed in the 02h00 record (0-based)
  std::string to;         // its new text; empty: 1 m above its value
};

class EditedComputedFile : public ::testing::TestWithParam<FileEdit> {};

TEST_P(EditedComputedFile, IsRefusedOffLineAndComputedAfreshUnderAutomatic) {
  const FileEdit& c = GetParam();
  const fs::path dir = CopyExample("drainage_ditch", std::string("edited_") + c.name);
  ASSERT_EQ(RunExample(dir, "drainage_ditch").first, 0);
  const std::string computedOut = testsupport::ReadText(dir / "drainage_ditch.out");
  const std::vector<Edit> offLine = {
      {"OnLine                OptHyd", "OffLine               OptHyd"},
      {"OnLine                OptTem", "OffLine               OptTem"}};
  ChangeFile(dir / "drainage_ditch.drq", offLine);
  {
    SCOPED_TRACE("as computed");
    const auto [status, err] = RunExample(dir, "drainage_ditch");
    EXPECT_EQ(status, 0) << err;
  }
  // The record of 02h00: after the time and the date, the values.
  const std::string file = std::string("drainage_ditch") + c.extension;
  std::string text = testsupport::ReadText(dir / file);
  const std::string row = "    0.083 01-Jan-1980-02h00   ";
  const std::size_t at = text.find(row);
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = text.find('\n', at);
  std::istringstream values(text.substr(at + row.size(), end - at - row.size()));
  std::vector<std::string> v{std::istream_iterator<std::string>(values), {}};
  ASSERT_LT(c.value, v.size());
  v[c.value] = c.to.empty() ? std::to_string(std::stod(v[c.value]) + 1.0) : c.to;
  std::string changed = row;
  for (const std::string& x : v) changed += x + "  ";
  text.replace(at, end - at, changed);
  std::ofstream(dir / file, std::ios::binary) << text;

  const auto [status, err] = RunExample(dir, "drainage_ditch");
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(fs::exists(dir / "dreska.ok"));
  EXPECT_NE(err.find(file + " was changed after the run that computed it"), std::string::npos)
      << err;

  ChangeFile(dir / "drainage_ditch.drq",
             {{offLine[0].to, "Automatic             OptHyd"},
              {offLine[1].to, "Automatic             OptTem"}});
  const auto [again, againErr] = RunExample(dir, "drainage_ditch");
  EXPECT_EQ(again, 0) << againErr;
  EXPECT_NE(testsupport::ReadText(dir / "drainage_ditch.log")
                .find(" File " + file + " changed after the run that wrote it - run it again..."),
            std::string::npos);
  EXPECT_EQ(testsupport::ReadText(dir / "drainage_ditch.out"), computedOut);
  fs::remove_all(dir);
}

// The values of a record of the ditch's hydrology: QBou(0) ... QBou(5) at
// the upstream end and the ends of the five segments, then the depth; of
// the water temperature: TemWat first.
INSTANTIATE_TEST_SUITE_P(
    DrainageDitch, EditedComputedFile,
    ::testing::Values(FileEdit{"InnerDischargeNegative", ".hyd", 2, "-2.3e-4"},
                      FileEdit{"InnerDischargeZero", ".hyd", 3, "0."},
                      FileEdit{"OutletZero", ".hyd", 5, "0."},
                      FileEdit{"DepthUpByOneMetre", ".hyd", 6, ""},
                      FileEdit{"Temperature", ".tem", 0, "290.0000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
