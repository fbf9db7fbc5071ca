// How many threads Mesa's software rasteriser (llvmpipe) draws with, chosen in one place before
// the GL driver loads: a user's LP_NUM_THREADS as it is; while frames are written, three fifths
// of the cores (the rest left to the writers and the main thread); and none of its own
// (LP_NUM_THREADS=0, drawing on the calling thread) when the user's limit of processes would not
// let it start them, since it waits for ever for a thread it could not start.
#pragma once

namespace host {

// Sets LP_NUM_THREADS for this run; writing_png: the run writes PNG files, whose encoders need cores.
void choose_driver_threads(bool writing_png);

// llvmpipe's threads while frames are written: three fifths of the cores, at least two (every core
// on a machine of two).
int rasteriser_threads_beside_writers();

}  // namespace host
