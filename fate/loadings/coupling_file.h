// A coupling file of a field-scale model, read line by line.
//
// Every coupling file (.p2q, .m2z, .e2w, .k2r, .s2r) is a text file with a
// header and hourly records. A header line begins with "*", "$" or "#"; the
// records follow the header, one line each, read list-directed: items
// separated by blanks, tabs or commas. A record begins with a date-hour word
// of up to 17 characters (05-Jan-1990-09:00); the drain-flux, greenhouse and
// SOBEK files put one number before it.
//
// A CouplingFile is one open unit on such a file: it reads one line at a
// time into a buffer it reuses, can step back one line and rewind, and reads
// a record into a caller's array of numbers, so reading a record allocates
// nothing. The record time (day number) comes from the date word. Records
// are taken in file order, one per hour of the run: once the run's start is
// given (ExpectHourly), the n-th record after the header must be dated n
// hours after the start (a file without record numbers may label its hours
// at their start, n - 1 hours after the start, as its first record shows),
// so that a file of another period, a missing, repeated or swapped hour is
// an error rather than values at the wrong hours. The leading number of a
// numbered record is not used. Items after the last one needed are ignored,
// but every record of a file holds as many items as its first one: a value
// inserted (or lost) mid-row would shift every value after it into the wrong
// column, which neither the date nor the ranges need reveal. A decimal comma
// is refused, and every value lies in its physical range.
//
// Errors name the file and the line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/line_reader.h"

namespace fate {

// True for a header line: its first character is "*", "$" or "#".
bool IsHeaderLine(std::string_view line);

// Splits a line into its list-directed items (separators: blank, tab, comma;
// a "/" item ends the line; quotes around an item are removed). Stores up to
// out.size() items and returns the number of items found.
std::size_t SplitItems(std::string_view line, std::span<std::string_view> out);
// The next item of a line from position pos on (pos moves past it); false
// when the line has no further item.
bool NextItem(std::string_view line, std::size_t& pos, std::string_view& item);

// A real in free form (integer, fixed or exponent form with E or D); nothing
// else. Allocates nothing.
std::optional<double> ParseNumber(std::string_view item);

// Outcome of reading a record.
enum class RecordStatus {
  Ok,
  EndOfFile,
  TooFewItems,
  DecimalComma,
  NotANumber,
  BadDate,
  WrongDate,
  OutOfRange,
  ItemCountChanged
};

// The physical range of one value of a record (limits inclusive), in the
// unit of the file.
struct ValueRange {
  const char* Name;
  double Min;
  double Max;
};

class CouplingFile {
 public:
  CouplingFile() = default;
  CouplingFile(const CouplingFile&) = delete;
  CouplingFile& operator=(const CouplingFile&) = delete;

  // Opens an existing file (status old). A file that cannot be opened is an
  // error of `routine`: "Cannot find file <name> with status old".
  // Opens the file; a file that cannot be opened is an error naming it and,
  // when given, where the input names it (namedIn).
  void Open(const std::filesystem::path& path, std::string name, std::string_view routine,
            const std::string& namedIn = {});
  // As Open, false instead of an error.
  bool TryOpen(const std::filesystem::path& path, std::string name);
  bool IsOpen() const { return in_.IsOpen(); }
  void Close();
  // Back to the first line.
  void Rewind();

  // The name given at the opening (as the run names the file).
  const std::string& Name() const { return name_; }

  // Reads the next line into Line(); false at the end of the file.
  bool ReadLine();
  // Steps back one line: the next ReadLine returns the line last read again.
  void BackSpace();
  const std::string& Line() const { return line_; }
  // 1-based number of the line last read (0 before the first).
  int LineNumber() const { return line_number_; }
  // 1-based number of the record last read, once the header was skipped.
  int RecordNumber() const { return line_number_ - first_record_line_ + 1; }

  // Reads lines while they are header lines and steps back one line, so that
  // the next read returns the first record.
  void SkipHeader();
  // Reads lines while they are header lines, stopping after the first one
  // that begins with key: true with that line in Line(). False when the
  // header ends (or the file ends) first; the line read last is then in
  // Line() (the first record, or empty at the end of the file).
  bool FindHeaderLine(std::string_view key);

  // From now on the records are checked against the hours of the run: the
  // first record after the header is that of timStart + 1 hour (day
  // numbers), and so on; without numbered a first record labelled timStart
  // labels every hour at its start.
  void ExpectHourly(double timStart, bool numbered);

  // Reads the next line as a record: with leadingNumber one number first,
  // then the date word, then values.size() numbers. The record holds
  // numItems numbers after the date word (values.size() when 0; the readers
  // that take the first values only of a longer record give the full count,
  // or -1 when it is not known). The date word is converted to the record
  // time and checked (ExpectHourly); each value is checked against its
  // range when ranges are given (one per value).
  RecordStatus ReadRecord(bool leadingNumber, std::span<double> values, int numItems = 0,
                          std::span<const ValueRange> ranges = {});
  // The date word of the last record read (also of a failed one, when it got
  // that far).
  std::string_view DateWord() const { return {date_.data(), date_len_}; }
  // Time (day number) of the last date word that could be converted; 0
  // before the first.
  double RecordTime() const { return time_; }

  // Where a record failed, for the third message line:
  // "File <name>, line <n>: <what was expected>".
  std::string Where(RecordStatus status, bool leadingNumber, std::size_t numValues) const;
  // "File <name>, line <n>".
  std::string At() const;

 private:
  double WordTime(std::string_view word);

  mu::LineReader in_;
  std::string name_;
  std::string line_;
  std::uint64_t line_start_ = 0;  // offset of the line last read
  int line_number_ = 0;
  bool at_end_ = false;
  std::array<char, 32> date_{};
  std::size_t date_len_ = 0;
  double time_ = 0.0;
  std::string bad_item_;  // the item that was not a number (error path only)
  std::vector<std::string_view> items_;  // the value items of the record being read
  // The last item of each value and its number: a value whose text repeats
  // from record to record (zeros, a daily value in hourly records) is not
  // converted again.
  struct KeptItem {
    std::array<char, 24> Text{};
    std::size_t Length = 0;  // 0: nothing kept
    double Value = 0.0;
  };
  std::vector<KeptItem> kept_items_;
  // The text after the date word of the last record read whole, and its
  // values.
  std::string last_rest_;
  bool last_rest_kept_ = false;
  std::vector<double> last_values_;
  // The day of the last date word converted (its first 12 characters) and
  // its day number at 00:00.
  std::array<char, 12> day_text_{};
  std::size_t day_text_len_ = 0;
  double day_start_ = 0.0;
  bool expect_hourly_ = false;
  bool numbered_ = false;
  double tim_start_ = 0.0;
  int label_shift_ = 1;  // hours from the start of the run to the first record's label
  int first_record_line_ = 1;
  double expected_time_ = 0.0;   // of the record last read (error path)
  long expected_number_ = 0;     // of the record last read (error path)
  double leading_ = 0.0;         // leading number of the record last read
  std::size_t items_found_ = 0;  // numbers after the date word (error path)
  long first_items_ = -1;        // numbers after the date word of the first record
  int first_items_line_ = 0;     // the line of that record
  std::size_t items_wanted_ = 0;
  const ValueRange* bad_range_ = nullptr;
  double bad_value_ = 0.0;
};

// Ends the run for a record that could not be read: "Fatal while reading
// <kind> record " (kind "p2q", "m2z", "e2w", "hyd", "k2r", "s2r"), "The error
// occurred at Tim = " with the record time (as a 17-character date text when
// dateText, else in f8.2), and the place in the file.
[[noreturn]] void FailRecord(const CouplingFile& file, std::string_view routine,
                             std::string_view kind, RecordStatus status, bool leadingNumber,
                             std::size_t numValues, bool dateText);

// A number as messages show it (shortest form).
std::string Num(double v);

// Row numbers of the messages: format i2, wider numbers in full.
std::string I2(int i);

// The name text of a list-directed header item: at most 32 characters.
std::string NameItem(std::string_view item);
// Text without surrounding blanks.
std::string_view Trim(std::string_view text);

}  // namespace fate
