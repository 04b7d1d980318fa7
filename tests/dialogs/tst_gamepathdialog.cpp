// The game path dialog with its search on a worker thread, and through the whole program
// what OK and Cancel leave in the options file.

#include "startedprogram.h"
#include "testfiles.h"

#include "app/actions.h"
#include "dialogs/gamepathdialog.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace orvane;
using namespace orvane::test;
using orvane::test::MessageBoxWatcher;
using orvane::test::StartedProgram;

namespace {

// The text MessageBoxWatcher records for the box shown when a search finds nothing, compared
// whole.
const QString NOT_FOUND =
    QStringLiteral("Half-Life path|Path not found. Probably Half-Life was not installed :)");

// A tree of `folders` folders with a file each, and a dialog that searches only it.
struct SearchFixture {
    // Makes folders f0, f1, … each holding readme.txt, points the dialog's search at this folder
    // alone with nothing skipped, and slows each listed folder by folderDelayMs so a test can act
    // mid-walk.
    explicit SearchFixture(int folders = 0) {
        for (int i = 0; i < folders; ++i)
            makeTestFile(dir.filePath(QStringLiteral("f%1/readme.txt").arg(i)));
        dialog = std::make_unique<GamePathDialog>(gamePath);
        dialog->searchPlan = [root = dir.path().toStdString()] { return SearchPlan{{root}, {}}; };
        // Runs on the search's worker thread, which is why listed and folderDelayMs are atomic.
        dialog->folderListed = [this](const std::string&) {
            ++listed;
            std::this_thread::sleep_for(std::chrono::milliseconds(folderDelayMs.load()));
        };
    }
    void click(QPushButton& button) { QTest::mouseClick(&button, Qt::LeftButton); }
    QString field() { return dialog->pathField().text(); }

    QTemporaryDir dir;
    std::string gamePath = "old -game cstrike";
    std::atomic<int> listed{0};
    std::atomic<int> folderDelayMs{0};
    // Declared last, so it is destroyed first, while the folder and counters its worker's callback
    // touches still exist.
    std::unique_ptr<GamePathDialog> dialog;
};

// Waits while processing events, so anything the worker still sends in that time would arrive and
// show in the checks after it.
void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QTest::qWait(10);
}

} // namespace

class TestGamePathDialog : public QObject {
    Q_OBJECT
private slots:
    void askedAtEachFindUntilYes();
    void noFindRestoresTheFieldAndSays();
    void cancelRestoresTheFieldSilently();
    void closingStopsTheSearch_data();
    void closingStopsTheSearch();
    void okStoresCancelDoesNot_data();
    void okStoresCancelDoesNot();
};

void TestGamePathDialog::askedAtEachFindUntilYes() {
    SearchFixture fixture;
    makeTestFile(fixture.dir.filePath("a/hl.exe"));
    makeTestFile(fixture.dir.filePath("b/my games/hl.exe"));
    MessageBoxWatcher boxes;
    QStringList asked, shown;
    // Answers no to the first find and yes to the second; the second path holds a blank, so the
    // field shows it in quotes.
    fixture.dialog->confirmFind = [&](const QString& path) {
        asked << path;
        shown << fixture.field();
        return asked.size() == 2;
    };
    fixture.click(fixture.dialog->searchButton());
    // Cancel while the search runs, Search again once it has ended.
    QCOMPARE(fixture.dialog->searchButton().text(), QStringLiteral("Cancel"));
    QTRY_COMPARE(fixture.dialog->searchButton().text(), QStringLiteral("Search"));

    QCOMPARE(asked.size(), 2);
    // While asked, the field shows the find as a command line, and keeps the one taken.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(shown[i], asked[i].contains(' ') ? '"' + asked[i] + '"' : asked[i]);
    QCOMPARE(fixture.field(), shown[1]);
    QVERIFY(boxes.texts.isEmpty());
    // The stored path is untouched, since OK was never pressed.
    QCOMPARE(fixture.gamePath, std::string("old -game cstrike"));
}

// After a search that found nothing, the next click starts a new one.
void TestGamePathDialog::noFindRestoresTheFieldAndSays() {
    SearchFixture fixture(3);
    MessageBoxWatcher boxes;
    for (int search = 1; search <= 2; ++search) {
        fixture.click(fixture.dialog->searchButton());
        QTRY_COMPARE(boxes.texts.size(), search);
        QCOMPARE(boxes.texts.last(), NOT_FOUND);
        QCOMPARE(fixture.field(), QStringLiteral("old -game cstrike"));
        QCOMPARE(fixture.dialog->searchButton().text(), QStringLiteral("Search"));
    }
    // Three folders plus the top one give 4 listed folders per search; two searches give 8.
    QCOMPARE(fixture.listed.load(), 2 * 4);
}

void TestGamePathDialog::cancelRestoresTheFieldSilently() {
    // 40 folders at 20 ms each make a walk of about 800 ms, long enough to click Cancel during it.
    SearchFixture fixture(40);
    fixture.folderDelayMs = 20;
    MessageBoxWatcher boxes;
    fixture.click(fixture.dialog->searchButton());
    // The progress shows the folders being searched.
    QTRY_VERIFY(fixture.field().startsWith(fixture.dir.path()));
    fixture.click(fixture.dialog->searchButton());
    QCOMPARE(fixture.field(), QStringLiteral("old -game cstrike"));
    QCOMPARE(fixture.dialog->searchButton().text(), QStringLiteral("Search"));
    const int listed = fixture.listed;
    spin(200);
    QCOMPARE(fixture.field(), QStringLiteral("old -game cstrike"));
    QVERIFY(boxes.texts.isEmpty());
    // At most the folder the worker was in when cancelled may still be listed.
    QVERIFY(fixture.listed - listed <= 1);
}

void TestGamePathDialog::closingStopsTheSearch_data() {
    QTest::addColumn<bool>("whileAsking");
    QTest::newRow("while walking") << false;
    QTest::newRow("while asking") << true;
}

// The dialog goes at once, the worker with it, and nothing reaches the dialog after it
// (the sanitizer build watches for that).
void TestGamePathDialog::closingStopsTheSearch() {
    QFETCH(bool, whileAsking);
    SearchFixture fixture(40);
    fixture.folderDelayMs = 20;
    // Two finds make sure confirmFind is reached, where the "while asking" row rejects the dialog
    // from inside the question.
    makeTestFile(fixture.dir.filePath("f0/hl.exe"));
    makeTestFile(fixture.dir.filePath("f1/hl.exe"));
    MessageBoxWatcher boxes;
    QElapsedTimer closing;
    fixture.dialog->confirmFind = [&](const QString&) {
        if (whileAsking) {
            closing.start();
            fixture.dialog->reject();
        }
        return false;
    };
    fixture.dialog->show();
    fixture.click(fixture.dialog->searchButton());
    if (whileAsking) {
        QTRY_VERIFY(closing.isValid());
    } else {
        // Three listed folders show the walk is under way before the dialog is rejected.
        QTRY_VERIFY(fixture.listed >= 3);
        closing.start();
        fixture.dialog->reject();
    }
    // Rejecting must already have stopped the worker, before the dialog is destroyed.
    QVERIFY(!fixture.dialog->searchRunning());
    fixture.dialog.reset();
    // Closing and destroying take under 100 ms, though the whole walk would take about 800.
    QVERIFY2(closing.elapsed() < 100, QByteArray::number(closing.elapsed()));
    const int listed = fixture.listed;
    spin(200);
    QCOMPARE(fixture.listed.load(), listed);
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(fixture.gamePath, std::string("old -game cstrike"));
}

void TestGamePathDialog::okStoresCancelDoesNot_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("browsed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("typed, OK") << "/usr/games/hl.sh -game valve" << QString() << true
                               << QByteArray("HLPATH=/usr/games/hl.sh -game valve\r\n");
    QTest::newRow("typed, Cancel") << "/usr/games/hl.sh -game valve" << QString() << false
                                   << QByteArray("HLPATH=old -game cstrike\r\n");
    // Browse keeps none of the arguments the field held.
    QTest::newRow("browsed, OK") << QString() << "/opt/my games/hl_linux" << true
                                 << QByteArray("HLPATH=\"/opt/my games/hl_linux\"\r\n");
    // An empty but non-null string is a cancelled browse: the button is clicked, and the field
    // keeps its old path.
    QTest::newRow("browse cancelled, OK")
        << QString() << "" << true << QByteArray("HLPATH=old -game cstrike\r\n");
}

void TestGamePathDialog::okStoresCancelDoesNot() {
    QFETCH(QString, typed);
    QFETCH(QString, browsed);
    QFETCH(bool, ok);
    QFETCH(QByteArray, stored);
    StartedProgram started("HLPATH=old -game cstrike\r\n", "");
    bool handled = false;
    QTimer poll;
    poll.setInterval(10);
    // The dialog is modal and trigger does not return until it closes, so a timer polls for it
    // from inside its event loop; handled keeps the clicks to one pass.
    connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<GamePathDialog*>(QApplication::activeModalWidget());
        if (!dialog || handled)
            return;
        handled = true;
        QCOMPARE(dialog->pathField().text(), QStringLiteral("old -game cstrike"));
        if (!typed.isNull())
            dialog->pathField().setText(typed);
        if (!browsed.isNull()) {
            dialog->chooseFile = [&] { return browsed; };
            QTest::mouseClick(&dialog->browseButton(), Qt::LeftButton);
        }
        QTest::mouseClick(ok ? &dialog->okButton() : &dialog->cancelButton(), Qt::LeftButton);
    });
    poll.start();
    started.program->actions().gamePath->trigger();
    QVERIFY(handled);
    // Exiting writes options.ini; its first line shows whether OK stored the path or Cancel left
    // the old one.
    started.program->exitProgram();
    QCOMPARE(started.endStatus, 1);
    QVERIFY(started.read("options.ini").startsWith(stored));
}

QTEST_MAIN(TestGamePathDialog)
#include "tst_gamepathdialog.moc"
