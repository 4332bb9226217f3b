// The toolkit's one error type and a small value-or-error result.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace toolkit {

enum class ErrorCode {
  OpenFailed,       // the file could not be opened or created
  SeekFailed,       // a position could not be set
  ReadFailed,       // the system reported a read error
  WriteFailed,      // the system reported a write error, or wrote less than asked
  ShortFile,        // the file ends before the data it must hold
  OutOfRange,       // an address or size lies outside what the format allows
  BadFormat,        // the bytes are not of the expected kind
  Refused,          // the request was declined (by the user or a rule)
};

struct Error {
  ErrorCode code;
  std::string detail;  // what was being done, and on which file or address
};

// Human-readable English text of an error, for logs and the command line.
std::string ErrorText(const Error& error);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T result) : state_(std::move(result)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success or an error, for operations that produce no value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_{ErrorCode::Refused, {}};
  bool failed_ = false;
};

inline Status Ok() { return {}; }

inline Error MakeError(ErrorCode code, std::string detail) { return Error{code, std::move(detail)}; }

}  // namespace toolkit
