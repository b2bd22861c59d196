// Blanks in a text: the fixed-length texts of the input and output files
// are padded with blanks, which names and messages leave out, and the words
// of a line stand between blanks.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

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

}  // namespace mu
