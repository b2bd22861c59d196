// The hydrology file <RunId>.hyd: header lines, then one record for the start
// time and one per loop step of the hydrology loop, read back record by
// record by the later loops and by later runs.
//
// Records: the time since the start (d, F9.3), the 17-character date text
// and the values of the water system (discharges, depths, weir quantities);
// a record of more than 99 values goes on in further lines of values. The
// reader checks every record against the run: its time and date must be
// those of the step being read, and it must hold the number of values that
// the run's water system writes; a file that ends early or runs past the
// simulated period is an error naming the file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fate/core/calendar.h"
#include "lib/format.h"
#include "lib/line_reader.h"

namespace fate {

struct HydrologySetting;

// What a record of the file holds, by water system and edition.
enum class HydLayout {
  None,         // water-system type Constant: no records
  PondChina,    // QBou(0), QBou(1), DepWat(1), FlwWatSpg, FlvLiqPrc, FlvLiqEvp
  Pond,         // QBou(0), QBou(1), DepWat(1)
  WeirWatCrs,   // NL, KIV: QBouUpsWatCrs, QCre, DepWatCre
  WatCrsChina,  // QBou(0..NumSeg), DepWat(1) [, FlwWatSpg after the first record]
  WatCrs,       // QBou(0..NumSeg), DepWat(1) (first record) or DepWatPrv
};

HydLayout HydFileLayout(std::string_view edition, int optWaterSystemType);

// Header lines of the file: one line in the China edition, two otherwise.
std::vector<std::string_view> HydHeaderLines(std::string_view edition);

// Number of values that the writer puts in a record.
int NumHydValuesWritten(HydLayout layout, int numSeg, bool firstRecord);
// Number of values that the reader takes from a record: the China pond all
// of them (discharges, depth, seepage, precipitation and evaporation), a China
// watercourse NumSeg + 3, the weir watercourse 3, others NumSeg + 2.
int NumHydValuesRead(HydLayout layout, int numSeg);

// The text of one record (lines joined by '\n').
std::string FormatHydRecord(HydLayout layout, bool firstRecord, double timSinceStart,
                            std::string_view dateText, std::span<const double> values);

// The time and the date text at the head of a record, as its writer put them
// in its text.
struct HydRecordHead {
  double Tim;             // the time as a reader parses it from the text (d)
  std::string_view Date;  // the date text
};

// The writer's form of FormatHydRecord: the format parsed once, the
// record's text in a buffer reused for every record.
class HydRecordFormatter {
 public:
  HydRecordFormatter();
  // The text of one record, valid until the next call.
  std::string_view Format(HydLayout layout, double timSinceStart, std::string_view dateText,
                          std::span<const double> values);
  // The time of the last record as a reader parses it from the text, when
  // the writer knows it.
  std::optional<double> PrintedTime() const { return printed_time_; }
  // The head of the last record, when the writer knows its printed time;
  // its date text is valid until the next call of Format.
  std::optional<HydRecordHead> PrintedHead() const {
    if (!printed_time_) return std::nullopt;
    return HydRecordHead{*printed_time_, printed_date_};
  }

 private:
  void WriteHead(double timSinceStart, std::string_view dateText);

  mu::Format format_;
  mu::Format head_;  // the time and the date of a record
  std::vector<mu::FmtArg> args_;
  std::string line_;
  std::optional<double> printed_time_;
  std::string_view printed_date_;
  std::vector<mu::FieldMemo> memo_;  // per value of a record
};

// One record read back.
struct HydRecord {
  double Tim = 0.0;          // time since the start (d)
  std::string Date;          // date text
  std::vector<double> Values;
};

// The fault of a record's values, as the reader reports it after the
// record's name (", value 2: discharge ... is outside its range ..."); empty
// for values the reader takes.
std::string HydValuesFault(HydLayout layout, int numSeg, std::span<const double> values);
// The first value of a record that the reader refuses (values.size() when it
// takes them all); leastThere gets the least discharge allowed there.
std::size_t FirstHydValueOutside(HydLayout layout, int numSeg, std::span<const double> values,
                                 double* leastThere = nullptr);

// Reader of the file, one record per call in file order.
class HydrologyFileReader {
 public:
  // path: the file; runId names it in the messages.
  HydrologyFileReader(std::filesystem::path path, std::string runId)
      : path_(std::move(path)), runId_(std::move(runId)) {}

  // The layout the records are checked against: the header lines to skip,
  // the values written per record and the values taken.
  void SetLayout(HydLayout layout, int numSeg, int numHeaderLines, int numValuesRead);

  bool IsOpen() const { return in_.IsOpen(); }
  // Opens the file with status old; a missing file is an error naming it.
  void Open();
  // Back to the first record: rewinds and skips the header lines.
  void Rewind();
  // Back to the start of the file without skipping lines.
  void RewindOnly();

  // Reads the next record. expectedTim (days since the start) and
  // expectedDate are those of the step being read; timeForMessage is the
  // water-module time named in messages; last says that this is the last
  // record of the simulated period.
  const HydRecord& Read(double expectedTim, std::string_view expectedDate, double timeForMessage,
                        bool last);

  const std::filesystem::path& Path() const { return path_; }
  int RecordsRead() const { return records_read_; }

 private:
  [[noreturn]] void FailRead(double timeForMessage, const std::string& what) const;
  bool NextLine(std::string& line);

  std::filesystem::path path_;
  std::string runId_;
  mu::LineReader in_;
  HydLayout layout_ = HydLayout::WatCrs;
  int num_seg_ = 0;
  int num_header_lines_ = 2;
  int num_values_read_ = 0;
  int records_read_ = 0;
  long line_number_ = 0;
  HydRecord record_;
  std::string line_;
  std::vector<std::string_view> words_;
};

// The records that this run's hydrology loop wrote to the file, kept for the
// later loops of the run: they take the records from here instead of
// parsing the file again. A record holds the numbers that the file reader
// would give (17 digits read back to the same number), and every check that
// the reader makes is made on it: those of its text and values when it is
// added, those against the step being read when it is read, with the
// reader's messages. A record that the reader would refuse, or records that
// would outgrow the memory set aside for them (many segments over many
// years), drop the store: the later loops then read the file as a later run
// does.
class HydRecordStore {
 public:
  // Starts an empty store for the records of the file `path` (runId names
  // it in the messages): their layout, the header lines of the file (after
  // its stamp line), the values the readers take and the start of the run.
  // Room is made at once for the records expected (`expectedRecords`, as
  // many as fit under kMaxValues), so that the store does not grow by copies.
  void Start(std::filesystem::path path, std::string runId, HydLayout layout, int numSeg,
             int numHeaderLines, int numValuesRead, double timStart, std::size_t expectedRecords);
  // The record just written: its text in the file, the time it is for and
  // the values it was written from; head is the time and the date text at
  // the head of the text, when the writer knows them.
  void Add(std::string_view text, double timWat, std::span<const double> values,
           std::optional<HydRecordHead> head = std::nullopt);
  // True when the store holds records the later loops can read.
  bool Holds() const { return !dropped_ && !records_.empty(); }
  // Back to the first record.
  void Rewind() { next_ = 0; }
  int RecordsRead() const { return static_cast<int>(next_); }

  // The values (as many as the readers take) of the next record, checked as
  // HydrologyFileReader::Read checks the record it reads for the step whose
  // end is the day number `expected`.
  std::span<const double> Read(double expected, double timeForMessage, bool last);

  // Records of more values than this (all records together) are not kept.
  static constexpr std::size_t kMaxValues = std::size_t{16} << 20;

 private:
  // A record's time and date are checked when it is added: its date word
  // is then the date text of the step ending at Minute (without its
  // blanks), and is kept only for the records whose time or date are not
  // those of that step (none of a run that reads the records it wrote).
  struct Record {
    double Tim;     // the time since the start as the file shows it (d)
    double Minute;  // its time rounded to whole minutes
  };
  struct Unmatched {
    std::size_t Index;  // of the record
    std::string Date;   // its date word
  };
  // The unmatched entry of record k, if it is one.
  const Unmatched* UnmatchedOf(std::size_t k) const;
  bool ReadBack(std::string_view text, std::vector<double>& values);
  void Drop();
  // The first line of record k (0-based) in the file.
  long LineOf(std::size_t k) const;

  std::filesystem::path path_;
  std::string runId_;
  HydLayout layout_ = HydLayout::None;
  int num_seg_ = 0;
  int num_header_lines_ = 0;
  int num_values_read_ = 0;
  double tim_start_ = 0.0;
  bool dropped_ = true;  // until started
  std::vector<Record> records_;
  std::vector<Unmatched> unmatched_;  // in the order of the records
  std::vector<double> values_;  // num_values_read_ per record
  std::size_t next_ = 0;
  std::vector<double> read_back_;
  std::vector<std::string_view> words_;
  DateTextCache dates_;
};

}  // namespace fate
