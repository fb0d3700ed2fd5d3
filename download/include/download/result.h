// A value or the reason it could not be had: how the download subsystem reports what it refuses
// or what went wrong, without exceptions. Every failure carries a code that callers branch on
// and a sentence that a person reads.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ch {

enum class FailureCode {
  kCancelled,    // stopped on request: nothing is wrong
  kUnavailable,  // the server or the link failed in a way that may pass: worth another attempt
  kDataLoss,     // what came is not what was asked for or promised: cut, spliced, or no media
  kRefused,      // the input or the answer is not acceptable, and asking again will not change it
  kLocalIo,      // the disk or the folder failed
};

struct Failure {
  FailureCode code = FailureCode::kRefused;
  std::string reason;
  // kUnavailable: the seconds the server asked to wait before another attempt; -1: none.
  int retryAfterSeconds = -1;
};

inline Failure CancelledError() {
  return {FailureCode::kCancelled, "cancelled"};
}
inline Failure UnavailableError(std::string reason, int retryAfterSeconds = -1) {
  return {FailureCode::kUnavailable, std::move(reason), retryAfterSeconds};
}
inline Failure DataLossError(std::string reason) {
  return {FailureCode::kDataLoss, std::move(reason)};
}
inline Failure RefusedError(std::string reason) {
  return {FailureCode::kRefused, std::move(reason)};
}
inline Failure LocalIoError(std::string reason) {
  return {FailureCode::kLocalIo, std::move(reason)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  T& Value() { return std::get<0>(state_); }
  const T& Value() const { return std::get<0>(state_); }
  // Only when !Ok().
  const Failure& Error() const { return std::get<1>(state_); }
  FailureCode Code() const { return Error().code; }
  bool Is(FailureCode code) const { return !Ok() && Code() == code; }
  // Empty when Ok().
  const std::string& Reason() const {
    static const std::string kNone;
    return Ok() ? kNone : Error().reason;
  }

 private:
  std::variant<T, Failure> state_;
};

struct Done {};
// Success without a value, or the reason of a failure.
using Status = Result<Done>;

}  // namespace ch
