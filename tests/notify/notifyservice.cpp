// orvane-test-notifyd: a small desktop notification service for the tests, on whatever
// session bus DBUS_SESSION_BUS_ADDRESS names (a private one the test started). It
// records every Notify call, answers GetCapabilities with what it was told to, and on
// request emits ActionInvoked or closes a notification as a desktop would.
//
//   orvane-test-notifyd [--capabilities a,b,...] [--picture FILE.png --icons DIR]
//
// It prints READY once it owns org.freedesktop.Notifications. Its control interface,
// org.orvane.TestNotifications at /control, has Calls() (every Notify call so far, as a
// JSON array), InvokeAction(id, key) and Close(id). With --picture, each notification is
// also drawn into FILE as a desktop's notification bubble, its icon looked up by name as
// a picture file in DIR (such as the build's icons/hicolor/48x48/apps).

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextDocument>

#include <cstdio>

namespace {

// Served at /org/freedesktop/Notifications under the interface named above; every public slot
// becomes a D-Bus method and every signal a D-Bus signal, as registered in main.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList capabilities;
    QString picture;
    QString icons;
    // Every Notify call in arrival order, one JSON object each; ServiceControl::Calls hands the
    // whole array out, and nothing ever removes an entry.
    QJsonArray calls;
    // Source of fresh ids: the first new notification gets 1, and ids handed out this way are
    // never reused.
    uint lastId = 0;

public slots:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        // A nonzero replacesId is returned unchanged even if this service never issued it, and
        // lastId is left alone. For example, with lastId 3, replacesId 0 gives 4, while replacesId
        // 2 gives 2 and lastId stays 3.
        const uint id = replacesId != 0 ? replacesId : ++lastId;
        QJsonObject hintsObject;
        // Hints are stored under their own keys, so a test can read a value such as category from
        // the recorded call.
        for (auto hint = hints.begin(); hint != hints.end(); ++hint)
            hintsObject.insert(hint.key(), QJsonValue::fromVariant(hint.value()));
        calls.append(QJsonObject{{"id", qint64(id)},
                                 {"app_name", appName},
                                 {"replaces_id", qint64(replacesId)},
                                 {"app_icon", appIcon},
                                 {"summary", summary},
                                 {"body", body},
                                 {"actions", QJsonArray::fromStringList(actions)},
                                 {"hints", hintsObject},
                                 {"expire_timeout", expireTimeout}});
        // Only with --picture is a bubble drawn. Each call writes to the same file, so the picture
        // always shows the latest notification.
        if (!picture.isEmpty())
            draw(appName, appIcon, summary, body, actions);
        return id;
    }

    // Reason 3 is the notification-spec code for closed by a CloseNotification call; Close on
    // /control uses 2 instead.
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

    // QtDBus sends non-const reference parameters as extra out arguments after the return value,
    // so callers get the name, vendor, version and spec version in that order.
    QStringList GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Orvane tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return {QStringLiteral("orvane-test-notifyd")};
    }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    // A bubble as the common desktops draw one: the icon on the left, the application's
    // name, the summary in bold, the body read as markup, the action buttons below.
    void draw(const QString& appName, const QString& appIcon, const QString& summary,
              const QString& body, const QStringList& actions) {
        // With these values the text column starts at 16*2+48 = 80 and is 400-80-16 = 304 pixels
        // wide.
        constexpr int width = 400;
        constexpr int margin = 16;
        constexpr int iconSize = 48;
        const int textLeft = margin * 2 + iconSize;
        const int textWidth = width - textLeft - margin;
        QTextDocument bodyText;
        bodyText.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        bodyText.setDefaultStyleSheet(QStringLiteral("body { color: #d0d0d0; }"));
        // The body is read as HTML, where plain newlines would collapse into spaces, so each one
        // becomes a line break first.
        bodyText.setHtml(QStringLiteral("<body>") + QString(body).replace('\n', "<br>") +
                         QStringLiteral("</body>"));
        bodyText.setTextWidth(textWidth);
        QStringList buttons;
        // Actions arrive as key and label pairs. The default key stands for a click on the bubble
        // and gets no button, and an unpaired trailing key is skipped. For example, {default,
        // Show, connect, Connect, show, Show} gives the buttons Connect and Show.
        for (qsizetype i = 0; i + 1 < actions.size(); i += 2)
            if (actions[i] != QLatin1String("default"))
                buttons << actions[i + 1];
        QFont bold(QStringLiteral("DejaVu Sans"), 11);
        bold.setBold(true);
        // The 1000-pixel height is only an upper bound, so the word-wrapped summary's real height
        // decides where the body starts.
        const QRect summaryRect = QFontMetrics(bold).boundingRect(QRect(0, 0, textWidth, 1000),
                                                                  Qt::TextWordWrap, summary);
        const int summaryTop = margin + 14;
        const int bodyTop = summaryTop + summaryRect.height() + 6;
        const int buttonsTop = bodyTop + int(bodyText.size().height()) + 10;
        // A row of buttons adds 40 pixels: 30 for the button and 10 for the gap below it.
        const int height = buttonsTop + (buttons.isEmpty() ? 0 : 40) + margin - 6;
        // The canvas is 8 pixels larger on every side, and drawing is shifted by 8, so the shadow
        // 2 pixels below the bubble and its antialiased edge stay inside.
        QImage image(width + 16, height + 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(8, 8);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(0, 0, width, height), 12, 12);
        painter.fillPath(bubble.translated(0, 2), QColor(0, 0, 0, 90));
        painter.fillPath(bubble, QColor(0x30, 0x30, 0x33));
        painter.setPen(QColor(0x55, 0x55, 0x5a));
        painter.drawPath(bubble);
        // The icon by name, as a picture file in the icons folder.
        const QPixmap icon(QDir(icons).filePath(appIcon + QStringLiteral(".png")));
        // An icon name with no matching PNG in the folder just leaves the icon space empty.
        if (!icon.isNull())
            painter.drawPixmap(QRect(margin, margin + 6, iconSize, iconSize), icon);
        painter.setPen(QColor(0xa0, 0xa0, 0xa0));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        painter.drawText(QRect(textLeft, margin - 4, textWidth, 16), Qt::AlignLeft, appName);
        painter.setPen(Qt::white);
        painter.setFont(bold);
        painter.drawText(QRect(textLeft, summaryTop, textWidth, summaryRect.height()),
                         Qt::AlignLeft | Qt::TextWordWrap, summary);
        painter.save();
        // Shifting 4 pixels left offsets QTextDocument's default document margin, so the body
        // lines up with the summary.
        painter.translate(textLeft - 4, bodyTop);
        bodyText.drawContents(&painter);
        painter.restore();
        if (!buttons.isEmpty()) {
            // The buttons share the inner width, with 8-pixel gaps between them. For example, two
            // buttons get (400-32-8)/2 = 180 pixels each.
            const int buttonWidth =
                (width - margin * 2 - 8 * int(buttons.size() - 1)) / int(buttons.size());
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
            for (int i = 0; i < buttons.size(); ++i) {
                const QRectF button(margin + i * (buttonWidth + 8), buttonsTop, buttonWidth, 30);
                QPainterPath shape;
                shape.addRoundedRect(button, 6, 6);
                painter.fillPath(shape, QColor(0x45, 0x45, 0x4a));
                painter.setPen(Qt::white);
                painter.drawText(button, Qt::AlignCenter, buttons[i]);
            }
        }
        painter.end();
        // QImage picks the file format from the file's suffix.
        image.save(picture);
    }
};

// Control interface at /control, which acts on the service through a reference. The service is
// declared before it in main, so it outlives this object.
class ServiceControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvane.TestNotifications")
public:
    explicit ServiceControl(NotificationService& service) : service_(service) {}

public slots:
    QString Calls() {
        // Compact JSON in one string, which the test side parses back into an array.
        return QString::fromUtf8(QJsonDocument(service_.calls).toJson(QJsonDocument::Compact));
    }
    // The signals belong to the service object, so they go out from
    // /org/freedesktop/Notifications, just as a desktop's would. Close sends reason 2, the spec's
    // code for dismissed by the user.
    void InvokeAction(uint id, const QString& key) { emit service_.ActionInvoked(id, key); }
    void Close(uint id) { emit service_.NotificationClosed(id, 2); }

private:
    NotificationService& service_;
};

} // namespace

int main(int argc, char** argv) {
    // A QGuiApplication is needed because draw uses QPixmap and fonts; a plain core application
    // would not do.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption capabilities(
        QStringLiteral("capabilities"), QStringLiteral("What GetCapabilities answers."),
        QStringLiteral("list"), QStringLiteral("actions,body,body-markup"));
    const QCommandLineOption picture(QStringLiteral("picture"),
                                     QStringLiteral("Draw each notification into this PNG."),
                                     QStringLiteral("file"));
    const QCommandLineOption icons(QStringLiteral("icons"),
                                   QStringLiteral("The folder of the icons, by name."),
                                   QStringLiteral("folder"));
    parser.addOptions({capabilities, picture, icons});
    parser.process(app);

    NotificationService service;
    // Empty parts are skipped, so an empty value gives no capabilities and a,,b gives two.
    service.capabilities = parser.value(capabilities).split(',', Qt::SkipEmptyParts);
    service.picture = parser.value(picture);
    service.icons = parser.value(icons);
    ServiceControl control(service);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Both objects are registered before the well-known name is claimed, so once READY is printed,
    // both paths already answer. Any failed step stops the chain and reports the bus's last error.
    if (!bus.isConnected() ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerObject(QStringLiteral("/control"), &control,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "orvane-test-notifyd: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // stdout to a pipe is fully buffered, so without the flush the parent waiting for the READY
    // line would not see it.
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}

#include "notifyservice.moc"
