// A whole fate-model run context in a scratch folder: the input file written
// from a text, the console captured, the run's files read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fate/run/fate_run.h"
#include "fate/run/start_up.h"
#include "tests/support/scratch.h"

namespace fate::testing {

// A small FOCUS ditch: 100 m in 10 segments, two days in daily steps, daily
// printing. Flow 432 m/d (0.005 m/s) and dispersion 2500 m2/d keep the
// water-layer scheme positive with 10 m segments and steps of 600 s.
inline const std::string kDitchInput = R"(* A small ditch for the tests
FOCUSDRESKA           CallingProgram
1.0                   CallingProgramVersion
OnLine                OptHyd
OnLine                OptTem
Daily                 OptInp
Input                 OptTimStp
No                    OptDelOutFiles
No                    ExposureReport
No                    PercentileReport
No                    PrintCumulatives
01-Jan-1980           TimStart
02-Jan-1980           TimEnd
Day                   OptDelTimPrn
g12.5                 RealFormat
DaysFromSta           DateFormat
Ditch1                WaterbodyID
table WaterBody
Len   NumSeg  WidWatSys  SloSidWatSys  DepWatDefPer
(m)   (-)     (m)        (-)           (m)
100.  10      1.0        0.0           0.3
end_table
All                   OptOutputDistances
Constant              OptFloWat
WaterCourse           OptWaterSystemType
DriftOnly             OptLoa
432.                  VelWatFlwBas    (m.d-1)
0.3                   DepWat          (m)
600.                  TimStpWat       (s)
3600.                 TimStpHyd       (s)
2.                    AreaUpsWatCrsInp (ha)
15.                   ConSus          (g.m-3)
0.09                  CntOmSusSol     (kg.kg-1)
0.                    AmaMphWatLay    (g.m-2)
10.                   TemWatIni       (C)
Ditch                 MeteoStation
* Texts of the summary report
Example               Location
Product               SubstanceName
D1_ditch              ApplicationScheme
Daily                 OptMetInp
52.0                  LocLat          (Degrees)
5.5                   LocLong         (Degrees)
1.                    TimZone         (-)
10.                   MetLvlObs       (m)
10.                   MetLvlRef       (m)
60.                   FacCldC1        (W.m-2)
0.                    FacCldC2        (W.m-2)
table Loadings
01-Jan-1980-09h00     Drift     0.5    0.    100.
end_table
table HorizontalProfiles
end_table
table SedimentProfile
ThiHor  NumLay
(m)
0.01    2
0.02    4
end_table
All                   OutputDepths
Calculate             OptSedProperties
table horizon SedimentProperties
Hor  Rho       CntOm
     (kg.m-3)  (kg.kg-1)
1    800.      0.09
2    800.      0.09
end_table
table horizon CntSysSedIni (mg.kg-1)
1    0.
2    0.
end_table
table horizon DispersionLength
Hor  LenDisSedLiq
     (m)
1    0.015
2    0.015
end_table
0.01                  ThiLayTgt              (m)
0.                    FlwWatSpg              (m3.m-2.d-1)
table compounds
Parent
end_table
300.                  MolMas_Parent   (g.mol-1)
* Substance properties of Parent
4.3e-5                CofDifWatRef_Parent    (m2.d-1)
0.                    CofSorMph_Parent       (L.kg-1)
1.                    ConLiqRefSed_Parent    (mg.L-1)
1.                    ConLiqRefSusSol_Parent (mg.L-1)
0.9                   ExpFreSed_Parent       (-)
0.9                   ExpFreSusSol_Parent    (-)
100.                  KomSed_Parent          (L.kg-1)
100.                  KomSusSol_Parent       (L.kg-1)
27.                   MolEntSlb_Parent       (kJ.mol-1)
65.4                  MolEntTraSed_Parent    (kJ.mol-1)
65.4                  MolEntTraWat_Parent    (kJ.mol-1)
95.                   MolEntVap_Parent       (kJ.mol-1)
1.e-5                 PreVapRef_Parent       (Pa)
10.                   SlbWatRef_Parent       (mg.L-1)
20.                   TemRefSlb_Parent       (C)
20.                   TemRefTraSed_Parent    (C)
20.                   TemRefTraWat_Parent    (C)
20.                   TemRefVap_Parent       (C)
10.                   DT50WatRef_Parent      (d)
100.                  DT50SedRef_Parent      (d)
table FraPrtDauWat (mol.mol-1)
end_table
table FraPrtDauSed (mol.mol-1)
end_table
Input                 OptDis
2500.                 CofDisPhsInp           (m2.d-1)
0.                    ConSysWatIni           (g.m-3)
0.                    ConAir                 (kg.m-3)
0.                    ConWatSpg              (g.m-3)
)";

// Daily weather of the ditch from 31-Dec-1979 to 04-Jan-1980.
inline const std::string kDitchWeather =
    "* Station Year Month Day Rad TemAir HumAir CldCov Wind PreAir Prc Evp\n"
    "Ditch 1979 12 31 2200.0 3.0 0.85 0.70 4.0 101.3 0.0 0.30\n"
    "Ditch 1980  1  1 2300.0 4.0 0.85 0.70 4.0 101.3 2.5 0.30\n"
    "Ditch 1980  1  2 2100.0 2.0 0.85 0.70 4.0 101.3 0.0 0.30\n"
    "Ditch 1980  1  3 2000.0 1.0 0.85 0.70 4.0 101.3 6.0 0.30\n"
    "Ditch 1980  1  4 2000.0 1.0 0.85 0.70 4.0 101.3 0.0 0.30\n";

// The input with the first line that starts with `from` replaced by `to`
// (an empty `to` removes the line).
inline std::string ReplaceLine(std::string input, const std::string& from, const std::string& to) {
  std::size_t pos = 0;
  while (pos < input.size()) {
    const std::size_t end = input.find('\n', pos);
    const std::string line = input.substr(pos, end - pos);
    if (line.rfind(from, 0) == 0) {
      input.replace(pos, end - pos + 1, to.empty() ? std::string() : to + "\n");
      return input;
    }
    pos = end + 1;
  }
  ADD_FAILURE() << "no line starts with " << from;
  return input;
}

// Columns first to last (1-based, inclusive) of a fixed-format line,
// blank-filled beyond its end.
inline std::string Col(const std::string& line, std::size_t first, std::size_t last) {
  std::string padded = line;
  if (padded.size() < last) padded.resize(last, ' ');
  return padded.substr(first - 1, last - first + 1);
}

// A fate-model run in a fresh scratch folder: the console captured, the
// run's files read back.
class RunScratch {
 public:
  FateRun& Run() { return *run_; }
  // SetDefaults and StartRun: the files are open, the options and clock set.
  void StartRun() {
    run_->Start().SetDefaults();
    run_->Start().StartRun();
  }
  const std::filesystem::path& Dir() const { return dir_.Path(); }
  std::string Console() const { return console_.str(); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Dir() / name); }

  std::string Read(const std::string& name) {
    for (mu::TextFile* f : {&run_->OutFile(), &run_->LogFile(), &run_->SumFile()})
      if (f->IsOpen()) f->Stream().flush();
    return testsupport::ReadText(Dir() / name);
  }
  std::vector<std::string> Lines(const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream s(Read(name));
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
  }

 protected:
  explicit RunScratch(const std::string& prefix) : dir_(prefix) {}
  // The run of the program called with `argument`, in the scratch folder.
  void Open(const std::string& argument) {
    run_ = std::make_unique<FateRun>(std::vector<std::string>{"dreska_focus_311", argument},
                                     mu::RunEnvIO::Captured(console_, Dir()));
  }

 private:
  // Declared first, so that the run ends before the folder goes.
  testsupport::ScratchDir dir_;
  std::ostringstream console_;
  std::unique_ptr<FateRun> run_;
};

// The run of an input text, with the weather of the ditch beside it.
class FateRunScratch : public RunScratch {
 public:
  explicit FateRunScratch(const std::string& input, const std::string& runId = "run1",
                          const std::string& argument = {})
      : RunScratch("dreska_run_") {
    if (!input.empty()) std::ofstream(Dir() / (runId + ".drq")) << input;
    std::ofstream(Dir() / "Ditch.met") << kDitchWeather;
    Open(argument.empty() ? runId : argument);
  }
};

}  // namespace fate::testing
