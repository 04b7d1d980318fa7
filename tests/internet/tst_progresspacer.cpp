#include "internet/progresspacer.h"

#include <QSignalSpy>
#include <QTest>

using namespace orvane;

class ProgressPacerTest : public QObject {
    Q_OBJECT
private slots:
    // The turns show at once; a burst of replies shows once at its start (the first
    // answer after the fetch ended is no turn) and then as its latest counts a little
    // later, whether the fetch still runs or has ended.
    void burstsShowAsTheirLatestCounts() {
        ProgressPacer pacer;
        QSignalSpy due(&pacer, &ProgressPacer::due);
        SearchProgress progress;
        progress.fetching = true;
        pacer.changed(progress); // the fetch starts
        QCOMPARE(due.size(), 1);
        progress.received = progress.asked = 1000;
        for (int fetching : {1, 0}) {
            progress.fetching = fetching != 0;
            due.clear();
            if (!progress.fetching) {
                pacer.changed(progress); // the fetch ends
                QCOMPARE(due.size(), 1);
                due.clear();
            }
            for (int reply = 0; reply < 400; ++reply) {
                ++progress.answered;
                pacer.changed(progress);
            }
            QCOMPARE(due.size(), 0);
            QTRY_COMPARE(due.size(), 1);
            QTest::qWait(150);
            QCOMPARE(due.size(), 1);
        }
        // The last server answered: the search is over and shows at once.
        due.clear();
        progress.answered = progress.asked;
        pacer.changed(progress);
        QCOMPARE(due.size(), 1);
    }
};

QTEST_GUILESS_MAIN(ProgressPacerTest)
#include "tst_progresspacer.moc"
