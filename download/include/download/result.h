// A value or the reason it could not be had: how the download subsystem reports what it refuses
// or what went wrong, without exceptions.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ch {

struct Failure {
  std::string reason;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  T& Value() { return std::get<0>(state_); }
  const T& Value() const { return std::get<0>(state_); }
  // Empty when Ok().
  const std::string& Reason() const {
    static const std::string kNone;
    return Ok() ? kNone : std::get<1>(state_).reason;
  }

 private:
  std::variant<T, Failure> state_;
};

struct Done {};
// Success without a value, or the reason of a failure.
using Status = Result<Done>;

}  // namespace ch
