#pragma once

// A private session bus for a test, and the test notification service on it: the tests
// never reach the user's bus.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace orvane::test {

// dbus-daemon --session of the test's own, ended with the test.
struct PrivateBus {
    ~PrivateBus() {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(3000))
                daemon.kill();
            daemon.waitForFinished();
        }
    }
    // Starts it and reads its address; empty when it could not start.
    QString start() {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(5000))
            return {};
        const QDeadlineTimer deadline(10000);
        while (!daemon.canReadLine() && !deadline.hasExpired())
            daemon.waitForReadyRead(100);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return address;
    }
    // A connection of its own to the bus, under `name`.
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address, name);
    }

    QProcess daemon;
    QString address;
};

// tests/notify/notifyservice.cpp as a child process on a private bus.
struct NotifyService {
    ~NotifyService() { stop(); }
    bool start(const QString& busAddress, const QStringList& arguments = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(ORVANE_NOTIFY_SERVICE_PATH), arguments);
        if (!process.waitForStarted(5000))
            return false;
        const QDeadlineTimer deadline(10000);
        while (!process.canReadLine() && !deadline.hasExpired())
            process.waitForReadyRead(100);
        if (process.readLine().trimmed() != "READY")
            return false;
        control = QDBusConnection::connectToBus(busAddress, QStringLiteral("notify-control"));
        return control.isConnected();
    }
    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished();
    }
    QDBusMessage controlCall(const char* method, const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/control"),
            QStringLiteral("org.orvane.TestNotifications"), QString::fromLatin1(method));
        call.setArguments(arguments);
        return control.call(call);
    }
    // Every Notify call so far, in order.
    QJsonArray calls() {
        const QDBusReply<QString> reply = controlCall("Calls");
        return reply.isValid() ? QJsonDocument::fromJson(reply.value().toUtf8()).array()
                               : QJsonArray();
    }
    // Waits (serving events) until at least `count` Notify calls came.
    bool waitForCalls(qsizetype count, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return calls().size() >= count; }, timeoutMs);
    }
    void invokeAction(uint id, const QString& key) {
        controlCall("InvokeAction", {QVariant::fromValue(id), key});
    }

    QProcess process;
    QDBusConnection control{QString()};
};

// The summaries of Notify calls (as NotifyService::calls() gives them), in order.
inline QStringList summaries(const QJsonArray& calls) {
    QStringList texts;
    for (const QJsonValue& call : calls)
        texts << call.toObject()["summary"].toString();
    return texts;
}

} // namespace orvane::test
