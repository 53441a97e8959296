#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace slx {

// What sort of failure an Error is, for a caller that must act on it: the
// system's error number where a system call failed, or a reason that the
// module that failed names in an enum of its own. The two are kept apart, and
// so are the enums of different modules, so that no reason equals an error
// number, or another module's reason, by accident.
// A module's reasons are a scoped enum: an unscoped one would turn into an
// int, and so into an error number, without a word.
template <class E>
concept ReasonEnum = std::is_enum_v<E> && !std::is_convertible_v<E, int>;

class Kind {
 public:
  // A system call's failure, by the error number it set.
  static Kind system(int errnum) { return Kind(nullptr, errnum); }

  // A reason of the failing module's own: `Kind(SaveReason::Changed)`.
  template <ReasonEnum E>
  Kind(E reason) : domain_(&kDomain<E>), value_(static_cast<int>(reason)) {}

  // The error number of a system call's failure; 0 for a named reason.
  int errnum() const { return domain_ == nullptr ? value_ : 0; }

  // Whether this is the named reason `reason`.
  template <ReasonEnum E>
  bool is(E reason) const {
    return domain_ == &kDomain<E> && value_ == static_cast<int>(reason);
  }

  // The named reason, if this is one of E's.
  template <ReasonEnum E>
  std::optional<E> as() const {
    if (domain_ != &kDomain<E>) return std::nullopt;
    return static_cast<E>(value_);
  }

  bool operator==(const Kind&) const = default;

 private:
  // One address per enum in the whole program: what tells one module's
  // reasons from another's.
  template <class E>
  static inline constexpr char kDomain = 0;

  Kind(const void* domain, int value) : domain_(domain), value_(value) {}

  const void* domain_;
  int value_;
};

// What went wrong: the words the user reads ("open <path>: no such file or
// directory") and its kind. `return fileError("open", path, errno);`
// or `return Error("the blacklist changed", SaveReason::Changed);`.
//
// What a failure means for the run: a step's failure goes back to the run
// sequence (cli/run.cc), which prints it as the fatal line or as an output
// line and sets the exit status. A failure at a single app or process group
// (a uid group that can't be opened, a control file that can't be written)
// is printed where it happens, through the output module, while the other
// apps and groups go on. Nothing below the front end ends the process.
struct Error {
  Error(std::string words, int errnum) : what(std::move(words)), kind(Kind::system(errnum)) {}
  Error(std::string words, Kind sort) : what(std::move(words)), kind(sort) {}

  std::string what;
  Kind kind;
};

// The value a call gives back, or what kept it from being made.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  // What went wrong; only when there is no value.
  const Error& error() const { return std::get<1>(state_); }
  Error& error() { return std::get<1>(state_); }
  // Its words, or nothing when there is a value.
  std::string what() const { return *this ? std::string() : error().what; }

 private:
  std::variant<T, Error> state_;
};

// A call that gives nothing back: it did its work, or what went wrong.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  explicit operator bool() const { return !error_; }
  const Error& error() const { return *error_; }
  Error& error() { return *error_; }
  std::string what() const { return error_ ? error_->what : std::string(); }

 private:
  std::optional<Error> error_;
};

}  // namespace slx
