/* Preloaded into the program by a test: at exit, as a tracer or a profiler writes its data, it
   writes the file that QV_EXIT_PROBE_FILE names. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((destructor)) static void write_at_exit(void) {
  const char* path = getenv("QV_EXIT_PROBE_FILE");
  if (!path || !*path) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const char text[] = "ran at exit\n";
  if (write(fd, text, strlen(text)) < 0) {
  }
  close(fd);
}
