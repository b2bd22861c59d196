#include "fate/loadings/event_table.h"

#include <cmath>

#include "fate/core/calendar.h"
#include "fate/core/input_dates.h"
#include "fate/watersystem/hydrology_state.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"

namespace fate {

namespace {

constexpr const char* kRoutine = "GetEvtTable";
constexpr const char* kEvtHeader =
    "* Appl.No  Date/Hour              Mass (g ai.ha-1)    Areic mean deposition (mg.m-2)";
constexpr const char* kFormatMessage =
    "Spray  drift loading chosen - format must be: Date Loading Dosage Startdis Enddis";
constexpr const char* kFormatMessageMacro =
    "Spray  drift loading chosen - format must be: Date Loading Dosage Start distance End distance";
// Events within this time of a loop time count as at that time (d).
constexpr double kEventTolerance = 1e-4;
// The largest loading of the water surface (mg.m-2): 100 kg.ha-1, all of it
// on the water.
constexpr double kMaxLoading = 1.0e4;
// The largest application mass of a coupling-file header (g.ha-1).
constexpr double kMaxAppMass = 99999.0;  // the widest the event listing shows

// One table of the input file, read row by row from its table line on; the
// reader never passes the table's "end_table" line.
class InputTable {
 public:
  InputTable(mu::KeywordFile& in, const char* name) : in_(in), name_(name) {
    const mu::KeywordFile::Record rec = in.GetRecord(name, 2);
    line_ = rec.LineNumber;
    mu::KeywordFile::Cursor count = rec.After;
    rows_ = in.CountRecord(count, name);
    cur_ = rec.After;
  }
  int NumRows() const { return rows_; }
  // Row i (1-based, in order) and its words.
  const std::vector<std::string>& Next(int i) {
    const std::string* line = i <= rows_ ? cur_.ReadLine() : nullptr;
    if (line == nullptr) {
      mu::FailInFile(in_.FileName().string(), kRoutine,
                     "Fatal while reading table " + std::string(name_), "Last row read is " + I2(i - 1),
                     "Table " + std::string(name_) + " (" + in_.Where(line_) + ") has " +
                         std::to_string(rows_) + " rows");
    }
    row_line_ = cur_.LineNumber();
    words_ = in_.GetWords(*line);
    return words_;
  }
  std::string Where() const { return in_.Where(row_line_); }

 private:
  mu::KeywordFile& in_;
  const char* name_;
  std::size_t line_ = 0;
  std::size_t row_line_ = 0;
  int rows_ = 0;
  mu::KeywordFile::Cursor cur_;
  std::vector<std::string> words_;
};

std::string Date11(double t) { return std::string(DayToDateStr(t).Date()); }

// RdDate of a date word read at `where` ("Line n of file f" or "File f, line
// n"): a word that is not a date ends the run with the date reader's
// message, its last line telling where the word was read.
double DateAt(std::string_view word, std::string_view record, const std::string& fileName,
              const std::string& where, std::string_view shown = {}) {
  if (shown.empty()) shown = word;
  try {
    return RdDate(word, record);
  } catch (const mu::ModelError& e) {
    mu::ErrorRecord r = e.Record();
    r.FileName = fileName;
    const std::string place = where + ": \"" + std::string(Trim(shown)) +
                              "\" is not a date of the form dd-mmm-yyyy or dd-mmm-yyyy-hh:mm";
    if (r.Message2.empty()) {
      r.Message2 = place;
    } else {
      // The format message continues on its third line; that line gives way
      // to the place.
      const std::string_view cont = ", and";
      if (r.Message2.size() > cont.size() &&
          r.Message2.compare(r.Message2.size() - cont.size(), cont.size(), cont) == 0)
        r.Message2.resize(r.Message2.size() - cont.size());
      r.Message3 = place;
    }
    throw mu::ModelError(std::move(r));
  }
}

// A whole number of applications from a count item.
int CountOf(std::optional<double> v) {
  if (!v || *v != std::floor(*v) || *v < 0 || *v > 1e6) return -1;
  return static_cast<int>(*v);
}

// The header line that must hold the count of applications is missing or
// holds no count.
[[noreturn]] void FailCount(const CouplingFile& f, const std::string& expected) {
  mu::FailInFile(f.Name(), kRoutine,
                 "Cannot find the number of applications in " + f.Name() + " file",
                 f.At() + ": expected " + expected);
}

// The number of applications: item `item` (0-based) of the first header line
// that isCountLine accepts. `line` names that line and `count` the line with
// its count, for the errors.
template <class IsCountLine>
int ReadCount(CouplingFile& header, IsCountLine isCountLine, std::size_t item,
              const std::string& line, const std::string& count) {
  bool found = false;
  while (header.ReadLine() && IsHeaderLine(header.Line())) {
    if (isCountLine(header.Line())) {
      found = true;
      break;
    }
  }
  if (!found) FailCount(header, line);
  std::array<std::string_view, 4> items;
  const std::size_t n = SplitItems(header.Line(), items);
  const int num = n > item ? CountOf(ParseNumber(items[item])) : -1;
  if (num < 0) FailCount(header, count);
  return num;
}

}  // namespace

void EventTable::GetEvtTable(LoadingsContext& ctx,
                             const std::function<void(CouplingFile&)>& openHeader) {
  mu::KeywordFile& in = *ctx.Input;
  const int optLoa = ctx.OptLoa();

  // 1. evtfil.tmp, afresh.
  evt_path_ = ctx.ScratchFile ? ctx.ScratchFile("evtfil.tmp") : ctx.WorkDir / "evtfil.tmp";
  mu::DeleteFile(evt_path_);
  evt_fil_.OpenNew(evt_path_);
  evt_fil_.WriteLine(kEvtHeader);

  // 2. The coupling file whose header lists the applications.
  CouplingFile header;
  const bool fromHeader = optLoa == OptLoaGRULF || optLoa == OptLoaMACRO || optLoa == OptLoaPRZM;
  if (fromHeader) {
    openHeader(header);
    header.Rewind();
  }

  // 3. The listing in the log.
  ctx.LogLine(std::string(80, '-'));
  ctx.LogLine("Event table :");

  // 4. The number of applications.
  NumApp = 0;
  if (optLoa == OptLoaGRULF) {
    NumApp = ReadCount(
        header, [](const std::string& l) { return l.compare(0, 9, "*  NumApp") == 0; }, 2,
        "a header line beginning \"*  NumApp\"", "\"*  NumApp\" and the number of applications");
    // The line after the count line is not read.
    header.ReadLine();
  } else if (optLoa == OptLoaMACRO || optLoa == OptLoaPRZM) {
    NumApp = ReadCount(
        header, [](const std::string& l) { return l[0] == '#'; }, 1,
        "a header line \"#\" with the number of applications",
        "\"#\" and the number of applications");
  } else if (optLoa == OptLoaDriftOnly) {
    InputTable loadings(in, "Loadings");
    NumApp = loadings.NumRows();
  }

  // 5. The profile dates; the table of the loadings must be there.
  InputTable profiles(in, "HorizontalProfiles");
  NumHor = profiles.NumRows();
  Rows.assign(static_cast<std::size_t>(NumApp + NumHor), EvtRow{});
  InputTable loadings(in, "Loadings");
  if (fromHeader && NumApp > loadings.NumRows()) {
    mu::FailInFile(header.Name(), kRoutine,
                   "Number of applications in drq and lateral entry file must be equal",
                   "The header of " + header.Name() + " lists " + std::to_string(NumApp) +
                       " applications",
                   "Table Loadings of the input file has " + std::to_string(loadings.NumRows()) +
                       " rows");
  }

  const double timStart = ctx.TimStart();
  const double timEnd = ctx.TimEnd();
  const mu::Format logFormat("(a11,6(1x,es15.4))");
  const mu::Format evtDrift("(1x,i4,3x,a17,10x,a10,10x,f10.4)");
  const mu::Format evtMass("(1x,i4,3x,a17,10x,f10.4,10x,f10.4)");
  bool firstHeaderRow = true;

  auto periodCheck = [&](int i, double x, const std::string& where) {
    if (x < timStart - kEventTolerance || x > timEnd + kEventTolerance) {
      mu::FailInFile(in.FileName().string(), kRoutine, "Date of loading is not in simulation period",
                     "Last row read is " + I2(i),
                     where + ": " + DayToDateStr(x).Str() + " is " +
                         (x < timStart ? "before the start of the simulation, " + DayToDateStr(timStart).Str()
                                       : "after the end of the simulation, " + DayToDateStr(timEnd).Str()));
    }
  };
  auto orderCheck = [&](int i, double x, const char* fileKind) {
    if (i > 1 && x <= Rows[static_cast<std::size_t>(i - 2)].Tim) {
      mu::FailInFile(header.Name(), kRoutine, "Loading dates must be sequential",
                     "Last row read is " + I2(i) + " (in header of *." + fileKind + " file)",
                     header.At() + ": " + DayToDateStr(x).Str() + " is not after the application before it");
    }
  };
  // The next application line of the header: at least `want` items.
  std::array<std::string_view, 8> items;
  auto appLine = [&](int i, std::size_t want, const char* form) {
    if (firstHeaderRow && optLoa != OptLoaGRULF) {
      // Skip to the first application line (it begins with "#").
      bool found = false;
      while (header.ReadLine() && IsHeaderLine(header.Line())) {
        if (header.Line()[0] == '#') {
          found = true;
          break;
        }
      }
      // The next read returns the application line (or, when the header
      // ends first, the line that fails the check below).
      (void)found;
      header.BackSpace();
    }
    firstHeaderRow = false;
    const bool read = header.ReadLine();
    const std::size_t n = read ? SplitItems(header.Line(), items) : 0;
    bool ok = read && IsHeaderLine(header.Line()) && n >= want && ParseNumber(items[1]).has_value() &&
              ParseNumber(items[3]).has_value() && (want < 5 || ParseNumber(items[4]).has_value());
    if (!ok) {
      mu::FailInFile(header.Name(), kRoutine,
                     "Fatal while reading application " + I2(i) + " in the header of " + header.Name(),
                     "Number of applications in drq and lateral entry file must be equal",
                     header.At() + ": expected " + form);
    }
  };
  // Columns 1 to 3 from words 3 to 5 of a row of table Loadings.
  auto readColumns = [&](EvtRow& row, const std::vector<std::string>& words, int i,
                         const char* message, const std::string& where) {
    if (words.size() != 5) mu::FailInFile(in.FileName().string(), kRoutine, message, "Last row read is " + I2(i), where);
    for (int k = 0; k < 3; ++k) {
      const auto v = ParseNumber(words[static_cast<std::size_t>(k + 2)]);
      if (!v) {
        mu::FailInFile(in.FileName().string(), kRoutine, message, "Last row read is " + I2(i),
                       where + ": \"" + words[static_cast<std::size_t>(k + 2)] + "\" is not a number");
      }
      row.Col[static_cast<std::size_t>(k)] = *v;
    }
    if (row.Col[0] < 0.0 || row.Col[0] > kMaxLoading)
      mu::FailInFile(in.FileName().string(), kRoutine,
                     "Loading in table Loadings is outside its range: " +
                         mu::Fmt("(g12.5)", {row.Col[0]}) + " mg.m-2",
                     "Last row read is " + I2(i),
                     where + ": expected a loading from 0 up to 10000 mg.m-2");
  };
  // The application mass of a coupling-file header, in g.ha-1.
  auto massCheck = [&](int i, double massGHa, const std::string& read) {
    if (massGHa < 0.0 || massGHa > kMaxAppMass)
      mu::FailInFile(header.Name(), kRoutine,
                     "Mass of application " + I2(i) + " in the header of " + header.Name() +
                         " is outside its range: " + read,
                     header.At(),
                     "Expected a mass from 0 up to 99999 g.ha-1 (99.999 kg.ha-1)");
  };

  // 6. The applications.
  for (int i = 1; i <= NumApp; ++i) {
    EvtRow& row = Rows[static_cast<std::size_t>(i - 1)];
    const std::vector<std::string> words = loadings.Next(i);
    const std::string where = loadings.Where();
    if (words.size() > 1) {
      switch (optLoa) {
        case OptLoaDriftOnly: row.Col[3] = 1; break;
        case OptLoaGRULF: row.Col[3] = 5; break;
        case OptLoaMACRO: row.Col[3] = 2; break;
        case OptLoaPRZM: row.Col[3] = 3; break;
        default: break;
      }
    }
    if (!words.empty()) row.Tim = DateAt(words[0], "Loadings", in.FileName().string(), where);
    const int option = static_cast<int>(row.Col[3]);
    // A coupling file's header gives the date of the application; it
    // replaces the date of the row, which must still be a date.
    double mass = 0.0;
    switch (option) {
      case 1:
        readColumns(row, words, i, kFormatMessage, where);
        periodCheck(i, row.Tim, where);
        break;
      case 5: {
        appLine(i, 5, "\"# <number> <date> <mass> <deposition>\"");
        std::string date(items[2].substr(0, std::min<std::size_t>(items[2].size(), 11)));
        date.resize(11, ' ');
        date += "-09h00";
        row.Tim = DateAt(date, "GRULF", header.Name(), header.At(), items[2]);
        row.Col[4] = *ParseNumber(items[3]);
        row.Col[5] = *ParseNumber(items[4]);
        mass = row.Col[4] * 1000.0;
        massCheck(i, mass, std::string(items[3]) + " kg.ha-1");
        readColumns(row, words, i, kFormatMessage, where);
        periodCheck(i, row.Tim, header.At());
        orderCheck(i, row.Tim, "e2w");
        break;
      }
      case 2: {
        appLine(i, 4, "\"# <number> <date> <mass>\"");
        std::string date(items[2]);
        if (date.size() > 1 && date[1] == '-') date = "0" + date;
        date.resize(std::max<std::size_t>(date.size(), 11), ' ');
        date = date.substr(0, 11) + "-09h00";
        row.Tim = DateAt(date, "Drain", header.Name(), header.At(), items[2]);
        mass = *ParseNumber(items[3]);
        massCheck(i, mass, std::string(items[3]) + " g.ha-1");
        readColumns(row, words, i, kFormatMessageMacro, where);
        periodCheck(i, row.Tim, header.At());
        orderCheck(i, row.Tim, "m2z");
        break;
      }
      case 3: {
        appLine(i, 4, "\"# <number> <date> <mass>\"");
        std::string date(items[2]);
        if (date.size() == 16) date = "0" + date;
        row.Tim = DateAt(date, "Run-off", header.Name(), header.At());
        mass = *ParseNumber(items[3]);
        massCheck(i, mass, std::string(items[3]) + " g.ha-1");
        readColumns(row, words, i, kFormatMessage, where);
        periodCheck(i, row.Tim, header.At());
        orderCheck(i, row.Tim, "p2q");
        break;
      }
      default:
        mu::FailInFile(in.FileName().string(), kRoutine, "Illegal event found in row " + I2(i),
                       where + ": expected Date Loading Dosage Startdis Enddis");
    }
    const std::string date17 = DayToDateStr(row.Tim).Str();
    if (option == 1) {
      evt_fil_.WriteLine(evtDrift.Write({i, date17, " not known", row.Col[0]}));
    } else {
      evt_fil_.WriteLine(evtMass.Write({i, date17, mass, row.Col[0]}));
    }
    ctx.LogLine("* Loading on the waterbody at " + Date11(row.Tim) + "; loading = " +
                mu::Fmt("(f10.4)", {row.Col[0]}) + " mg.m-2");
    ctx.LogLine(logFormat.Write({Date11(row.Tim), row.Col[0], row.Col[1], row.Col[2], row.Col[3],
                                 row.Col[4], row.Col[5]}));
  }
  evt_fil_.Flush();

  // 7. The profile dates.
  for (int i = NumApp + 1; i <= NumApp + NumHor; ++i) {
    EvtRow& row = Rows[static_cast<std::size_t>(i - 1)];
    const std::vector<std::string>& words = profiles.Next(i - NumApp);
    if (words.size() != 1) {
      mu::FailInFile(in.FileName().string(), kRoutine,
                     "Number of words in HorizontalProfiles table must be one",
                     "Last row read is " + I2(i - NumApp), profiles.Where());
    }
    row.Col[3] = 4;
    row.Tim = DateAt(words[0], "HorizontalProfiles", in.FileName().string(), profiles.Where());
    ctx.LogLine(logFormat.Write({Date11(row.Tim), row.Col[0], row.Col[1], row.Col[2], row.Col[3],
                                 row.Col[4], row.Col[5]}));
  }
}

}  // namespace fate
