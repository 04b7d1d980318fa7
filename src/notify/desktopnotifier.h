#pragma once

#include "notices.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

// Sends notices to the desktop's notification service (org.freedesktop.Notifications on
// the session bus): a later notice of the same key replaces the earlier one, the body is
// escaped when the service reads it as markup, and Connect and Show are offered where
// the service shows actions. When no service answers, the notice goes to `showBalloon`
// (the tray icon's message), and when there is none, nowhere, without a word. Nothing
// touches the bus before the first notice. UI thread only.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    void send(const Notice& notice);

    // Gives the connection at the first notice: the session bus unless a test gives
    // another before.
    std::function<QDBusConnection()> connectBus;

    // The fallback: shows a title and a text; empty where there is no tray.
    std::function<void(const QString& title, const QString& text)> showBalloon;

    static constexpr const char* SERVICE = "org.freedesktop.Notifications";
    static constexpr const char* PATH = "/org/freedesktop/Notifications";
    static constexpr const char* APP_NAME = "Orvane";

signals:
    // The user chose an action of a notice still shown: "connect" or "show" (a click on
    // the notice itself is "show").
    void actionInvoked(const orvane::Notice& notice, const QString& action);

private slots:
    void takeActionInvoked(uint id, const QString& action);
    void takeClosed(uint id, uint reason);

private:
    QDBusConnection& bus();
    void askCapabilities();
    void notify(const Notice& notice, const QStringList& capabilities);
    void fallBack(const Notice& notice);
    // The notice of this key is told or given up: a newer one that waited for its id goes.
    void finished(const std::string& key);

    std::optional<QDBusConnection> bus_;
    std::unordered_map<std::string, uint> idOfKey_;
    std::unordered_map<uint, Notice> shown_;
    // Keys whose notice is on its way, and the newest notice that waits for it to replace
    // it.
    std::unordered_map<std::string, std::optional<Notice>> inFlight_;
    // What the service can do, asked once a service: the notices wait for the answer, and
    // go in the order they came.
    std::optional<QStringList> capabilities_;
    bool asking_ = false;
    std::vector<Notice> waitingForService_;
};

// A notice's pieces decoded and joined; with `escaped`, each piece's markup characters
// are written as entities.
QString noticeText(const std::vector<std::string>& pieces, bool escaped);

} // namespace orvane

Q_DECLARE_METATYPE(orvane::Notice)
