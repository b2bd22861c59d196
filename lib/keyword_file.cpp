/*
 * Loads a text input file as a list of lines and reads keyword records from it. A record is a line
 * that is not blank and does not start with '*', whose word at a given column equals a name; its
 * value is usually the word before the name, and an optional unit word follows the name. Search is
 * the one lookup behind GetRecord, FindRecord and their From variants. A Cursor holds a line
 * index, so a search can resume after a record or a table can be walked up to its end_table line.
 * Readers echo what they read to the log stream and report problems through FailInFile with the
 * file name and line. The free functions below parse reals, accepting d, D, q or Q exponent
 * letters, implied decimals, blank-separated rows and comma lists, and return an empty optional on
 * failure instead of failing the run.
 */
#include "lib/keyword_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "lib/error.h"
#include "lib/format.h"
#include "lib/numeric.h"
#include "lib/text.h"

namespace mu {

namespace {

// Only blanks count as blank, so a line holding a tab is not blank; an empty line is blank.
bool IsBlankLine(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Blanks and tabs are the only word separators. A '\r' inside a line stays part of a word; only
// trailing ones are dropped at load.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Zero-pads the magnitude to width and puts the sign in front of the padding: Digits(-7, 3) gives
// "-007" and Digits(2, 2) gives "02".
std::string Digits(long long value, int width) {
  std::string s = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  if (value < 0) s.insert(s.begin(), '-');
  return s;
}

// Word returns a reference, so an index out of range needs a string that outlives every record.
const std::string kNoWord;

}  // namespace

// ---------------------------------------------------------------- Cursor

const std::string* KeywordFile::Cursor::ReadLine() {
  // The pointer refers into lines_ and the cursor advances past that line. A cursor without a file
  // reads nothing and counts as at its end.
  if (file_ == nullptr || next_ >= file_->lines_.size()) return nullptr;
  return &file_->lines_[next_++];
}

bool KeywordFile::Cursor::AtEnd() const {
  return file_ == nullptr || next_ >= file_->lines_.size();
}

// Word indexes are 1-based. For "12.5 Depth cm", Word(1) is "12.5" and Word(3) is "cm"; Word(0)
// and Word(4) give the empty string.
const std::string& KeywordFile::Record::Word(std::size_t i) const {
  if (i == 0 || i > Words.size()) return kNoWord;
  return Words[i - 1];
}

// ---------------------------------------------------------------- loading

KeywordFile::KeywordFile(std::filesystem::path name, std::string_view text,
                         const Profile& profile)
    : name_(std::move(name)), profile_(profile) {
  // Each '\n' ends a line, so "a\n\nb" gives three lines, "a\nb\n" gives two, and empty text gives
  // none. Index k of lines_ is line number k+1 in every message.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}

std::optional<KeywordFile> KeywordFile::TryLoad(const std::filesystem::path& file,
                                                const Profile& profile) {
  // Binary mode keeps the bytes as they are; the constructor strips carriage returns. Only a
  // failure to open or to read gives nullopt, and the content is not checked here.
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return KeywordFile(file, text, profile);
}

// Same as TryLoad, but a file that cannot be opened or read is reported through FailInFile instead
// of giving nullopt.
KeywordFile KeywordFile::Load(const std::filesystem::path& file, const Profile& profile) {
  auto kf = TryLoad(file, profile);
  if (!kf) {
    FailInFile(file.string(), "KeywordFile", "Cannot open input file " + file.string(),
               "The file does not exist or cannot be read");
  }
  return std::move(*kf);
}

// Plain substring test over every line, comment lines included.
bool KeywordFile::AnyLineContains(std::string_view text) const {
  for (const auto& line : lines_) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// lineNumber is 1-based, as in Record::LineNumber. AddPlace recognises this "Line N of file F"
// wording in messages, so the two must stay in step.
std::string KeywordFile::Where(std::size_t lineNumber) const {
  return "Line " + std::to_string(lineNumber) + " of file " + name_.string();
}

// Uses the same match as Search (comment and blank lines skipped, exact word at the 1-based
// column) and names the first matching line. Without a match, or with a column below 1, only the
// file is named.
std::string KeywordFile::WhereRecord(std::string_view name, int column) const {
  const std::string_view tname = TrimRight(name);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    if (IsBlankLine(line) || line[0] == '*' || line.find(tname) == std::string::npos) continue;
    const std::vector<std::string> words = GetWords(line);
    if (column >= 1 && words.size() >= static_cast<std::size_t>(column) && words[column - 1] == tname)
      return "record " + std::string(tname) + " in " + Where(i + 1);
  }
  return "record " + std::string(tname) + " of file " + name_.string();
}

// Fills the file name when it is empty, and adds a place only for a nonzero line number. Nothing
// is added when a message already holds a "Line"/"line" … " of file " text as Where writes it.
// Otherwise "(Line N of file F)" goes into the first empty message, or is appended to Message3
// when all three are set.
void KeywordFile::AddPlace(ErrorRecord& record, std::size_t lineNumber) const {
  if (record.FileName.empty()) record.FileName = name_.string();
  if (lineNumber == 0) return;
  std::string* lines[3] = {&record.Message1, &record.Message2, &record.Message3};
  for (const std::string* m : lines) {
    const std::size_t at = m->find("ine ");
    if (at != std::string::npos && at > 0 && (m->at(at - 1) == 'L' || m->at(at - 1) == 'l') &&
        m->find(" of file ", at) != std::string::npos)
      return;
  }
  std::string place = Where(lineNumber);
  place.insert(place.begin(), '(');
  place.push_back(')');
  for (std::string* m : lines) {
    if (m->empty()) {
      *m = place;
      return;
    }
  }
  record.Message3 += " " + place;
}

// ---------------------------------------------------------------- words

std::vector<std::string> KeywordFile::GetWords(std::string_view line) const {
  // Splits on blanks and tabs. A word of profile_.WordLength characters or more stops the run, so
  // the longest accepted word is WordLength-1 characters.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i >= line.size()) break;
    std::size_t start = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    words.emplace_back(line.substr(start, i - start));
    if (words.back().size() >= profile_.WordLength) {
      // The line and the word are shown cut and escaped: a damaged file may
      // hold a word of any length and characters that a console hides.
      std::string place;
      // Finds a line number only when line views one of the stored lines, as Search passes it. For
      // other text, such as an option list, the message carries no place.
      for (std::size_t k = 0; k < lines_.size(); ++k) {
        const std::string& l = lines_[k];
        if (line.data() >= l.data() && line.data() <= l.data() + l.size()) {
          place = " (" + Where(k + 1) + ")";
          break;
        }
      }
      FailInFile(name_.string(), "GetWords",
                 "Word too long in line: " + Shown(TrimRight(line, " \t"), 80),
                 "Word is: " + Shown(words.back(), 60),
                 "Maximum length is: " + std::to_string(profile_.WordLength) + place);
    }
  }
  return words;
}

// ---------------------------------------------------------------- records

std::optional<KeywordFile::Record> KeywordFile::Search(std::size_t from, std::string_view name,
                                                       int column, std::string_view dimension,
                                                       bool fatal) {
  // Names are compared after trimming trailing blanks, exactly and with case. For example, name
  // "Depth" at column 2 matches "1.2 Depth m" but not "Depth 1.2" or "1.2 Depths". An empty name
  // never matches.
  const std::string_view tname = TrimRight(name);
  const std::string_view tdim = TrimRight(dimension);
  for (std::size_t i = from; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    if (IsBlankLine(line) || line[0] == '*') continue;
    // The substring test skips most lines before the cost of splitting them into words.
    if (tname.empty() || line.find(tname) == std::string::npos) continue;
    std::vector<std::string> words = GetWords(line);
    if (column < 1 || words.size() < static_cast<std::size_t>(column)) continue;
    if (words[column - 1] != tname) continue;

    // words_ keeps the words of the last record found. traced_ lists each name found, once, in the
    // order first found.
    words_ = words;
    if (std::find(traced_.begin(), traced_.end(), tname) == traced_.end())
      traced_.emplace_back(tname);
    // The record's cursor starts at the line after the record, so a From search or a table walk
    // begins below it.
    Record rec{i + 1, std::move(words), Cursor(this, i + 1)};
    // The unit is the word after the name (Words[column] is word column+1). A missing or different
    // unit stops the run even when fatal is false.
    if (!tdim.empty()) {
      if (rec.Words.size() <= static_cast<std::size_t>(column)) {
        FailInFile(name_.string(), "GetRecord",
                   "You have to specify a dimension for " + std::string(tname) +
                       " Its value should be " + std::string(tdim),
                   Where(rec.LineNumber));
      }
      if (rec.Words[column] != tdim) {
        FailInFile(name_.string(), "GetRecord",
                   "Dimension for " + std::string(tname) + " should be " + std::string(tdim),
                   Where(rec.LineNumber) + ", which gives the unit " + rec.Words[column]);
      }
    }
    return rec;
  }
  // The column appears zero-padded to two digits, so column 2 shows as "02".
  if (fatal) {
    FailInFile(name_.string(), "GetRecord",
               "Cannot find record " + std::string(tname) + " (column " + Digits(column, 2) +
                   ", unit " + Digits(20, 3) + ")",
               "in file " + name_.string(),
               "Expected a line whose word " + std::to_string(column) + " is " + std::string(tname) +
                   " (names are compared with their case)");
  }
  return std::nullopt;
}

KeywordFile::Record KeywordFile::GetRecord(std::string_view name, int column,
                                           std::string_view dimension) {
  // Searches from the first line; a missing record is reported by Search because fatal is set.
  return *Search(0, name, column, dimension, true);
}

KeywordFile::Record KeywordFile::GetRecordFrom(const Cursor& from, std::string_view name,
                                               int column, std::string_view dimension) {
  // Starts at the cursor's next line, so with a record's cursor a later record of the same name is
  // found.
  return *Search(from.next_, name, column, dimension, true);
}

std::optional<KeywordFile::Record> KeywordFile::FindRecord(std::string_view name, int column,
                                                           std::string_view dimension) {
  return Search(0, name, column, dimension, false);
}

std::optional<KeywordFile::Record> KeywordFile::FindRecordFrom(const Cursor& from,
                                                               std::string_view name, int column,
                                                               std::string_view dimension) {
  return Search(from.next_, name, column, dimension, false);
}

int KeywordFile::CountRecord(Cursor& cursor, std::string_view tableName) const {
  const std::size_t start = cursor.next_;
  int count = 0;
  // A cursor without a file is bound to this file and keeps its index.
  if (cursor.file_ == nullptr) cursor.file_ = this;
  while (const std::string* line = cursor.ReadLine()) {
    if (line->find("end_table") != std::string::npos) return count;
    ++count;
  }
  FailInFile(name_.string(), "CountRecord",
             "FATAL while COUNTING records in " + std::string(TrimRight(tableName)),
             "No line with end_table after line " + std::to_string(start) + " of file " +
                 name_.string());
}

// ---------------------------------------------------------------- values

void KeywordFile::LogLine(std::string_view text) const {
  // Without a log stream nothing is echoed.
  if (log_ != nullptr) *log_ << text << '\n';
}

void KeywordFile::LogDashes() const { LogLine(std::string(80, '-')); }

double KeywordFile::ReadValue(const Record& rec, std::string_view name,
                              const DateWordReader* dateWord, std::string_view dimension,
                              std::optional<double> min, std::optional<double> max) {
  const std::string tname(TrimRight(name));
  const std::string tdim(TrimRight(dimension));
  // Names without an underscore get a dashed separator line before their echo.
  if (tname.find('_') == std::string::npos) LogDashes();

  double value = 0.0;
  const std::string& word = rec.Word(1);
  if (dateWord != nullptr) {
    try {
      // The date reader may throw ModelError. Its record is extended below, and the same exception
      // object is rethrown with "throw;".
      value = (*dateWord)(word);
    } catch (ModelError& e) {
      // The date reader's own lines, then where the word was read.
      ErrorRecord& r = e.Record();
      if (r.FileName.empty()) r.FileName = name_.string();
      const std::string place = Where(rec.LineNumber) + ": \"" + Shown(word) +
                                "\" is not a date of the form dd-mmm-yyyy";
      // The place goes into the first free slot: Message2 if empty. Otherwise Message3 is replaced
      // when it is empty or the message is a "Fatal while reading record" one; in that case a
      // trailing ", and" is first cut from Message2 so the lines still read as one sentence. In
      // all other cases the place is appended to Message3.
      if (r.Message2.empty()) {
        r.Message2 = place;
      } else if (r.Message3.empty() || r.Message1.rfind("Fatal while reading record", 0) == 0) {
        // The format message of a word that is no date: its last line (on
        // the applications of a coupling file) gives way to the place.
        constexpr std::string_view cont = ", and";
        if (r.Message2.size() > cont.size() &&
            r.Message2.compare(r.Message2.size() - cont.size(), cont.size(), cont) == 0)
          r.Message2.resize(r.Message2.size() - cont.size());
        r.Message3 = place;
      } else {
        r.Message3 += " (" + Where(rec.LineNumber) + ")";
      }
      throw;
    }
  } else {
    // The value is the first item of the line: up to a blank, a comma or a
    // slash. Anything after a comma or slash inside the word (a decimal
    // comma, "1/2") is refused rather than dropped.
    std::size_t cut = word.find_first_of(",/");
    std::string_view item = std::string_view(word).substr(0, cut);
    std::optional<double> parsed;
    if (cut == std::string::npos || cut + 1 == word.size()) parsed = ParseReal(item);
    if (!parsed) {
      FailInFile(name_.string(), "RdFloat", "Fatal while reading record " + tname,
                 "Expected a number (with a decimal point) as first word, found: " + Shown(word),
                 Where(rec.LineNumber));
    }
    value = *parsed;
  }

  // The name column width comes from the profile. With EchoNameWidth 30 the format is
  // "(a30,1x,a18,1x,g12.5)": name, unit, then the value with 5 significant digits.
  const std::string width = std::to_string(profile_.EchoNameWidth);
  if (!tdim.empty()) {
    LogLine(Fmt("(a" + width + ",1x,a18,1x,g12.5)", {tname, tdim, value}));
  } else {
    LogLine(Fmt("(a" + width + ",1x,g12.5)", {tname, value}));
  }

  // The bounds are checked after the echo, so the log already shows a rejected value. The error
  // gains the file name and the record's line.
  try {
    if (min) CheckForMinimum(tname, value, *min);
    if (max) CheckForMaximum(tname, value, *max);
  } catch (ModelError& e) {
    if (e.Record().FileName.empty()) e.Record().FileName = name_.string();
    e.Record().Message3 += " (" + Where(rec.LineNumber) + ")";
    throw;
  }
  return value;
}

// The name stands in column 2, the value is word 1 and an optional unit is word 3.
double KeywordFile::RdFloat(std::string_view name, std::string_view dimension,
                            std::optional<double> min, std::optional<double> max) {
  Record rec = GetRecord(name, 2, dimension);
  return ReadValue(rec, name, nullptr, dimension, min, max);
}

double KeywordFile::RdFloatDate(std::string_view name, const DateWordReader& dateWord,
                                std::string_view dimension, std::optional<double> min,
                                std::optional<double> max) {
  Record rec = GetRecord(name, 2, dimension);
  return ReadValue(rec, name, &dateWord, dimension, min, max);
}

// Keeps each file name once, in the order first noted (linear search).
void KeywordFile::NoteFile(std::string name) {
  if (std::find(noted_files_.begin(), noted_files_.end(), name) == noted_files_.end())
    noted_files_.push_back(std::move(name));
}

bool KeywordFile::WasAsked(std::string_view name) const {
  return std::find(asked_.begin(), asked_.end(), name) != asked_.end();
}

// Returns the 1-based position of the record's first word in optionList. For example, with "none
// daily hourly" and "daily" the result is 2. A missing record gives -99 when fatal is false.
int KeywordFile::RdOption(std::string_view name, std::string_view optionList, bool fatal) {
  const std::string tname(TrimRight(name));
  // The name is remembered as asked even when the record turns out to be missing.
  if (!WasAsked(tname)) asked_.push_back(tname);
  std::optional<Record> rec = Search(0, name, 2, {}, fatal);
  if (!rec) return -99;
  LogDashes();
  const std::string chosen = rec->Word(1);
  // words_ now holds the option words, replacing the words of the record found.
  words_ = GetWords(optionList);
  int result = 0;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    if (words_[i] == chosen) {
      result = static_cast<int>(i) + 1;
      break;
    }
  }
  LogLine(Fmt("(a18,1x,a18)", {tname, chosen}));
  if (result == 0) {
    std::string list;
    // At most 50 options are listed in the message.
    for (std::size_t i = 0; i < words_.size() && i < 50; ++i) list += " " + words_[i];
    FailInFile(name_.string(), "RdOption",
               " Option in input file does not match possible options for " + tname,
               " The following options are available:",
               list + "; found " + Shown(chosen) + " in " + Where(rec->LineNumber));
  }
  return result;
}

std::string KeywordFile::RdString(std::string_view name) {
  // The first word of the record whose second word is name; a missing record stops the run.
  return GetRecord(name, 2).Word(1);
}

// ---------------------------------------------------------------- numbers

namespace {

// The common form of a real: an optional minus, digits and an optional
// decimal part, at least one digit. It is already what the conversion reads.
bool PlainDecimal(std::string_view item) {
  // Accepts "-3", "3.", ".5" and "-.5". Refuses "+3", "1e5", "-" and ".", since at least one digit
  // and nothing else after it are required.
  const std::size_t n = item.size();
  std::size_t j = 0, digits = 0;
  if (j < n && item[j] == '-') ++j;
  while (j < n && item[j] >= '0' && item[j] <= '9') ++j, ++digits;
  if (j < n && item[j] == '.') {
    ++j;
    while (j < n && item[j] >= '0' && item[j] <= '9') ++j, ++digits;
  }
  return digits > 0 && j == n;
}

}  // namespace

bool IsReal(std::string_view item) {
  // A plain decimal of fewer than 300 characters lies between 1e-300 and
  // 1e300 or is 0: its conversion cannot fail.
  if (item.size() < 300 && PlainDecimal(item)) return true;
  // Other forms are decided by the full parse, so "1d3" is a real and "1,5" is not.
  return ParseReal(item).has_value();
}

// No surrounding blanks are accepted. A result that is not finite, such as an overflow, gives no
// value.
std::optional<double> ParseReal(std::string_view item) {
  const std::size_t n = item.size();
  // The common form is converted in place.
  if (PlainDecimal(item)) {
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(item.data(), item.data() + n, value);
    if (ec != std::errc() || ptr != item.data() + n || !std::isfinite(value)) return std::nullopt;
    return value;
  }
  // The other forms are rewritten as the conversion reads them (sign, digits,
  // "e" and exponent), a short item on the stack: at most one character more.
  char small[64];
  std::string large;
  char* s = small;
  if (n + 1 > sizeof small) {
    large.resize(n + 1);
    s = large.data();
  }
  std::size_t k = 0;
  std::size_t i = 0;
  if (i < n && (item[i] == '+' || item[i] == '-')) {
    if (item[i] == '-') s[k++] = '-';
    ++i;
  }
  std::size_t mantissaDigits = 0;
  while (i < n && item[i] >= '0' && item[i] <= '9') {
    s[k++] = item[i++];
    ++mantissaDigits;
  }
  if (i < n && item[i] == '.') {
    s[k++] = item[i++];
    while (i < n && item[i] >= '0' && item[i] <= '9') {
      s[k++] = item[i++];
      ++mantissaDigits;
    }
  }
  // A mantissa needs a digit, so "e5" and "." are refused.
  if (mantissaDigits == 0) return std::nullopt;
  if (i < n) {
    char c = item[i];
    bool letter = c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
    if (!letter && c != '+' && c != '-') return std::nullopt;
    s[k++] = 'e';
    if (letter) ++i;
    if (i < n && (item[i] == '+' || item[i] == '-')) s[k++] = item[i++];
    std::size_t expDigits = 0;
    while (i < n && item[i] >= '0' && item[i] <= '9') {
      s[k++] = item[i++];
      ++expDigits;
    }
    // The exponent needs digits and must end the item, so "1e" and "1e5x" are refused.
    if (expDigits == 0 || i != n) return std::nullopt;
  }
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(s, s + k, value);
  if (ec != std::errc() || ptr != s + k || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Blanks anywhere in the field are removed, so "1 2" reads as 12, and an all-blank field reads as
// 0. With a point or with decimals 0 the value is the one written. With decimals 2, "1234" reads
// as 1234e-2 = 12.34, "12E3" as 12e1 = 120 and "12-3" as 12e-5.
std::optional<double> ReadImpliedDecimalField(std::string_view field, int decimals) {
  std::string t;
  for (char c : field) {
    if (c != ' ') t += c;
  }
  if (t.empty()) return 0.0;
  const std::optional<double> written = ParseReal(t);
  // Parsing the written text first ensures the rewritten text below has a valid mantissa and
  // exponent.
  if (!written || decimals == 0 || t.find('.') != std::string::npos) return written;
  // No full stop: the mantissa's digits stand for a whole number of
  // 10^-decimals, and the exponent moves that. The number is read once
  // more with the exponent made smaller, so that it is rounded only once.
  const std::size_t e = t.find_first_of("EeDdQq+-", 1);
  long long exponent = 0;
  if (e != std::string::npos) {
    std::size_t from = e;
    if (t[from] != '+' && t[from] != '-') ++from;
    // Integer from_chars refuses a leading '+', so it is skipped; a '-' is left for the parse.
    if (t[from] == '+') ++from;
    const char* end = t.data() + t.size();
    const auto [ptr, ec] = std::from_chars(t.data() + from, end, exponent);
    if (ec != std::errc() || ptr != end) return std::nullopt;
  }
  const std::string moved =
      t.substr(0, e == std::string::npos ? t.size() : e) + "e" + std::to_string(exponent - decimals);
  return ParseReal(moved);
}

namespace {

// Any comma in the line fails. Fewer than count items, or an item that is not a real, also fails.
// With exact, only blanks may follow the items read.
std::optional<std::vector<double>> ReadRow(std::string_view line, std::size_t count,
                                           bool exact) {
  if (line.find(',') != std::string_view::npos) return std::nullopt;
  std::vector<double> values;
  values.reserve(count);
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (values.size() < count) {
    while (i < n && IsSpace(line[i])) ++i;
    if (i >= n) return std::nullopt;
    const std::size_t start = i;
    while (i < n && !IsSpace(line[i])) ++i;
    std::optional<double> v = ParseReal(line.substr(start, i - start));
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  if (exact) {
    while (i < n && IsSpace(line[i])) ++i;
    if (i < n) return std::nullopt;
  }
  return values;
}

}  // namespace

// "1 2 3" with count 2 fails here, while ReadLeadingReals gives {1, 2}.
std::optional<std::vector<double>> ReadReals(std::string_view line, std::size_t count) {
  return ReadRow(line, count, true);
}

std::optional<std::vector<double>> ReadLeadingReals(std::string_view line, std::size_t count) {
  return ReadRow(line, count, false);
}

// Counts blank- or tab-separated words; commas do not separate.
std::size_t CountItems(std::string_view line) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i >= line.size()) break;
    ++count;
    while (i < line.size() && !IsSpace(line[i])) ++i;
  }
  return count;
}

// Items end at a blank, a comma or a slash, and a slash ends the list. A leading comma or two
// commas with only blanks between set NullItem and stop. The items view line, so line must outlive
// them. Example: "1,5 2,5" gives items 1, 5, 2 and 5 with CommaBetweenDigits and BlankSeparated
// set.
ListItems SplitListItems(std::string_view line) {
  ListItems out;
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n && IsSpace(line[i])) ++i;
  while (i < n && line[i] != '/') {
    if (line[i] == ',') {  // a comma with no item before it: a null value
      out.NullItem = true;
      return out;
    }
    const std::size_t start = i;
    while (i < n && !IsSpace(line[i]) && line[i] != ',' && line[i] != '/') ++i;
    out.Items.push_back(line.substr(start, i - start));
    while (i < n && IsSpace(line[i])) ++i;
    if (i >= n || line[i] == '/') break;
    if (line[i] == ',') {
      // Only a comma with a digit directly on both sides counts, as in "1,5"; "1, 5" does not.
      const bool digitsAround = i > 0 && i + 1 < n && line[i - 1] >= '0' && line[i - 1] <= '9' &&
                                line[i + 1] >= '0' && line[i + 1] <= '9';
      if (digitsAround) out.CommaBetweenDigits = true;
      ++i;
      while (i < n && IsSpace(line[i])) ++i;
      if (i < n && line[i] == ',') {
        out.NullItem = true;
        return out;
      }
    } else {
      // Reaching here means the next item follows after blanks only.
      out.BlankSeparated = true;
    }
  }
  return out;
}

bool DecimalComma(const ListItems& list, std::size_t count) {
  // A comma is taken as decimal when items are also separated by blanks, or when one value is
  // expected but the comma split it. For example, "1,5" with count 1 is decimal, while with count
  // 2 it reads as 1 and 5.
  return list.CommaBetweenDigits && (list.BlankSeparated || (count == 1 && list.Items.size() > 1));
}

std::optional<std::vector<double>> ReadListReals(std::string_view line, std::size_t count) {
  const ListItems list = SplitListItems(line);
  // Items beyond count are ignored.
  if (list.NullItem || DecimalComma(list, count) || list.Items.size() < count) return std::nullopt;
  std::vector<double> values;
  values.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::optional<double> v = ParseReal(list.Items[k]);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

// Repeats the checks of ReadListReals in the same order and returns the text of the first that
// fails. The last return covers a line those checks accept.
std::string ListRowProblem(std::string_view line, std::size_t count) {
  const ListItems list = SplitListItems(line);
  if (list.NullItem) return "two commas without a value between them";
  if (DecimalComma(list, count))
    return "a decimal comma is found: write numbers with a decimal point";
  if (list.Items.size() < count)
    return "expected " + std::to_string(count) + " numbers, found " +
           std::to_string(list.Items.size()) + " items";
  for (std::size_t k = 0; k < count; ++k) {
    if (!ParseReal(list.Items[k]))
      return "item " + std::to_string(k + 1) + " (" + std::string(list.Items[k]) +
             ") is not a number";
  }
  return "expected " + std::to_string(count) + " numbers";
}

std::string RowProblem(std::string_view line, std::size_t count) {
  // Follows ReadReals's checks in order: a comma first, then the item count, and otherwise an item
  // that is not a real.
  if (line.find(',') != std::string_view::npos)
    return "a comma is found: write numbers with a decimal point and separate them by blanks";
  const std::size_t found = CountItems(line);
  if (found != count)
    return "expected " + std::to_string(count) + " numbers, found " + std::to_string(found) +
           " items";
  return "expected " + std::to_string(count) + " numbers; an item is not a number";
}

}  // namespace mu
