/*
 * Maps each topic type to its label, abbreviation and item table through one table indexed by the
 * enum's value, and maps topic types to variable topics. It also holds small shared formulas:
 * scenario variable names, spreadsheet column names, temperature-scaled DT50 values and risk
 * classes. Unknown types throw for labels and abbreviations but give an empty table name.
 */
#include "workbench/base/constants.h"

#include <cmath>

#include "workbench/base/errors.h"

namespace wb {

namespace {
struct TypeText {
  const char* abbrev;
  const char* label;
  const char* table;
};
// Row k belongs to the topic type of value k, and row 0 is the blank row for None, so the order
// must follow the enum.
constexpr std::array<TypeText, kTopicTypeCount> kTypes = {{
    {"", "", ""},
    {"PE", "Pesticide", "AI"},
    {"CR", "Crop", "crops"},
    {"AP", "Application", "applications"},
    {"AQ", "Aquatic ecosystem", "sc_aquatic"},
    {"TE", "Terrestrial ecosystem", "sc_terrestrial"},
    {"GW", "Groundwater for drinking water", "sc_groundwater"},
    {"SW", "Surface water for drinking water", "sc_surfacewater"},
    {"DI", "Dietary", "sc_dietary"},
    {"BE", "Bees", "sc_bees"},
    {"NT", "Non-Target Arthropods", "sc_nta"},
    {"OI", "Operator Indoor", "sc_operator_i"},
    {"WIO", "Worker Indoor/Outdoor", "sc_worker_io"},
    {"NTTP", "Non-Target Terrestrial Plants", "sc_nttp"},
    {"BIRD", "Birds", "sc_birds"},
}};

bool Known(TopicType t) { return ToInt(t) >= 1 && ToInt(t) <= 14; }
}  // namespace

std::string AssessmentType2Label(TopicType t) {
  if (!Known(t)) throw WorkbenchError("Invalid TTopicType in function AssessmentType2Label");
  return kTypes[static_cast<std::size_t>(ToInt(t))].label;
}

std::string AssessmentType2Abbrev(TopicType t) {
  if (!Known(t)) throw WorkbenchError("Invalid TTopicType in function AssessmentType2Abbrev");
  return kTypes[static_cast<std::size_t>(ToInt(t))].abbrev;
}

VariableTopic TopicType2VariableTopic(TopicType t) {
  switch (t) {
    case TopicType::PE:
      return VariableTopic::PE;
    case TopicType::CR:
      return VariableTopic::CR;
    case TopicType::AP:
      return VariableTopic::AP;
    default:
      // Values 4 to 12 (AQ through WIO) give SC, while NTTP (13) and BIRD (14) fall through to
      // NONE.
      if (ToInt(t) >= 4 && ToInt(t) <= 12) return VariableTopic::SC;
      return VariableTopic::NONE;
  }
}

std::string TopicTable(TopicType t) {
  if (!Known(t)) return {};
  return kTypes[static_cast<std::size_t>(ToInt(t))].table;
}

std::string ScenarioVariableName(const std::string& base, int grid) {
  return base + "#" + std::to_string(grid);
}

std::string ExcelColumnName(int n) {
  auto letter = [](int k) { return static_cast<char>('A' + k - 1); };
  if (n <= 26) return std::string(1, letter(n));
  // The first letter counts whole blocks of 26: 28 gives first 1 and 28-26 = 2, so "AB", and 702
  // gives 26 and 26, so "ZZ".
  const int first = (n - 1) / 26;
  return std::string{letter(first), letter(n - 26 * first)};
}

double DT50AtTemperature(double value, double temperature_k) {
  // Above 293.15 K the exponent is negative and the value shrinks; below it the value grows.
  if (temperature_k == 293.15) return value;
  return value * std::exp((54000.0 / 8.3144) * (1.0 / temperature_k - 1.0 / 293.15));
}

std::uint8_t ETR2RiskClass(double etr, double lower, double upper) {
  // A ratio equal to upper is still class 2.
  if (std::isnan(etr) || etr <= 0.0) return 0;
  if (etr < lower) return 1;
  if (etr <= upper) return 2;
  return 3;
}

}  // namespace wb
