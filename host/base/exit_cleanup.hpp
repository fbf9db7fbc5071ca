// What a process that has to end at once (a stop the run did not answer in time, a start-up
// deadline passed) undoes first, so that nothing partial stays behind: the temporary files being
// written are removed. Files already renamed into place stay as they are, whole.
//
// The writers register what they make (make_temp_file in safe_file.hpp does); the thread that ends
// the process sweeps. It is lock-free and allocates nothing, so that the sweep works whatever the
// other threads hold or do.
//
//   int slot = -1;
//   if (!exit_cleanup::claim_file(dir_fd, name, &slot)) return fail(ECANCELED);  // ending
//   int fd = openat(dir_fd, name, ...);
//   fd >= 0 ? exit_cleanup::made(slot) : exit_cleanup::release(slot);
//   ... renameat(...); exit_cleanup::release(slot);
#pragma once

namespace host::exit_cleanup {

// Before the file dir_fd/name is created: false when the process is ending (the file must not be
// made then). *slot is the file's entry, or -1 when the table is full (the file goes untracked).
bool claim_file(int dir_fd, const char* name, int* slot) noexcept;
// The claimed file exists now: a sweep removes it.
void made(int slot) noexcept;
// The entry is done with: the file was renamed or removed, or never made. -1 does nothing.
void release(int slot) noexcept;

// Refuses new entries, waits briefly for the creations under way, then removes every file made.
// Called once, by the thread that then ends the process.
void sweep() noexcept;

// For tests: forgets every entry and opens the table again.
void reset_for_tests() noexcept;

}  // namespace host::exit_cleanup
