// The process entry point; the shell's full start-up arrives with the platform layer.
#include <cstdio>

int main() {
  std::puts("quorvelle: the application is not built yet");
  return 0;
}
