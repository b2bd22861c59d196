#include "workbench/chain/model_chain.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "lib/process.h"
#include "workbench/chain/chain_text.h"
#include "workbench/chain/weather_archive.h"

namespace wb::chain {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxApplications = 8;
constexpr int kCannotStart = 127;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Format(const char* pattern, const std::string& a) {
  std::string out = pattern;
  const auto at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, a);
  return out;
}

std::string WithSlash(const fs::path& folder) {
  std::string s = folder.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

void RemoveFile(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// Deletes every "*.met" file of the folder; what cannot be deleted stays.
void DeleteWeatherFiles(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    if (Upper(ext) == ".MET" && !it->is_directory()) RemoveFile(it->path());
  }
}

// The target is deleted, the template copied to it and filled.
template <class Fill>
void MakeFromTemplate(const fs::path& target, const std::string& templateSuffix, Fill fill) {
  RemoveFile(target);
  fs::path tmplt = target;
  tmplt += templateSuffix;
  if (!fs::exists(tmplt)) throw ChainError("The template \"" + tmplt.string() + "\" does not exist.");
  WriteTextFile(target, fill(ReadTextFile(tmplt), tmplt.string()));
}

// The last word of the first line of PRZM's run file that holds `key`.
std::string RunFileEntry(const fs::path& runFile, const std::string& key) {
  std::ifstream in(runFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(key) == std::string::npos) continue;
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
    const auto at = line.find_last_of(" \t");
    return at == std::string::npos ? line : line.substr(at + 1);
  }
  return {};
}

// The first lines of a program's error file, for the user.
std::string ErrorFileText(const fs::path& errFile) {
  std::ifstream in(errFile);
  std::string text, line;
  for (int i = 0; i < 6 && std::getline(in, line); ++i) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += "\n" + line;
  }
  return text;
}

class ChainPassRunner {
 public:
  ChainPassRunner(const ChainSettings& settings, const ChainCase& c, ChainHost& host)
      : s_(settings), c_(c), host_(host) {}

  bool allProgramsOk = true;

  // Runs a program of the chain; false (with the message) when it cannot be
  // started or leaves no `proof` behind.
  bool Run(const fs::path& program, const std::string& argument, const fs::path& folder,
           const fs::path& proof, const std::string& what, const fs::path& errFile) {
    const int code = host_.RunProgram({program.string(), argument}, folder);
    if (code == kCannotStart && !fs::exists(proof)) {
      host_.Error("Unable to run \"" + program.string() + "\" \"" + argument + "\"");
      allProgramsOk = false;
      return false;
    }
    if (!fs::exists(proof)) {
      std::string text = what + " did not end normally in \"" + folder.string() + "\" (no \"" +
                         proof.filename().string() + "\")";
      if (!errFile.empty() && fs::exists(errFile)) text += ":" + ErrorFileText(errFile);
      host_.Error(text);
      allProgramsOk = false;
      return false;
    }
    return true;
  }

  // PRZM and its postprocessor; false when one of them failed.
  bool RunPrzmPart(const SwScenario& sc, const ScenarioFiles& f, const std::vector<DateSerial>& dates) {
    host_.Progress(Format(" - Adjust PRZM Run file \"%s\"", f.runFile.string()));
    MakeFromTemplate(f.runFile, ".TMPLT", [&](const std::string& t, const std::string&) {
      return FillPrzmRun(t, WithSlash(s_.MeteoFolder()), f.weatherName, WithSlash(f.workFolder));
    });
    host_.Progress(Format(" - Adjust PRZM Input file \"%s\"", f.inputFile.string()));
    MakeFromTemplate(f.inputFile, ".TMPLT", [&](const std::string& t, const std::string& name) {
      return FillPrzmInp(t, name, c_.pe, dates, c_.rate);
    });
    struct WeatherCleanUp {
      fs::path folder;
      ~WeatherCleanUp() { DeleteWeatherFiles(folder); }
    } cleanUp{s_.MeteoFolder()};
    if (!fs::exists(f.archive)) {
      host_.Warning("File does not exist!");
    } else {
      ExtractWeatherArchive(f.archive, ReadArchiveKey(s_.KeyFile()), s_.MeteoFolder());
    }

    host_.Progress(Format(" - Run PRZM with input file \"%s\"", f.inputFile.string()));
    const std::string zts = RunFileEntry(f.runFile, "TIME SERIES");
    if (zts.empty())
      throw ChainError("The PRZM run file \"" + f.runFile.string() + "\" names no TIME SERIES file.");
    const fs::path ztsFile = fs::path(zts).is_absolute() ? fs::path(zts) : f.workFolder / zts;
    RemoveFile(ztsFile);
    if (!Run(s_.przmProgram, f.inputFile.filename().string(), f.workFolder, ztsFile,
             "The runoff model (scenario " + std::to_string(sc.number) + ")", {}))
      return false;

    host_.Progress(" - Run PRZM Postprocessing");
    for (const char* name : {"postproc.p2q", "postproc.morvel", "przm_vado.ok", "postproc.err"})
      RemoveFile(f.workFolder / name);
    return Run(s_.przmVado, "postproc", f.workFolder, f.workFolder / "przm_vado.ok",
               "The PRZM postprocessor (scenario " + std::to_string(sc.number) + ")",
               f.workFolder / "postproc.err");
  }

  // The fate model and its postprocessor; false when one of them failed.
  bool RunDreskaPart(const SwScenario& sc, const ScenarioFiles& f, std::size_t numDates, double drift) {
    const std::string num = std::to_string(sc.number);
    host_.Progress(Format(" - Modify Dreska input file \"%s\"", f.drqFile.string()));
    MakeFromTemplate(f.drqFile, ".tmplt", [&](const std::string& t, const std::string&) {
      return FillDrq(t, f.loadingsFile.string(), c_.pe, drift, numDates);
    });
    for (const fs::path& p : {f.dreskaOutput, f.dreskaFolder / "dreska.ok", f.dreskaFolder / (num + ".err"),
                              f.dreskaSummary, f.dreskaFolder / "dreska_vado.ok"})
      RemoveFile(p);
    host_.Progress(Format(" - Run Dreska with input file \"%s\"", f.drqFile.string()));
    host_.RunProgram({s_.dreska.string(), f.drqFile.string()}, f.dreskaFolder);
    if (!fs::exists(f.dreskaOutput)) {
      host_.Error(Format("DRESKA input file for PostProcessing \"%s\" does not exist!", f.dreskaOutput.string()) +
                  ErrorFileText(f.dreskaFolder / (num + ".err")));
      allProgramsOk = false;
      return false;
    }
    if (!fs::exists(f.dreskaFolder / "dreska.ok")) {
      host_.Error("The fate model (scenario " + num + ") did not end normally in \"" + f.dreskaFolder.string() +
                  "\" (no \"dreska.ok\")" + ErrorFileText(f.dreskaFolder / (num + ".err")));
      allProgramsOk = false;
      return false;
    }
    host_.Progress(Format(" - Run Dreska Postprocessing with input file \"%s\"", f.dreskaOutput.string()));
    return Run(s_.dreskaVado, num, f.dreskaFolder, f.dreskaFolder / "dreska_vado.ok",
               "The fate-model postprocessor (scenario " + num + ")", f.dreskaFolder / (num + ".err"));
  }

  // The runoff scenario's summary: a missing or unreadable file is reported
  // as the fate model's summary is, so that a missing value never comes
  // without its reason.
  void ReadPrzmSummary(const ScenarioFiles& f, ScenarioValues& v) {
    std::string why;
    if (!fs::exists(f.przmSummary)) {
      host_.Error(Format("PRZM Post-processed file \"%s\" does not exist!", f.przmSummary.string()));
    } else if (!ReadPostResults(f.przmSummary, v, &why)) {
      host_.Warning(Format("Problem reading from PRZM output file \"%s\".\nPlease restart calculations!",
                           f.przmSummary.string()) +
                    "\n" + why);
    }
  }

  void ReadDreskaSummary(const ScenarioFiles& f, ScenarioValues& v) {
    std::string why;
    if (fs::exists(f.dreskaSummary)) {
      if (!ReadPostResults(f.dreskaSummary, v, &why))
        host_.Warning("Problem reading from Dreska output file.\nPlease restart calculations!\n" + why);
    } else {
      host_.Error(Format("DRESKA Post-processed file \"%s\" does not exist!", f.dreskaSummary.string()));
    }
  }

 private:
  const ChainSettings& s_;
  const ChainCase& c_;
  ChainHost& host_;
};

}  // namespace

std::string ChainHost::Today() {
  const auto now = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day ymd{now};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

int ChainHost::RunProgram(const std::vector<std::string>& args, const fs::path& folder) {
  return mu::RunProcess(true, false, args, folder, true);
}

ScenarioFiles FilesOfScenario(const ChainSettings& settings, const SwScenario& sc) {
  CheckField(Field::Name, "The PRZM crop name", sc.przmName);
  CheckField(Field::Name, "The PRZM crop abbreviation", sc.przmAbbrev);
  CheckField(Field::Name, "The PRZM weather file name", sc.meteoFileName);
  if (sc.przmName.find_first_not_of('.') == std::string::npos)
    throw ChainError("The PRZM crop name \"" + sc.przmName + "\" is not a folder name.");
  const std::string num = std::to_string(sc.number);
  const std::string cycle = sc.cycle == 0 ? std::string() : std::to_string(sc.cycle);
  ScenarioFiles f;
  f.workFolder = settings.PrzmFolder() / num / sc.przmName;
  if (!cycle.empty()) f.workFolder /= cycle;
  f.runFile = f.workFolder / (num + "-" + Upper(sc.przmAbbrev) + "-" + cycle + ".RUN");
  f.inputFile = fs::path(f.runFile).replace_extension(".INP");
  f.weatherName = num + sc.meteoFileName;
  f.archive = settings.MeteoFolder() / fs::path(f.weatherName).replace_extension(".crypt");
  f.przmSummary = f.workFolder / "postproc.morvel";
  f.loadingsFile = f.workFolder / "postproc.p2q";
  f.dreskaFolder = settings.DreskaFolder() / num;
  f.drqFile = f.dreskaFolder / (num + ".drq");
  f.dreskaOutput = fs::path(f.drqFile).replace_extension(".out");
  f.dreskaSummary = f.dreskaFolder / (num + "_morvel.dreska");
  return f;
}

void CheckChainCase(const ChainCase& c) {
  struct Check {
    const char* name;
    double value, lowest, highest;
    bool aboveLowest;  // the lowest value itself is refused
    const char* unit;
  };
  const SubstanceValues& pe = c.pe;
  const std::string pesticide = "the pesticide \"" + c.pesticideName + "\"";
  const std::string scheme = "the application scheme";
  const std::string scenario = "the aquatic scenario";
  const std::string crop = "the crop \"" + c.cropName + "\"";
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<Check, std::string>> checks = {
      {{"MMOL", pe.MMOL, 1.0, 10000.0, false, "g/mol"}, pesticide},
      {{"DT50_WATER", pe.DT50_WATER, 0.01, 1e6, false, "d"}, pesticide},
      {{"DT50_SED", pe.DT50_SED, 0.01, 1e6, false, "d"}, pesticide},
      {{"DT50_SOIL", pe.DT50_SOIL, 0.0, 1e6, true, "d"}, pesticide},
      {{"KOM", pe.KOM, 0.0, 1e7, false, "L/kg"}, pesticide},
      {{"KOC", pe.KOC, 0.0, 1.724e7, false, "L/kg"}, pesticide},
      {{"CONREFSOIL", pe.CONREFSOIL, 1e-6, 100.0, false, "mg/L"}, pesticide},
      {{"FREUNDLICH", pe.FREUNDLICH, 0.1, 1.5, false, "-"}, pesticide},
      {{"VPTREF", pe.VPTREF, 0.0, 200000.0, false, "Pa"}, pesticide},
      {{"TREF_VP", pe.TREF_VP, 273.15, 313.15, false, "K"}, pesticide},
      {{"SOLTREF", pe.SOLTREF, 0.001, 2e9, false, "mg/L"}, pesticide},
      {{"TREF_SOL", pe.TREF_SOL, 273.15, 313.15, false, "K"}, pesticide},
      {{"T", c.temperature, 273.15, 313.15, false, "K"}, scenario},
      {{"HENRY", pe.HENRY, 0.0, inf, false, "-"}, pesticide},
      {{"AR", c.rate, 0.0, inf, false, "kg/ha"}, scheme},
      {{"ddp (drift deposition)", c.driftDeposition, 0.0, 1.0, false, "-"}, crop},
  };
  for (const auto& [k, topic] : checks) {
    const bool missing = k.value == kMissing;
    const bool inside = std::isfinite(k.value) && (k.aboveLowest ? k.value > k.lowest : k.value >= k.lowest) &&
                        k.value <= k.highest;
    if (!missing && inside) continue;
    std::string range = (k.aboveLowest ? "above " : "from ") + FormatGeneral(k.lowest, 6);
    range += std::isfinite(k.highest) ? " to " + FormatGeneral(k.highest, 6) : std::string(" up");
    const std::string derived =
        std::string(k.name) == "HENRY" ? " (derived from VPTREF, SOLTREF, MMOL and the scenario's T)" : "";
    throw ChainError("The model chain cannot start: " + std::string(k.name) + " of " + topic + derived +
                     (missing ? " has no value" : " is " + FormatGeneral(k.value, 6)) +
                     "; the program input it fills takes a number " + range + " " + k.unit + ".");
  }
}

ChainPass RunModelChain(const ChainSettings& given, const ChainCase& c, bool runModels, ChainHost& host,
                        ChainSlots& results) {
  ChainPass pass;
  try {
    // The programs run in folders of their own: every path is made absolute.
    ChainSettings settings = given;
    for (fs::path* p : {&settings.root, &settings.przmProgram, &settings.przmVado, &settings.dreska,
                        &settings.dreskaVado})
      *p = fs::absolute(*p).lexically_normal();
    if (!settings.keyFile.empty()) settings.keyFile = fs::absolute(settings.keyFile);
    CheckChainCase(c);
    const bool unchanged = InputsUnchanged(settings.InputLog(), c.cropName, c.inputs);
    if (!unchanged && !runModels) return pass;
    pass.ranPrograms = runModels;
    host.Progress("Loop through Sw CROP records to get Cycle no, Scenario no and other info");

    // N and I below zero are missing, before any date is formed.
    if (!(c.N >= 0.0)) throw ChainError("The number of applications (N) is missing.");
    if (!(c.I >= 0.0)) throw ChainError("The interval between applications (I) is missing.");
    if (c.startDate == kMissing) throw ChainError("The date of the first application is missing.");
    int n = static_cast<int>(std::lround(c.N));
    if (n > kMaxApplications) {
      host.Warning("Maximum value for N (number of applications) in Aquatic protection goal is " +
                   std::to_string(kMaxApplications) + " because of use of PRZM model.\nN will be set to 8.");
      n = kMaxApplications;
    }
    const double drift = c.rate * 100.0 * c.driftDeposition;
    const std::vector<DateSerial> dates =
        MakeApplicationDates(n, static_cast<int>(std::lround(std::min(c.I, 65535.0))), c.startDate);

    // From here on the programs change the summary files: the log of an
    // earlier pass no longer describes them until this pass has ended well.
    if (runModels) InvalidateInputLog(settings.InputLog());
    ChainPassRunner runner(settings, c, host);
    for (const SwScenario& sc : c.scenarios) {
      ScenarioValues v;
      const ScenarioFiles f = FilesOfScenario(settings, sc);
      const bool pond = sc.number == kSwGrids[1] || sc.number == kSwGrids[2];
      host.Progress((runModels ? "Start PRZM part for \"" : "Read stored results for \"") + sc.przmName +
                    "\", scenario " + std::to_string(sc.number));
      if (sc.number != kSwGrids[0] && !pond) {
        host.Error("function CalculateAquatic: Unhandled ScenarioNo " + std::to_string(sc.number) + "!");
        host.Error("Unhandled Scenario No " + std::to_string(sc.number) + " in function CalculateAquatic");
        continue;
      }
      const fs::path& summary = pond ? f.dreskaSummary : f.przmSummary;
      if (!runModels) {
        host.Progress(Format(" - Read stored results from \"%s\"", summary.string()));
        if (pond)
          runner.ReadDreskaSummary(f, v);
        else
          runner.ReadPrzmSummary(f, v);
      } else {
        std::error_code ec;
        fs::create_directories(settings.MeteoFolder(), ec);
        bool ok = runner.RunPrzmPart(sc, f, dates);
        if (!pond) {
          host.Progress(" - Read PRZM output (scen 191 only)");
          if (ok) runner.ReadPrzmSummary(f, v);
        } else {
          host.Progress(" - Run Dreska (scen 217/373 only)");
          if (ok) ok = runner.RunDreskaPart(sc, f, dates.size(), drift);
          if (ok) {
            host.Progress(Format(" - Read Dreska 90 and 99 percentiles from output file \"%s\"", summary.string()));
            runner.ReadDreskaSummary(f, v);
          }
        }
      }
      host.Progress(" - Copy the PEC results to in-memory result record");
      if (results.size() < kSwGrids.size()) results.resize(kSwGrids.size(), {0.0, 0.0});
      const auto slot = std::find(kSwGrids.begin(), kSwGrids.end(), sc.number) - kSwGrids.begin();
      results[slot] = {v.aquatic, v.drinking};
      host.Progress(" - Finished scenario " + std::to_string(sc.number));
    }
    if (runner.allProgramsOk) {
      WriteInputLog(settings.InputLog(), {host.Today(), c.pesticideName, c.cropName}, c.inputs);
      pass.logWritten = true;
    }
  } catch (const std::exception& e) {
    pass.guardMessage = e.what();
  }
  return pass;
}

}  // namespace wb::chain
