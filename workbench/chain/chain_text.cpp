/*
 * Turns numbers into text through std::to_chars, so every form has a full stop whatever the
 * locale, and reads them back through std::from_chars. It also fills template placeholders, finds
 * the first "[" that filling left behind, and reads and writes whole files. Each failure ends in a
 * ChainError with a message for the user. WriteTextFile replaces a file only after the whole text
 * has been written and closed under a side name.
 */
#include "workbench/chain/chain_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

namespace wb::chain {

namespace {

// When the text does not fit in 64 characters, to_chars reports an error and a ChainError ends the
// pass instead of giving a cut-off number; a large value in fixed form with many decimals is one
// such case.
std::string ToChars(double value, std::chars_format form, int precision) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, form, precision);
  if (r.ec != std::errc()) throw ChainError("A number could not be written as text.");
  return std::string(buf, r.ptr);
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Compares without regard to case and is false when the key would run past the end, so a
// placeholder cut off at the end of a template never matches.
bool MatchesAt(std::string_view text, std::size_t pos, std::string_view key) {
  if (pos + key.size() > text.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (Lower(text[pos + i]) != Lower(key[i])) return false;
  return true;
}

}  // namespace

std::string FormatGeneral(double value, int digits) {
  return ToChars(value, std::chars_format::general, digits);
}

std::string FormatFixed(double value, int decimals) {
  return ToChars(value, std::chars_format::fixed, decimals);
}

// Only pads: a number text longer than `width` is returned whole. Example: 1.5 with width 9 and 3
// decimals gives "1.500" followed by four blanks.
std::string FormatFixedLeft(double value, int width, int decimals) {
  std::string s = FormatFixed(value, decimals);
  if (static_cast<int>(s.size()) < width) s.append(width - s.size(), ' ');
  return s;
}

// to_chars writes the exponent as printf's %e does, with a sign and at least two digits, so only
// the letter needs changing.
std::string FormatExp2(double value) {
  std::string s = ToChars(value, std::chars_format::scientific, 1);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

std::string FormatLogValue(double value) {
  return ToChars(value, std::chars_format::general, 15);
}

// The plus sign is dropped first because from_chars does not accept one. Any text left after the
// number makes the call fail, so "1.5 mg" and "1,5" are not numbers. On failure `value` is left as
// it was.
bool ParseNumber(std::string_view text, double& value) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double v = 0.0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

// Only the first character that is not allowed is reported. A character that cannot be printed is
// called "a control character" so that the message itself stays printable.
void CheckField(Field field, std::string_view what, std::string_view text) {
  if (text.empty()) throw ChainError(std::string(what) + " is empty.");
  for (char c : text) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ||
                    c == '.' || c == '+' || (field == Field::Path && c == '/');
    if (!ok) {
      std::string shown = std::isprint(static_cast<unsigned char>(c))
                              ? std::string("\"").append(1, c).append("\"")
                              : "a control character";
      throw ChainError(std::string(what) + " \"" + std::string(text) + "\" holds " + shown +
                       (field == Field::Path
                            ? "; a path may hold only letters, digits, \"_\", \"-\", \".\", \"+\" and \"/\"."
                            : "; a name may hold only letters, digits, \"_\", \"-\", \".\" and \"+\"."));
    }
  }
}

// At each "[" the keys are tried in list order and the first match wins, so a key that begins
// another key must come after the longer one. pos jumps past the key, which is why a value that
// has been put in is never scanned again.
std::string FillPlaceholders(std::string_view text,
                             const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool replaced = false;
    if (text[pos] == '[') {
      for (const auto& [key, value] : values) {
        if (MatchesAt(text, pos, key)) {
          out += value;
          pos += key.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[pos++];
  }
  return out;
}

std::string FirstPlaceholder(std::string_view text) {
  const std::size_t at = text.find('[');
  if (at == std::string_view::npos) return {};
  // To its "]" when that closes it on its line before another "[" opens,
  // else to the end of its word.
  const std::size_t stop = std::min(text.find_first_of("\r\n[", at + 1), text.size());
  const std::size_t close = text.find(']', at + 1);
  // For "[WORK DIR] x" the "]" comes before any line end or new "[", so the result is "[WORK
  // DIR]". For "[WORK_DIR217-abc next" nothing closes it, and the result ends at the blank.
  std::size_t end = close < stop ? close + 1 : std::min(text.find_first_of(" \t", at + 1), stop);
  constexpr std::size_t kShown = 60;
  if (end - at > kShown) return std::string(text.substr(at, kShown)) + "...";
  return std::string(text.substr(at, end - at));
}

std::string SystemReason(int err) { return std::system_category().message(err); }

// errno is cleared before the open so that openErr is the open's own reason. When the stream fails
// without setting errno, the message gives no reason in brackets.
std::string ReadTextFile(const std::filesystem::path& file) {
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  const int openErr = errno;
  const auto fail = [&](int err) {
    return ChainError("The file \"" + file.string() + "\" cannot be read" +
                      (err != 0 ? " (" + SystemReason(err) + ")." : std::string(".")));
  };
  if (!in) throw fail(openErr);
  // A folder opens as a file that holds nothing.
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) throw fail(EISDIR);
  std::ostringstream s;
  errno = 0;
  // A read error sets badbit on `in`. An empty file only sets failbit on `s`, so it reads as an
  // empty text.
  s << in.rdbuf();
  const int readErr = errno;
  if (in.bad()) throw fail(readErr);
  return s.str();
}

void WriteTextFile(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::path tmp = file;
  tmp += ".new";
  const std::string what = "The file \"" + file.string() + "\" cannot be written";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    throw ChainError(what + ": \"" + tmp.string() + "\" cannot be made (" + SystemReason(err) + ").");
  }
  // What this call made goes again when the file cannot take its place.
  const auto fail = [&](const std::string& why) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return ChainError(what + " (" + why + ").");
  };
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A write cut short by a signal is tried again. A write of 0 bytes sets no errno, so it is
    // reported as EIO, which also keeps the loop from spinning.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      throw fail(SystemReason(err));
    }
    done += static_cast<std::size_t>(n);
  }
  // close can report a delayed write error, so its result is checked as well before the rename.
  if (::close(fd) != 0) {
    const int err = errno;
    throw fail(SystemReason(err));
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  if (ec) throw fail(ec.message());
}

}  // namespace wb::chain
