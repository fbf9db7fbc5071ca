/*
 * Runs the built program, either to its end through run_command or in the background through
 * Running, and turns what it leaves behind into values a test can compare. Running sends the
 * child's output to two files in a temporary folder; trace() reads the error file anew at each
 * call, and wait_for polls it. A child can be collected by waitpid only once, so wait_for,
 * wait_exit and the destructor share reaped_ and status_.
 */
#include "support/app_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace qvtest {

std::string binary() { return QV_BINARY; }
std::string main_nib() { return std::string(QV_SOURCE_DIR) + "/resources/Quorvelle.nib"; }

// The folder must exist and hold neither file yet: copy_file without options throws when its
// target is there.
std::string copy_program_to(const std::string& dir) {
  const std::string program = dir + "/quorvelle";
  std::filesystem::copy_file(binary(), program);
  std::filesystem::copy_file(main_nib(), dir + "/Quorvelle.nib");
  return program;
}

qvtest::ChildResult run_quorvelle(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                                  double timeout_s) {
  std::vector<std::string> argv{binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return qvtest::run_command(argv, env, timeout_s);
}

std::vector<std::string> frame_files(const std::string& dir) { return names_in(dir); }

qvtest::ChildResult run_shell(const std::string& script, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env, double timeout_s) {
  // sh -c takes the word after the script as $0, so the caller's args start at $1.
  std::vector<std::string> argv{"/bin/sh", "-c", script, binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return qvtest::run_command(argv, env, timeout_s);
}

// Each colour channel is scaled to 0..255 and rounded: 0.5 becomes 128, so a tol of 2 accepts 126
// to 130. The tolerance does not cover alpha, which must be exactly 0xff.
bool near(std::uint32_t pixel, qv::Color c, int tol) {
  auto channel = [&](int shift, double v) {
    const int got = int((pixel >> shift) & 0xff), want = int(std::lround(v * 255.0));
    return std::abs(got - want) <= tol;
  };
  return channel(24, c.r) && channel(16, c.g) && channel(8, c.b) && (pixel & 0xff) == 0xff;
}

std::string hex(std::uint32_t pixel) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", pixel);
  return buf;
}

// Lines without the prefix are dropped. getline also returns a last line that has no newline yet,
// so a poll of a running program can see a line cut short.
std::vector<std::string> trace_lines(const std::string& err) {
  static const std::string prefix = "quorvelle: trace: ";
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  return lines;
}

// Searches from the newest line back. The 7 skips " ticks " itself, so "a ticks 42" gives 42.
long last_ticks(const std::vector<std::string>& trace) {
  for (auto it = trace.rbegin(); it != trace.rend(); ++it) {
    auto at = it->rfind(" ticks ");
    if (at != std::string::npos) return std::atol(it->c_str() + at + 7);
  }
  return -1;
}

Running::Running(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 const std::string& program, const std::vector<int>& blocked) {
  dir_ = qvtest::make_temp_dir("qv-running");
  std::vector<std::string> argv{program.empty() ? binary() : program};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out = dir_ + "/stdout", err = dir_ + "/stderr";
  std::fflush(stdout);
  std::fflush(stderr);
  // Blocked before the fork, so that the child has them blocked from its first instruction.
  sigset_t set, old_set;
  sigemptyset(&set);
  for (int sig : blocked) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &old_set);
  pid_ = fork();
  // Only the parent gets its old mask back. The child keeps the signals blocked, and execv
  // preserves that mask.
  if (pid_ != 0) pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  if (pid_ == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(o, 1);
    dup2(e, 2);
    dup2(in, 0);
    setenv("QV_TRACE", "1", 1);
    qvtest::apply_env(env);
    std::vector<char*> cargs = qvtest::c_argv(argv);
    execv(cargs[0], cargs.data());
    // Reached only when execv fails; wait_exit then reports 127. _exit leaves the exit handlers
    // and stdio buffers copied from the parent alone.
    _exit(127);
  }
}

Running::~Running() {
  // Once the child is reaped its pid may belong to another process, so it must not be signalled. A
  // failed fork leaves -1, which kill would take as every process it may signal.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string Running::out() const { return read_file(dir_ + "/stdout"); }
std::string Running::err() const { return read_file(dir_ + "/stderr"); }

bool Running::wait_for(const std::function<bool(const std::vector<std::string>&)>& pred, double timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred(trace())) return true;
    if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    // The child may have written its last lines after the check above, so the trace is judged once
    // more before giving up.
    if (reaped_) return pred(trace());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Running::wait_for_line(const std::string& text, double timeout_s) {
  return wait_for(
      [&](const std::vector<std::string>& t) {
        return std::any_of(t.begin(), t.end(), [&](const std::string& l) { return l.rfind(text, 0) == 0; });
      },
      timeout_s);
}

int Running::wait_exit(double timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!reaped_ && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_)
      reaped_ = true;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A timeout leaves the child running for the destructor to kill.
  if (!reaped_ || !WIFEXITED(status_)) return -1;
  return WEXITSTATUS(status_);
}

qvtest::ChildResult in_child(const std::function<void()>& f) {
  return qvtest::run_in_child([&] {
    try {
      f();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "exception: " << e.what();
    }
    // _exit does not flush stdio, so the failure texts would be lost without this. HasFailure also
    // counts failures the test already had before the fork.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  });
}

}  // namespace qvtest
