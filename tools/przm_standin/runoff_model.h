#pragma once
// The stand-in runoff model: its files and its daily water and substance
// balance of the field's surface layer.

#include <filesystem>
#include <string>
#include <vector>

namespace standin {

struct RunFile {
  std::filesystem::path weather;     // "METEOROLOGY" line, last word
  std::filesystem::path timeSeries;  // "TIME SERIES" line, last word
};
RunFile ReadRunFile(const std::filesystem::path& file);

struct Application {
  int year = 0, month = 0, day = 0;
  double rate = 0.0;  // kg/ha
};

struct FieldInputs {
  std::string crop, soil, substance;
  double curveNumber = 0.0;     // (-)
  double bulkDensity = 0.0;     // kg/L
  double waterContent = 0.0;    // m3/m3
  double mixingDepth = 0.0;     // m
  double runoffExtraction = 0.0;  // share of the dissolved residue runoff water takes up (-)
  double erosionFactor = 0.0;   // kg/ha per mm^1.2 of runoff
  double degradationRate = 0.0; // 1/d
  double kd = 0.0;              // L/kg, first horizon
  std::vector<Application> applications;
};
FieldInputs ReadInputFile(const std::filesystem::path& file);

struct WeatherDay {
  int year = 0, month = 0, day = 0;
  double precipitation = 0.0;  // mm
};
std::vector<WeatherDay> ReadWeather(const std::filesystem::path& file);

struct DayResult {
  WeatherDay date;
  double runoff = 0.0, erodedSoil = 0.0, infiltration = 0.0;
  double runoffFlux = 0.0, erosionFlux = 0.0;  // mg/m2
  double applied = 0.0, degraded = 0.0, residue = 0.0;  // mg/m2
};
std::vector<DayResult> Simulate(const FieldInputs& field, const std::vector<WeatherDay>& weather);

void WriteTimeSeries(const std::filesystem::path& file, const FieldInputs& field,
                     const std::vector<DayResult>& days);

}  // namespace standin
