#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace orvane {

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

    bool shown() const { return shown_; }
    QString tip() const { return tip_; }

signals:
    void doubleClicked();

private:
    QSystemTrayIcon* icon_;
    bool shown_ = false;
    QString tip_;
};

// The program's pictures drawn in code: the tray's crosshair and the window icon.
QIcon crosshairIcon();

} // namespace orvane
