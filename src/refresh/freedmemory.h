#pragma once

namespace orvane {

// How glibc's allocator serves the cycles of a long list, set once for the process (later
// calls do nothing); nothing elsewhere.
void tuneMallocForCycles();

// A cycle's worker tells of its start and of its window's close. When the last cycle under
// way closes, the pages the cycles freed are given back to the system (nothing where the C
// library has no such call). Giving back locks each of the allocator's heaps in turn, the
// UI thread's too, for as long as it takes: once after a busy spell of several engines (the
// Internet search's), not once a cycle.
void cycleStarted();
void cycleEnded();

} // namespace orvane
