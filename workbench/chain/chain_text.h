#pragma once
// Texts of the model chain: number texts in the forms the model programs
// read (always with a full stop), placeholder filling of templates in one
// pass, the character checks of values that come from the database or the
// user, and whole-file reading and writing.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wb::chain {

// A fault of the chain's inputs or files that ends the chain pass with a
// message for the user.
class ChainError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "%-.4g", "%-.6g" and the like: at most `digits` significant digits,
// general form, no filling blanks, a full stop whatever the locale.
std::string FormatGeneral(double value, int digits);
// "0.00000" and "%.Nf": fixed point with `decimals` decimals.
std::string FormatFixed(double value, int decimals);
// Fixed point, left-justified in a field of `width` characters ("%-9.3f").
std::string FormatFixedLeft(double value, int width, int decimals);
// Two significant digits, a capital E, the exponent's sign and at least two
// exponent digits: 0.0000123 gives 1.2E-05.
std::string FormatExp2(double value);
// "%.15g": the number text of the input log.
std::string FormatLogValue(double value);
// A number text written by the functions above (or by a user) read back;
// nothing when the text is not one number.
bool ParseNumber(std::string_view text, double& value);

// What a value that goes into a template may hold.
enum class Field {
  Name,  // a name of the project's data: letters, digits, "_", "-", "." and "+"
  Path,  // a path: a Name's characters and "/"; no blank (the programs read words)
};
// Throws a ChainError naming `what` and the first character that `field`
// does not allow.
void CheckField(Field field, std::string_view what, std::string_view text);

// Replaces every placeholder of `values` (found without regard to case) in
// one pass over `text`: a replaced value is never searched again, so a value
// that holds a placeholder's text stays as it is.
std::string FillPlaceholders(std::string_view text,
                             const std::vector<std::pair<std::string, std::string>>& values);

// The first text of a template that looks like a placeholder, or an empty
// text when it holds none. The templates carry "[" nowhere but in their
// placeholders, and no value filled in holds one (CheckField), so every
// "[" left in a filled template is one without its value, whatever its
// form: "[WORKDIR]", "[WORK DIR]", "[WORK.DIR]" or "[WORK_DIR217-..."
// unclosed. The text runs to its "]" on its line, else to the end of its
// word (at most 60 characters shown).
std::string FirstPlaceholder(std::string_view text);

// The system's words for an error number ("No space left on device").
std::string SystemReason(int err);

// The whole file; a ChainError naming it and the system's reason when it
// cannot be read.
std::string ReadTextFile(const std::filesystem::path& file);
// Writes the text into a new file beside `file` and renames it over `file`;
// a ChainError naming the file and the system's reason when it cannot.
void WriteTextFile(const std::filesystem::path& file, std::string_view text);

}  // namespace wb::chain
