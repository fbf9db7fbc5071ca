// The GL driver's threads under a small limit of threads (ulimit -u): Mesa's software rasteriser
// waits for ever for a thread it could not start, so it is told to draw on the calling thread when
// the threads it would start cannot all be had.
#pragma once

namespace host {

// Sets LP_NUM_THREADS=0 when the user's limit of processes would not let the rasteriser start
// its threads (LP_NUM_THREADS, or one per core) and a few more, over a value the user set too:
// with it the driver would hang. Called before the GL driver loads and before LP_NUM_THREADS is
// set for the frame writers.
void fit_driver_threads_to_limit();

}  // namespace host
