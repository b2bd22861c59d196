// The keyword input file reader: record search, units, numbers with limits,
// options, words, table counts and the log echo.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/text.h"
#include "tests/support/scratch.h"

namespace {

using mu::KeywordFile;
using mu::ModelError;
using mu::Profile;

// Post reads text under the name run.inp with the PrzmVado profile, and Fate reads it under
// run.drq with the FateModel profile. The name given here is the one the error messages and log
// lines below report. The profile sets limits that differ between the two, such as the longest
// word allowed (see WordLength).
KeywordFile Post(const std::string& text) { return KeywordFile("run.inp", text, Profile::PrzmVado()); }
KeywordFile Fate(const std::string& text) { return KeywordFile("run.drq", text, Profile::FateModel()); }

using testsupport::ErrorOf;

// ---------------------------------------------------------------- record search

struct SearchCase {
  // One record lookup: the input text, the record name, the column where that name must stand, and
  // the unit word expected after it. The two last fields say whether the lookup gives a record or
  // fails, and with what message.
  const char* label;
  const char* text;
  const char* name;
  int column;
  const char* dimension;
  const char* word1;     // expected word 1 of the record, or nullptr for an error
  const char* message1;  // expected Message1 of the error
};

class RecordSearch : public ::testing::TestWithParam<SearchCase> {};

// A found record also becomes the file's current words, so kf.Words() must equal rec.Words. A
// failed lookup reports GetRecord as its routine and run.inp as its file.
TEST_P(RecordSearch, FindsTheRecordOrNamesWhatIsWrong) {
  const SearchCase& c = GetParam();
  KeywordFile kf = Post(c.text);
  if (c.word1 != nullptr) {
    KeywordFile::Record rec = kf.GetRecord(c.name, c.column, c.dimension);
    EXPECT_EQ(rec.Word(1), c.word1);
    EXPECT_EQ(kf.Words(), rec.Words);
  } else {
    mu::ErrorRecord err = ErrorOf([&] { kf.GetRecord(c.name, c.column, c.dimension); });
    EXPECT_EQ(err.RoutineName, "GetRecord");
    EXPECT_EQ(err.Message1, c.message1);
    EXPECT_EQ(err.FileName, "run.inp");
  }
}

// The name must be the whole word at the asked column: DepWatMax in column 2, or DepWat in column
// 1, is passed over and the later line is found. Only a '*' in the first character makes a
// comment, so " *1.5" is read as word 1. Trailing blanks of the name and unit are ignored, and
// names are case sensitive. A missing unit word and a wrong one give different messages. Column 2
// is shown as "02".
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordSearch,
    ::testing::Values(
        SearchCase{"plain", "1.5 DepWat (m)\n", "DepWat", 2, "(m)", "1.5", nullptr},
        SearchCase{"nameInsideLongerWordFirst", "3.0 DepWatMax (m)\n2 DepWat (m)\n", "DepWat", 2,
                   "(m)", "2", nullptr},
        SearchCase{"nameAsAnotherColumnFirst", "DepWat 7 (m)\n2 DepWat (m)\n", "DepWat", 2, "",
                   "2", nullptr},
        SearchCase{"firstFromTopWins", "1 DepWat (m)\n2 DepWat (m)\n", "DepWat", 2, "", "1",
                   nullptr},
        SearchCase{"commented", "*1.5 DepWat (m)\n", "DepWat", 2, "", nullptr,
                   "Cannot find record DepWat (column 02, unit 020)"},
        SearchCase{"blankBeforeStarIsNoComment", " *1.5 DepWat (m)\n", "DepWat", 2, "", "*1.5",
                   nullptr},
        SearchCase{"column3", "table x Loadings\nend_table\n", "Loadings", 3, "", "table",
                   nullptr},
        SearchCase{"tabsSeparate", "1.5\tDepWat\t(m)\n", "DepWat", 2, "(m)", "1.5", nullptr},
        SearchCase{"carriageReturnStripped", "1.5 DepWat (m)\r\n", "DepWat", 2, "(m)", "1.5",
                   nullptr},
        SearchCase{"trailingBlanksOfNameIgnored", "1.5 DepWat (m)\n", "DepWat   ", 2, "(m)  ",
                   "1.5", nullptr},
        SearchCase{"nameIsCaseSensitive", "1.5 depwat (m)\n", "DepWat", 2, "", nullptr,
                   "Cannot find record DepWat (column 02, unit 020)"},
        SearchCase{"noUnitWord", "1.5 DepWat\n", "DepWat", 2, "(m)", nullptr,
                   "You have to specify a dimension for DepWat Its value should be (m)"},
        SearchCase{"wrongUnitWord", "1.5 DepWat (cm)\n", "DepWat", 2, "(m)", nullptr,
                   "Dimension for DepWat should be (m)"},
        SearchCase{"emptyFile", "", "DepWat", 2, "", nullptr,
                   "Cannot find record DepWat (column 02, unit 020)"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(KeywordFile, UnitErrorsNameTheLineAndFile) {
  KeywordFile kf = Post("* header\n1.5 DepWat (cm)\n");
  mu::ErrorRecord err = ErrorOf([&] { kf.GetRecord("DepWat", 2, "(m)"); });
  EXPECT_EQ(err.Message2, "Line 2 of file run.inp, which gives the unit (cm)");
}

// An error met on a line gets the file and that line, unless a message line
// already names a line of a file; a record's place skips comment lines.
TEST(KeywordFile, ErrorsGetThePlaceOfTheLineRead) {
  const KeywordFile kf = Fate("* 1. Len (m)\n1. Len (m)\ntable T\n2.\nend_table\n");
  EXPECT_EQ(kf.WhereRecord("Len"), "record Len in Line 2 of file run.drq");
  EXPECT_EQ(kf.WhereRecord("Wid"), "record Wid of file run.drq");
  struct Case {
    mu::ErrorRecord in;
    std::string m2, m3;
  };
  // The place is added to the first empty message line after Message1, or appended with a blank to
  // Message3 when Message2 is taken. A message line that already says "in Line ... of file" is
  // left as it is and gets no second place.
  const Case cases[] = {
      {{-1, "R", "one", "", "", ""}, "(Line 4 of file run.drq)", ""},
      {{-1, "R", "one", "two", "three", ""}, "two", "three (Line 4 of file run.drq)"},
      {{-1, "R", "one", "in Line 3 of file run.drq", "", ""}, "in Line 3 of file run.drq", ""},
  };
  for (const Case& c : cases) {
    const std::size_t line = 4;
    // AtLine runs the callable. A ModelError thrown inside comes back with FileName set and the
    // line read through the pointer, here 4.
    const mu::ErrorRecord e = ErrorOf([&] { kf.AtLine(&line, [&] { throw ModelError(c.in); }); });
    EXPECT_EQ(e.FileName, "run.drq");
    EXPECT_EQ(e.Message1, "one");
    EXPECT_EQ(e.Message2, c.m2);
    EXPECT_EQ(e.Message3, c.m3);
  }
}

TEST(KeywordFile, FindRecordGivesNothingForAMissingRecordButStillChecksTheUnit) {
  // FindRecord gives an empty optional instead of throwing when the record is absent. A record
  // that is found is still checked for its unit, so "(cm)" against "(m)" throws.
  KeywordFile kf = Post("1.5 DepWat (cm)\n");
  EXPECT_FALSE(kf.FindRecord("Missing").has_value());
  EXPECT_THROW(kf.FindRecord("DepWat", 2, "(m)"), ModelError);
}

TEST(KeywordFile, SearchFromACursorSkipsEarlierLines) {
  // table.After is a cursor just past the "table x T1" line. GetRecordFrom searches from there and
  // finds "2 Row", while GetRecord starts from the top again and finds "1 Row".
  KeywordFile kf = Post("1 Row\ntable x T1\n2 Row\n");
  KeywordFile::Record table = kf.GetRecord("T1", 3);
  EXPECT_EQ(kf.GetRecordFrom(table.After, "Row").Word(1), "2");
  EXPECT_EQ(kf.GetRecord("Row").Word(1), "1");
}

// ---------------------------------------------------------------- words

struct WordLengthCase {
  const char* label;
  bool fate;
  std::size_t length;
  bool passes;
};

class WordLength : public ::testing::TestWithParam<WordLengthCase> {};

// The limit is exclusive: Fate accepts 31 characters and refuses 32, and Post accepts 199 and
// refuses 200. For post200 the 205-character line is shown as its first 80 characters plus " ...
// (205 characters)". The word is shown as its first 60 plus " ... (200 characters)". The
// 37-character fate32 line and its 32-character word are shown whole.
TEST_P(WordLength, LimitDependsOnTheProgram) {
  const WordLengthCase& c = GetParam();
  const std::string word(c.length, 'w');
  const std::string line = word + " Name";
  KeywordFile kf = c.fate ? Fate(line) : Post(line);
  if (c.passes) {
    EXPECT_EQ(kf.RdString("Name"), word);
  } else {
    mu::ErrorRecord err = ErrorOf([&] { kf.RdString("Name"); });
    // The line and the word are shown cut, with their length.
    const std::string lineShown =
        line.size() > 80 ? line.substr(0, 80) + " ... (" + std::to_string(line.size()) + " characters)"
                         : line;
    const std::string wordShown =
        word.size() > 60 ? word.substr(0, 60) + " ... (" + std::to_string(word.size()) + " characters)"
                         : word;
    EXPECT_EQ(err.Message1, "Word too long in line: " + lineShown);
    EXPECT_EQ(err.Message2, "Word is: " + wordShown);
    EXPECT_EQ(err.Message3, std::string("Maximum length is: ") + (c.fate ? "32" : "200") +
                                " (Line 1 of file " + (c.fate ? "run.drq" : "run.inp") + ")");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WordLength,
                         ::testing::Values(WordLengthCase{"fate31", true, 31, true},
                                           WordLengthCase{"fate32", true, 32, false},
                                           WordLengthCase{"post199", false, 199, true},
                                           WordLengthCase{"post200", false, 200, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- numbers

struct NumberCase {
  // A case reads valueWord as the value of record DepWat, with optional inclusive limits. It
  // either expects a value or expects an error with its routine and Message1.
  const char* label;
  const char* valueWord;
  double min, max;  // NaN: no limit
  double expected;  // NaN: an error
  const char* routine;
  const char* message1;
};

// NaN marks "no limit" or "expect an error", because a plain double field has no empty state. A
// real expected value therefore can never be NaN, and the nan case expects an error.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

class RdFloatValue : public ::testing::TestWithParam<NumberCase> {};

TEST_P(RdFloatValue, ReadsChecksOrStops) {
  const NumberCase& c = GetParam();
  KeywordFile kf = Post(std::string(c.valueWord) + " DepWat (m) comment\n");
  // A NaN limit becomes std::nullopt, which RdFloat takes as no check on that side.
  std::optional<double> min = std::isnan(c.min) ? std::nullopt : std::optional<double>(c.min);
  std::optional<double> max = std::isnan(c.max) ? std::nullopt : std::optional<double>(c.max);
  if (!std::isnan(c.expected)) {
    EXPECT_DOUBLE_EQ(kf.RdFloat("DepWat", "(m)", min, max), c.expected);
  } else {
    mu::ErrorRecord err = ErrorOf([&] { kf.RdFloat("DepWat", "(m)", min, max); });
    EXPECT_EQ(err.RoutineName, c.routine);
    EXPECT_EQ(err.Message1, c.message1);
    EXPECT_EQ(err.FileName, "run.inp");
  }
}

// The limits are inclusive: 0 and 1 pass against [0,1]. D, E or a bare sign can start the
// exponent, so "1.0+3" is read as 1000. A trailing comma is dropped, so "5," is 5. "1,5", an
// overflow and NaN stop the read with routine RdFloat. Values outside the limits fail in
// CheckForMinimum or CheckForMaximum instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, RdFloatValue,
    ::testing::Values(
        NumberCase{"inside", "0.5", 0, 1, 0.5, "", ""},
        NumberCase{"equalToMin", "0", 0, 1, 0.0, "", ""},
        NumberCase{"equalToMax", "1", 0, 1, 1.0, "", ""},
        NumberCase{"belowMin", "-0.1", 0, 1, kNone, "CheckForMinimum", "FATAL: value < minimum"},
        NumberCase{"aboveMax", "1.5", 0, 1, kNone, "CheckForMaximum", "FATAL: value > maximum"},
        NumberCase{"exponentD", "1.5d2", kNone, kNone, 150.0, "", ""},
        NumberCase{"exponentE", "2.5E-3", kNone, kNone, 0.0025, "", ""},
        NumberCase{"exponentWithoutLetter", "1.0+3", kNone, kNone, 1000.0, "", ""},
        NumberCase{"leadingPoint", "-.5", kNone, kNone, -0.5, "", ""},
        NumberCase{"trailingComma", "5,", kNone, kNone, 5.0, "", ""},
        NumberCase{"decimalComma", "1,5", kNone, kNone, kNone, "RdFloat",
                   "Fatal while reading record DepWat"},
        NumberCase{"notANumber", "deep", kNone, kNone, kNone, "RdFloat",
                   "Fatal while reading record DepWat"},
        NumberCase{"overflow", "1e999", kNone, kNone, kNone, "RdFloat",
                   "Fatal while reading record DepWat"},
        NumberCase{"nan", "NaN", kNone, kNone, kNone, "RdFloat",
                   "Fatal while reading record DepWat"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(KeywordFile, NotANumberNamesWhatWasFoundAndWhere) {
  KeywordFile kf = Post("* c\n1,5 DepWat (m)\n");
  mu::ErrorRecord err = ErrorOf([&] { kf.RdFloat("DepWat", "(m)"); });
  EXPECT_EQ(err.Message2, "Expected a number (with a decimal point) as first word, found: 1,5");
  EXPECT_EQ(err.Message3, "Line 2 of file run.inp");
}

TEST(KeywordFile, RdFloatEchoesToTheLogBeforeTheLimitCheck) {
  std::ostringstream log;
  // Max_depth is echoed to the log and only then checked against its maximum of 1.0, so its line
  // appears even though the call throws. DepWat has no '_' and gets the 80-dash line. Max_depth,
  // which has one, gets none. Both names are right aligned in 18 columns: 12 blanks plus "DepWat".
  KeywordFile kf = Post("0.5 DepWat (m)\n2 Max_depth\n");
  kf.SetLog(&log);
  kf.RdFloat("DepWat", "(m)");
  EXPECT_THROW(kf.RdFloat("Max_depth", {}, std::nullopt, 1.0), ModelError);
  // A name without "_" gets a dash line first; the echo is
  // (a18,1x,a18,1x,g12.5) with a unit and (a18,1x,g12.5) without.
  EXPECT_EQ(log.str(), std::string(80, '-') + "\n" +
                           "            DepWat                (m)  0.50000    \n" +
                           "         Max_depth   2.0000    \n");
}

TEST(KeywordFile, FateModelEchoGivesTheNameTwentyColumns) {
  std::ostringstream log;
  // Under the FateModel profile the name is right aligned in 20 columns (13 blanks plus
  // "Dep_Wat"). No dash line comes before it, because the name holds '_'.
  KeywordFile kf = Fate("0.5 Dep_Wat\n");
  kf.SetLog(&log);
  kf.RdFloat("Dep_Wat");
  EXPECT_EQ(log.str(), "             Dep_Wat  0.50000    \n");
}

TEST(KeywordFile, RdFloatDateTakesTheWordThroughTheDateReader) {
  // Word 1 of the record is handed to the given reader, and RdFloatDate returns what that reader
  // returns.
  KeywordFile kf = Post("01-Jan TimStart\n");
  double v = kf.RdFloatDate("TimStart", [](const std::string& w) { return w == "01-Jan" ? 1.0 : -1.0; });
  EXPECT_EQ(v, 1.0);
}

// ---------------------------------------------------------------- options and words

TEST(KeywordFile, RdOptionGivesThePositionInTheList) {
  std::ostringstream log;
  // The result counts from 1, so "Dynamic", the second option, gives 2. Afterwards Words() holds
  // the split option list, not the record's words. The echo is preceded by a dash line, as OptFlow
  // has no '_'.
  KeywordFile kf = Post("Dynamic OptFlow\n");
  kf.SetLog(&log);
  EXPECT_EQ(kf.RdOption("OptFlow", "Steady Dynamic"), 2);
  EXPECT_EQ(kf.Words(), (std::vector<std::string>{"Steady", "Dynamic"}));
  EXPECT_EQ(log.str(), std::string(80, '-') + "\n           OptFlow            Dynamic\n");
}

TEST(KeywordFile, RdOptionIsCaseSensitiveAndListsTheOptions) {
  // "dynamic" does not match "Dynamic". Message3 lists every option, then the word found and its
  // line.
  KeywordFile kf = Post("dynamic OptFlow\n");
  mu::ErrorRecord err = ErrorOf([&] { kf.RdOption("OptFlow", "Steady Dynamic"); });
  EXPECT_EQ(err.RoutineName, "RdOption");
  EXPECT_EQ(err.Message1, " Option in input file does not match possible options for OptFlow");
  EXPECT_EQ(err.Message2, " The following options are available:");
  EXPECT_EQ(err.Message3, " Steady Dynamic; found dynamic in Line 1 of file run.inp");
}

TEST(KeywordFile, MessagesShowStrangeWordsEscapedAndCut) {
  // A control byte in the found word is shown escaped as \x01 instead of raw. Shown escapes tab
  // and carriage return by letter, and DEL as \x7F with uppercase hex.
  KeywordFile kf = Post("Steady\x01 OptFlow\n");
  mu::ErrorRecord err = ErrorOf([&] { kf.RdOption("OptFlow", "Steady Dynamic"); });
  EXPECT_NE(err.Message3.find("found Steady\\x01 in Line 1"), std::string::npos) << err.Message3;

  // A word of 10,000 characters gives a message of a few lines, not the word.
  const std::string huge(10000, 'x');
  // The 10,000-character word is cut in the messages, which keep its length and place and stay
  // under 400 characters in all.
  KeywordFile big = Post(huge + " Name\n");
  err = ErrorOf([&] { big.RdString("Name"); });
  EXPECT_LT(err.Message1.size() + err.Message2.size() + err.Message3.size(), 400u);
  EXPECT_NE(err.Message2.find("(10000 characters)"), std::string::npos);
  EXPECT_NE(err.Message3.find("Line 1 of file run.inp"), std::string::npos);
  EXPECT_EQ(mu::Shown("a\tb\rc\x7f"), "a\\tb\\rc\\x7F");
}

TEST(KeywordFile, RdOptionOfAMissingRecord) {
  // Passing false makes the record optional: a missing one gives -99 and writes nothing to the
  // log. Without that argument the same lookup throws the usual not-found error.
  std::ostringstream log;
  KeywordFile kf = Post("Yes print_Other\n");
  kf.SetLog(&log);
  EXPECT_EQ(kf.RdOption("print_Conc", "No Yes", false), -99);
  EXPECT_EQ(log.str(), "");
  mu::ErrorRecord err = ErrorOf([&] { kf.RdOption("print_Conc", "No Yes"); });
  EXPECT_EQ(err.Message1, "Cannot find record print_Conc (column 02, unit 020)");
}

TEST(KeywordFile, RdStringGivesWordOneWithoutEcho) {
  std::ostringstream log;
  // RdString gives word 1 as it stands and, unlike RdFloat and RdOption, echoes nothing to the
  // log.
  KeywordFile kf = Post("FOCUSDRESKA CallingProgram\n");
  kf.SetLog(&log);
  EXPECT_EQ(kf.RdString("CallingProgram"), "FOCUSDRESKA");
  EXPECT_EQ(log.str(), "");
}

// ---------------------------------------------------------------- tables

TEST(KeywordFile, CountRecordCountsEveryLineUpToEndTable) {
  // Every line between the table record and end_table counts, including the comment row and the
  // blank line. Here that is "Time Mass", the comment, the blank line and "1.0 2.0", so 4.
  KeywordFile kf = Post(
      "table Loadings\n"
      "Time Mass\n"
      "* a comment row\n"
      "\n"
      "1.0 2.0\n"
      "end_table Loadings\n"
      "3 After\n");
  KeywordFile::Record rec = kf.GetRecord("Loadings", 2);
  KeywordFile::Cursor rows = rec.After;
  // rows is taken by reference and left just past the end_table line. rec.After is a separate copy
  // that still points to the first row.
  EXPECT_EQ(kf.CountRecord(rows, "Loadings"), 4);
  // The cursor stands after the end_table line; the rows can be walked again
  // from the record.
  EXPECT_EQ(*rows.ReadLine(), "3 After");
  KeywordFile::Cursor again = rec.After;
  EXPECT_EQ(*again.ReadLine(), "Time Mass");
}

TEST(KeywordFile, CountRecordWithoutEndTableStops) {
  // Reaching the end of the text without an end_table line is an error from CountRecord.
  KeywordFile kf = Post("table Loadings\n1 2\n");
  KeywordFile::Cursor rows = kf.GetRecord("Loadings").After;
  mu::ErrorRecord err = ErrorOf([&] { kf.CountRecord(rows, "Loadings"); });
  EXPECT_EQ(err.RoutineName, "CountRecord");
  EXPECT_EQ(err.Message1, "FATAL while COUNTING records in Loadings");
}

TEST(KeywordFile, AnyLineContainsSeesCommentsToo) {
  // The search is a plain substring test on every raw line: comment lines and words that hold the
  // text inside them both match.
  EXPECT_TRUE(Post("* IOMode_StdOut\n").AnyLineContains("IOMode_StdOut"));
  EXPECT_TRUE(Post("x xIOMode_StdOutx\n").AnyLineContains("IOMode_StdOut"));
  EXPECT_FALSE(Post("IOMode_Screen\n").AnyLineContains("IOMode_StdOut"));
}

// ---------------------------------------------------------------- free-form numbers

// A table row holds exactly its columns; a decimal comma, an inserted or a
// deleted value would shift every later column.
TEST(KeywordFile, ReadRealsTakesExactlyTheColumnsOfARow) {
  // Blanks and tabs separate values and D marks an exponent. A slash, a word that is not a number,
  // a decimal comma, or one value too many or too few all refuse the row. ReadLeadingReals takes
  // the first count values and ignores the rest, and RowProblem gives the reason a row was
  // refused.
  EXPECT_EQ(mu::ReadReals("1 2 3 4", 4), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(mu::ReadReals("\t1.5D1  -2 ", 2), (std::vector<double>{15, -2}));
  EXPECT_FALSE(mu::ReadReals("1 2 / 3", 3).has_value());
  EXPECT_FALSE(mu::ReadReals("1 x 3", 3).has_value());
  EXPECT_FALSE(mu::ReadReals("0.0 1,5", 2).has_value());
  EXPECT_FALSE(mu::ReadReals("1 2 3", 2).has_value());
  EXPECT_FALSE(mu::ReadReals("1 2", 3).has_value());
  EXPECT_EQ(mu::ReadLeadingReals("1 2 label", 2), (std::vector<double>{1, 2}));
  EXPECT_EQ(mu::RowProblem("1 2 3", 2), "expected 2 numbers, found 3 items");
  EXPECT_NE(mu::RowProblem("0.0 1,5", 2).find("comma"), std::string::npos);
}

// A table row read in free form: items separated by blanks or commas, a
// slash ends the row, items after the last one needed are ignored. A decimal
// comma is refused: a comma between two digits where the other items are
// separated by blanks, or one that would split the only value needed.
TEST(KeywordFile, ListRowsReadTheFreeForm) {
  using V = std::vector<double>;
  // Unlike ReadReals, commas also separate values here. Items after the last value needed are
  // ignored, and a slash ends the row. "0,85" with a count of 1 is refused, because the comma
  // would split the only value needed.
  const struct {
    const char* line;
    std::size_t count;
    std::optional<V> values;
    const char* problem;  // of a refused row
  } cases[] = {
      {"100.,5,1.0,0.0,0.3", 5, V{100, 5, 1, 0, 0.3}, ""},
      {"100. , 5 ,1.0,  0.0 0.3", 5, V{100, 5, 1, 0, 0.3}, ""},
      {"1 2 3 / a comment, with 4,5", 3, V{1, 2, 3}, ""},
      {"1 2 3/", 3, V{1, 2, 3}, ""},
      {"1 2 3 4 label", 3, V{1, 2, 3}, ""},
      {"1,2,3,", 3, V{1, 2, 3}, ""},
      {"\t1.5D1  -2 ", 2, V{15, -2}, ""},
      {"2.3 0,85 0.70", 3, std::nullopt, "a decimal comma is found: write numbers with a decimal point"},
      {"0,85", 1, std::nullopt, "a decimal comma is found: write numbers with a decimal point"},
      {"1,,3", 3, std::nullopt, "two commas without a value between them"},
      {"1 2 / 3", 3, std::nullopt, "expected 3 numbers, found 2 items"},
      {"1 x 3", 3, std::nullopt, "item 2 (x) is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The values are compared as an optional, so a refused row must give std::nullopt. Only
    // refused rows are also checked for the reason ListRowProblem gives.
    EXPECT_EQ(mu::ReadListReals(c.line, c.count), c.values);
    if (!c.values) {
      EXPECT_EQ(mu::ListRowProblem(c.line, c.count), c.problem);
    }
  }
}

TEST(KeywordFile, LoadNamesAMissingFile) {
  // Load stops with the path it could not open named in Message1.
  mu::ErrorRecord err =
      ErrorOf([] { KeywordFile::Load("/nonexistent/run.inp", Profile::PrzmVado()); });
  EXPECT_EQ(err.Message1, "Cannot open input file /nonexistent/run.inp");
}

// A real in free form: the values read, the texts refused, and IsReal
// agreeing with ParseReal on every one of them.
TEST(ParseReal, FreeFormNumbersAndWhatIsRefused) {
  // Q is accepted as an exponent letter too, so "2q1" is 20. A leading blank, a second point and a
  // lone sign are refused. 299 nines parse to the same double std::stod gives, while 400 nines
  // overflow and a value below the smallest double is refused.
  const std::pair<std::string, std::optional<double>> cases[] = {
      {"300.1234", 300.1234}, {"-0.5", -0.5},     {"7", 7.0},          {"5.", 5.0},
      {".25", 0.25},          {"+2.5", 2.5},      {"1e3", 1000.0},     {"1.5D-2", 0.015},
      {"2q1", 20.0},          {"-3E+2", -300.0},  {"4+2", 400.0},      {"0", 0.0},
      {"", std::nullopt},     {"-", std::nullopt}, {".", std::nullopt}, {"1.2.3", std::nullopt},
      {"1e", std::nullopt},   {"1e999", std::nullopt}, {"12a", std::nullopt},
      {"--1", std::nullopt},  {"1,5", std::nullopt},   {" 1", std::nullopt},
      {std::string(400, '9'), std::nullopt},             // beyond the largest double
      {std::string(299, '9'), std::stod(std::string(299, '9'))},
      {"0." + std::string(350, '0') + "1", std::nullopt},  // below the smallest double
  };
  for (const auto& [text, value] : cases) {
    const std::optional<double> got = mu::ParseReal(text);
    EXPECT_EQ(got.has_value(), value.has_value()) << text;
    if (got && value) {
      EXPECT_EQ(*got, *value) << text;
    }
    // IsReal must accept exactly the texts that ParseReal turns into a value.
    EXPECT_EQ(mu::IsReal(text), got.has_value()) << text;
  }
}

}  // namespace
