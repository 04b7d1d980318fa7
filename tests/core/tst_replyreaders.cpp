/*
 * Checks the legacy reply readers field by field, on datagrams built by a small builder. It also
 * checks them on replies whose fields run up to or past the reply area that the legacy readers
 * work in. It then covers the Steam info and challenge readers, and how each dialect reads count
 * bytes above 127. A stored reply is cut to the area and zeroed after it, so missing bytes read as
 * zero, and the expected texts and counts below follow from the field offsets.
 */
#include "core/querydialect.h"
#include "core/replyarea.h"
#include "core/replyreaders.h"

#include <QTest>

#include <cstring>
#include <vector>

using namespace orvane;

namespace {

// Builds reply datagrams the way a server lays them out.
class Datagram {
public:
    // Every datagram starts with four 0xFF bytes and the type character, five bytes before any
    // field.
    explicit Datagram(char type) : bytes_{0xFF, 0xFF, 0xFF, 0xFF, std::uint8_t(type)} {}
    // Writes the string and a closing zero, as reply strings are laid out; raw() writes without
    // the zero.
    Datagram& text(const std::string& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        bytes_.push_back(0);
        return *this;
    }
    Datagram& raw(const std::string& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    Datagram& byte(int b) {
        bytes_.push_back(std::uint8_t(b));
        return *this;
    }
    Datagram& le32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(std::uint8_t(v >> (8 * i)));
        return *this;
    }
    // One player record is an index byte of 0, the name and its zero, the score, then the seconds
    // as the raw four bytes of the float. An empty name therefore makes a 10-byte record.
    Datagram& player(const std::string& name, std::int32_t score, float seconds) {
        std::uint32_t bits;
        std::memcpy(&bits, &seconds, 4);
        return byte(0).text(name).le32(std::uint32_t(score)).le32(bits);
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

QByteArray asBytes(std::span<const std::uint8_t> s) {
    return QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size()));
}

} // namespace

class ReplyReadersTest : public QObject {
    Q_OBJECT
private slots:
    void detailsFields() {
        const Datagram d = Datagram('m')
                               .text("10.0.0.7:27015")
                               .text("My Server")
                               .text("de_dust2")
                               .text("cstrike")
                               .text("Counter-Strike")
                               .byte(130)
                               .byte(32)
                               .byte(47)
                               .byte('d')
                               .byte('w')
                               .byte(1);
        const DetailsReply r = readDetailsReply(d.bytes());
        QCOMPARE(r.serverAddress, std::string("10.0.0.7:27015"));
        QCOMPARE(r.name, std::string("My Server"));
        QCOMPARE(r.map, std::string("de_dust2"));
        QCOMPARE(r.gameDir, std::string("cstrike"));
        QCOMPARE(r.description, std::string("Counter-Strike"));
        // 130 read as a signed byte is 130 - 256 = -126.
        QCOMPARE(r.players, -126); // the byte is signed
        QCOMPARE(r.maxPlayers, 32);
        QCOMPARE(r.serverType, 'd');
        QCOMPARE(r.os, 'w');
        QCOMPARE(r.passworded, 1);
        QCOMPARE(replyType(d.bytes()), REPLY_DETAILS);
    }

    void detailsOfOddAreas_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("texts"); // map, game directory, description
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("maxPlayers");
        const auto bytes = [](const Datagram& d) { return asBytes(d.bytes()); };
        // An area of zeros that no reply was stored in reads as empty strings and zero counts.
        QTest::newRow("never answered")
            << QByteArray(1024, '\0') << QStringList{"", "", ""} << 0 << 0;
        // The map "de_" has no closing zero, but everything past the 14-byte datagram is zero, so
        // it reads whole and what follows is empty.
        QTest::newRow("cut after the map") << bytes(Datagram('m').text("a").text("b").raw("de_"))
                                           << QStringList{"de_", "", ""} << 0 << 0;
        QByteArray zeroPrefix = bytes(
            Datagram('m').text("a").text("b").text("map").text("d").text("e").byte(5).byte(16));
        // The reader does not check the prefix: with zeros in place of the four FF bytes the
        // fields are still read.
        zeroPrefix.replace(0, 4, QByteArray(4, '\0'));
        QTest::newRow("prefix not FF still read")
            << zeroPrefix << QStringList{"map", "d", "e"} << 5 << 16;
        // A string running to the end of the area is cut before offset 1023; what follows
        // lies past the area and reads as empty and 0.
        QTest::newRow("game dir cut at the area end")
            << bytes(Datagram('m').text("a").text("b").text("c").raw(std::string(2000, 'x')))
            << QStringList{"c", QString(1023 - 11, 'x'), ""} << 0 << 0;
        // The header plus the two-byte address, name and map put the game directory at offset 11.
        // One more two-byte string puts the description at 13, so 1023 - 13 characters are kept.
        QTest::newRow("description cut at the area end")
            << bytes(Datagram('m').text("a").text("b").text("c").text("d").raw(
                   std::string(2000, 'y')))
            << QStringList{"c", "d", QString(1023 - 13, 'y')} << 0 << 0;
        // Five header bytes, four two-byte strings and a 1008-character description with its zero
        // end at offset 1021. That leaves offsets 1022 and 1023, the last, for the counts 7 and 9.
        QTest::newRow("fields just inside the area")
            << bytes(Datagram('m').text("a").text("b").text("c").text("d").text(
                         std::string(1024 - 5 - 8 - 1 - 2, 'x')))
                   .append("\x07\x09", 2)
            << QStringList{"c", "d", QString(1024 - 5 - 8 - 1 - 2, 'x')} << 7 << 9;
    }
    void detailsOfOddAreas() {
        QFETCH(QByteArray, reply);
        const auto* data = reinterpret_cast<const std::uint8_t*>(reply.constData());
        const DetailsReply r = readDetailsReply({data, std::size_t(reply.size())});
        QTEST((QStringList{QString::fromStdString(r.map), QString::fromStdString(r.gameDir),
                           QString::fromStdString(r.description)}),
              "texts");
        QTEST(r.players, "players");
        QTEST(r.maxPlayers, "maxPlayers");
    }

    // The area is filled with 0xAA first, so any byte the store leaves alone would show. A
    // 1500-byte reply fills the area to its last byte. A 3-byte reply must then clear everything
    // after it.
    void storedReplyIsCutAndZeroed() {
        ReplyArea area;
        area.fill(0xAA);
        std::vector<std::uint8_t> big(1500, 0x42);
        storeReply(area, big);
        QCOMPARE(area.back(), std::uint8_t(0x42));
        storeReply(area, std::vector<std::uint8_t>{1, 2, 3});
        QCOMPARE(area[2], std::uint8_t(3));
        QCOMPARE(area[3], std::uint8_t(0));
        QCOMPARE(area.back(), std::uint8_t(0));
    }

    void players() {
        const Datagram d =
            Datagram('D').byte(2).player("Alice", 12, 345.5f).player("Bob", -3, 3725.9f);
        const PlayersReply r = readPlayersReply(d.bytes());
        QCOMPARE(r.listed, 2);
        QCOMPARE(r.players.size(), std::size_t(2));
        QCOMPARE(r.players[0].name, std::string("Alice"));
        QCOMPARE(r.players[0].score, 12);
        QCOMPARE(r.players[0].seconds, 345.5f);
        QCOMPARE(r.players[1].name, std::string("Bob"));
        QCOMPARE(r.players[1].score, -3);
        QCOMPARE(r.players[1].seconds, 3725.9f);
    }

    void playersOfOddReplies_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("records");
        const auto bytes = [](const Datagram& d) { return asBytes(d.bytes()); };
        QTest::newRow("count 0") << bytes(Datagram('D').byte(0).player("A", 1, 1)) << 0 << 0;
        // 200 read as a signed count is -56. A count of zero or below reads no records, even with
        // one present.
        QTest::newRow("negative count")
            << bytes(Datagram('D').byte(200).player("A", 1, 1)) << -56 << 0;
        // Past the datagram the area is zero: missing records read as empty ones.
        QTest::newRow("count above records")
            << bytes(Datagram('D').byte(3).player("A", 1, 1)) << 3 << 3;
        // 127 records of 10 bytes cannot fit after offset 6: the walk ends at the area.
        QTest::newRow("count beyond the area") << bytes(Datagram('D').byte(127)) << 127 << 101;
        // The second name runs past the area with no end, so only record "A" counts. In the row
        // above, 101 ten-byte records fill offsets 6 to 1015, and a 102nd would pass the area.
        QTest::newRow("name runs past the area")
            << bytes(Datagram('D').byte(2).player("A", 1, 1).byte(0).raw(std::string(1100, 'n')))
            << 2 << 1;
        // The name's zero lands at offset 1019, so score and seconds need offsets 1020 to 1027.
        // That runs past the area, so the one listed record is not counted.
        QTest::newRow("score cut by the area end")
            << bytes(Datagram('D').byte(1).byte(0).text(std::string(1024 - 7 - 1 - 4, 'n'))) << 1
            << 0;
    }
    void playersOfOddReplies() {
        QFETCH(QByteArray, reply);
        const auto* data = reinterpret_cast<const std::uint8_t*>(reply.constData());
        const PlayersReply r = readPlayersReply({data, std::size_t(reply.size())});
        QTEST(r.listed, "listed");
        QTEST(int(r.players.size()), "records");
    }

    void rules() {
        Datagram d('E');
        // The count is two bytes, low byte first.
        d.byte(200).byte(0);          // 200 rules: more than a signed byte holds
        for (int i = 0; i < 200; ++i) // five bytes a rule, so all 200 fit in the area
            d.text({char('A' + i / 26), char('a' + i % 26)}).text(std::to_string(i % 10));
        const RulesReply r = readRulesReply(d.bytes());
        QCOMPARE(r.listed, 200);
        QCOMPARE(r.rules.size(), std::size_t(200));
        QCOMPARE(r.rules[199].name, std::string("Hr"));
        QCOMPARE(r.rules[199].value, std::string("9"));
    }

    void rulesOfOddReplies_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("records");
        QTest::addColumn<QByteArray>("lastValue");
        const auto bytes = [](const Datagram& d) { return asBytes(d.bytes()); };
        QTest::newRow("count 0") << bytes(Datagram('E').byte(0).byte(0).text("a").text("b")) << 0
                                 << QByteArray();
        // A value running to the end of the area is kept, cut before offset 1023.
        QTest::newRow("value cut at the area end")
            << bytes(Datagram('E').byte(3).byte(0).text("a").text("b").text("c").raw(
                   std::string(1100, 'v')))
            << 2 << QByteArray(1023 - 13, 'v');
        // A 1015-character name ends with its zero at offset 1022, so the value starts at 1023,
        // the last byte. It reads as empty, yet the rule is kept.
        QTest::newRow("value starts at the last byte")
            << bytes(Datagram('E').byte(2).byte(0).text(std::string(1022 - 7, 'n')).raw("v")) << 1
            << QByteArray();
        // A name running to the end of the area drops its rule, even with a zero in the
        // last byte, where the walk stops.
        QTest::newRow("name cut at the area end")
            << bytes(Datagram('E').byte(2).byte(0).text("a").text("b").raw(std::string(1100, 'n')))
            << 1 << QByteArray("b");
        // A 1016-character name puts its zero at offset 1023, leaving no byte for a value.
        QTest::newRow("name ends in the last byte")
            << bytes(Datagram('E').byte(1).byte(0).text(std::string(1023 - 7, 'n')).text("v")) << 0
            << QByteArray();
        // Past the datagram each rule is two zero bytes, so 508 rules fill offsets 7 to 1022. The
        // next name would start in the last byte, where the walk stops.
        QTest::newRow("count far beyond the area")
            << bytes(Datagram('E').byte(0xFF).byte(0xFF)) << (1024 - 7) / 2 << QByteArray();
    }
    void rulesOfOddReplies() {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, lastValue);
        const auto* data = reinterpret_cast<const std::uint8_t*>(reply.constData());
        const RulesReply r = readRulesReply({data, std::size_t(reply.size())});
        QTEST(int(r.rules.size()), "records");
        if (!r.rules.empty())
            QCOMPARE(QByteArray::fromStdString(r.rules.back().value), lastValue);
    }

    // The Steam info reply fills the same fields: the folder as the game directory, the
    // environment as the OS byte, the visibility as the password.
    void steamInfoFields() {
        // After the type come a protocol byte, four strings, a two-byte app id, the player,
        // maximum and bot counts, then type, environment, visibility and one more byte.
        const Datagram d = Datagram('I')
                               .byte(48)
                               .text("Steam Server")
                               .text("de_inferno")
                               .text("cstrike")
                               .text("Counter-Strike")
                               .byte(10)
                               .byte(0) // app id 10
                               .byte(7)
                               .byte(20)
                               .byte(2)
                               .byte('d')
                               .byte('w')
                               .byte(1)
                               .byte(1);
        const DetailsReply r = readInfoReply(d.bytes());
        QCOMPARE(r.serverAddress, std::string());
        QCOMPARE(r.name, std::string("Steam Server"));
        QCOMPARE(r.map, std::string("de_inferno"));
        QCOMPARE(r.gameDir, std::string("cstrike"));
        QCOMPARE(r.description, std::string("Counter-Strike"));
        QCOMPARE(r.players, 7);
        QCOMPARE(r.maxPlayers, 20);
        QCOMPARE(r.serverType, 'd');
        QCOMPARE(r.os, 'w');
        QCOMPARE(r.passworded, 1);
        // A reply cut after the strings reads zeros, never past its end.
        const std::vector<std::uint8_t> cut(d.bytes().begin(), d.bytes().begin() + 20);
        // The first 20 bytes hold the header, the protocol byte, the name with its zero and one
        // byte of the map. The counts therefore lie past the end and read 0.
        QCOMPARE(readInfoReply(cut).maxPlayers, 0);
        QCOMPARE(readChallenge(Datagram('A').le32(0xDEADBEEF).bytes()),
                 std::optional<std::uint32_t>(0xDEADBEEF));
        QCOMPARE(readChallenge(Datagram('A').byte(1).bytes()), std::nullopt);
    }

    // The count bytes above 127, through each dialect: the legacy details keep their
    // signed reading everywhere; the Steam info reply and, read by the Steam dialect, the
    // players reply are unsigned, as the protocol has them.
    void countBytes_data() {
        QTest::addColumn<bool>("steam");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<int>>("counts"); // players, max, bots; or listed, records
        const auto bytes = [](const Datagram& d) { return asBytes(d.bytes()); };
        Datagram details('m');
        // The legacy details carry five strings, then 130 and 200 for players and maximum. A third
        // byte follows that does not become the bot count, which stays 0.
        details.text("a").text("n").text("m").text("g").text("d").byte(130).byte(200).byte(48);
        Datagram info('I');
        info.byte(48).text("n").text("m").text("g").text("d").byte(10).byte(0);
        // After app id 10, the info reply reads its counts 150, 200 and 130 unsigned.
        info.byte(150).byte(200).byte(130).byte('d').byte('l').byte(0).byte(0);
        Datagram players('D');
        players.byte(150);
        // The records take 12 to 14 bytes each, 1990 in all, more than the area holds. The Steam
        // dialect still reads all 150, while the legacy one reads the count as -106 and no
        // records.
        for (int i = 0; i < 150; ++i)
            players.player("p" + std::to_string(i), i, 1);
        QTest::newRow("legacy details, legacy") << false << bytes(details) << QList{-126, -56, 0};
        QTest::newRow("legacy details, Steam") << true << bytes(details) << QList{-126, -56, 0};
        QTest::newRow("info, Steam") << true << bytes(info) << QList{150, 200, 130};
        QTest::newRow("150 players, legacy") << false << bytes(players) << QList{-106, 0};
        QTest::newRow("150 players, Steam") << true << bytes(players) << QList{150, 150};
    }
    void countBytes() {
        QFETCH(bool, steam);
        QFETCH(QByteArray, reply);
        const QueryDialect& dialect = steam ? steamDialect() : legacyDialect();
        const std::span<const std::uint8_t> datagram(
            reinterpret_cast<const std::uint8_t*>(reply.constData()), std::size_t(reply.size()));
        QList<int> counts;
        // Both dialects classify the players datagram as Players, so the type byte picks the
        // reader and which counts are listed.
        if (dialect.classify(datagram) == ReplyKind::Players) {
            const PlayersReply r = dialect.readPlayers(datagram);
            counts = {r.listed, int(r.players.size())};
        } else {
            const DetailsReply r = dialect.readDetails(datagram);
            counts = {r.players, r.maxPlayers, r.bots};
        }
        QTEST(counts, "counts");
    }
};

QTEST_APPLESS_MAIN(ReplyReadersTest)
#include "tst_replyreaders.moc"
