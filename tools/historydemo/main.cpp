// Writes a week of made-up history for the demo's servers into FOLDER/history.sqlite, so
// the server info window's history pane has something to draw at once:
//
//   orvane-history-demo FOLDER ADDRESS...
//
// Each server is busy in the evening and more so at the weekend, has a few quiet nights
// and an outage or two; a cycle every two minutes up to now.
#include "history/historystore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

using namespace orvane;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: orvane-history-demo FOLDER ADDRESS...\n");
        return 2;
    }
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t start = now - 7 * SECONDS_PER_DAY;
    const char* const maps[] = {"de_dust2", "de_inferno", "cs_office", "de_nuke", "de_train"};
    std::mt19937 random(20260105);
    try {
        HistoryStore store(std::filesystem::path(argv[1]) / "history.sqlite", now);
        for (std::int64_t time = start; time <= now; time += 120) {
            const std::time_t t = std::time_t(time);
            std::tm local{};
            localtime_r(&t, &local);
            const double hour = local.tm_hour + local.tm_min / 60.0;
            const bool weekend = local.tm_wday == 0 || local.tm_wday == 5 || local.tm_wday == 6;
            // Quiet in the morning, full from the evening to midnight.
            const double evening = std::exp(-std::pow((hour - 21.5) / 3.2, 2));
            std::vector<HistorySample> samples;
            for (int server = 2; server < argc; ++server) {
                const int slots = server % 3 == 0 ? 20 : 32;
                const double busy = (weekend ? 0.95 : 0.7) * evening + 0.06 +
                                    0.03 * std::sin(double(time) / 5000 + server);
                const int players =
                    std::clamp(int(slots * busy / (1 + 0.15 * server) +
                                   std::normal_distribution<double>(0, 1.2)(random)),
                               0, slots);
                // An outage of five hours on the third day for some servers.
                const bool down = server % 2 == 0 && time > start + 2 * SECONDS_PER_DAY + 40000 &&
                                  time < start + 2 * SECONDS_PER_DAY + 58000;
                const int ping =
                    28 + server * 9 + int(std::abs(std::normal_distribution<double>(0, 6)(random)));
                samples.push_back(
                    {argv[server], !down, players, slots, ping, maps[(time / 1800 + server) % 5]});
            }
            store.record(time, samples);
        }
        store.checkpoint();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvane-history-demo: %s\n", error.what());
        return 1;
    }
    return 0;
}
