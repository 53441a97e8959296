#pragma once

#include <string>
#include <utility>
#include <variant>

#include "platform/failure.h"

namespace slx {

// What went wrong, as a call that gives back a value returns it: its words,
// and its kind where a caller must tell kinds apart (the system's error
// number; 0 for a fault that has none):
// `return Failed{errorLine("open", path, errno), errno};`.
struct Failed {
  std::string what;
  int code = 0;
};

// The value a call gives back, or what kept it from being made: one result
// in place of an out-parameter beside a Failure.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failed failed) : state_(std::in_place_index<1>, std::move(failed)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  // What went wrong, or nothing when there is a value.
  Failure failure() const {
    if (*this) return std::nullopt;
    return std::get<1>(state_).what;
  }

  // The kind of what went wrong: its error number, 0 when it has none or
  // there is a value.
  int code() const { return *this ? 0 : std::get<1>(state_).code; }

 private:
  std::variant<T, Failed> state_;
};

}  // namespace slx
