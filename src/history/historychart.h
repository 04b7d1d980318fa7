#pragma once

#include "historystore.h"

#include <QWidget>

namespace orvane {

// A server's players over time, with its maximum, and its ping on an axis of its own on
// the right; time in local time along the bottom. Minutes or hours the server was not
// asked or did not answer are gaps. The mouse shows the value at its time.
class HistoryChart : public QWidget {
    Q_OBJECT
public:
    explicit HistoryChart(QWidget* parent = nullptr);

    void setSeries(HistorySeries series);
    const HistorySeries& series() const { return series_; }
    // A line in place of the chart when there is nothing to draw.
    void setNote(const QString& note);

    // What the hover shows at `x` (widget pixels); empty outside the points.
    QString hoverText(int x) const;

    QSize sizeHint() const override { return {440, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect plotArea() const;
    double xOf(std::int64_t time) const;
    // The point under `x`, or null.
    const HistoryPoint* pointAt(int x) const;
    QString mapAt(std::int64_t time) const;

    HistorySeries series_;
    QString note_;
    int playersTop_ = 1;
    int pingTop_ = 1;
    int hoverX_ = -1;
};

} // namespace orvane
