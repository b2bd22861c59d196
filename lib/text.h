// Blanks around a text: the fixed-length texts of the input and output files
// are padded with blanks, which names and messages leave out.
#pragma once

#include <string_view>

namespace mu {

// Text without trailing blanks.
std::string_view TrimRight(std::string_view text);
// Text without leading and trailing blanks.
std::string_view Trim(std::string_view text);

}  // namespace mu
