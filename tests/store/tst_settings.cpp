/*
 * Tests column width checks and refresh time repair in the settings store. checkColumnWidth is
 * expected to return the width and write it back through its argument, swapping any value outside
 * 5 to 1600 for a default that depends on the column. storedColumnWidth applies the same repair to
 * one table entry, only when that entry is asked for. fixRefreshTime keeps 0, keeps any value from
 * 4 up, and raises anything else to 5.
 */
#include "store/columns.h"
#include "store/settings.h"

#include <QTest>

using namespace orvane;

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void checkColumnWidth_data();
    void checkColumnWidth();
    void storedWidthRepairsTheTable();
    void fixRefreshTime_data();
    void fixRefreshTime();
};

void TestSettings::checkColumnWidth_data() {
    QTest::addColumn<int>("logical");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");

    // Zero means unset, and each column falls back to its own default width.
    QTest::newRow("unset address") << int(COLUMN_ADDRESS) << 0 << 120;
    QTest::newRow("unset ip:port") << int(COLUMN_IP_PORT) << 0 << 140;
    QTest::newRow("unset name") << int(COLUMN_NAME) << 0 << 120;
    QTest::newRow("unset map") << int(COLUMN_MAP) << 0 << 80;
    QTest::newRow("unset mod") << int(COLUMN_MOD) << 0 << 80;
    QTest::newRow("unset players") << int(COLUMN_PLAYERS) << 0 << 80;
    QTest::newRow("unset ping") << int(COLUMN_PING) << 0 << 60;
    QTest::newRow("unset autoconnect") << int(COLUMN_AUTOCONNECT) << 0 << 90;
    // The accepted range is 5 to 1600 inclusive; just outside either end the default comes back,
    // so 4 gives ping's 60.
    QTest::newRow("4 too narrow") << int(COLUMN_PING) << 4 << 60;
    QTest::newRow("5 smallest") << int(COLUMN_PING) << 5 << 5;
    QTest::newRow("1600 widest") << int(COLUMN_PING) << 1600 << 1600;
    QTest::newRow("1601 too wide") << int(COLUMN_PING) << 1601 << 60;
    QTest::newRow("negative") << int(COLUMN_MAP) << -200 << 80;
}

void TestSettings::checkColumnWidth() {
    QFETCH(int, logical);
    QFETCH(int, width);
    QFETCH(int, expected);

    QCOMPARE(orvane::checkColumnWidth(width, logical), expected);
    // The width argument is repaired in place through a reference, so it must equal the result
    // too.
    QCOMPARE(width, expected);
}

void TestSettings::storedWidthRepairsTheTable() {
    ColumnTable table{};
    table[COLUMN_MAP].width = 1601;
    table[COLUMN_MOD].width = 333;

    // 1601 is out of range, so the map default 80 is both returned and stored in the table.
    QCOMPARE(storedColumnWidth(table, COLUMN_MAP), 80);
    QCOMPARE(table[COLUMN_MAP].width, 80); // saved repaired too
    QCOMPARE(storedColumnWidth(table, COLUMN_MOD), 333);
    QCOMPARE(table[COLUMN_PING].width, 0); // untouched until asked for
}

void TestSettings::fixRefreshTime_data() {
    QTest::addColumn<int>("refreshTime");
    QTest::addColumn<int>("expected");

    // Zero means off and is kept; anything below 4, negatives included, becomes 5.
    QTest::newRow("off stays off") << 0 << 0;
    QTest::newRow("1") << 1 << 5;
    QTest::newRow("3") << 3 << 5;
    QTest::newRow("negative") << -7 << 5;
    QTest::newRow("4 is allowed") << 4 << 4;
    QTest::newRow("30") << 30 << 30;
}

void TestSettings::fixRefreshTime() {
    QFETCH(int, refreshTime);
    QFETCH(int, expected);

    Settings settings;
    settings.refreshSeconds = refreshTime;
    orvane::fixRefreshTime(settings);
    QCOMPARE(settings.refreshSeconds, expected);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
