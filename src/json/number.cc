#include "json/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#if !defined(__cpp_lib_to_chars)
#include <clocale>
#include <locale.h>
#endif

namespace slx::json {
namespace {

#if !defined(__cpp_lib_to_chars)
// Without a floating-point from_chars, strtod in the C locale stands in: the
// decimal point then is '.' whatever locale the process runs in.
double parseInCLocale(const std::string& literal) {
  static locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return ::strtod_l(literal.c_str(), nullptr, c_locale);
}
#else
// For a literal the conversion calls out of range: is it too large (rather
// than too small)? The literal's decimal exponent tells: the position of its
// first significant digit plus its written exponent.
bool tooLarge(std::string_view literal) {
  size_t i = literal[0] == '-' ? 1 : 0;
  long position = 0;  // power of ten of the first significant digit
  bool seen = false;
  long integerDigits = 0;
  for (; i < literal.size() && literal[i] >= '0' && literal[i] <= '9'; ++i) {
    if (literal[i] != '0') seen = true;
    if (seen) ++integerDigits;
  }
  if (seen) {
    position = integerDigits - 1;
  } else if (i < literal.size() && literal[i] == '.') {
    long zeros = 0;
    for (++i; i < literal.size() && literal[i] == '0'; ++i) ++zeros;
    position = -(zeros + 1);
  }
  const size_t e = literal.find_first_of("eE");
  long exponent = 0;
  if (e != std::string_view::npos) {
    size_t j = e + 1;
    const bool negative = literal[j] == '-';
    if (literal[j] == '+' || literal[j] == '-') ++j;
    for (; j < literal.size(); ++j) {
      exponent = exponent * 10 + (literal[j] - '0');
      if (exponent > 100000000) break;  // far beyond any double either way
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0;
}
#endif

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common short literals: at most 15 significant digits and a power of
// ten of at most 22 either way. Their digits and the power are then both
// exact doubles, and one multiplication or division rounds correctly, to the
// very double the general conversion gives. False: use that conversion.
bool parseShort(std::string_view literal, double* out) {
  size_t i = 0;
  const bool negative = literal[0] == '-';
  if (negative) ++i;
  std::uint64_t digits = 0;
  int significant = 0;
  int power = 0;
  auto take = [&](char c) {
    if (digits == 0 && c == '0') return;
    digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    ++significant;
  };
  for (; i < literal.size() && literal[i] >= '0' && literal[i] <= '9'; ++i) take(literal[i]);
  if (i < literal.size() && literal[i] == '.') {
    for (++i; i < literal.size() && literal[i] >= '0' && literal[i] <= '9'; ++i) {
      take(literal[i]);
      --power;
    }
  }
  if (i < literal.size()) {  // the exponent
    ++i;
    const bool negativeExponent = literal[i] == '-';
    if (literal[i] == '+' || literal[i] == '-') ++i;
    if (literal.size() - i > 4) return false;
    int exponent = 0;
    for (; i < literal.size(); ++i) exponent = exponent * 10 + (literal[i] - '0');
    power += negativeExponent ? -exponent : exponent;
  }
  if (significant > 15) return false;
  double value = static_cast<double>(digits);
  if (digits != 0) {
    if (power < -22 || power > 22) return false;
    value = power < 0 ? value / kExactPowers[-power] : value * kExactPowers[power];
  }
  *out = negative ? -value : value;
  return true;
}

}  // namespace

bool parseNumber(std::string_view literal, double* out) {
  if (parseShort(literal, out)) return true;
#if defined(__cpp_lib_to_chars)
  double value = 0;
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    if (tooLarge(literal)) return false;
    value = literal[0] == '-' ? -0.0 : 0.0;
  }
#else
  double value = parseInCLocale(std::string(literal));
#endif
  if (std::isinf(value)) return false;
  *out = value;
  return true;
}

namespace {

// The shortest text of a number with a short decimal fraction (3.25, 0.1,
// -17.125), found without the general conversion: the fewest fraction digits
// k for which some whole m makes m / 10^k read back as the value. Tried only
// while one step of 10^-k is wider than the value's rounding interval, so at
// most one m can qualify and it is the very one the general conversion
// picks. Returns 0 when the number doesn't qualify.
size_t formatShortFraction(double magnitude, char* out) {
  if (magnitude < 1e-6 || magnitude >= 1e15) return 0;
  const double ulp = std::nextafter(magnitude, INFINITY) - magnitude;
  for (int k = 1; k <= 9; ++k) {
    const double scale = kExactPowers[k];
    if (ulp * scale >= 0.5) return 0;
    const double scaled = std::round(magnitude * scale);
    if (scaled >= 9007199254740992.0) return 0;
    const auto guess = static_cast<std::uint64_t>(scaled);
    std::uint64_t found = 0;
    int matches = 0;
    for (std::uint64_t m = guess == 0 ? 0 : guess - 1; m <= guess + 1; ++m) {
      if (m != 0 && static_cast<double>(m) / scale == magnitude) {
        found = m;
        ++matches;
      }
    }
    if (matches > 1) return 0;
    if (matches == 0) continue;
    // found * 10^-k, laid out in plain notation.
    char digits[20];
    size_t n = 0;
    for (std::uint64_t rest = found; rest != 0; rest /= 10) digits[n++] = static_cast<char>('0' + rest % 10);
    while (n < static_cast<size_t>(k) + 1) digits[n++] = '0';  // a leading zero before the point
    char* at = out;
    while (n > static_cast<size_t>(k)) *at++ = digits[--n];
    *at++ = '.';
    while (n > 0) *at++ = digits[--n];
    return static_cast<size_t>(at - out);
  }
  return 0;
}

}  // namespace

size_t formatNumber(double value, char* out) {
  char* const begin = out;
  const double magnitude = std::fabs(value);
  // Whole numbers below 2^53 are exact, so their shortest form is just their
  // digits: written without the general conversion.
  if (magnitude < 9007199254740992.0 && value == std::trunc(value)) {
    if (std::signbit(value)) *out++ = '-';
    auto whole = static_cast<std::uint64_t>(magnitude);
    char digits[20];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    while (n > 0) *out++ = digits[--n];
    return static_cast<size_t>(out - begin);
  }
  if (std::isfinite(value)) {
    char* digits = out + (std::signbit(value) ? 1 : 0);
    if (const size_t n = formatShortFraction(magnitude, digits)) {
      if (digits != out) *out = '-';
      return static_cast<size_t>(digits - out) + n;
    }
  }
  // The fixed format of to_chars spells out a large integer's exact binary
  // value (123456789012345683968); only the scientific format gives the
  // shortest digits (1.2345678901234568e+20), so plain text is laid out here.
  char buffer[64];
  const bool exponentForm = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;  // 64 bytes hold the longest shortest form of a double
  std::string_view text(buffer, static_cast<size_t>(end - buffer));
  const size_t e = text.find('e');
  auto put = [&out](std::string_view part) {
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  };
  auto zeros = [&out](size_t count) {
    std::memset(out, '0', count);
    out += count;
  };
  if (exponentForm) {
    // "1.5e-07" → "1.5e-7": the exponent without leading zeros.
    put(text.substr(0, e + 2));
    std::string_view digits = text.substr(e + 2);
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    put(digits);
    return static_cast<size_t>(out - begin);
  }
  std::string_view mantissa = text.substr(0, e);
  if (mantissa[0] == '-') {
    *out++ = '-';
    mantissa.remove_prefix(1);
  }
  char digitBuffer[24];
  size_t count = 0;
  digitBuffer[count++] = mantissa[0];
  for (size_t i = 2; i < mantissa.size(); ++i) digitBuffer[count++] = mantissa[i];  // past the point
  const std::string_view digits(digitBuffer, count);
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  // exponent lies in [-6, 20] here; digits holds 1 to 17 significant digits.
  if (exponent < 0) {
    put("0.");
    zeros(static_cast<size_t>(-exponent - 1));
    put(digits);
  } else if (digits.size() <= static_cast<size_t>(exponent) + 1) {
    put(digits);
    zeros(static_cast<size_t>(exponent) + 1 - digits.size());
  } else {
    put(digits.substr(0, static_cast<size_t>(exponent) + 1));
    *out++ = '.';
    put(digits.substr(static_cast<size_t>(exponent) + 1));
  }
  return static_cast<size_t>(out - begin);
}

void appendNumber(std::string& out, double value) {
  char buffer[kMaxNumberText];
  out.append(buffer, formatNumber(value, buffer));
}

}  // namespace slx::json
