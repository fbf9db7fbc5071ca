// Helpers shared by the tests: captured output and child processes.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvtest {

// Runs f with standard output redirected, and returns what it wrote.
std::string capture_stdout(const std::function<void()>& f);

struct ChildResult {
  int exit_code = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;      // the signal that ended it, if any
  std::string out;
  std::string err;
};

// Runs f in a forked child that exits 0 when f returns; collects its output and status.
ChildResult run_in_child(const std::function<void()>& f);

// Runs a program with arguments; env entries are set (an empty value unsets the variable).
ChildResult run_command(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                        double timeout_s = 120.0);

// The names in a folder (without . and ..), sorted; empty when it cannot be read.
std::vector<std::string> names_in(const std::string& dir);

// A fresh empty directory under $TMPDIR (else /tmp), removed with all in it when the
// test ends, unless the test failed.
std::string make_temp_dir(const std::string& stem = "qvtest");

// Where a test leaves a picture for a person to look at: the build's test-pictures folder.
std::string picture_path(const std::string& name);

// The whole file, byte for byte; empty when it cannot be read.
std::string read_file(const std::string& path);

// How many times part occurs in s, overlapping ones included.
std::size_t occurrences(const std::string& s, const std::string& part);

// For a forked child before it runs a program: sets each variable (an empty value unsets it), and
// QV_TEST_DEADLINE_SCALE to 10 where neither env nor the test's own environment sets it.
void apply_env(const std::map<std::string, std::string>& env);
// The arguments as exec wants them, ending in a null pointer; they point into argv.
std::vector<char*> c_argv(const std::vector<std::string>& argv);

}  // namespace qvtest
