/*
 * Checks two address helpers against tables of rows. One cuts a "host:port" string in place at its
 * first colon and returns the port. The other accepts only dotted four-part numeric addresses and
 * rewrites them to end in an explicit port. Each data function fills the rows that its test slot
 * then fetches and runs.
 */
#include "core/address.h"

#include <QTest>

using namespace orvane;

class AddressTest : public QObject {
    Q_OBJECT
private slots:
    // With no colon the port is 27015. Port text is read leniently as an integer: a sign and a
    // leading blank are taken, trailing letters end the number, and text or nothing gives 0.
    void splitHostPort_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("no colon") << "cs.example.net"
                                  << "cs.example.net" << 27015;
        QTest::newRow("port") << "cs.example.net:999"
                              << "cs.example.net" << 999;
        // Only the first colon splits, so the host is "a" and reading the port stops at the second
        // colon, giving 12.
        QTest::newRow("first colon") << "a:12:34"
                                     << "a" << 12;
        QTest::newRow("not numeric") << "1.2.3.4:abc"
                                     << "1.2.3.4" << 0;
        QTest::newRow("digits then text") << "h:27a"
                                          << "h" << 27;
        QTest::newRow("sign") << "h:-5"
                              << "h" << -5;
        QTest::newRow("blank before digits") << "h: 7"
                                             << "h" << 7;
        QTest::newRow("empty port") << "h:"
                                    << "h" << 0;
        QTest::newRow("beyond 16 bits") << "h:70000"
                                        << "h" << 70000;
        // 4294967297 is 2^32 + 1, so keeping the low 32 bits leaves 1.
        QTest::newRow("beyond int wraps like atoi") << "h:4294967297"
                                                    << "h" << 1;
        QTest::newRow("huge saturates") << "h:99999999999999999999999"
                                        << "h" << -1;
    }
    // The helper rewrites work in place, so the host is compared after the call has cut off the
    // colon and port.
    void splitHostPort() {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        std::string work = text.toStdString();
        QCOMPARE(orvane::splitHostPort(work), port);
        QCOMPARE(QString::fromStdString(work), host);
    }

    // True only for four dot-separated parts of one to three digits, each at most 255. A missing
    // port becomes 27015, and port text is read as a number with no range check, so abc gives 0
    // and 70000 stays. A rejected input comes back unchanged.
    void makeNumericAddress_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<QString>("result");
        QTest::newRow("default port") << "1.2.3.4" << true << "1.2.3.4:27015";
        QTest::newRow("port kept") << "10.0.0.7:999" << true << "10.0.0.7:999";
        QTest::newRow("port 0") << "1.2.3.4:0" << true << "1.2.3.4:0";
        QTest::newRow("port text") << "1.2.3.4:abc" << true << "1.2.3.4:0";
        QTest::newRow("port above 65535") << "1.2.3.4:70000" << true << "1.2.3.4:70000";
        QTest::newRow("leading zeros kept") << "010.0.0.1" << true << "010.0.0.1:27015";
        QTest::newRow("255 parts") << "255.255.255.255:1" << true << "255.255.255.255:1";
        QTest::newRow("three parts") << "1.2.3" << false << "1.2.3";
        QTest::newRow("five parts") << "1.2.3.4.5" << false << "1.2.3.4.5";
        QTest::newRow("part above 255") << "1.2.3.256" << false << "1.2.3.256";
        // Leading zeros pass while a part has at most three digits, so "010" is kept but "0255" is
        // refused.
        QTest::newRow("four-digit part") << "1.2.3.0255" << false << "1.2.3.0255";
        QTest::newRow("letters") << "a.b.c.d" << false << "a.b.c.d";
        QTest::newRow("host name") << "cs.example.net:999" << false << "cs.example.net:999";
        QTest::newRow("empty part") << "1..3.4" << false << "1..3.4";
        QTest::newRow("trailing dot") << "1.2.3.4." << false << "1.2.3.4.";
        QTest::newRow("sign in part") << "1.2.3.+4" << false << "1.2.3.+4";
        QTest::newRow("empty") << "" << false << "";
    }
    void makeNumericAddress() {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QFETCH(QString, result);
        std::string work = text.toStdString();
        QCOMPARE(orvane::makeNumericAddress(work), numeric);
        QCOMPARE(QString::fromStdString(work), result);
    }

    // Only the first 255 characters are examined, as in a 256-character work buffer.
    void makeNumericAddressLooksAtTheFirst255Characters() {
        // The first 255 characters hold the address, the colon and part of the port, so the text
        // is still accepted.
        std::string longPort = "1.2.3.4:" + std::string(300, '9');
        QVERIFY(orvane::makeNumericAddress(longPort));
        std::string longHost = std::string(300, '1');
        // Three hundred digits with no dot never make four parts, and the refused string keeps its
        // full length.
        QVERIFY(!orvane::makeNumericAddress(longHost));
        QCOMPARE(longHost.size(), std::size_t(300));
    }
};

QTEST_APPLESS_MAIN(AddressTest)
#include "tst_address.moc"
