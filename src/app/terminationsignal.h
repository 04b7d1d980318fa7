#pragma once

#include <functional>

namespace orvane {

// Runs `exitSequence` on the UI thread when the process is asked to end by SIGTERM,
// SIGINT or SIGHUP (a desktop session ending, a service manager stopping it), so the
// user's list is saved as on Exit.
void exitOnTerminationSignal(std::function<void()> exitSequence);

} // namespace orvane
