#include "host/base/exit_cleanup.hpp"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "host/base/clock.hpp"

namespace host::exit_cleanup {

namespace {

// Free: no entry. Busy: claimed, the file being created. Ready: the file exists; a sweep removes it.
enum State : int { kFree, kBusy, kReady };

struct Entry {
  std::atomic<int> state{kFree};
  int dir_fd = -1;
  char name[256] = {};
};

// More than the frames that are ever in flight at once; beyond it, files go untracked.
constexpr std::size_t kEntries = 256;
// How long a sweep waits for a creation under way.
constexpr long long kSweepWaitNs = 100'000'000;

std::array<Entry, kEntries>& entries() {
  static std::array<Entry, kEntries> table;
  return table;
}
std::atomic<bool> g_closing{false};

// The entry, claimed Busy; -1 when none is free.
int claim() noexcept {
  auto& table = entries();
  for (std::size_t i = 0; i < table.size(); ++i) {
    int expected = kFree;
    if (table[i].state.compare_exchange_strong(expected, kBusy)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

bool claim_file(int dir_fd, const char* name, int* slot) noexcept {
  *slot = -1;
  const std::size_t length = std::strlen(name);
  const int i = length < sizeof(Entry::name) ? claim() : -1;
  if (i >= 0) {
    Entry& e = entries()[static_cast<std::size_t>(i)];
    e.dir_fd = dir_fd;
    std::memcpy(e.name, name, length + 1);
  }
  // After the claim, so that a sweep either sees the entry or this sees the sweep.
  if (g_closing.load()) {
    release(i);
    return false;
  }
  *slot = i;
  return true;
}

void made(int slot) noexcept {
  if (slot >= 0) entries()[static_cast<std::size_t>(slot)].state.store(kReady);
}

void release(int slot) noexcept {
  if (slot >= 0) entries()[static_cast<std::size_t>(slot)].state.store(kFree);
}

void sweep() noexcept {
  g_closing.store(true);
  const long long until = monotonic_ns() + kSweepWaitNs;
  for (Entry& e : entries()) {
    int state = e.state.load();
    while (state == kBusy && monotonic_ns() < until) {
      const timespec ms{0, 1'000'000};
      nanosleep(&ms, nullptr);
      state = e.state.load();
    }
    // The name and folder were written before the entry became Ready.
    if (state == kReady) unlinkat(e.dir_fd, e.name, 0);
  }
}

void reset_for_tests() noexcept {
  for (Entry& e : entries()) e.state.store(kFree);
  g_closing.store(false);
}

}  // namespace host::exit_cleanup
