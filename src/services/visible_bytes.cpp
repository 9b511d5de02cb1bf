#include "services/visible_bytes.h"

namespace sundial {

std::string escaped_bytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(bytes.size());
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c <= 0x7E) shown += static_cast<char>(c);
    else shown += {'<', kDigits[c >> 4], kDigits[c & 0x0F], '>'};
  }
  return shown;
}

}  // namespace sundial
