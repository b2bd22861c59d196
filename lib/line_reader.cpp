/*
 * Reads a file in 262144-character blocks into a buffer the reader owns and hands out the lines up
 * to each newline. It tracks the file offset of the block's first character, so Tell needs no
 * system call and Seek needs none inside the block at hand. ReadLine joins a line that spans
 * blocks by appending the pieces until a newline is found. Fill moves that offset forward by the
 * size of the block just used.
 */
#include "lib/line_reader.h"

#include <sys/types.h>

#include <cstring>
#include <utility>

namespace mu {

namespace {
constexpr std::size_t kBlockSize = 1 << 18;
}

LineReader::LineReader(LineReader&& other) noexcept { *this = std::move(other); }

LineReader& LineReader::operator=(LineReader&& other) noexcept {
  if (this != &other) {
    // The file this reader had is closed first; the other reader is left with no file, no buffer
    // and zero positions, so its destructor closes nothing.
    Close();
    file_ = std::exchange(other.file_, nullptr);
    block_ = std::move(other.block_);
    size_ = std::exchange(other.size_, 0);
    pos_ = std::exchange(other.pos_, 0);
    block_offset_ = std::exchange(other.block_offset_, 0);
  }
  return *this;
}

LineReader::~LineReader() { Close(); }

bool LineReader::Open(const std::filesystem::path& path) {
  Close();
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  // The blocks are this reader's own: the stream's buffer would copy twice.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  // The buffer is kept across Close and a later Open; only a reader that has none, such as a
  // moved-from one, allocates it here.
  if (!block_) block_ = std::make_unique<char[]>(kBlockSize);
  size_ = pos_ = 0;
  block_offset_ = 0;
  return true;
}

void LineReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  size_ = pos_ = 0;
  block_offset_ = 0;
}

bool LineReader::Fill() {
  // After a first block of 262144 characters, the second starts at offset 262144, so Tell stays
  // the file offset.
  block_offset_ += size_;
  pos_ = 0;
  size_ = file_ ? std::fread(block_.get(), 1, kBlockSize, file_) : 0;
  return size_ > 0;
}

bool LineReader::ReadLine(std::string& line) {
  line.clear();
  if (!file_) return false;
  bool any = false;
  for (;;) {
    // A last line without a newline still returns true; a file already used up returns false with
    // the line empty.
    if (pos_ == size_ && !Fill()) return any;
    any = true;
    const char* from = block_.get() + pos_;
    const std::size_t left = size_ - pos_;
    const void* end = std::memchr(from, '\n', left);
    if (end) {
      const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(end) - from);
      line.append(from, n);
      pos_ += n + 1;
      return true;
    }
    line.append(from, left);
    pos_ = size_;
  }
}

void LineReader::Seek(std::uint64_t offset) {
  if (!file_) return;
  // Inside the block at hand: no system call.
  if (offset >= block_offset_ && offset <= block_offset_ + size_) {
    pos_ = static_cast<std::size_t>(offset - block_offset_);
    return;
  }
  fseeko(file_, static_cast<off_t>(offset), SEEK_SET);
  std::clearerr(file_);
  // With size_ 0, the next Fill adds nothing to this offset.
  block_offset_ = offset;
  size_ = pos_ = 0;
}

}  // namespace mu
