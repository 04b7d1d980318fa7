/*
 * Keeps server history in an SQLite file. Each cycle's samples go into the current hour's minute
 * row for each server, finished hours are folded into day rows of summaries, and rows past
 * RAW_HOURS or SUMMARY_DAYS are dropped as the hour turns. open() checks the schema version and
 * the file's integrity, switches to WAL and runs the migrations; the constructor moves a damaged
 * file aside and starts afresh once. record() keeps caches of server ids, last maps and the
 * current hour's minutes, dropped whenever a write fails. read() builds a series from minutes or
 * hourly summaries, the mean players per local hour of the week, and the map changes in the span.
 */
#include "historystore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

namespace orvane {

namespace {

// Each step brings the schema from the version before it to its own.
constexpr const char* MIGRATIONS[] = {
    // 1: servers, an hour of minutes a row, a day of hourly summaries a row. The keys
    // lead with the time, so a new hour's rows go at the end and old ones leave whole
    // pages at the start.
    "CREATE TABLE servers(id INTEGER PRIMARY KEY, address TEXT NOT NULL UNIQUE);"
    "CREATE TABLE minutes(hour INTEGER NOT NULL, server INTEGER NOT NULL, samples BLOB NOT NULL,"
    " PRIMARY KEY(hour, server)) WITHOUT ROWID;"
    "CREATE TABLE hours(day INTEGER NOT NULL, server INTEGER NOT NULL, summaries BLOB NOT NULL,"
    " PRIMARY KEY(day, server)) WITHOUT ROWID;"
    "CREATE TABLE state(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;",
    // 2: the maps a server played, a row each time it changed.
    "CREATE TABLE maps(server INTEGER NOT NULL, time INTEGER NOT NULL, map TEXT NOT NULL,"
    " PRIMARY KEY(server, time)) WITHOUT ROWID;",
};
// Ties the number of migrations to the schema version, so adding a version without its step fails
// to build.
static_assert(std::size(MIGRATIONS) == HistoryStore::SCHEMA_VERSION);

// Rounds toward minus infinity, unlike plain division: floorDiv(-1, 3600) is -1, not 0, so times
// before the epoch still land in the right hour.
std::int64_t floorDiv(std::int64_t value, std::int64_t by) {
    return value / by - (value % by < 0 ? 1 : 0);
}

// Monday 0:00 is hour 0.
int localHourOfWeek(std::int64_t time) {
    // tm_wday counts from Sunday as 0; adding 6 mod 7 makes Monday 0 and Sunday 6, so Tuesday at
    // 3:00 is 1 * 24 + 3 = 27.
    const std::time_t t = std::time_t(time);
    std::tm local{};
    localtime_r(&t, &local);
    return ((local.tm_wday + 6) % 7) * HOURS_PER_DAY + local.tm_hour;
}

// The file's own path, followed by .broken- and the local time of the move.
std::string brokenName(const std::filesystem::path& file, std::int64_t now) {
    const std::time_t t = std::time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d-%H%M%S", &local);
    return file.string() + ".broken-" + date;
}

} // namespace

// Prepared on the open connection; statements_ is reset before db_ wherever both go.
struct HistoryStore::Statements {
    explicit Statements(SqliteDatabase& db)
        : findServer(db, "SELECT id FROM servers WHERE address = ?1"),
          addServer(db, "INSERT INTO servers(address) VALUES(?1)"),
          readMinutes(db, "SELECT samples FROM minutes WHERE hour = ?1 AND server = ?2"),
          writeMinutes(db, "INSERT INTO minutes(hour, server, samples) VALUES(?1, ?2, ?3)"
                           " ON CONFLICT(hour, server) DO UPDATE SET samples = excluded.samples"),
          readHours(db, "SELECT summaries FROM hours WHERE day = ?1 AND server = ?2"),
          writeHours(db, "INSERT INTO hours(day, server, summaries) VALUES(?1, ?2, ?3)"
                         " ON CONFLICT(day, server) DO UPDATE SET summaries = excluded.summaries"),
          lastMap(db, "SELECT map FROM maps WHERE server = ?1 ORDER BY time DESC LIMIT 1"),
          addMap(db, "INSERT OR REPLACE INTO maps(server, time, map) VALUES(?1, ?2, ?3)"),
          mapsSince(db, "SELECT time, map FROM maps WHERE server = ?1 AND time >= coalesce("
                        "(SELECT max(time) FROM maps WHERE server = ?1 AND time <= ?2), ?2)"
                        " ORDER BY time"),
          hoursToFold(db, "SELECT DISTINCT hour FROM minutes WHERE hour > ?1 AND hour < ?2"
                          " ORDER BY hour"),
          minutesOfHour(db, "SELECT server, samples FROM minutes WHERE hour = ?1"),
          saveFolded(db, "INSERT OR REPLACE INTO state(name, value) VALUES('folded', ?1)"),
          dropMinutes(db, "DELETE FROM minutes WHERE hour < ?1"),
          dropHours(db, "DELETE FROM hours WHERE day < ?1"),
          // The latest map before the cut stays: it is the map at the cut.
          dropMaps(db, "DELETE FROM maps WHERE time < (SELECT max(time) FROM maps AS later"
                       " WHERE later.server = maps.server AND later.time <= ?1)") {}

    // mapsSince starts at the last change at or before the span's start, so the map in play when
    // the span opens is included; with no such change it starts at the span's start. In dropMaps,
    // a server with no change at or before the cut loses nothing, because the subquery is then
    // NULL.
    SqliteStatement findServer, addServer, readMinutes, writeMinutes, readHours, writeHours,
        lastMap, addMap, mapsSince, hoursToFold, minutesOfHour, saveFolded, dropMinutes, dropHours,
        dropMaps;
};

// ENOSPC is checked first, because a full disk reported as an I/O or open error would otherwise
// fall through to Unwritable.
HistoryFault HistoryStore::faultOf(const SqliteError& error) {
    // A write the disk refused for want of room may come as an I/O error.
    if ((error.code() == SQLITE_IOERR || error.code() == SQLITE_CANTOPEN) &&
        error.systemError() == ENOSPC)
        return HistoryFault::Full;
    switch (error.code()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return HistoryFault::Locked;
    case SQLITE_FULL:
        return HistoryFault::Full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return HistoryFault::Corrupt;
    default:
        return HistoryFault::Unwritable;
    }
}

// Only a Corrupt fault leads to a second attempt; any other SQLite error is rethrown as a
// HistoryError. A HistoryError thrown inside open(), such as Newer, passes straight out, and the
// open after the move gets no further retry.
HistoryStore::HistoryStore(std::filesystem::path file, std::int64_t now,
                           std::filesystem::path* movedAside)
    : file_(std::move(file)) {
    try {
        open();
        return;
    } catch (const SqliteError& error) {
        if (faultOf(error) != HistoryFault::Corrupt)
            throw HistoryError(faultOf(error), error.what());
    }
    // The statements go before the connection they were prepared on, and both go before the file
    // is renamed.
    statements_.reset();
    db_.reset();
    const std::filesystem::path aside = moveDamagedAside(file_, now);
    if (movedAside)
        *movedAside = aside;
    try {
        open();
    } catch (const SqliteError& error) {
        throw HistoryError(faultOf(error), error.what());
    }
}

HistoryStore::~HistoryStore() = default;

std::filesystem::path moveDamagedAside(const std::filesystem::path& file, std::int64_t now) {
    // The file and its log go aside together, so the log is never played into the new
    // file.
    const std::string aside = brokenName(file, now);
    // Only the main file's rename decides whether the move failed; a missing WAL or shared-memory
    // file is not reported.
    std::error_code failed;
    std::filesystem::rename(file, aside, failed);
    if (failed)
        throw HistoryError(HistoryFault::Unwritable,
                           "the damaged file could not be moved aside: " + failed.message());
    std::filesystem::rename(file.string() + "-wal", aside + "-wal", failed);
    std::filesystem::remove(file.string() + "-shm", failed);
    return aside;
}

void HistoryStore::open() {
    db_ = std::make_unique<SqliteDatabase>(file_.string());
    // Waits up to 2000 ms for another connection's lock before a statement fails with SQLITE_BUSY.
    db_->exec("PRAGMA busy_timeout = 2000");
    // The first read of the file: bytes that are no database fail here.
    const std::int64_t version = db_->queryInteger("PRAGMA user_version");
    if (version > SCHEMA_VERSION)
        throw HistoryError(HistoryFault::Newer, "it was made by a newer version (schema " +
                                                    std::to_string(version) + ")");
    {
        SqliteStatement mode(*db_, "PRAGMA journal_mode = WAL");
        // A failed switch is thrown as SQLITE_BUSY, which faultOf turns into Locked.
        if (!mode.step() || mode.text(0) != "wal")
            throw SqliteError(SQLITE_BUSY, "the file could not be switched to WAL");
        mode.reset();
    }
    // With WAL, NORMAL syncing is used, and the log is cut back to at most 4 MiB after a
    // checkpoint.
    db_->exec("PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 4194304");
    // A new file, at version 0, has nothing to check. A failed check is thrown as SQLITE_CORRUPT,
    // so the constructor moves the file aside.
    if (version > 0) {
        SqliteStatement check(*db_, "PRAGMA quick_check");
        if (check.step() && check.text(0) != "ok")
            throw SqliteError(SQLITE_CORRUPT, "database disk image is malformed: " + check.text(0));
        check.reset();
    }
    migrate();
    statements_ = std::make_unique<Statements>(*db_);
    // The value is -1 when nothing has been folded yet, so the first fold starts from the earliest
    // stored hour.
    foldedThrough_ = db_->queryInteger("SELECT coalesce((SELECT value FROM state"
                                       " WHERE name = 'folded'), -1)");
}

void HistoryStore::migrate() {
    // Each step runs in its own transaction together with its user_version bump, so a failure
    // leaves the file at the last whole version. A version 1 file runs only MIGRATIONS[1].
    for (std::int64_t version = db_->queryInteger("PRAGMA user_version"); version < SCHEMA_VERSION;
         ++version) {
        SqliteTransaction transaction(*db_);
        db_->exec(MIGRATIONS[version]);
        db_->exec(("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
        transaction.commit();
    }
}

// Setting cachedHour_ to -1 makes the next record read its hour's stored minutes again rather than
// trust hourIsNew_.
void HistoryStore::forgetCaches() {
    serverIds_.clear();
    lastMaps_.clear();
    cachedMinutes_.clear();
    cachedHour_ = -1;
}

// Looks in the cache first, then in the table, and adds the address when it is not there; a new id
// is the row id of that insert.
std::int64_t HistoryStore::serverId(const std::string& address) {
    if (const auto known = serverIds_.find(address); known != serverIds_.end())
        return known->second;
    std::int64_t id = 0;
    SqliteStatement& find = statements_->findServer;
    if (find.bind(1, address).step()) {
        id = find.integer(0);
        find.reset();
    } else {
        statements_->addServer.bind(1, address).run();
        id = sqlite3_last_insert_rowid(db_->handle());
    }
    serverIds_.emplace(address, id);
    return id;
}

// Returns nullopt when the hour has no row for this server.
std::optional<HourOfMinutes> HistoryStore::storedMinutes(std::int64_t server, std::int64_t hour) {
    SqliteStatement& read = statements_->readMinutes;
    if (!read.bind(1, hour).bind(2, server).step())
        return std::nullopt;
    const HourOfMinutes minutes = unpackMinutes(read.blob(0));
    read.reset();
    return minutes;
}

std::optional<DayOfHours> HistoryStore::storedHours(std::int64_t server, std::int64_t day) {
    SqliteStatement& read = statements_->readHours;
    if (!read.bind(1, day).bind(2, server).step())
        return std::nullopt;
    const DayOfHours hours = unpackHours(read.blob(0));
    read.reset();
    return hours;
}

// Each server's minutes for cachedHour_ are read at most once per hour. In an hour known to be
// new, the read is skipped and the hour starts empty.
HourOfMinutes& HistoryStore::minutesOf(std::int64_t server) {
    auto cached = cachedMinutes_.find(server);
    if (cached == cachedMinutes_.end())
        cached =
            cachedMinutes_
                .emplace(server, hourIsNew_
                                     ? HourOfMinutes{}
                                     : storedMinutes(server, cachedHour_).value_or(HourOfMinutes{}))
                .first;
    return cached->second;
}

// A row is added only when the map differs from the last one known. The first call for a server
// reads the latest stored map, or takes the empty string when there is none.
void HistoryStore::noteMap(std::int64_t server, std::int64_t time, const std::string& map) {
    auto last = lastMaps_.find(server);
    if (last == lastMaps_.end()) {
        SqliteStatement& read = statements_->lastMap;
        std::string stored;
        if (read.bind(1, server).step()) {
            stored = read.text(0);
            read.reset();
        }
        last = lastMaps_.emplace(server, std::move(stored)).first;
    }
    if (last->second == map)
        return;
    statements_->addMap.bind(1, server).bind(2, time).bind(3, map).run();
    last->second = map;
}

void HistoryStore::record(std::int64_t time, const std::vector<HistorySample>& samples) {
    // For example, time 7265 gives hour 2 and minute floorDiv(7265, 60) - 120 = 1.
    const std::int64_t hour = floorDiv(time, SECONDS_PER_HOUR);
    const std::size_t minute = std::size_t(floorDiv(time, 60) - hour * MINUTES_PER_HOUR);
    try {
        SqliteTransaction transaction(*db_);
        // A change of hour, forward or backward, folds and prunes first and then starts a fresh
        // cache of minutes.
        if (hour != cachedHour_) {
            fold(hour);
            // An hour after the one written has no rows yet: nothing to read.
            hourIsNew_ = cachedHour_ >= 0 && hour > cachedHour_;
            cachedMinutes_.clear();
            cachedHour_ = hour;
        }
        for (const HistorySample& sample : samples) {
            const std::int64_t server = serverId(sample.address);
            HourOfMinutes& minutes = minutesOf(server);
            // A later cycle in the same minute overwrites the earlier cycle's slot.
            minutes[minute] = sample.answered
                                  ? answeredSample(sample.players, sample.maxPlayers, sample.ping)
                                  : MinuteSample{MinuteSample::State::Silent};
            // The whole hour's blob is written again for each sample, replacing the row in place.
            statements_->writeMinutes.bind(1, hour).bind(2, server).bindBlob(3,
                                                                             packMinutes(minutes));
            statements_->writeMinutes.run();
            if (sample.answered && !sample.map.empty())
                noteMap(server, time, sample.map);
        }
        transaction.commit();
    } catch (...) {
        // What the caches hold may have been rolled back.
        forgetCaches();
        throw;
    }
}

// Every finished hour still in minutes only gets its summary in its day's row; then what
// is past keeping goes.
void HistoryStore::fold(std::int64_t hour) {
    // Hours strictly between foldedThrough_ and hour are looked up in minutes. With foldedThrough_
    // at 47 and hour at 50, hours 48 and 49 are folded and foldedThrough_ becomes 49; the current
    // hour is never folded.
    if (foldedThrough_ < hour - 1) {
        std::vector<std::int64_t> hours;
        SqliteStatement& find = statements_->hoursToFold;
        find.bind(1, foldedThrough_).bind(2, hour);
        while (find.step())
            hours.push_back(find.integer(0));
        for (const std::int64_t done : hours) {
            std::vector<std::pair<std::int64_t, HourSummary>> summaries;
            SqliteStatement& minutes = statements_->minutesOfHour;
            minutes.bind(1, done);
            while (minutes.step())
                summaries.emplace_back(minutes.integer(0),
                                       summarizeHour(unpackMinutes(minutes.blob(1))));
            const std::int64_t day = floorDiv(done, HOURS_PER_DAY);
            for (const auto& [server, summary] : summaries) {
                DayOfHours cells = storedHours(server, day).value_or(DayOfHours{});
                // Hour 49 falls in day 2 at cell 49 - 48 = 1; the other cells of the day's row
                // keep what was stored.
                cells[std::size_t(done - day * HOURS_PER_DAY)] = summary;
                statements_->writeHours.bind(1, day).bind(2, server).bindBlob(3, packHours(cells));
                statements_->writeHours.run();
            }
        }
        foldedThrough_ = hour - 1;
        statements_->saveFolded.bind(1, foldedThrough_).run();
    }
    // Pruning runs on every change of hour. It drops minutes older than RAW_HOURS, day rows older
    // than SUMMARY_DAYS, and map changes before the minutes' cut except the one in play at it.
    statements_->dropMinutes.bind(1, hour - RAW_HOURS).run();
    statements_->dropHours.bind(1, floorDiv(hour, HOURS_PER_DAY) - SUMMARY_DAYS).run();
    statements_->dropMaps.bind(1, (hour - RAW_HOURS) * SECONDS_PER_HOUR).run();
}

// Folded hours come from the day rows; unfolded ones are summed from their minutes on the spot.
// Cells with no asked minute are left out, and so are unfolded hours with no minute row.
std::vector<std::pair<std::int64_t, HourSummary>>
HistoryStore::hourSummaries(std::int64_t server, std::int64_t firstHour, std::int64_t lastHour) {
    std::vector<std::pair<std::int64_t, HourSummary>> summaries;
    const std::int64_t firstDay = floorDiv(firstHour, HOURS_PER_DAY);
    const std::int64_t lastFolded = std::min(lastHour, foldedThrough_);
    // Stops after the last day that can hold a folded hour in range; days with no row are skipped.
    for (std::int64_t day = firstDay; day * HOURS_PER_DAY <= lastFolded; ++day) {
        const std::optional<DayOfHours> cells = storedHours(server, day);
        if (!cells)
            continue;
        for (int h = 0; h < HOURS_PER_DAY; ++h) {
            const std::int64_t hour = day * HOURS_PER_DAY + h;
            if (hour >= firstHour && hour <= lastFolded && (*cells)[std::size_t(h)].asked > 0)
                summaries.emplace_back(hour, (*cells)[std::size_t(h)]);
        }
    }
    // Minutes are kept no longer than RAW_HOURS: older hours not folded are gone.
    for (std::int64_t hour = std::max({firstHour, foldedThrough_ + 1, lastHour - RAW_HOURS});
         hour <= lastHour; ++hour)
        if (const std::optional<HourOfMinutes> minutes = storedMinutes(server, hour))
            summaries.emplace_back(hour, summarizeHour(*minutes));
    return summaries;
}

// A server never seen gives no points, no maps and every weekHours slot at -1.
HistorySeries HistoryStore::read(const std::string& address, HistoryRange range, std::int64_t now) {
    HistorySeries series;
    series.weekHours.fill(-1);
    series.to = now;
    series.from = now - (range == HistoryRange::Day    ? 1
                         : range == HistoryRange::Week ? 7
                                                       : 30) *
                            SECONDS_PER_DAY;
    // The day range draws single minutes; the longer ranges draw hourly summaries.
    series.step = range == HistoryRange::Day ? 60 : SECONDS_PER_HOUR;
    SqliteStatement& find = statements_->findServer;
    if (!find.bind(1, address).step())
        return series;
    const std::int64_t server = find.integer(0);
    find.reset();

    const std::int64_t nowHour = floorDiv(now, SECONDS_PER_HOUR);
    if (range == HistoryRange::Day) {
        // Each minute point has one asked, answered 1 or 0, and its player count as mean, minimum
        // and maximum alike.
        for (std::int64_t hour = floorDiv(series.from, SECONDS_PER_HOUR); hour <= nowHour; ++hour) {
            const std::optional<HourOfMinutes> minutes = storedMinutes(server, hour);
            if (!minutes)
                continue;
            for (int m = 0; m < MINUTES_PER_HOUR; ++m) {
                const MinuteSample& sample = (*minutes)[std::size_t(m)];
                const std::int64_t time = hour * SECONDS_PER_HOUR + m * 60;
                if (sample.state == MinuteSample::State::Empty || time < series.from || time > now)
                    continue;
                const bool answered = sample.state == MinuteSample::State::Answered;
                series.points.push_back({time, 1, answered ? 1 : 0, double(sample.players),
                                         sample.players, sample.players, sample.maxPlayers,
                                         sample.ping});
            }
        }
    }

    // The busiest hours look at all that is kept; the longer ranges draw a part of it.
    std::array<double, HOURS_PER_WEEK> sums{};
    std::array<int, HOURS_PER_WEEK> counts{};
    // The summaries start at midnight UTC of the day SUMMARY_DAYS before today, counted in whole
    // days from the epoch.
    const std::int64_t firstHour =
        (floorDiv(nowHour, HOURS_PER_DAY) - SUMMARY_DAYS) * HOURS_PER_DAY;
    for (const auto& [hour, summary] : hourSummaries(server, firstHour, nowHour)) {
        // An hour with no answer fills no slot, but it still gives a point with asked minutes and
        // zero answered.
        if (summary.answered > 0) {
            const auto slot = std::size_t(localHourOfWeek(hour * SECONDS_PER_HOUR));
            sums[slot] += summary.meanPlayersTenths / 10.0;
            ++counts[slot];
        }
        const std::int64_t time = hour * SECONDS_PER_HOUR;
        // An hour is drawn when its end passes the span's start: with the span starting at 10:30,
        // the hour at 10:00 ends at 11:00 and is included.
        if (range != HistoryRange::Day && time + SECONDS_PER_HOUR > series.from)
            series.points.push_back({time, summary.asked, summary.answered,
                                     summary.meanPlayersTenths / 10.0, summary.minPlayers,
                                     summary.maxPlayers, summary.maxSlots, summary.meanPing});
    }
    // Each slot is the mean of its hours' means; a slot with no hours stays at -1.
    for (std::size_t slot = 0; slot < sums.size(); ++slot)
        if (counts[slot] > 0)
            series.weekHours[slot] = sums[slot] / counts[slot];

    SqliteStatement& maps = statements_->mapsSince;
    maps.bind(1, server).bind(2, series.from);
    while (maps.step())
        series.maps.emplace_back(maps.integer(0), maps.text(1));
    return series;
}

// Copies the log into the file and then truncates the log to zero length.
void HistoryStore::checkpoint() {
    db_->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

} // namespace orvane
