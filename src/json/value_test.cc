#include "json/value.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace slx::json {
namespace {

using namespace std::string_literals;

Value object(std::string key, Value value) {
  Object members;
  members.push_back(Member{std::move(key), std::move(value)});
  return Value(std::move(members));
}

// Each value equals itself and its copy and differs from every other, most of
// them in one place only: the kind, a number's sign, a byte of text, a size,
// a key, or a number three levels down.
TEST(Value, EqualsOnlyTheSameKindAndContent) {
  std::vector<Value> values;
  values.emplace_back();
  values.emplace_back(false);
  values.emplace_back(true);
  values.emplace_back(0.0);
  values.emplace_back(-0.0);
  values.emplace_back(1.0);
  values.emplace_back(""s);
  values.emplace_back("0"s);
  values.emplace_back("x\0y"s);
  values.emplace_back("x\0z"s);
  values.emplace_back(std::string(1000, 'z'));
  values.emplace_back(List());
  values.emplace_back(List(1));
  values.emplace_back(List(2));
  values.emplace_back(List{Value(false)});
  values.emplace_back(Object());
  values.push_back(object("a", Value()));
  values.push_back(object("b", Value()));
  values.push_back(object("a", Value(false)));
  values.emplace_back(List{Value(List{object("k", Value(1.0))})});
  values.emplace_back(List{Value(List{object("k", Value(2.0))})});
  for (size_t i = 0; i < values.size(); ++i) {
    const Value copy = values[i];
    EXPECT_EQ(copy, values[i]) << i;
    for (size_t j = 0; j < values.size(); ++j) EXPECT_EQ(values[i] == values[j], i == j) << i << " / " << j;
  }
}

// A copy owns its own memory: it stays whole when the original goes.
TEST(Value, CopiesAreDeepAndIndependent) {
  auto build = [] { return Value(List{Value(), object("a", Value(List{Value("a long text on the heap"s), Value(1.5)}))}); };
  auto original = std::make_unique<Value>(build());
  const Value copy = *original;
  original.reset();
  EXPECT_EQ(copy, build());
}

}  // namespace
}  // namespace slx::json
