#include "support/display_lock.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace qvtest {

namespace {

std::string lock_path(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }

// libxcb tries the abstract socket of the same name first: a real server may have only that one.
bool abstract_in_use(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path + 1, sizeof addr.sun_path - 2);
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  const bool used = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  close(fd);
  return used;
}

// Made anew or not at all, holding our pid as an X server's does.
bool take_lock(int n) {
  const std::string lock = lock_path(n);
  const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
  if (fd < 0) return false;
  char text[16];
  const int len = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  const bool written = len > 0 && write(fd, text, static_cast<std::size_t>(len)) == len;
  close(fd);
  if (!written) unlink(lock.c_str());
  return written;
}

}  // namespace

DisplayLock::DisplayLock(int first) {
  for (int n = first; n < 1000 && number_ < 0; ++n) {
    if (!take_lock(n)) continue;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (access(socket.c_str(), F_OK) == 0 || abstract_in_use(socket))
      unlink(lock_path(n).c_str());
    else
      number_ = n;
  }
}

DisplayLock::~DisplayLock() {
  if (number_ >= 0) unlink(lock_path(number_).c_str());
}

}  // namespace qvtest
