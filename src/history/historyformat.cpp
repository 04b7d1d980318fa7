/*
 * Turns an hour of minute samples and a day of hourly summaries into fixed-size byte blobs and
 * back, and sums up an hour of minutes into its summary. A minute takes 4 bytes: players, slots,
 * then a little-endian 16-bit ping that also carries the Empty and Silent markers. An hour takes 9
 * bytes: five counts, then the mean players in tenths and the mean ping, both little-endian
 * 16-bit. answeredSample clamps what goes in, so an answered ping never equals a marker.
 */
#include "historyformat.h"

#include <algorithm>

namespace orvane {

namespace {

// The ping field also tells an empty minute from a silent one.
constexpr std::uint16_t PING_EMPTY = 0xffff;
constexpr std::uint16_t PING_SILENT = 0xfffe;
constexpr int PING_MAX = 0xfffd;

// Low byte first; get16 reads the same order back.
void put16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(std::uint8_t(value & 0xff));
    bytes.push_back(std::uint8_t(value >> 8));
}

std::uint16_t get16(const std::uint8_t* bytes) {
    return std::uint16_t(bytes[0] | (bytes[1] << 8));
}

} // namespace

// Out-of-range values are clamped, not wrapped: 300 players become 255, and a ping of 70000
// becomes PING_MAX, so it never reads back as Empty or Silent.
MinuteSample answeredSample(int players, int maxPlayers, int ping) {
    return {MinuteSample::State::Answered, std::uint8_t(std::clamp(players, 0, 255)),
            std::uint8_t(std::clamp(maxPlayers, 0, 255)),
            std::uint16_t(std::clamp(ping, 0, PING_MAX))};
}

HourSummary summarizeHour(const HourOfMinutes& minutes) {
    HourSummary summary;
    int players = 0;
    long ping = 0;
    for (const MinuteSample& minute : minutes) {
        if (minute.state == MinuteSample::State::Empty)
            continue;
        // Silent minutes count as asked but add nothing to the player or ping figures.
        ++summary.asked;
        if (minute.state != MinuteSample::State::Answered)
            continue;
        // The first answered minute sets the minimum outright; otherwise the default 0 would
        // always win.
        summary.minPlayers =
            summary.answered == 0 ? minute.players : std::min(summary.minPlayers, minute.players);
        summary.maxPlayers = std::max(summary.maxPlayers, minute.players);
        summary.maxSlots = std::max(summary.maxSlots, minute.maxPlayers);
        ++summary.answered;
        players += minute.players;
        ping += minute.ping;
    }
    if (summary.answered > 0) {
        // Both means are rounded to nearest. For example, 25 players over 3 answered minutes give
        // (250 + 1) / 3 = 83, which reads as 8.3.
        summary.meanPlayersTenths =
            std::uint16_t((players * 10 + summary.answered / 2) / summary.answered);
        summary.meanPing = std::uint16_t((ping + summary.answered / 2) / summary.answered);
    }
    return summary;
}

std::vector<std::uint8_t> packMinutes(const HourOfMinutes& minutes) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(PACKED_MINUTES_SIZE);
    for (const MinuteSample& minute : minutes) {
        const bool answered = minute.state == MinuteSample::State::Answered;
        // Counts of unanswered minutes are stored as zero; only the ping field tells an empty
        // minute from a silent one.
        bytes.push_back(answered ? minute.players : 0);
        bytes.push_back(answered ? minute.maxPlayers : 0);
        put16(bytes, answered                                     ? minute.ping
                     : minute.state == MinuteSample::State::Empty ? PING_EMPTY
                                                                  : PING_SILENT);
    }
    return bytes;
}

HourOfMinutes unpackMinutes(std::span<const std::uint8_t> bytes) {
    HourOfMinutes minutes{};
    if (bytes.size() != PACKED_MINUTES_SIZE)
        return minutes;
    for (std::size_t i = 0; i < minutes.size(); ++i) {
        const std::uint8_t* at = bytes.data() + i * 4;
        const std::uint16_t ping = get16(at + 2);
        // An empty minute keeps the default Empty sample, and a silent one drops whatever counts
        // its bytes hold.
        if (ping == PING_EMPTY)
            continue;
        minutes[i] = ping == PING_SILENT
                         ? MinuteSample{MinuteSample::State::Silent}
                         : MinuteSample{MinuteSample::State::Answered, at[0], at[1], ping};
    }
    return minutes;
}

std::vector<std::uint8_t> packHours(const DayOfHours& hours) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(PACKED_HOURS_SIZE);
    for (const HourSummary& hour : hours) {
        bytes.insert(bytes.end(),
                     {hour.asked, hour.answered, hour.minPlayers, hour.maxPlayers, hour.maxSlots});
        put16(bytes, hour.meanPlayersTenths);
        put16(bytes, hour.meanPing);
    }
    return bytes;
}

DayOfHours unpackHours(std::span<const std::uint8_t> bytes) {
    DayOfHours hours{};
    if (bytes.size() != PACKED_HOURS_SIZE)
        return hours;
    for (std::size_t i = 0; i < hours.size(); ++i) {
        const std::uint8_t* at = bytes.data() + i * 9;
        // Fields come in the packed order: five single bytes, then the two 16-bit means at offsets
        // 5 and 7.
        hours[i] = {at[0], at[1], at[2], at[3], at[4], get16(at + 5), get16(at + 7)};
    }
    return hours;
}

} // namespace orvane
