#pragma once

// How a server's history is packed into the database: an hour of minute samples in one
// row, a day of hourly summaries in another. Fixed-size rows are rewritten in place, so
// the file neither splits pages nor grows with the refresh rate.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// One minute of one server, as the latest cycle in that minute saw it.
struct MinuteSample {
    enum class State : std::uint8_t { Empty, Silent, Answered };
    State state = State::Empty;
    std::uint8_t players = 0;
    std::uint8_t maxPlayers = 0;
    std::uint16_t ping = 0;

    friend bool operator==(const MinuteSample&, const MinuteSample&) = default;
};

inline constexpr int MINUTES_PER_HOUR = 60;
inline constexpr int HOURS_PER_DAY = 24;
inline constexpr std::int64_t SECONDS_PER_HOUR = 3600;
inline constexpr std::int64_t SECONDS_PER_DAY = 86400;

using HourOfMinutes = std::array<MinuteSample, MINUTES_PER_HOUR>;

// A sample as it goes into its slot: counts above 255 and pings above 65,533 are cut.
MinuteSample answeredSample(int players, int maxPlayers, int ping);

// An hour summed up: how many minutes were asked and answered, the fewest, the mean and
// the most players of the answered minutes, the most slots, and the mean ping.
struct HourSummary {
    std::uint8_t asked = 0;
    std::uint8_t answered = 0;
    std::uint8_t minPlayers = 0;
    std::uint8_t maxPlayers = 0;
    std::uint8_t maxSlots = 0;
    std::uint16_t meanPlayersTenths = 0;
    std::uint16_t meanPing = 0;

    friend bool operator==(const HourSummary&, const HourSummary&) = default;
};

using DayOfHours = std::array<HourSummary, HOURS_PER_DAY>;

HourSummary summarizeHour(const HourOfMinutes& minutes);

// 4 bytes a minute, 9 an hour. A blob of another size reads as all empty.
std::vector<std::uint8_t> packMinutes(const HourOfMinutes& minutes);
HourOfMinutes unpackMinutes(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> packHours(const DayOfHours& hours);
DayOfHours unpackHours(std::span<const std::uint8_t> bytes);

inline constexpr std::size_t PACKED_MINUTES_SIZE = MINUTES_PER_HOUR * 4;
inline constexpr std::size_t PACKED_HOURS_SIZE = HOURS_PER_DAY * 9;

} // namespace orvane
