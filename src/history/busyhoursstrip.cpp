/*
 * Paints a week-by-hour grid: seven rows of HOURS_PER_DAY cells. Each cell is shaded from the
 * palette's base colour toward a fixed blue, in proportion to its mean players against the busiest
 * hour. A negative value marks an hour with no answer, and that cell is painted in the window
 * colour. Day names sit in a column as wide as the widest localized short name, and hour labels
 * every third hour run along the bottom. cellArea drives both painting and hit-testing, so the
 * tooltip from hourAt and hourText names the cell under the cursor.
 */
#include "busyhoursstrip.h"

#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace orvane {

namespace {

constexpr int DAYS = 7;

QString dayName(int day) {
    // QLocale numbers the days 1 to 7 from Monday, so the strip's day 0 maps to 1.
    return QLocale().dayName(day + 1, QLocale::ShortFormat); // 1 is Monday
}

} // namespace

BusyHoursStrip::BusyHoursStrip(QWidget* parent) : QWidget(parent) {
    // Every hour starts unanswered, so a strip shown before setHours paints only blank cells.
    hours_.fill(-1);
}

QSize BusyHoursStrip::sizeHint() const {
    // Seven rows, plus a line of the normal font for the hour labels and 3 pixels below them.
    return {440, DAYS * rowHeight() + fontMetrics().height() + 3};
}

// A row a line of the day names' small font.
int BusyHoursStrip::rowHeight() const {
    return QFontMetrics(smallFont()).height();
}

QFont BusyHoursStrip::smallFont() const {
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    return small;
}

void BusyHoursStrip::setHours(const std::array<double, HOURS_PER_WEEK>& hours) {
    hours_ = hours;
    // The shading is relative to this maximum: with a busiest hour of 12, an hour of 3 gets a
    // quarter of the blue. When every hour is negative, busiest_ is negative and the share falls
    // back to 0.
    busiest_ = *std::max_element(hours_.begin(), hours_.end());
    update();
}

QRect BusyHoursStrip::cellArea() const {
    int names = 0;
    const QFontMetrics metrics(smallFont());
    for (int day = 0; day < DAYS; ++day)
        names = std::max(names, metrics.horizontalAdvance(dayName(day)));
    // The cells start 6 pixels past the widest day name, and the bottom leaves a label line plus 3
    // pixels.
    return QRect(QPoint(names + 6, 0), QPoint(width() - 1, height() - metrics.height() - 3));
}

int BusyHoursStrip::hourAt(QPoint point) const {
    const QRect cells = cellArea();
    if (!cells.contains(point))
        return -1;
    // The width is split into HOURS_PER_DAY equal parts and the offset is floored into one of
    // them, as paintEvent's cell edges are.
    const int hour = (point.x() - cells.left()) * HOURS_PER_DAY / cells.width();
    const int day = (point.y() - cells.top()) * DAYS / cells.height();
    return day * HOURS_PER_DAY + hour;
}

QString BusyHoursStrip::hourText(int hour) const {
    // An out-of-range hour, hourAt's -1 included, gives an empty text, and event() then hides the
    // tooltip.
    if (hour < 0 || hour >= HOURS_PER_WEEK)
        return {};
    const QString when = QStringLiteral("%1 %2:00–%3:00")
                             .arg(dayName(hour / HOURS_PER_DAY))
                             .arg(hour % HOURS_PER_DAY, 2, 10, QLatin1Char('0'))
                             .arg((hour + 1) % HOURS_PER_DAY, 2, 10, QLatin1Char('0'));
    const double players = hours_[std::size_t(hour)];
    return players < 0 ? when + QStringLiteral(": no answer yet")
                       : when + QStringLiteral(": %1 players on average").arg(players, 0, 'f', 1);
}

void BusyHoursStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(smallFont());
    const QRect cells = cellArea();
    const QColor busy(31, 100, 180);
    const QColor base = palette().color(QPalette::Base);
    for (int day = 0; day < DAYS; ++day) {
        // The row edges come from integer division of the whole height, so rounding is spread over
        // the rows instead of piling into the last.
        const int top = cells.top() + cells.height() * day / DAYS;
        const int bottom = cells.top() + cells.height() * (day + 1) / DAYS;
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(0, top, cells.left() - 4, bottom - top),
                         Qt::AlignRight | Qt::AlignVCenter, dayName(day));
        for (int hour = 0; hour < HOURS_PER_DAY; ++hour) {
            const int left = cells.left() + cells.width() * hour / HOURS_PER_DAY;
            const int right = cells.left() + cells.width() * (hour + 1) / HOURS_PER_DAY;
            // One pixel is left off the right and bottom as the gap between cells.
            const QRect cell(left, top, right - left - 1, bottom - top - 1);
            const double players = hours_[std::size_t(day * HOURS_PER_DAY + hour)];
            if (players < 0) {
                painter.fillRect(cell, palette().color(QPalette::Window));
                continue;
            }
            // A busiest value of 0 or below gives no blue at all and avoids dividing by zero.
            const double share = busiest_ > 0 ? players / busiest_ : 0;
            // Each channel is blended linearly: a share of 0 is the base colour and a share of 1
            // is the full blue.
            const auto mix = [share](int from, int to) { return int(from + (to - from) * share); };
            painter.fillRect(cell,
                             QColor(mix(base.red(), busy.red()), mix(base.green(), busy.green()),
                                    mix(base.blue(), busy.blue())));
        }
    }
    painter.setPen(palette().color(QPalette::Text));
    for (int hour = 0; hour < HOURS_PER_DAY; hour += 3) {
        const int x = cells.left() + cells.width() * hour / HOURS_PER_DAY;
        // The labels are left-aligned at their hour's edge, on a baseline 2 pixels above the
        // bottom.
        painter.drawText(x, height() - 2, QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')));
    }
}

bool BusyHoursStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = hourText(hourAt(help->pos()));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // The event is taken in both cases, so the base class shows no tooltip of its own.
        return true;
    }
    return QWidget::event(event);
}

} // namespace orvane
