// What a reusable file of a run (<RunId>.hyd, <RunId>.tem) was computed
// from. The run traces the records of the input file it reads; when a loop
// has written its file, the file gets a first header line
//
//   * Computed from inputs <digest>: <Name> <Name> ... | files: <file> ... | rows: <digest>
//
// naming the records and files that the loop read and a digest (64-bit,
// hex) of their contents: a record's line, with a table its lines up to
// "end_table", and the whole text of each file; the last digest is that of
// the file's own text after the stamp line (its header lines and records).
// A later run that would reuse the file computes the digest of the same
// records and files in its own inputs, and that of the file's text: a file
// made from other inputs, one changed after its run, or one without the line
// (empty, or left by a run that did not end), is refused (OffLine) or made
// afresh (Automatic). The readers skip the line like every header line.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mu {
class KeywordFile;
}

namespace fate {

// The marker of the stamp line.
inline constexpr const char* kInputStampMark = "* Computed from inputs ";

struct InputStamp {
  std::string Digest;                 // 16 hex digits
  std::vector<std::string> Records;   // record names (column of the search)
  std::vector<std::string> Files;     // file names in the run's folder
  std::string Rows;                   // 16 hex digits: the file's text after the line
};

// The digest of a file's text after its stamp line, as the stamp holds it.
std::string RowsDigest(std::string_view rows);

// The records traced by the input file so far, without those that choose
// what a run does rather than what it computes (OptHyd, OptTem, the print
// options, the compounds of the substance part).
std::vector<std::string> StampRecords(const mu::KeywordFile& input);

// The digest of the named records of input and of the named files (in dir).
std::string InputDigest(const mu::KeywordFile& input, const std::vector<std::string>& records,
                        const std::filesystem::path& dir, const std::vector<std::string>& files);

// The digests a run has computed, by the records and files they cover: the
// run stamps its hydrology and temperature files and checks them again on
// reading them back, and the files (the coupling files among them) are long.
// A run's input file and the files it reads stay as they are during the run.
class InputDigests {
 public:
  // InputDigest of these records and files, computed once.
  const std::string& Of(const mu::KeywordFile& input, const std::vector<std::string>& records,
                        const std::filesystem::path& dir, const std::vector<std::string>& files);

 private:
  std::map<std::pair<std::vector<std::string>, std::vector<std::string>>, std::string> known_;
};

// The stamp line of a stamp; without the rows' digest a place for it (16
// zeros), which PublishStamped fills.
std::string StampLine(const InputStamp& stamp);
// The stamp of a stamp line; nothing for another line.
std::optional<InputStamp> ParseStampLine(const std::string& line);
// The stamp of a file read from its start (its first line); nothing when
// the file has none. The stream is left at the text after the line.
std::optional<InputStamp> ReadStamp(std::istream& in);

// The stamp of what the run has read so far: its traced records and noted
// files, with their digest.
InputStamp StampOfRun(const mu::KeywordFile& input, const std::filesystem::path& dir,
                      InputDigests& digests);
InputStamp StampOfRun(const mu::KeywordFile& input, const std::filesystem::path& dir);

// Gives a computed file its name once it is complete: the stamp line, then
// the lines of `rows` (the complete file as the loop wrote it) go to
// `scratch`, which is checked and renamed to `file`; `rows` is removed. A
// file of that name exists only complete and stamped: a run stopped before
// leaves none. A failed write is an error naming the file and the reason.
// A writer may begin `rows` with the stamp line of the inputs as they stood
// when it began (the stamp records the records traced so far, so the end of
// the loop may trace more): when that line is the stamp's, `rows` is the
// file as it stands and is renamed to `file`; otherwise its first line gives
// way to the stamp line. Either way the stamp line gets the digest of the
// text that follows it.
void PublishStamped(const std::filesystem::path& rows, const std::filesystem::path& file,
                    const std::filesystem::path& scratch, const InputStamp& stamp);

// What a file that a run would reuse holds.
enum class StampCheck {
  NoFile,       // no file of that name
  NoStamp,      // empty, or no stamp line: not known to be complete
  OtherInputs,  // computed from other inputs
  Changed,      // its text after the stamp line is not the text its run wrote
  Matches,      // computed from the inputs of this run, as its run wrote it
};
// With rows false the file's text is not looked at (a run that reads the
// records it has just computed from memory).
StampCheck CheckStamp(const std::filesystem::path& file, const mu::KeywordFile& input,
                      const std::filesystem::path& dir, bool rows = true);
// As CheckStamp, with the digests the run has computed.
StampCheck CheckStamp(const std::filesystem::path& file, const mu::KeywordFile& input,
                      const std::filesystem::path& dir, InputDigests& digests, bool rows = true);

}  // namespace fate
