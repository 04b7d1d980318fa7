// The game's command line as words, the confirmation's text, the auto-connect marks of
// the toggle, and the players dialog's two modes.

#include "connect/autoconnect.h"
#include "connect/commandline.h"
#include "connect/connector.h"
#include "connect/playersdialog.h"
#include "core/serverentry.h"
#include "servers/serverlist.h"

#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace orvane;

using Words = std::vector<std::string>;

class AutoConnectTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a raw line with the words expected: quotes group blanks, a backslash escapes
    // a quote, shell characters stay plain text, and an unclosed quote runs to the end of the
    // line.
    void splitCommandLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Words>("words");
        QTest::newRow("Windows default")
            << "C:\\Sierra\\HalfLife\\hl.exe -game cstrike -console"
            << Words{"C:\\Sierra\\HalfLife\\hl.exe", "-game", "cstrike", "-console"};
        QTest::newRow("blanks in quotes") << "\"/opt/my games/hl.sh\" -game  cstrike"
                                          << Words{"/opt/my games/hl.sh", "-game", "cstrike"};
        // Quoted text joins the text around it, so a"b c"d becomes the single word ab cd.
        QTest::newRow("quotes inside a word") << "a\"b c\"d" << Words{"ab cd"};
        QTest::newRow("escaped quote") << "say \\\"hi\\\"" << Words{"say", "\"hi\""};
        // The line here reads "a\\" b: two backslashes before a closing quote give one backslash,
        // and the quote still ends the word.
        QTest::newRow("backslashes before a quote") << "\"a\\\\\" b" << Words{"a\\", "b"};
        // A pair of empty quotes still gives a word, an empty one, rather than nothing.
        QTest::newRow("empty quotes") << "run \"\"" << Words{"run", ""};
        QTest::newRow("shell text stays text")
            << "steam -applaunch 10 ;rm$(x)" << Words{"steam", "-applaunch", "10", ";rm$(x)"};
        QTest::newRow("only blanks") << " \t " << Words{};
        QTest::newRow("unclosed quote") << "\"/opt/hl game" << Words{"/opt/hl game"};
    }
    void splitCommandLine() {
        QFETCH(QString, line);
        // QTEST checks the split against the current row's "words" column.
        QTEST(orvane::splitCommandLine(line.toStdString()), "words");
    }

    // With a null password only +connect and the address come out; with one, +password and the
    // password come first, kept as one word despite its blank and shell characters.
    void connectArguments() {
        const std::string password = "p w;$(x)";
        QCOMPARE(orvane::connectArguments("10.0.0.5:27015", nullptr),
                 (Words{"+connect", "10.0.0.5:27015"}));
        QCOMPARE(orvane::connectArguments("10.0.0.5:27015", &password),
                 (Words{"+password", "p w;$(x)", "+connect", "10.0.0.5:27015"}));
    }

    void confirmationText_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("label") << "home"
                               << "Start HL and connect to home [10.0.0.5:27015]?";
        QTest::newRow("Local") << "Local"
                               << "Start HL and connect to 10.0.0.5:27015 [10.0.0.5:27015]?";
        // A 40-character label is cut to its first 31 characters; the "Local" row shows that label
        // being replaced by the address.
        QTest::newRow("31 of a long label")
            << QString(40, 'x')
            << "Start HL and connect to " + QString(31, 'x') + " [10.0.0.5:27015]?";
    }
    void confirmationText() {
        QFETCH(QString, label);
        QTEST(orvane::confirmationText(label.toStdString(), "10.0.0.5:27015"), "text");
    }

    // The Part's worked values.
    void markAutoConnect_data() {
        // A negative DEFAULT is a percentage of the maximum and a positive one a player count: -50
        // of 20 asks for 10 when 6 play, and 12 asks for 12 when 3 play but 0 when 12 already do.
        // A full row gets autoWhenPossible instead of a count, whatever DEFAULT is, while 17 of 16
        // is not full and takes DEFAULT's 20.
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("maxPlayers");
        QTest::addColumn<int>("defaultPlayers");
        QTest::addColumn<int>("minPlayers");
        QTest::addColumn<bool>("whenPossible");
        QTest::newRow("50% of 20 with 6") << 6 << 20 << -50 << 10 << false;
        QTest::newRow("50% of 20 with 10") << 10 << 20 << -50 << 0 << false;
        QTest::newRow("55% of 10 with 5: reached") << 5 << 10 << -55 << 5 << false;
        QTest::newRow("12 players with 12") << 12 << 16 << 12 << 0 << false;
        QTest::newRow("12 players with 3") << 3 << 16 << 12 << 12 << false;
        QTest::newRow("full, DEFAULT 0") << 16 << 16 << 0 << 0 << true;
        QTest::newRow("full, DEFAULT -50") << 16 << 16 << -50 << 0 << true;
        QTest::newRow("over full follows DEFAULT") << 17 << 16 << 20 << 20 << false;
        QTest::newRow("5% of 10 with 0 is 0") << 0 << 10 << -5 << 0 << false;
        QTest::newRow("no details") << 0 << 0 << 12 << 0 << false;
        QTest::newRow("DEFAULT 0, free slots") << 3 << 16 << 0 << 0 << false;
    }
    void markAutoConnect() {
        QFETCH(int, players);
        QFETCH(int, maxPlayers);
        QFETCH(int, defaultPlayers);
        ServerEntry entry;
        entry.players = players;
        entry.maxPlayers = maxPlayers;
        orvane::markAutoConnect(entry, defaultPlayers);
        QTEST(entry.autoMinPlayers, "minPlayers");
        QTEST(entry.autoWhenPossible, "whenPossible");
    }

    // One marked row among the selected ones unmarks them all; otherwise all are marked.
    void toggle() {
        ServerList servers;
        for (int i = 0; i < 3; ++i) {
            auto entry = std::make_shared<ServerEntry>();
            entry->players = 2;
            entry->maxPlayers = 16;
            servers.append("s" + std::to_string(i), entry);
        }
        // Neither row 0 nor row 2 is marked yet, so both take DEFAULT's count of 8; the unselected
        // row 1 stays at 0.
        orvane::toggleAutoConnect(servers, {0, 2}, 8);
        QCOMPARE(servers.entry(0).autoMinPlayers, 8);
        QCOMPARE(servers.entry(1).autoMinPlayers, 0);
        QCOMPARE(servers.entry(2).autoMinPlayers, 8);
        // Row 2 is marked, so both selected rows are unmarked, even though row 1 was already
        // unmarked.
        orvane::toggleAutoConnect(servers, {1, 2}, 8);
        QCOMPARE(servers.entry(1).autoMinPlayers, 0);
        QCOMPARE(servers.entry(2).autoMinPlayers, 0);
        QCOMPARE(servers.entry(0).autoMinPlayers, 8); // not selected
    }

    // The same value goes to both functions. Percentages map onto a 32-player scale (-50 to 16,
    // -100 to 32, -5 to 1), while counts map back (16 to -50, 32 to -100). The mapping is not
    // exact at the low end, since 1 player gives 0%. A value already in the target form passes
    // through, as 16 does for players and -50 for percent.
    void conversions_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("percent");
        QTest::newRow("-50") << -50 << 16 << -50;
        QTest::newRow("16") << 16 << 16 << -50;
        QTest::newRow("-100") << -100 << 32 << -100;
        QTest::newRow("32") << 32 << 32 << -100;
        QTest::newRow("-5") << -5 << 1 << -5;
        QTest::newRow("1") << 1 << 1 << 0;
        QTest::newRow("0") << 0 << 0 << 0;
    }
    void conversions() {
        QFETCH(int, from);
        QTEST(percentToPlayers(from), "players");
        QTEST(playersToPercent(from), "percent");
    }

    // The value shown follows a drag; DEFAULT takes it when the move ends. The mode
    // buttons convert; Esc does not close the dialog, "Set" does.
    void playersDialog() {
        // DEFAULT is handed to the dialog, and the checks below see it change. At -50 the dialog
        // opens in percent mode with the slider at 10 of 20, so each step is 5%.
        int defaultPlayers = -50;
        PlayersDialog dialog(defaultPlayers);
        dialog.show();
        QVERIFY(dialog.percentButton().isChecked());
        QCOMPARE(dialog.slider().maximum(), 20);
        QCOMPARE(dialog.slider().value(), 10);
        QCOMPARE(dialog.valueText(), QString("50%"));

        // While the slider is held down only the shown text follows it; DEFAULT takes 60% as -60
        // only on release.
        dialog.slider().setSliderDown(true);
        dialog.slider().setSliderPosition(12);
        QCOMPARE(dialog.valueText(), QString("60%"));
        QCOMPARE(defaultPlayers, -50);
        dialog.slider().setSliderDown(false);
        QCOMPARE(defaultPlayers, -60);

        // Switching to players mode converts -60 to 19 players, 60% of 32 rounded down, and widens
        // the slider to 32.
        QTest::mouseClick(&dialog.playersButton(), Qt::LeftButton);
        QCOMPARE(defaultPlayers, 19);
        QCOMPARE(dialog.slider().maximum(), 32);
        QCOMPARE(dialog.valueText(), QString("19"));
        // A key step is not a drag, so DEFAULT moves to 20 at once.
        QTest::keyClick(&dialog.slider(), Qt::Key_Right);
        QCOMPARE(defaultPlayers, 20);

        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(&dialog.setButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(AutoConnectTest)
#include "tst_autoconnect.moc"
