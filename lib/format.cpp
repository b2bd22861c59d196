#include "lib/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "lib/error.h"

namespace mu {

namespace {

constexpr int kMaxDepth = 16;     // nesting of repeat groups
constexpr int kMaxWidth = 1000;   // largest field width accepted

[[noreturn]] void BadFormat(std::string_view text, std::size_t pos, std::string_view what) {
  Fail("Format", "Invalid format: " + std::string(text),
       "At position " + std::to_string(pos + 1) + ": " + std::string(what));
}

// ---------------------------------------------------------------- parsing

Format::Item MakeItem(Format::Op op) {
  Format::Item item;
  item.op = op;
  return item;
}

class Parser {
 public:
  Parser(std::string_view text, std::vector<Format::Item>& items) : text_(text), items_(items) {}

  // Returns the index of the last top-level group (-1 when there is none).
  int Parse() {
    SkipBlanks();
    std::size_t end = text_.size();
    while (end > 0 && IsBlank(text_[end - 1])) --end;
    text_ = text_.substr(0, end);
    if (pos_ < text_.size() && text_[pos_] == '(') {
      ++pos_;
      ParseList(0);
      Expect(')');
      SkipBlanks();
      if (pos_ != text_.size()) BadFormat(text_, pos_, "text after the closing parenthesis");
    } else {
      ParseList(0);
      if (pos_ != text_.size()) BadFormat(text_, pos_, "unexpected ')'");
    }
    return last_top_group_;
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  char Peek() {
    SkipBlanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void Expect(char c) {
    if (Peek() != c) BadFormat(text_, pos_, std::string("expected '") + c + "'");
    ++pos_;
  }
  // Reads an unsigned number; -1 when there is none.
  int Number() {
    SkipBlanks();
    if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return -1;
    long v = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      v = v * 10 + (text_[pos_] - '0');
      if (v > kMaxWidth * 100) BadFormat(text_, pos_, "number too large");
      ++pos_;
    }
    return static_cast<int>(v);
  }
  int Width(bool allow_zero) {
    const std::size_t at = pos_;
    int w = Number();
    if (w < 0) BadFormat(text_, at, "expected a field width");
    if (w == 0 && !allow_zero) BadFormat(text_, at, "field width must be positive");
    if (w > kMaxWidth) BadFormat(text_, at, "field width too large");
    return w;
  }
  int Decimals() {
    if (Peek() != '.') BadFormat(text_, pos_, "expected '.' and a number of decimals");
    ++pos_;
    const std::size_t at = pos_;
    int d = Number();
    if (d < 0) BadFormat(text_, at, "expected a number of decimals");
    if (d > kMaxWidth) BadFormat(text_, at, "number of decimals too large");
    return d;
  }
  int ExponentDigits() {
    if (Upper(Peek()) != 'E') return 0;
    // "E" followed by a digit is the exponent width; anything else is the next item.
    std::size_t save = pos_;
    ++pos_;
    int e = Number();
    if (e <= 0) {
      pos_ = save;
      if (e == 0) BadFormat(text_, pos_, "exponent width must be positive");
      return 0;
    }
    if (e > 9) BadFormat(text_, save, "exponent width too large");
    return e;
  }

  void Add(Format::Item item, int repeat) {
    if (repeat > 1) {
      Format::Item g = MakeItem(Format::Op::GroupStart);
      g.repeat = repeat;
      const int start = static_cast<int>(items_.size());
      items_.push_back(g);
      items_.push_back(std::move(item));
      Format::Item e = MakeItem(Format::Op::GroupEnd);
      e.match = start;
      items_[start].match = static_cast<int>(items_.size());
      items_.push_back(e);
    } else {
      items_.push_back(std::move(item));
    }
  }

  void ParseList(int depth) {
    bool need_item = true;  // an empty list "()" is allowed only at the top
    bool first = true;
    for (;;) {
      char c = Peek();
      if (c == '\0' || c == ')') {
        (void)need_item;
        return;
      }
      if (c == ',') {
        if (first) BadFormat(text_, pos_, "unexpected ','");
        ++pos_;
        c = Peek();
        if (c == '\0' || c == ')') BadFormat(text_, pos_, "expected an edit descriptor after ','");
      }
      first = false;
      need_item = false;
      ParseItem(depth);
    }
  }

  void ParseItem(int depth) {
    const std::size_t at = pos_;
    int repeat = Number();
    if (repeat == 0) BadFormat(text_, at, "repeat count must be positive");
    char c = Upper(Peek());
    const std::size_t desc_at = pos_;
    if (c == '\0') BadFormat(text_, pos_, "expected an edit descriptor");
    if (c == '(') {
      if (depth + 1 >= kMaxDepth) BadFormat(text_, pos_, "groups nested too deeply");
      ++pos_;
      Format::Item g = MakeItem(Format::Op::GroupStart);
      g.repeat = repeat < 0 ? 1 : repeat;
      const int start = static_cast<int>(items_.size());
      items_.push_back(g);
      ParseList(depth + 1);
      Expect(')');
      Format::Item e = MakeItem(Format::Op::GroupEnd);
      e.match = start;
      items_[start].match = static_cast<int>(items_.size());
      items_.push_back(e);
      if (depth == 0) last_top_group_ = start;
      return;
    }
    if (c == '\'' || c == '"') {
      if (repeat > 0) BadFormat(text_, at, "a repeat count before a text is not allowed");
      const char quote = text_[pos_++];
      Format::Item lit = MakeItem(Format::Op::Literal);
      for (;;) {
        if (pos_ >= text_.size()) BadFormat(text_, desc_at, "text without closing quote");
        char ch = text_[pos_++];
        if (ch == quote) {
          if (pos_ < text_.size() && text_[pos_] == quote) {
            lit.literal.push_back(quote);
            ++pos_;
            continue;
          }
          break;
        }
        lit.literal.push_back(ch);
      }
      items_.push_back(std::move(lit));
      return;
    }
    ++pos_;
    Format::Item item = MakeItem(Format::Op::A);
    switch (c) {
      case '/':
        item.op = Format::Op::Slash;
        break;
      case ':':
        if (repeat > 0) BadFormat(text_, at, "a repeat count before ':' is not allowed");
        item.op = Format::Op::Colon;
        break;
      case 'X':
        item.op = Format::Op::X;
        item.w = repeat < 0 ? 1 : repeat;
        items_.push_back(item);
        return;
      case 'A': {
        item.op = Format::Op::A;
        item.w = Number();
        if (item.w == 0) BadFormat(text_, desc_at, "field width must be positive");
        if (item.w > kMaxWidth) BadFormat(text_, desc_at, "field width too large");
        break;
      }
      case 'I': {
        item.op = Format::Op::I;
        item.w = Width(true);
        item.d = -1;
        if (Peek() == '.') {
          ++pos_;
          item.d = Number();
          if (item.d < 0) BadFormat(text_, pos_, "expected a minimum number of digits");
          if (item.w > 0 && item.d > item.w) BadFormat(text_, desc_at, "minimum digits exceed the width");
        }
        break;
      }
      case 'F':
        item.op = Format::Op::F;
        item.w = Width(true);
        item.d = Decimals();
        break;
      case 'E':
        if (Upper(Peek()) == 'S') {
          ++pos_;
          item.op = Format::Op::ES;
        } else {
          item.op = Format::Op::E;
        }
        item.w = Width(false);
        item.d = Decimals();
        item.e = ExponentDigits();
        if (item.op == Format::Op::E && item.d == 0) BadFormat(text_, desc_at, "E needs at least one decimal");
        break;
      case 'G':
        item.op = Format::Op::G;
        item.w = Width(false);
        item.d = Decimals();
        item.e = ExponentDigits();
        if (item.d == 0) BadFormat(text_, desc_at, "G needs at least one significant digit");
        break;
      default:
        BadFormat(text_, desc_at, std::string("unknown edit descriptor '") + text_[desc_at] + "'");
    }
    Add(std::move(item), repeat);
  }

  std::string_view text_;
  std::vector<Format::Item>& items_;
  std::size_t pos_ = 0;
  int last_top_group_ = -1;
};

// ---------------------------------------------------------------- fields

void Stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

void Pad(std::string& out, int n) {
  if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
}

// Writes body (with optional sign) right-aligned in w columns; w == 0 means
// the minimal width.
void Field(std::string& out, int w, bool minus, std::string_view body) {
  const int len = static_cast<int>(body.size()) + (minus ? 1 : 0);
  if (w > 0) {
    if (len > w) return Stars(out, w);
    Pad(out, w - len);
  }
  if (minus) out.push_back('-');
  out.append(body);
}

// Not-a-number and infinities, as Fortran writes them.
void NonFinite(std::string& out, int w, double x) {
  if (std::isnan(x)) {
    if (w > 0 && w < 3) return Stars(out, w);
    Pad(out, w - 3);
    out.append("NaN");
    return;
  }
  const bool minus = x < 0;
  const int s = minus ? 1 : 0;
  if (w == 0 || w >= 8 + s) return Field(out, w, minus, "Infinity");
  if (w >= 3 + s) return Field(out, w, minus, "Inf");
  Stars(out, w);
}

void WriteText(std::string& out, int w, std::string_view s) {
  if (w < 0) {
    out.append(s);
  } else if (static_cast<int>(s.size()) >= w) {
    out.append(s.substr(0, static_cast<std::size_t>(w)));
  } else {
    Pad(out, w - static_cast<int>(s.size()));
    out.append(s);
  }
}

void WriteInt(std::string& out, int w, int m, std::int64_t v) {
  std::array<char, 32> buf;
  const bool minus = v < 0;
  const std::uint64_t mag = minus ? (~static_cast<std::uint64_t>(v) + 1) : static_cast<std::uint64_t>(v);
  char* p = buf.data();
  if (!(m == 0 && mag == 0)) p = std::to_chars(buf.data(), buf.data() + buf.size(), mag).ptr;
  const int digits = static_cast<int>(p - buf.data());
  if (m > digits) {
    // Leading zeros up to the minimum number of digits.
    const int len = m + (minus ? 1 : 0);
    if (w > 0 && len > w) return Stars(out, w);
    if (w > 0) Pad(out, w - len);
    if (minus) out.push_back('-');
    out.append(static_cast<std::size_t>(m - digits), '0');
    out.append(buf.data(), p);
    return;
  }
  if (w == 0 && digits == 0) return;
  Field(out, w, minus, std::string_view(buf.data(), static_cast<std::size_t>(digits)));
}

constexpr std::array<std::uint64_t, 18> kPow10 = [] {
  std::array<std::uint64_t, 18> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// "00" "01" ... "99".
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (std::size_t i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// Writes the n lowest decimal digits of v, with leading zeros, to p[0..n).
void PutDigits(char* p, std::uint64_t v, int n) {
  while (n >= 2) {
    n -= 2;
    std::memcpy(p + n, kDigitPairs.data() + 2 * (v % 100), 2);
    v /= 100;
  }
  if (n == 1) p[0] = static_cast<char>('0' + v % 10);
}

}  // namespace

// ax = m 2^e, so ax 10^d rounds to the integer nearest to m 10^d / 2^-e,
// which fits in 128 bits.
bool RoundedScaled(double ax, int d, std::uint64_t& q) {
  if (d < 0 || d > 9 || !(ax >= 0.0 && ax < 1e9)) return false;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &ax, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;  // subnormal
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  if (e >= 0) return false;  // not below 1e9 with a 53-bit mantissa
  const int sh = -e;
  const unsigned __int128 n = static_cast<unsigned __int128>(m) * kPow10[static_cast<std::size_t>(d)];
  q = 0;  // n < 2^83: a shift of 100 or more leaves less than a half
  if (sh < 100) {
    q = static_cast<std::uint64_t>(n >> sh);
    const unsigned __int128 rem = n - (static_cast<unsigned __int128>(q) << sh);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (sh - 1);
    if (rem > half || (rem == half && (q & 1) != 0)) ++q;
  }
  return true;
}

namespace {

// The digits of ax (0 <= ax < 1e9) with d decimals (0..9), exactly rounded
// (half to even on an exact tie): the text of the general conversion.
// Returns the end of the text, or nullptr outside that range.
char* FixedDigits(double ax, int d, char* buf) {
  std::uint64_t q = 0;
  if (!RoundedScaled(ax, d, q)) return nullptr;
  const std::uint64_t scale = kPow10[static_cast<std::size_t>(d)];
  char* p = std::to_chars(buf, buf + 24, q / scale).ptr;
  if (d > 0) {
    *p++ = '.';
    PutDigits(p, q % scale, d);
    p += d;
  }
  return p;
}

// 10^0 .. 10^22: the powers by which a 53-bit mantissa can be scaled in 128
// bits.
constexpr std::array<unsigned __int128, 23> kPow10Wide = [] {
  std::array<unsigned __int128, 23> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// The first n (1..17) significant digits of ax > 0, exactly rounded (half to
// even on an exact tie), from integer arithmetic on the binary value: with
// ax = m 2^e and k the decimal exponent of ax, ax 10^(n-1-k) rounds to the
// integer nearest to m 10^(n-1-k) / 2^-e, which fits in 128 bits while
// 0 <= n-1-k <= 22 and e < 0. Writes the digits and the exponent of the
// first one (of the rounded value); false outside that range.
bool ShortSignificantDigits(double ax, int n, char* digits, int& exponent) {
  if (!(ax > 0.0) || n < 1 || n > 17) return false;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &ax, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0 || biased == 0x7FF) return false;  // subnormal or not finite
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = biased - 1075;
  if (e >= 0) return false;
  const int sh = -e;
  if (sh >= 128) return false;
  const std::uint64_t low = kPow10[static_cast<std::size_t>(n - 1)];  // 10^(n-1)
  const std::uint64_t high = low * 10;                                // 10^n
  // ax lies in [2^lead, 2^(lead+1)): its decimal exponent k is
  // floor(lead log10 2) or one more (78913 / 2^18 is log10 2 to 6 digits),
  // and exactly the one for which floor(ax 10^(n-1-k)) has n digits.
  const int lead = biased - 1023;
  int k = (lead * 78913) >> 18;
  for (int tries = 0; tries < 3; ++tries) {
    const int s = n - 1 - k;
    if (s < 0 || s > 22) return false;
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(m) * kPow10Wide[static_cast<std::size_t>(s)];
    const unsigned __int128 t = scaled >> sh;  // floor(ax 10^s)
    if (t >= high) {
      ++k;
      continue;
    }
    if (t < low) {
      --k;
      continue;
    }
    std::uint64_t q = static_cast<std::uint64_t>(t);
    const unsigned __int128 rem = scaled - (t << sh);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (sh - 1);
    if (rem > half || (rem == half && (q & 1) != 0)) ++q;
    if (q == high) {  // rounded up to the next power of ten
      q = low;
      ++k;
    }
    PutDigits(digits, q, n);
    exponent = k;
    return true;
  }
  return false;
}

// The first n (1 or more) significant digits of ax (finite, >= 0), exactly
// rounded, half to even on an exact tie; returns the decimal exponent of the
// first digit. Zero gives n zeros and exponent 0.
int SignificantDigits(double ax, int n, char* digits) {
  int exponent = 0;
  if (ShortSignificantDigits(ax, n, digits, exponent)) return exponent;
  if (ax == 0.0) {
    std::memset(digits, '0', static_cast<std::size_t>(n));
    return 0;
  }
  // The library's exact conversion: "D[.DDD]e[+-]XX".
  char sci[kMaxWidth + 40];
  const auto r = std::to_chars(sci, sci + sizeof(sci), ax, std::chars_format::scientific, n - 1);
  digits[0] = sci[0];
  if (n > 1) std::memcpy(digits + 1, sci + 2, static_cast<std::size_t>(n - 1));
  const char* epos = std::find(sci, r.ptr, 'e');
  std::from_chars(epos + 1 + (epos[1] == '+' ? 1 : 0), r.ptr, exponent);
  return exponent;
}

// Fixed notation Fw.d.
void WriteFixed(std::string& out, int w, int d, double x) {
  // The common case in place.
  if (w > 0 && w <= 32 && d >= 1 && d <= 4) {
    char field[32];
    std::memset(field, ' ', static_cast<std::size_t>(w));
    double printed;
    if (FixedChars(field, static_cast<std::size_t>(w), d, x, printed)) {
      out.append(field, static_cast<std::size_t>(w));
      return;
    }
  }
  if (!std::isfinite(x)) return NonFinite(out, w, x);
  const double ax = std::fabs(x);
  // Values that cannot fit never reach the (long) conversion.
  if (w > 0 && ax >= 1e15 && std::log10(ax) >= w) return Stars(out, w);
  char buf[1400];
  char* end = FixedDigits(ax, d, buf);
  if (end == nullptr) {
    auto r = std::to_chars(buf, buf + sizeof(buf) - 1, ax, std::chars_format::fixed, d);
    if (r.ec != std::errc()) return Stars(out, w > 0 ? w : 1);
    end = r.ptr;
  }
  if (d == 0) *end++ = '.';
  std::string_view body(buf, static_cast<std::size_t>(end - buf));
  // A zero value writes no sign; a negative value that rounds to zero keeps it.
  const bool minus = x < 0;
  const int len = static_cast<int>(body.size()) + (minus ? 1 : 0);
  // The leading zero of a value below 1 is optional when there are decimals.
  const bool optional_zero = d > 0 && body[0] == '0';
  if (optional_zero && (w == 0 || len > w)) body.remove_prefix(1);
  Field(out, w, minus, body);
}

// Exponent part: "E+dd", "+ddd" for three-digit exponents, or "E+" followed by
// exactly e digits when the exponent width is given. Returns false when the
// exponent does not fit.
bool ExponentText(char* dst, int& len, int exponent, int e) {
  const char sign = exponent < 0 ? '-' : '+';
  const int mag = std::abs(exponent);
  char digits[16];
  const int nd = static_cast<int>(std::to_chars(digits, digits + sizeof(digits), mag).ptr - digits);
  len = 0;
  if (e == 0) {
    if (nd <= 2) {
      dst[len++] = 'E';
      dst[len++] = sign;
      if (nd == 1) dst[len++] = '0';
      std::memcpy(dst + len, digits, static_cast<std::size_t>(nd));
      len += nd;
      return true;
    }
    if (nd == 3) {
      dst[len++] = sign;
      std::memcpy(dst + len, digits, 3);
      len += 3;
      return true;
    }
    return false;
  }
  if (nd > e) return false;
  dst[len++] = 'E';
  dst[len++] = sign;
  for (int i = nd; i < e; ++i) dst[len++] = '0';
  std::memcpy(dst + len, digits, static_cast<std::size_t>(nd));
  len += nd;
  return true;
}

// Exponent forms: Ew.d (0.ddd) and ESw.d (d.ddd).
void WriteExp(std::string& out, int w, int d, int e, double x, bool scientific) {
  if (!std::isfinite(x)) return NonFinite(out, w, x);
  const double ax = std::fabs(x);
  // Significant digits: E has d (all after the point), ES has d + 1.
  const int n = scientific ? d + 1 : d;
  char digits[kMaxWidth + 40];
  int exponent = SignificantDigits(ax, n, digits);
  if (ax == 0.0) exponent = scientific ? 0 : -1;
  char body[kMaxWidth + 60];
  int len = 0;
  if (scientific) {
    body[len++] = digits[0];
    body[len++] = '.';
    if (d > 0) {
      std::memcpy(body + len, digits + 1, static_cast<std::size_t>(d));
      len += d;
    }
  } else {
    body[len++] = '0';
    body[len++] = '.';
    std::memcpy(body + len, digits, static_cast<std::size_t>(d));
    len += d;
    exponent += 1;
  }
  int elen = 0;
  if (!ExponentText(body + len, elen, exponent, e)) return Stars(out, w > 0 ? w : 1);
  len += elen;
  std::string_view text(body, static_cast<std::size_t>(len));
  const bool minus = x < 0;
  const int width = len + (minus ? 1 : 0);
  if (!scientific && (w == 0 || width > w)) text.remove_prefix(1);  // optional leading zero
  Field(out, w, minus, text);
}

// Gw.d: fixed form with d significant digits in w - n columns followed by n
// blanks (n = 4, or e + 2) when 0.1 <= |x| < 10^d after rounding, and zero in
// fixed form with d - 1 decimals; exponent form Ew.d otherwise.
void WriteGeneral(std::string& out, int w, int d, int e, double x) {
  if (!std::isfinite(x)) return NonFinite(out, w, x);
  const int n = e == 0 ? 4 : e + 2;
  const double ax = std::fabs(x);
  int decimals = -1;
  if (ax == 0.0) {
    decimals = d - 1;
  } else {
    char digits[kMaxWidth + 40];
    const int k = SignificantDigits(ax, d, digits);  // the exponent after rounding
    if (k >= -1 && k < d) decimals = d - 1 - k;
  }
  if (decimals < 0) return WriteExp(out, w, d, e, x, false);
  const int fw = w - n;
  if (fw <= 0) return Stars(out, w);
  const std::size_t before = out.size();
  WriteFixed(out, fw, decimals, ax == 0.0 ? 0.0 : x);
  if (out[before] == '*') {
    out.resize(before);
    return Stars(out, w);
  }
  Pad(out, n);
}

[[noreturn]] void WrongKind(const Format& f, const Format::Item& item, std::size_t index,
                            const char* expected) {
  static constexpr const char* kNames[] = {"A", "I", "F", "E", "ES", "G"};
  Fail("Format", "Value " + std::to_string(index + 1) + " does not match its edit descriptor " +
                     kNames[static_cast<int>(item.op)] + " in format " + f.Text(),
       std::string("Expected ") + expected);
}

}  // namespace

// ---------------------------------------------------------------- Format

Format::Format(std::string_view text) : text_(text) {
  Parser p(text_, items_);
  const int last_group = p.Parse();
  reversion_ = last_group < 0 ? 0 : last_group;
  for (const Item& it : items_) {
    if (it.op == Op::A || it.op == Op::I || it.op == Op::F || it.op == Op::E || it.op == Op::ES ||
        it.op == Op::G)
      has_data_ = true;
  }
}

// Runs the format over count values. put(item, index, out) writes value index
// with the data edit descriptor item.
template <class Put>
void Format::Run(std::string& out, std::size_t count, Put&& put) const {
  struct Level {
    int start;
    int left;
  };
  std::array<Level, kMaxDepth + 1> stack;
  int depth = 0;
  int pending_blanks = 0;  // nX: blanks written only when something follows
  std::size_t next = 0;
  const int size = static_cast<int>(items_.size());
  int pos = 0;
  bool wrote_data_since_restart = false;
  for (;;) {
    if (pos >= size) {
      if (next >= count) return;
      if (!has_data_ || !wrote_data_since_restart) {
        Fail("Format", "Format " + text_ + " has no edit descriptor for value " + std::to_string(next + 1),
             "Values given: " + std::to_string(count));
      }
      wrote_data_since_restart = false;
      out.push_back('\n');
      pending_blanks = 0;
      depth = 0;
      pos = reversion_;
      continue;
    }
    const Item& it = items_[static_cast<std::size_t>(pos)];
    switch (it.op) {
      case Op::A:
      case Op::I:
      case Op::F:
      case Op::E:
      case Op::ES:
      case Op::G:
        if (next >= count) return;
        Pad(out, pending_blanks);
        pending_blanks = 0;
        put(it, next, out);
        ++next;
        wrote_data_since_restart = true;
        ++pos;
        break;
      case Op::X:
        pending_blanks += it.w;
        ++pos;
        break;
      case Op::Literal:
        Pad(out, pending_blanks);
        pending_blanks = 0;
        out.append(it.literal);
        ++pos;
        break;
      case Op::Slash:
        out.push_back('\n');
        pending_blanks = 0;
        ++pos;
        break;
      case Op::Colon:
        if (next >= count) return;
        ++pos;
        break;
      case Op::GroupStart:
        stack[static_cast<std::size_t>(depth++)] = Level{pos, it.repeat};
        ++pos;
        break;
      case Op::GroupEnd: {
        Level& top = stack[static_cast<std::size_t>(depth - 1)];
        if (--top.left > 0) {
          pos = top.start + 1;
        } else {
          --depth;
          ++pos;
        }
        break;
      }
    }
  }
}

void Format::WriteTo(std::string& out, std::span<const FmtArg> args) const {
  Run(out, args.size(), [&](const Item& it, std::size_t i, std::string& o) {
    const FmtArg& a = args[i];
    switch (it.op) {
      case Op::A:
        if (a.kind() != FmtArg::Kind::Text) WrongKind(*this, it, i, "a text");
        WriteText(o, it.w, a.AsText());
        break;
      case Op::I:
        if (a.kind() != FmtArg::Kind::Integer) WrongKind(*this, it, i, "an integer");
        WriteInt(o, it.w, it.d, a.AsInteger());
        break;
      case Op::F:
      case Op::E:
      case Op::ES:
      case Op::G:
        if (a.kind() == FmtArg::Kind::Text) {
          if (it.op != Op::G) WrongKind(*this, it, i, "a number");
          WriteText(o, it.w, a.AsText());
        } else if (it.op == Op::G && a.kind() == FmtArg::Kind::Integer) {
          WriteInt(o, it.w, -1, a.AsInteger());
        } else if (it.op == Op::F) {
          WriteFixed(o, it.w, it.d, a.AsReal());
        } else if (it.op == Op::G) {
          WriteGeneral(o, it.w, it.d, it.e, a.AsReal());
        } else {
          WriteExp(o, it.w, it.d, it.e, a.AsReal(), it.op == Op::ES);
        }
        break;
      default:
        break;
    }
  });
}

void Format::WriteReals(std::string& out, std::span<const double> values) const {
  Run(out, values.size(), [&](const Item& it, std::size_t i, std::string& o) {
    const double x = values[i];
    switch (it.op) {
      case Op::F:
        WriteFixed(o, it.w, it.d, x);
        break;
      case Op::E:
      case Op::ES:
        WriteExp(o, it.w, it.d, it.e, x, it.op == Op::ES);
        break;
      case Op::G:
        WriteGeneral(o, it.w, it.d, it.e, x);
        break;
      default:
        WrongKind(*this, it, i, "a real edit descriptor (F, E, ES or G)");
    }
  });
}

std::string Format::Write(std::span<const FmtArg> args) const {
  std::string out;
  WriteTo(out, args);
  return out;
}

std::string Format::Write(std::initializer_list<FmtArg> args) const {
  return Write(std::span<const FmtArg>(args.begin(), args.size()));
}

void AppendScientific(std::string& out, int w, int d, double x) {
  WriteExp(out, w, d, 0, x, true);
}

namespace {

// FixedChars for a count of decimals known to the compiler: the digit loops
// unrolled, the scale a constant.
template <int Decimals>
bool FixedCharsOf(char* field, std::size_t width, double x, double& printed) {
  static constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
  static_assert(Decimals >= 1 && Decimals <= 4);
  constexpr double scale = kScale[Decimals];
  constexpr std::uint64_t unit = kPow10[Decimals];
  const double ax = std::fabs(x);
  if (!(ax < 1e5)) return false;
  const double scaled = ax * scale;
  // The whole part below 1e9 is exact as an integer: truncation is the floor.
  const auto truncated = static_cast<std::uint64_t>(scaled);
  const double frac = scaled - static_cast<double>(truncated);
  if (std::fabs(frac - 0.5) < 1e-6) return false;
  const std::uint64_t q = truncated + (frac > 0.5 ? 1 : 0);
  // The text: a minus sign, the whole part (at most 100000), the point and
  // the decimals; a field of 8 + Decimals columns holds every such text.
  std::uint64_t wholePart = q / unit;
  if (width < 8 + Decimals) {
    const int wholeDigits = 1 + (wholePart >= 10) + (wholePart >= 100) + (wholePart >= 1000) +
                            (wholePart >= 10000) + (wholePart >= 100000);
    const std::size_t length = (x < 0 ? 1 : 0) + static_cast<std::size_t>(wholeDigits) + 1 +
                               static_cast<std::size_t>(Decimals);
    if (length > width) return false;
  }
  char* p = field + width - Decimals;
  PutDigits(p, q - wholePart * unit, Decimals);
  *--p = '.';
  while (wholePart >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs.data() + 2 * (wholePart % 100), 2);
    wholePart /= 100;
  }
  if (wholePart >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs.data() + 2 * wholePart, 2);
  } else {
    *--p = static_cast<char>('0' + wholePart);
  }
  // A negative value keeps its sign also when it rounds to zero.
  if (x < 0) *--p = '-';
  const double v = static_cast<double>(q) / scale;
  printed = x < 0 ? -v : v;
  return true;
}

}  // namespace

// The digits are those of x times 10^d rounded to the nearest whole number
// q: the product's rounding error, below 1.2e-7, cannot carry it across the
// half, and values within a hair of the half are left to WriteFixed's exact
// conversion.
bool FixedChars(char* field, std::size_t width, int decimals, double x, double& printed) {
  switch (decimals) {
    case 1: return FixedCharsOf<1>(field, width, x, printed);
    case 2: return FixedCharsOf<2>(field, width, x, printed);
    case 3: return FixedCharsOf<3>(field, width, x, printed);
    case 4: return FixedCharsOf<4>(field, width, x, printed);
    default: return false;
  }
}


std::to_chars_result ScientificChars(char* first, char* last, double x, int precision) {
  // "-" + digits + "." + "e+ddd" at most.
  const std::ptrdiff_t room = last - first;
  char digits[20];
  int exponent = 0;
  if (std::isfinite(x) && precision >= 0 && room >= precision + 8 &&
      ShortSignificantDigits(std::fabs(x), precision + 1, digits, exponent)) {
    char* p = first;
    if (std::signbit(x)) *p++ = '-';
    *p++ = digits[0];
    if (precision > 0) {
      *p++ = '.';
      std::memcpy(p, digits + 1, static_cast<std::size_t>(precision));
      p += precision;
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int mag = std::abs(exponent);
    if (mag < 10) *p++ = '0';
    p = std::to_chars(p, last, mag).ptr;
    return {p, std::errc()};
  }
  return std::to_chars(first, last, x, std::chars_format::scientific, precision);
}

std::string Fmt(std::string_view format, std::initializer_list<FmtArg> args) {
  // A cache of parsed formats: the texts used by a program are few and fixed.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  thread_local std::unordered_map<std::string, std::unique_ptr<Format>, Hash, std::equal_to<>> cache;
  auto found = cache.find(format);
  if (found == cache.end()) {
    if (cache.size() >= 256) cache.clear();
    auto parsed = std::make_unique<Format>(format);
    found = cache.emplace(std::string(format), std::move(parsed)).first;
  }
  return found->second->Write(args);
}

}  // namespace mu
