// A text file read line by line through a large buffer of its own.
//
// The records of the long input files (coupling files, the hydrology and
// water-temperature files of a run) are read one line at a time over a whole
// run. A LineReader reads the file in large blocks and knows the offset of
// every line it hands out, so that a reader can step back to a line it has
// read without asking the system where it stands. A line is what
// std::getline gives: the characters up to the next end of line, without it
// (a carriage return before it stays); the last line needs no end of line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace mu {

class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  LineReader(LineReader&& other) noexcept;
  LineReader& operator=(LineReader&& other) noexcept;
  ~LineReader();

  // Opens an existing file for reading: false when it cannot be opened.
  bool Open(const std::filesystem::path& path);
  bool IsOpen() const { return file_ != nullptr; }
  void Close();

  // Reads the next line into line (its buffer is reused); false at the end
  // of the file, line then empty.
  bool ReadLine(std::string& line);
  // Offset of the next line to be read.
  std::uint64_t Tell() const { return block_offset_ + pos_; }
  // The next line read starts at offset (an offset that Tell gave).
  void Seek(std::uint64_t offset);

 private:
  // Reads the next block; false when the file has no more.
  bool Fill();

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> block_;
  std::size_t size_ = 0;  // characters in the block
  std::size_t pos_ = 0;   // next character of the block
  std::uint64_t block_offset_ = 0;  // offset of the block's first character
};

}  // namespace mu
