/* A GL driver that never finishes a frame: preloaded, its glReadPixels waits for ever, as Mesa's
   does when the threads it waits for could not start. */
#include <unistd.h>

void glReadPixels(int x, int y, int width, int height, unsigned format, unsigned type, void* pixels) {
  (void)x, (void)y, (void)width, (void)height, (void)format, (void)type, (void)pixels;
  for (;;) pause();
}
