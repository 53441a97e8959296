#include "json/value.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace slx::json {
namespace {

// Texts up to eight bytes live inside the value, longer ones on the heap:
// both kinds, and the boundary, read back byte for byte, survive copies and
// moves, and compare by content.
TEST(Value, TextInPlaceAndOnTheHeap) {
  for (const std::string& text : {std::string(), std::string("a"), std::string("8 bytes!"), std::string("nine byte"),
                                 std::string("x\0y", 3), std::string(1000, 'z')}) {
    const Value v = Value::ofText(text);
    EXPECT_EQ(v.kind(), Value::Kind::Text);
    EXPECT_EQ(v.text(), text);
    Value copy = v;
    EXPECT_EQ(copy, v);
    Value moved = std::move(copy);
    EXPECT_EQ(moved.text(), text);
    EXPECT_EQ(copy.kind(), Value::Kind::Null);  // a moved-from value is null
    EXPECT_FALSE(Value::ofText(text + "!") == v) << text;
  }
}

// A copy is deep: it compares equal, owns its own memory (the original can
// go), and a difference anywhere below makes the two unequal.
TEST(Value, CopiesAreDeepAndIndependent) {
  auto build = [](double leaf) {
    std::vector<Member> members;
    members.push_back(Member{"a", Value::ofList({Value::ofText("a long text on the heap"), Value::ofNumber(leaf)})});
    members.push_back(Member{"b", Value::ofBool(true)});
    return Value::ofList({Value(), Value::ofObject(std::move(members))});
  };
  auto original = std::make_unique<Value>(build(1));
  const Value copy = *original;
  EXPECT_EQ(copy, *original);
  EXPECT_FALSE(copy == build(2));
  EXPECT_FALSE(Value::ofNumber(0.0) == Value::ofNumber(-0.0));
  original.reset();
  EXPECT_EQ(copy, build(1));
  EXPECT_EQ(copy.items()[1].members()[0].value.items()[0].text(), "a long text on the heap");
}

// Assigning a value one of its own children replaces it with that child
// whole, without reading freed memory (the sanitizer build checks).
TEST(Value, TakesOverItsOwnChild) {
  Value v = Value::ofList({Value::ofList({Value::ofText("inner text, on the heap")})});
  Value child = v.items()[0];
  v = std::move(const_cast<Value&>(v.items()[0]));
  EXPECT_EQ(v, child);
  v = v.items()[0];
  EXPECT_EQ(v.text(), "inner text, on the heap");
}

// Asking a value for what another kind holds gives nothing rather than the
// bits of what it does hold (a list's element count is no text length).
TEST(Value, AccessorsOfAnotherKindReadAsEmpty) {
  const Value values[] = {Value(), Value::ofBool(true), Value::ofNumber(2.5), Value::ofText("some text longer than eight"),
                          Value::ofList({Value::ofBool(true), Value()}),
                          Value::ofObject(std::vector<Member>{Member{"k", Value::ofNumber(1)}})};
  for (const Value& v : values) {
    const Value::Kind kind = v.kind();
    EXPECT_TRUE(kind == Value::Kind::Bool || !v.boolean());
    EXPECT_TRUE(kind == Value::Kind::Number || v.number() == 0);
    EXPECT_TRUE(kind == Value::Kind::Text || v.text().empty());
    EXPECT_TRUE(kind == Value::Kind::List || v.items().empty());
    EXPECT_TRUE(kind == Value::Kind::Object || v.members().empty());
  }
}

}  // namespace
}  // namespace slx::json
