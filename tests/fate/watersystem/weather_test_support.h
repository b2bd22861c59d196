// A fate-model run context in a scratch folder for the tests of the weather
// and the water temperature: the input file and the weather file written
// from texts, the console captured, the run's files read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fate/run/fate_run.h"
#include "fate/run/start_up.h"
#include "lib/error.h"
#include "tests/fate/run/fate_run_fixture.h"
#include "tests/support/scratch.h"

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
class WeatherScratch : public RunScratch {
 public:
  explicit WeatherScratch(const std::map<std::string, std::string>& files)
      : RunScratch("dreska_weather_") {
    for (const auto& [file, text] : files) std::ofstream(Dir() / file) << text;
    Open("run1");
  }
};

using testsupport::ErrorOf;

// All message lines of an error record in one text.
inline std::string MessageOf(const mu::ErrorRecord& r) {
  return r.Message1 + "\n" + r.Message2 + "\n" + r.Message3;
}

}  // namespace fate::testing
