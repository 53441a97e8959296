#include "platform/error_line.h"

#include <array>
#include <cstring>

namespace slx {
namespace {

std::string lookUpDescription(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// One run can report the same error thousands of times (a missing uid group
// for every app without a process), and each strerror call searches the
// message catalogue. The tool runs on one thread.
const std::string& knownDescription(int err) {
  static std::array<std::string, 256> known;
  static std::string other;
  if (err <= 0 || static_cast<size_t>(err) >= known.size()) return other = lookUpDescription(err);
  std::string& text = known[static_cast<size_t>(err)];
  if (text.empty()) text = lookUpDescription(err);
  return text;
}

}  // namespace

std::string describeError(int err) { return knownDescription(err); }

std::string errorLine(std::string_view op, std::string_view path, int err) {
  const std::string& description = knownDescription(err);
  std::string line;
  line.reserve(op.size() + path.size() + description.size() + 3);
  line.append(op).append(" ").append(path).append(": ").append(description);
  return line;
}

}  // namespace slx
