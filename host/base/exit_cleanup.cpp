#include "host/base/exit_cleanup.hpp"

#include <fcntl.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <limits>

namespace host::exit_cleanup {

namespace {

// Free: no entry. Busy: the file is being created or the stream written. Ready: a sweep acts on it.
enum State : int { kFree, kBusy, kReady };
enum class Kind : int { File, Stream };

struct Entry {
  std::atomic<int> state{kFree};
  // Atomic because a sweep may look at them while a write it waits for has not ended.
  std::atomic<Kind> kind{Kind::File};
  std::atomic<int> fd{-1};  // the folder of a file, the descriptor of a stream
  char name[256] = {};
  std::atomic<std::uint64_t> whole{0};
};

// More than the frames that are ever in flight at once; beyond it, files go untracked.
constexpr std::size_t kEntries = 256;
// How long a sweep waits for a creation or a write under way.
constexpr long kSweepWaitNs = 100'000'000;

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

long long monotonic_ns() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

}  // namespace

bool claim_file(int dir_fd, const char* name, int* slot) noexcept {
  *slot = -1;
  const std::size_t length = std::strlen(name);
  const int i = length < sizeof(Entry::name) ? claim() : -1;
  if (i >= 0) {
    Entry& e = entries()[static_cast<std::size_t>(i)];
    e.kind = Kind::File;
    e.fd = dir_fd;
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

int add_stream(int fd) noexcept {
  const int i = claim();
  if (i < 0) return -1;
  Entry& e = entries()[static_cast<std::size_t>(i)];
  e.kind = Kind::Stream;
  e.fd = fd;
  e.whole.store(0);
  e.state.store(kReady);
  return i;
}

bool begin_write(int slot) noexcept {
  if (slot < 0) return !g_closing.load();
  Entry& e = entries()[static_cast<std::size_t>(slot)];
  e.state.store(kBusy);
  if (!g_closing.load()) return true;
  e.state.store(kReady);
  return false;
}

void written(int slot, std::uint64_t whole_bytes) noexcept {
  if (slot < 0) return;
  Entry& e = entries()[static_cast<std::size_t>(slot)];
  e.whole.store(whole_bytes);
  e.state.store(kReady);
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
    if (state == kFree) continue;
    if (e.kind.load() == Kind::Stream) {
      // A write still under way is cut off too: its frame is not whole.
      const std::uint64_t whole = e.whole.load();
      if (whole <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        // Nothing more can be done at exit; fortified headers refuse a (void) for the result.
        if (ftruncate(e.fd.load(), static_cast<off_t>(whole)) != 0) continue;
    } else if (state == kReady) {
      unlinkat(e.fd.load(), e.name, 0);
    }
  }
}

void reset_for_tests() noexcept {
  for (Entry& e : entries()) e.state.store(kFree);
  g_closing.store(false);
}

}  // namespace host::exit_cleanup
