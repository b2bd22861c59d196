#include "fate/core/input_structure.h"

#include <algorithm>
#include <cctype>

#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/text.h"

namespace fate {

using mu::Words;

namespace {

bool IsTableWord(const std::string& word) {
  if (word.size() != 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    if (std::tolower(static_cast<unsigned char>(word[i])) != "table"[i]) return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& PrintableNames() {
  static const std::vector<std::string> names = {
    "AmaAtmDepWatLay", "AmaDraWatLay", "AmaDrfWatLay", "AmaDwnSed", "AmaDwnWatLay", "AmaErrSed",
    "AmaErrWatLay", "AmaErsSed", "AmaForSed", "AmaForWatLay", "AmaLiqSed", "AmaLiqWatLay",
    "AmaMphWatLay", "AmaRnoWatLay", "AmaSed", "AmaSedInWatLay", "AmaSedOutWatLay", "AmaSorMph",
    "AmaSorSed", "AmaSorSusSol", "AmaTraSed", "AmaTraWatLay", "AmaUpsWatLay", "AmaVolWatLay",
    "AmaWatLay", "AmaWatLayInSed", "AmaWatLayOutSed", "AreaErsSurPndInp", "AreaPntInp",
    "AreaSurPndInp", "AreaUpStrRepCha", "AreaUpsWatCrsInp", "AvgDepWat", "CntOm", "CntOmSusSol",
    "CntSedTgt", "CntSorMph", "CntSorSed", "CntSorSedTgt", "CntSorSusSol", "CntSysSedIni",
    "CofDifRel", "CofDifWatRef", "CofDisPhsInp", "CofRatSpgInp", "CofRghRef", "CofSorMph",
    "CofVelHea", "ConAir", "ConLiqRefSed", "ConLiqRefSusSol", "ConLiqSed", "ConLiqSedTgt",
    "ConLiqWatLay", "ConLiqWatLayCur", "ConLiqWatNLAvg", "ConSus", "ConSysSed", "ConSysWatIni",
    "ConSysWatLay", "ConWatSpg", "DepPnd", "DepWat", "DepWatCre", "DepWatDefPer", "DepWatIni",
    "DepWatRepCha", "DepWatSpgMin", "DepWatSysBot", "DstWeiWatCrs", "ExpFreSed", "ExpFreSusSol",
    "ExposureReport", "FacCldB1", "FacCldB2", "FacCldC1", "FacCldC2", "FacWatTur1", "FacWatTur2",
    "FleRadLonDow", "FleRadLonUpw", "FleRadShoDow", "FleRadShoDowSed", "FleRadShoUpw",
    "FlmAtmDep", "FlmDra", "FlmErs", "FlmGrh", "FlmRnf", "FlvLiqEvp", "FlvLiqPrc", "FlwWatSpg",
    "FraAtmDepCum24h", "FraCldCov", "FraCldCovMidLow", "FraHumAirRef", "FraMetForDraRnfUps",
    "FraMetForDrfUps", "FraPrtDauSed", "FraPrtDauWat", "HeaFlxPrc", "HgtCrePnd", "HgtCreRepCha",
    "HgtCreWatCrs", "KomSed", "KomSusSol", "LenDisSedLiq", "LenRepCha", "LocLat", "LocLong",
    "MetLvlObs", "MetLvlRef", "Meteo", "MeteoStation", "MolEntSlb", "MolEntTraSed",
    "MolEntTraWat", "MolEntVap", "MolMas", "PreVapAir", "PreVapRef", "QBasPndInp", "QBasRepCha",
    "QBasWatCrsInp", "QBou", "QBouUpsWatCrs", "QCre", "QGrh", "QSOBEK", "RatAreaUpsApp",
    "RatInfDir", "SensHeaFlxAirWat", "SensHeaFlxWatSed", "SlbWatRef", "SloBotRepCha",
    "SloBotWatCrs", "SloSidRepCha", "SloSidWatSys", "TemAirRef", "TemRefSlb", "TemRefTraSed",
    "TemRefTraWat", "TemRefVap", "TemWat", "TemWatIni", "ThetaSat", "ThiHor", "ThiLay",
    "ThiLayErs", "ThiLayTgt", "TimEnd", "TimStart", "TimStpHyd", "TimStpSed", "TimStpWat",
    "TimZone", "VapHeaFlxAirWat", "VelWatFlw", "VelWatFlwBas", "VelWndObs", "VelWndRef",
    "VolErrWatLay", "VvrLiqDra", "VvrLiqGrh", "VvrLiqRnf", "WidBotRepCha", "WidCrePnd",
    "WidCreRepCha", "WidCreWatCrs", "WidFldDra", "WidFldErs", "WidFldRnf", "WidWatSys",
    "XCrpWatSysTop",
  };
  return names;
}

void CheckPrintRecords(const mu::KeywordFile& input, bool ahead) {
  const auto& names = PrintableNames();
  for (std::size_t i = 0; i < input.LineCount(); ++i) {
    const std::string& line = input.Line(i);
    if (line.empty() || line[0] == '*' || line.find("print_") == std::string::npos) continue;
    const std::vector<std::string> words = Words(line);
    if (words.size() < 2 || words[1].rfind("print_", 0) != 0) continue;
    const std::string name = words[1].substr(6);
    if (!ahead && input.WasAsked(words[1])) continue;
    if (std::binary_search(names.begin(), names.end(), name)) continue;
    // The variables this run asked for, then the others, as many as fit.
    std::string known;
    for (const std::string& n : input.AskedNames()) {
      if (ahead) break;
      if (n.rfind("print_", 0) == 0 && known.size() < 400) known.append(" ").append(n, 6);
    }
    if (known.empty()) {
      for (const std::string& n : names) {
        if (known.size() < 400) known.append(" ").append(n);
      }
    }
    mu::FailInFile(input.FileName().string(), "CheckPrintRecords",
                   "Unknown output variable in record " + mu::Shown(words[1]) + " (" +
                       input.Where(i + 1) + ")",
                   "There is no output variable " + mu::Shown(name) + "; variables are:",
                   known.substr(known.empty() ? 0 : 1));
  }
}

void CheckInputStructure(const mu::KeywordFile& input) {
  bool inTable = false;
  for (std::size_t i = 0; i < input.LineCount(); ++i) {
    const std::string& line = input.Line(i);
    if (inTable) {
      if (line.find("end_table") != std::string::npos) inTable = false;
      continue;
    }
    if (line.empty() || line[0] == '*') continue;
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    // The readers find a table by its name as word 2, whatever word 1 says
    // ("table", "Table").
    if (IsTableWord(words[0])) {
      inTable = line.find("end_table") == std::string::npos;
      continue;
    }
    const bool numberRow =
        mu::ParseReal(words[0]).has_value() && (words.size() == 1 || mu::ParseReal(words[1]));
    if (numberRow)
      mu::FailInFile(input.FileName().string(), "CheckInputStructure",
                     "A row of numbers outside any table: " + mu::Shown(line, 60),
                     "in " + input.Where(i + 1),
                     "A record is \"<value> <Name> [(unit)]\"; table rows stand between "
                     "\"table <Name>\" and \"end_table\"");
  }
}

}  // namespace fate
