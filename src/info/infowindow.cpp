#include "infowindow.h"

#include "core/programinfo.h"
#include "listview/columnset.h"

#include <QCloseEvent>
#include <QHeaderView>

namespace orvane {

InfoWindow::InfoWindow(QAbstractItemModel& servers, QWidget* parent)
    : QWidget(parent, Qt::Tool), servers_(new ListView(&servers, this)),
      players_(new ListView(this)), rules_(new ListView(this)),
      up_(new QPushButton(QStringLiteral("Up"), this)),
      down_(new QPushButton(QStringLiteral("Down"), this)),
      rulesToggle_(new QPushButton(QStringLiteral("Server rules ->"), this)),
      update_(new QPushButton(QStringLiteral("Update"), this)) {
    setWindowTitle(QString::fromLatin1(PROGRAM_SHORT_NAME));
    servers_->horizontalHeader()->hide();
    servers_->setShowsPictures(false);
    servers_->setSelectionMode(QAbstractItemView::SingleSelection);
    servers_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    players_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rules_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rules_->hide();
    update_->hide();
    createColumns(*players_, {{"Players", 150}, {"Kills", 40}, {"Time", 60}});
    createColumns(*rules_, {{"Server rule ", 95}, {"Value", 65}});
    // The labels only: the other columns belong to the main list.
    for (int column = 1; column < servers.columnCount(); ++column)
        servers_->setColumnHidden(column, true);
    servers_->setColumnWidth(0, 120);
    resize(460, 300);
}

// The pane closed: the server list and the step buttons on the left, players on the right.
void InfoWindow::layoutInfoWindow() {
    const int w = width();
    const int h = height();
    up_->setGeometry(3, 3, 70, 19);
    down_->setGeometry(77, 3, 70, 19);
    rulesToggle_->setGeometry(3, h - 24, 144, 19);
    servers_->setGeometry(3, 25, 144, h - 53);
    players_->setGeometry(153, 8, w - 156, h - 11);
}

void InfoWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutInfoWindow();
}

void InfoWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
    if (closed)
        closed();
}

} // namespace orvane
