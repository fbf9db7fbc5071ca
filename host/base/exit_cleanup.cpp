#include "host/base/exit_cleanup.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/base/clock.hpp"
#include "host/base/fixed_text.hpp"

namespace host::exit_cleanup {

namespace {

// Free: no entry. Busy: claimed, the file being created. Ready: the file exists; a forced end
// removes it.
enum State : int { kFree, kBusy, kReady };

struct Entry {
  std::atomic<int> state{kFree};
  Kind kind = Kind::Partial;
  int dir_fd = -1;
  char name[256] = {};
};

// A stream file's writes: Idle between frames, Writing during one, Closed once the end has begun.
enum Write : int { kIdle, kWriting, kClosed };

struct Output {
  std::atomic<int> state{kFree};
  char shown[256] = {};
  std::atomic<std::uint64_t> frames{0};
  // The stream file, when the output is one: set while has_file.
  std::atomic<bool> has_file{false};
  int dir_fd = -1;
  bool existed = false;
  char temp[256] = {};
  char final_name[256] = {};
  std::atomic<int> write{kIdle};
  std::atomic<std::uint64_t> whole_bytes{0};
};

// More than the frames that are ever in flight at once; beyond it, files go untracked.
constexpr std::size_t kEntries = 256;
constexpr std::size_t kOutputs = 16;  // a run has two; tests make more in one process
// How long the end waits for a creation or a write under way.
constexpr long long kWaitNs = 100'000'000;

std::array<Entry, kEntries>& entries() {
  static std::array<Entry, kEntries> table;
  return table;
}
std::array<Output, kOutputs>& outputs() {
  static std::array<Output, kOutputs> table;
  return table;
}
std::atomic<bool> g_closing{false};

// The entry, claimed Busy; -1 when none is free.
template <class Table>
int claim(Table& table) noexcept {
  for (std::size_t i = 0; i < table.size(); ++i) {
    int expected = kFree;
    if (table[i].state.compare_exchange_strong(expected, kBusy)) return static_cast<int>(i);
  }
  return -1;
}

Output* output_at(int i) noexcept { return i >= 0 && i < int(kOutputs) ? &outputs()[std::size_t(i)] : nullptr; }

// Waits until the value leaves the state, or the time is up; the value it has then.
int wait_while(const std::atomic<int>& value, int state, long long until) noexcept {
  int now = value.load();
  while (now == state && monotonic_ns() < until) {
    const timespec ms{0, 1'000'000};
    nanosleep(&ms, nullptr);
    now = value.load();
  }
  return now;
}

void remove_files(Kind kind, long long until) noexcept {
  for (Entry& e : entries()) {
    // The name and folder were written before the entry became Ready.
    if (wait_while(e.state, kBusy, until) == kReady && e.kind == kind) unlinkat(e.dir_fd, e.name, 0);
  }
}

// Cut back to the bytes of its whole frames, and named as a run that ends does; false when the
// file is gone instead (no frame, a failed run that keeps the earlier file, a rename refused).
bool finish_stream(Output& o, bool stopped, long long until) noexcept {
  // No writer may go on once the file is being cut: one under way has this long to end its frame.
  for (int state = o.write.load(); state != kClosed;) {
    if (state == kWriting && monotonic_ns() >= until) {
      o.write.store(kClosed);
      break;
    }
    if (state == kIdle && o.write.compare_exchange_strong(state, kClosed)) break;
    if (state == kWriting) {
      const timespec ms{0, 1'000'000};
      nanosleep(&ms, nullptr);
      state = o.write.load();
    }
  }
  if (!o.has_file.load()) return o.frames.load() > 0;
  const std::uint64_t whole = o.whole_bytes.load();
  if (whole == 0 || o.frames.load() == 0 || (!stopped && o.existed)) {
    unlinkat(o.dir_fd, o.temp, 0);
    return false;
  }
  // Through a descriptor of its own: the writer's may be closed by now.
  const int fd = openat(o.dir_fd, o.temp, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;  // the run gave it its name just now
  const bool cut = ftruncate(fd, static_cast<off_t>(whole)) == 0;
  close(fd);
  if (!cut) return false;  // left as it is: its frames are not thrown away
  if (renameat2(o.dir_fd, o.temp, o.dir_fd, o.final_name, o.existed ? 0 : RENAME_NOREPLACE) == 0) return true;
  // Another file took the name during the run: it is not replaced.
  if (errno == EEXIST) unlinkat(o.dir_fd, o.temp, 0);
  return errno == ENOENT;
}

// "kept 25 frames in o and v.y4m", "kept 25 frames in o and 24 in v.y4m"; nothing when none was.
void tell_kept(const bool* kept, FixedText& text) noexcept {
  std::uint64_t first = 0;
  int named = 0;
  for (std::size_t i = 0; i < kOutputs; ++i) {
    const Output& o = outputs()[i];
    if (o.state.load() != kReady) continue;
    if (!kept[i]) continue;
    const std::uint64_t n = o.frames.load();
    if (named == 0) {
      first = n;
      text.add("kept ").add(n).add(n == 1 ? " frame in " : " frames in ").add(o.shown);
    } else {
      text.add(" and ");
      if (n != first) text.add(n).add(" in ");
      text.add(o.shown);
    }
    ++named;
  }
}

}  // namespace

bool claim_file(int dir_fd, const char* name, int* slot, Kind kind) noexcept {
  *slot = -1;
  const std::size_t length = std::strlen(name);
  const int i = length < sizeof(Entry::name) ? claim(entries()) : -1;
  if (i >= 0) {
    Entry& e = entries()[static_cast<std::size_t>(i)];
    e.kind = kind;
    e.dir_fd = dir_fd;
    std::memcpy(e.name, name, length + 1);
  }
  // After the claim, so that an end either sees the entry or this sees the end.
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

int add_output(const char* shown) noexcept {
  const int i = claim(outputs());
  Output* o = output_at(i);
  if (!o) return -1;
  copy_text(o->shown, sizeof o->shown, shown);
  o->frames.store(0);
  o->has_file.store(false);
  o->write.store(kIdle);
  o->whole_bytes.store(0);
  o->state.store(kReady);
  return i;
}

void frame_kept(int output) noexcept {
  if (Output* o = output_at(output)) o->frames.fetch_add(1);
}

void remove_output(int output) noexcept {
  if (Output* o = output_at(output)) o->state.store(kFree);
}

void set_stream_file(int output, int dir_fd, const char* temp, const char* final_name, bool existed) noexcept {
  Output* o = output_at(output);
  if (!o) return;
  o->dir_fd = dir_fd;
  o->existed = existed;
  copy_text(o->temp, sizeof o->temp, temp);
  copy_text(o->final_name, sizeof o->final_name, final_name);
  o->has_file.store(true);
}

bool begin_write(int output) noexcept {
  Output* o = output_at(output);
  if (!o) return !g_closing.load();
  int idle = kIdle;
  return o->write.compare_exchange_strong(idle, kWriting);
}

void end_write(int output, std::uint64_t whole_bytes, bool whole) noexcept {
  Output* o = output_at(output);
  if (!o) return;
  o->whole_bytes.store(whole_bytes);
  if (whole) o->frames.fetch_add(1);
  int writing = kWriting;
  o->write.compare_exchange_strong(writing, kIdle);
}

void clear_stream_file(int output) noexcept {
  if (Output* o = output_at(output)) o->has_file.store(false);
}

void finish(bool stopped, char* text, std::size_t size) noexcept {
  g_closing.store(true);
  const long long until = monotonic_ns() + kWaitNs;
  remove_files(Kind::Partial, until);
  bool kept[kOutputs] = {};
  for (std::size_t i = 0; i < kOutputs; ++i) {
    Output& o = outputs()[i];
    if (o.state.load() != kReady) continue;
    kept[i] = finish_stream(o, stopped, until);
  }
  // The names are settled: no other run may take them before now.
  remove_files(Kind::Lock, until);
  FixedText out(text, size);
  tell_kept(kept, out);
}

void reset_for_tests() noexcept {
  for (Entry& e : entries()) e.state.store(kFree);
  for (Output& o : outputs()) o.state.store(kFree);
  g_closing.store(false);
}

}  // namespace host::exit_cleanup
