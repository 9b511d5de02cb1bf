/*
 * Turns the start of a text into a float, or tells how many bytes that number takes. A leading '&'
 * selects the radix form, anything else the decimal one. Both decimal paths scan with
 * read_mantissa, so value and length agree on where the digits end; the exponent and the radix
 * form each have one function for the value and one for the end, which must accept the same bytes.
 */
#include "services/number_syntax.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

namespace sundial {
namespace {

constexpr int kSignificantDigits = 18;
constexpr int kMaxExponent = 9999;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The 99 is above every radix used here, so the one test "digit_value(c) < radix" stops at wrong
// digits and at other bytes alike.
int digit_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// 0 means that no radix letter follows the '&'; the callers then read octal and leave the byte in
// place as a possible digit.
int radix_of(char c) {
  switch (c) {
    case 'H': case 'h': return 16;
    case 'O': case 'o': case 'Q': case 'q': return 8;
    case 'B': case 'b': return 2;
    default: return 0;
  }
}

// "&H", "&O", "&Q", "&B" or a bare "&" (octal): sixteen bits, read as a
// signed number; a value past 65,535 gives 0.
float radix_number(std::string_view text) {
  std::size_t i = 1;
  int radix = i < text.size() ? radix_of(text[i]) : 0;
  if (radix) ++i;
  else radix = 8;
  std::uint32_t value = 0;
  for (; i < text.size() && digit_value(text[i]) < radix; ++i) {
    // The check after each digit keeps value at 65,535 or less, so this step reaches at most
    // 65,535 * 16 + 15 and cannot overflow 32 bits.
    value = value * radix + digit_value(text[i]);
    if (value > 0xFFFF) return 0;
  }
  return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
}

struct DecimalParts {
  bool negative = false;
  std::string digits;   // the significant digits kept
  long long scale = 0;  // power of ten to apply to the digits
  // Tells "0", a number whose digits stay empty because leading zeros are skipped, from "-", which
  // is no number.
  bool any_digit = false;
  std::size_t end = 0;
};

// Starts at parts.end, which the caller sets past a sign, and leaves it at the first byte not
// taken. The value is digits times ten to the scale: "12.5" gives "125" and -1, "0.05" gives "5"
// and -2. Leading zeros do not use up the 18 digits.
void read_mantissa(std::string_view text, DecimalParts& parts) {
  std::size_t& i = parts.end;
  bool seen_point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (!is_digit(c)) break;
    parts.any_digit = true;
    if (parts.digits.empty() && c == '0') {
      if (seen_point) --parts.scale;
      continue;
    }
    if (parts.digits.size() < kSignificantDigits) {
      parts.digits += c;
      if (seen_point) --parts.scale;
    } else if (!seen_point) {
      ++parts.scale;  // a dropped digit before the point still counts as a zero
    }
  }
}

long long read_exponent(std::string_view text, std::size_t i) {
  if (i >= text.size() || std::string_view("EeDd").find(text[i]) == std::string_view::npos)
    return 0;
  ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long exponent = 0;
  // The cap is applied at each digit, so an exponent of any length cannot overflow.
  for (; i < text.size() && is_digit(text[i]); ++i)
    exponent = std::min<long long>(exponent * 10 + (text[i] - '0'), kMaxExponent);
  return negative ? -exponent : exponent;
}

float to_single(double value) {
  if (std::fabs(value) > std::numeric_limits<float>::max())
    return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value));
  return static_cast<float>(value);
}

float decimal_number(std::string_view text) {
  DecimalParts parts;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    parts.negative = text[0] == '-';
    parts.end = 1;
  }
  read_mantissa(text, parts);
  if (!parts.any_digit || parts.digits.empty()) return 0;
  // "12.5E3" has digits "125", scale -1 and exponent 3, so "125e2" is written and read back as
  // 12500.
  const long long exponent = parts.scale + read_exponent(text, parts.end);
  // The kept digits and their power of ten, read back by from_chars so
  // that the value is rounded once; written in place, since every number
  // field of the settings comes this way.
  char written[kSignificantDigits + 1 + std::numeric_limits<long long>::digits10 + 2];
  // The buffer has room for 18 digits, the 'e' and an exponent of up to 19 digits with its minus
  // sign.
  char* end = std::copy(parts.digits.begin(), parts.digits.end(), written);
  *end++ = 'e';
  end = std::to_chars(end, std::end(written), exponent).ptr;
  double value = 0;
  const auto result = std::from_chars(written, end, value);
  // from_chars leaves value unchanged and gives this same code for too large and too small, so the
  // sign of the exponent decides between infinity and 0.
  if (result.ec == std::errc::result_out_of_range)
    value = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return to_single(parts.negative ? -value : value);
}

// The letter and sign belong to the number even without digits: "1E+" is 3 bytes long, and
// read_exponent gives 0 for it.
std::size_t exponent_end(std::string_view text, std::size_t i) {
  if (i >= text.size() || std::string_view("EeDd").find(text[i]) == std::string_view::npos)
    return i;
  ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && is_digit(text[i])) ++i;
  return i;
}

// Goes on past 65,535, where radix_number stops: "&H10001" has the value 0 but a length of 7.
std::size_t radix_end(std::string_view text) {
  std::size_t i = 1;
  int radix = i < text.size() ? radix_of(text[i]) : 0;
  if (radix) ++i;
  else radix = 8;
  while (i < text.size() && digit_value(text[i]) < radix) ++i;
  return i;
}

}  // namespace

std::size_t number_syntax_length(std::string_view text) {
  if (!text.empty() && text[0] == '&') return radix_end(text);
  DecimalParts parts;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) parts.end = 1;
  read_mantissa(text, parts);
  return parts.any_digit ? exponent_end(text, parts.end) : 0;
}

float number_from_syntax(std::string_view text) {
  if (!text.empty() && text[0] == '&') return radix_number(text);
  return decimal_number(text);
}

}  // namespace sundial
