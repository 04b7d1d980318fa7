// Replies captured from real servers, classified, joined and read the way the Steam queries
// read them, against what the capture's source library reads from the same bytes; and one
// of them split again in the two forms no capture was found of (the Half-Life layout, and
// compressed). Where each comes from: fixtures/steam/SOURCES.md.
#include "core/querydialect.h"
#include "core/splitreplies.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

using namespace orvane;

Q_DECLARE_METATYPE(orvane::ReplyKind)

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const QString& name) {
    QFile file(QStringLiteral(ORVANE_STEAM_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The fields a reply of the kind carries, as text. Players and rules: the count the
// server wrote, how many records fit in the reply area, then the first and last of them.
QStringList readFields(ReplyKind kind, std::span<const std::uint8_t> reply) {
    const QueryDialect& steam = steamDialect();
    switch (kind) {
    case ReplyKind::Details: {
        const DetailsReply d = steam.readDetails(reply);
        return {text(d.name),
                text(d.map),
                text(d.gameDir),
                text(d.description),
                QString::number(d.players),
                QString::number(d.maxPlayers),
                QString(QChar(d.serverType)),
                QString(QChar(d.os)),
                QString::number(d.passworded)};
    }
    case ReplyKind::Players: {
        const PlayersReply p = steam.readPlayers(reply);
        QStringList fields{QString::number(p.listed), QString::number(p.players.size())};
        if (!p.players.empty()) {
            const PlayerRecord& first = p.players.front();
            fields << QStringLiteral("%1 %2 %3")
                          .arg(text(first.name))
                          .arg(first.score)
                          .arg(static_cast<int>(first.seconds))
                   << text(p.players.back().name);
        }
        return fields;
    }
    case ReplyKind::Rules: {
        const RulesReply r = steam.readRules(reply);
        QStringList fields{QString::number(r.listed), QString::number(r.rules.size())};
        if (!r.rules.empty())
            fields << text(r.rules.front().name) + '=' + text(r.rules.front().value)
                   << text(r.rules.back().name) + '=' + text(r.rules.back().value);
        return fields;
    }
    default:
        return {};
    }
}

} // namespace

class CapturedRepliesTest : public QObject {
    Q_OBJECT
private slots:
    void capturedReplies_data() {
        QTest::addColumn<QString>("capture");
        QTest::addColumn<int>("pieces"); // 0: one whole datagram, <capture>.bin
        QTest::addColumn<ReplyKind>("kind");
        QTest::addColumn<QStringList>("fields");

        // Counter-Strike 1.6 on the Steam server: info reply with the extra data flags.
        QTest::newRow("info, Counter-Strike 1.6")
            << "info-cs16" << 0 << ReplyKind::Details << QStringList{"retro server",
                                                                     "de_inferno",
                                                                     "cstrike",
                                                                     "Counter-Strike",
                                                                     "0",
                                                                     "16",
                                                                     "d",
                                                                     "l",
                                                                     "0"};
        // The older details form; its mod fields end short of what the layout says.
        QTest::newRow("legacy details, Counter-Strike 1.6")
            << "details-cs16" << 0 << ReplyKind::Details
            << QStringList{"Gamesites.cz | Public Server #1",
                           "de_dust2",
                           "cstrike",
                           "Counter-Strike",
                           "28",
                           "32",
                           "d",
                           "l",
                           "0"};
        QTest::newRow("legacy details, Sven Co-op, password")
            << "details-svencoop" << 0 << ReplyKind::Details
            << QStringList{"ClanSC #3 - Engage [Logros]",
                           "sc_doc",
                           "svencoop",
                           "Sven Co-op 4.8",
                           "0",
                           "16",
                           "d",
                           "w",
                           "1"};
        // Split by a Source server (count, number, 2-byte size). 58 players, UTF-8 names,
        // all read: a joined reply is read whole.
        QTest::newRow("players, two Source-form pieces")
            << "players-csgo" << 2 << ReplyKind::Players
            << QStringList{"58", "58", "Zien 0 11538", "69@War"};
        // 261 rules: the count needs both bytes.
        const QStringList tf2Rules{"261", "261", "anti_f2p_version=2.1.0",
                                   "votekick_switcher_version=1.3.0A"};
        QTest::newRow("rules, six Source-form pieces")
            << "rules-tf2" << 6 << ReplyKind::Rules << tf2Rules;
        // The same reply split again by make-split-fixtures.py: in the Half-Life layout
        // (number and count in one byte), and compressed in the Source layout.
        QTest::newRow("rules, five Half-Life pieces")
            << "rules-tf2-halflife" << 5 << ReplyKind::Rules << tf2Rules;
        QTest::newRow("rules, two compressed Source pieces")
            << "rules-tf2-bzip2" << 2 << ReplyKind::Rules << tf2Rules;
    }
    void capturedReplies() {
        QFETCH(QString, capture);
        QFETCH(int, pieces);
        QFETCH(ReplyKind, kind);

        Bytes reply;
        if (pieces == 0) {
            reply = fixture(capture + ".bin");
            QVERIFY(!reply.empty());
            QVERIFY(!isSplitPiece(reply));
        } else {
            // The pieces in the order captured and in the reverse one: the last to come
            // makes the reply, and no piece is anything before that.
            std::vector<Bytes> split;
            for (int number = 0; number < pieces; ++number) {
                split.push_back(fixture(QStringLiteral("%1.%2.bin").arg(capture).arg(number)));
                QVERIFY(isSplitPiece(split.back()));
                QCOMPARE(steamDialect().classify(split.back()), ReplyKind::Unknown);
            }
            for (bool reversed : {false, true}) {
                if (reversed)
                    std::reverse(split.begin(), split.end());
                SplitReassembler joiner;
                std::optional<Bytes> whole;
                for (const Bytes& piece : split) {
                    QVERIFY(!whole);
                    whole = joiner.take("127.0.0.1:27015", piece, 0);
                }
                QVERIFY(whole);
                QCOMPARE(joiner.pending(), std::size_t(0));
                if (reversed)
                    QCOMPARE(*whole, reply);
                reply = *whole;
            }
        }
        QCOMPARE(steamDialect().classify(reply), kind);
        QTEST(readFields(kind, reply), "fields");
    }
};

QTEST_APPLESS_MAIN(CapturedRepliesTest)
#include "tst_capturedreplies.moc"
