#include "host/writers/output_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace host::display {

namespace {

// The processes holding a flock on the file, in the order of /proc/locks ("1: FLOCK ADVISORY
// WRITE PID MAJ:MIN:INODE 0 EOF"; a waiter's line, "1: -> FLOCK ...", has a field more and is
// passed over).
std::vector<long> lock_holders(int fd) {
  std::vector<long> pids;
  struct stat st {};
  if (fstat(fd, &st) != 0) return pids;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string n, kind, mode, access, pid, file;
    if (fields >> n >> kind >> mode >> access >> pid >> file && kind == "FLOCK" && file == id)
      pids.push_back(std::strtol(pid.c_str(), nullptr, 10));
  }
  return pids;
}

// The run a lock file names as its writer ("quorvelle PID\n", written by lock_name); 0 for none.
long recorded_run(int fd) {
  char text[64] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  long pid = 0;
  char end = 0;
  if (got <= 0 || std::sscanf(text, "quorvelle %ld%c", &pid, &end) != 2 || end != '\n') return 0;
  return pid;
}

bool is_quorvelle(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  return std::getline(comm, name) && name == "quorvelle";
}

// Who holds the lock on the open file: "another quorvelle run (pid N)" only when the lock file's
// record names one of its holders (a folder or a FIFO holds no record: its holder's own name
// says), else "another process (pid N)", as when another user's flock holds it.
std::string holder_text(int fd) {
  const std::vector<long> holders = lock_holders(fd);
  struct stat st {};
  long ours = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const long recorded = recorded_run(fd);
    if (std::find(holders.begin(), holders.end(), recorded) != holders.end()) ours = recorded;
  } else {
    const auto found = std::find_if(holders.begin(), holders.end(), is_quorvelle);
    if (found != holders.end()) ours = *found;
  }
  if (ours > 0) return "another quorvelle run (pid " + std::to_string(ours) + ")";
  return "another process" + (holders.empty() ? std::string() : " (pid " + std::to_string(holders.front()) + ")");
}

// What a lock file says of its writer, for the next run that finds it held.
void write_record(int fd) {
  const std::string record = "quorvelle " + std::to_string(getpid()) + "\n";
  // Without its record the lock still holds; a refused run then names us as a process.
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, record.data(), record.size(), 0);
}

std::string lock_name_of(const std::string& name) { return "." + name + ".lock"; }

}  // namespace

bool lock_output(int fd, const std::string& shown, std::string* error) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) {
    *error = "cannot lock " + shown + ": " + std::strerror(errno);
    return false;
  }
  *error = shown + " is being written by " + holder_text(fd);
  return false;
}

bool share_folder(const std::string& folder, UniqueFd* share, std::string* holder) {
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that cannot be opened holds no run's frames: the video's own checks say what fails.
  if (!fd) return true;
  if (flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
    *share = std::move(fd);
    return true;
  }
  if (errno != EWOULDBLOCK) return true;
  *holder = holder_text(fd.get());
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
      write_record(fd.get());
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
