#include "settings.h"

namespace orvane {

void fixRefreshTime(Settings& settings) {
    if (settings.REFRESHTIME < 4 && settings.REFRESHTIME != 0)
        settings.REFRESHTIME = 5;
}

} // namespace orvane
