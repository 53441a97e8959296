#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "platform/result.h"

namespace slx::page {

// The longest answer, its line feed counted. The page's bridge hands output
// over base64-encoded in a URL of about 2 MB at most; a third of that stays
// far below it.
inline constexpr size_t kMaxAnswerBytes = 512 * 1024;

// The longest JSON text of one element of a list: whatever members come
// before the list and after it fit in the rest.
inline constexpr size_t kMaxElementBytes = kMaxAnswerBytes - 4096;

// Why a request or an answer was refused where no system call failed.
enum class AnswerReason { BadFrom, TooLarge };

// What the backend prints (one line of JSON, without its line feed) and the
// exit status it ends with.
struct Answer {
  std::string line;
  int status = 0;
};

// The opening of every answer, `{"version":1`, to which members are added.
std::string opening();

// A member of the object being written at the end of `out`: its key (with
// the comma before it unless it is the object's first), then its value: a
// JSON text, a whole number, or a text written as a JSON string.
void addKey(std::string& out, std::string_view key);
void addLiteral(std::string& out, std::string_view key, std::string_view json);
void addNumber(std::string& out, std::string_view key, uint64_t number);
void addText(std::string& out, std::string_view key, std::string_view text);

// A request the backend can't take: {"version":1,"error":"<words>"}, status 2.
Answer badRequest(std::string_view words);

// An answer that couldn't be given, not for the request's fault:
// {"version":1,"error":"<words>"}, status 1.
Answer failedAnswer(std::string_view words);

// The member of the request object named `key` (of one written twice the
// last), or nothing.
const json::Value* member(const json::Object& request, std::string_view key);

// Where a list starts: the request's "from", a whole number from 0 (0 when
// absent), or what is wrong with it.
Result<size_t> listStart(const json::Object& request);

// The most bytes a list of `total` elements takes in an answer besides its
// elements and the commas between them: the comma before its key, the key,
// and `],"total":<total>,"next":<index or null>}` after it.
size_t listFrameBytes(std::string_view key, size_t total);

// How many of `elements` (JSON texts), from `from` on, fit in `room` bytes
// with the commas between them; *bytes (when given) is what they take.
size_t fittingElements(std::span<const std::string> elements, size_t from, size_t room, size_t* bytes = nullptr);

// Completes `out` (an object with its members so far) with the list `key`:
// `count` of `elements` (their JSON texts) from `from` on, then "total" and
// "next" (the index to ask for next, or null at the list's end), and the
// object's closing brace.
void completeWithList(std::string& out, std::string_view key, std::span<const std::string> elements, size_t from,
                      size_t count);

// Completes `head` (an opening with its members) with the list `key`:
// `elements` from `from` on, as many as fit in one answer but at least one
// while any is left. Returns what went wrong when one element doesn't fit an
// answer even alone (one over kMaxElementBytes may not).
Result<void> pagedAnswer(std::string& head, std::string_view key, std::span<const std::string> elements, size_t from);

// A verb's whole answer of one paged list: the request's "from" taken (a bad
// one is a bad request), then `members` writes what the answer says before
// the list into it and gives the list's elements, then the list from there.
Answer listAnswer(const json::Object& request, std::string_view key,
                  const std::function<std::vector<std::string>(std::string&)>& members);

}  // namespace slx::page
