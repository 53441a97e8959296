#include "platform/view_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// The batched forms look ahead by a fixed distance: lists shorter than it,
// as long, and longer must give each entry the answer a single lookup gives,
// in order.
TEST(ViewSet, BatchedFormsAgreeWithSingleLookups) {
  for (size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 33, 1000}) {
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) names.push_back("com.app" + std::to_string(i % 997));  // repeats past 997
    std::vector<std::string> stored;
    for (size_t i = 0; i < n; i += 3) stored.push_back(names[i]);

    ViewSet batched(stored.size());
    batched.insertEach(stored);
    ViewSet single(stored.size());
    for (const std::string& name : stored) single.insert(name);
    EXPECT_EQ(batched.size(), single.size()) << n;

    std::vector<size_t> visited;
    batched.lookUpEach(names, [&](size_t i, bool found) {
      visited.push_back(i);
      EXPECT_EQ(found, single.contains(names[i])) << n << " " << names[i];
    });
    std::vector<size_t> inOrder(n);
    for (size_t i = 0; i < n; ++i) inOrder[i] = i;
    EXPECT_EQ(visited, inOrder) << n;
  }
}

// Every byte of a name, at every length the hash handles differently (short
// tails, eight-byte words, sixteen-byte steps), changes its hash: a byte the
// hash passed over would make such names pile up on one probe run.
TEST(ViewSet, EveryByteChangesTheHash) {
  std::vector<uint64_t> hashes;
  for (size_t length = 0; length <= 40; ++length) {
    const std::string base(length, 'a');
    hashes.push_back(ViewSet::hashOf(base));
    for (size_t at = 0; at < length; ++at) {
      std::string changed = base;
      changed[at] = 'b';
      hashes.push_back(ViewSet::hashOf(changed));
    }
  }
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
}

}  // namespace
}  // namespace slx
