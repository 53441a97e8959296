#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace slx::json {

// The nearest double to a literal that already has JSON number syntax,
// whatever the process's locale. A magnitude too small to be held becomes
// zero (keeping the sign); one beyond the largest finite double gives nothing.
std::optional<double> parseNumber(std::string_view literal);

// Appends the shortest text that reads back as the same (finite) double:
// plain from 1e-6 up to but not including 1e21, exponent form otherwise
// ("1e+21", "1.5e-7"), "-0" for negative zero.
void appendNumber(std::string& out, double value);

}  // namespace slx::json
