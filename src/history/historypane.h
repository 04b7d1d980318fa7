#pragma once

#include "historystore.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace orvane {

class BusyHoursStrip;
class HistoryChart;

// The server info window's history pane: the span to draw, the chart and the busiest
// hours. It only shows what it is given and tells when the span changes.
class HistoryPane : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPane(QWidget* parent = nullptr);

    HistoryRange range() const;
    void setRange(HistoryRange range);
    void showSeries(HistorySeries series);
    // A line in place of the chart ("History is off", ...); empty to draw the series.
    void setNote(const QString& note);

    HistoryChart& chart() { return *chart_; }
    BusyHoursStrip& busyHours() { return *busyHours_; }
    QComboBox& rangeChoice() { return *range_; }

signals:
    void rangeChanged();

private:
    QComboBox* range_;
    HistoryChart* chart_;
    BusyHoursStrip* busyHours_;
};

} // namespace orvane
