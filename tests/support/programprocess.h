#pragma once

// The built program, or its launcher, as a child process on the offscreen platform:
// started, waited for until it is ready, and ended by a signal.

#include "catchessignal.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace orvane::test {

// The command that runs a program in a network namespace of its own, where nothing it
// sends (queries, discovery broadcasts, name look-ups) can leave the machine; empty where
// the machine allows none.
inline QStringList isolatingCommand() {
    for (const QStringList& flags :
         {QStringList{QStringLiteral("-n")}, QStringList{QStringLiteral("-rn")}})
        if (QProcess::execute(QStringLiteral("unshare"), flags + QStringList{"true"}) == 0)
            return QStringList{QStringLiteral("unshare")} + flags + QStringList{"--"};
    return {};
}

struct ProgramProcess {
    ~ProgramProcess() {
        if (process.state() != QProcess::NotRunning)
            kill();
    }

    static constexpr int START_TIMEOUT_MS = 10000;
    // After the signal handlers are in place: time for start-up to finish and the event
    // loop to run, so the program is as a user would find it.
    static constexpr int SETTLE_MS = 1000;
    static constexpr int EXIT_TIMEOUT_MS = 10000;

    // Starts `command` (a program and its arguments) in `folder`, with `environment` on
    // the offscreen platform.
    void start(const QStringList& command, const QString& folder,
               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder);
        process.start(command.first(), command.mid(1));
        QVERIFY2(process.waitForStarted(START_TIMEOUT_MS), qPrintable(process.errorString()));
    }

    QString output() { return errors += QString::fromLocal8Bit(process.readAllStandardError()); }

    // Waits until the program acts on `signal` from its event loop, after start-up.
    void waitUntilReady(int signal = SIGTERM) {
        const qint64 pid = process.processId();
        const QDeadlineTimer deadline(START_TIMEOUT_MS);
        while (!catchesSignal(pid, signal)) {
            QVERIFY2(!process.waitForFinished(20),
                     qPrintable(QLatin1String("ended by itself:\n") + output()));
            QVERIFY2(!deadline.hasExpired(),
                     qPrintable(QLatin1String("no signal handler in time:\n") + output()));
        }
        QVERIFY2(!process.waitForFinished(SETTLE_MS),
                 qPrintable(QLatin1String("ended by itself:\n") + output()));
    }

    // Ends the ready program with `signal` and checks that its exit sequence ended it
    // with status 1.
    void endBySignal(int signal = SIGTERM) {
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        waitForEnd(EXIT_TIMEOUT_MS);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(
            process.exitCode() == 1,
            qPrintable(QStringLiteral("exit status %1:\n").arg(process.exitCode()) + output()));
    }

    // Waits for the program to end by itself, not by a crash.
    void waitForEnd(int timeoutMs) {
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            QFAIL(qPrintable(QLatin1String("did not end:\n") + output()));
        }
        QVERIFY2(process.exitStatus() == QProcess::NormalExit,
                 qPrintable(QLatin1String("crashed:\n") + output()));
    }

    // Ends it at once, as a crash or the out-of-memory killer would.
    void kill() {
        process.kill();
        process.waitForFinished();
    }

    QProcess process;
    QString errors;
};

} // namespace orvane::test
