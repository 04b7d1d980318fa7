/*
 * Wraps one QSystemTrayIcon. add and remove show and hide it and record whether it is shown, and
 * setTip cuts and stores the tooltip. A double click is passed on as doubleClicked. Balloon
 * messages go out only while the icon is shown in a tray that supports them.
 */
#include "trayicon.h"
#include "displaytext.h"
#include "pictureset.h"

#include "core/programinfo.h"
#include "core/serverentry.h"

#include <QSystemTrayIcon>

namespace orvane {

namespace {

constexpr int TIP_MAX = 63;
// A label, and the tooltip, are read back into 64 bytes.
constexpr std::size_t TIP_BYTES_MAX = 63;

QString fitTip(const QString& tip) {
    if (tip.size() <= TIP_MAX)
        return tip;
    // Do not leave half of a surrogate pair at the end.
    int size = TIP_MAX;
    // A 70-character tip keeps 63 characters, or 62 when the 63rd is the first half of a surrogate
    // pair.
    if (tip.at(size - 1).isHighSurrogate())
        --size;
    return tip.left(size);
}

} // namespace

std::string trayTooltip(const std::string& label, const ServerEntry& entry) {
    if (entry.maxPlayers == 0)
        return PROGRAM_SHORT_NAME;
    // The label is cut to TIP_BYTES_MAX before the map and players are appended, and the joined
    // text is cut again to the same limit.
    return cutText("Server: " + cutText(label, TIP_BYTES_MAX) + "\nMap: " + entry.map +
                       "\nPlayers: " + std::to_string(entry.players) + "/" +
                       std::to_string(entry.maxPlayers),
                   TIP_BYTES_MAX);
}

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(programIcon(), this)) {
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            emit doubleClicked();
    });
}

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::add(const QString& tip) {
    shown_ = true;
    setTip(tip);
    icon_->show();
}

void TrayIcon::setTip(const QString& tip) {
    tip_ = fitTip(tip);
    icon_->setToolTip(tip_);
}

void TrayIcon::remove() {
    shown_ = false;
    icon_->hide();
}

void TrayIcon::showMessage(const QString& title, const QString& text) {
    // If any of the three checks fails, the message is dropped without a word.
    if (shown_ && available() && QSystemTrayIcon::supportsMessages())
        icon_->showMessage(title, text, programIcon());
}

void TrayIcon::setMenu(QMenu* menu) {
    icon_->setContextMenu(menu);
}

} // namespace orvane
