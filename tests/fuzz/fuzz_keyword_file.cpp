// Fuzz target of the keyword input file reader: any text as an input file,
// searched and read the way the programs do. The reader may only answer with
// a value or a ModelError; it must never crash, hang or read out of bounds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "lib/error.h"
#include "lib/keyword_file.h"

namespace {

template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const mu::ModelError&) {
  }
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const mu::Profile profile = (data[0] & 1) ? mu::Profile::FateModel() : mu::Profile::PrzmVado();
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  mu::KeywordFile kf("fuzz.inp", text, profile);
  std::ostringstream log;
  kf.SetLog(&log);

  // Names: a few fixed ones and word 2 of the first line that has one.
  std::vector<std::string> names = {"DepWat", "OptFlow", "Loadings", "end_table", "*"};
  for (std::size_t i = 0; i < kf.LineCount() && names.size() < 6; ++i) {
    Guarded([&] {
      auto words = kf.GetWords(kf.Line(i));
      if (words.size() >= 2) names.push_back(words[1]);
    });
  }

  for (const std::string& name : names) {
    for (int column : {1, 2, 3}) {
      Guarded([&] {
        auto rec = kf.FindRecord(name, column);
        if (!rec) return;
        Check(rec->Word(static_cast<std::size_t>(column)) == name);
        Check(rec->LineNumber >= 1 && rec->LineNumber <= kf.LineCount());
        auto rows = rec->After;
        int count = kf.CountRecord(rows, name);
        Check(count >= 0 && static_cast<std::size_t>(count) < kf.LineCount());
        auto again = rec->After;
        while (const std::string* line = again.ReadLine()) {
          if (auto values = mu::ReadReals(*line, 3)) {
            for (double v : *values) Check(std::isfinite(v));
          }
        }
      });
    }
    Guarded([&] { Check(std::isfinite(kf.RdFloat(name, {}, 0.0, 1e6))); });
    Guarded([&] { Check(std::isfinite(kf.RdFloat(name, "(m)"))); });
    Guarded([&] {
      int option = kf.RdOption(name, "Steady Dynamic Yes No", false);
      Check(option == -99 || (option >= 1 && option <= 4));
    });
    Guarded([&] { kf.RdString(name); });
  }
  Guarded([&] {
    if (auto v = mu::ParseReal(text.substr(0, 40))) Check(std::isfinite(*v));
  });
  return 0;
}
