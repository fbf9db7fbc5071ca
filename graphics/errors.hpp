// The system's error classes, and the fatal-error line that ends the process when one escapes.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace qv {

// Base of the system's errors: each knows the name it is printed under.
class Error : public std::exception {
public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  // The printed form used by the fatal-error line, e.g. Failure("...").
  virtual std::string printed() const = 0;

private:
  std::string message_;
};

// Quotes a message the way the fatal-error line shows it: in double quotes, escaped.
std::string quoted(const std::string& s);

class Failure : public Error {
public:
  using Error::Error;
  std::string printed() const override { return "Failure(" + quoted(message()) + ")"; }
};

class Invalid_argument : public Error {
public:
  using Error::Error;
  std::string printed() const override { return "Invalid_argument(" + quoted(message()) + ")"; }
};

class Out_of_memory : public Error {
public:
  Out_of_memory() : Error("Out of memory") {}
  std::string printed() const override { return "Out_of_memory"; }
};

namespace Gl {
class GLerror : public Error {
public:
  using Error::Error;
  std::string printed() const override { return "Gl.GLerror(" + quoted(message()) + ")"; }
};
}  // namespace Gl

// The printed form of any exception: the system's own, bad_alloc as Out_of_memory, others as Failure.
std::string printed_exception(const std::exception& e);

// "Fatal error: exception %s" with the error's printed form: the line of an error that leaves a
// platform callback, which then ends the process with status 2.
std::string fatal_error_line(const std::exception& e);

}  // namespace qv
