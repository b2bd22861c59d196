/*
 * Builds the text of the model chain's input files from templates: date serials counted in days
 * from the epoch below, ASCII substance names, temperature-corrected volatility values, and an
 * application rate fitted into PRZM's six-character field. FillPrzmInp writes one application line
 * per date for each of kNumYears years, then rewrites each template line that carries [OC] with a
 * sorption coefficient. A bad value becomes a ChainError whose message the user can read.
 */
#include "workbench/chain/chain_inputs.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "workbench/chain/chain_text.h"

namespace wb::chain {

namespace {

// Serial 0; 1-Jan-1900 is serial 2.
constexpr std::chrono::sys_days kEpoch{std::chrono::year{1899} / 12 / 30};

std::string Two(int v) {
  char buf[8];
  // Keeps only the last two digits: 1903 gives "03".
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace

DateSerial DateFromCivil(int year, int month, int day) {
  std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                  std::chrono::day{static_cast<unsigned>(day)}};
  // Rejects days a month lacks, such as 31 April or 29 February of a common year; the result is a
  // whole number of days.
  if (!ymd.ok())
    throw ChainError("The date " + std::to_string(day) + "-" + std::to_string(month) + "-" +
                     std::to_string(year) + " does not exist.");
  return static_cast<double>((std::chrono::sys_days{ymd} - kEpoch).count());
}

void CivilFromDate(DateSerial date, int& year, int& month, int& day) {
  const auto days = static_cast<long>(std::floor(date));
  std::chrono::year_month_day ymd{kEpoch + std::chrono::days{days}};
  year = static_cast<int>(ymd.year());
  month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  day = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

DateSerial ChangeYear(int year, DateSerial date) {
  int y, m, d;
  // The error for a day the target year lacks comes from DateFromCivil.
  CivilFromDate(date, y, m, d);
  return DateFromCivil(year, m, d);
}

std::string DateDdmmyy(DateSerial date) {
  int y, m, d;
  CivilFromDate(date, y, m, d);
  return Two(d) + Two(m) + Two(y);
}

std::vector<DateSerial> MakeApplicationDates(int n, int interval, DateSerial start) {
  std::vector<DateSerial> dates;
  for (int k = 0; k < n; ++k) dates.push_back(start + static_cast<double>(k) * interval);
  return dates;
}

namespace {

// The base letters of Latin Extended-A (U+0100 to U+017F), in code order.
constexpr std::string_view kLatinExtendedA =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTt"
    "UuUuUuUuUuUuWwYyYZzZzZzs";
// One letter per code point from U+0100 to U+017F, so a code point minus 0x100 indexes the table
// directly.
static_assert(kLatinExtendedA.size() == 0x80);

// The ASCII form of a letter of the Latin-1 supplement (U+00C0 to U+00FF):
// the letter without its accent; "_" for the two signs among them.
constexpr const char* kLatin1Letters[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O",  "_", "O", "U", "U", "U", "U", "Y", "TH", "SS",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o",  "_", "o", "u", "u", "u", "u", "y", "th", "y"};

// The next code point of a UTF-8 text, or -1 for a byte that starts no
// well-formed sequence (one byte is passed over then).
long NextCodePoint(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  // The sequence length comes from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx 2,
  // 1110xxxx 3 and 11110xxx 4; a continuation byte or a higher lead byte gives 0.
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A sequence cut short by the end of the text counts as malformed too.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return -1;
  }
  // 0x7F >> len keeps the lead byte's payload bits. Example: C3 A9 gives 0xC3 & 0x1F = 3, then (3
  // << 6) | 0x29 = 0xE9.
  long cp = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    // Only one byte is skipped, so the bad byte is read again as a possible lead byte.
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

}  // namespace

std::string AsciiName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const long cp = NextCodePoint(name, i);
    // Example: "Café, 2" becomes "Cafe-_2": the é maps through the Latin-1 table, the comma
    // becomes "-" and the blank becomes "_".
    if (cp >= 0 && cp < 0x80) {
      const char c = static_cast<char>(cp);
      out += std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '+' ? c
             : c == ' '                                                                                 ? '_'
             : c == ','                                                                                 ? '-'
                                                                                                        : '_';
    } else if (cp >= 0xC0 && cp <= 0xFF) {
      out += kLatin1Letters[cp - 0xC0];
    } else if (cp >= 0x100 && cp <= 0x17F) {
      out += kLatinExtendedA[static_cast<std::size_t>(cp - 0x100)];
    } else {
      // Malformed bytes (-1), U+0080 to U+00BF and every code point above U+017F each become a
      // single "_".
      out += '_';
    }
  }
  return out;
}

std::string PrzmSubstanceName(std::string_view name) {
  // AsciiName gives single-byte characters only, so six bytes are six characters: "Café, 2" gives
  // "CAFE-_".
  std::string s = AsciiName(name).substr(0, 6);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

Volatility DeriveVolatility(double VPTREF, double TREF_VP, double SOLTREF, double TREF_SOL,
                            double MMOL, double temperatureK) {
  Volatility v;
  // Both are exponential corrections in 1/T, so each value equals its reference value when
  // temperatureK equals the reference temperature; temperatures are in kelvin.
  v.VPT = VPTREF * std::exp(-11425.959780621572 * (1.0 / temperatureK - 1.0 / TREF_VP));
  v.SOLT = SOLTREF * std::exp(-3247.378042913499 * (1.0 / temperatureK - 1.0 / TREF_SOL));
  // 8.3144 is the gas constant R: vapour pressure times molar mass over solubility times R T.
  v.HENRY = v.VPT * MMOL / (v.SOLT * 8.3144 * temperatureK);
  return v;
}

namespace {

// A number as the runoff model's Fortran F-field reads it when it carries a
// full stop: an exponent may follow as a signed number alone ("1.25-4").
bool ReadRateText(std::string text, double& value) {
  // The search starts at the second character so a leading sign is not taken for an exponent; an E
  // goes in only after a digit, so "1.25-4" becomes "1.25E-4" while "1.25E-4" is left alone.
  const std::size_t sign = text.find_first_of("+-", 1);
  if (sign != std::string::npos && std::isdigit(static_cast<unsigned char>(text[sign - 1])))
    text.insert(sign, 1, 'E');
  return ParseNumber(text, value);
}

// A mantissa of three significant digits and its exponent as the field
// takes them in six characters: "1.25-4" (1.25E-4 in seven).
std::string FieldExponent(double value) {
  constexpr int decimals = 2;
  char buf[32];
  // Scientific notation with two decimals: 0.000125 gives "1.25e-04" and 12345 gives "1.23e+04".
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, decimals).ptr;
  const std::string s(buf, end);
  const std::size_t e = s.find('e');
  const char sign = s[e + 1];
  std::string digits = s.substr(e + 2);
  // Drops the exponent's leading zeros but keeps its last digit, so "04" becomes "4" and "00"
  // becomes "0", giving "1.25-4" or "1.23+4".
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  return s.substr(0, e) + std::string(1, sign) + digits;
}

}  // namespace

std::string PrzmRateField(double rate) {
  if (!(rate >= 0.0) || !std::isfinite(rate))
    throw ChainError("The application rate " + FormatGeneral(rate, 6) +
                     " kg/ha cannot be given to PRZM: it must be 0 or more.");
  if (rate == 0.0) return "0.0000";
  // The upper limit is 99999.5, so rates that round to 99999 pass and rates that would round to
  // 100000 are refused.
  if (rate < kLowestPrzmRate || rate >= kHighestPrzmRate + 0.5)
    throw ChainError("The application rate " + FormatGeneral(rate, 6) +
                     " kg/ha does not fit PRZM's six-character field, which holds rates from 0.0001 to 99999 "
                     "kg/ha.");
  // The forms the field reads, with a full stop always (digits alone are
  // ten-thousandths): fixed point with as many decimals as fit, with and
  // without the zero before the full stop, then a mantissa and an exponent.
  // The closest wins; of equally close ones the first.
  std::vector<std::string> forms;
  // Takes the fixed form with the most decimals that fits six characters; with 0 decimals a full
  // stop is added. Example: 0.0125 fits at four decimals as "0.0125", and 1000 at one as "1000.0".
  for (int decimals = 5; decimals >= 0; --decimals) {
    std::string t = FormatFixed(rate, decimals);
    if (decimals == 0) t += '.';
    if (t.size() <= 6) {
      forms.push_back(t);
      break;
    }
  }
  // Applies only to rates whose text starts "0.": dropping that zero lets a seven-character text
  // fit, so 0.00125 at five decimals becomes ".00125".
  for (int decimals = 5; decimals >= 1; --decimals) {
    std::string t = FormatFixed(rate, decimals);
    if (t.rfind("0.", 0) != 0) break;
    if (t.size() <= 7) {
      forms.push_back(t.substr(1));
      break;
    }
  }
  // For 0.000125 the fixed forms "0.0001" and ".0001x" miss by 4 % or more, so "1.25-4" wins.
  forms.push_back(FieldExponent(rate));
  std::string best;
  double bestError = std::numeric_limits<double>::infinity();
  for (const std::string& t : forms) {
    double back = 0.0;
    if (t.size() > 6 || !ReadRateText(t, back)) continue;
    const double error = std::fabs(back - rate);
    if (error < bestError) {
      best = t;
      bestError = error;
    }
  }
  // Refused when even the best form misses by more than 0.5 % of the rate.
  if (best.empty() || bestError > kPrzmRateAccuracy * rate)
    throw ChainError("The application rate " + FormatGeneral(rate, 6) +
                     " kg/ha does not fit PRZM's six-character field within 0.5 %.");
  return best;
}

std::string FillPrzmRun(std::string_view tmplt, const std::string& weatherFolder,
                        const std::string& weatherName, const std::string& workFolder) {
  CheckField(Field::Path, "The weather folder", weatherFolder);
  CheckField(Field::Name, "The weather file name", weatherName);
  CheckField(Field::Path, "The PRZM work folder", workFolder);
  return FillPlaceholders(tmplt, {{"[PATH_METEO]", weatherFolder},
                                  {"[FILE_METEO]", weatherName},
                                  {"[WORK_DIR]", workFolder}});
}

std::string FillPrzmInp(std::string_view tmplt, std::string_view templateName,
                        const SubstanceValues& pe, const std::vector<DateSerial>& dates, double rate) {
  const std::string subst = PrzmSubstanceName(pe.name);
  CheckField(Field::Name, "The substance name for PRZM", subst);
  std::string rateText = PrzmRateField(rate);
  rateText.resize(6, ' ');
  std::vector<std::string> lines;
  // One line per date for each year from kFirstYear; [NAPS] below holds the same count. Example: 3
  // dates give 99 lines.
  for (int year = kFirstYear; year < kFirstYear + kNumYears; ++year)
    for (DateSerial d : dates)
      lines.push_back("  " + DateDdmmyy(ChangeYear(year, d)) + "  0 2 4.00" + rateText + " 1.00 0.00");
  // Checked before the ln 2 / DT50 of [DRATE]; the negated test also refuses NaN. Example: DT50 of
  // 20 days gives 0.03466.
  if (!(pe.DT50_SOIL > 0.0)) throw ChainError("Function ModifyPRZM_INP: DT50 soil <= 0!");
  std::string text = FillPlaceholders(
      tmplt, {{"[SUBST]", subst},
              {"[NAPS]", std::to_string(dates.size() * kNumYears)},
              {"[DATE-DOSE]", JoinLines(lines)},
              {"[HENRY]", FormatExp2(pe.HENRY)},
              {"[FREUNDLICH]", FormatGeneral(pe.FREUNDLICH, 6)},
              {"[DRATE]", FormatFixed(std::log(2.0) / pe.DT50_SOIL, 5)}});

  // Soil horizons: the five characters after [OC] are the organic carbon (%);
  // the sorption coefficient follows them.
  std::string out;
  std::size_t start = 0;
  int lineNo = 0;
  // Splits on newlines, strips a trailing carriage return and writes each line back with a
  // newline, so CRLF templates come out as LF and the text always ends with a newline.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t at = line.find("[OC]");
    if (at != std::string::npos) {
      const std::string oc = line.substr(at + 4, 5);
      double value = 0.0;
      if (!ParseNumber(oc, value))
        throw ChainError("Line " + std::to_string(lineNo) + " of the template \"" + std::string(templateName) +
                         "\": the five characters after [OC] must be the organic carbon (%), not \"" + oc +
                         "\".");
      // Only a line's first [OC] is replaced: three blanks, the five characters kept, three
      // blanks, then OC % × 0.01 × KOC. Example: " 1.50" with KOC 100 gives 1.500.
      line = line.substr(0, at) + "   " + oc + "   " + FormatFixedLeft(value * 0.01 * pe.KOC, 9, 3);
    }
    out += line;
    out += '\n';
  }
  return out;
}

std::string FillDrq(std::string_view tmplt, const std::string& loadingsFile, const SubstanceValues& pe,
                    double driftLoading, std::size_t numDates) {
  const std::string subst = PrzmSubstanceName(pe.name);
  CheckField(Field::Name, "The substance name for the fate model", subst);
  CheckField(Field::Path, "The PRZM loadings file", loadingsFile);
  const std::string row = "30-Dec-1899    drift     " + FormatGeneral(driftLoading, 6) + "     0.        30.";
  std::vector<std::string> rows(numDates * kNumYears, row);
  auto g4 = [](double v) { return FormatGeneral(v, 4); };
  return FillPlaceholders(tmplt, {{"[SUBST]", subst},
                                  {"[MMOL]", g4(pe.MMOL)},
                                  {"[DT50_WATER]", g4(pe.DT50_WATER)},
                                  {"[DT50_SED]", g4(pe.DT50_SED)},
                                  {"[KOMSED]", g4(pe.KOM)},
                                  {"[KOMSUSSOL]", g4(pe.KOM)},
                                  {"[VPTREF]", g4(pe.VPTREF)},
                                  {"[TREFVP]", g4(pe.TREF_VP - 273.15)},
                                  {"[SOLTREF]", g4(pe.SOLTREF)},
                                  {"[TREFSOL]", g4(pe.TREF_SOL - 273.15)},
                                  {"[CONREFSED]", g4(pe.CONREFSOIL)},
                                  {"[CONREFSUSSOL]", g4(pe.CONREFSOIL)},
                                  {"[EXPFRESED]", g4(pe.FREUNDLICH)},
                                  {"[EXPFRESUSSOL]", g4(pe.FREUNDLICH)},
                                  {"[PATHTOP2Q]", loadingsFile},
                                  {"[TABLELOADINGS]", JoinLines(rows)}});
}

}  // namespace wb::chain
