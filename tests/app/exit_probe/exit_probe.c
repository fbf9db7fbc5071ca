/* Preloaded into the program by a test: at exit, as a tracer or a profiler writes its data, it
   writes the file that QV_EXIT_PROBE_FILE names, and copies its /proc status (VmPeak: the most
   address space the run mapped) to the file that QV_EXIT_PROBE_STATUS names. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int open_named(const char* variable) {
  const char* path = getenv(variable);
  if (!path || !*path) return -1;
  return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

static void copy_status(int to) {
  const int from = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (from < 0) return;
  char buf[4096];
  ssize_t n;
  while ((n = read(from, buf, sizeof buf)) > 0)
    if (write(to, buf, (size_t)n) != n) break;
  close(from);
}

__attribute__((destructor)) static void write_at_exit(void) {
  const int fd = open_named("QV_EXIT_PROBE_FILE");
  if (fd >= 0) {
    const char text[] = "ran at exit\n";
    if (write(fd, text, strlen(text)) < 0) {
    }
    close(fd);
  }
  const int status = open_named("QV_EXIT_PROBE_STATUS");
  if (status >= 0) {
    copy_status(status);
    close(status);
  }
}
