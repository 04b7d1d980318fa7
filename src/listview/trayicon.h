#pragma once

#include <QObject>
#include <QString>

#include <string>

class QMenu;
class QSystemTrayIcon;

namespace orvane {

struct ServerEntry;

// The one notification-area icon of the program: a green crosshair on black, with a
// tooltip of at most 63 characters. Without a system tray it keeps its state quietly.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    static bool available();

    void add(const QString& tip);
    void setTip(const QString& tip);
    void remove();
    void setMenu(QMenu* menu);
    // A balloon message beside the icon; nothing while there is no tray or no icon in it.
    void showMessage(const QString& title, const QString& text);

    bool shown() const { return shown_; }
    QString tip() const { return tip_; }

signals:
    void doubleClicked();

private:
    QSystemTrayIcon* icon_;
    bool shown_ = false;
    QString tip_;
};

// The tooltip of a server: its label, map and players, or the program's name for a server
// without a maximum of players; cut to what the tray holds.
std::string trayTooltip(const std::string& label, const ServerEntry& entry);

} // namespace orvane
