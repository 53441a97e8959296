#include "platform/view_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace slx {
namespace {

// Membership is by the bytes, never by the address or a prefix: the same text
// stored elsewhere is found, a prefix, an extension or an embedded NUL isn't.
TEST(ViewSet, MembershipByContent) {
  const std::string stored[] = {"com.a", "", std::string("x\0y", 3), "com.a"};
  ViewSet set(4);
  for (const std::string& s : stored) set.insert(s);
  EXPECT_EQ(set.size(), 3u);  // the repeated "com.a" is stored once

  const struct {
    std::string probe;
    bool found;
  } cases[] = {
      {"com.a", true}, {"", true}, {std::string("x\0y", 3), true},
      {"com.", false}, {"com.ab", false}, {"x", false}, {std::string("x\0z", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(set.contains(c.probe), c.found) << c.probe;
}

// More entries than announced (and an empty announcement) make the table grow
// without losing any; collisions in a small table still resolve by content.
TEST(ViewSet, GrowsPastTheExpectedCount) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("pkg" + std::to_string(i));
  for (size_t expected : {size_t{0}, size_t{3}, names.size()}) {
    ViewSet set(expected);
    for (size_t i = 0; i < names.size(); i += 2) set.insert(names[i]);
    EXPECT_EQ(set.size(), names.size() / 2);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(set.contains(names[i]), i % 2 == 0) << names[i] << " " << expected;
  }
}

}  // namespace
}  // namespace slx
