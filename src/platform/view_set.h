#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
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

  void insert(std::string_view view) {
    if ((count_ + 1) * 2 > slots_.size()) rehash(slots_.size());
    const uint64_t hash = hashOf(view);
    Slot& slot = slots_[find(view, hash)];
    if (slot.hash != 0) return;
    slot = {hash, view.data(), view.size()};
    ++count_;
  }

  bool contains(std::string_view view) const {
    return slots_[find(view, hashOf(view))].hash != 0;
  }

  size_t size() const { return count_; }

 private:
  struct Slot {
    uint64_t hash;  // 0 marks an empty slot; a stored hash always has its top bit set
    const char* data;
    size_t size;
  };

  static uint64_t hashOf(std::string_view view) {
    return std::hash<std::string_view>{}(view) | (uint64_t{1} << 63);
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

}  // namespace slx
