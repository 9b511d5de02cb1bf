/*
 * Cuts the counted text out of a raw command tail, then reads it in two ways: as the bare command
 * for an interpreter carried out in process, or as the argument list for one that is started. Both
 * readers go through command_tail_text, so a damaged count is handled there alone.
 */
#include "platform/command_tail.h"

#include <algorithm>

namespace sundial {

std::string command_tail_text(std::span<const std::uint8_t> tail) {
  if (tail.empty()) return {};
  // A count byte of 0x40 before 10 bytes of text gives min(64, 10) = 10.
  const std::size_t count = std::min<std::size_t>(tail[0], tail.size() - 1);
  return std::string(tail.begin() + 1, tail.begin() + 1 + static_cast<std::ptrdiff_t>(count));
}

std::string command_of_tail(std::span<const std::uint8_t> tail) {
  std::string text = command_tail_text(tail);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\0')) text.pop_back();
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  text.erase(0, start);
  if (text.size() >= 2 && text[0] == '/' && (text[1] == 'C' || text[1] == 'c')) text.erase(0, 2);
  start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

std::vector<std::string> command_tail_arguments(std::span<const std::uint8_t> tail) {
  const std::string text = command_tail_text(tail);
  // The match is exact: "  /c  MAKENEW" falls through to the split and gives "/c" and "MAKENEW".
  if (text.starts_with("/C ")) return {"/C", text.substr(3)};
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = std::min(text.find(' ', start), text.size());
    if (end > start) arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace sundial
