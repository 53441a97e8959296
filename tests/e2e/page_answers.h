#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "page/answer.h"
#include "sandbox_runner.h"

namespace slx::e2e {

// The longest answer of the page's backend, its line feed counted.
using page::kMaxAnswerBytes;

// One answer of the backend, run as the page runs it (slxhelper-page VERB,
// the request on standard input), read with the tool's own JSON parser.
struct PageAnswer {
  RunResult run;
  json::Value value;  // null when the answer wasn't one JSON object

  // The member `key` of the answer, or null when there is none.
  const json::Value& operator[](std::string_view key) const;
};

// Asks the backend, and checks the answer's form whatever it says: one line
// of at most kMaxAnswerBytes on standard output, nothing on standard error,
// a JSON object with "version":1. /sdcard/Android is bound whole.
PageAnswer askPage(const Device& device, std::string_view verb, const std::string& request, RunOptions options = {});

// The member `key` of an object (of one given twice the last), or null.
const json::Value& memberOf(const json::Value& object, std::string_view key);

// A value's text, number or truth; "<not a text>" and the like otherwise.
std::string textOf(const json::Value& value);
double numberOf(const json::Value& value);
bool isNull(const json::Value& value);
// A list's elements; none when it isn't a list.
const std::vector<json::Value>& listOf(const json::Value& value);

// Asks for every page of the list `key` (from `from` on, as "next" says) and
// returns its elements in order, checking on the way that every answer has
// at least one element while any is left, that "total" stays the same and
// that "next" moves on by the answer's own elements. *answers counts them.
std::vector<const json::Value*> pageThrough(const Device& device, std::string_view verb, std::string_view key,
                                            std::vector<PageAnswer>* answers, double from = 0);

}  // namespace slx::e2e
