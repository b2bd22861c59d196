#pragma once
// A small INI file: sections of "key=value" lines, read whole, changed and
// written back with every other line kept.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::chain {

class IniFile {
 public:
  // Reads the file; a missing file gives an empty one.
  explicit IniFile(std::filesystem::path file);
  bool Existed() const { return existed_; }
  // Keys and section names compare without regard to case.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  void Write(std::string_view section, std::string_view key, std::string_view value);
  // Writes the file (through a new file renamed over the old one).
  void Save() const;

 private:
  struct Line {
    std::string text;     // the line as it stands
    std::string section;  // the section the line is in
    std::string key;      // empty for lines that are not "key=value"
  };
  std::filesystem::path file_;
  bool existed_ = false;
  std::vector<Line> lines_;
};

}  // namespace wb::chain
