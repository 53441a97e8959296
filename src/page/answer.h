#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "platform/failure.h"

namespace slx::page {

// The longest answer, its line feed counted. The page's bridge hands output
// over base64-encoded in a URL of about 2 MB at most; a third of that stays
// far below it.
inline constexpr size_t kMaxAnswerBytes = 512 * 1024;

// The longest JSON text of one element of a list: whatever members come
// before the list and after it fit in the rest.
inline constexpr size_t kMaxElementBytes = kMaxAnswerBytes - 4096;

// What the backend prints (one line of JSON, without its line feed) and the
// exit status it ends with.
struct Answer {
  std::string line;
  int status = 0;
};

// The opening of every answer, `{"version":1`, to which members are added
// each with a leading comma.
std::string opening();

// A request the backend can't take: {"version":1,"error":"<words>"}, status 2.
Answer badRequest(std::string_view words);

// An answer that couldn't be given, not for the request's fault:
// {"version":1,"error":"<words>"}, status 1.
Answer failedAnswer(std::string_view words);

// The member of the request object named `key` (of one written twice the
// last), or nothing.
const json::Value* member(const json::Object& request, std::string_view key);

// Where a list starts: the request's "from", a whole number from 0 (0 when
// absent). Returns what is wrong with it.
Failure listStart(const json::Object& request, size_t* from);

// Completes `head` (an opening with its members) with the list `key`: the
// JSON texts of elements `from`, `from`+1, ... of `total`, as many as fit in
// one answer but at least one while any is left, then "total" and "next"
// (the index to ask for next, or null at the list's end). `element` gives
// the JSON text of one element. Returns what went wrong when one element
// alone is too long for an answer.
Failure pagedAnswer(std::string& head, std::string_view key, size_t total, size_t from,
                    const std::function<std::string(size_t)>& element);

}  // namespace slx::page
