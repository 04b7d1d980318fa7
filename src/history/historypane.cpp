/*
 * Lays out the history pane: the span choice on top, the chart taking the spare height, and the
 * busiest-hours strip below at a fixed height. Each range item carries its HistoryRange as int
 * data, which range() and setRange() convert back and forth. A change of item, whether by the user
 * or by setRange, is passed on as rangeChanged.
 */
#include "historypane.h"
#include "busyhoursstrip.h"
#include "historychart.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvane {

HistoryPane::HistoryPane(QWidget* parent)
    : QWidget(parent), range_(new QComboBox(this)), chart_(new HistoryChart(this)),
      busyHours_(new BusyHoursStrip(this)) {
    range_->addItem(QStringLiteral("Last 24 hours"), int(HistoryRange::Day));
    range_->addItem(QStringLiteral("Last 7 days"), int(HistoryRange::Week));
    range_->addItem(QStringLiteral("Last 30 days"), int(HistoryRange::Month));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Players and ping:"), this));
    top->addWidget(range_);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addLayout(top);
    layout->addWidget(chart_, 1);
    layout->addWidget(
        new QLabel(QStringLiteral("Busiest hours (mean players, local time):"), this));
    layout->addWidget(busyHours_);
    // The strip is fixed to its preferred height, so only the chart grows with the pane.
    busyHours_->setFixedHeight(busyHours_->sizeHint().height());
    connect(range_, &QComboBox::currentIndexChanged, this, &HistoryPane::rangeChanged);
}

HistoryRange HistoryPane::range() const {
    return HistoryRange(range_->currentData().toInt());
}

void HistoryPane::setRange(HistoryRange range) {
    range_->setCurrentIndex(range_->findData(int(range)));
}

void HistoryPane::showSeries(HistorySeries series) {
    // The week's hours are read before the series is moved into the chart.
    busyHours_->setHours(series.weekHours);
    chart_->setSeries(std::move(series));
}

void HistoryPane::setNote(const QString& note) {
    chart_->setNote(note);
}

} // namespace orvane
