#include "finderwindow.h"

#include "listview/columnset.h"

#include <QCloseEvent>

namespace orvane {

FinderWindow::FinderWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool), found_(new ListView(this)), masks_(new ListView(this)),
      hidden_(new ListView(this)), add_(new QPushButton(QStringLiteral("Add"), this)),
      history_(new QPushButton(QStringLiteral("History"), this)) {
    setWindowTitle(QStringLiteral("Find players"));
    found_->setSelectionMode(QAbstractItemView::SingleSelection);
    found_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    hidden_->hide();
    history_->setEnabled(false);
    createColumns(*found_, {{"Player", 120}, {"Server", 110}, {"Map", 80}, {"Players/Max", 80}});
    createColumns(*masks_, {{"Players", 120}});
    createColumns(*hidden_, {{"Players", 120}});
    resize(560, 300);
}

void FinderWindow::layoutFinderWindow() {
    const int w = width();
    const int h = height();
    found_->setGeometry(152, 4, w - 156, h - 8);
    masks_->setGeometry(4, 4, 144, h - 31);
    add_->setGeometry(3, h - 23, 70, 19);
    history_->setGeometry(78, h - 23, 70, 19);
}

void FinderWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFinderWindow();
}

void FinderWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

} // namespace orvane
