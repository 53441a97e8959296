#include "json/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <system_error>

#if !defined(__cpp_lib_to_chars)
#include <clocale>
#include <locale.h>
#endif

namespace slx::json {
namespace {

#if defined(__cpp_lib_to_chars)
// For a literal that from_chars finds out of range: is it too large, rather
// than too small? Its digits aren't all zero (zero is never out of range), so
// the power of ten of its first significant digit, as written, tells.
bool tooLarge(std::string_view literal) {
  const size_t e = std::min(literal.find_first_of("eE"), literal.size());
  const std::string_view mantissa = literal.substr(0, e);
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  // "120.5": 2; "0.05": -2.
  const long power = first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
  long exponent = 0;
  if (e < literal.size()) {
    std::string_view written = literal.substr(e + 1);
    if (written[0] == '+') written.remove_prefix(1);
    if (std::from_chars(written.data(), written.data() + written.size(), exponent).ec != std::errc())
      return written[0] != '-';  // an exponent beyond a long outweighs any digits
  }
  return exponent > -power;
}
#endif

}  // namespace

std::optional<double> parseNumber(std::string_view literal) {
  double value = 0;
#if defined(__cpp_lib_to_chars)
  if (std::from_chars(literal.data(), literal.data() + literal.size(), value).ec == std::errc::result_out_of_range) {
    if (tooLarge(literal)) return std::nullopt;
    value = literal[0] == '-' ? -0.0 : 0.0;
  }
#else
  // Without a floating-point from_chars, strtod in the C locale stands in: the
  // decimal point then is '.' whatever locale the process runs in.
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  value = ::strtod_l(std::string(literal).c_str(), nullptr, cLocale);
#endif
  if (std::isinf(value)) return std::nullopt;
  return value;
}

void appendNumber(std::string& out, double value) {
  // The scientific form gives the shortest digits; the fixed form would spell
  // out a large whole number's exact binary value (123456789012345683968
  // instead of 123456789012345680000), so plain text is laid out here.
  char buffer[32];
  const auto written = std::to_chars(buffer, std::end(buffer), value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer));  // "-1.25e-07"
  const size_t e = text.find('e');
  if (e == std::string_view::npos) {  // not finite: nothing the reader gives
    out.append(text);
    return;
  }
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  const double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    // The exponent without leading zeros: "1.5e-7", "1e+21".
    out.append(text.substr(0, e + 2));
    out.append(std::to_string(std::abs(exponent)));
    return;
  }
  std::string_view mantissa = text.substr(0, e);
  if (mantissa[0] == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits(1, mantissa[0]);  // "1.25" gives "125"
  if (mantissa.size() > 2) digits.append(mantissa.substr(2));
  if (exponent < 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(digits);
  } else if (digits.size() <= static_cast<size_t>(exponent) + 1) {
    out.append(digits);
    out.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(exponent) + 1);
    out.push_back('.');
    out.append(digits, static_cast<size_t>(exponent) + 1);
  }
}

}  // namespace slx::json
