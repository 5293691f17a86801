// The one way a failure travels through the program: a `Status` is either ok
// or an error carrying a human-readable message (one sentence or two, ready
// to be the message of an `error` event). `StatusOr<T>` is a value or the
// error that prevented it.
//
// Plain values: copy them, return them, hand them to any thread. A function
// that can fail returns one; its caller either handles the error or passes it
// on unchanged (or with context added by `withContext`), up to the place that
// turns it into `fail`.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace px {

class [[nodiscard]] Status {
 public:
  // Ok.
  Status() = default;
  static Status error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !message_.has_value(); }
  // The message of an error; empty when ok.
  const std::string& message() const {
    static const std::string kNone;
    return message_ ? *message_ : kNone;
  }
  // An error whose message is `prefix` followed by this one's; ok stays ok.
  Status withContext(const std::string& prefix) const {
    return ok() ? Status() : Status(prefix + *message_);
  }

  friend bool operator==(const Status&, const Status&) = default;

 private:
  explicit Status(std::string message) : message_(std::move(message)) {}
  std::optional<std::string> message_;
};

template <typename T>
class [[nodiscard]] StatusOr {
 public:
  StatusOr(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  // `status` must be an error.
  StatusOr(Status status)  // NOLINT: implicit by design
      : value_(status.ok() ? Status::error("A value was expected but none was given.")
                           : std::move(status)) {}

  bool ok() const { return std::holds_alternative<T>(value_); }
  Status status() const { return ok() ? Status() : std::get<Status>(value_); }
  // Only when ok().
  T& value() & { return std::get<T>(value_); }
  const T& value() const& { return std::get<T>(value_); }
  T&& value() && { return std::get<T>(std::move(value_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Status> value_;
};

// Where a platform service hands a failure it cannot return to its caller (an
// exception that escaped a handler, a thread that ended badly). Called on
// whichever thread saw the failure.
using FailureHandler = std::function<void(const Status&)>;

// The failure that the exception being handled stands for, as a readable
// message. Call only inside a catch block.
inline Status currentExceptionStatus(const std::string& where) {
  std::string what = "an unknown failure";
  try {
    throw;
  } catch (const std::exception& e) {
    if (e.what() && *e.what()) what = e.what();
  } catch (...) {
  }
  return Status::error("The program failed unexpectedly " + where + ": " + what + ".");
}

}  // namespace px
