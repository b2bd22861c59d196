#include "workbench/chain/model_chain.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "lib/process.h"
#include "lib/profile.h"
#include "lib/run_env.h"
#include "lib/stop_signal.h"
#include "workbench/chain/chain_text.h"
#include "workbench/chain/deployment_lock.h"
#include "workbench/chain/weather_archive.h"

namespace wb::chain {

namespace fs = std::filesystem;

namespace {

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

// The slot of a scenario of kSwGrids in the chain's results.
std::size_t SlotOf(int scenario) {
  return static_cast<std::size_t>(std::find(kSwGrids.begin(), kSwGrids.end(), scenario) - kSwGrids.begin());
}

// Deletes the decrypted weather of the folder: every "*.met" file and every
// file that an extraction was writing when its process was killed (its
// temporary name); what cannot be deleted stays. Called only by the holder
// of the deployment, so no other pass is extracting meanwhile.
void DeleteWeatherFiles(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kindEc;
    if (it->is_directory(kindEc)) continue;
    const std::string name = it->path().filename().string();
    if (Upper(it->path().extension().string()) == ".MET" || IsWeatherScratchName(name)) RemoveFile(it->path());
  }
}

// The target is deleted, the template copied to it and filled; a
// placeholder that the filling left (one without a value, or misspelt) is
// an error naming it and the template.
template <class Fill>
void MakeFromTemplate(const fs::path& target, const std::string& templateSuffix, Fill fill) {
  RemoveFile(target);
  fs::path tmplt = target;
  tmplt += templateSuffix;
  if (!fs::exists(tmplt)) throw ChainError("The template \"" + tmplt.string() + "\" does not exist.");
  const std::string text = fill(ReadTextFile(tmplt), tmplt.string());
  const std::string left = FirstPlaceholder(text);
  if (!left.empty())
    throw ChainError("The template \"" + tmplt.string() + "\" holds the placeholder \"" + left +
                     "\", which has no value.");
  WriteTextFile(target, text);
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

bool Blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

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

// The last lines a program printed (blank ones left out), for the user.
std::string OutputTail(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Blank(line)) lines.push_back(line);
    start = end + 1;
  }
  constexpr std::size_t kShown = 8;
  std::string text;
  for (std::size_t i = lines.size() > kShown ? lines.size() - kShown : 0; i < lines.size(); ++i)
    text += "\n" + lines[i];
  return text;
}

// Why a program failed, in its own words: its error file when that holds
// a line, else what it printed; nothing when it said nothing.
std::string ProgramReason(const fs::path& errFile, const std::string& output) {
  if (!errFile.empty()) {
    const std::string text = ErrorFileText(errFile);
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) return text;
  }
  return OutputTail(output);
}

// What the pass says of a program (`what`, run in `folder`) that did not
// end as a success, or nothing when it did: it left its `proof`; a program
// of the system (`own`) also ended with status 0 and its proof is its
// success marker, complete (one cut short by a kill while it was written,
// or with another line end, vouches for nothing). `reason`: the program's
// own words (ProgramReason). A program of the system that ended with status
// 0 ended as it should but for its marker: that is said, without the
// program's last words, which tell of its end.
std::string NoSuccess(const std::string& what, const fs::path& folder, int code, const fs::path& proof,
                      const mu::Profile* own, const std::string& reason) {
  const std::string name = proof.filename().string();
  std::string why;
  if (!fs::exists(proof)) {
    why = "no \"" + name + "\"";
  } else if (own && !mu::SuccessMarkerComplete(proof.parent_path(), *own)) {
    if (code == 0)
      return what + " ended in \"" + folder.string() + "\", but its success marker \"" + name +
             "\" is not complete (not the one line \"" + own->SuccessMarkerLine +
             "\" ended by a line feed): its results are not counted.";
    why = "its \"" + name + "\" is not complete";
  }
  if (own && code != 0) why += (why.empty() ? "" : "; ") + std::string("exit status ") + std::to_string(code);
  if (why.empty()) return {};
  return what + " did not end normally in \"" + folder.string() + "\" (" + why + ")" +
         (reason.empty() ? "" : ":" + reason);
}

// The host's progress lines and messages one call at a time, whichever
// thread makes them.
class SerialHost {
 public:
  explicit SerialHost(ChainHost& host) : host_(host) {}
  void Progress(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    host_.Progress(text);
  }
  void Warning(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    host_.Warning(text);
  }
  void Error(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    host_.Error(text);
  }
  void Note(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    host_.Note(text);
  }
  int RunProgram(const std::vector<std::string>& args, const fs::path& folder, std::string& output) {
    return host_.RunProgram(args, folder, output);
  }

 private:
  ChainHost& host_;
  std::mutex mutex_;
};

// Runs work(0) ... work(n - 1) all at once, each on a thread of its own
// (the calling thread takes one): the work is programs that run while the
// thread waits, and the system shares the cores among them. `work` throws
// nothing.
template <class Work>
void SideBySide(std::size_t n, Work work) {
  std::atomic<std::size_t> next{0};
  const auto share = [&] {
    for (std::size_t i = next++; i < n; i = next++) work(i);
  };
  std::vector<std::thread> helpers;
  try {
    for (std::size_t k = 1; k < n; ++k) helpers.emplace_back(share);
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones there (and this one) do it all.
  }
  share();
  for (std::thread& t : helpers) t.join();
}

enum class Say { Warning, Error };

// One scenario of a pass: its files, the concentrations it gave, and its
// messages, kept until every scenario has ended so that they come in the
// order of the crop's list.
struct ScenarioRun {
  const SwScenario* sc = nullptr;
  ScenarioFiles f;
  bool pond = false;
  bool handled = false;  // one of kSwGrids
  bool prepared = false;
  bool programsOk = true;
  ScenarioValues v;
  std::vector<std::pair<Say, std::string>> messages;
  std::vector<std::string> fateWarnings;  // what the fate model warned of

  std::string Number() const { return std::to_string(sc->number); }
  void Tell(Say kind, const std::string& text) { messages.emplace_back(kind, text); }
  // Why the scenario has no concentrations: its first message.
  std::string Why() const {
    return messages.empty() ? "Scenario " + Number() + " gave no concentrations." : messages.front().second;
  }
};

// What a pass stopped by the signal says.
std::string StoppedPassMessage(int signo) {
  return "The pass was stopped by signal " + mu::StopSignalName(signo) +
         ": the programs it started have ended, and it has no results.";
}

class ChainPassRunner {
 public:
  ChainPassRunner(const ChainSettings& settings, const ChainCase& c, SerialHost& host,
                  const std::vector<DateSerial>& dates, double drift)
      : s_(settings), c_(c), host_(host), dates_(dates), drift_(drift) {}

  // A stop signal of the process has come (chain_run and the window catch
  // them): no program starts after it, and what the stopped
  // programs left is no fault of the scenario's.
  static bool Stopping() { return mu::StopSignalNumber() != 0; }

  // A progress line of a scenario's step, naming the scenario.
  void Step(const ScenarioRun& r, const std::string& text) { host_.Progress(text + " (scenario " + r.Number() + ")"); }

  // The input files of the scenario's programs from their templates and its
  // weather file from its archive; false (with the message) at a fault.
  bool Prepare(ScenarioRun& r, const std::string& key) {
    const ScenarioFiles& f = r.f;
    try {
      Step(r, Format(" - Adjust PRZM Run file \"%s\"", f.runFile.string()));
      MakeFromTemplate(f.runFile, ".TMPLT", [&](const std::string& t, const std::string&) {
        return FillPrzmRun(t, WithSlash(s_.MeteoFolder()), f.weatherName, WithSlash(f.workFolder));
      });
      if (RunFileEntry(f.runFile, "TIME SERIES").empty())
        throw ChainError("The PRZM run file \"" + f.runFile.string() + "\" names no TIME SERIES file.");
      Step(r, Format(" - Adjust PRZM Input file \"%s\"", f.inputFile.string()));
      MakeFromTemplate(f.inputFile, ".TMPLT", [&](const std::string& t, const std::string& name) {
        return FillPrzmInp(t, name, c_.pe, dates_, c_.rate);
      });
      if (r.pond) {
        Step(r, Format(" - Modify Dreska input file \"%s\"", f.drqFile.string()));
        MakeFromTemplate(f.drqFile, ".tmplt", [&](const std::string& t, const std::string&) {
          return FillDrq(t, f.loadingsFile.string(), c_.pe, drift_, dates_.size());
        });
      }
      if (!fs::exists(f.archive))
        throw ChainError("The weather archive \"" + f.archive.string() + "\" does not exist.");
      ExtractWeatherArchive(f.archive, key, s_.MeteoFolder(), f.weatherName);
      return r.prepared = true;
    } catch (const std::exception& e) {
      r.Tell(Say::Error, "Scenario " + r.Number() + ": " + e.what());
      return false;
    }
  }

  // The scenario's programs and its summary; runs on a thread of its own.
  void RunPrograms(ScenarioRun& r) noexcept {
    try {
      bool ok = RunPrzmPart(r);
      if (!r.pond) {
        Step(r, " - Read PRZM output (scen 191 only)");
        if (ok) ReadPrzmSummary(r);
      } else {
        Step(r, " - Run Dreska (scen 217/373 only)");
        if (ok) ok = RunDreskaPart(r);
        if (ok) {
          Step(r, Format(" - Read Dreska 90 and 99 percentiles from output file \"%s\"", r.f.dreskaSummary.string()));
          ReadDreskaSummary(r);
        }
      }
      // A stopped scenario has no results to copy and is not finished.
      if (Stopping()) return;
      Step(r, " - Copy the PEC results to in-memory result record");
      host_.Progress(" - Finished scenario " + r.Number());
    } catch (const std::exception& e) {
      r.Tell(Say::Error, "Scenario " + r.Number() + ": " + e.what());
      r.programsOk = false;
    } catch (...) {
      r.Tell(Say::Error, "Scenario " + r.Number() + ": the run ended with an unknown error.");
      r.programsOk = false;
    }
  }

  // Runs a program of the chain; false (with the message) when it cannot be
  // started or does not end as a success (NoSuccess: `own` the program's
  // profile when it is one of the system's, `proof` its success marker).
  bool Run(ScenarioRun& r, const fs::path& program, const std::string& argument, const fs::path& folder,
           const fs::path& proof, const std::string& what, const fs::path& errFile,
           const mu::Profile* own = nullptr) {
    if (Stopping()) return r.programsOk = false;
    std::string output;
    const int code = host_.RunProgram({program.string(), argument}, folder, output);
    if (Stopping()) return r.programsOk = false;
    if (code == kCannotStart && !fs::exists(proof)) {
      r.Tell(Say::Error, "Unable to run \"" + program.string() + "\" \"" + argument + "\" (scenario " +
                             r.Number() + ")" + OutputTail(output));
      r.programsOk = false;
      return false;
    }
    if (const std::string said = NoSuccess(what, folder, code, proof, own, ProgramReason(errFile, output));
        !said.empty()) {
      r.Tell(Say::Error, said);
      r.programsOk = false;
      return false;
    }
    return true;
  }

  // PRZM and its postprocessor; false when one of them failed. The
  // scenario's weather file is gone at the end, whatever happened.
  bool RunPrzmPart(ScenarioRun& r) {
    const ScenarioFiles& f = r.f;
    struct WeatherCleanUp {
      fs::path file;
      ~WeatherCleanUp() { RemoveFile(file); }
    } cleanUp{s_.MeteoFolder() / f.weatherName};

    Step(r, Format(" - Run PRZM with input file \"%s\"", f.inputFile.string()));
    const fs::path zts = RunFileEntry(f.runFile, "TIME SERIES");
    const fs::path ztsFile = zts.is_absolute() ? zts : f.workFolder / zts;
    RemoveFile(ztsFile);
    if (!Run(r, s_.przmProgram, f.inputFile.filename().string(), f.workFolder, ztsFile,
             "The runoff model (scenario " + r.Number() + ")", {}))
      return false;

    Step(r, " - Run PRZM Postprocessing");
    for (const char* name : {"postproc.p2q", "postproc.morvel", "przm_vado.ok", "postproc.err"})
      RemoveFile(f.workFolder / name);
    const mu::Profile przmVado = mu::Profile::PrzmVado();
    return Run(r, s_.przmVado, "postproc", f.workFolder, f.workFolder / przmVado.SuccessMarkerName,
               "The PRZM postprocessor (scenario " + r.Number() + ")", f.workFolder / "postproc.err", &przmVado);
  }

  // The fate model and its postprocessor; false when one of them failed.
  bool RunDreskaPart(ScenarioRun& r) {
    if (Stopping()) return r.programsOk = false;
    const ScenarioFiles& f = r.f;
    const std::string num = r.Number();
    const fs::path errFile = f.dreskaFolder / (num + ".err");
    for (const fs::path& p : {f.dreskaOutput, f.dreskaFolder / "dreska.ok", errFile, f.dreskaSummary,
                              f.dreskaFolder / "dreska_vado.ok"})
      RemoveFile(p);
    Step(r, Format(" - Run Dreska with input file \"%s\"", f.drqFile.string()));
    std::string output;
    const int code = host_.RunProgram({s_.dreska.string(), f.drqFile.string()}, f.dreskaFolder, output);
    if (Stopping()) return r.programsOk = false;
    if (!fs::exists(f.dreskaOutput)) {
      r.Tell(Say::Error, Format("DRESKA input file for PostProcessing \"%s\" does not exist!", f.dreskaOutput.string()) +
                             " (scenario " + num + ")" + ProgramReason(errFile, output));
      r.programsOk = false;
      return false;
    }
    const mu::Profile fate = mu::Profile::FateModel();
    if (const std::string said = NoSuccess("The fate model (scenario " + num + ")", f.dreskaFolder, code,
                                            f.dreskaFolder / fate.SuccessMarkerName, &fate,
                                            ProgramReason(errFile, output));
        !said.empty()) {
      r.Tell(Say::Error, said);
      r.programsOk = false;
      return false;
    }
    r.fateWarnings = FateModelWarnings(f.dreskaFolder / (num + ".log"));
    Step(r, Format(" - Run Dreska Postprocessing with input file \"%s\"", f.dreskaOutput.string()));
    const mu::Profile dreskaVado = mu::Profile::DreskaVado();
    return Run(r, s_.dreskaVado, num, f.dreskaFolder, f.dreskaFolder / dreskaVado.SuccessMarkerName,
               "The fate-model postprocessor (scenario " + num + ")", errFile, &dreskaVado);
  }

  // The runoff scenario's summary: a missing or unreadable file is reported
  // as the fate model's summary is, so that a missing value never comes
  // without its reason.
  static void ReadPrzmSummary(ScenarioRun& r) {
    const fs::path& file = r.f.przmSummary;
    std::string why;
    if (!fs::exists(file)) {
      r.Tell(Say::Error, Format("PRZM Post-processed file \"%s\" does not exist!", file.string()));
    } else if (!ReadPostResults(file, r.v, &why)) {
      r.Tell(Say::Warning, Format("Problem reading from PRZM output file \"%s\".\nPlease restart calculations!",
                                  file.string()) +
                               "\n" + why);
    }
  }

  static void ReadDreskaSummary(ScenarioRun& r) {
    const fs::path& file = r.f.dreskaSummary;
    std::string why;
    if (fs::exists(file)) {
      if (!ReadPostResults(file, r.v, &why))
        r.Tell(Say::Warning, "Problem reading from Dreska output file.\nPlease restart calculations!\n" + why);
    } else {
      r.Tell(Say::Error, Format("DRESKA Post-processed file \"%s\" does not exist!", file.string()));
    }
  }

 private:
  const ChainSettings& s_;
  const ChainCase& c_;
  SerialHost& host_;
  const std::vector<DateSerial>& dates_;
  double drift_;
};

}  // namespace

std::chrono::system_clock::time_point ChainHost::Now() { return std::chrono::system_clock::now(); }

std::string ChainHost::Today() {
  const auto now = std::chrono::floor<std::chrono::days>(Now());
  const std::chrono::year_month_day ymd{now};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

int ChainHost::RunProgram(const std::vector<std::string>& args, const fs::path& folder, std::string& output) {
  return mu::RunProcessCaptured(args, folder, output);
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

namespace {

// The range a checked value takes, as its refusal names it.
std::string RangeWords(const CheckedValue& k) {
  const bool low = std::isfinite(k.lowest), high = std::isfinite(k.highest);
  std::string text = k.wholeNumber ? "a whole number" : "a number";
  if (low && high)
    text += (k.lowestExcluded ? " above " : " from ") + FormatGeneral(k.lowest, 6) +
            (k.lowestExcluded ? " up to " : " to ") + FormatGeneral(k.highest, 6);
  else if (low)
    text += (k.lowestExcluded ? " above " : " of ") + FormatGeneral(k.lowest, 6) + (k.lowestExcluded ? "" : " or more");
  else if (high)
    text += " up to " + FormatGeneral(k.highest, 6);
  if (!k.unit.empty() && k.unit != "-" && k.unit != "date") text += " " + k.unit;
  return text;
}

bool Fits(const CheckedValue& k) {
  const double v = k.value;
  if (!std::isfinite(v)) return false;
  if (k.lowestExcluded ? !(v > k.lowest) : !(v >= k.lowest)) return false;
  if (!(v <= k.highest)) return false;
  return !k.wholeNumber || v == std::floor(v);
}

const CheckedValue* FindChecked(const ChainCase& c, const std::string& name) {
  for (const CheckedValue& k : c.checked)
    if (k.name == name) return &k;
  return nullptr;
}

// "Label of the item", by the value's name.
std::string Named(const ChainCase& c, const std::string& name, const std::string& fallback) {
  const CheckedValue* k = FindChecked(c, name);
  return k ? k->label + " of " + k->owner : fallback;
}

std::string DayText(DateSerial date) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  int y = 0, m = 0, d = 0;
  CivilFromDate(date, y, m, d);
  return std::to_string(d) + " " + kMonths[(m - 1) % 12] + " " + std::to_string(y);
}

}  // namespace

void CheckChainCase(const ChainCase& c) {
  const std::string cannot = "The model chain cannot start: ";
  // The crop's scenarios: at least one, each one the deployment has.
  std::string listed;
  for (const SwScenario& sc : c.scenarios) listed += (listed.empty() ? "" : ", ") + std::to_string(sc.number);
  const std::string crop = "the crop \"" + c.cropName + "\"";
  std::string known;  // "191, 373 and 217"
  for (std::size_t i = 0; i < kSwGrids.size(); ++i)
    known += (i == 0 ? "" : i + 1 == kSwGrids.size() ? " and " : ", ") + std::to_string(kSwGrids[i]);
  if (!c.scopeReason.empty())
    throw ChainError(cannot + crop + " names no surface-water scenario to run (its scenario scope \"" +
                     c.unreadableScope + "\" cannot be read: " + c.scopeReason +
                     "; it lists scenario numbers separated by commas or blanks); the deployment runs " + known + ".");
  if (c.scenarios.empty())
    throw ChainError(cannot + crop + " names no surface-water scenario to run (its scenario scope is empty); " +
                     "the deployment runs " + known + ".");
  for (const SwScenario& sc : c.scenarios)
    if (std::find(kSwGrids.begin(), kSwGrids.end(), sc.number) == kSwGrids.end())
      throw ChainError(cannot + "the surface-water scenarios of " + crop + " (" + listed + ") name " +
                       std::to_string(sc.number) + ", which the deployment does not know; it runs " + known + ".");

  for (const CheckedValue& k : c.checked) {
    const bool missing = k.value == kMissing;
    if (missing && !k.required) continue;
    if (!missing && Fits(k)) continue;
    throw ChainError(cannot + k.label + " of " + k.owner +
                     (missing ? " has no value" : " is " + FormatGeneral(k.value, 6)) + "; it takes " + RangeWords(k) +
                     ".");
  }

  // The season's applications, as the input files repeat them every year.
  if (!(c.N >= 1.0 && c.N <= 65535.0) || !(c.I >= 0.0) || c.startDate == kMissing) return;
  const int n = static_cast<int>(std::min(std::lround(c.N), static_cast<long>(kMaxApplications)));
  const long interval = std::lround(std::min(c.I, 65535.0));
  if (n > 1 && interval < 1)
    throw ChainError(cannot + Named(c, "I", "the interval between applications") + " is " + FormatGeneral(c.I, 6) +
                     " with " + Named(c, "N", "the number of applications") + " " + FormatGeneral(c.N, 6) +
                     "; applications on one day are one application: more than one takes an interval of 1 day or "
                     "more.");
  const std::vector<DateSerial> dates = MakeApplicationDates(n, static_cast<int>(interval), c.startDate);
  const std::string everyYear = "the chain repeats the season in every year " + std::to_string(kFirstYear) +
                                " to " + std::to_string(kFirstYear + kNumYears - 1);
  int firstYear = 0, m = 0, d = 0;
  if (!dates.empty()) CivilFromDate(dates.front(), firstYear, m, d);
  for (std::size_t i = 0; i < dates.size(); ++i) {
    int y = 0;
    CivilFromDate(dates[i], y, m, d);
    const std::string which = "application " + std::to_string(i + 1) + " of " + std::to_string(n);
    if (m == 2 && d == 29)
      throw ChainError(cannot + which + " falls on " + DayText(dates[i]) + " (" +
                       Named(c, "AP_STARTDATE", "the first application date") + ", " +
                       Named(c, "I", "the interval") + "); " + everyYear + ", and most of them have no 29 February.");
    if (y != firstYear)
      throw ChainError(cannot + which + " falls on " + DayText(dates[i]) + ", in the year after the first (" +
                       Named(c, "AP_STARTDATE", "the first application date") + ", " +
                       Named(c, "N", "the number of applications") + ", " + Named(c, "I", "the interval") + "); " +
                       everyYear + ", so its applications fall within one calendar year.");
  }
}

ChainPass RunModelChain(const ChainSettings& given, const ChainCase& c, bool runModels, ChainHost& chainHost,
                        ChainSlots& results) {
  ChainPass pass;
  SerialHost host(chainHost);
  try {
    // The programs run in folders of their own: every path is made absolute.
    ChainSettings settings = given;
    for (fs::path* p : {&settings.root, &settings.przmProgram, &settings.przmVado, &settings.dreska,
                        &settings.dreskaVado})
      *p = fs::absolute(*p).lexically_normal();
    if (!settings.keyFile.empty()) settings.keyFile = fs::absolute(settings.keyFile);
    // The deployment is this pass's until it ends; the decrypted weather
    // of a pass killed before its end goes first.
    const DeploymentLock lock(settings.root, settings.whenBusy);
    DeleteWeatherFiles(settings.MeteoFolder());
    CheckChainCase(c);
    const bool unchanged = InputsUnchanged(settings.InputLog(), c.cropName, c.inputs);
    if (!unchanged && !runModels) return pass;
    // Stored results carry the time of the run that made them.
    if (!runModels) pass.resultsTime = LoggedRunTime(settings.InputLog());
    pass.ranPrograms = runModels;
    host.Progress("Loop through Sw CROP records to get Cycle no, Scenario no and other info");

    // N and I below zero are missing, before any date is formed.
    if (!(c.N >= 0.0)) throw ChainError("The number of applications (N) is missing.");
    if (!(c.I >= 0.0)) throw ChainError("The interval between applications (I) is missing.");
    if (c.startDate == kMissing) throw ChainError("The date of the first application is missing.");
    int n = static_cast<int>(std::lround(c.N));
    // The cap is said by the pass that runs with it; stored results of such
    // a run carry it in `applications` and are read without a word.
    if (n > kMaxApplications) {
      if (runModels)
        host.Note("Maximum value for N (number of applications) in Aquatic protection goal is " +
                  std::to_string(kMaxApplications) + " because of use of PRZM model.\nN will be set to 8.");
      n = kMaxApplications;
    }
    const double drift = c.rate * 100.0 * c.driftDeposition;
    const std::vector<DateSerial> dates =
        MakeApplicationDates(n, static_cast<int>(std::lround(std::min(c.I, 65535.0))), c.startDate);

    // A scenario that the list names twice runs once, at its first place.
    std::vector<const SwScenario*> list;
    for (const SwScenario& sc : c.scenarios)
      if (std::none_of(list.begin(), list.end(), [&](const SwScenario* k) { return k->number == sc.number; }))
        list.push_back(&sc);
    std::vector<ScenarioRun> runs(list.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      ScenarioRun& r = runs[i];
      r.sc = list[i];
      r.f = FilesOfScenario(settings, *r.sc);
      r.pond = r.sc->number == kSwGrids[1] || r.sc->number == kSwGrids[2];
      r.handled = r.pond || r.sc->number == kSwGrids[0];
    }
    const std::string key = runModels ? ReadArchiveKey(settings.KeyFile()) : std::string();

    // From here on the programs change the summary files: the log of an
    // earlier pass no longer describes them until this pass has ended well.
    if (runModels) InvalidateInputLog(settings.InputLog());
    // Every scenario of the list is missing until it gives its values; one
    // that the crop does not have is not applicable.
    results.assign(kSwGrids.size(), {kNotApplicable, kNotApplicable});
    pass.applications = n;
    for (const ScenarioRun& r : runs)
      if (r.handled) results[SlotOf(r.sc->number)] = {kMissing, kMissing};

    ChainPassRunner runner(settings, c, host, dates, drift);
    // The weather files are gone at the end of the pass, whatever happened.
    struct WeatherCleanUp {
      fs::path folder;
      ~WeatherCleanUp() {
        if (!folder.empty()) DeleteWeatherFiles(folder);
      }
    } cleanUp{runModels ? settings.MeteoFolder() : fs::path()};
    if (runModels) {
      std::error_code ec;
      fs::create_directories(settings.MeteoFolder(), ec);
    }
    bool prepared = true;  // every scenario's files are in place
    for (ScenarioRun& r : runs) {
      host.Progress((runModels ? "Start PRZM part for \"" : "Read stored results for \"") + r.sc->przmName +
                    "\", scenario " + r.Number());
      if (!r.handled) continue;
      if (runModels) {
        prepared = runner.Prepare(r, key) && prepared;
        continue;
      }
      const fs::path& summary = r.pond ? r.f.dreskaSummary : r.f.przmSummary;
      host.Progress(Format(" - Read stored results from \"%s\"", summary.string()));
      if (r.pond) {
        ChainPassRunner::ReadDreskaSummary(r);
        r.fateWarnings = FateModelWarnings(r.f.dreskaFolder / (r.Number() + ".log"));
      } else
        ChainPassRunner::ReadPrzmSummary(r);
      host.Progress(" - Copy the PEC results to in-memory result record");
      host.Progress(" - Finished scenario " + r.Number());
    }
    if (runModels && prepared && !ChainPassRunner::Stopping()) {
      SideBySide(runs.size(), [&](std::size_t i) {
        if (runs[i].handled) runner.RunPrograms(runs[i]);
      });
    }
    // A pass stopped by a signal ends here, its weather removed and its
    // deployment released: the programs it started have ended as their own
    // stop does; no scenario has concentrations or messages, and no input
    // log is written.
    if (const int signo = mu::StopSignalNumber(); signo != 0) {
      pass.guardMessage = StoppedPassMessage(signo);
      return pass;
    }

    // The scenarios' messages and values in the order of the list.
    std::string faulty;  // the scenarios whose deployment has a fault
    for (const ScenarioRun& r : runs)
      if (runModels && r.handled && !r.prepared) faulty += (faulty.empty() ? "" : ", ") + r.Number();
    bool allGood = prepared;
    for (ScenarioRun& r : runs) {
      const std::string num = r.Number();
      if (!r.handled) {
        host.Error("function CalculateAquatic: Unhandled ScenarioNo " + num + "!");
        host.Error("Unhandled Scenario No " + num + " in function CalculateAquatic");
        continue;
      }
      for (const auto& [kind, text] : r.messages) (kind == Say::Warning ? host.Warning(text) : host.Error(text));
      results[SlotOf(r.sc->number)] = {r.v.aquatic, r.v.drinking};
      if (r.v.aquatic != kMissing && r.v.drinking != kMissing) {
        for (const std::string& w : r.fateWarnings) pass.warnings.push_back({r.sc->number, w});
        continue;
      }
      if (runModels && r.prepared && !prepared)
        pass.failures.push_back({r.sc->number, "Scenario " + num +
                                                   " was not run: the pass stopped before its programs started, at "
                                                   "the fault of scenario " + faulty + "."});
      else
        pass.failures.push_back({r.sc->number, r.Why()});
      if (runModels) allGood = false;
    }
    // The log, rewritten by a pass that read stored results too, keeps the
    // time of the run that made them.
    const auto made = std::chrono::floor<std::chrono::seconds>(runModels ? chainHost.Now() : pass.resultsTime);
    pass.resultsTime = made;
    if (allGood) {
      try {
        if (!ChainPassRunner::Stopping()) {
          WriteInputLog(settings.InputLog(), {chainHost.Today(), c.pesticideName, c.cropName, made}, c.inputs);
          pass.logWritten = true;
        }
      } catch (const std::exception& e) {
        pass.guardMessage =
            std::string(e.what()) +
            (runModels ? " The pass's results stand, but the input log does not record them: a later calculation "
                         "without model runs cannot take them."
                       : " The stored results were read, but the input log that records them could not be "
                         "rewritten.");
      }
      // A stop that comes while the log is written ends the pass as one
      // that comes earlier does: no results, and no log of this pass's
      // programs (a pass that read stored results leaves the log that
      // records them).
      if (const int signo = mu::StopSignalNumber(); signo != 0) {
        if (runModels) RemoveFile(settings.InputLog());
        pass.logWritten = false;
        pass.guardMessage = StoppedPassMessage(signo);
        pass.resultsTime = {};
        pass.warnings.clear();
        for (const ScenarioRun& r : runs)
          if (r.handled) results[SlotOf(r.sc->number)] = {kMissing, kMissing};
      }
    }
  } catch (const std::exception& e) {
    pass.guardMessage = e.what();
  }
  return pass;
}

}  // namespace wb::chain
