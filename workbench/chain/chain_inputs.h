#pragma once
// The input files of the model chain's programs, filled from their
// templates: PRZM's run file, PRZM's input file and the fate model's input
// file; with the dates of the applications and the substance values they
// carry.

#include <string>
#include <string_view>
#include <vector>

namespace wb::chain {

// A date as the workbench keeps it: days since 30-Dec-1899 (the fraction is
// the time of day).
using DateSerial = double;
DateSerial DateFromCivil(int year, int month, int day);
void CivilFromDate(DateSerial date, int& year, int& month, int& day);
// The same month and day in `year`, at midnight; 29 February into a year that
// is not a leap year is a ChainError.
DateSerial ChangeYear(int year, DateSerial date);
// Six digits: day, month and year within the century ("ddmmyy").
std::string DateDdmmyy(DateSerial date);

// N dates from `start`, `interval` days apart, the time of day of `start`
// kept. N and the interval are whole numbers of 0 or more.
std::vector<DateSerial> MakeApplicationDates(int n, int interval, DateSerial start);

// The ASCII form of a name (UTF-8) for a program's input: letters without
// their accents (a few become two letters: "AE", "SS", "TH"), blanks turned
// into "_", commas into "-", every other character that is not a letter, a
// digit, "_", "-", "." or "+" into "_".
std::string AsciiName(std::string_view name);
// The substance as the programs' input files name it, in PRZM's field of 6
// characters: the first 6 characters of its ASCII form, in upper case.
std::string PrzmSubstanceName(std::string_view name);

// The substance values that the input files carry (pesticide topic).
struct SubstanceValues {
  std::string name;  // the item name of the pesticide
  double MMOL = 0, DT50_WATER = 0, DT50_SED = 0, KOM = 0, VPTREF = 0, TREF_VP = 0, SOLTREF = 0,
         TREF_SOL = 0, CONREFSOIL = 0, FREUNDLICH = 0, KOC = 0, DT50_SOIL = 0, HENRY = 0;
};

// Vapour pressure, solubility and Henry coefficient at the temperature
// `temperatureK` of the aquatic scenario, from their reference values.
struct Volatility {
  double VPT = 0, SOLT = 0, HENRY = 0;
};
Volatility DeriveVolatility(double VPTREF, double TREF_VP, double SOLTREF, double TREF_SOL,
                            double MMOL, double temperatureK);

// The application rate (kg per ha) in PRZM's six-character field, which
// the runoff model reads as a Fortran F-field: always with a full stop (digits
// alone are ten-thousandths), in the form that holds the rate closest: fixed
// point with as many decimals as fit ("0.0125", ".00125", "1000.0"), or a
// mantissa with a signed exponent, which the field takes without the
// letter E ("1.25-4" for 0.000125). Every rate from
// kLowestPrzmRate to kHighestPrzmRate (and 0) is held to three significant
// digits or more, within kPrzmRateAccuracy; any other is a ChainError that
// names that range.
inline constexpr double kLowestPrzmRate = 0.0001;
inline constexpr double kHighestPrzmRate = 99999.0;
inline constexpr double kPrzmRateAccuracy = 0.005;
std::string PrzmRateField(double rate);

// The filled PRZM run file: weather folder and work folder end with "/".
std::string FillPrzmRun(std::string_view tmplt, const std::string& weatherFolder,
                        const std::string& weatherName, const std::string& workFolder);
// The filled PRZM input file: substance, applications of the 33 years 1903
// to 1935, Henry and Freundlich values, degradation rate and the soil
// horizons' sorption coefficients. `templateName` names the template in
// messages.
std::string FillPrzmInp(std::string_view tmplt, std::string_view templateName,
                        const SubstanceValues& pe, const std::vector<DateSerial>& dates, double rate);
// The filled fate-model input file.
std::string FillDrq(std::string_view tmplt, const std::string& loadingsFile, const SubstanceValues& pe,
                    double driftLoading, std::size_t numDates);

inline constexpr int kFirstYear = 1903;
inline constexpr int kNumYears = 33;

}  // namespace wb::chain
