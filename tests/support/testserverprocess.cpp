/*
 * Runs the server emulator as a child process and reads back what it logged. start() clears the
 * previous run, writes the scenario to a temporary file, launches the emulator with that file and
 * a log file, and waits for "READY" on its standard output. stop() ends the process, keeps its
 * exit code and reads the rest of the log before dropping the process. received(), replies() and
 * waitForReceived() each call readLog(), which parses only the lines added since the last call and
 * sorts them into the two lists, so each line is parsed once.
 */
#include "testserverprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif

namespace orvane::test {

namespace {

// "MS recv LOCAL PEER HEX" or "MS send LOCAL PEER SIZE"; the rare "fail" line that
// follows a send the system refused is left out.
bool parseLine(const QByteArray& line, LoggedDatagram& entry) {
    // Exactly five space-separated fields are required, so blank lines and any other form are
    // rejected.
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() != 5)
        return false;
    bool ok = false;
    entry.ms = fields[0].toLongLong(&ok);
    if (!ok)
        return false;
    if (fields[1] != "recv" && fields[1] != "send")
        return false;
    entry.received = fields[1] == "recv";
    entry.local = QString::fromLatin1(fields[2]);
    entry.peer = QString::fromLatin1(fields[3]);
    if (entry.received) {
        // "-" stands for an empty datagram; otherwise the hex is decoded, and the size is its
        // length.
        entry.bytes = fields[4] == "-" ? QByteArray() : QByteArray::fromHex(fields[4]);
        entry.size = entry.bytes.size();
    } else {
        // Sends log only a size; an unparsable size becomes 0 without rejecting the line.
        entry.size = fields[4].toLongLong();
    }
    return true;
}

} // namespace

TestServerProcess::TestServerProcess() = default;

TestServerProcess::~TestServerProcess() {
    stop();
}

QString TestServerProcess::executablePath() {
    return QStringLiteral(ORVANE_TESTSERVER_PATH);
}

QString TestServerProcess::logPath() const {
    return log_ ? log_->fileName() : QString();
}

bool TestServerProcess::start(const QByteArray& scenario, int timeoutMs,
                              const QStringList& arguments) {
    // Stopping comes before the clearing, so log lines of an earlier run that stop() reads are
    // dropped here too.
    stop();
    error_.clear();
    logOffset_ = 0;
    received_.clear();
    replies_.clear();

    scenario_ = std::make_unique<QTemporaryFile>();
    scenario_->setFileTemplate(QStringLiteral("%1/orvane-XXXXXX.scenario").arg(QDir::tempPath()));
    log_ = std::make_unique<QTemporaryFile>();
    // The flush is needed so the emulator sees the whole scenario when it opens the file by name.
    if (!scenario_->open() || scenario_->write(scenario) != scenario.size() ||
        !scenario_->flush() || !log_->open()) {
        error_ = QStringLiteral("cannot write the scenario or the log file");
        return false;
    }

    process_ = std::make_unique<QProcess>();
#ifdef __linux__
    // A test that crashes must not leave an emulator holding its addresses.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    process_->start(executablePath(),
                    QStringList{scenario_->fileName(), QStringLiteral("--log"), log_->fileName()} +
                        arguments);
    QByteArray output;
    const QDeadlineTimer deadline(timeoutMs);
    // Output may arrive in several chunks, so it accumulates until the READY line shows up
    // anywhere in it.
    while (!output.contains("READY\n")) {
        if (process_->state() == QProcess::NotRunning ||
            !process_->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            // A process still running means the deadline passed; otherwise error_ stays empty
            // here, so the emulator's standard error or the default message below fills it.
            if (process_->state() != QProcess::NotRunning)
                error_ = QStringLiteral("the emulator was not ready in time");
            else if (process_->error() == QProcess::FailedToStart)
                error_ = QStringLiteral("cannot start ") + executablePath();
            break;
        }
        output += process_->readAllStandardOutput();
    }
    if (output.contains("READY\n"))
        return true;
    // A short wait lets a failing emulator finish writing to standard error before it is read.
    process_->waitForFinished(1000);
    const QString message = QString::fromLocal8Bit(process_->readAllStandardError()).trimmed();
    if (!message.isEmpty())
        error_ = message;
    else if (error_.isEmpty())
        error_ = QStringLiteral("the emulator ended before it was ready");
    // This also sets exitCode_, as exitCode() promises after a failed start.
    stop();
    return false;
}

int TestServerProcess::stop(int timeoutMs) {
    if (!process_)
        return -1;
    bool killed = false;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(timeoutMs)) {
            process_->kill();
            process_->waitForFinished(timeoutMs);
            killed = true;
        }
    }
    // The exit code counts only after a normal exit without a kill; otherwise -1 is kept.
    const bool ended = !killed && process_->error() != QProcess::FailedToStart &&
                       process_->exitStatus() == QProcess::NormalExit;
    exitCode_ = ended ? process_->exitCode() : -1;
    readLog(); // what was logged stays readable after the end
    process_.reset();
    return exitCode_;
}

bool TestServerProcess::isRunning() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

void TestServerProcess::readLog() const {
    if (!log_)
        return;
    QFile file(log_->fileName());
    if (!file.open(QIODevice::ReadOnly) || !file.seek(logOffset_))
        return;
    const QByteArray text = file.readAll();
    // Only whole lines: the emulator may be halfway through writing the last one.
    const qsizetype end = text.lastIndexOf('\n') + 1;
    for (const QByteArray& line : text.left(end).split('\n')) {
        LoggedDatagram entry;
        if (!parseLine(line, entry))
            continue;
        (entry.received ? received_ : replies_).append(entry);
    }
    logOffset_ += end;
}

QList<LoggedDatagram> TestServerProcess::received() const {
    readLog();
    return received_;
}

QList<LoggedDatagram> TestServerProcess::replies() const {
    readLog();
    return replies_;
}

// The count includes datagrams read before this call; the log is polled every 5 ms until the
// deadline.
bool TestServerProcess::waitForReceived(qsizetype count, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        readLog();
        if (received_.size() >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}

} // namespace orvane::test
