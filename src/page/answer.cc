#include "page/answer.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "json/writer.h"

namespace slx::page {

std::string opening() { return R"({"version":1)"; }

void addKey(std::string& out, std::string_view key) {
  if (!out.ends_with('{')) out.push_back(',');
  out.push_back('"');
  out.append(key).append("\":");
}

void addLiteral(std::string& out, std::string_view key, std::string_view json) {
  addKey(out, key);
  out.append(json);
}

void addNumber(std::string& out, std::string_view key, uint64_t number) {
  addLiteral(out, key, std::to_string(number));
}

void addText(std::string& out, std::string_view key, std::string_view text) {
  addKey(out, key);
  json::appendText(out, text);
}

namespace {

Answer errorAnswer(std::string_view words, int status) {
  std::string line = opening();
  addText(line, "error", words);
  line.push_back('}');
  return {std::move(line), status};
}

}  // namespace

Answer badRequest(std::string_view words) { return errorAnswer(words, 2); }

Answer failedAnswer(std::string_view words) { return errorAnswer(words, 1); }

const json::Value* member(const json::Object& request, std::string_view key) {
  for (auto it = request.rbegin(); it != request.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

Result<size_t> listStart(const json::Object& request) {
  const json::Value* value = member(request, "from");
  if (value == nullptr) return size_t{0};
  const auto* number = std::get_if<double>(&value->data);
  // Beyond 2^53 a double no longer tells whole numbers apart.
  constexpr double kLargest = 9007199254740992.0;
  if (number == nullptr || !(*number >= 0) || *number > kLargest || std::floor(*number) != *number)
    return Failed{R"("from" is not a whole number from 0)"};
  return static_cast<size_t>(*number);
}

Failure pagedAnswer(std::string& head, std::string_view key, std::span<const std::string> elements, size_t from) {
  // The tail written after the list, at its longest: a "next" of as many
  // digits as "total" has, and the line feed.
  const size_t total = elements.size();
  const size_t digits = std::to_string(total).size();
  const size_t tailRoom = std::string_view(R"(],"total":,"next":})").size() + 2 * digits + 1;

  addKey(head, key);
  head.push_back('[');
  size_t next = std::min(from, total);
  for (; next < total; ++next) {
    const std::string& text = elements[next];
    const bool first = next == from;
    if (head.size() + (first ? 0 : 1) + text.size() + tailRoom > kMaxAnswerBytes) {
      if (!first) break;
      std::string failure = "element " + std::to_string(next) + " of ";
      json::appendText(failure, key);
      return failure.append(" is too long for one answer");
    }
    if (!first) head.push_back(',');
    head.append(text);
  }
  head.push_back(']');
  addNumber(head, "total", total);
  if (next < total) addNumber(head, "next", next);
  else addLiteral(head, "next", "null");
  head.push_back('}');
  return std::nullopt;
}

}  // namespace slx::page
