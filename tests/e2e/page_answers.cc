#include "page_answers.h"

#include <gtest/gtest.h>

#include <variant>

#include "json/parser.h"

namespace slx::e2e {
namespace {

const json::Value kNull;
const std::vector<json::Value> kNoElements;

}  // namespace

const json::Value& PageAnswer::operator[](std::string_view key) const { return memberOf(value, key); }

const json::Value& memberOf(const json::Value& value, std::string_view key) {
  const auto* object = std::get_if<json::Object>(&value.data);
  if (object == nullptr) return kNull;
  for (auto it = object->rbegin(); it != object->rend(); ++it)
    if (it->key == key) return it->value;
  return kNull;
}

std::string textOf(const json::Value& value) {
  const auto* text = std::get_if<std::string>(&value.data);
  return text ? *text : "<not a text>";
}

double numberOf(const json::Value& value) {
  const auto* number = std::get_if<double>(&value.data);
  return number ? *number : -1;
}

bool isNull(const json::Value& value) { return std::holds_alternative<std::nullptr_t>(value.data); }

const std::vector<json::Value>& listOf(const json::Value& value) {
  const auto* list = std::get_if<json::List>(&value.data);
  return list ? *list : kNoElements;
}

PageAnswer askPage(const Device& device, std::string_view verb, const std::string& request, RunOptions options) {
  options.page = true;
  options.input = request;
  // The folder that holds the blacklist's, whole, as the page sees it: the
  // blacklist's folder may be missing, made by a save, or a link.
  device.mkdir("/sdcard/Android");
  options.writable.push_back("/sdcard/Android");
  PageAnswer answer;
  answer.run = runTool(device, {std::string(verb)}, options);
  const std::string& out = answer.run.out;
  EXPECT_FALSE(answer.run.timedOut) << verb;
  EXPECT_EQ(answer.run.err, "") << verb;
  EXPECT_LE(out.size(), kMaxAnswerBytes) << verb;
  EXPECT_TRUE(out.ends_with('\n') && out.find('\n') == out.size() - 1)
      << verb << ": not one line: " << out.substr(0, 300);
  json::Document doc;
  const std::string_view line = std::string_view(out).substr(0, out.find('\n'));
  if (Result<void> parsed = json::parse(line, &doc); !parsed) {
    ADD_FAILURE() << verb << ": not JSON (" << parsed.error().what << "): " << out.substr(0, 300);
    return answer;
  }
  answer.value = std::move(doc.value);
  EXPECT_TRUE(std::holds_alternative<json::Object>(answer.value.data)) << verb << ": not an object: " << line;
  EXPECT_EQ(numberOf(answer["version"]), 1) << verb << ": " << line.substr(0, 300);
  return answer;
}

std::vector<const json::Value*> pageThrough(const Device& device, std::string_view verb, std::string_view key,
                                            std::vector<PageAnswer>* answers, double from) {
  answers->clear();
  // Reserved up front: the elements handed back point into the answers.
  answers->reserve(1000);
  std::vector<const json::Value*> elements;
  for (;;) {
    answers->push_back(askPage(device, verb, R"({"from":)" + std::to_string(static_cast<long>(from)) + "}"));
    const PageAnswer& answer = answers->back();
    const auto& page = listOf(answer[key]);
    const double total = numberOf(answer["total"]);
    EXPECT_EQ(total, numberOf(answers->front()["total"])) << verb << " from " << from;
    for (const json::Value& element : page) elements.push_back(&element);
    if (isNull(answer["next"])) {
      EXPECT_EQ(from + static_cast<double>(page.size()), total) << verb << ": ended early";
      return elements;
    }
    EXPECT_FALSE(page.empty()) << verb << " from " << from << ": no element, yet not the end";
    EXPECT_EQ(numberOf(answer["next"]), from + static_cast<double>(page.size())) << verb << " from " << from;
    if (page.empty() || answers->size() == answers->capacity()) {
      ADD_FAILURE() << verb << ": the pages don't end";
      return elements;
    }
    from = numberOf(answer["next"]);
  }
}

}  // namespace slx::e2e
