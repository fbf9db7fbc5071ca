// Runs one program and reports what bench/run compares: its wall time from fork to exit, its
// peak resident memory, its exit status, and the CPU time of all its threads (user and system),
// which a loaded machine skews less than the wall time.
//   run_child PROGRAM [ARGS...]   ->   "wall_ns N maxrss_kib M status S cpu_ns C" on standard error
// The program's own output goes where ours goes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

long long now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: run_child PROGRAM [ARGS...]\n");
    return 64;
  }
  const long long start = now_ns();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("run_child: fork");
    return 70;
  }
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    std::perror("run_child: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("run_child: wait4");
    return 70;
  }
  const long long wall = now_ns() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const auto ns = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_usec * 1000LL; };
  std::fprintf(stderr, "wall_ns %lld maxrss_kib %ld status %d cpu_ns %lld\n", wall, usage.ru_maxrss, code,
               ns(usage.ru_utime) + ns(usage.ru_stime));
  return code;
}
