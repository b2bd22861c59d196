#include "tools/przm_standin/runoff_model.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "lib/date_key.h"
#include "lib/keyword_file.h"
#include "lib/stop_signal.h"

namespace standin {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot open \"" + file.string() + "\"");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

std::string LastWord(const std::string& line) {
  std::istringstream s(line);
  std::string w, last;
  while (s >> w) last = w;
  return last;
}

std::string Fail(const fs::path& file, std::size_t line, const std::string& what) {
  return "\"" + file.string() + "\" line " + std::to_string(line) + ": " + what;
}

double Number(const fs::path& file, std::size_t line, const std::string& text, const std::string& what) {
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    if (used == text.size() && std::isfinite(v)) return v;
  } catch (const std::exception&) {
  }
  throw std::runtime_error(Fail(file, line, "expected " + what + ", found \"" + text + "\""));
}

// Index of the first line holding `key`; throws when there is none.
std::size_t Find(const fs::path& file, const std::vector<std::string>& lines, const std::string& key) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(key) != std::string::npos) return i;
  throw std::runtime_error("\"" + file.string() + "\" has no line with \"" + key + "\"");
}

double Record(const fs::path& file, const std::vector<std::string>& lines, const std::string& key,
              double min, double max) {
  const std::size_t i = Find(file, lines, key);
  const double v = Number(file, i + 1, LastWord(lines[i]), key);
  if (v < min || v > max)
    throw std::runtime_error(Fail(file, i + 1, key + " must lie between " + std::to_string(min) + " and " +
                                                   std::to_string(max)));
  return v;
}

// Columns first+1 ... first+width of a line (fewer when the line is
// shorter; missing columns read as blanks).
std::string_view Columns(const std::string& line, std::size_t first, std::size_t width) {
  return first < line.size() ? std::string_view(line).substr(first, width) : std::string_view();
}

}  // namespace

RunFile ReadRunFile(const fs::path& file) {
  const auto lines = ReadLines(file);
  RunFile run;
  run.weather = LastWord(lines[Find(file, lines, "METEOROLOGY")]);
  run.timeSeries = LastWord(lines[Find(file, lines, "TIME SERIES")]);
  return run;
}

FieldInputs ReadInputFile(const fs::path& file) {
  const auto lines = ReadLines(file);
  FieldInputs f;
  auto rest = [&](const std::string& key) {
    const std::string& l = lines[Find(file, lines, key)];
    std::string r = l.substr(l.rfind(key) + key.size());
    return TrimRight(r.substr(std::min(r.size(), r.find_first_not_of(' '))));
  };
  f.crop = rest("Crop:");
  f.soil = rest("Soil Series:");
  f.curveNumber = Record(file, lines, "CURVE NUMBER", 30.0, 100.0);
  f.bulkDensity = Record(file, lines, "BULK DENSITY", 0.1, 3.0);
  f.waterContent = Record(file, lines, "WATER CONTENT", 0.01, 1.0);
  f.mixingDepth = Record(file, lines, "MIXING DEPTH", 0.001, 1.0);
  f.runoffExtraction = Record(file, lines, "RUNOFF EXTRACTION", 0.0, 1.0);
  f.erosionFactor = Record(file, lines, "EROSION FACTOR", 0.0, 1e6);
  f.degradationRate = Record(file, lines, "DEGRADATION RATE", 0.0, 100.0);
  const std::size_t h = Find(file, lines, "HORIZON");
  f.kd = Number(file, h + 1, LastWord(lines[h]), "the sorption coefficient (L/kg) as the last word");
  if (f.kd < 0.0) throw std::runtime_error(Fail(file, h + 1, "the sorption coefficient must not be negative"));

  const std::size_t c = Find(file, lines, "Chemical Input Data:");
  if (c + 2 >= lines.size()) throw std::runtime_error(Fail(file, c + 1, "the substance line is missing"));
  f.substance = TrimRight(lines[c + 2]);
  // Application records (day in columns 1-4, month 5-6, year in the
  // century 7-8, kg/ha in 19-24 as an F6.4 field) up to the first line
  // whose date fields are no numbers; a record whose rate cannot be read is
  // an error, never an application left out.
  for (std::size_t i = c + 3; i < lines.size(); ++i) {
    Application a;
    int yy = 0;
    if (!mu::ReadIntField(Columns(lines[i], 0, 4), a.day) || !mu::ReadIntField(Columns(lines[i], 4, 2), a.month) ||
        !mu::ReadIntField(Columns(lines[i], 6, 2), yy))
      break;
    const std::optional<double> rate = mu::ReadImpliedDecimalField(Columns(lines[i], 18, 6), 4);
    if (!rate)
      throw std::runtime_error(Fail(file, i + 1, "expected the application rate (kg/ha) in columns 19-24, found \"" +
                                                     std::string(Columns(lines[i], 18, 6)) + "\""));
    a.rate = *rate;
    a.year = 1900 + yy;
    if (a.rate < 0.0) throw std::runtime_error(Fail(file, i + 1, "a negative application rate"));
    f.applications.push_back(a);
  }
  return f;
}

std::vector<WeatherDay> ReadWeather(const fs::path& file) {
  // The daily weather records of the system: station, year, month, day,
  // radiation, air temperature, humidity, cloud cover, wind, air pressure,
  // precipitation (mm) and evaporation; lines beginning with "*" are comments.
  const auto lines = ReadLines(file);
  std::vector<WeatherDay> days;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::istringstream s(lines[i]);
    std::vector<std::string> w;
    for (std::string word; s >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '*') continue;
    WeatherDay d;
    bool ok = w.size() >= 11;
    try {
      if (ok) {
        d.year = std::stoi(w[1]);
        d.month = std::stoi(w[2]);
        d.day = std::stoi(w[3]);
        d.precipitation = Number(file, i + 1, w[10], "the precipitation (mm)");
      }
    } catch (const std::logic_error&) {
      ok = false;
    }
    if (!ok || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.precipitation < 0.0)
      throw std::runtime_error(
          Fail(file, i + 1, "expected station, year, month, day, six weather values and the precipitation (mm)"));
    days.push_back(d);
  }
  if (days.empty()) throw std::runtime_error("\"" + file.string() + "\" holds no weather day");
  return days;
}

std::vector<DayResult> Simulate(const FieldInputs& f, const std::vector<WeatherDay>& weather) {
  // Curve number: potential retention S and initial abstraction 0.2 S (mm).
  const double s = 25400.0 / f.curveNumber - 254.0;
  const double ia = 0.2 * s;
  // Water-solid partition in the mixing layer: the dissolved fraction of the
  // residue is theta / (theta + rho Kd).
  const double capacity = f.waterContent + f.bulkDensity * f.kd;
  const double depth = f.mixingDepth;
  double residue = 0.0;  // mg/m2
  std::vector<DayResult> out;
  out.reserve(weather.size());
  for (const WeatherDay& w : weather) {
    DayResult r;
    r.date = w;
    for (const Application& a : f.applications)
      if (a.year == w.year && a.month == w.month && a.day == w.day) r.applied += a.rate * 100.0;  // kg/ha to mg/m2
    residue += r.applied;
    const double p = w.precipitation;
    r.runoff = p > ia ? (p - ia) * (p - ia) / (p - ia + s) : 0.0;
    r.infiltration = p - r.runoff;
    r.erodedSoil = r.runoff > 0.0 ? f.erosionFactor * std::pow(r.runoff, 1.2) : 0.0;  // kg/ha
    // Dissolved concentration (mg/L) and sorbed content (mg/kg) of the layer.
    // Runoff water flows over the field and mixes with the pore water of its
    // top few millimetres only: it takes up the share `runoffExtraction` of
    // the concentration of the whole mixing layer.
    const double cw = residue / (depth * 1000.0) / capacity;
    r.runoffFlux = r.runoff * f.runoffExtraction * cw;     // mm = L/m2
    r.erosionFlux = r.erodedSoil / 10000.0 * f.kd * cw;    // kg/m2 * mg/kg
    const double loss = r.runoffFlux + r.erosionFlux;
    if (loss > residue && loss > 0.0) {
      r.runoffFlux *= residue / loss;
      r.erosionFlux *= residue / loss;
    }
    residue -= r.runoffFlux + r.erosionFlux;
    const double left = residue * std::exp(-f.degradationRate);
    r.degraded = residue - left;
    residue = left;
    r.residue = residue;
    out.push_back(r);
  }
  return out;
}

// The file takes its name only once complete: every write, the last flush
// and the close are checked, and a failure removes the partial file and
// names the reason ("the disk is full").
void WriteTimeSeries(const fs::path& file, const FieldInputs& f, const std::vector<DayResult>& days) {
  fs::path tmp = file;
  tmp += ".part";
  std::FILE* out = std::fopen(tmp.c_str(), "w");
  if (!out) throw std::runtime_error("cannot write \"" + file.string() + "\": " + std::strerror(errno));
  auto fail = [&](int err) {
    std::error_code ec;
    fs::remove(tmp, ec);
    throw std::runtime_error("cannot write \"" + file.string() + "\": " +
                             (err == ENOSPC ? std::string("the disk is full") : std::strerror(err)));
  };
  errno = 0;
  bool ok = std::fprintf(out, "*** Daily time series of the runoff stand-in\n") >= 0 &&
            std::fprintf(out, "*** Crop: %s; soil: %s; substance: %s\n", f.crop.c_str(),
                         f.soil.c_str(), f.substance.c_str()) >= 0 &&
            std::fprintf(out,
                         "*** runoff(mm) eroded-soil(kg) precipitation(mm) infiltration(mm) "
                         "runoff-flux(mg/m2) erosion-flux(mg/m2)\n") >= 0;
  long n = 0;
  for (std::size_t i = 0; ok && i < days.size() && mu::StopSignalNumber() == 0; ++i) {
    const DayResult& r = days[i];
    ok = std::fprintf(out, "ZTS %6ld %4d %2d %2d %12.5E %12.5E %12.5E %12.5E %12.5E %12.5E 0\n", ++n,
                      r.date.year, r.date.month, r.date.day, r.runoff, r.erodedSoil,
                      r.date.precipitation, r.infiltration, r.runoffFlux, r.erosionFlux) >= 0;
  }
  if (ok) ok = std::fflush(out) == 0;
  const int err = ok ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(out) != 0 && ok) fail(errno != 0 ? errno : EIO);
  if (!ok) fail(err);
  std::error_code ec;
  if (mu::StopSignalNumber() != 0) {
    // Stopped from outside: the part written goes, and no series takes the name.
    fs::remove(tmp, ec);
    mu::ThrowIfStopped();
  }
  fs::rename(tmp, file, ec);
  if (ec) fail(ec.value());
}

}  // namespace standin
