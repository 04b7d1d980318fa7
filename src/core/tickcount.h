#pragma once

#include <cstdint>

namespace orvane {

// Milliseconds from a monotonic clock, wrapping like an unsigned 32-bit counter.
std::uint32_t tickCount();

} // namespace orvane
