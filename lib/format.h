// Fixed-format output: the one formatter for every number and text written to
// a file or to the console.
//
// A format text such as "(a18,1x,a18)" or "(f9.3,1x,a18,1x,a20,1x,g12.5)" is
// parsed once into a list of edit descriptors; Write then fills it with values.
// Descriptors (letters in either case):
//   A, Aw          text at its own length / in w columns (right-aligned, cut)
//   Iw, Iw.m       integer right-aligned, at least m digits
//   Fw.d           fixed notation, d decimals
//   Ew.d, Ew.dEe   exponent form 0.ddddE+xx (e exponent digits)
//   ESw.d[Ee]      exponent form d.ddddE+xx
//   Gw.d[Ee]       fixed form with d significant digits and trailing blanks
//                  when the magnitude allows, exponent form otherwise
//   nX             n blanks
//   'text' "text"  literal text
//   /              new line
//   :              stop when no values are left
//   n( ... )       group repeated n times
// A number that does not fit its field is written as w asterisks. When the
// values outlast the format, output goes on in a new line from the last
// top-level group (or from the start when there is none).
// A bare descriptor such as "g12.5" (without parentheses) is accepted too.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mu {

// One value handed to a Format. Converts implicitly from integers, reals and
// texts. A text argument only refers to its characters: keep them alive for
// the duration of the Write call (temporaries in the argument list are fine).
class FmtArg {
 public:
  enum class Kind : std::uint8_t { Integer, Real, Text };

  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  FmtArg(T v) : kind_(Kind::Integer), int_(static_cast<std::int64_t>(v)) {}
  FmtArg(double v) : kind_(Kind::Real), real_(v) {}
  FmtArg(float v) : kind_(Kind::Real), real_(static_cast<double>(v)) {}
  FmtArg(const char* s) : kind_(Kind::Text), text_(s) {}
  FmtArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
  FmtArg(const std::string& s) : kind_(Kind::Text), text_(s) {}

  Kind kind() const { return kind_; }
  std::int64_t AsInteger() const { return int_; }
  double AsReal() const { return kind_ == Kind::Integer ? static_cast<double>(int_) : real_; }
  std::string_view AsText() const { return text_; }

 private:
  Kind kind_;
  std::int64_t int_ = 0;
  double real_ = 0.0;
  std::string_view text_;
};

class Format {
 public:
  // Parses the format text; throws mu::ModelError naming the text and the
  // position when it is not a valid format.
  explicit Format(std::string_view text);

  // The formatted text; lines are joined by '\n', no final newline.
  std::string Write(std::initializer_list<FmtArg> args) const;
  std::string Write(std::span<const FmtArg> args) const;
  // Appends the formatted text to out (no final newline); lets a writer reuse
  // one buffer for every row.
  void WriteTo(std::string& out, std::span<const FmtArg> args) const;
  // A row of reals, e.g. one row of a time-series file.
  void WriteReals(std::string& out, std::span<const double> values) const;

  const std::string& Text() const { return text_; }

  // Internal representation (public so the implementation's helpers can use it).
  enum class Op : std::uint8_t {
    A, I, F, E, ES, G, X, Literal, Slash, Colon, GroupStart, GroupEnd
  };
  struct Item {
    Op op = Op::A;
    int w = 0;        // width (-1: A without width)
    int d = 0;        // decimals / minimum digits (-1: not given)
    int e = 0;        // exponent digits (0: not given)
    int repeat = 1;   // group repeat count; for GroupStart
    int match = 0;    // index of the matching GroupStart/GroupEnd
    std::string literal;
  };

 private:
  template <class Put>
  void Run(std::string& out, std::size_t count, Put&& put) const;

  std::string text_;
  std::vector<Item> items_;
  int reversion_ = 0;  // index where the format restarts when values remain
  bool has_data_ = false;
};

// Formats with a format text; parsed formats are kept in a small per-thread
// cache, so repeated calls with the same text do not parse again.
std::string Fmt(std::string_view format, std::initializer_list<FmtArg> args);

// The text std::to_chars(first, last, x, std::chars_format::scientific,
// precision) writes ("-D.DDDe+XX"), for a writer that puts a field together
// itself: the same characters, from integer arithmetic when the value has
// at most 17 significant digits in a common range.
std::to_chars_result ScientificChars(char* first, char* last, double x, int precision);

// ax (0 <= ax < 1e9) times 10^d (d of 0 to 9) rounded to a whole number as
// the general conversion "%.*f" rounds it: exactly, half to even on an exact
// tie. q holds the digits of that text without the point. False outside that
// range.
bool RoundedScaled(double ax, int d, std::uint64_t& q);

// One value as the edit descriptor ESw.d writes it, appended to out: for a
// writer that puts a record together itself.
void AppendScientific(std::string& out, int w, int d, double x);

// The common case of the edit descriptor Fw.d (d of 1 to 4), written in
// place: x right-aligned in the `width` columns from `field` on, for a value
// below 1e5 in magnitude that does not lie within a hair of a tie of its
// last decimal; `printed` gets the value a reader parses from the text
// (the double nearest to the printed decimal). Writes nothing and returns
// false for other values and for text wider than the field: Fw.d of a
// Format writes those.
bool FixedChars(char* field, std::size_t width, int decimals, double x, double& printed);

// The text of one column of a record writer for the value it last wrote: a
// column whose value often repeats from row to row (a daily weather value in
// hourly rows, a steady inflow) copies the text kept instead of converting
// the value again. A value equal bit for bit writes the same text.
class FieldMemo {
 public:
  // The text kept for x; empty when it was made for another value.
  std::string_view TextFor(double x) const {
    return length_ > 0 && std::bit_cast<std::uint64_t>(x) == bits_
               ? std::string_view(text_.data(), length_)
               : std::string_view();
  }
  // What a reader parses from the text kept (as the writer gave it).
  double Printed() const { return printed_; }
  // Keeps the text of x (nothing when it is empty or longer than 32).
  void Keep(double x, std::string_view text, double printed = 0.0) {
    length_ = text.size() <= text_.size() ? static_cast<std::uint8_t>(text.size()) : 0;
    bits_ = std::bit_cast<std::uint64_t>(x);
    printed_ = printed;
    std::copy_n(text.data(), length_, text_.data());
  }
  // Keep for a text of a width known to the writer (at most 32): copied as
  // one block.
  template <std::size_t Width>
  void KeepChars(double x, const char* text, double printed = 0.0) {
    static_assert(Width > 0 && Width <= 32);
    length_ = Width;
    bits_ = std::bit_cast<std::uint64_t>(x);
    printed_ = printed;
    std::memcpy(text_.data(), text, Width);
  }

 private:
  std::uint64_t bits_ = 0;
  double printed_ = 0.0;
  std::uint8_t length_ = 0;
  std::array<char, 32> text_{};
};

}  // namespace mu
