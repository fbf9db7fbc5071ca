/*
 * Creates folders and temporary files, lists and clears leftovers, and writes bytes in full. A
 * temporary file's name is claimed with exit_cleanup before the file is created, and its slot is
 * kept in a process-wide table under the folder's descriptor and the name. The caller writes
 * through the returned descriptor, renames or removes the file, and then has the entry forgotten
 * with the same descriptor number and name. Failures come back as false or an invalid descriptor,
 * with the cause in errno or in an error line.
 */
#include "host/base/safe_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "host/base/exit_cleanup.hpp"
#include "host/base/printable.hpp"

namespace host {

void ignore_write_signals() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGXFSZ, &sa, nullptr);
  sigaction(SIGPIPE, &sa, nullptr);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  // The other object gives up its descriptor before this one closes its own, so one owner is left.
  if (this != &o) reset(o.release());
  return *this;
}

int UniqueFd::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

namespace {

// Why an existing name cannot serve as a folder: stat's own reason (a loop of links, a link to
// nothing), or that it is something else.
std::string why_not_a_folder(const std::string& path) {
  struct stat st {};
  // An empty result means the path is a folder; anything else that exists is worded as ENOTDIR.
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::string() : std::strerror(ENOTDIR);
  const int err = errno;
  struct stat lst {};
  // stat follows links and lstat does not, so ENOENT from the first and a link from the second
  // mean that the link's target is missing.
  if (err == ENOENT && lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    // readlink adds no terminating zero, so the text is built from the length it returned.
    const std::string to = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("?");
    return "a symbolic link to " + printable(to) + ", which does not exist";
  }
  return std::strerror(err);
}

}  // namespace

std::pair<std::string, std::string> split_path(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  // "out/a.png" gives "out" and "a.png"; a path that ends in a slash, such as "out/", gives "out"
  // and an empty name.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool make_folders(const std::string& dir, std::string* error) {
  const std::string shown = printable(dir);
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = shown + " is not a folder";
    return false;
  }
  // Only ENOENT goes on to creation, since a missing part can be made; a link loop or a refused
  // search is reported here.
  if (errno != ENOENT) {
    *error = "cannot make the folder " + shown + ": " + std::strerror(errno);
    return false;
  }
  // The standard library makes the missing folders, and takes one that another process makes
  // meanwhile; only its refusal is worded by hand, naming the part in the way for what it is.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec) return true;
  *error = "cannot make the folder " + shown + ": ";
  // Tries each leading part in turn: for "a/b/c" that is "a", "a/b" and "a/b/c", with repeated
  // slashes skipped. A part that is merely missing is passed over, so the first one named is a
  // real obstacle.
  for (std::size_t end = dir.find_first_not_of('/'); end != std::string::npos;) {
    end = dir.find('/', end);
    const std::string why = why_not_a_folder(dir.substr(0, end));
    if (!why.empty() && why != std::strerror(ENOENT)) {
      *error += why;
      return false;
    }
    if (end != std::string::npos) end = dir.find_first_not_of('/', end);
  }
  *error += std::strerror(ec.value());
  // No part stood in the way by itself, so the library's own reason, such as a refused permission,
  // is given.
  return false;
}

namespace {

// The exit-cleanup entries of the temporary files made here, until they are renamed or removed.
struct TempEntries {
  std::mutex mutex;
  // The key is the descriptor's number, not the folder itself: the same folder opened twice has
  // two keys.
  std::map<std::pair<int, std::string>, int> slots;
};
TempEntries& temp_entries() {
  static TempEntries* entries = new TempEntries;  // never destroyed: writers may outlive exit's destructors
  return *entries;
}

void remember_slot(int dir_fd, const std::string& name, int slot) {
  if (slot < 0) return;
  TempEntries& t = temp_entries();
  const std::lock_guard lock(t.mutex);
  t.slots[{dir_fd, name}] = slot;
}

}  // namespace

UniqueFd make_temp_file(int dir_fd, const std::string& stem, std::string* name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // One generator for each thread, so that writers making files at the same time need no lock for
  // it.
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + ".";
    std::uint64_t bits = random();
    // Each step takes one base-62 digit off the random number; six digits give 62^6, about 57
    // billion names.
    for (int i = 0; i < 6; ++i, bits /= 62) candidate.push_back(kLetters[bits % 62]);
    candidate += ".part";
    // Registered before it exists, so that a process ending at once removes it.
    int slot = -1;
    if (!exit_cleanup::claim_file(dir_fd, candidate.c_str(), &slot)) {
      errno = ECANCELED;
      return {};
    }
    const int fd = openat(dir_fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Told only after openat succeeded: with O_EXCL the file is then known to be ours and not
      // one that already had the name.
      exit_cleanup::made(slot);
      remember_slot(dir_fd, candidate, slot);
      *name = std::move(candidate);
      return UniqueFd(fd);
    }
    // Kept over the release, so that the test below and the caller see openat's reason. Only a
    // taken name is worth another try.
    const int err = errno;
    exit_cleanup::release(slot);
    errno = err;
    if (errno != EEXIST) return {};
  }
  return {};  // errno is EEXIST: a hundred names taken
}

void remove_at_forced_end(int dir_fd, const std::string& name) {
  int slot = -1;
  // When the claim is refused nothing is recorded, and a later forget_temp_file for this name does
  // nothing.
  if (!exit_cleanup::claim_file(dir_fd, name.c_str(), &slot, exit_cleanup::Kind::Lock)) return;
  exit_cleanup::made(slot);
  remember_slot(dir_fd, name, slot);
}

void forget_temp_file(int dir_fd, const std::string& name) noexcept {
  TempEntries& t = temp_entries();
  const std::lock_guard lock(t.mutex);
  const auto it = t.slots.find({dir_fd, name});
  if (it == t.slots.end()) return;
  exit_cleanup::release(it->second);
  t.slots.erase(it);
}

void remove_temp_file(int dir_fd, std::string* name) noexcept {
  if (name->empty()) return;
  // The file goes first and its entry second, so that a forced end in between still finds the name
  // registered.
  unlinkat(dir_fd, name->c_str(), 0);
  forget_temp_file(dir_fd, *name);
  name->clear();
}

std::string temp_file_stem(const std::string& name) {
  // Twelve characters: a dot, six letters or digits, and ".part". A name must be longer than that,
  // so "frame-00001.png.Ab3dEf.part" gives "frame-00001.png" and ".Ab3dEf.part" gives nothing.
  constexpr std::size_t kTail = 1 + 6 + 5;  // ".Ab3dEf.part"
  if (name.size() <= kTail || !name.ends_with(".part") || name[name.size() - kTail] != '.') return {};
  for (std::size_t i = name.size() - kTail + 1; i < name.size() - 5; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
  }
  return name.substr(0, name.size() - kTail);
}

bool each_name(int dir_fd, const std::function<void(const std::string&)>& f) {
  // closedir closes the descriptor it was given, so it gets a duplicate and dir_fd stays open for
  // the caller.
  const int fd = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  // The duplicate shares its read position with dir_fd, so without this a second listing would
  // start where the last one ended. The names passed to f include "." and "..".
  rewinddir(d);
  while (dirent* e = readdir(d)) f(e->d_name);
  closedir(d);
  return true;
}

bool remove_dead_temp_files(int dir_fd, const std::function<bool(const std::string&)>& of_stem) {
  std::vector<std::string> dead;
  // Names are gathered first and removed afterwards, so the folder does not change while it is
  // being read.
  const bool listed = each_name(dir_fd, [&](const std::string& n) {
    const std::string stem = temp_file_stem(n);
    if (!stem.empty() && of_stem(stem)) dead.push_back(n);
  });
  for (const std::string& n : dead) {
    struct stat st {};
    // A link is never followed, nor anything but a file removed.
    if (fstatat(dir_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      unlinkat(dir_fd, n.c_str(), 0);
  }
  // Tells only whether the folder could be listed; a file that could not be removed does not make
  // it false.
  return listed;
}

bool is_frame_file_name(const std::string& name) {
  constexpr std::string_view kPrefix = "frame-", kSuffix = ".png";
  // The shortest name is 6 + 5 + 4 = 15 characters, as in "frame-00001.png"; "frame-123.png" is
  // too short.
  if (name.size() < kPrefix.size() + 5 + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return false;
  for (std::size_t i = kPrefix.size(); i < name.size() - kSuffix.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool write_all(int fd, const void* data, std::size_t size, off_t at) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = at < 0 ? write(fd, p, size) : pwrite(fd, p, size, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write moves on by what was taken; with an offset, that moves too, as pwrite leaves
    // the descriptor's position alone.
    p += n;
    size -= static_cast<std::size_t>(n);
    if (at >= 0) at += n;
  }
  return true;
}

}  // namespace host
