#include "platform/error_line.h"

#include <cstring>

namespace slx {

std::string describeError(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string errorLine(std::string_view op, std::string_view path, int err) {
  return errorLine(op, path, describeError(err));
}

std::string errorLine(std::string_view op, std::string_view path, std::string_view description) {
  std::string line;
  line.reserve(op.size() + path.size() + description.size() + 3);
  line.append(op).append(" ").append(path).append(": ").append(description);
  return line;
}

Error fileError(std::string_view op, std::string_view path, int err) { return Error(errorLine(op, path, err), err); }

}  // namespace slx
