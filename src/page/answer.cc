/*
 * Builds the backend's one-line JSON answers by appending to a string whose outer brace stays open
 * until the last member is in. Error answers are closed at once, while a list answer is handed
 * over as a head that pagedAnswer completes. Paging keeps no state here: the "next" of one answer
 * is what a following request sends as "from", which listStart checks.
 */
#include "page/answer.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "json/writer.h"

namespace slx::page {

std::string opening() { return R"({"version":1)"; }

namespace {

Answer errorAnswer(std::string_view words, int status) {
  std::string line = opening();
  line.append(R"(,"error":)");
  // Words may hold quotes, as in the message about "from", so they are escaped here.
  json::appendText(line, words);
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

Failure listStart(const json::Object& request, size_t* from) {
  *from = 0;
  const json::Value* value = member(request, "from");
  if (value == nullptr) return std::nullopt;
  const auto* number = std::get_if<double>(&value->data);
  // Beyond 2^53 a double no longer tells whole numbers apart.
  constexpr double kLargest = 9007199254740992.0;
  // The negated comparison also refuses NaN, for which each ordering test is false.
  if (number == nullptr || !(*number >= 0) || *number > kLargest || std::floor(*number) != *number)
    return R"("from" is not a whole number from 0)";
  *from = static_cast<size_t>(*number);
  return std::nullopt;
}

Failure pagedAnswer(std::string& head, std::string_view key, size_t total, size_t from,
                    const std::function<std::string(size_t)>& element) {
  // The tail written after the list, at its longest: a "next" of as many
  // digits as "total" has.
  const std::string digits = std::to_string(total);
  const size_t tailRoom = std::string_view(R"(],"total":,"next":})").size() + 2 * digits.size() + 1;  // and the line feed

  head.push_back(',');
  json::appendText(head, key);
  head.append(":[");
  // A start past the end, say 7 of 3, becomes 3: the list is empty and "next" is null.
  size_t next = std::min(from, total);
  while (next < total) {
    const std::string text = element(next);
    const bool first = next == from;
    const size_t room = (first ? 0 : 1) + text.size();
    if (head.size() + room + tailRoom > kMaxAnswerBytes) {
      // Ending the list here would give a "next" equal to "from", and the caller would ask for the
      // same element for ever. `head` is left unfinished.
      if (first) return "element " + std::to_string(next) + " of \"" + std::string(key) + "\" is too long for one answer";
      break;
    }
    if (!first) head.push_back(',');
    head.append(text);
    ++next;
  }
  head.append(R"(],"total":)").append(digits).append(R"(,"next":)");
  head.append(next < total ? std::to_string(next) : "null");
  head.push_back('}');
  return std::nullopt;
}

}  // namespace slx::page
