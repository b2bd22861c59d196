#pragma once
// The keyword input file of a console program, read once into memory.
//
// A record is the first line from the top whose word in the asked column
// equals the record's name (column 2 for values, options and words: word 1
// the value, word 3 the unit in parentheses). Lines whose first character is
// "*" are comments; blank lines are ignored. A table starts at its record
// line and ends at the first later line containing "end_table".
//
// Every search scans from the top unless it is given a cursor to start from;
// each reader keeps its own cursor (KeywordFile::Cursor), so table readers
// walk the lines after a found record without disturbing anyone else.
// Values and options read are echoed to the run's log file.
//
// Cursors and records point into the KeywordFile object: keep it in place
// (RunEnv owns it) while they are in use.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.h"
#include "lib/profile.h"

namespace mu {

class KeywordFile {
 public:
  // A reader's position: the index of the next line to read.
  class Cursor {
   public:
    Cursor() = default;
    // The next line (trailing carriage return already stripped), or nullptr
    // at the end of the file. Advances the cursor.
    const std::string* ReadLine();
    bool AtEnd() const;
    // 1-based number of the line last read (0 before the first read).
    std::size_t LineNumber() const { return next_; }

   private:
    friend class KeywordFile;
    Cursor(const KeywordFile* file, std::size_t next) : file_(file), next_(next) {}
    const KeywordFile* file_ = nullptr;
    std::size_t next_ = 0;
  };

  // A found record: its line, its words and the cursor just after it.
  struct Record {
    std::size_t LineNumber = 0;  // 1-based
    std::vector<std::string> Words;
    Cursor After;
    std::size_t NumWords() const { return Words.size(); }
    // Word i (1-based); an empty text when there is no such word.
    const std::string& Word(std::size_t i) const;
  };

  // Reads the file; a file that cannot be read is an error naming it.
  static KeywordFile Load(const std::filesystem::path& file, const Profile& profile);
  // As Load, but no file gives std::nullopt.
  static std::optional<KeywordFile> TryLoad(const std::filesystem::path& file,
                                            const Profile& profile);
  // From text in memory (name is used in messages).
  KeywordFile(std::filesystem::path name, std::string_view text, const Profile& profile);

  const std::filesystem::path& FileName() const { return name_; }
  const Profile& GetProfile() const { return profile_; }
  std::size_t LineCount() const { return lines_.size(); }
  const std::string& Line(std::size_t index) const { return lines_.at(index); }  // 0-based
  // True when any line (comment lines included) contains the text.
  bool AnyLineContains(std::string_view text) const;
  Cursor Start() const { return Cursor(this, 0); }

  // Log file for the echo of values and options (nullptr: no echo).
  void SetLog(std::ostream* log) { log_ = log; }
  std::ostream* Log() const { return log_; }

  // Splits a line into words (blanks and tabs separate). A word of
  // Profile::WordLength characters or more is an error naming the line.
  std::vector<std::string> GetWords(std::string_view line) const;

  // Finds record name with the name as word `column`; with a dimension the
  // next word must equal it. A missing record is an error ("Cannot find
  // record ..."); a missing or wrong unit word is an error. The words of the
  // record are also kept as Words().
  Record GetRecord(std::string_view name, int column = 2, std::string_view dimension = {});
  // As GetRecord, searching from `from` (no rewind).
  Record GetRecordFrom(const Cursor& from, std::string_view name, int column = 2,
                       std::string_view dimension = {});
  // As GetRecord, but a missing record gives std::nullopt (the Fatal = false
  // form). Unit errors of a found record are still errors.
  std::optional<Record> FindRecord(std::string_view name, int column = 2,
                                   std::string_view dimension = {});
  std::optional<Record> FindRecordFrom(const Cursor& from, std::string_view name,
                                       int column = 2, std::string_view dimension = {});

  // The words of the last record found by a search or read by RdOption
  // (after RdOption: the words of the option list).
  const std::vector<std::string>& Words() const { return words_; }
  std::size_t NumWords() const { return words_.size(); }

  // From the cursor on, counts the lines before the first one that contains
  // "end_table" (blank and comment lines count); the cursor ends after that
  // line. No such line: "FATAL while COUNTING records in " + tableName.
  int CountRecord(Cursor& cursor, std::string_view tableName) const;

  // Reads the first item of record name (column 2) as a number. With a
  // dimension the unit word is checked; the value is echoed to the log, then
  // checked against min and max (limits inclusive).
  double RdFloat(std::string_view name, std::string_view dimension = {},
                 std::optional<double> min = std::nullopt,
                 std::optional<double> max = std::nullopt);
  // As RdFloat, with word 1 read as a date by dateWord (which returns the
  // number kept: a DateKey or a day number, and reports its own errors).
  using DateWordReader = std::function<double(const std::string& word)>;
  double RdFloatDate(std::string_view name, const DateWordReader& dateWord,
                     std::string_view dimension = {},
                     std::optional<double> min = std::nullopt,
                     std::optional<double> max = std::nullopt);

  // 1-based position of the record's word 1 in the blank-separated option
  // list (case-sensitive). A word not in the list is an error. A missing
  // record is an error, or gives -99 when fatal is false.
  int RdOption(std::string_view name, std::string_view optionList, bool fatal = true);

  // Word 1 of record name (column 2); a missing record is an error.
  std::string RdString(std::string_view name);

  // The option names asked for by RdOption so far (found or not), in the
  // order of their first asking.
  bool WasAsked(std::string_view name) const;
  const std::vector<std::string>& AskedNames() const { return asked_; }

  // The names of the records found by the searches so far, in the order of
  // their first finding, and the other input files the run noted as read
  // (what a computed file was made from).
  const std::vector<std::string>& TracedNames() const { return traced_; }
  void NoteFile(std::string name);
  const std::vector<std::string>& NotedFiles() const { return noted_files_; }

  // Location text for messages: "line N of file X".
  std::string Where(std::size_t lineNumber) const;
  // Location text of a record for messages: "record Name in Line N of file
  // X" ("record Name of file X" when there is none); the first line whose
  // word `column` is the name, comment lines left out, nothing traced.
  std::string WhereRecord(std::string_view name, int column = 2) const;
  // Gives an error met while line `lineNumber` of this file was read its
  // place: the file when it names none, and "(Line N of file X)" behind its
  // last message line when no line names a line of a file.
  void AddPlace(ErrorRecord& record, std::size_t lineNumber) const;
  // Runs f; a ModelError it throws gets the place of the line that
  // `*lineNumber` holds then (AddPlace).
  template <class F>
  decltype(auto) AtLine(const std::size_t* lineNumber, F&& f) const {
    try {
      return f();
    } catch (ModelError& e) {
      AddPlace(e.Record(), *lineNumber);
      throw;
    }
  }

 private:
  std::optional<Record> Search(std::size_t from, std::string_view name, int column,
                               std::string_view dimension, bool fatal);
  double ReadValue(const Record& rec, std::string_view name,
                   const DateWordReader* dateWord, std::string_view dimension,
                   std::optional<double> min, std::optional<double> max);
  void LogLine(std::string_view text) const;
  void LogDashes() const;

  std::filesystem::path name_;
  Profile profile_;
  std::vector<std::string> lines_;
  std::vector<std::string> words_;
  std::vector<std::string> asked_;
  std::vector<std::string> traced_;
  std::vector<std::string> noted_files_;
  std::ostream* log_ = nullptr;
};

// Reads a real in free form: optional sign, digits with an optional decimal
// point, optional exponent (E, D or Q, with or without sign). No other text.
std::optional<double> ParseReal(std::string_view item);
// True when ParseReal reads the item (without converting the common forms).
bool IsReal(std::string_view item);
// Reads a fixed-column field as a Fortran F edit with `decimals` implied
// decimals reads it (the runoff model's input file): blanks anywhere are
// ignored and a blank field is 0; otherwise a sign, digits with or without a
// full stop, and an exponent with a letter (E, D or Q, either case) or as a
// signed number alone ("1.25-4"). A full stop in the field is taken as
// written; without one the last `decimals` digits of the mantissa are its
// fraction, and the exponent applies after that: with 4 decimals "10000" is
// 1, "1" is 0.0001 and "1E-4" is 1e-8. An exponent letter without digits
// ("1.25E") or any other text gives std::nullopt.
std::optional<double> ReadImpliedDecimalField(std::string_view field, int decimals);
// Reads the numbers of a table row: exactly `count` items separated by
// blanks or tabs, each a number. A row with fewer or more items, an item
// that is not a number or a comma anywhere (a decimal comma would split one
// number in two and shift every later column) gives std::nullopt.
std::optional<std::vector<double>> ReadReals(std::string_view line, std::size_t count);
// As ReadReals, but only the first `count` items are read; later items (the
// columns of other readers, labels) are left alone.
std::optional<std::vector<double>> ReadLeadingReals(std::string_view line, std::size_t count);
// Number of blank-separated items of a line.
std::size_t CountItems(std::string_view line);
// The items of a line read in free (list-directed) form: items are separated
// by blanks, or by a comma with or without blanks around it; a slash ends
// the items (what follows is comment).
struct ListItems {
  std::vector<std::string_view> Items;
  bool BlankSeparated = false;      // two items separated by blanks alone
  bool CommaBetweenDigits = false;  // a separating comma with a digit on either side
  bool NullItem = false;            // two commas with no item between them
};
ListItems SplitListItems(std::string_view line);
// A comma between two digits is a decimal comma when the line's other items
// are separated by blanks, or when the reader needs one value only (`count`
// 1) and the comma would split it in two.
bool DecimalComma(const ListItems& list, std::size_t count);
// Reads the first `count` items of a free-form row as numbers; later items
// are ignored. A missing or non-numeric item, a null item, and a decimal
// comma (DecimalComma) give std::nullopt.
std::optional<std::vector<double>> ReadListReals(std::string_view line, std::size_t count);
// Why a row failed ReadListReals with `count` columns, for a message.
std::string ListRowProblem(std::string_view line, std::size_t count);
// Why a row failed ReadReals with `count` columns, for a message: the number
// of items found, or the decimal comma.
std::string RowProblem(std::string_view line, std::size_t count);

}  // namespace mu
