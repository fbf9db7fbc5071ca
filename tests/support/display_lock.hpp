// A display number that no X server has, held for a test's length by the lock file an X server
// makes (/tmp/.XN-lock), so that xvfb-run -a, Xvfb -displayfd and other tests pass it by.
#pragma once

#include <string>

namespace qvtest {

class DisplayLock {
public:
  // The first number from first on whose lock file could be made and which has no socket; none
  // (number() -1) when every number up to 999 is taken.
  explicit DisplayLock(int first);
  ~DisplayLock();
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

  int number() const { return number_; }
  // ":N", or empty when none was free.
  std::string display() const { return number_ < 0 ? std::string() : ":" + std::to_string(number_); }
  // The server's socket path, /tmp/.X11-unix/XN.
  std::string socket_path() const { return "/tmp/.X11-unix/X" + std::to_string(number_); }

private:
  int number_ = -1;
};

}  // namespace qvtest
