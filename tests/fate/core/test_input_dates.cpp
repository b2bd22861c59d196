/*
 * Checks the date readers: RdDate turns a record's date word into a day number and stops with a
 * ModelError naming the record, StrToDate splits a text into year, month, day, hour and minute,
 * and StrToDayNumber and DayToDateStr convert between texts and day numbers. Day 0 is 01-Jan-1900,
 * so 01-Jan-1980 is 29219.
 */
#include "fate/core/input_dates.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/error.h"

namespace {

TEST(InputDates, RdDateReadsEveryForm) {
  struct Case {
    const char* word;
    double t;
  };
  // A time is added as a fraction of a day: 12h30 gives 12.5/24, and 23:59 on 31-Dec-1980 lies
  // 1/1440 before 29585. Without a year the date falls in 1900, so 01-Mar is 59, the 31 days of
  // January plus the 28 of February.
  const Case cases[] = {
      {"1-Jan-1980", 29219.0},
      {"01-Jan-1980", 29219.0},
      {"01-Jan-1980   ", 29219.0},
      {"01-Jan", 0.0},
      {"01-Mar", 59.0},
      {"01-Jan-1980-1230", 29219 + 12.5 / 24},
      {"01-Jan-1980-12h30", 29219 + 12.5 / 24},
      {"05-Jan-1990-09:00", fate::DayNumberOf(1990, 1, 5, 9)},
      {"29-Feb-1980", fate::DayNumberOf(1980, 2, 29)},
      {"31-Dec-1980-2359", 29585.0 - 1.0 / 1440},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(fate::RdDate(c.word, "TimStart"), c.t) << c.word;
}

// Returns the record of the error RdDate throws, or reports a failure and returns an empty record.
mu::ErrorRecord RdDateError(const std::string& word, const std::string& record) {
  try {
    fate::RdDate(word, record);
  } catch (const mu::ModelError& e) {
    return e.Record();
  }
  ADD_FAILURE() << "no error for " << word;
  return {};
}

// Every date word that is not a valid date stops the run with a message that
// names the record.
TEST(InputDates, RdDateRefusesWordsThatAreNotValidDates) {
  struct Case {
    const char* word;
    const char* line1;
    const char* line2;
  };
  // Two-digit years, non-digit days or years and an empty word fail on format; month names must
  // match case, so jan is illegal; days, hours and minutes beyond their range fail as illegal
  // dates, as does 29 February outside a leap year.
  const Case cases[] = {
      {"2-Jan-80", "Fatal while reading record Loadings", "Format must be dd-mmm-yyyy, dd-mmm or xx-Emgddd, and"},
      {"ab-Jan-1980", "Fatal while reading record Loadings", "Format must be dd-mmm-yyyy, dd-mmm or xx-Emgddd, and"},
      {"01-Jan-19x0", "Fatal while reading record Loadings", "Format must be dd-mmm-yyyy, dd-mmm or xx-Emgddd, and"},
      {"", "Fatal while reading record Loadings", "Format must be dd-mmm-yyyy, dd-mmm or xx-Emgddd, and"},
      {"01-jan-1980", "Illegal month in record Loadings", ""},
      {"01-Foo-1980", "Illegal month in record Loadings", ""},
      {"29-Feb-1981", "The following date is illegal:", "29-Feb-1981"},
      {"31-Apr-1980", "The following date is illegal:", "31-Apr-1980"},
      {"31-Feb-1980", "The following date is illegal:", "31-Feb-1980"},
      {"00-Jan-1980", "The following date is illegal:", "00-Jan-1980"},
      {"01-Jan-1980-2500", "The following date is illegal:", "01-Jan-1980-2500"},
      {"01-Jan-1980-12h60", "The following date is illegal:", "01-Jan-1980-12h60"},
  };
  for (const Case& c : cases) {
    // The record is passed with trailing blanks, yet the messages name Loadings without them.
    const mu::ErrorRecord r = RdDateError(c.word, "Loadings   ");
    EXPECT_EQ(r.ErrFlag, -1) << c.word;
    EXPECT_EQ(r.Message1, c.line1) << c.word;
    EXPECT_EQ(r.Message2, c.line2) << c.word;
    EXPECT_NE((r.Message1 + r.Message3).find("Loadings"), std::string::npos) << c.word;
  }
  // The third line of a format error does not depend on the record, unlike that of an illegal
  // date.
  EXPECT_EQ(RdDateError("2-Jan-80", "X").Message3,
            "number of applications in drq and lateral entry file must be equal");
  EXPECT_EQ(RdDateError("31-Feb-1980", "TimEnd").Message3, "in record TimEnd");
}

TEST(InputDates, StrToDateReadsEveryForm) {
  struct Case {
    const char* text;
    double year, month, day, hour, minute;
  };
  // Compact forms without separators are read too, and a date without a year again falls in 1900.
  const Case cases[] = {
      {"198001011230", 1980, 1, 1, 12, 30},
      {"01Jan19801230", 1980, 1, 1, 12, 30},
      {"01-Jan-1980-12h30", 1980, 1, 1, 12, 30},
      {"01-Jan-1980-12:30", 1980, 1, 1, 12, 30},
      {"01-Jan-1980", 1980, 1, 1, 0, 0},
      {"01-Jan-1980      ", 1980, 1, 1, 0, 0},
      {"15-Mar", 1900, 3, 15, 0, 0},
  };
  for (const Case& c : cases) {
    const fate::DateRecord r = fate::StrToDate(c.text);
    EXPECT_EQ(r.Year, c.year) << c.text;
    EXPECT_EQ(r.Month, c.month) << c.text;
    EXPECT_EQ(r.Day, c.day) << c.text;
    EXPECT_EQ(r.Hour, c.hour) << c.text;
    EXPECT_EQ(r.Minute, c.minute) << c.text;
  }
  EXPECT_DOUBLE_EQ(fate::StrToDayNumber("01-Jan-1980-12h30"), 29219 + 12.5 / 24);
}

// Date texts written by the calendar read back to the same time.
TEST(InputDates, DateTextsReadBack) {
  // 72 hourly times over three days must come back within 1e-9 after being written and read.
  for (double t = 29219.0; t < 29219.0 + 3.0; t += 1.0 / 24.0) {
    EXPECT_NEAR(fate::StrToDayNumber(fate::DayToDateStr(t)), t, 1e-9) << t;
  }
}

TEST(InputDates, StrToDateRefusesTextsThatAreNotDates) {
  struct Case {
    const char* text;
    const char* line1;
    const char* line2;
  };
  // StrToDate is stricter than RdDate: four time digits after the dashed date are refused here,
  // and the format and illegal-date messages start with a blank.
  const Case cases[] = {
      {"01-Jan-1980-1230", " Fatal while converting date", " Format must be dd-mmm-yyyy "},
      {"1980010112xx", " Fatal while converting date", " Format must be dd-mmm-yyyy "},
      {"01-Foo-1980", "Illegal month in record StrToDate", ""},
      {"198013011230", " Fatal while converting date", " The following date is illegal:"},
      {"31-Feb-1980-01h00", " Fatal while converting date", " The following date is illegal:"},
      {"01-Jan-1980-25h00", " Fatal while converting date", " The following date is illegal:"},
  };
  for (const Case& c : cases) {
    try {
      fate::StrToDate(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const mu::ModelError& e) {
      EXPECT_EQ(e.Record().Message1, c.line1) << c.text;
      EXPECT_EQ(e.Record().Message2, c.line2) << c.text;
    }
  }
}

}  // namespace
