// Expectations on the system's error classes, by exact message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "graphics/errors.hpp"

// Fails the test unless f throws an E whose message() equals message exactly. The handler for E
// stands first, so that the second one sees only other qv::Error types; an exception that is
// neither passes through to the caller.
template <class E, class F>
void expect_error(F&& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const E& e) {
    EXPECT_EQ(e.message(), message);
  } catch (const qv::Error& e) {
    ADD_FAILURE() << "wrong error " << e.printed() << ", expected " << message;
  }
}

template <class F>
void expect_gl_error(F&& f, const std::string& message) {
  expect_error<qv::Gl::GLerror>(f, message);
}

template <class F>
void expect_invalid(F&& f, const std::string& message) {
  expect_error<qv::Invalid_argument>(f, message);
}

template <class F>
void expect_failure(F&& f, const std::string& message) {
  expect_error<qv::Failure>(f, message);
}
