/*
 * Delivers notices over D-Bus to the freedesktop notification service. send keeps at most one
 * notice per key in flight and holds back only the newest follower. The service's capabilities are
 * asked once per owner, and queued notices wait for the answer. notify records the id each key
 * got, so the next notice of that key replaces it. A failure or a missing connection hands the
 * notice to fallBack, and both paths end in finished, which sends the waiting follower.
 */
#include "desktopnotifier.h"

#include "listview/displaytext.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <utility>

namespace orvane {

namespace {

constexpr const char* INTERFACE = "org.freedesktop.Notifications";
// The desktop entry and the icon are installed under the program's id.
constexpr const char* DESKTOP_ENTRY = "org.orvane.Orvane";
// A call the service has not answered in this time counts as no service.
constexpr int CALL_TIMEOUT_MS = 5000;

QStringList actionsOf(const Notice& notice) {
    switch (notice.kind) {
    case NoticeKind::PlayerOnline:
        // Action ids and labels alternate. "default" is a click on the notice itself, which
        // takeActionInvoked turns into "show".
        return {QStringLiteral("default"), QStringLiteral("Show"), QStringLiteral("connect"),
                QStringLiteral("Connect"), QStringLiteral("show"), QStringLiteral("Show")};
    case NoticeKind::PlayersOnline:
        return {QStringLiteral("default"), QStringLiteral("Show")};
    default:
        return {};
    }
}

} // namespace

QString noticeText(const std::vector<std::string>& pieces, bool escaped) {
    QString text;
    for (const std::string& piece : pieces)
        text += escaped ? displayText(piece).toHtmlEscaped() : displayText(piece);
    return text;
}

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

QDBusConnection& DesktopNotifier::bus() {
    if (!bus_) {
        bus_ = connectBus ? connectBus() : QDBusConnection::sessionBus();
        // A new service may do other things than the last one.
        auto* owner = new QDBusServiceWatcher(QString::fromLatin1(SERVICE), *bus_,
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
        // Dropping capabilities_ makes the next notice ask the new owner again.
        connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this] { capabilities_.reset(); });
        // The signals are matched by service, path and interface. The slot signatures must stay
        // exactly as written for this string-based connection to find the slots.
        bus_->connect(QString::fromLatin1(SERVICE), QString::fromLatin1(PATH),
                      QString::fromLatin1(INTERFACE), QStringLiteral("ActionInvoked"), this,
                      SLOT(takeActionInvoked(uint, QString)));
        bus_->connect(QString::fromLatin1(SERVICE), QString::fromLatin1(PATH),
                      QString::fromLatin1(INTERFACE), QStringLiteral("NotificationClosed"), this,
                      SLOT(takeClosed(uint, uint)));
    }
    return *bus_;
}

void DesktopNotifier::send(const Notice& notice) {
    // A key already in flight only replaces its waiting follower. Of A1, A2 and A3 sent quickly,
    // A1 goes out, A3 waits and A2 is dropped.
    if (const auto [waiting, isNew] = inFlight_.try_emplace(notice.key); !isNew) {
        waiting->second = notice;
        return;
    }
    if (!bus().isConnected()) {
        // fallBack ends the flight through finished, so the key is free again.
        fallBack(notice);
        return;
    }
    if (capabilities_) {
        notify(notice, *capabilities_);
        return;
    }
    waitingForService_.push_back(notice);
    askCapabilities();
}

void DesktopNotifier::askCapabilities() {
    // Only one GetCapabilities call runs at a time; later notices just join waitingForService_.
    if (asking_)
        return;
    asking_ = true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        QString::fromLatin1(SERVICE), QString::fromLatin1(PATH), QString::fromLatin1(INTERFACE),
        QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(ask, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                asking_ = false;
                const QDBusPendingReply<QStringList> reply = *call;
                // On an error capabilities_ stays empty, and every waiting notice falls back.
                if (!reply.isError())
                    capabilities_ = reply.value();
                // The queue is taken out whole first, because finished may send a follower that
                // pushes onto a fresh queue and asks again.
                for (const Notice& notice : std::exchange(waitingForService_, {})) {
                    if (capabilities_)
                        notify(notice, *capabilities_);
                    else
                        fallBack(notice);
                }
            });
}

void DesktopNotifier::notify(const Notice& notice, const QStringList& capabilities) {
    const auto known = idOfKey_.find(notice.key);
    // An id of 0 asks the service for a new notification; a known id replaces the one shown for
    // this key.
    const uint replaces = known != idOfKey_.end() ? known->second : 0;
    QVariantMap hints;
    hints.insert(QStringLiteral("category"), QString::fromStdString(notice.category));
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(DESKTOP_ENTRY));
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE), QString::fromLatin1(PATH),
                                       QString::fromLatin1(INTERFACE), QStringLiteral("Notify"));
    // The arguments follow Notify's order: app name, replaced id, icon, summary, body, actions,
    // hints, and an expiry of -1, which leaves the timeout to the service.
    call << QString::fromLatin1(APP_NAME) << replaces << QString::fromLatin1(DESKTOP_ENTRY)
         << noticeText(notice.summary, false)
         << noticeText(notice.body, capabilities.contains(QStringLiteral("body-markup")))
         << (capabilities.contains(QStringLiteral("actions")) ? actionsOf(notice) : QStringList())
         << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                const QDBusPendingReply<uint> reply = *pending;
                if (reply.isError()) {
                    // Gone, or another in its place: asked again at the next notice.
                    capabilities_.reset();
                    fallBack(notice);
                    return;
                }
                const uint id = reply.value();
                // When the service returns a new id, the old one is forgotten so its later signals
                // no longer map to this notice.
                if (const auto old = idOfKey_.find(notice.key);
                    old != idOfKey_.end() && old->second != id)
                    shown_.erase(old->second);
                idOfKey_[notice.key] = id;
                shown_[id] = notice;
                finished(notice.key);
            });
}

void DesktopNotifier::fallBack(const Notice& notice) {
    if (showBalloon)
        showBalloon(noticeText(notice.summary, false), noticeText(notice.body, false));
    finished(notice.key);
}

void DesktopNotifier::finished(const std::string& key) {
    const auto flight = inFlight_.find(key);
    if (flight == inFlight_.end())
        return;
    std::optional<Notice> waiting = std::move(flight->second);
    // The entry is erased before send, so send sees the key as new and sends the follower instead
    // of parking it again.
    inFlight_.erase(flight);
    if (waiting)
        send(*waiting);
}

void DesktopNotifier::takeActionInvoked(uint id, const QString& action) {
    const auto shown = shown_.find(id);
    // Ids this notifier did not record are ignored.
    if (shown == shown_.end())
        return;
    const Notice notice = shown->second;
    emit actionInvoked(notice,
                       action == QLatin1String("default") ? QStringLiteral("show") : action);
}

void DesktopNotifier::takeClosed(uint id, uint /*reason*/) {
    const auto shown = shown_.find(id);
    if (shown == shown_.end())
        return;
    // Once the key is forgotten, the next notice of that key opens a new notification instead of
    // replacing a closed one.
    idOfKey_.erase(shown->second.key);
    shown_.erase(shown);
}

} // namespace orvane
