// Result records of the goal calculations: per goal a title, its tables, the
// message lists of the topics it read and two risk classes; per table the
// column headers and its sub-results (one organism or block of rows) with
// thresholds, endpoint, factor, PNEC and the PEC and ETR grids.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace wb {

struct SubAssessmentResult {
  std::string Name;
  int LowerThreshold = 0;
  int UpperThreshold = 0;
  double Endpoint = 0.0;
  double Factor = 0.0;
  double PNEC = 0.0;
  // RowCount rows of ColCount values each.
  std::vector<std::vector<double>> PEC;
  std::vector<std::vector<double>> ETR;
  std::vector<std::string> RowLabels;
};

struct AssessmentResult {
  std::string Title;
  std::string EndpointHeader;
  std::string FactorHeader;
  std::string PNECHeader;
  std::string PECHeader;
  std::string ETRHeader;
  std::vector<SubAssessmentResult> SubResults;
  int RowCount = 0;
  int ColCount = 1;
};

struct CalcResult {
  std::string AssessmentName;
  std::string Footnote;
  std::vector<AssessmentResult> AssessmentResults;
  // The message lists of the pesticide, application and scenario topics (not
  // owned; null until a calculation sets them).
  const std::vector<std::string>* PesticideMessages = nullptr;
  const std::vector<std::string>* ApplicationMessages = nullptr;
  const std::vector<std::string>* ScenarioMessages = nullptr;
  std::uint8_t RiskClass1 = 0;
  std::uint8_t RiskClass2 = 0;
  // When the results were calculated; for the goals of the model chain,
  // when the chain ran whose results they show. Zero before any calculation.
  std::chrono::system_clock::time_point CalculatedAt{};
  // For the goals of the model chain: the applications a season its
  // scenarios ran for these results, and whether that is fewer than the
  // scheme's N (the chain's cap). 0 for the other goals and without results
  // (no scenario gave the goal its concentration).
  int ApplicationsComputed = 0;
  bool ApplicationsCapped = false;
};

}  // namespace wb
