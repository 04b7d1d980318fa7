#pragma once

#include "historyformat.h"
#include "sqlite.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

// What one cycle saw of one server it asked.
struct HistorySample {
    std::string address;
    bool answered = false;
    int players = 0;
    int maxPlayers = 0;
    int ping = 0;
    std::string map;
};

// Why the history file cannot be used this run.
enum class HistoryFault {
    Locked,     // another program holds it
    Unwritable, // it cannot be made, opened or written (a folder of that name, no rights)
    Full,       // the disk is full
    Corrupt,    // damaged: moved aside, and a new file started
    Newer,      // a newer Orvane made it; left as it is
};

class HistoryError : public std::runtime_error {
public:
    HistoryError(HistoryFault fault, const std::string& message)
        : std::runtime_error(message), fault(fault) {}
    HistoryFault fault;
};

// The spans of time the chart offers.
enum class HistoryRange { Day, Week, Month };

// A point of the chart: one minute (the last day) or one hour (longer ranges). `answered`
// of `asked` tells whether it is a gap.
struct HistoryPoint {
    std::int64_t time = 0; // its start, seconds since 1970 (UTC)
    int asked = 0;
    int answered = 0;
    double meanPlayers = 0;
    int minPlayers = 0;
    int maxPlayers = 0;
    int maxSlots = 0;
    int ping = 0;
};

inline constexpr int HOURS_PER_WEEK = 7 * HOURS_PER_DAY;

struct HistorySeries {
    std::int64_t from = 0; // the range, seconds since 1970
    std::int64_t to = 0;
    std::int64_t step = 60;           // seconds a point stands for
    std::vector<HistoryPoint> points; // in time order; only times that were asked
    // Mean players of each local hour of the week, Monday 0:00 first; negative where the
    // server never answered in that hour.
    std::array<double, HOURS_PER_WEEK> weekHours{};
    // The maps the server played, each from the time it was first seen.
    std::vector<std::pair<std::int64_t, std::string>> maps;
};

// Moves a damaged history file and its log aside as "<name>.broken-DATE" (local time of
// `now`); returns the new name. Throws HistoryError when it cannot.
std::filesystem::path moveDamagedAside(const std::filesystem::path& file, std::int64_t now);

// The history file: one connection, used from one thread. Every time is passed in
// (seconds since 1970), so tests drive the clock.
class HistoryStore {
public:
    static constexpr int SCHEMA_VERSION = 2;
    static constexpr std::int64_t RAW_HOURS = 48;
    static constexpr std::int64_t SUMMARY_DAYS = 90;

    // Opens the file, making it when missing and bringing an older schema up to date.
    // A damaged file is moved aside as "<name>.broken-DATE" and a new one started
    // (`movedAside` tells where it went). Throws HistoryError.
    HistoryStore(std::filesystem::path file, std::int64_t now,
                 std::filesystem::path* movedAside = nullptr);
    ~HistoryStore();

    // One cycle's samples, in one transaction. The first cycle of a new hour first folds
    // the finished hours into their summaries and drops what is past keeping.
    void record(std::int64_t time, const std::vector<HistorySample>& samples);
    HistorySeries read(const std::string& address, HistoryRange range, std::int64_t now);

    // Writes what the WAL holds into the file (tests, measurements).
    void checkpoint();

    // A failure as the fault it stands for.
    static HistoryFault faultOf(const SqliteError& error);

private:
    void open();
    void migrate();
    std::int64_t serverId(const std::string& address);
    HourOfMinutes& minutesOf(std::int64_t server);
    void noteMap(std::int64_t server, std::int64_t time, const std::string& map);
    void fold(std::int64_t hour);
    std::optional<HourOfMinutes> storedMinutes(std::int64_t server, std::int64_t hour);
    std::optional<DayOfHours> storedHours(std::int64_t server, std::int64_t day);
    // What is kept of every hour of the server from `firstHour` to `lastHour`: the
    // summary of its day's row once folded, else one made from its minutes.
    std::vector<std::pair<std::int64_t, HourSummary>>
    hourSummaries(std::int64_t server, std::int64_t firstHour, std::int64_t lastHour);
    void forgetCaches();

    struct Statements;

    std::filesystem::path file_;
    std::unique_ptr<SqliteDatabase> db_;
    std::unique_ptr<Statements> statements_; // prepared on db_, so they go before it
    std::unordered_map<std::string, std::int64_t> serverIds_;
    std::unordered_map<std::int64_t, std::string> lastMaps_;
    // The hour being written, kept whole so a cycle writes without reading.
    std::int64_t cachedHour_ = -1;
    bool hourIsNew_ = false;
    std::unordered_map<std::int64_t, HourOfMinutes> cachedMinutes_;
    std::int64_t foldedThrough_ = -1; // the last hour whose summary is in place
};

} // namespace orvane
