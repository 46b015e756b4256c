// The exception classes that the class-library helpers raise. Callers catch them where they
// occur and fall back to defaults.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A text that does not convert ("'abc' is not a valid integer value").
class EConvertError : public Exception {
  using Exception::Exception;
};
// File streams: open, create, read and write failures.
class EStreamError : public Exception {
  using Exception::Exception;
};
class EFOpenError : public EStreamError {
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
  using EStreamError::EStreamError;
};
// "Unable to write to <file>".
class EIniFileException : public Exception {
  using Exception::Exception;
};
class ERegistryException : public Exception {
  using Exception::Exception;
};
// List index out of bounds and similar misuse of a string list.
class EStringListError : public Exception {
  using Exception::Exception;
};
