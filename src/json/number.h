#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace slx::json {

// Converts a literal that already has JSON number syntax to the nearest
// double, independent of the process's locale. A magnitude too small to be
// held becomes zero; one beyond the largest finite double returns false.
bool parseNumber(std::string_view literal, double* out);

// Appends the shortest text that reads back as the same double: plain from
// 1e-6 up to but not including 1e21, exponent form otherwise ("1e+21",
// "1.5e-7"), "-0" for negative zero.
void appendNumber(std::string& out, double value);

// The longest text appendNumber writes ("-1.2345678901234567e-308",
// "-0.0000012345678901234567"), with room to spare.
inline constexpr size_t kMaxNumberText = 32;

// Writes the same text as appendNumber at `out`, which has room for
// kMaxNumberText bytes, and returns its length.
size_t formatNumber(double value, char* out);

}  // namespace slx::json
