#include "fate/core/input_structure.h"

#include <algorithm>
#include <cctype>
#include <map>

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

// An option record whose value is the word "table" (table OptOutputDistances)
// names the table the option selects; it does not start one.
bool IsOptionName(const std::string& word) {
  return word.size() > 3 && word.compare(0, 3, "Opt") == 0 &&
         std::isupper(static_cast<unsigned char>(word[3]));
}

// A date word of a dated table row or record: d-mmm or dd-mmm, then
// anything (-yyyy, -yyyy-hhhmm).
bool IsDateWord(const std::string& word) {
  const std::size_t dash = word.find('-');
  if (dash != 1 && dash != 2) return false;
  for (std::size_t i = 0; i < dash; ++i)
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  if (word.size() < dash + 4) return false;
  for (std::size_t i = dash + 1; i < dash + 4; ++i)
    if (!std::isalpha(static_cast<unsigned char>(word[i]))) return false;
  return word.size() == dash + 4 || word[dash + 4] == '-';
}

bool IsUnitWord(const std::string& word) {
  return word.size() >= 2 && word.front() == '(' && word.back() == ')';
}

// The name of a table from its opening line: its last word that is not a
// unit ("table horizon CntSysSedIni (mg.kg-1)").
std::string TableName(const std::vector<std::string>& words) {
  for (auto w = words.rbegin(); w != words.rend(); ++w)
    if (!IsUnitWord(*w)) return *w;
  return words.front();
}

[[noreturn]] void FailStructure(const mu::KeywordFile& input, std::size_t index,
                                const std::string& what, const std::string& expected) {
  mu::FailInFile(input.FileName().string(), "CheckInputStructure",
                 what + ": " + mu::Shown(input.Line(index), 60), "in " + input.Where(index + 1),
                 expected);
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
  static const std::string kRecordForm =
      "A record is \"<value> <Name> [(unit)]\"; table rows stand between "
      "\"table <Name>\" and \"end_table\"";
  // Where each record and table was first given (0-based line), by name:
  // the readers would take the first and never see a second.
  std::map<std::string, std::size_t> given;
  const auto once = [&](const std::string& name, std::size_t index, const char* kind) {
    const auto [at, first] = given.emplace(name, index);
    if (first) return;
    mu::FailInFile(input.FileName().string(), "CheckInputStructure",
                   std::string(kind) + " " + name + " is given twice: in " +
                       input.Where(at->second + 1) + " and in " + input.Where(index + 1),
                   "The first would be read and the second never: " + mu::Shown(input.Line(index), 60),
                   "Expected each record and each table once; remove one of them");
  };
  std::string table;        // the table the line stands in; empty outside
  std::size_t opened = 0;   // the line that opens it
  std::string closedTable;  // the table that the last end_table outside a table closed
  std::size_t closed = 0;   // that end_table line
  for (std::size_t i = 0; i < input.LineCount(); ++i) {
    const std::string& line = input.Line(i);
    if (!table.empty()) {
      if (line.find("end_table") != std::string::npos) {
        closedTable = table;
        closed = i;
        table.clear();
        continue;
      }
      if (line.empty() || line[0] == '*') continue;
      // A record that slipped into a table would be read as one of its rows
      // (and still be found by its name).
      const std::vector<std::string> words = Words(line);
      if (words.size() >= 3 && mu::ParseReal(words[0]) && !mu::ParseReal(words[1]) &&
          IsUnitWord(words[2]))
        FailStructure(input, i, "A record inside table " + table,
                      "Rows of table " + table + " hold numbers; end the table with "
                      "\"end_table\" before the records that follow it");
      // A table that opens inside another: the other has lost its end.
      if (!words.empty() && IsTableWord(words[0]) && !(words.size() >= 2 && IsOptionName(words[1])))
        mu::FailInFile(input.FileName().string(), "CheckInputStructure",
                       "Table " + TableName(words) + " opens inside table " + table + ": " +
                           mu::Shown(line, 60),
                       "Table " + table + " opens in " + input.Where(opened + 1) +
                           " and has no end_table before " + input.Where(i + 1),
                       "Expected \"end_table\" after the last row of table " + table);
      continue;
    }
    if (line.empty() || line[0] == '*') continue;
    // The console switch stands on a line of its own or inside any line.
    if (line.find("IOMode_StdOut") != std::string::npos) continue;
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    // The readers find a table by its name as word 2, whatever word 1 says
    // ("table", "Table").
    if (IsTableWord(words[0]) && !(words.size() >= 2 && IsOptionName(words[1]))) {
      const std::string name = TableName(words);
      once(name, i, "Table");
      if (line.find("end_table") == std::string::npos) {
        table = name;
        opened = i;
      }
      continue;
    }
    const bool numberRow =
        mu::ParseReal(words[0]).has_value() && (words.size() == 1 || mu::ParseReal(words[1]));
    // A dated row (an event of table Loadings) has numbers after its type.
    const bool datedRow = IsDateWord(words[0]) && words.size() >= 3 && mu::ParseReal(words[2]);
    if (numberRow) FailStructure(input, i, "A row of numbers outside any table", kRecordForm);
    if (datedRow) FailStructure(input, i, "A dated table row outside any table", kRecordForm);
    // A line of one word is no record (it has no name): a row of a table
    // below the table's end.
    if (words.size() == 1) {
      const std::string after =
          closedTable.empty() ? std::string()
                              : "; table " + closedTable + " ends in " + input.Where(closed + 1);
      mu::FailInFile(input.FileName().string(), "CheckInputStructure",
                     "A word outside any table: " + mu::Shown(line, 60),
                     "in " + input.Where(i + 1) + after,
                     kRecordForm);
    }
    once(words[1], i, "Record");
  }
  if (!table.empty())
    mu::FailInFile(input.FileName().string(), "CheckInputStructure",
                   "Table " + table + " has no end_table",
                   "The table opens in " + input.Where(opened + 1) + " and the file ends in " +
                       input.Where(input.LineCount()),
                   "Expected \"end_table\" after the last row of table " + table);
}

}  // namespace fate
