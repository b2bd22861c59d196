// Blanks in a text: the fixed-length texts of the input and output files
// are padded with blanks, which names and messages leave out, and the words
// of a line stand between blanks.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mu {

// Text without trailing blanks (the characters of `blanks`).
std::string_view TrimRight(std::string_view text, std::string_view blanks = " ");
// Text without leading and trailing blanks (the characters of `blanks`).
std::string_view Trim(std::string_view text, std::string_view blanks = " ");
// Splits a line into its words, separated by any of the characters of
// `separators`; stores at most out.size() words and returns their number.
// Allocates nothing.
std::size_t SplitWords(std::string_view line, std::string_view separators,
                       std::span<std::string_view> out);

// The words of a line, separated by blanks and tabs, however long (the
// record reader caps the length of a word; lines that no record search
// reads, such as file names in table rows, may hold long words).
std::vector<std::string> Words(std::string_view line);

// A word or line of an input file as a message shows it: control and
// non-ASCII characters escaped (\t, \r, \xNN) and the text cut after
// `maxLength` characters with " ... (N characters)" appended, so that a
// damaged input neither floods an error file nor hides a character.
std::string Shown(std::string_view text, std::size_t maxLength = 60);

}  // namespace mu
