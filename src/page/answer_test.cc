#include "page/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "json/parser.h"
#include "json/writer.h"
#include "platform/result_testing.h"

namespace slx::page {
namespace {

// The elements of a list paged through from 0: every answer's list, in
// order, and every answer checked for its size and its progress.
std::vector<std::string> pageThrough(const std::vector<std::string>& elements, size_t* answers) {
  std::vector<std::string> seen;
  std::vector<std::string> texts;
  for (const std::string& element : elements) json::appendText(texts.emplace_back(), element);
  size_t from = 0;
  *answers = 0;
  for (;;) {
    std::string out = opening();
    const std::optional<std::string> failure = words(pagedAnswer(out, "list", texts, from));
    EXPECT_FALSE(failure) << *failure;
    ++*answers;
    EXPECT_LE(out.size() + 1, kMaxAnswerBytes);
    json::Document doc;
    EXPECT_TRUE(json::parse(out, &doc)) << out.substr(0, 200);
    const auto& object = std::get<json::Object>(doc.value.data);
    const json::Value* list = member(object, "list");
    const json::Value* total = member(object, "total");
    const json::Value* next = member(object, "next");
    EXPECT_EQ(std::get<double>(total->data), static_cast<double>(elements.size()));
    const auto& items = std::get<json::List>(list->data);
    for (const json::Value& item : items) seen.push_back(std::get<std::string>(item.data));
    if (std::holds_alternative<std::nullptr_t>(next->data)) {
      EXPECT_EQ(from + items.size(), elements.size());
      return seen;
    }
    // Always forward, by what this answer held.
    EXPECT_FALSE(items.empty());
    EXPECT_EQ(std::get<double>(next->data), static_cast<double>(from + items.size()));
    from += items.size();
    if (items.empty() || *answers > elements.size()) return seen;
  }
}

TEST(PagedAnswer, EveryElementOnceAndEveryAnswerWithinTheBound) {
  const struct {
    const char* name;
    std::vector<std::string> elements;
    // For the names of control characters: 8 digits, 19,992 characters of six bytes and 2 quotes
    // make 119,962 bytes. Four fit in 524,288 and a fifth doesn't, so 40 names need 10 answers.
    size_t answers;  // at least
  } cases[] = {
      {"empty", {}, 1},
      {"one page", {"com.a", "com.b", ""}, 1},
      // 60,000 names of 20 bytes: over 1.3 MB of JSON.
      {"many short names", std::vector<std::string>(60000, "com.example.app.nr01"), 3},
      // Control characters take six bytes each as \u00XX; DEL stands for
      // itself.
      {"names that escape to six times their size", std::vector<std::string>(40, std::string(20000, '\x01')), 10},
      {"DEL", std::vector<std::string>(40, std::string(20000, '\x7f')), 2},
      // Elements so long that only one fits an answer.
      {"one element an answer", std::vector<std::string>(5, std::string(kMaxElementBytes / 6 - 2, '\x1f')), 5},
      {"the longest element", std::vector<std::string>(3, std::string(kMaxElementBytes - 2, 'a')), 3},
  };
  for (const auto& c : cases) {
    // The stamped number has eight digits for each index used here and replaces eight bytes, so
    // lengths stay as the table gives them. Without it, a repeated or skipped element among equal
    // ones would go unnoticed.
    std::vector<std::string> numbered = c.elements;
    // Each element told apart from the others.
    for (size_t i = 0; i < numbered.size(); ++i)
      if (numbered[i].size() > 8) numbered[i].replace(0, 8, std::to_string(10000000 + i));
    size_t answers = 0;
    EXPECT_EQ(pageThrough(numbered, &answers), numbered) << c.name;
    EXPECT_GE(answers, c.answers) << c.name;
  }
}

TEST(PagedAnswer, StartsWhereAskedAndRefusesAnElementTooLongAlone) {
  const std::vector<std::string> numbers = {"0", "1", "2"};
  std::string out = opening();
  ASSERT_TRUE(pagedAnswer(out, "names", numbers, 1));
  EXPECT_EQ(out, R"({"version":1,"names":[1,2],"total":3,"next":null})");
  out = opening();
  ASSERT_TRUE(pagedAnswer(out, "names", numbers, 7));
  EXPECT_EQ(out, R"({"version":1,"names":[],"total":3,"next":null})");

  out = opening();
  const std::vector<std::string> tooLong(2, std::string(kMaxAnswerBytes, '1'));
  const std::optional<std::string> failure = words(pagedAnswer(out, "names", tooLong, 0));
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, R"(element 0 of "names" is too long for one answer)");
}

// The last element of a list, of every length near what fits: an answer
// that holds it ends the list with "next":null, longer than a "next" of the
// total's digits, and still keeps the bound.
TEST(PagedAnswer, TheListsEndKeepsTheBound) {
  for (const size_t total : {1, 12, 345}) {
    std::vector<std::string> elements(total, "0");
    const size_t near = kMaxAnswerBytes - std::string_view(R"({"version":1,"list":[],"total":,"next":null})").size() -
                        2 * std::to_string(total).size() - 1;
    size_t held = 0;
    for (size_t length = near - 8; length <= near + 8; ++length) {
      elements.back() = std::string(length, '1');
      std::string out = opening();
      if (!pagedAnswer(out, "list", elements, total - 1)) continue;
      ++held;
      EXPECT_LE(out.size() + 1, kMaxAnswerBytes) << total << " elements, the last of " << length << " bytes";
      EXPECT_TRUE(out.ends_with(R"(,"next":null})")) << total;
    }
    EXPECT_GT(held, 0u) << total;
  }
}

TEST(ListStart, AWholeNumberFromZero) {
  const struct {
    const char* request;
    std::optional<size_t> from;  // nothing: refused
  } cases[] = {
      {R"({})", 0},
      {R"({"from":0})", 0},
      {R"({"from":17})", 17},
      {R"({"from":1e3})", 1000},
      {R"({"from":5,"from":2})", 2},
      {R"({"from":-1})", std::nullopt},
      {R"({"from":1.5})", std::nullopt},
      {R"({"from":"3"})", std::nullopt},
      {R"({"from":null})", std::nullopt},
      {R"({"from":1e300})", std::nullopt},
  };
  for (const auto& c : cases) {
    json::Document doc;
    ASSERT_TRUE(json::parse(c.request, &doc)) << c.request;
    const Result<size_t> from = listStart(std::get<json::Object>(doc.value.data));
    if (c.from) {
      ASSERT_TRUE(from) << c.request << ": " << from.what();
      EXPECT_EQ(*from, *c.from) << c.request;
    } else {
      ASSERT_FALSE(from) << c.request;
      EXPECT_EQ(from.what(), R"("from" is not a whole number from 0)");
    }
  }
}

}  // namespace
}  // namespace slx::page
