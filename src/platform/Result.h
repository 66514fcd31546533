#pragma once
// The one way a reader or a file operation says it failed: a value, or the
// reason it could not give one. The layer that talks to the user decides what
// to show; the reason is written so that it can be shown as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kn {

struct Error {
  std::string reason;             // "No space left on device", "file too short for its 12 faces"
  std::string file;               // the file or entry concerned, when there is one
  std::optional<std::uint64_t> offset;  // byte offset in it, for parsers

  // "file: reason" or "file at byte N: reason", or the reason alone.
  std::string Text() const {
    std::string text;
    if (!file.empty()) text = file;
    if (offset) text += (text.empty() ? "at byte " : " at byte ") + std::to_string(*offset);
    if (!text.empty()) text += ": ";
    return text + reason;
  }
};

template <class T>
class [[nodiscard]] Result {
public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  const Error& error() const { return std::get<1>(state_); }

  // A value equal to other (a failure equals no value).
  friend bool operator==(const Result& result, const T& other) { return result.ok() && result.value() == other; }

private:
  std::variant<T, Error> state_;
};

// A result without a value: success, or the reason of the failure.
template <>
class [[nodiscard]] Result<void> {
public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace kn
