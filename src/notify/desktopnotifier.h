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
    void notify(const Notice& notice, const QStringList& capabilities);
    void fallBack(const Notice& notice);

    std::optional<QDBusConnection> bus_;
    std::unordered_map<std::string, uint> idOfKey_;
    std::unordered_map<uint, Notice> shown_;
};

// A notice's pieces decoded and joined; with `escaped`, each piece's markup characters
// are written as entities.
QString noticeText(const std::vector<std::string>& pieces, bool escaped);

} // namespace orvane
