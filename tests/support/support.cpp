/*
 * Captures what code prints, either in this process by swapping descriptor 1 or from a forked
 * child through two pipes, and clears away temporary folders as tests end. Both child runners
 * flush, fork, redirect the child's output and close the parent's write ends, then leave reading,
 * the deadline and reaping to collect. make_temp_dir records each folder in a list guarded by a
 * mutex, which a test listener empties. Small file, string and environment helpers complete the
 * set.
 */
#include "support/support.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace qvtest {

namespace {

std::mutex made_mutex;
// Folders made since the last test ended; made_mutex guards it.
std::vector<std::string> made_dirs;

// Each test's temporary folders go when it ends; a failed test's stay, named, for a look.
class TempDirSweeper : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& info) override {
    std::vector<std::string> dirs;
    {
      std::lock_guard<std::mutex> lock(made_mutex);
      // Taking the whole list under the lock lets the slow removal run without holding it.
      dirs.swap(made_dirs);
    }
    const bool failed = info.result() && info.result()->Failed();
    // With an error code remove_all reports failure instead of throwing out of the listener.
    std::error_code ignored;
    for (const std::string& dir : dirs) {
      if (failed)
        std::fprintf(stderr, "kept for a look: %s\n", dir.c_str());
      else
        std::filesystem::remove_all(dir, ignored);
    }
  }
  // Catches folders made after the last test ended, such as in a suite's teardown.
  void OnTestProgramEnd(const testing::UnitTest&) override {
    std::lock_guard<std::mutex> lock(made_mutex);
    std::error_code ignored;
    for (const std::string& dir : made_dirs) std::filesystem::remove_all(dir, ignored);
    made_dirs.clear();
  }
};

// Registers during static initialisation, before main runs the tests; the listener list owns the
// object and deletes it.
[[maybe_unused]] const bool sweeper_added = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new TempDirSweeper);
  return true;
}();

}  // namespace

std::string capture_stdout(const std::function<void()>& f) {
  // Text already buffered belongs to the real output and would otherwise land in the capture.
  std::fflush(stdout);
  char path[] = "/tmp/qvtest-out-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  // The file lives on through fd alone, so nothing is left behind however this ends.
  unlink(path);
  int saved = dup(1);
  dup2(fd, 1);
  try {
    f();
  } catch (...) {
    // Flushed while descriptor 1 still points at the file, or f's last output would reach the real
    // one.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    throw;
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string out;
  // The duplicated descriptors share one offset, which f's writes left at the end.
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

namespace {

// Reads both pipes until the child closes them, then reaps it.
ChildResult collect(pid_t pid, int out_fd, int err_fd, double timeout_s) {
  ChildResult r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_fds = 2;
  char buf[4096];
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Whole milliseconds, rounded down: 0.7 ms left counts as 0 and ends the wait. The result then
    // keeps the output read so far, with signal SIGKILL and exit_code -1.
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    // A timeout or an interrupted poll goes round again, where the time left is worked out afresh.
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (auto& p : fds) {
      // A hang-up can come without POLLIN; the read then returns what is still buffered, and 0
      // once the pipe is empty.
      if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        close(p.fd);
        // poll skips negative descriptors, so the closed pipe no longer wakes it.
        p.fd = -1;
        --open_fds;
      } else {
        (p.fd == out_fd ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  for (auto& p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

}  // namespace

ChildResult run_in_child(const std::function<void()>& f) {
  int out[2], err[2];
  if (pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  // Unflushed text would be copied into the child by fork and come out twice.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    f();
    std::fflush(stdout);
    std::fflush(stderr);
    // Skips exit handlers and static destructors, which belong to the parent; it flushes nothing,
    // hence the two calls before it.
    _exit(0);
  }
  // While the parent held a write end, collect would never see end of file.
  close(out[1]);
  close(err[1]);
  return collect(pid, out[0], err[0], 120.0);
}

// argv must name at least the program, which is looked up on PATH unless it contains a slash.
ChildResult run_command(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                        double timeout_s) {
  int out[2], err[2];
  if (pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    int devnull = open("/dev/null", O_RDONLY);
    // A program that reads its input meets end of file instead of waiting on the terminal.
    dup2(devnull, 0);
    apply_env(env);
    std::vector<char*> args = c_argv(argv);
    execvp(args[0], args.data());
    // Reached only when execvp fails; 127 is the shell's status for a command not found.
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return collect(pid, out[0], err[0], timeout_s);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string make_temp_dir(const std::string& stem) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + stem + "-XXXXXX";
  // mkdtemp replaces the X's in place, so tmpl holds the real name from here on.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  std::lock_guard<std::mutex> lock(made_mutex);
  made_dirs.push_back(tmpl);
  return tmpl;
}

std::string picture_path(const std::string& name) {
  const std::string dir = std::string(QV_BUILD_DIR) + "/test-pictures";
  // Fails harmlessly when the folder exists. It is not put in made_dirs, so pictures outlast the
  // test.
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t occurrences(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  // Stepping on by one character counts overlaps: "aa" occurs 3 times in "aaaa". An empty part
  // gives the length plus one.
  for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

void apply_env(const std::map<std::string, std::string>& env) {
  // A loaded machine may take seconds for what a quiet one does at once: the program's own
  // deadlines are ten times longer under test, unless the test or its caller sets the scale.
  setenv("QV_TEST_DEADLINE_SCALE", "10", 0);
  // Runs after the default scale is set, so an entry for it in env wins.
  for (const auto& [k, v] : env) {
    if (v.empty())
      unsetenv(k.c_str());
    else
      setenv(k.c_str(), v.c_str(), 1);
  }
}

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // exec takes char* const[] but writes nothing through it.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

}  // namespace qvtest
