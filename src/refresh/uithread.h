#pragma once

#include <functional>

namespace orvane {

// Runs `fn` on the UI thread and returns when it has run. On the UI thread itself it is
// called directly (a blocking queued call from there would wait for itself). Workers reach
// rows and records only through this, one call per step, so they never see a half-changed
// row.
void onUiThread(const std::function<void()>& fn);

} // namespace orvane
