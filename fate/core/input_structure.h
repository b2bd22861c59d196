// The structure of the input file beyond its single records, which the
// record search alone never sees: a row of numbers outside any table, a
// record or table given twice (the search finds the first only), and
// print_<Name> records that select no output variable. The print_ records
// each select one output variable of <RunId>.out; one whose name is no
// output variable (a misspelt print_DepWatX) would silently print nothing,
// so it is an error naming the line and the variables that exist.
#pragma once

#include <string>
#include <vector>

namespace mu {
class KeywordFile;
}

namespace fate {

// The names of the output variables a print_ record may select.
const std::vector<std::string>& PrintableNames();

// Checks every print_ record of the input file (word 2 beginning "print_",
// comment lines excepted): its name must be an output variable, either one
// that this run asked for or one of PrintableNames(). Errors of routine
// "CheckPrintRecords". Ahead of the loops (ahead true) the names must be
// of PrintableNames(), so that a misspelt name ends the run at once.
void CheckPrintRecords(const mu::KeywordFile& input, bool ahead = false);

// Checks that every line outside the tables (a table runs from a line whose
// first word is "table", in any case, to the next line holding "end_table";
// "table Opt<Name>" is an option record, not a table) is a record: its
// second word a name, not a number, and no dated row with numbers after its
// type (an event below its table's "end_table"). Inside a table, a line of
// record form ("<number> <Name> (unit)") is an error: it would be read as a
// row, and so is a table opening line (the table before has no end). A
// record (by its word 2) or a table (by its name) given twice, a line of one
// word outside the tables (a row below its table's end) and a table without
// "end_table" are errors naming both lines. Errors of routine
// "CheckInputStructure".
void CheckInputStructure(const mu::KeywordFile& input);

}  // namespace fate
