// Blanks around a text and the words of a line.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text.h"

namespace {

// Trim drops only spaces by default: tabs stay, and all-blank or empty input gives "". A second
// argument lists every character to drop.
TEST(Trim, RemovesBlanksOnlyAndLeavesTabs) {
  EXPECT_EQ(mu::Trim("  Parent  "), "Parent");
  EXPECT_EQ(mu::Trim("a b"), "a b");
  EXPECT_EQ(mu::Trim("\tname\t"), "\tname\t");
  EXPECT_EQ(mu::Trim("    "), "");
  EXPECT_EQ(mu::Trim(""), "");
  EXPECT_EQ(mu::TrimRight("  x  "), "  x");
  EXPECT_EQ(mu::TrimRight("   "), "");
  // With other blanks given: tabs too.
  EXPECT_EQ(mu::Trim("\t name \t", " \t"), "name");
  EXPECT_EQ(mu::TrimRight("01-Jan-1980\t ", " \t"), "01-Jan-1980");
  EXPECT_EQ(mu::Trim(" \t ", " \t"), "");
}

// SplitWords fills the given slots and returns how many it filled. Runs of separators count as
// one, and a comma splits only when listed. With three slots, "1 2 3 4 5" gives 3, and w[2] is
// "3".
TEST(SplitWords, SplitsAtTheSeparatorsGivenAndStopsWhenTheSlotsAreFull) {
  std::array<std::string_view, 3> w;
  EXPECT_EQ(mu::SplitWords("  a\tb,c  ", " \t", w), 2u);
  EXPECT_EQ(w[0], "a");
  EXPECT_EQ(w[1], "b,c");
  EXPECT_EQ(mu::SplitWords("a,b , c", " ,", w), 3u);
  EXPECT_EQ(w[2], "c");
  EXPECT_EQ(mu::SplitWords("1 2 3 4 5", " ", w), 3u);  // the words beyond the slots are not read
  EXPECT_EQ(w[2], "3");
  EXPECT_EQ(mu::SplitWords(" \t ", " \t", w), 0u);
}

// Words returns a vector with no slot limit, so a 300-character word comes back whole.
TEST(Words, SplitsAtBlanksAndTabsWithoutCappingTheLength) {
  const std::string longWord(300, 'x');
  EXPECT_EQ(mu::Words("  a\tb,c  " + longWord + " "),
            (std::vector<std::string>{"a", "b,c", longWord}));
  EXPECT_TRUE(mu::Words(" \t ").empty());
}

}  // namespace
