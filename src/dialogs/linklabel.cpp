/*
 * Shows a text as a clickable label and turns that text into an address, which a press hands to a
 * replaceable opener; by default that opener is the desktop's handler.
 */
#include "linklabel.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace orvane {

QUrl linkTarget(const QString& text) {
    if (text.startsWith(QLatin1String("http")) || text.startsWith(QLatin1String("file:")))
        return QUrl(text);
    return QUrl(QStringLiteral("mailto:") + text);
}

LinkOpener desktopLinkOpener() {
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

LinkLabel::LinkLabel(const QString& text, LinkOpener open, QWidget* parent)
    : QLabel(text, parent), open_(std::move(open)) {
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(colours);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    open_(linkTarget(text()));
}

} // namespace orvane
