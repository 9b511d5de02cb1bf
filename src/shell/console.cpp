#include "shell/console.h"

#include <algorithm>

namespace sundial::shell {

// A last line without its line end is an answer too, as a terminal's
// input that ends there would be.
std::optional<std::string> TextConsole::answer() {
  if (next_answer_ >= answers_.size()) return std::nullopt;
  const std::size_t end = std::min(answers_.find('\n', next_answer_), answers_.size());
  std::string line = answers_.substr(next_answer_, end - next_answer_);
  next_answer_ = end + 1;
  return line;
}

void TextConsole::give_answers(std::string answers) {
  answers_ = std::move(answers);
  next_answer_ = 0;
}

}  // namespace sundial::shell
