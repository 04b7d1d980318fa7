#include "freedmemory.h"

#include <atomic>
#include <mutex> // and, through it, the C library's name (__GLIBC__)

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace orvane {

namespace {

std::atomic<int> cyclesUnderWay{0};

} // namespace

void cycleStarted() {
    ++cyclesUnderWay;
}

// A cycle over a long list frees most of what it allocated as its window closes (the
// datagrams, the requests' table): once no other cycle is under way, give those pages
// back to the system, so the program's size between cycles is what it keeps, not what its
// largest cycle needed.
void cycleEnded() {
    if (--cyclesUnderWay > 0)
        return;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// How glibc's allocator serves the cycles of a long list, set once for the process:
// - The workers allocate a table for each round and the datagrams the UI thread frees.
//   Left to adapt, the thresholds rise with the first large block freed: later tables
//   then come from a worker's heap, whose free top stays resident between cycles. Fixed
//   thresholds map and unmap such blocks on their own and give a heap's free top back.
// - Small blocks one thread frees in thousands (a round's records) would wait in the
//   fast bins, to be merged all at once by whichever allocation comes next: a UI event
//   of 5 to 7 ms at 30,000 servers. Without fast bins they merge as they are freed.
void tuneMallocForCycles() {
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
        mallopt(M_MXFAST, 0);
    });
#endif
}

} // namespace orvane
