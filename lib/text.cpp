/*
 * Trims blanks from texts, splits lines into words, and shows raw input text in messages. Trim and
 * TrimRight return views into the caller's text, as SplitWords does for each word, so these live
 * only as long as that text. Words copies each word it finds.
 */
#include "lib/text.h"

#include <algorithm>
#include <array>

namespace mu {

std::string_view TrimRight(std::string_view text, std::string_view blanks) {
  const std::size_t end = text.find_last_not_of(blanks);
  // An empty or all-blank text has no character outside blanks, so it trims to an empty view: "
  // " gives "".
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
  const std::size_t start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  return TrimRight(text.substr(start), blanks);
}

std::size_t SplitWords(std::string_view line, std::string_view separators,
                       std::span<std::string_view> out) {
  std::size_t n = 0, i = 0;
  // One look-up per character (a search through the separators per
  // character would cost a library call each).
  std::array<bool, 256> isSep{};
  for (const char s : separators) isSep[static_cast<unsigned char>(s)] = true;
  auto sep = [&isSep](char c) { return isSep[static_cast<unsigned char>(c)]; };
  // Stops once out is full; words beyond its size are neither stored nor counted.
  while (i < line.size() && n < out.size()) {
    while (i < line.size() && sep(line[i])) ++i;
    if (i >= line.size()) break;
    std::size_t j = i;
    while (j < line.size() && !sep(line[j])) ++j;
    out[n++] = line.substr(i, j - i);
    i = j;
  }
  return n;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of the line leave i equal to start, so no empty word is added.
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace mu

namespace mu {

std::string Shown(std::string_view text, std::size_t maxLength) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(std::min(text.size(), maxLength) + 24);
  const std::size_t n = std::min(text.size(), maxLength);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  // The count is the full input length, not the escaped length: a 100-character text at maxLength
  // 60 shows its first 60 characters, then " ... (100 characters)".
  if (text.size() > maxLength) out += " ... (" + std::to_string(text.size()) + " characters)";
  return out;
}

}  // namespace mu
