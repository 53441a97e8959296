#pragma once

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

}  // namespace slx::json
