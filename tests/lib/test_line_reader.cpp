// A text file read line by line through the reader's own blocks: the lines
// std::getline gives, and the way back to a line read before, near or far.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "lib/line_reader.h"
#include "libcore_scratch.h"

namespace {

using libcore_test::ScratchFolder;

// The lines of a file as std::getline reads them.
std::vector<std::string> GetlineLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> ReaderLines(mu::LineReader& in) {
  std::vector<std::string> lines;
  std::string line;
  while (in.ReadLine(line)) lines.push_back(line);
  return lines;
}

TEST(LineReader, GivesTheLinesOfGetline) {
  ScratchFolder dir;
  // Empty lines, a carriage return kept, a last line without its end, and a
  // file without any line.
  const std::vector<std::string> texts = {"a\n\nb c\r\nlast", "one\n", "\n\n", ""};
  for (std::size_t k = 0; k < texts.size(); ++k) {
    std::string name = "f";
    name += std::to_string(k);
    dir.Write(name, texts[k]);
    mu::LineReader in;
    ASSERT_TRUE(in.Open(dir / name));
    EXPECT_EQ(ReaderLines(in), GetlineLines(dir / name)) << "text " << k;
    std::string line = "x";
    EXPECT_FALSE(in.ReadLine(line));
    EXPECT_TRUE(line.empty());
  }
  mu::LineReader missing;
  EXPECT_FALSE(missing.Open(dir / "none"));
  EXPECT_FALSE(missing.IsOpen());
}

TEST(LineReader, StepsBackToALineReadBeforeInsideOrOutsideItsBlock) {
  ScratchFolder dir;
  // Lines of different lengths over several blocks of the reader.
  std::string text;
  for (int i = 0; i < 60000; ++i) {
    text += std::to_string(i);
    text.append(static_cast<std::size_t>(i % 17), 'x');
    text += '\n';
  }
  dir.Write("long", text);
  const std::vector<std::string> expected = GetlineLines(dir / "long");

  mu::LineReader in;
  ASSERT_TRUE(in.Open(dir / "long"));
  std::vector<std::uint64_t> offsets;
  std::string line;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    offsets.push_back(in.Tell());
    ASSERT_TRUE(in.ReadLine(line));
    ASSERT_EQ(line, expected[i]);
    // One line back, as a reader that has read a line too many does.
    if (i % 1000 == 999) {
      in.Seek(offsets[i]);
      ASSERT_TRUE(in.ReadLine(line));
      ASSERT_EQ(line, expected[i]);
    }
  }
  EXPECT_FALSE(in.ReadLine(line));
  // Far back (the first block is long gone) and forward again.
  for (std::size_t i : {std::size_t{0}, std::size_t{12345}, std::size_t{59999}, std::size_t{7}}) {
    in.Seek(offsets[i]);
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, expected[i]);
    if (i + 1 < expected.size()) {
      ASSERT_TRUE(in.ReadLine(line));
      EXPECT_EQ(line, expected[i + 1]);
    }
  }
}

}  // namespace
