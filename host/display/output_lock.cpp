#include "host/display/output_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host::display {

namespace {

// The process holding a flock on the file, from /proc/locks ("1: FLOCK ADVISORY WRITE PID
// MAJ:MIN:INODE 0 EOF"); 0 when it is not found there.
long lock_holder(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return 0;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string n, kind, mode, access, pid, file;
    if (fields >> n >> kind >> mode >> access >> pid >> file && kind == "FLOCK" && file == id)
      return std::strtol(pid.c_str(), nullptr, 10);
  }
  return 0;
}

std::string lock_name_of(const std::string& name) { return "." + name + ".lock"; }

}  // namespace

bool lock_output(int fd, const std::string& shown, std::string* error) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) {
    *error = "cannot lock " + shown + ": " + std::strerror(errno);
    return false;
  }
  const long pid = lock_holder(fd);
  *error = shown + " is being written by another quorvelle run" +
           (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string());
  return false;
}

UniqueFd lock_name(int dir_fd, const std::string& name, const std::string& shown, std::string* error) {
  const std::string lock = lock_name_of(name);
  // A run that ends removes its lock file: the one locked must still be the one with the name.
  for (int attempt = 0; attempt < 8; ++attempt) {
    UniqueFd fd(openat(dir_fd, lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd) {
      *error = "cannot make its lock file " + lock + ": " + std::strerror(errno);
      return UniqueFd();
    }
    if (!lock_output(fd.get(), shown, error)) return UniqueFd();
    struct stat held {
    }, named{};
    if (fstat(fd.get(), &held) == 0 && fstatat(dir_fd, lock.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      // Ours now: a process that has to end at once removes it too.
      remove_at_forced_end(dir_fd, lock);
      return fd;
    }
  }
  *error = "cannot lock " + shown + ": its lock file " + lock + " keeps changing";
  return UniqueFd();
}

void unlock_name(int dir_fd, const std::string& name, UniqueFd& lock) {
  if (!lock) return;
  std::string lock_file = lock_name_of(name);
  remove_temp_file(dir_fd, &lock_file);
  lock.reset();
}

}  // namespace host::display
