/*
 * Stamps an output file with a digest of the inputs it was computed from, and checks such stamps
 * later. The input digest covers the records the run read, less the excluded ones, each found and
 * normalised in the input, and the raw bytes of every file the input noted. The stamp line also
 * carries a digest of the rows that follow it. PublishStamped completes a written file's stamp and
 * gives the file its final name. CheckStamp reads the first line back, recomputes both digests and
 * compares them.
 */
#include "fate/core/input_stamp.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "lib/error.h"
#include "lib/files.h"
#include "lib/keyword_file.h"
#include "lib/text.h"

namespace fate {

using mu::Words;

namespace {

// A 64-bit digest of a sequence of items, taken eight bytes a round: the
// files are long (a coupling file of 33 years is some 28 MB). An item may be
// given in parts; the parts' boundaries do not change the digest.
class Digest {
 public:
  void Add(std::string_view s) {
    AddPart(s);
    EndItem();
  }
  void AddPart(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    // Bytes left over from an earlier part fill the pending word first, so the full eight-byte
    // words below start on the item's eight-byte boundaries.
    while (n > 0 && held_ != 0) {  // complete a word begun by the part before
      Hold(static_cast<unsigned char>(*p++));
      --n;
    }
    std::uint64_t h = h_;
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      h = Mix(h, w);
    }
    h_ = h;
    while (n-- > 0) Hold(static_cast<unsigned char>(*p++));
  }
  // The end of an item: the bytes held, with their count in the top byte (so
  // that "ab" and "ab" followed by a zero byte differ).
  void EndItem() {
    // After the item "ab", held_ is 2, and the final word holds those two bytes with 2 in its top
    // byte; an empty item mixes in a word of zero.
    h_ = Mix(h_, word_ | (static_cast<std::uint64_t>(held_) << 56));
    word_ = 0;
    held_ = 0;
  }
  std::string Hex() const {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h_));
    return buf;
  }

 private:
  static std::uint64_t Mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
  }
  void Hold(unsigned char c) {
    word_ |= static_cast<std::uint64_t>(c) << (8 * held_);
    if (++held_ == 8) {
      h_ = Mix(h_, word_);
      word_ = 0;
      held_ = 0;
    }
  }
  std::uint64_t h_ = 1469598103934665603ull;
  std::uint64_t word_ = 0;  // bytes of a word not yet complete
  unsigned held_ = 0;       // their count
};

// Record names left out of the stamp: the listed ones and any name beginning with "print_", so
// changing them leaves the digest as it was.
bool Excluded(const std::string& name) {
  static const char* const kNames[] = {"OptHyd",          "OptTem",    "OptDelOutFiles",
                                       "PrintCumulatives", "compounds", "OptDelTimPrn",
                                       "DelTimPrn",        "OutputDepths", "OptOutputDistances",
                                       "OutputDistances"};
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  return name.rfind("print_", 0) == 0;
}


// Sixteen characters, the width of Hex's output, so a stamp line written with this placeholder can
// have the rows digest written over it in place.
constexpr std::string_view kRowsPlace = "0000000000000000";

// The digest of what is left of a stream; nothing when it cannot be read.
std::optional<std::string> DigestOfRest(std::istream& in) {
  Digest d;
  std::vector<char> block(1 << 20);
  // A short last read ends the loop, but its gcount bytes are still added; bad() then tells a read
  // error apart from the end of the file.
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize n = in.gcount();
    if (n > 0) d.AddPart(std::string_view(block.data(), static_cast<std::size_t>(n)));
  }
  if (in.bad()) return std::nullopt;
  d.EndItem();
  return d.Hex();
}

// The digest of a file's text after its first `from` bytes.
std::optional<std::string> DigestOfFileFrom(const std::filesystem::path& file,
                                            std::uint64_t from) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(static_cast<std::streamoff>(from));
  if (!in) return std::nullopt;
  return DigestOfRest(in);
}

// Each word is followed by one space, so "a  b\t" becomes "a b " and changes of spacing do not
// change the digest.
std::string Normalised(const std::string& line) {
  std::string out;
  for (const std::string& w : Words(line)) out += w + " ";
  return out;
}

}  // namespace

// One item over all the bytes: the same digest DigestOfRest gives for those bytes read from a
// file.
std::string RowsDigest(std::string_view rows) {
  Digest d;
  d.AddPart(rows);
  d.EndItem();
  return d.Hex();
}

std::vector<std::string> StampRecords(const mu::KeywordFile& input) {
  std::vector<std::string> names;
  for (const std::string& n : input.TracedNames()) {
    if (!Excluded(n)) names.push_back(n);
  }
  return names;
}

std::string InputDigest(const mu::KeywordFile& input, const std::vector<std::string>& records,
                        const std::filesystem::path& dir, const std::vector<std::string>& files) {
  Digest f;
  for (const std::string& name : records) {
    f.Add(name);
    // The record as the readers find it: the name in column 2, or a table
    // named in column 3 ("table horizon <Name>").
    std::optional<std::size_t> at;
    // Takes the first non-comment line whose second or third word equals the name; find is a cheap
    // filter before splitting.
    for (std::size_t i = 0; i < input.LineCount() && !at; ++i) {
      const std::string& line = input.Line(i);
      if (line.empty() || line[0] == '*' || line.find(name) == std::string::npos) continue;
      const auto words = Words(line);
      if ((words.size() >= 2 && words[1] == name) || (words.size() >= 3 && words[2] == name))
        at = i;
    }
    // A record that is not found still adds an item, so removing it from the input changes the
    // digest.
    if (!at) {
      f.Add("<missing>");
      continue;
    }
    const std::string& line = input.Line(*at);
    f.Add(Normalised(line));
    // A table adds each row up to the line holding "end_table", skipping empty rows and comment
    // rows.
    if (Words(line).front() == "table") {
      for (std::size_t i = *at + 1; i < input.LineCount(); ++i) {
        const std::string& row = input.Line(i);
        if (row.find("end_table") != std::string::npos) break;
        if (row.empty() || row[0] == '*') continue;
        f.Add(Normalised(row));
      }
    }
  }
  // Files are digested by name and raw bytes, not normalised; a file that cannot be opened adds
  // "<missing>" instead.
  for (const std::string& file : files) {
    f.Add(file);
    std::FILE* in = std::fopen((dir / file).c_str(), "rb");
    if (!in) {
      f.Add("<missing>");
      continue;
    }
    // The whole text, block by block.
    std::vector<char> block(1 << 20);
    std::size_t n = 0;
    while ((n = std::fread(block.data(), 1, block.size(), in)) > 0)
      f.AddPart(std::string_view(block.data(), n));
    std::fclose(in);
    f.EndItem();
  }
  return f.Hex();
}

const std::string& InputDigests::Of(const mu::KeywordFile& input,
                                    const std::vector<std::string>& records,
                                    const std::filesystem::path& dir,
                                    const std::vector<std::string>& files) {
  // The key is the two lists alone, in order; neither input nor dir is in it, so one InputDigests
  // serves one input and one directory.
  auto key = std::make_pair(records, files);
  auto it = known_.find(key);
  if (it == known_.end())
    it = known_.emplace(std::move(key), InputDigest(input, records, dir, files)).first;
  return it->second;
}

// Mark, digest and ":", the record names, "| files:" with the file names, then "| rows:" with the
// rows digest or the placeholder, which always ends the line.
std::string StampLine(const InputStamp& stamp) {
  std::string line = std::string(kInputStampMark) + stamp.Digest + ":";
  for (const std::string& r : stamp.Records) line += " " + r;
  line += " | files:";
  for (const std::string& f : stamp.Files) line += " " + f;
  line += " | rows: ";
  line += stamp.Rows.empty() ? std::string(kRowsPlace) : stamp.Rows;
  return line;
}

std::optional<InputStamp> ParseStampLine(const std::string& line) {
  const std::string mark(kInputStampMark);
  if (line.rfind(mark, 0) != 0) return std::nullopt;
  std::istringstream in(line.substr(mark.size()));
  InputStamp s;
  std::string word;
  in >> word;
  // The first word is the 16-digit digest with its ":" attached.
  if (word.size() != 17 || word.back() != ':') return std::nullopt;
  s.Digest = word.substr(0, 16);
  enum class Part { Records, Files, Rows } part = Part::Records;
  while (in >> word) {
    if (word == "|") {
      in >> word;  // "files:" or "rows:"
      // Any word after "|" other than "rows:" starts the file list; Rows keeps the last word after
      // "rows:".
      part = word == "rows:" ? Part::Rows : Part::Files;
      continue;
    }
    switch (part) {
      case Part::Records: s.Records.push_back(word); break;
      case Part::Files: s.Files.push_back(word); break;
      case Part::Rows: s.Rows = word; break;
    }
  }
  return s;
}

std::optional<InputStamp> ReadStamp(std::istream& in) {
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  // A CR from a CRLF line end is dropped; the stream is left at the next line, where CheckStamp
  // digests the rows.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return ParseStampLine(line);
}

InputStamp StampOfRun(const mu::KeywordFile& input, const std::filesystem::path& dir,
                      InputDigests& digests) {
  InputStamp stamp;
  stamp.Records = StampRecords(input);
  stamp.Files = input.NotedFiles();
  stamp.Digest = digests.Of(input, stamp.Records, dir, stamp.Files);
  return stamp;
}

InputStamp StampOfRun(const mu::KeywordFile& input, const std::filesystem::path& dir) {
  InputDigests digests;
  return StampOfRun(input, dir, digests);
}

void PublishStamped(const std::filesystem::path& rows, const std::filesystem::path& file,
                    const std::filesystem::path& scratch, const InputStamp& stamp) {
  const auto cannotRead = [&] {
    mu::FailInFile(file.filename().string(), "StampFile",
                   "Cannot read the rows of " + file.filename().string() + " in " + rows.string());
  };
  if (!mu::FileExists(rows)) cannotRead();
  InputStamp placed = stamp;
  // Built with the placeholder, to compare with a stamp line the writer may have begun with.
  placed.Rows.clear();
  const std::string line = StampLine(placed);
  // The stamp line the writer began with, if it did.
  std::string first;
  {
    std::ifstream in(rows, std::ios::binary);
    if (!in) cannotRead();
    if (!std::getline(in, first) || first.rfind(kInputStampMark, 0) != 0) first.clear();
  }
  const auto giveName = [&](const std::filesystem::path& from) {
    std::error_code ec;
    std::filesystem::rename(from, file, ec);
    if (ec)
      mu::FailInFile(file.filename().string(), "StampFile",
                     "Cannot give " + from.filename().string() + " the name " + file.string(),
                     ec.message());
  };
  // Skips the first line and its newline when it is a stamp line: after a 120-byte stamp line the
  // rows start at byte 121.
  const std::uint64_t from = first.empty() ? 0 : first.size() + 1;
  const std::optional<std::string> digest = DigestOfFileFrom(rows, from);
  if (!digest) cannotRead();
  // Only a stamp line equal to the fresh one, placeholder included, is completed in place; any
  // other stamp line is dropped by the copy below.
  if (!first.empty() && first == line) {
    // The digest of the rows takes the place kept for it, in the file as it
    // stands.
    std::FILE* out = std::fopen(rows.c_str(), "r+b");
    if (out == nullptr) mu::FailWriteOf(rows, errno);
    // The placeholder is the last 16 characters of the line, so it starts at line.size() - 16.
    const long at = static_cast<long>(line.size() - kRowsPlace.size());
    if (std::fseek(out, at, SEEK_SET) != 0 ||
        std::fwrite(digest->data(), 1, digest->size(), out) != digest->size() ||
        std::fflush(out) != 0) {
      // errno is kept before fclose can change it.
      const int err = errno;
      std::fclose(out);
      mu::FailWriteOf(rows, err);
    }
    if (std::fclose(out) != 0) mu::FailWriteOf(rows, errno);
    giveName(rows);
    return;
  }
  // Otherwise a new file gets the full stamp line and then the rows after offset from, and takes
  // the final name; the old file is then removed and errors are ignored.
  placed.Rows = *digest;
  mu::TextFile out;
  out.OpenNew(scratch);
  out.WriteLine(StampLine(placed));
  out.Close();
  // The rows follow the stamp line as they stand, copied by the system.
  if (const auto failed = mu::AppendFileContents(rows, scratch, from)) {
    if (failed->Reading) cannotRead();
    mu::FailWriteOf(scratch, failed->Err);
  }
  giveName(scratch);
  std::error_code ec;
  std::filesystem::remove(rows, ec);
}

StampCheck CheckStamp(const std::filesystem::path& file, const mu::KeywordFile& input,
                      const std::filesystem::path& dir, bool rows) {
  InputDigests digests;
  return CheckStamp(file, input, dir, digests, rows);
}

StampCheck CheckStamp(const std::filesystem::path& file, const mu::KeywordFile& input,
                      const std::filesystem::path& dir, InputDigests& digests, bool rows) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return StampCheck::NoFile;
  std::ifstream in(file, std::ios::binary);
  const std::optional<InputStamp> stamp = ReadStamp(in);
  if (!stamp) return StampCheck::NoStamp;
  // The inputs are digested over the records and files the stamp names, not over the current run's
  // lists.
  if (digests.Of(input, stamp->Records, dir, stamp->Files) != stamp->Digest)
    return StampCheck::OtherInputs;
  if (!rows) return StampCheck::Matches;
  const std::optional<std::string> text = DigestOfRest(in);
  // A read error gives nullopt and so Changed.
  return text && *text == stamp->Rows ? StampCheck::Matches : StampCheck::Changed;
}

}  // namespace fate
