#pragma once

namespace orvane {

// How glibc's allocator serves the cycles of a long list, set once for the process (later
// calls do nothing); nothing elsewhere.
void tuneMallocForCycles();

// Gives the pages a closed cycle freed back to the system; nothing where the C library
// has no such call.
void giveBackFreedMemory();

} // namespace orvane
