/*
 * Joins pieces of text, adding up their lengths first so that a result over the limit raises an
 * error before anything is built.
 */
#include "services/text.h"

#include "services/run_error.h"

namespace sundial {

std::string concat_text(std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (auto piece : pieces) length += piece.size();
  if (length > kMaxTextLength) raise_error(error::kTextTooLong);
  std::string text;
  text.reserve(length);
  for (auto piece : pieces) text += piece;
  return text;
}

}  // namespace sundial
