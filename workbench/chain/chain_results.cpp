/*
 * Reads what the model chain's programs leave behind and keeps a log of the inputs of a run: two
 * concentrations from fixed lines of the postprocessor's summary, the fate model's warnings
 * grouped by their first line, and an ini log of crop, pesticide, run time and input values.
 * InputsUnchanged and LoggedRunTime read back what WriteInputLog wrote.
 */
#include "workbench/chain/chain_results.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "workbench/chain/chain_text.h"
#include "workbench/chain/ini_file.h"

namespace wb::chain {

namespace {

std::string TrimControls(std::string_view s) {
  // Every byte up to the blank counts, tabs and carriage returns included; bytes of 0x80 and above
  // are kept because the test is unsigned.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The number of a summary line: every "(mg.m-3)", in any letter case, removed.
double ValueOfLine(const std::filesystem::path& file, int number) {
  std::string line = GetLineFromTextFile(file, number);
  const std::string unit = "(mg.m-3)";
  // A lower-case copy finds the unit in any letter case; erasing at the same place in both strings
  // keeps them aligned.
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  for (std::size_t at; (at = lower.find(unit)) != std::string::npos;) {
    line.erase(at, unit.size());
    lower.erase(at, unit.size());
  }
  double value = 0.0;
  const std::string text = TrimControls(line);
  // Infinity and NaN are refused along with text that ParseNumber cannot read.
  if (!ParseNumber(text, value) || !std::isfinite(value))
    throw ChainError("Line " + std::to_string(number) + " of \"" + file.string() +
                     "\" holds no number before its unit (mg.m-3).");
  if (value < 0.0)
    throw ChainError("Line " + std::to_string(number) + " of \"" + file.string() + "\" holds the concentration " +
                     text + ", below 0: the postprocessor's result is not a concentration.");
  return value;
}

// The log's run time: yyyy-mm-ddThh:mm:ssZ, in UTC.
std::string RunTimeText(std::chrono::sys_seconds t) {
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{day};
  // hh_mm_ss splits the time after midnight; the text is the 20 characters that ParseRunTime
  // requires.
  const std::chrono::hh_mm_ss hms{t - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

bool ParseRunTime(const std::string& text, std::chrono::sys_seconds& t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char end = 0;
  // The trailing %c must read Z, which also rejects a text with fewer fields; the size check
  // refuses any length other than 20.
  if (text.size() != 20 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &end) != 7 || end != 'Z')
    return false;
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                        std::chrono::day(static_cast<unsigned>(d))};
  if (!ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
  t = std::chrono::sys_days(ymd) + std::chrono::hours(h) + std::chrono::minutes(mi) + std::chrono::seconds(s);
  return true;
}

}  // namespace

std::string GetLineFromTextFile(const std::filesystem::path& file, int number) {
  std::ifstream in(file);
  if (!in) throw ChainError("Function GetLineFromTexFile: File " + file.string() + " does not exist!");
  std::string line;
  // Lines count from 1; a number of 0 or less, or one beyond the last line, ends in the error
  // below.
  for (int i = 1; std::getline(in, line); ++i)
    if (i == number) return TrimControls(line);
  throw ChainError("Function GetLineFromTexFile: Line " + std::to_string(number) + " not present in file " +
                   file.string() + "!");
}

bool ReadPostResults(const std::filesystem::path& file, ScenarioValues& values, std::string* why) {
  try {
    values.drinking = ValueOfLine(file, 6);
    values.aquatic = ValueOfLine(file, 11);
    return true;
  } catch (const ChainError& e) {
    // Both values are reset, so the first line's value does not survive when the second line
    // fails; why receives the message only when it is given.
    values = ScenarioValues{};
    if (why) *why = e.what();
    return false;
  }
}

std::vector<std::string> FateModelWarnings(const std::filesystem::path& log) {
  constexpr std::string_view kOpening = "###### Warning ######";
  // A log that cannot be opened reads as empty and gives no warnings.
  std::ifstream in(log);
  struct Kind {
    std::string first;  // the first line of the warning
    std::string text;   // the first warning of the kind
    int count = 0;
  };
  std::vector<Kind> kinds;
  std::string line;
  bool inBox = false;
  std::string first, text;
  while (std::getline(in, line)) {
    const std::string t = TrimControls(line);
    // Outside a box only a line that starts with the opening marker matters; every other line is
    // skipped.
    if (!inBox) {
      if (t.rfind(kOpening, 0) == 0) {
        inBox = true;
        first.clear();
        text.clear();
      }
      continue;
    }
    // A line of nothing but # closes the box; the warning is counted under its first line, so
    // repeats add to the first one's count.
    if (!t.empty() && t.find_first_not_of('#') == std::string::npos) {
      inBox = false;
      if (first.empty()) continue;  // a box without text warns of nothing
      auto k = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& x) { return x.first == first; });
      if (k == kinds.end()) kinds.push_back({first, text, 1});
      else ++k->count;
      continue;
    }
    if (t.empty()) continue;
    // One blank between words: the log pads its numbers.
    std::string words;
    for (char c : t)
      if (!(c == ' ' && !words.empty() && words.back() == ' ')) words += c;
    if (first.empty()) first = words;
    text += (text.empty() ? "" : " ") + words;
  }
  std::vector<std::string> warnings;
  // Kinds come out in the order they first appear; a repeated kind names the log and its count.
  for (const Kind& k : kinds)
    warnings.push_back(k.count == 1 ? k.text
                                    : k.text + " (the first of " + std::to_string(k.count) +
                                          " warnings of this kind in \"" + log.string() + "\")");
  return warnings;
}

void InvalidateInputLog(const std::filesystem::path& file) {
  std::error_code ec, exists;
  // Removing a file that does not exist is no error; the call throws only if the file still exists
  // or its existence cannot be checked, and the message gives the removal's error first.
  std::filesystem::remove(file, ec);
  if (std::filesystem::exists(file, exists) || exists)
    throw ChainError("The input log \"" + file.string() + "\" cannot be removed before the programs run (" +
                     (ec ? ec : exists).message() + "); no program was started.");
}

bool IsEffectVariable(std::string_view name) {
  for (std::string_view part : {"EC50", "LEC50", "NOEC", "HERBICIDE"})
    if (name.find(part) != std::string_view::npos) return true;
  return false;
}

void WriteInputLog(const std::filesystem::path& file, const InputLogMeta& meta,
                   const std::vector<LoggedInput>& inputs) {
  IniFile ini(file);
  ini.Write("Meta", "RunDate", meta.runDate);
  ini.Write("Meta", "Pesticide", meta.pesticide);
  ini.Write("Meta", "Crop", meta.crop);
  // A default run time of zero is left out, so LoggedRunTime falls back to the file's write time.
  if (meta.runTime != std::chrono::sys_seconds{}) ini.Write("Meta", "RunTime", RunTimeText(meta.runTime));
  for (const LoggedInput& in : inputs) ini.Write("InputValues", in.name, FormatLogValue(in.value));
  ini.Save();
}

bool InputsUnchanged(const std::filesystem::path& file, std::string_view crop,
                     const std::vector<LoggedInput>& inputs) {
  IniFile ini(file);
  if (!ini.Existed()) return false;
  const std::string logged = ini.Read("Meta", "Crop").value_or("");
  // The crop must match in length and letter by letter, ignoring case.
  if (logged.size() != crop.size() ||
      !std::equal(logged.begin(), logged.end(), crop.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      }))
    return false;
  for (const LoggedInput& in : inputs) {
    double value = kMissing;
    // A name absent from the log or unreadable there becomes the missing value. The test below is
    // relative, 1e-12 of the larger magnitude: two zeros match and NaN on either side does not.
    // Names in the log but not in inputs are not checked.
    if (auto text = ini.Read("InputValues", in.name)) {
      if (!ParseNumber(*text, value)) value = kMissing;
    }
    // The log keeps 15 significant digits: values equal in those are the
    // same input, however small or large the number.
    if (!(std::fabs(value - in.value) <= 1e-12 * std::max(std::fabs(value), std::fabs(in.value))))
      return false;
  }
  return true;
}

std::chrono::system_clock::time_point LoggedRunTime(const std::filesystem::path& file) {
  IniFile ini(file);
  if (!ini.Existed()) return {};
  std::chrono::sys_seconds t{};
  if (const auto text = ini.Read("Meta", "RunTime"); text && ParseRunTime(*text, t)) return t;
  std::error_code ec;
  // Without a readable RunTime key, the file's last write time is used, converted from the file
  // clock to the system clock.
  const auto written = std::filesystem::last_write_time(file, ec);
  if (ec) return {};
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(written));
}

}  // namespace wb::chain
