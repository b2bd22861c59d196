/*
 * Keeps every line of an INI file in order, each with the section it sits in and, for a key=value
 * line, its trimmed key. Write can then change or insert a single line, and Save writes all the
 * other lines back as they were. Read and Write compare section and key names without regard to
 * case and use the first matching line. Lines before the first header belong to the section with
 * an empty name. Comment lines starting with ";" or "#", and lines without "=", have an empty key
 * and never match.
 */
#include "workbench/chain/ini_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "workbench/chain/chain_text.h"

namespace wb::chain {

namespace {

std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_);
  if (!in) return;
  existed_ = true;
  std::string section;
  std::string text;
  while (std::getline(in, text)) {
    // The carriage return of a CRLF line is dropped, so Save writes the file back with line feeds
    // only.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    Line line{text, section, {}};
    const std::string t = Trim(text);
    // A header line records its own section, so Write finds the section even when no key follows
    // it.
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      section = Trim(std::string_view(t).substr(1, t.size() - 2));
      line.section = section;
    } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
      const std::size_t eq = t.find('=');
      if (eq != std::string::npos) line.key = Trim(std::string_view(t).substr(0, eq));
    }
    lines_.push_back(std::move(line));
  }
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  for (const Line& l : lines_)
    if (!l.key.empty() && SameText(l.section, section) && SameText(l.key, key))
      return Trim(std::string_view(l.text).substr(l.text.find('=') + 1));
  return std::nullopt;
}

// The first line with the key is rewritten as key=value, with the case of the key given here. A
// new key goes after the last non-blank line of its section, so the blank line before the next
// section stays in place. A section that is missing is appended at the end, after one blank line
// unless the file already ends with one.
void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  const std::string text = std::string(key) + "=" + std::string(value);
  std::size_t lastInSection = lines_.size();
  bool sectionFound = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!SameText(lines_[i].section, section)) continue;
    if (!lines_[i].key.empty() && SameText(lines_[i].key, key)) {
      lines_[i].text = text;
      return;
    }
    sectionFound = true;
    if (!Trim(lines_[i].text).empty()) lastInSection = i;
  }
  if (!sectionFound) {
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back({"", lines_.back().section, {}});
    lines_.push_back({std::string("[").append(section).append("]"), std::string(section), {}});
    lastInSection = lines_.size() - 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastInSection + 1),
                Line{text, std::string(section), std::string(key)});
}

void IniFile::Save() const {
  std::string text;
  for (const Line& l : lines_) text += l.text + "\n";
  WriteTextFile(file_, text);
}

}  // namespace wb::chain
