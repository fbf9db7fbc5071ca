// Helpers of the application tests: running the built quorvelle, reading its frames and its trace,
// and running in-process checks in a child so that the platform's process-wide state stays fresh.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/values.hpp"
#include "host/base/frame.hpp"
#include "support/support.hpp"

namespace qvtest {

std::string binary();
std::string main_nib();  // the nib of the source tree
// Copies the program and the main nib beside it into dir, for a run as another user, to whom the
// build's folders (or the clone's, made with mktemp -d) need not be open: the copy's path.
std::string copy_program_to(const std::string& dir);

// Runs the built quorvelle to its end.
qvtest::ChildResult run_quorvelle(const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env = {}, double timeout_s = 120);

// Runs a shell script with the program as $0 and args as $1 ..., for redirections and limits of its own.
qvtest::ChildResult run_shell(const std::string& script, const std::vector<std::string>& args = {},
                              const std::map<std::string, std::string>& env = {}, double timeout_s = 120);

// Every name in the folder, in order: after a run that writes frames, frame-00000.png ... alone.
std::vector<std::string> frame_files(const std::string& dir);

// Whether the pixel (0xRRGGBBAA) is the colour, opaque, within tol per channel.
bool near(std::uint32_t pixel, qv::Color c, int tol = 2);
std::string hex(std::uint32_t pixel);

// The lines "quorvelle: trace: X" of a run's standard error, as X.
std::vector<std::string> trace_lines(const std::string& err);
// The ticks of the last trace line that reports them, or -1.
long last_ticks(const std::vector<std::string>& trace);

// quorvelle running in the background with QV_TRACE on; its output goes to files.
class Running {
public:
  // program: another copy of quorvelle to run (empty: the built one). blocked: signals blocked in
  // the child before it runs the program, so that one sent at once waits there until the program
  // takes it.
  Running(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
          const std::string& program = {}, const std::vector<int>& blocked = {});
  ~Running();  // kills it when it still runs
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  pid_t pid() const { return pid_; }
  std::string out() const;
  std::string err() const;
  std::vector<std::string> trace() const { return trace_lines(err()); }
  // Waits until the trace satisfies pred; false after the timeout, a bound that only a run that
  // never gets there reaches, even on a loaded machine.
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& pred, double timeout_s = 60);
  // Waits until a trace line starts with text.
  bool wait_for_line(const std::string& text, double timeout_s = 60);
  // Waits for the process to end: its exit status, or -1 (killed by a signal, or still running).
  int wait_exit(double timeout_s = 60);

private:
  std::string dir_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

// Runs f in a forked child with gtest assertions; the child's status is 0 when none failed, and
// its output (the failures' text) is in the result.
qvtest::ChildResult in_child(const std::function<void()>& f);

}  // namespace qvtest

#define EXPECT_CHILD_PASSED(r) EXPECT_EQ((r).exit_code, 0) << "child output:\n" << (r).out << (r).err
