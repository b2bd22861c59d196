// A fate-model run context in a scratch folder for the tests of the weather
// and the water temperature: the input file and the weather file written
// from texts, the console captured, the run's files read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fate/core/fate_run.h"
#include "fate/core/start_up.h"
#include "lib/error.h"

namespace fate::testing {

// Settings of the small input of the weather tests.
struct WeatherInput {
  std::string OptInp = "Daily";
  std::string OptTem = "OnLine";
  std::string OptMetInp = "Daily";
  std::string TimStart = "01-Jan-1980";
  std::string TimEnd = "03-Jan-1980";
  std::string Extra;  // further records, one per line
};

inline std::string WeatherInputText(const WeatherInput& w) {
  return "* Input of the weather tests\n"
         "FOCUSDRESKA           CallingProgram\n"
         "1.0                   CallingProgramVersion\n"
         "OnLine                OptHyd\n" +
         w.OptTem + "   OptTem\n" + w.OptInp +
         "   OptInp\n"
         "Input                 OptTimStp\n"
         "No                    OptDelOutFiles\n"
         "No                    ExposureReport\n"
         "No                    PercentileReport\n"
         "No                    PrintCumulatives\n" +
         w.TimStart + "   TimStart\n" + w.TimEnd +
         "   TimEnd\n"
         "Day                   OptDelTimPrn\n"
         "g12.5                 RealFormat\n"
         "DaysFromSta           DateFormat\n"
         "Station               MeteoStation\n" +
         w.OptMetInp +
         "   OptMetInp\n"
         "52.0                  LocLat          (Degrees)\n"
         "0.0                   LocLong         (Degrees)\n"
         "0.                    TimZone         (-)\n"
         "10.                   MetLvlObs       (m)\n"
         "2.                    MetLvlRef       (m)\n"
         "990.                  FacWatTur1      (W.m-2)\n"
         "-30.                  FacWatTur2      (W.m-2)\n"
         "-0.75                 FacCldB1        (-)\n"
         "3.4                   FacCldB2        (-)\n"
         "12.                   TemWatIni       (C)\n"
         "50.                   FacCldC1        (W.m-2)\n"
         "10.                   FacCldC2        (W.m-2)\n"
         "table compounds\n"
         "Parent\n"
         "end_table\n" +
         w.Extra;
}

// A scratch folder with the files given (name -> text) and a run "run1".
class WeatherScratch {
 public:
  explicit WeatherScratch(const std::map<std::string, std::string>& files) {
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? info->name() : "x";
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() /
           ("dreska_weather_" + std::to_string(::getpid()) + "_" +
            std::to_string(counter++) + "_" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    for (const auto& [file, text] : files) std::ofstream(dir_ / file) << text;
    run_ = std::make_unique<FateRun>(std::vector<std::string>{"dreska_focus_311", "run1"},
                                     mu::RunEnvIO::Captured(console_, dir_));
  }
  ~WeatherScratch() {
    run_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  FateRun& Run() { return *run_; }
  void StartRun() {
    run_->Start().SetDefaults();
    run_->Start().StartRun();
  }
  const std::filesystem::path& Dir() const { return dir_; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  std::vector<std::string> Lines(const std::string& name) {
    if (run_->OutFile().IsOpen()) run_->OutFile().Stream().flush();
    std::ifstream in(dir_ / name);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

 private:
  std::filesystem::path dir_;
  std::ostringstream console_;
  std::unique_ptr<FateRun> run_;
};

// The error record of the ModelError that f throws (a failure when none).
template <class F>
mu::ErrorRecord ErrorOf(F&& f) {
  try {
    f();
  } catch (const mu::ModelError& e) {
    return e.Record();
  }
  ADD_FAILURE() << "no error";
  return {};
}

// All message lines of an error record in one text.
inline std::string MessageOf(const mu::ErrorRecord& r) {
  return r.Message1 + "\n" + r.Message2 + "\n" + r.Message3;
}

}  // namespace fate::testing
