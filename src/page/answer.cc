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
  // Searched from the back, so the first match is the last one written.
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
    return Error(R"("from" is not a whole number from 0)", AnswerReason::BadFrom);
  return static_cast<size_t>(*number);
}

size_t listFrameBytes(std::string_view key, size_t total) {
  // A "next" of as many digits as "total" has, or null, which is longer
  // than up to three.
  const size_t digits = std::to_string(total).size();
  return std::string_view(R"(,"":[],"total":,"next":})").size() + key.size() + digits +
         std::max(digits, std::string_view("null").size());
}

size_t fittingElements(std::span<const std::string> elements, size_t from, size_t room, size_t* bytes) {
  size_t used = 0;
  size_t next = std::min(from, elements.size());
  for (; next < elements.size(); ++next) {
    const size_t more = (next == from ? 0 : 1) + elements[next].size();
    if (used + more > room) break;
    used += more;
  }
  if (bytes != nullptr) *bytes = used;
  return next - std::min(from, elements.size());
}

void completeWithList(std::string& out, std::string_view key, std::span<const std::string> elements, size_t from,
                      size_t count) {
  const size_t total = elements.size();
  addKey(out, key);
  out.push_back('[');
  size_t next = std::min(from, total);
  for (const size_t end = next + count; next < end; ++next) {
    if (next != from) out.push_back(',');
    out.append(elements[next]);
  }
  out.push_back(']');
  addNumber(out, "total", total);
  if (next < total) addNumber(out, "next", next);
  else addLiteral(out, "next", "null");
  out.push_back('}');
}

Result<void> pagedAnswer(std::string& head, std::string_view key, std::span<const std::string> elements, size_t from) {
  // The line feed after the answer.
  const size_t around = head.size() + listFrameBytes(key, elements.size()) + 1;
  const size_t count = fittingElements(elements, from, kMaxAnswerBytes - std::min(around, kMaxAnswerBytes));
  if (count == 0 && from < elements.size()) {
    std::string failure = "element " + std::to_string(from) + " of ";
    json::appendText(failure, key);
    return Error(failure.append(" is too long for one answer"), AnswerReason::TooLarge);
  }
  completeWithList(head, key, elements, from, count);
  return {};
}

Answer listAnswer(const json::Object& request, std::string_view key,
                  const std::function<std::vector<std::string>(std::string&)>& members) {
  const Result<size_t> from = listStart(request);
  if (!from) return badRequest(from.error().what);
  std::string out = opening();
  const std::vector<std::string> elements = members(out);
  if (Result<void> paged = pagedAnswer(out, key, elements, *from); !paged) return failedAnswer(paged.error().what);
  return {std::move(out), 0};
}

}  // namespace slx::page
