// The history file on real SQLite files, the clock driven by the test: samples in,
// summaries out across the 48-hour fold, a file of schema version 1 brought up to date,
// the bound on the file's size, and every fault a file can have.

#include "history/historystore.h"
#include "history/historywriter.h"
#include "history/sqlite.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

using namespace orvane;
namespace fs = std::filesystem;

namespace {

// Monday 2026-01-05 00:00 UTC: the tests run in UTC, so this is hour 0 of the week.
constexpr std::int64_t MONDAY = 1767571200;
constexpr std::int64_t HOUR = 3600;
constexpr std::int64_t DAY = 86400;

HistorySample answered(const std::string& address, int players, int ping = 50,
                       const std::string& map = "de_dust2") {
    return {address, true, players, 32, ping, map};
}
HistorySample silent(const std::string& address) {
    return {address, false, 0, 0, 0, {}};
}

std::int64_t countRows(const fs::path& file, const std::string& sql) {
    SqliteDatabase db(file.string());
    return db.queryInteger(sql.c_str());
}

const HistoryPoint* pointAt(const HistorySeries& series, std::int64_t time) {
    for (const HistoryPoint& point : series.points)
        if (point.time == time)
            return &point;
    return nullptr;
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A writer whose faults are counted; the test waits for its jobs.
struct CountingWriter {
    explicit CountingWriter(const fs::path& file)
        : writer(file, [this](HistoryFault fault, const std::string& message) {
              faults.push_back(fault);
              messages.push_back(message);
          }) {}
    std::vector<HistoryFault> faults;
    std::vector<std::string> messages;
    HistoryWriter writer;
};

} // namespace

class HistoryStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    fs::path file() const { return fs::path(folder_.path().toStdString()) / "history.sqlite"; }

private slots:
    void initTestCase() {
        qputenv("TZ", "UTC");
        tzset();
    }
    void init() {
        for (const auto& entry : fs::directory_iterator(folder_.path().toStdString()))
            fs::remove_all(entry.path());
    }

    // An hour of cycles, a silent stretch and a new hour: the finished hour is summed
    // up; two days on its minutes are gone and its summary stays; 90 days on, that goes
    // too.
    void foldsHoursAndDropsWhatIsPastKeeping() {
        const std::int64_t start = MONDAY + 10 * HOUR;
        {
            HistoryStore store(file(), start);
            // Two cycles a minute: the later one is the minute's.
            for (int minute = 0; minute < 60; ++minute) {
                const std::int64_t time = start + minute * 60;
                store.record(time, {answered("10.0.0.1:27015", 1), answered("10.0.0.2:27015", 5)});
                if (minute < 20)
                    store.record(time + 30, {answered("10.0.0.1:27015", 10 + minute % 3, 40),
                                             answered("10.0.0.2:27015", 5)});
                else if (minute < 30)
                    store.record(time + 30,
                                 {silent("10.0.0.1:27015"), answered("10.0.0.2:27015", 5)});
                else
                    store.record(time + 30, {answered("10.0.0.1:27015", 20, 60),
                                             answered("10.0.0.2:27015", 5)});
            }
            const HistorySeries day = store.read("10.0.0.1:27015", HistoryRange::Day, start + HOUR);
            QCOMPARE(day.points.size(), std::size_t(60));
            QCOMPARE(day.points[0].minPlayers, 10);
            QCOMPARE(day.points[25].answered, 0); // a gap
            QCOMPARE(day.points[59].ping, 60);
            // The hour is still open: its summary is made from its minutes.
            const HistorySeries open =
                store.read("10.0.0.1:27015", HistoryRange::Week, start + 59 * 60);
            QVERIFY(pointAt(open, start));
            QCOMPARE(countRows(file(), "SELECT count(*) FROM hours"), 0);

            store.record(start + HOUR, {answered("10.0.0.1:27015", 3)});
        }
        QCOMPARE(countRows(file(), "SELECT count(*) FROM hours"), 2); // a row a day and server
        const auto expectHour = [](const HistoryPoint* point) {
            QVERIFY(point);
            QCOMPARE(point->asked, 60);
            QCOMPARE(point->answered, 50);
            QCOMPARE(point->minPlayers, 10);
            QCOMPARE(point->maxPlayers, 20);
            QCOMPARE(point->maxSlots, 32);
            // 20 minutes of 10, 11, 12 ... (7 tens, 7 elevens, 6 twelves) and 30 of 20:
            // 819 / 50, kept in tenths.
            QCOMPARE(point->meanPlayers, 16.4);
            QCOMPARE(point->ping, 52); // (20 * 40 + 30 * 60) / 50
        };
        {
            HistoryStore store(file(), start + 2 * HOUR);
            expectHour(
                pointAt(store.read("10.0.0.1:27015", HistoryRange::Week, start + 2 * HOUR), start));
            // The busiest hours: Monday 10:00 holds that hour's mean, Monday 11:00 the next.
            const HistorySeries week =
                store.read("10.0.0.1:27015", HistoryRange::Week, start + 2 * HOUR);
            QCOMPARE(week.weekHours[10], 16.4);
            QCOMPARE(week.weekHours[11], 3.0);
            QCOMPARE(week.weekHours[9], -1.0);
            QCOMPARE(week.maps.size(), std::size_t(1));

            // 48 hours on, the raw minutes of that hour are gone, its summary is not.
            store.record(start + 49 * HOUR, {answered("10.0.0.1:27015", 4, 50, "cs_office")});
            QCOMPARE(countRows(file(), "SELECT count(*) FROM minutes WHERE hour = " +
                                           std::to_string(start / HOUR)),
                     0);
            QCOMPARE(
                store.read("10.0.0.1:27015", HistoryRange::Day, start + 49 * HOUR).points.size(),
                std::size_t(1));
            const HistorySeries month =
                store.read("10.0.0.1:27015", HistoryRange::Month, start + 49 * HOUR);
            expectHour(pointAt(month, start));
            // The map at the start of the range is kept with the later one.
            QCOMPARE(month.maps.back().second, std::string("cs_office"));

            store.record(start + 92 * DAY, {answered("10.0.0.1:27015", 4)});
        }
        QCOMPARE(countRows(file(),
                           "SELECT count(*) FROM hours WHERE day = " + std::to_string(start / DAY)),
                 0);
        QCOMPARE(countRows(file(), "SELECT count(*) FROM minutes"), 1); // the latest hour only
    }

    // A file of the first schema, as the first version wrote it, is brought up to date
    // and keeps what it held.
    void migratesFromVersionOne() {
        const std::int64_t hour = (MONDAY + 5 * HOUR) / HOUR;
        {
            SqliteDatabase db(file().string());
            db.exec(
                "PRAGMA journal_mode = WAL;"
                "CREATE TABLE servers(id INTEGER PRIMARY KEY, address TEXT NOT NULL UNIQUE);"
                "CREATE TABLE minutes(hour INTEGER NOT NULL, server INTEGER NOT NULL,"
                " samples BLOB NOT NULL, PRIMARY KEY(hour, server)) WITHOUT ROWID;"
                "CREATE TABLE hours(day INTEGER NOT NULL, server INTEGER NOT NULL,"
                " summaries BLOB NOT NULL, PRIMARY KEY(day, server)) WITHOUT ROWID;"
                "CREATE TABLE state(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
                "INSERT INTO servers VALUES(7, '10.0.0.9:27015');"
                "PRAGMA user_version = 1;");
            HourOfMinutes minutes{};
            minutes[3] = answeredSample(12, 20, 33);
            db.prepare("INSERT INTO minutes VALUES(?1, 7, ?2)")
                .bind(1, hour)
                .bindBlob(2, packMinutes(minutes))
                .run();
        }
        HistoryStore store(file(), hour * HOUR + 600);
        QCOMPARE(countRows(file(), "PRAGMA user_version"), HistoryStore::SCHEMA_VERSION);
        store.record(hour * HOUR + 600, {answered("10.0.0.9:27015", 14, 30, "de_nuke")});
        const HistorySeries series =
            store.read("10.0.0.9:27015", HistoryRange::Day, hour * HOUR + 700);
        QCOMPARE(series.points.size(), std::size_t(2));
        QCOMPARE(series.points[0].maxPlayers, 12);
        QCOMPARE(series.points[0].ping, 33);
        QCOMPARE(series.points[1].maxPlayers, 14);
        QCOMPARE(series.maps.size(), std::size_t(1));
        QCOMPARE(countRows(file(), "SELECT count(*) FROM servers"), 1);
    }

    // Each fault is told once, later jobs are dropped, and a file that is there is left
    // as it was; a damaged one is moved aside with its bytes and a new file started.
    void faults_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("fault");
        QTest::newRow("locked") << "locked" << int(HistoryFault::Locked);
        QTest::newRow("a folder of that name") << "folder" << int(HistoryFault::Unwritable);
        QTest::newRow("garbage bytes") << "garbage" << int(HistoryFault::Corrupt);
        QTest::newRow("a damaged page") << "damaged" << int(HistoryFault::Corrupt);
        QTest::newRow("made by a newer version") << "newer" << int(HistoryFault::Newer);
    }
    void faults() {
        QFETCH(QString, kind);
        QFETCH(int, fault);
        const std::int64_t now = MONDAY + 3 * HOUR;
        std::unique_ptr<SqliteDatabase> holder;
        std::string before;
        if (kind == "locked") {
            { HistoryStore(file(), now).record(now, {answered("10.0.0.1:27015", 1)}); }
            holder = std::make_unique<SqliteDatabase>(file().string());
            holder->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"
                         "INSERT INTO servers(address) VALUES('held')");
        } else if (kind == "folder") {
            fs::create_directory(file());
        } else if (kind == "garbage") {
            before = std::string(5000, 'x') + "not a database";
            writeBytes(file(), before);
        } else if (kind == "damaged") {
            {
                HistoryStore store(file(), now);
                for (int i = 0; i < 200; ++i)
                    store.record(now + i * 60, {answered("10.0.0." + std::to_string(i) + ":1", 1)});
                store.checkpoint();
            }
            // A page past the header, overwritten.
            before = readBytes(file());
            std::fstream out(file(), std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(4096 * 2);
            out << std::string(4096, '\x5a');
            out.close();
            before = readBytes(file());
        } else {
            { HistoryStore(file(), now); }
            SqliteDatabase(file().string()).exec("PRAGMA user_version = 9");
            before = readBytes(file());
        }

        CountingWriter counting(file());
        counting.writer.record(now, {answered("10.0.0.1:27015", 2)});
        counting.writer.record(now + 60, {answered("10.0.0.1:27015", 3)});
        HistorySeries series;
        counting.writer.read("10.0.0.1:27015", HistoryRange::Day, now + 120,
                             [&](HistorySeries read) { series = std::move(read); });
        counting.writer.finish();
        QCOMPARE(counting.faults.size(), std::size_t(1));
        QCOMPARE(int(counting.faults[0]), fault);

        if (fault == int(HistoryFault::Corrupt)) {
            // Moved aside whole; the new file took both cycles.
            QVERIFY(!counting.writer.faulted());
            QCOMPARE(series.points.size(), std::size_t(2));
            const std::string aside = file().string() + ".broken-2026-01-05-030000";
            QVERIFY2(counting.messages[0].find("history.sqlite.broken-2026-01-05-030000") !=
                         std::string::npos,
                     counting.messages[0].c_str());
            QCOMPARE(readBytes(aside), before);
        } else {
            QVERIFY(counting.writer.faulted());
            QVERIFY(series.points.empty());
            if (!before.empty())
                QCOMPARE(readBytes(file()), before);
        }
        if (kind == "folder")
            QVERIFY(fs::is_directory(file()) && fs::is_empty(file()));
        if (kind == "locked") {
            holder.reset();
            // Nothing of the writer's went in while the file was held.
            QCOMPARE(countRows(file(), "SELECT count(*) FROM minutes"), 1);
        }
    }

    // 1,000 servers over 90 days stay under 60 MB. Every row is of a fixed size and each
    // server has its own, so the file grows with the servers in step: 100 servers here
    // (the benchmark writes 1,000). A cycle every half hour fills the file as a cycle every
    // ten seconds would; the map changes every cycle, more often than servers change it.
    void fileSizeIsBounded() {
        constexpr int SERVERS = 100;
        std::vector<HistorySample> samples;
        for (int i = 0; i < SERVERS; ++i)
            samples.push_back(answered("10.1." + std::to_string(i / 250) + "." +
                                           std::to_string(i % 250) + ":27015",
                                       i % 32));
        HistoryStore store(file(), MONDAY);
        constexpr std::int64_t STEP = 30 * 60;
        for (std::int64_t time = MONDAY; time < MONDAY + 91 * DAY; time += STEP) {
            for (HistorySample& sample : samples) {
                sample.answered = (time / STEP + sample.players) % 7 != 0;
                sample.map = "map" + std::to_string(time / STEP % 5);
            }
            store.record(time, samples);
        }
        store.checkpoint();
        const auto size = fs::file_size(file());
        qInfo("%d servers over 91 days: %.2f MB", SERVERS, double(size) / 1e6);
        QVERIFY2(size * (1000 / SERVERS) < 60'000'000, qPrintable(QString::number(size)));
        QCOMPARE(countRows(file(), "SELECT count(*) FROM hours"), 91 * SERVERS);
    }

    // Clearing deletes the file and its log; the next cycle starts a new one.
    void clearDeletesTheFile() {
        CountingWriter counting(file());
        counting.writer.record(MONDAY, {answered("10.0.0.1:27015", 2)});
        bool cleared = false;
        counting.writer.clear([&] { cleared = true; });
        counting.writer.finish();
        QVERIFY(cleared);
        for (const char* suffix : {"", "-wal", "-shm"})
            QVERIFY(!fs::exists(file().string() + suffix));
        counting.writer.record(MONDAY + 60, {answered("10.0.0.1:27015", 4)});
        HistorySeries series;
        counting.writer.read("10.0.0.1:27015", HistoryRange::Day, MONDAY + 120,
                             [&](HistorySeries read) { series = std::move(read); });
        counting.writer.finish();
        QCOMPARE(series.points.size(), std::size_t(1));
        QVERIFY(counting.faults.empty());
    }
};

QTEST_GUILESS_MAIN(HistoryStoreTest)
#include "tst_historystore.moc"
