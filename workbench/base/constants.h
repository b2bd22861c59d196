// What every workbench unit shares: the topic types (the three item topics
// and the eleven protection goals) with their labels and scope
// abbreviations, the missing-value markers, the risk classes, the scenario
// grids of surface water and groundwater, spreadsheet column names, and the
// two formulas several goal calculations use.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace wb {

// A missing value: a null column, an undefined input, a result not computed.
inline constexpr double kMissing = -9999.0;
// A result of a scenario that does not apply to the project (a surface-water
// scenario in which the crop is not grown): no value, and none missing.
inline constexpr double kNotApplicable = -9997.0;
// Inside the value look-up only: a name that is not part of the topic.
inline constexpr double kNotInTopic = -9998.0;

enum class TopicType : std::uint8_t {
  None = 0,
  PE = 1,    // pesticide
  CR = 2,    // crop
  AP = 3,    // application scheme
  AQ = 4,    // aquatic ecosystem
  TE = 5,    // terrestrial ecosystem
  GW = 6,    // groundwater for drinking water
  SW = 7,    // surface water for drinking water
  DI = 8,    // dietary
  BE = 9,    // bees
  NT = 10,   // non-target arthropods
  OI = 11,   // operator indoor
  WIO = 12,  // worker indoor/outdoor
  NTTP = 13, // non-target terrestrial plants
  BIRD = 14, // birds
};
inline constexpr int kTopicTypeCount = 15;

inline constexpr int ToInt(TopicType t) { return static_cast<int>(t); }
inline constexpr bool IsGoal(TopicType t) { return ToInt(t) >= 4 && ToInt(t) <= 14; }
inline constexpr bool IsItemTopic(TopicType t) { return ToInt(t) >= 1 && ToInt(t) <= 3; }

// A set of topic types (16 bits).
class TopicSet {
 public:
  constexpr TopicSet() = default;
  constexpr void Add(TopicType t) { bits_ = static_cast<std::uint16_t>(bits_ | (1u << ToInt(t))); }
  constexpr void Remove(TopicType t) {
    bits_ = static_cast<std::uint16_t>(bits_ & ~(1u << ToInt(t)));
  }
  constexpr bool Has(TopicType t) const { return (bits_ >> ToInt(t)) & 1u; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint16_t Bits() const { return bits_; }
  constexpr bool operator==(const TopicSet&) const = default;

 private:
  std::uint16_t bits_ = 0;
};

// The topic of the variables an item table stores (see variable.h).
enum class VariableTopic : std::uint8_t { PE = 0, CR = 1, AP = 2, SC = 3, NONE = 4 };

// "Pesticide", "Crop", ..., "Birds". WorkbenchError "Invalid TTopicType in
// function AssessmentType2Label" for 0 and values above 14.
std::string AssessmentType2Label(TopicType t);
// "PE", "CR", ..., "BIRD"; the words of an assessment scope.
std::string AssessmentType2Abbrev(TopicType t);
// PE, CR, AP for the item types; SC for the goals AQ to WIO; NONE otherwise
// (NTTP and BIRD included).
VariableTopic TopicType2VariableTopic(TopicType t);
// The item table of a topic type ("AI", "crops", "applications", "sc_...");
// empty for 0.
std::string TopicTable(TopicType t);

inline constexpr std::array<const char*, 4> kRiskClassLabels = {"undefined", "No Risk",
                                                                "Possible Risk", "Risk"};
// Surface-water scenarios in result-slot order, and their labels.
inline constexpr std::array<int, 3> kSwGrids = {191, 373, 217};
inline constexpr std::array<const char*, 3> kSwGridLabels = {"1*", "2a*", "2b*"};
// Groundwater scenario grids in result-row order.
inline constexpr std::array<int, 3> kGwGrids = {219, 346, 323};

// Per-scenario variable name: base, "#" and the grid number (PEC_AQ#191).
std::string ScenarioVariableName(const std::string& base, int grid);

// Spreadsheet column name of column 1..702: "A".."Z", "AA".."ZZ".
std::string ExcelColumnName(int column);

// value * exp((54000 / 8.3144) * (1 / temperature - 1 / 293.15)); the value
// itself at exactly 293.15 K.
double DT50AtTemperature(double value, double temperature_k);

// Risk class of an exposure-toxicity ratio: 0 for ETR <= 0 or not a number,
// 1 below the first threshold, 2 from the first up to the second, 3 above it.
std::uint8_t ETR2RiskClass(double etr, double lower, double upper);

}  // namespace wb
