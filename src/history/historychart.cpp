/*
 * Draws a server's history as three lines over time: mean players, the slot maximum dashed, and
 * ping. Players are read against the left axis and ping against the right, each axis topped by
 * niceTop. When points span an hour or more, a band from minimum to maximum players surrounds the
 * players line. setSeries stores a series and computes both tops, and setNote replaces the plot
 * with a message. xOf and pointAt convert between time and pixels over plotArea. The mouse
 * handlers keep hoverX_ so that paintEvent can draw a guide line and a hover box from hoverText.
 */
#include "historychart.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

const QColor PLAYERS_COLOR(31, 100, 180);
const QColor BAND_COLOR(31, 100, 180, 50);
const QColor SLOTS_COLOR(120, 120, 120);
const QColor PING_COLOR(220, 120, 20);
const QColor GRID_COLOR(0, 0, 0, 28);

// The top of an axis of four steps, each 1, 2, 5, 10, 20, 50 ..., at or above `value`.
int niceTop(int value) {
    // The tops tried are 4, 8, 20, then 40, 80, 200 and so on; a value of 37 gives 40, with a grid
    // step of 10.
    int step = 1;
    for (;;) {
        for (const int factor : {1, 2, 5})
            if (4 * step * factor >= value)
                return 4 * step * factor;
        step *= 10;
    }
}

QDateTime localTime(std::int64_t time) {
    // fromSecsSinceEpoch gives local time, which the marks and labels follow.
    return QDateTime::fromSecsSinceEpoch(time);
}

// Marks along the time axis: every 3 hours over a day, every midnight over longer spans.
std::vector<std::int64_t> timeMarks(const HistorySeries& series) {
    std::vector<std::int64_t> marks;
    QDateTime mark = localTime(series.from);
    // Rounded down to the hour, and over longer spans down to midnight, so marks fall on whole
    // hours or days.
    mark.setTime(QTime(mark.time().hour(), 0));
    const bool hours = series.to - series.from <= SECONDS_PER_DAY;
    if (!hours)
        mark.setTime(QTime(0, 0));
    while (mark.toSecsSinceEpoch() <= series.to) {
        const std::int64_t time = mark.toSecsSinceEpoch();
        // Marks before from are dropped: from 10:20 the first candidate, 10:00, is skipped, 11:00
        // is no multiple of 3, and 12:00 is the first kept.
        if (time >= series.from && (!hours || mark.time().hour() % 3 == 0))
            marks.push_back(time);
        // addDays keeps local midnight across daylight-saving changes, where a fixed number of
        // seconds would drift.
        mark = hours ? mark.addSecs(SECONDS_PER_HOUR) : mark.addDays(1);
    }
    return marks;
}

} // namespace

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setMinimumHeight(120);
}

void HistoryChart::setSeries(HistorySeries series) {
    series_ = std::move(series);
    // Both start at 1, so an empty or all-zero series still gets a positive top and the y mappings
    // never divide by zero.
    int players = 1;
    int ping = 1;
    for (const HistoryPoint& point : series_.points) {
        players = std::max({players, point.maxSlots, point.maxPlayers});
        // Only answered points count toward the ping axis.
        if (point.answered > 0)
            ping = std::max(ping, point.ping);
    }
    playersTop_ = niceTop(players);
    pingTop_ = niceTop(ping);
    update();
}

void HistoryChart::setNote(const QString& note) {
    note_ = note;
    update();
}

QRect HistoryChart::plotArea() const {
    const int text = fontMetrics().height();
    // The margins fit three-digit player labels on the left and four-digit ping labels on the
    // right, with a text line above for the legend and one below for times.
    return QRect(QPoint(fontMetrics().horizontalAdvance(QStringLiteral("000")) + 8, text + 6),
                 QPoint(width() - fontMetrics().horizontalAdvance(QStringLiteral("0000")) - 10,
                        height() - text - 6));
}

double HistoryChart::xOf(std::int64_t time) const {
    const QRect plot = plotArea();
    // At least one second, so a series whose from equals its to does not divide by zero.
    const double span = double(std::max<std::int64_t>(series_.to - series_.from, 1));
    return plot.left() + double(time - series_.from) / span * plot.width();
}

const HistoryPoint* HistoryChart::pointAt(int x) const {
    const QRect plot = plotArea();
    if (series_.points.empty() || x < plot.left() || x > plot.right())
        return nullptr;
    const double span = double(std::max<std::int64_t>(series_.to - series_.from, 1));
    const auto timeAt = [&](double px) {
        return std::int64_t(series_.from + (px - plot.left()) * span / plot.width());
    };
    const auto time = timeAt(x);
    // The point whose span holds the time, else the nearest within a few pixels: a
    // minute is narrower than a pixel over a day.
    auto after = std::upper_bound(series_.points.begin(), series_.points.end(), time,
                                  [](std::int64_t t, const HistoryPoint& p) { return t < p.time; });
    // upper_bound needs the points in time order; the point before covers the time from its own
    // start up to one step later.
    if (after != series_.points.begin() && time < std::prev(after)->time + series_.step)
        return &*std::prev(after);
    // reach is the number of seconds four pixels span: the tolerance for a time that falls outside
    // every point's span.
    const std::int64_t reach = timeAt(plot.left() + 4) - series_.from;
    const HistoryPoint* nearest = nullptr;
    std::int64_t distance = reach + 1;
    // The next point is taken when its start is within reach; the previous one replaces it when
    // the end of its span is closer still.
    if (after != series_.points.end() && after->time - time < distance) {
        nearest = &*after;
        distance = after->time - time;
    }
    if (after != series_.points.begin() &&
        time - (std::prev(after)->time + series_.step) < distance)
        nearest = &*std::prev(after);
    return nearest;
}

QString HistoryChart::mapAt(std::int64_t time) const {
    QString map;
    for (const auto& [since, name] : series_.maps)
        if (since <= time + series_.step)
            map = QString::fromStdString(name);
    return map;
}

QString HistoryChart::hoverText(int x) const {
    const HistoryPoint* point = pointAt(x);
    if (!point)
        return {};
    const QDateTime at = localTime(point->time);
    // Points of an hour or more cover a span, so they show a range and an answer rate; finer
    // points show single values and the map.
    const bool hourly = series_.step >= SECONDS_PER_HOUR;
    QString when = hourly ? at.toString(QStringLiteral("ddd d MMM HH:00")) + QStringLiteral("–") +
                                at.addSecs(SECONDS_PER_HOUR).toString(QStringLiteral("HH:00"))
                          : at.toString(QStringLiteral("ddd d MMM HH:mm"));
    if (point->answered == 0)
        return when + QStringLiteral(": no answer");
    if (!hourly) {
        QString text = QStringLiteral("%1: %2 of %3 players, ping %4 ms")
                           .arg(when)
                           .arg(point->maxPlayers)
                           .arg(point->maxSlots)
                           .arg(point->ping);
        if (const QString map = mapAt(point->time); !map.isEmpty())
            text += QStringLiteral(", ") + map;
        return text;
    }
    return QStringLiteral("%1: %2 players (%3 to %4) of %5, ping %6 ms, answered %7%")
        .arg(when)
        .arg(point->meanPlayers, 0, 'f', 1)
        .arg(point->minPlayers)
        .arg(point->maxPlayers)
        .arg(point->maxSlots)
        .arg(point->ping)
        .arg(point->asked > 0 ? point->answered * 100 / point->asked : 0);
}

void HistoryChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRect plot = plotArea();
    const QFontMetrics metrics = fontMetrics();
    painter.setPen(palette().color(QPalette::Text));

    // The legend.
    int x = plot.left();
    for (const auto& [color, name, dashed] :
         {std::tuple{PLAYERS_COLOR, QStringLiteral("players"), false},
          std::tuple{SLOTS_COLOR, QStringLiteral("maximum"), true},
          std::tuple{PING_COLOR, QStringLiteral("ping (ms)"), false}}) {
        painter.setPen(QPen(color, 2, dashed ? Qt::DashLine : Qt::SolidLine));
        const int y = metrics.height() / 2 + 2;
        painter.drawLine(x, y, x + 14, y);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(x + 18, metrics.ascent() + 2, name);
        // The next entry starts after the swatch, the text and a 14-pixel gap.
        x += 18 + metrics.horizontalAdvance(name) + 14;
    }

    // The grid: four steps up both axes, the time marks along the bottom.
    painter.setPen(GRID_COLOR);
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    for (int step = 0; step <= 4; ++step) {
        const int y = plot.bottom() - plot.height() * step / 4;
        painter.setPen(GRID_COLOR);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(PLAYERS_COLOR);
        // Labels sit at quarters of the top: a top of 40 gives 0, 10, 20, 30 and 40, and a top of
        // 4 gives steps of 1.
        const QString players = QString::number(playersTop_ * step / 4.0, 'g', 3);
        painter.drawText(QRect(0, y - metrics.height() / 2, plot.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, players);
        painter.setPen(PING_COLOR);
        painter.drawText(
            QRect(plot.right() + 4, y - metrics.height() / 2, width(), metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, QString::number(pingTop_ * step / 4.0, 'g', 4));
    }
    const std::vector<std::int64_t> marks = timeMarks(series_);
    const bool hours = series_.to - series_.from <= SECONDS_PER_DAY;
    int lastLabelEnd = -1000;
    for (const std::int64_t mark : marks) {
        const int mx = int(std::lround(xOf(mark)));
        painter.setPen(GRID_COLOR);
        painter.drawLine(mx, plot.top(), mx, plot.bottom());
        const QString label =
            localTime(mark).toString(hours ? QStringLiteral("HH:mm") : QStringLiteral("ddd d"));
        const int labelWidth = metrics.horizontalAdvance(label);
        // A label that would come within 8 pixels of the previous one, or run past the right edge,
        // is left out, but its grid line is still drawn.
        if (mx - labelWidth / 2 < lastLabelEnd + 8 || mx + labelWidth / 2 > width())
            continue;
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(mx - labelWidth / 2, height() - 4, label);
        lastLabelEnd = mx + labelWidth / 2;
    }

    // A note overrides even a series that has points.
    if (series_.points.empty() || !note_.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap,
                         note_.isEmpty() ? QStringLiteral("No history of this server yet.")
                                         : note_);
        return;
    }

    // A line is broken where the server did not answer or was not asked.
    const auto yPlayers = [&](double players) {
        return plot.bottom() - players / playersTop_ * plot.height();
    };
    const auto yPing = [&](double ping) {
        // Ping is clamped to the axis top so that its line stays within the plot.
        return plot.bottom() - std::min(ping, double(pingTop_)) / pingTop_ * plot.height();
    };
    QPainterPath players, maximum, ping, band;
    std::vector<QPointF> bandTop, bandBottom;
    // A band needs at least two points; its polygon runs along the maxima, then back along the
    // minima.
    const auto closeBand = [&] {
        if (bandTop.size() > 1) {
            QPolygonF polygon(bandTop.begin(), bandTop.end());
            for (auto at = bandBottom.rbegin(); at != bandBottom.rend(); ++at)
                polygon << *at;
            band.addPolygon(polygon);
        }
        bandTop.clear();
        bandBottom.clear();
    };
    const bool hourly = series_.step >= SECONDS_PER_HOUR;
    double maximumX = 0;
    double maximumY = 0;
    const HistoryPoint* previous = nullptr;
    for (const HistoryPoint& point : series_.points) {
        // An unanswered point ends the current run of every line and of the band.
        if (point.answered == 0) {
            previous = nullptr;
            closeBand();
            continue;
        }
        // Each point is drawn at the middle of its step, so an hourly point at 10:00 sits at
        // 10:30.
        const double px = xOf(point.time + series_.step / 2);
        // A point joins the one before only when that point was answered and started no more than
        // one step earlier.
        const bool joined = previous && point.time - previous->time <= series_.step;
        const auto to = [&](QPainterPath& path, double y) {
            if (joined)
                path.lineTo(px, y);
            else
                path.moveTo(px, y);
        };
        if (!joined)
            closeBand();
        to(players, yPlayers(point.meanPlayers));
        // The maximum seldom changes: a vertex only where it does, as a dashed line of
        // many short pieces is slow to draw.
        const double slotsY = yPlayers(point.maxSlots);
        // Between vertices the dashed maximum stays flat: before it moves to a new level, it is
        // drawn to the last x at the old level, which gives a step shape.
        if (!joined || slotsY != maximumY) {
            if (joined)
                maximum.lineTo(maximumX, maximumY);
            to(maximum, slotsY);
        }
        maximumX = px;
        maximumY = slotsY;
        to(ping, yPing(point.ping));
        if (hourly) {
            bandTop.emplace_back(px, yPlayers(point.maxPlayers));
            bandBottom.emplace_back(px, yPlayers(point.minPlayers));
        }
        // A lone point still shows.
        if (!joined) {
            // A one-pixel stub and a move back, so a lone point leaves a mark and a joined next
            // point continues from px.
            players.lineTo(px + 1, yPlayers(point.meanPlayers));
            players.moveTo(px, yPlayers(point.meanPlayers));
        }
        previous = &point;
        // Where a run ends, the maximum is carried on to the last point's x, since its vertices
        // are placed only where it changes; the back() test comes first so the next element is
        // never read past the end.
        if (&point == &series_.points.back() || !(&point)[1].answered ||
            (&point)[1].time - point.time > series_.step)
            maximum.lineTo(maximumX, maximumY);
    }
    closeBand();
    // The band is a wide shade: drawn without smoothing, which costs most over a month.
    painter.setClipRect(plot);
    painter.fillPath(band, BAND_COLOR);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(maximum, QPen(SLOTS_COLOR, 1.5, Qt::DashLine));
    painter.strokePath(ping, QPen(PING_COLOR, 1.2));
    painter.strokePath(players, QPen(PLAYERS_COLOR, 2));
    // The clip and smoothing are reset so the hover line and box below may reach outside the plot
    // and stay sharp.
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // After the mouse leaves, hoverX_ is -1, which pointAt turns into no point and so an empty
    // text.
    if (const QString text = hoverText(hoverX_); !text.isEmpty()) {
        painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter.drawLine(hoverX_, plot.top(), hoverX_, plot.bottom());
        // Wrapped to the plot's width, beside the line where it fits.
        const QRect box =
            metrics.boundingRect(QRect(0, 0, plot.width() - 8, height()), Qt::TextWordWrap, text)
                .adjusted(-4, -2, 4, 2);
        // The box goes 8 pixels right of the line and is pulled left to stay in the plot; the max
        // keeps clamp's bounds in order when the box is wider than the plot.
        const int left =
            std::clamp(hoverX_ + 8, plot.left(), std::max(plot.left(), plot.right() - box.width()));
        // Above the lines where the players are few, below them where they are many.
        const HistoryPoint* point = pointAt(hoverX_);
        // A non-empty hover text means pointAt found a point at this x, so point is set here.
        const bool low = point->answered == 0 || point->meanPlayers * 2 < playersTop_;
        const int top = low ? plot.top() + 2 : plot.bottom() - box.height() - 2;
        const QRect placed(left, top, box.width(), box.height());
        painter.fillRect(placed, palette().color(QPalette::ToolTipBase));
        painter.setPen(palette().color(QPalette::ToolTipText));
        painter.drawRect(placed.adjusted(0, 0, -1, -1));
        painter.drawText(placed.adjusted(4, 2, -4, -2), Qt::TextWordWrap, text);
    }
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking is on, so moves arrive without a button held, and each one repaints the
    // hover.
    hoverX_ = int(event->position().x());
    update();
}

void HistoryChart::leaveEvent(QEvent*) {
    hoverX_ = -1;
    update();
}

} // namespace orvane
