// The desktop program's own lines on standard error.
#pragma once

#include <string>

namespace host {

// Writes "quorvelle: LINE" and a newline to standard error, at once.
void say(const std::string& line);
// Called inside a catch block: says in one line what the exception being handled was (memory
// that ran out, a thread that could not start, or its message) and gives the status 70.
int say_uncaught();

}  // namespace host
