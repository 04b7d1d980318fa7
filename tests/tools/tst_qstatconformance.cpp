// The emulator's servers read by an independent query client, Debian's qstat
// (`quakestat -hls` for the legacy queries, `-a2s` for the Steam ones, with players and
// rules), and by Orvane's own requests, joiner and readers: each field either reads must
// be what the emulator was told to serve. So the emulator answers as real servers do (qstat
// reads it), and Orvane reads real servers as qstat does.

#include "core/querydialect.h"
#include "core/splitreplies.h"
#include "core/tickcount.h"
#include "core/udpsocket.h"
#include "testserverprocess.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

using namespace orvane;
using orvane::test::TestServerProcess;

namespace {

struct Player {
    QString name;
    int score = 0;
    float seconds = 0;
};

struct Rule {
    QString name;
    QString value;
};

// A scenario text value in double quotes.
QString quoted(QString value) {
    return '"' + value.replace('\\', "\\\\").replace('"', "\\\"") + '"';
}

// One emulated server: what the scenario tells it, hence what every reader must read.
struct Server {
    QString host;
    int port = 27015;
    bool steam = false;
    QString name;
    QString map = "de_dust2";
    QString gameDir = "cstrike";
    QString description = "Counter-Strike";
    int maxPlayers = 16; // the byte sent
    int protocol = 48;
    char type = 'd';
    char os = 'l';
    int password = 0;
    int appId = 10;
    int bots = 0;
    int vac = 0;
    QString version = "1.1.2.7/Stdio";
    QString split; // the split form, when long replies come in pieces
    QList<Player> players;
    QList<Rule> rules; // in reply order; a name may come twice

    QString address() const { return host + ':' + QString::number(port); }
    // The legacy details carry their counts as signed bytes, the Steam info as unsigned.
    int maxPlayersRead() const { return steam ? maxPlayers : int(std::int8_t(maxPlayers)); }

    QByteArray scenario() const {
        QString text = QStringLiteral("[server]\nbind = %1\ndialect = %2\n")
                           .arg(address(), steam ? "steam" : "legacy");
        text += QStringLiteral("name = %1\nmap = %2\ngame = %3\ndescription = %4\n")
                    .arg(quoted(name), map, gameDir, description);
        text += QStringLiteral("max = %1\nprotocol = %2\ntype = %3\nos = %4\npassword = %5\n")
                    .arg(maxPlayers)
                    .arg(protocol)
                    .arg(QChar(type))
                    .arg(QChar(os))
                    .arg(password);
        text += QStringLiteral("appid = %1\nbots = %2\nvac = %3\nversion = %4\n")
                    .arg(appId)
                    .arg(bots)
                    .arg(vac)
                    .arg(version);
        if (steam)
            text += "challenge = 1\n";
        if (!split.isEmpty())
            text += QStringLiteral("splitsize = 1200\nsplitform = %1\n").arg(split);
        for (const Player& p : players)
            text += QStringLiteral("player = %1,%2,%3\n")
                        .arg(quoted(p.name))
                        .arg(p.score)
                        .arg(p.seconds);
        for (const Rule& r : rules)
            text += QStringLiteral("rulerepeat = %1,%2\n").arg(r.name, r.value);
        return text.toUtf8();
    }
};

QList<Server> servers() {
    QList<Server> list;

    // Legacy: names qstat escapes in XML, a maximum above 127 (a signed byte: -56), an
    // empty player name, a rule name twice.
    Server legacy;
    legacy.host = "127.0.103.1";
    legacy.name = R"(Legacy <&> 'Quoted' "Place")";
    legacy.map = "de_aztec";
    legacy.maxPlayers = 200;
    legacy.protocol = 47;
    legacy.players = {{"Alice", 12, 345.5f}, {"Bob the Builder", -3, 12.25f}, {"", 0, 1}};
    legacy.rules = {{"mp_timelimit", "30"}, {"sv_gravity", "800"}, {"mp_timelimit", "45"}};
    list << legacy;

    Server listen;
    listen.host = "127.0.103.2";
    listen.name = "Legacy listen server";
    listen.gameDir = "dod";
    listen.description = "Day of Defeat";
    listen.maxPlayers = 12;
    listen.type = 'l';
    listen.os = 'w';
    listen.password = 1;
    listen.rules = {{"sv_contact", "admin@example.org"}};
    list << listen;

    // Steam, with challenges: 150 of 200 players and three bots (unsigned counts), VAC,
    // and players and rules replies split the Half-Life way.
    Server big;
    big.host = "127.0.103.3";
    big.steam = true;
    big.name = "Steam HLDS, full";
    big.maxPlayers = 200;
    big.bots = 3;
    big.vac = 1;
    big.split = "halflife";
    for (int i = 0; i < 150; ++i)
        big.players << Player{QStringLiteral("player_%1").arg(i, 3, 10, QChar('0')), i - 75,
                              float(i) * 1.5f};
    for (int i = 0; i < 40; ++i)
        big.rules << Rule{QStringLiteral("rule_%1").arg(i), QString::number(i * i)};
    big.rules << Rule{"rule_7", "again"};
    list << big;

    // A Source server (qstat tells the split layout by the app id): its 300 rules come in
    // pieces of the Source layout; a listen server on Windows with a password.
    Server source;
    source.host = "127.0.103.4";
    source.steam = true;
    source.name = "Source server";
    source.map = "cs_office";
    source.gameDir = "cstrike";
    source.description = "Counter-Strike: Source";
    source.appId = 240;
    source.protocol = 17;
    source.type = 'l';
    source.os = 'w';
    source.password = 1;
    source.version = "1.0.0.34";
    source.split = "source";
    source.players = {{"Nina", 7, 125}, {"Omar", -1, 3725.5f}};
    for (int i = 1; i <= 300; ++i)
        source.rules << Rule{QStringLiteral("fill_rule_%1").arg(i, 3, 10, QChar('0')),
                             QStringLiteral("value_%1").arg(i)};
    list << source;

    // The same Source server compressing its long replies with bzip2. Orvane reads it;
    // Debian's qstat is built without bzip2, so it is left out of qstat's reading.
    Server compressed = source;
    compressed.host = "127.0.103.5";
    compressed.name = "Source server, compressed";
    compressed.split = "bzip2";
    list << compressed;
    return list;
}

// What qstat read of one server.
struct QstatServer {
    QString type;
    QString status;
    QMap<QString, QString> fields; // name, map, gametype, numplayers, maxplayers...
    QList<Rule> rules;
    QList<Player> players; // seconds as whole seconds
};

QMap<QString, QstatServer> parseQstat(const QByteArray& xml) {
    QMap<QString, QstatServer> found;
    QXmlStreamReader in(xml);
    QstatServer* server = nullptr;
    Player* player = nullptr;
    while (!in.atEnd()) {
        if (in.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView element = in.name();
        if (element == u"server") {
            server = &found[in.attributes().value("address").toString()];
            player = nullptr;
            server->type = in.attributes().value("type").toString();
            server->status = in.attributes().value("status").toString();
        } else if (!server) {
            continue;
        } else if (element == u"rule") {
            const QString name = in.attributes().value("name").toString();
            server->rules << Rule{name, in.readElementText()};
        } else if (element == u"player") {
            server->players << Player{};
            player = &server->players.last();
        } else if (player && element == u"name") {
            player->name = in.readElementText();
        } else if (player && element == u"score") {
            player->score = in.readElementText().toInt();
        } else if (player && element == u"time") {
            player->seconds = in.readElementText().toFloat();
        } else if (element != u"rules" && element != u"players") {
            server->fields[element.toString()] = in.readElementText();
        }
    }
    return found;
}

QString text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Orvane's side of one request: its request in the server's form, its joiner for the
// pieces, a challenge answered by asking again with it; the whole reply, or none.
std::vector<std::uint8_t> askAsOrvane(const Server& server, QueryKind kind) {
    const QueryForm form = server.steam ? QueryForm::Steam : QueryForm::Legacy;
    UdpSocket socket;
    socket.setReadSize(65536);
    SplitReassembler joiner;
    std::optional<std::uint32_t> challenge;
    const std::string host = server.host.toStdString();
    const auto send = [&] {
        if (form == QueryForm::Legacy)
            socket.sendTo(queryDatagram(kind), host, server.port);
        else
            socket.sendTo(steamQueryDatagram(kind, challenge), host, server.port);
    };
    send();
    const std::uint32_t start = tickCount();
    while (waitReadable(socket, start) > 0) {
        Datagram datagram = socket.receiveDatagram();
        std::vector<std::uint8_t> reply = std::move(datagram.bytes);
        if (isSplitPiece(reply)) {
            std::optional<std::vector<std::uint8_t>> whole =
                joiner.take(datagram.sender(), reply, tickCount());
            if (!whole)
                continue;
            reply = std::move(*whole);
        }
        if (dialectOf(form).classify(reply) == ReplyKind::Challenge) {
            challenge = readChallenge(reply);
            send();
            continue;
        }
        return reply;
    }
    return {};
}

QString playersText(const QList<Player>& players, bool wholeSeconds) {
    QStringList lines;
    for (const Player& p : players)
        lines << QStringLiteral("%1|%2|%3")
                     .arg(p.name)
                     .arg(p.score)
                     .arg(wholeSeconds ? QString::number(int(p.seconds))
                                       : QString::number(p.seconds, 'g', 9));
    return lines.join('\n');
}

QString rulesText(const QList<Rule>& rules) {
    QStringList lines;
    for (const Rule& r : rules)
        lines << r.name + '=' + r.value;
    return lines.join('\n');
}

} // namespace

class QstatConformance : public QObject {
    Q_OBJECT

    TestServerProcess emulator;
    QMap<QString, QstatServer> qstat;

private slots:
    void initTestCase() {
        QByteArray scenario;
        for (const Server& server : servers())
            scenario += server.scenario();
        QVERIFY2(emulator.start(scenario), qPrintable(emulator.errorString()));
    }

    void qstatReadsWhatIsServed_data() { servers_data(false); }
    void qstatReadsWhatIsServed() {
        const QString quakestat = QStandardPaths::findExecutable("quakestat");
        if (quakestat.isEmpty())
            QSKIP("quakestat is not installed (Debian package qstat; ./test.sh installs it)");
        if (qstat.isEmpty()) {
            QStringList arguments{"-xml", "-utf8", "-ts", "-P", "-R", "-retry", "5"};
            for (const Server& server : servers())
                if (server.split != "bzip2")
                    arguments << (server.steam ? "-a2s" : "-hls") << server.address();
            QProcess run;
            run.start(quakestat, arguments);
            QVERIFY(run.waitForFinished(60000));
            QCOMPARE(run.exitStatus(), QProcess::NormalExit);
            qstat = parseQstat(run.readAllStandardOutput());
        }
        QFETCH(int, index);
        const Server s = servers().at(index);
        QVERIFY2(qstat.contains(s.address()), qPrintable(s.address()));
        const QstatServer& read = qstat[s.address()];
        QCOMPARE(read.type, s.steam ? QString("A2S") : QString("HLS"));
        QCOMPARE(read.status, QString("UP"));
        QCOMPARE(read.fields.value("name"), s.name);
        QCOMPARE(read.fields.value("map"), s.map);
        QCOMPARE(read.fields.value("gametype"), s.gameDir);
        QCOMPARE(read.fields.value("numplayers").toInt(), s.players.size());
        QCOMPARE(read.fields.value("maxplayers").toInt(), s.maxPlayersRead());

        // qstat puts the details it read first among the rules, then the server's own.
        QMap<QString, QString> details;
        for (const Rule& rule : read.rules.first(read.rules.size() - s.rules.size()))
            details[rule.name] = rule.value;
        QCOMPARE(rulesText(read.rules.mid(read.rules.size() - s.rules.size())), rulesText(s.rules));
        QCOMPARE(details.value("gamedir"), s.gameDir);
        QCOMPARE(details.value("gamename"), s.description);
        QCOMPARE(details.value("sv_os"), s.os == 'w' ? QString("windows") : QString("linux"));
        if (s.steam) {
            QCOMPARE(details.value("protocol"), QString::number(s.protocol, 16));
            QCOMPARE(details.value("bots"), QString::number(s.bots));
            QCOMPARE(details.value("secure", "0"), QString::number(s.vac));
            QCOMPARE(details.value("password", "0"), QString::number(s.password));
            QCOMPARE(details.value("version"), s.version);
            QCOMPARE(details.value("game_port"), QString::number(s.port));
        } else {
            QCOMPARE(details.value("protocol"), QString::number(s.protocol));
            QCOMPARE(details.value("sv_type"),
                     s.type == 'd' ? QString("dedicated") : QString("listen"));
            QCOMPARE(details.value("sv_password"), QString::number(s.password));
        }

        // qstat lists a Steam server's players last to first; the set is what counts.
        QList<Player> players = read.players;
        QList<Player> served = s.players;
        const auto byName = [](const Player& a, const Player& b) { return a.name < b.name; };
        std::sort(players.begin(), players.end(), byName);
        std::sort(served.begin(), served.end(), byName);
        QCOMPARE(playersText(players, true), playersText(served, true));
    }

    void orvaneReadsWhatIsServed_data() { servers_data(true); }
    void orvaneReadsWhatIsServed() {
        QFETCH(int, index);
        const Server s = servers().at(index);
        const QueryDialect& dialect = dialectOf(s.steam ? QueryForm::Steam : QueryForm::Legacy);

        const std::vector<std::uint8_t> detailsReply = askAsOrvane(s, QueryKind::Details);
        QCOMPARE(dialect.classify(detailsReply), ReplyKind::Details);
        const DetailsReply details = dialect.readDetails(detailsReply);
        QCOMPARE(text(details.name), s.name);
        QCOMPARE(text(details.map), s.map);
        QCOMPARE(text(details.gameDir), s.gameDir);
        QCOMPARE(text(details.description), s.description);
        QCOMPARE(text(details.serverAddress), s.steam ? QString() : s.address());
        QCOMPARE(details.players, s.players.size());
        QCOMPARE(details.maxPlayers, s.maxPlayersRead());
        QCOMPARE(details.bots, s.steam ? s.bots : 0);
        QCOMPARE(details.serverType, s.type);
        QCOMPARE(details.os, s.os);
        QCOMPARE(details.passworded, s.password);

        const std::vector<std::uint8_t> playersReply = askAsOrvane(s, QueryKind::Players);
        QCOMPARE(dialect.classify(playersReply), ReplyKind::Players);
        const PlayersReply players = dialect.readPlayers(playersReply);
        QCOMPARE(players.listed, s.players.size());
        QList<Player> read;
        for (const PlayerRecord& p : players.players)
            read << Player{text(p.name), p.score, p.seconds};
        QCOMPARE(playersText(read, false), playersText(s.players, false));

        const std::vector<std::uint8_t> rulesReply = askAsOrvane(s, QueryKind::Rules);
        QCOMPARE(dialect.classify(rulesReply), ReplyKind::Rules);
        const RulesReply rules = dialect.readRules(rulesReply);
        QCOMPARE(rules.listed, s.rules.size());
        QList<Rule> readRules;
        for (const RuleRecord& r : rules.rules)
            readRules << Rule{text(r.name), text(r.value)};
        QCOMPARE(rulesText(readRules), rulesText(s.rules));
    }

private:
    void servers_data(bool compressedToo) {
        QTest::addColumn<int>("index");
        const QList<Server> list = servers();
        for (int i = 0; i < list.size(); ++i)
            if (compressedToo || list[i].split != "bzip2")
                QTest::newRow(qPrintable(list[i].name)) << i;
    }
};

QTEST_GUILESS_MAIN(QstatConformance)
#include "tst_qstatconformance.moc"
