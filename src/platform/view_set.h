#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace slx {

// A set of string views (the caller keeps the bytes alive), for the lookups
// that run once per line of lists up to millions of entries long. One table,
// sized once for the expected count (a power of two at least twice it, so
// probe runs stay short), open addressing with linear probing. Each slot
// keeps the view's hash beside it, so a probe compares the bytes only when
// the full hashes agree. Growing past the expected count is allowed: the
// table doubles, but callers that know the count never pay for that.
class ViewSet {
 public:
  explicit ViewSet(size_t expected) { allocate(expected); }

  void insert(std::string_view view) { insert(view, hashOf(view)); }

  // Inserts every view, prefetching ahead like lookUpEach.
  template <typename Views>
  void insertEach(const Views& views) {
    lookAhead(views, [&](size_t i, uint64_t hash) { insert(views[i], hash); });
  }

  bool contains(std::string_view view) const { return contains(view, hashOf(view)); }

  // The same lookup split in two, for callers that look up many views: once
  // the table outgrows the caches every probe is a memory read, and hashing
  // a few views ahead and prefetching their slots lets those reads overlap.
  static uint64_t hashOf(std::string_view view);
  bool contains(std::string_view view, uint64_t hash) const { return slots_[find(view, hash)].hash != 0; }
  void prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  // Calls visit(i, found) for each views[i], in order, prefetching ahead.
  template <typename Views, typename Visit>
  void lookUpEach(const Views& views, Visit&& visit) const {
    lookAhead(views, [&](size_t i, uint64_t hash) { visit(i, contains(views[i], hash)); });
  }

  size_t size() const { return count_; }

 private:
  struct Slot {
    uint64_t hash;  // 0 marks an empty slot; a stored hash always has its top bit set
    const char* data;
    size_t size;
  };

  void insert(std::string_view view, uint64_t hash) {
    if ((count_ + 1) * 2 > slots_.size()) rehash(slots_.size());
    Slot& slot = slots_[find(view, hash)];
    if (slot.hash != 0) return;
    slot = {hash, view.data(), view.size()};
    ++count_;
  }

  // Once the slot has arrived: the stored bytes a match will be compared with.
  void prefetchBytes(uint64_t hash) const {
    const Slot& slot = slots_[hash & mask_];
    if (slot.hash == hash) __builtin_prefetch(slot.data);
  }

  // Calls step(i, hash of views[i]) for each i in order, a two-stage
  // pipeline ahead of it: the slot of the view kFar ahead is asked for, and
  // the stored bytes that the view kNear ahead will be compared with (by then
  // its slot has arrived).
  template <typename Views, typename Step>
  void lookAhead(const Views& views, Step&& step) const {
    constexpr size_t kNear = 8;
    constexpr size_t kFar = 16;
    const size_t n = std::size(views);
    uint64_t hashes[kFar];
    for (size_t i = 0; i < n && i < kFar; ++i) prefetch(hashes[i] = hashOf(views[i]));
    for (size_t i = 0; i < n; ++i) {
      const uint64_t hash = hashes[i % kFar];
      if (i + kFar < n) prefetch(hashes[i % kFar] = hashOf(views[i + kFar]));
      if (i + kNear < n) prefetchBytes(hashes[(i + kNear) % kFar]);
      step(i, hash);
    }
  }

  static constexpr uint64_t kSeed = 0x243f6a8885a308d3;
  static constexpr uint64_t kOdd = 0x9e3779b97f4a7c15;

  static uint64_t load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static uint64_t load32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // The high and low halves of the full 128-bit product, folded together.
  static uint64_t fold(uint64_t a, uint64_t b) {
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
  }

  void allocate(size_t expected) {
    const size_t wanted = expected < 4 ? 8 : std::bit_ceil(expected * 2);
    slots_.assign(wanted, Slot{0, nullptr, 0});
    mask_ = wanted - 1;
    count_ = 0;
  }

  // The index of the slot holding `view`, or of the empty slot where it would go.
  size_t find(std::string_view view, uint64_t hash) const {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.hash == 0) return i;
      if (slot.hash == hash && slot.size == view.size() &&
          (view.empty() || std::memcmp(slot.data, view.data(), view.size()) == 0))
        return i;
    }
  }

  void rehash(size_t expected) {
    std::vector<Slot> old;
    old.swap(slots_);
    allocate(expected);
    for (const Slot& slot : old)
      if (slot.hash != 0) {
        slots_[find(std::string_view(slot.data, slot.size), slot.hash)] = slot;
        ++count_;
      }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// The lists hold package names of a few dozen bytes; the standard library's
// byte hash costs several times more than the probe it serves. This one takes
// eight bytes a step, each pair folded in by a full 64x64→128-bit
// multiplication, so every input bit reaches the low bits that pick the slot.
inline uint64_t ViewSet::hashOf(std::string_view view) {
  const char* p = view.data();
  size_t n = view.size();
  uint64_t h = fold(kSeed, n ^ kOdd);  // folded, not xored: the tail words below are xored in
  while (n > 16) {
    h = fold(load64(p) ^ kOdd, load64(p + 8) ^ h);
    p += 16;
    n -= 16;
  }
  uint64_t a = 0;
  uint64_t b = 0;
  if (n >= 8) {
    a = load64(p);
    b = load64(p + n - 8);
  } else if (n >= 4) {
    a = load32(p);
    b = load32(p + n - 4);
  } else if (n > 0) {
    a = static_cast<unsigned char>(p[0]);
    b = uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 | static_cast<unsigned char>(p[n - 1]);
  }
  return fold(a ^ kOdd, b ^ h) | (uint64_t{1} << 63);
}

}  // namespace slx
