#include "fate/output/scratch_files.h"

#include <fstream>

#include "lib/error.h"

namespace fate {

std::string CompoundScratchName(std::string_view stem, int cmp, bool underscore) {
  std::string name(stem);
  if (!underscore) {
    name += std::to_string(cmp);
  } else if (cmp < 10) {
    name += "_" + std::to_string(cmp);
  } else {
    name += std::to_string(cmp) + "_";
  }
  return name + ".tmp";
}

void CheckScratchCompounds(int numCompounds) {
  if (numCompounds > kMaxScratchCompounds)
    mu::Fail("CheckScratchCompounds",
             "The run has " + std::to_string(numCompounds) + " compounds in table compounds",
             "The exposure and summary files number at most " +
                 std::to_string(kMaxScratchCompounds) + " compounds");
}

std::string_view TrimRightBlanks(std::string_view text) {
  const auto end = text.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

void CopyTrimmedLines(const std::filesystem::path& file, std::ostream& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view v(line);
    if (v.size() > 250) v = v.substr(0, 250);
    out << TrimRightBlanks(v) << '\n';
  }
}

}  // namespace fate
