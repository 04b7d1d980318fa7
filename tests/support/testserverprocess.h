#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace orvane::test {

// One line of the emulator's log: a datagram it received, or a reply it sent.
struct LoggedDatagram {
    bool received = true; // false: a reply the emulator sent
    qint64 ms = 0;        // since the emulator printed READY
    QString local;        // the emulated server, "a.b.c.d:port"
    QString peer;         // the client, "a.b.c.d:port"
    QByteArray bytes;     // a received datagram, byte for byte
    qsizetype size = 0;   // the datagram's length (for replies, the only content logged)
};

// The local server emulator (tools/orvane-testserver) as a child process. Give each test
// program its own 127.x.y.z addresses, so programs running in parallel do not collide.
class TestServerProcess {
public:
    TestServerProcess();
    ~TestServerProcess(); // stops the emulator
    TestServerProcess(const TestServerProcess&) = delete;
    TestServerProcess& operator=(const TestServerProcess&) = delete;

    // Starts the emulator on a scenario given as text and waits until it has bound every
    // socket. False when it failed or did not get ready in time; see errorString().
    // `arguments` follow the scenario's (the master's options, say).
    bool start(const QByteArray& scenario, int timeoutMs = 10000,
               const QStringList& arguments = {});
    // Ends it with SIGTERM (SIGKILL when it does not end in time). Returns its exit code,
    // or -1 when it crashed, was killed or was not running.
    int stop(int timeoutMs = 5000);
    bool isRunning() const;
    qint64 processId() const { return process_ ? process_->processId() : 0; }
    // Why start() failed: the emulator's own message when it printed one.
    QString errorString() const { return error_; }
    // The exit code the last stop() returned (also after a failed start).
    int exitCode() const { return exitCode_; }

    // The datagrams received so far, in order of arrival.
    QList<LoggedDatagram> received() const;
    // The replies sent so far.
    QList<LoggedDatagram> replies() const;
    // Waits until at least `count` datagrams have been received in all.
    bool waitForReceived(qsizetype count, int timeoutMs = 5000) const;

    QString logPath() const;
    static QString executablePath();

private:
    void readLog() const;

    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QTemporaryFile> scenario_;
    std::unique_ptr<QTemporaryFile> log_;
    QString error_;
    int exitCode_ = -1;
    mutable qint64 logOffset_ = 0;
    mutable QList<LoggedDatagram> received_;
    mutable QList<LoggedDatagram> replies_;
};

} // namespace orvane::test
