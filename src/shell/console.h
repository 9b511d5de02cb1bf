// What the interpreter shows and the answers it reads. No C++ streams:
// their start-up (the locale with every one of its facets) would cost a
// doscmd run, and the run's own dry run, more than the command itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sundial::shell {

class Console {
 public:
  virtual ~Console() = default;
  // Shown to whoever reads the interpreter's output, as it is.
  virtual void show(std::string_view text) = 0;
  // The next line typed, without its line end; nullopt when none comes.
  // Whatever was shown before is seen before the wait.
  virtual std::optional<std::string> answer() = 0;
};

// In memory: what was shown is kept, the answers are given beforehand.
class TextConsole : public Console {
 public:
  explicit TextConsole(std::string answers = {}) : answers_(std::move(answers)) {}

  void show(std::string_view text) override { shown_ += text; }
  std::optional<std::string> answer() override;

  const std::string& shown() const { return shown_; }
  void forget_shown() { shown_.clear(); }
  void give_answers(std::string answers);

 private:
  std::string shown_;
  std::string answers_;
  std::size_t next_answer_ = 0;
};

}  // namespace sundial::shell
