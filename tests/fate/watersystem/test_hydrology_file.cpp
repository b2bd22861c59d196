// The hydrology file <RunId>.hyd: records written and read back record by
// record, and files that do not belong to the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fate/core/input_stamp.h"
#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/core/water_time.h"
#include "fate/watersystem/hydrology_driver.h"
#include "fate/watersystem/hydrology_file.h"
#include "fate/watersystem/hydrology_module.h"
#include "fate/watersystem/hydrology_state.h"
#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/text.h"
#include "tests/fate/run/fate_run_fixture.h"
#include "tests/support/scratch.h"

namespace fate {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

constexpr double kStart = 29219.0;  // 01-Jan-1980
constexpr double kHour = 1.0 / 24.0;

class HydFile : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<testsupport::ScratchDir>("hydfile_");
    dir_ = scratch_->Path();
    path_ = dir_ / "ditch.hyd";
  }
  void TearDown() override { scratch_.reset(); }

  // Writes the file of a run of `steps` loop steps of `step` days: the
  // header of the edition and one record per time, value k of record r
  // being value(r, k).
  void Write(std::string_view edition, HydLayout layout, int numSeg, int steps, double step,
             double (*value)(int, int)) {
    std::ofstream out(path_);
    for (auto line : HydHeaderLines(edition)) out << line << '\n';
    for (int r = 0; r <= steps; ++r) {
      const double t = kStart + r * step;
      std::vector<double> v;
      const int n = NumHydValuesWritten(layout, numSeg, r == 0);
      for (int k = 0; k < n; ++k) v.push_back(value(r, k));
      out << FormatHydRecord(layout, r == 0, t - kStart, DayToDateStr(t).View(), v) << '\n';
    }
  }

  HydrologyFileReader Reader(std::string_view edition, HydLayout layout, int numSeg) {
    HydrologyFileReader reader(path_, "ditch");
    reader.SetLayout(layout, numSeg, static_cast<int>(HydHeaderLines(edition).size()),
                     NumHydValuesRead(layout, numSeg));
    reader.Open();
    reader.Rewind();
    return reader;
  }

  // Reads records 0..steps as the later loops do, record r at the end of
  // loop step r.
  void ReadAll(HydrologyFileReader& reader, int steps, double step,
               std::vector<std::vector<double>>* values = nullptr) {
    for (int r = 0; r <= steps; ++r) {
      const double t = kStart + r * step;
      const auto& rec = reader.Read(t - kStart, DayToDateStr(t).View(), t, r == steps);
      if (values) values->push_back(rec.Values);
    }
  }

  std::unique_ptr<testsupport::ScratchDir> scratch_;
  fs::path dir_;
  fs::path path_;
};

double Discharge(int r, int k) { return 0.01 + 0.001 * r + 0.0001 * k; }

TEST_F(HydFile, WatercourseRecordsReadBackInOrder) {
  const int numSeg = 4, steps = 30;
  Write("FOCUS", HydLayout::WatCrs, numSeg, steps, kHour, Discharge);
  auto reader = Reader("FOCUS", HydLayout::WatCrs, numSeg);
  std::vector<std::vector<double>> got;
  ReadAll(reader, steps, kHour, &got);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(steps + 1));
  for (int r = 0; r <= steps; ++r) {
    ASSERT_EQ(got[r].size(), static_cast<std::size_t>(numSeg + 2));
    for (int k = 0; k < numSeg + 2; ++k) EXPECT_NEAR(got[r][k], Discharge(r, k), 1e-6) << r << "," << k;
  }
  // Rewinding restarts at the first record.
  reader.Rewind();
  got.clear();
  ReadAll(reader, steps, kHour, &got);
  EXPECT_NEAR(got[0][0], Discharge(0, 0), 1e-6);
}

TEST_F(HydFile, RecordsOfMoreThan99ValuesGoOnInFurtherLines) {
  const int numSeg = 150, steps = 3;
  Write("FOCUS", HydLayout::WatCrs, numSeg, steps, 1.0, Discharge);
  {
    std::ifstream in(path_);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);
    EXPECT_EQ(line.substr(0, 9), "    0.000");
  }
  auto reader = Reader("FOCUS", HydLayout::WatCrs, numSeg);
  std::vector<std::vector<double>> got;
  ReadAll(reader, steps, 1.0, &got);
  EXPECT_NEAR(got[3][numSeg + 1], Discharge(3, numSeg + 1), 1e-6);
}

TEST_F(HydFile, WeirAndPondLayouts) {
  struct Case {
    const char* edition;
    HydLayout layout;
    int values;
  };
  for (const Case c : {Case{"NL", HydLayout::WeirWatCrs, 3}, Case{"FOCUS", HydLayout::Pond, 3},
                       Case{"China", HydLayout::PondChina, 6}}) {
    SCOPED_TRACE(c.edition);
    Write(c.edition, c.layout, 1, 5, kHour, Discharge);
    auto reader = Reader(c.edition, c.layout, 1);
    std::vector<std::vector<double>> got;
    ReadAll(reader, 5, kHour, &got);
    ASSERT_EQ(got[5].size(), static_cast<std::size_t>(c.values));
    EXPECT_NEAR(got[5][2], Discharge(5, 2), 1e-6);
  }
}

TEST_F(HydFile, ChinaFileIsReadWithItsOneHeaderLine) {
  ASSERT_EQ(HydHeaderLines("China").size(), 1u);
  Write("China", HydLayout::PondChina, 1, 4, kHour, Discharge);
  auto reader = Reader("China", HydLayout::PondChina, 1);
  // The start record is the first one read, not a dropped header line.
  const auto& rec = reader.Read(0.0, DayToDateStr(kStart).View(), kStart, false);
  EXPECT_EQ(rec.Tim, 0.0);
  EXPECT_NEAR(rec.Values[0], Discharge(0, 0), 1e-6);
}

TEST_F(HydFile, HeaderLinesAreTheSystemsOwn) {
  const auto focus = HydHeaderLines("FOCUS");
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_EQ(focus[0].size(), 63u);
  EXPECT_EQ(focus[1].size(), 62u);
  const auto nl = HydHeaderLines("KIV");
  EXPECT_EQ(nl[0].size(), 67u);
  EXPECT_EQ(nl[1].size(), 66u);
  EXPECT_EQ(HydHeaderLines("China")[0].size(), 100u);
}

// Every value is written with the 17 digits that read back to the same
// number, so that the substance loop moves the water the hydrology moved.
TEST_F(HydFile, RecordFormatsOfTheLayouts) {
  const double v3[] = {0.0125, 0.5, 0.123456};
  EXPECT_EQ(FormatHydRecord(HydLayout::WeirWatCrs, false, 1.5, "02-Jan-1980-12h00", v3),
            "    1.500 02-Jan-1980-12h00   1.2500000000000001E-02  5.0000000000000000E-01  "
            "1.2345600000000000E-01");
  EXPECT_EQ(FormatHydRecord(HydLayout::Pond, true, 0.0, "01-Jan-1980      ", v3),
            "    0.000 01-Jan-1980         1.2500000000000001E-02  5.0000000000000000E-01  "
            "1.2345600000000000E-01");
  const double awkward[] = {1.0 / 3.0, 2.0e-7 / 3.0, 0.1 + 0.2, 12345.678901234567};
  const std::string line = FormatHydRecord(HydLayout::WatCrs, false, 0.5, "01-Jan-1980-12h00", awkward);
  std::istringstream in(line.substr(28));
  for (double v : awkward) {
    double back = 0.0;
    in >> back;
    EXPECT_EQ(back, v) << line;
  }
}

// The writer's record text is that of the record's format for every kind of
// number: signs, zeros, exponents of two and three digits, subnormal and
// non-finite values, and records that go on in further lines.
TEST_F(HydFile, RecordTextIsThatOfTheRecordFormat) {
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 1.0 / 3.0, 1e-99, 9.99e-100, 1e-100,
                                -1e-300, 4.9e-324, 2.2250738585072014e-308,
                                1.7976931348623157e308, 1e100, 9.999999999999999e99, 0.1 + 0.2,
                                -12345.678901234567, 9.4960648148148134E-05};
  std::mt19937_64 bits(45);
  while (values.size() < 3000) {
    const std::uint64_t b = bits();
    double v;
    std::memcpy(&v, &b, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  const mu::Format format("(f9.3,1x,a17,1x,99(1x,es23.16))");
  HydRecordFormatter formatter;
  // known: the record's time has a plain F9.3 text (no tie to round) and
  // its values are finite, so the writer knows the time it printed.
  auto expect = [&](double tim, std::span<const double> record, bool known) {
    std::vector<mu::FmtArg> args = {tim, "01-Jan-1980-12h00"};
    for (double v : record) args.emplace_back(v);
    const std::string text = format.Write(args);
    EXPECT_EQ(formatter.Format(HydLayout::WatCrs, tim, "01-Jan-1980-12h00", record), text);
    // The time the writer gives the store is the one the text shows. The
    // writer knows it for the common record (the store then need not parse
    // the text); for another record it may leave it to the store.
    const auto printed = formatter.PrintedTime();
    if (known) {
      EXPECT_TRUE(printed.has_value()) << tim;
    }
    if (printed) {
      EXPECT_EQ(*printed, *mu::ParseReal(mu::Trim(text.substr(0, 9)))) << tim;
    }
  };
  const std::span<const double> all(values);
  // Times of whole eighths of a day: exact in three decimals.
  for (std::size_t at = 0; at + 3 <= all.size(); at += 3) expect(at / 24.0, all.subspan(at, 3), true);
  for (std::size_t n : {1u, 99u, 100u, 250u}) expect(12.5, all.subspan(0, n), true);
  // Values as in the record before (whose text the writer keeps), a zero
  // that changes its sign, a value one bit away, and back.
  const double next = std::nextafter(1.0, 2.0);
  const double repeats[][3] = {{0.0, 2.5e-5, 1.0},   {0.0, 2.5e-5, 1.0}, {-0.0, 2.5e-5, next},
                               {-0.0, 1e-100, next}, {0.0, 2.5e-5, 1.0}, {0.0, 2.5e-5, 1.0}};
  // 0.0125 d lies on a tie of its last decimal.
  for (const auto& record : repeats) expect(0.0125, record, false);
  const double nonFinite[] = {1.0, std::nan(""), -std::numeric_limits<double>::infinity()};
  expect(0.0, nonFinite, false);
}

// Files that do not belong to the run: each error names the file.
TEST_F(HydFile, FileWithAnotherStepIsAnErrorNamingTheFile) {
  Write("FOCUS", HydLayout::WatCrs, 2, 48, kHour, Discharge);  // hourly records
  auto reader = Reader("FOCUS", HydLayout::WatCrs, 2);
  try {
    ReadAll(reader, 2, 1.0);  // a daily run
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().FileName, path_.string());
    EXPECT_THAT(e.Record().Message1, HasSubstr("ditch.hyd does not match the period or step"));
    EXPECT_THAT(e.Record().Message2, HasSubstr("Record 2 is for     0.042 d"));
    EXPECT_THAT(e.Record().Message2, HasSubstr("expected     1.000 d"));
  }
}

TEST_F(HydFile, FileOfAnotherStartDateIsAnError) {
  Write("FOCUS", HydLayout::WatCrs, 2, 3, 1.0, Discharge);
  auto reader = Reader("FOCUS", HydLayout::WatCrs, 2);
  try {
    reader.Read(0.0, DayToDateStr(kStart + 31.0).View(), kStart + 31.0, false);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_THAT(e.Record().Message1, HasSubstr("does not match"));
    EXPECT_THAT(e.Record().Message2, HasSubstr("01-Feb-1980"));
  }
}

TEST_F(HydFile, ShorterFileStopsAtTheFirstMissingRecord) {
  Write("FOCUS", HydLayout::WatCrs, 2, 3, 1.0, Discharge);
  auto reader = Reader("FOCUS", HydLayout::WatCrs, 2);
  try {
    ReadAll(reader, 5, 1.0);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, "Fatal while reading hyd record ");
    EXPECT_THAT(e.Record().Message2, HasSubstr("The error occurred at Tim = 29223.00"));
    EXPECT_THAT(e.Record().Message2, HasSubstr("record 5 of file ditch.hyd is missing"));
    EXPECT_EQ(e.Record().Message3, "Try remove hyd file ditch.hyd");
  }
}

TEST_F(HydFile, LongerFileIsAnErrorAtTheEndOfThePeriod) {
  Write("FOCUS", HydLayout::WatCrs, 2, 6, 1.0, Discharge);
  auto reader = Reader("FOCUS", HydLayout::WatCrs, 2);
  try {
    ReadAll(reader, 4, 1.0);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_THAT(e.Record().Message2, HasSubstr("more records than the 5 of the simulated period"));
  }
}

TEST_F(HydFile, FileOfAnotherSegmentCountIsAnError) {
  Write("FOCUS", HydLayout::WatCrs, 5, 2, 1.0, Discharge);
  auto reader = Reader("FOCUS", HydLayout::WatCrs, 4);
  try {
    reader.Read(0.0, DayToDateStr(kStart).View(), kStart, false);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_THAT(e.Record().Message2, HasSubstr("line 3 holds 7 values where the run writes 6"));
  }
}

TEST_F(HydFile, BadNumberIsAnErrorNamingTheLine) {
  Write("FOCUS", HydLayout::WatCrs, 1, 2, 1.0, Discharge);
  // Overwrite the second record's first value with asterisks (a field overflow).
  std::string text;
  {
    std::ifstream in(path_);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Line 4: the second record; its first value is the third word.
  std::size_t pos = 0;
  for (int l = 1; l < 4; ++l) pos = text.find('\n', pos) + 1;
  for (int w = 0; w < 3; ++w) {
    pos = text.find_first_not_of(' ', pos);
    if (w < 2) pos = text.find(' ', pos);
  }
  ASSERT_NE(pos, std::string::npos);
  text.replace(pos, text.find(' ', pos) - pos, "***********");
  {
    std::ofstream out(path_);
    out << text;
  }
  auto reader = Reader("FOCUS", HydLayout::WatCrs, 1);
  try {
    ReadAll(reader, 2, 1.0);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_THAT(e.Record().Message2, HasSubstr("line 4: expected a number, found \"***********\""));
  }
}

// Values read back (a file of an OffLine run may come from anywhere) must be
// physical: the water leaves a pond and enters a watercourse from upstream,
// never back; inside a watercourse a wave may turn the flow at a boundary,
// but not faster than the water flows down elsewhere in the record.
TEST_F(HydFile, ValuesOutsideThePhysicsAreErrorsNamingTheRecord) {
  struct Case {
    const char* name;
    HydLayout layout;  // a pond: QBou(0), QBou(1), DepWat; a watercourse of
                       // two segments: QBou(0), QBou(1), QBou(2), DepWat
    double (*value)(int, int);
    const char* error;  // empty: read without error
  };
  const Case cases[] = {
      {"NoOutflow", HydLayout::Pond, [](int, int k) { return k == 2 ? 1.0 : k == 1 ? 0.0 : 0.01; }, ""},
      {"NegativeOutflow", HydLayout::Pond,
       [](int r, int k) { return k == 2 ? 1.0 : k == 1 && r == 1 ? -1.0 : 0.01; },
       "record 2 of file ditch.hyd, value 2: discharge  -1.0000     is outside its range 0 to 1e6 m3.s-1"},
      {"NegativeInflow", HydLayout::Pond,
       [](int r, int k) { return k == 2 ? 1.0 : k == 0 && r == 2 ? -1e-3 : 0.01; },
       "record 3 of file ditch.hyd, value 1: discharge"},
      {"NegativeDepth", HydLayout::Pond, [](int r, int k) { return k == 2 ? (r == 1 ? -0.1 : 1.0) : 0.01; },
       "record 2 of file ditch.hyd, value 3: water depth"},
      {"BackflowInsideAWatercourse", HydLayout::WatCrs,
       [](int r, int k) { return k == 3 ? 1.0 : k == 1 && r == 1 ? -0.01 : 0.01; }, ""},
      {"BackflowFasterThanTheFlowDown", HydLayout::WatCrs,
       [](int r, int k) { return k == 3 ? 1.0 : k == 2 && r == 1 ? -0.0101 : 0.01; },
       "record 2 of file ditch.hyd, value 3: discharge -0.10100E-01 is outside its range -0.10000E-01"},
      {"NegativeInflowOfAWatercourse", HydLayout::WatCrs,
       [](int r, int k) { return k == 3 ? 1.0 : k == 0 && r == 1 ? -1e-3 : 0.01; },
       "record 2 of file ditch.hyd, value 1: discharge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int numSeg = c.layout == HydLayout::Pond ? 1 : 2;
    Write("FOCUS", c.layout, numSeg, 2, 1.0, c.value);
    auto reader = Reader("FOCUS", c.layout, numSeg);
    if (*c.error == 0) {
      EXPECT_NO_THROW(ReadAll(reader, 2, 1.0));
      continue;
    }
    try {
      ReadAll(reader, 2, 1.0);
      ADD_FAILURE() << "no error";
    } catch (const mu::ModelError& e) {
      EXPECT_THAT(e.Record().Message2, HasSubstr(c.error));
    }
  }
}

// The records a hydrology loop wrote, kept in memory for the later loops of
// the run: what they read there is what the file reader reads, number for
// number and error for error.
class HydStore : public HydFile {
 protected:
  // Writes a stamped file of records 0..steps (every `step` days) and adds
  // the same records to a store, with the head of each record as its writer
  // knows it (withHead) or from the text alone.
  void WriteBoth(HydLayout layout, int numSeg, int steps, double step,
                 double (*value)(int, int), bool withHead = false, int dateOfNextHour = -1) {
    HydRecordFormatter formatter;
    store_.Start(path_, "ditch", layout, numSeg, 2, NumHydValuesRead(layout, numSeg), kStart, 16);
    std::ofstream out(path_);
    out << kInputStampMark << "0123456789abcdef: TimStart | files:\n";
    for (auto line : HydHeaderLines("FOCUS")) out << line << '\n';
    for (int r = 0; r <= steps; ++r) {
      const double t = kStart + r * step;
      std::vector<double> v;
      const int n = NumHydValuesWritten(layout, numSeg, r == 0);
      for (int k = 0; k < n; ++k) v.push_back(value(r, k));
      // Record dateOfNextHour shows the date of the hour after its own.
      const DateText date = DayToDateStr(r == dateOfNextHour ? t + kHour : t);
      const std::string text = FormatHydRecord(layout, r == 0, t - kStart, date.View(), v);
      out << text << '\n';
      if (withHead) {
        EXPECT_EQ(formatter.Format(layout, t - kStart, date.View(), v), text);
        store_.Add(text, t, v, formatter.PrintedHead());
      } else {
        store_.Add(text, t, v);
      }
    }
  }

  // The message of the error that reading `steps` + 1 records (every `step`
  // days) gives, read from the file or from the store; empty without error.
  std::string ReadError(bool fromStore, HydLayout layout, int numSeg, int steps, double step) {
    auto reader = Reader("FOCUS", layout, numSeg);
    store_.Rewind();
    try {
      for (int r = 0; r <= steps; ++r) {
        const double t = kStart + r * step;
        if (fromStore) {
          store_.Read(t, t, r == steps);
        } else {
          reader.Read(t - kStart, DayToDateStr(t).View(), t, r == steps);
        }
      }
    } catch (const mu::ModelError& e) {
      return e.Record().FileName + "|" + e.Record().Message1 + "|" + e.Record().Message2 + "|" +
             e.Record().Message3;
    }
    return "";
  }

  HydRecordStore store_;
};

// Numbers of every form: thirds, a value below 1e-99 and a subnormal one
// (their exponents have three digits), zero and large values.
double Awkward(int r, int k) {
  static const double kValues[] = {1.0 / 3.0, 2.0e-7 / 3.0, 1.0e-300, 4.9e-324, 0.0,
                                   12345.678901234567, 9.999999999999999e-100, 0.1 + 0.2};
  if (k == 4) return 0.3 + r * 1e-3;  // the depth of a watercourse of three segments
  return kValues[(r + k) % 8];
}

TEST_F(HydStore, RecordsReadBackAsTheFileReaderReadsThem) {
  const int numSeg = 3, steps = 20;
  for (const bool withHead : {false, true}) {
    SCOPED_TRACE(withHead ? "with the writer's head" : "from the text");
    WriteBoth(HydLayout::WatCrs, numSeg, steps, kHour, Awkward, withHead);
    ASSERT_TRUE(store_.Holds());
    std::vector<std::vector<double>> fromFile;
    auto reader = Reader("FOCUS", HydLayout::WatCrs, numSeg);
    ReadAll(reader, steps, kHour, &fromFile);
    for (int pass = 0; pass < 2; ++pass) {  // and again after rewinding
      store_.Rewind();
      for (int r = 0; r <= steps; ++r) {
        const double t = kStart + r * kHour;
        const auto got = store_.Read(t, t, r == steps);
        ASSERT_EQ(got.size(), fromFile[r].size());
        for (std::size_t k = 0; k < got.size(); ++k)
          EXPECT_EQ(got[k], fromFile[r][k]) << "record " << r << ", value " << k;
      }
    }
    EXPECT_EQ(fromFile[1][0], 2.0e-7 / 3.0);
    EXPECT_EQ(fromFile[2][1], 4.9e-324);
  }
}

TEST_F(HydStore, ReadingForAnotherPeriodOrStepFailsAsTheFileReaderDoes) {
  struct Case {
    const char* name;
    int steps;         // records written: steps + 1, hourly
    int stepsRead;     // records asked for: stepsRead + 1
    double stepRead;   // days between the records asked for
    int dateOfNextHour = -1;  // the record that shows the date of the next hour
  };
  const Case cases[] = {{"AnotherStep", 48, 2, 1.0},
                        {"FileEndsEarly", 3, 5, kHour},
                        {"FileRunsPastTheEnd", 6, 4, kHour},
                        {"DateOfAnotherHour", 6, 6, kHour, 3},
                        {"SamePeriod", 6, 6, kHour}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBoth(HydLayout::Pond, 1, c.steps, kHour, Discharge, false, c.dateOfNextHour);
    const std::string fileError = ReadError(false, HydLayout::Pond, 1, c.stepsRead, c.stepRead);
    EXPECT_EQ(ReadError(true, HydLayout::Pond, 1, c.stepsRead, c.stepRead), fileError);
    WriteBoth(HydLayout::Pond, 1, c.steps, kHour, Discharge, /*withHead=*/true, c.dateOfNextHour);
    EXPECT_EQ(ReadError(true, HydLayout::Pond, 1, c.stepsRead, c.stepRead), fileError);
    EXPECT_EQ(fileError.empty(), std::string(c.name) == "SamePeriod") << fileError;
  }
}

// A record the file reader refuses is not kept: the later loops read the
// file and stop with the reader's message.
TEST_F(HydStore, RecordTheReaderRefusesDropsTheStore) {
  WriteBoth(HydLayout::Pond, 1, 3, kHour,
            [](int r, int k) { return k == 2 ? 1.0 : k == 1 && r == 2 ? -1.0 : 0.01; });
  EXPECT_FALSE(store_.Holds());
  WriteBoth(HydLayout::Pond, 1, 3, kHour, Discharge);
  EXPECT_TRUE(store_.Holds());
}

TEST_F(HydFile, MissingFileIsReportedWithItsName) {
  HydrologyFileReader reader(dir_ / "other.hyd", "other");
  try {
    reader.Open();
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, "Cannot find file other.hyd with status old");
  }
}

// ---------------------------------------------------------------------------
// The driver: a hydrology loop writes <RunId>.hyd, a later loop reads it back.

std::string PondInput() {
  using fate::testing::ReplaceLine;
  std::string in = fate::testing::kDitchInput;
  in = ReplaceLine(in, "100.  10", "30.   1       30.0       0.0           0.3");
  in = ReplaceLine(in, "Daily                 OptInp", "Hourly                OptInp");
  in = ReplaceLine(in, "Constant              OptFloWat", "Variable              OptFloWat");
  in = ReplaceLine(in, "WaterCourse", "Pond                  OptWaterSystemType");
  in = ReplaceLine(in, "432.", "");  // no base velocity under variable flow
  in = ReplaceLine(in, "3600.                 TimStpHyd", "600.                  TimStpHyd       (s)");
  in = ReplaceLine(in, "0.3                   DepWat",
                   "0.09                  AreaSurPndInp   (ha)\n"
                   "20.                   QBasPndInp      (m3.d-1)\n"
                   "0.5                   HgtCrePnd       (m)\n"
                   "0.5                   WidCrePnd       (m)\n"
                   "0.                    AreaErsSurPndInp (ha)");
  return in;
}

struct DriverRun {
  fate::testing::FateRunScratch scratch;
  std::unique_ptr<HydrologyDriver> drv;

  explicit DriverRun(const std::string& input = PondInput()) : scratch(input, "pond") {
    scratch.StartRun();
    FateRun& run = scratch.Run();
    run.Clk().SetDelTim(1.0 / 24.0);
    HydrologyModule& mod = run.Hyd();
    drv = std::make_unique<HydrologyDriver>(run, mod.State(), mod.Lateral(), mod.Flow());
    drv->Links.OptFloWat = [&mod] { return mod.OptFloWat(); };
    drv->Links.OptWaterSystemType = [&mod] { return mod.OptWaterSystemType(); };
    drv->Links.OptLoa = [&mod] { return mod.OptLoa(); };
  }
  FateRun& Run() { return scratch.Run(); }

  // The hydrology loop of the main program; returns the number of steps.
  int HydrologyLoop() {
    FateRun& run = Run();
    drv->Hydrology(Task::Initialise);
    drv->WriteHydRecord();
    int steps = 0;
    do {
      drv->Hydrology(Task::Step);
      run.Clk().AdvanceClock();
      drv->WriteHydRecord();
      ++steps;
    } while (run.Clk().GetTim() < run.Clk().GetTimEnd());
    run.PublishHydFile();
    return steps;
  }
};

TEST(HydrologyDriverRun, PondAtBaseFlowIsWrittenAndReadBackSteady) {
  DriverRun r;
  FateRun& run = r.Run();
  const int steps = r.HydrologyLoop();
  EXPECT_EQ(steps, 48);
  EXPECT_EQ(r.drv->NumStpHyd(), 6);
  EXPECT_EQ(r.drv->TimStpHyd(), 600.0);
  const auto lines = r.scratch.Lines("pond.hyd");
  ASSERT_EQ(lines.size(), 1u + 2u + 49u);  // the stamp, the header, the records
  EXPECT_EQ(lines[0].rfind(kInputStampMark, 0), 0u);
  EXPECT_EQ(lines[2], "*                               (m3.s-1)   (m3.s-1)        (m)");
  EXPECT_EQ(lines[3].substr(0, 28), "    0.000 01-Jan-1980       ");
  EXPECT_EQ(lines[51].substr(0, 27), "    2.000 03-Jan-1980      ");

  // The substance loop: reopen, then one record at its start and one per step.
  const double qBas = 20.0 / 86400.0;
  const double dep = 0.5 + std::pow(qBas / 0.85, 2.0 / 3.0);
  run.Clk().ResetClock();
  run.TimWat().ResetTimWat();
  r.drv->Hydrology(Task::Reinitialise);
  r.drv->CumHydrology();
  r.drv->Hydrology(Task::Update);
  HydrologyState& st = run.Hyd().State();
  EXPECT_NEAR(st.QBou.Get(0), qBas, 1e-7);
  do {
    r.drv->Hydrology(Task::Update);
    EXPECT_NEAR(st.QBouNew.Get(1), qBas, 1e-7);
    EXPECT_NEAR(st.DepWatNew.Get(1), dep, 1e-5);
    run.Clk().AdvanceClock();
  } while (run.Clk().GetTim() < run.Clk().GetTimEnd());
}

// The loops after the hydrology loop take its records from memory; a run
// that did not compute the hydrology (OffLine) reads the file: both see the
// same numbers.
TEST(HydrologyDriverRun, LaterLoopsReadTheRecordsFromMemoryOffLineRunsTheFile) {
  DriverRun r;
  r.HydrologyLoop();
  // A loop over the records: each step's discharges and depth.
  auto readAll = [](DriverRun& d) {
    FateRun& run = d.Run();
    std::vector<double> seen;
    run.Clk().ResetClock();
    run.TimWat().ResetTimWat();
    d.drv->Hydrology(Task::Reinitialise);
    d.drv->Hydrology(Task::Update);
    HydrologyState& st = run.Hyd().State();
    do {
      d.drv->Hydrology(Task::Update);
      seen.insert(seen.end(), {st.QBouNew.Get(0), st.QBouNew.Get(1), st.DepWatNew.Get(1)});
      run.Clk().AdvanceClock();
    } while (run.Clk().GetTim() < run.Clk().GetTimEnd());
    return seen;
  };
  // Without its file the run still reads what its hydrology loop wrote.
  const fs::path file = r.Run().Env().RunFile(".hyd");
  const fs::path away = file.string() + ".away";
  fs::rename(file, away);
  const std::vector<double> fromMemory = readAll(r);
  ASSERT_EQ(fromMemory.size(), 3u * 48u);

  DriverRun offLine(fate::testing::ReplaceLine(PondInput(), "OnLine                OptHyd",
                                               "OffLine               OptHyd"));
  offLine.drv->Hydrology(Task::Initialise);
  try {
    readAll(offLine);
    ADD_FAILURE() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, "Cannot find file pond.hyd with status old");
  }
  fs::copy_file(away, offLine.Run().Env().RunFile(".hyd"));
  EXPECT_EQ(readAll(offLine), fromMemory);
}

TEST(HydrologyDriverRun, ReadingTheFileWithAnotherStepNamesTheFile) {
  DriverRun r;
  FateRun& run = r.Run();
  r.HydrologyLoop();
  run.Clk().ResetClock();
  run.Clk().SetDelTim(1.0);  // a daily loop over an hourly file
  run.TimWat().ResetTimWat();
  r.drv->Hydrology(Task::Reinitialise);
  r.drv->Hydrology(Task::Update);
  try {
    r.drv->Hydrology(Task::Update);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_THAT(e.Record().Message1, HasSubstr("pond.hyd does not match the period or step"));
  }
}

}  // namespace
}  // namespace fate
