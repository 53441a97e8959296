#include "json/number.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace slx::json {

std::optional<double> parseNumber(std::string_view literal) {
  // strtod in the C locale, so that the decimal point is '.' whatever locale
  // the process runs in; one parser for every C library the tool is built
  // with (glibc here, bionic on the phone). It rounds to nearest, gives a
  // signed zero for a magnitude too small and infinity for one too large.
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const std::string terminated(literal);
  // Without a locale object (out of memory at the first number), plain strtod
  // parses in the locale the process runs in: "C", as the tool never sets one.
  const double value = cLocale != static_cast<locale_t>(0) ? ::strtod_l(terminated.c_str(), nullptr, cLocale)
                                                           : std::strtod(terminated.c_str(), nullptr);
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
