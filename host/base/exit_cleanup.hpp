// What a process that has to end at once (ending.hpp) finishes first, so that it keeps every whole
// frame and nothing partial: the temporary file of a frame being written goes, a video written
// under a temporary name is cut back to its last whole frame and takes its name, and the lock
// files go last. Files already renamed into place stay as they are.
//
// The writers register what they make (make_temp_file in safe_file.hpp does); the thread that ends
// the process finishes. It is lock-free, allocates nothing and calls only async-signal-safe
// functions, so that it works whatever the other threads hold or do, in a signal handler too.
//
//   int slot = -1;
//   if (!exit_cleanup::claim_file(dir_fd, name, &slot)) return fail(ECANCELED);  // ending
//   int fd = openat(dir_fd, name, ...);
//   fd >= 0 ? exit_cleanup::made(slot) : exit_cleanup::release(slot);
//   ... renameat(...); exit_cleanup::release(slot);
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::exit_cleanup {

// A partial file is removed first, a lock file last, once the streams have their names.
enum class Kind { Partial, Lock };

// Before the file dir_fd/name is created: false when the process is ending (the file must not be
// made then). *slot is the file's entry, or -1 when the table is full (the file goes untracked).
bool claim_file(int dir_fd, const char* name, int* slot, Kind kind = Kind::Partial) noexcept;
// The claimed file exists now: a forced end removes it.
void made(int slot) noexcept;
// The entry is done with: the file was renamed or removed, or never made. -1 does nothing.
void release(int slot) noexcept;

// An output that a forced end names with the whole frames it holds ("kept 25 frames in out"): a
// folder of frames or a video. shown: its printable name. -1 when the table is full.
int add_output(const char* shown) noexcept;
// One more whole frame is in the output.
void frame_kept(int output) noexcept;
// The output's file is gone (a failed run's video that did not take its name); -1 does nothing.
void remove_output(int output) noexcept;

// The output is a stream file written as dir_fd/temp, which takes final_name at the end; existed:
// a file had that name before the run (--overwrite), which only a run that was stopped replaces.
void set_stream_file(int output, int dir_fd, const char* temp, const char* final_name, bool existed) noexcept;
// Around the writes of one frame: begin_write is false once the process is ending, and then
// nothing may be written. end_write tells the bytes of whole frames so far; whole: the frame was
// written whole (it counts).
bool begin_write(int output) noexcept;
void end_write(int output, std::uint64_t whole_bytes, bool whole) noexcept;
// The stream file took its name, or was removed, in order.
void clear_stream_file(int output) noexcept;

// Called once, by the thread that then ends the process: refuses new files, removes the partial
// ones (waiting briefly for creations and writes under way), gives each stream file its whole
// frames and its name (stopped: the run was asked to stop rather than failing), removes the lock
// files, and writes what was kept into text ("kept 25 frames in o and v.y4m"; empty when no frame
// was kept), ended by a NUL.
void finish(bool stopped, char* text, std::size_t size) noexcept;

// For tests: forgets every entry and opens the table again.
void reset_for_tests() noexcept;

}  // namespace host::exit_cleanup
