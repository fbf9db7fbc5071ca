/* A GL driver that never finishes a frame: preloaded, its glReadPixels waits for ever, as Mesa's
   does when the threads it waits for could not start. It first makes the file that
   QV_STUCK_GL_MARK names, so that a test knows the program is stuck there. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

void glReadPixels(int x, int y, int width, int height, unsigned format, unsigned type, void* pixels) {
  (void)x, (void)y, (void)width, (void)height, (void)format, (void)type, (void)pixels;
  const char* mark = getenv("QV_STUCK_GL_MARK");
  if (mark && *mark) {
    const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  for (;;) pause();
}
