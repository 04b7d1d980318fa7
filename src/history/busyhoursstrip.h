#pragma once

#include "historystore.h"

#include <QWidget>

#include <array>

namespace orvane {

// The busiest hours of the week: a row a day, Monday first, a cell an hour in local
// time, each shaded by the mean players then; an hour never answered stays blank.
class BusyHoursStrip : public QWidget {
    Q_OBJECT
public:
    explicit BusyHoursStrip(QWidget* parent = nullptr);

    void setHours(const std::array<double, HOURS_PER_WEEK>& hours);
    // The cell under a point, Monday 0:00 first, or -1.
    int hourAt(QPoint point) const;
    QString hourText(int hour) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect cellArea() const;
    int rowHeight() const;
    QFont smallFont() const;

    std::array<double, HOURS_PER_WEEK> hours_{};
    double busiest_ = 0;
};

} // namespace orvane
