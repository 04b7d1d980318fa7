/*
 * Builds the server info window's controls, turns their keys, clicks and right clicks into the
 * window's signals, and places the controls by hand for the window's size instead of through a
 * layout. The server list shows only the label column of the main list's model, through a
 * LabelColumnModel. Opening the rules pane widens the window by the pane's width, and
 * layoutInfoWindow then splits the width between the left part and the pane. The close box only
 * hides the window and calls `closed`, so the same window comes back when shown again.
 */
#include "infowindow.h"
#include "labelcolumnmodel.h"

#include "core/programinfo.h"
#include "listview/columnset.h"

#include <QCloseEvent>
#include <QHeaderView>

#include <algorithm>

namespace orvane {

namespace {

// The toggle's text tells which way its next click goes.
const QString OPEN_RULES = QStringLiteral("Server rules ->");
const QString HIDE_RULES = QStringLiteral("Hide <-");

} // namespace

InfoWindow::InfoWindow(QAbstractItemModel& servers, QWidget* parent)
    : QWidget(parent, Qt::Tool), servers_(new ListView(new LabelColumnModel(servers, this), this)),
      players_(new ListView(this)), rules_(new ListView(this)),
      up_(new QPushButton(QStringLiteral("Up"), this)),
      down_(new QPushButton(QStringLiteral("Down"), this)),
      rulesToggle_(new QPushButton(OPEN_RULES, this)),
      update_(new QPushButton(QStringLiteral("Update"), this)) {
    setWindowTitle(QString::fromLatin1(PROGRAM_SHORT_NAME));
    servers_->horizontalHeader()->hide();
    servers_->setShowsPictures(false);
    servers_->setSelectionMode(QAbstractItemView::SingleSelection);
    servers_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    players_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rules_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The rules list and Update start hidden to match rulesShown_ being false; layoutInfoWindow
    // shows them with the pane.
    rules_->hide();
    update_->hide();
    createColumns(*players_, {{"Players", 150}, {"Kills", 40}, {"Time", 60}});
    // 60 pixels held a time in the small dialog font of old; with today's desktop fonts
    // the column widens as far as a whole time needs.
    const int timeWidth =
        players_->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 12;
    // For example, a time 50 pixels wide gets a 62-pixel column, while one 40 pixels wide keeps
    // 60.
    players_->setColumnWidthAt(2, std::max(60, timeWidth));
    createColumns(*rules_, {{"Server rule ", 95}, {"Value", 65}});
    servers_->setColumnWidth(0, 120);

    // One handler serves all three lists: the captured list tells them apart, so F5 refreshes from
    // any list but Enter connects only from the server list.
    for (ListView* list : {servers_, players_, rules_})
        connect(list, &ListView::keyPressed, this, [this, list](int key) {
            if (key == Qt::Key_F5)
                emit refreshRequested();
            else if (list == servers_ && (key == Qt::Key_Return || key == Qt::Key_Enter))
                emit connectRequested();
        });
    connect(servers_, &ListView::clicked, this, &InfoWindow::serverClicked);
    connect(servers_, &ListView::rowDoubleClicked, this, &InfoWindow::connectRequested);
    connect(servers_, &ListView::rightClicked, this, &InfoWindow::serverMenuRequested);
    connect(players_, &ListView::rightClicked, this, &InfoWindow::tableMenuRequested);
    connect(rules_, &ListView::rightClicked, this, &InfoWindow::tableMenuRequested);
    connect(up_, &QPushButton::clicked, this, [this] { emit stepRequested(true); });
    connect(down_, &QPushButton::clicked, this, [this] { emit stepRequested(false); });
    connect(rulesToggle_, &QPushButton::clicked, this, &InfoWindow::toggleRulesPane);
    connect(update_, &QPushButton::clicked, this, &InfoWindow::updateClicked);
    resize(460, 300);
}

// The state changes before the resize, so the layout the resize brings already places the
// controls for it.
void InfoWindow::toggleRulesPane() {
    rulesShown_ = !rulesShown_;
    rulesToggle_->setText(rulesShown_ ? HIDE_RULES : OPEN_RULES);
    // For example, a 460-wide window with a 200-wide pane opens to 660 and closes back to 460; the
    // explicit layout places the controls even where the resize brings no resize event at once.
    resize(rulesShown_ ? width() + rulesPaneWidth_ : width() - rulesPaneWidth_, height());
    layoutInfoWindow();
    emit rulesPaneToggled(rulesShown_);
}

void InfoWindow::layoutInfoWindow() {
    const int w = width();
    const int h = height();
    // Only the part the pane's state leaves free takes a width change: with the pane closed a
    // resize moves the left part's width, with it open the pane's.
    if (rulesShown_)
        rulesPaneWidth_ = w - leftPaneWidth_;
    else
        leftPaneWidth_ = w;
    // A window made smaller than its controls gives them no room rather than a size below
    // zero.
    const auto place = [](QWidget* control, int x, int y, int width, int height) {
        control->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    };
    place(up_, 3, 3, 70, 19);
    place(down_, 77, 3, 70, 19);
    // With the pane open the toggle narrows to 70 pixels, leaving room for Update at x 77.
    place(rulesToggle_, 3, h - 24, rulesShown_ ? 70 : 144, 19);
    place(servers_, 3, 25, 144, h - 53);
    // The players list ends 3 pixels short of the left part: 153 + (leftPaneWidth_ - 156) =
    // leftPaneWidth_ - 3.
    place(players_, 153, 8, leftPaneWidth_ - 156, h - 11);
    if (rulesShown_) {
        place(update_, 77, h - 24, 70, 19);
        place(rules_, leftPaneWidth_ + 3, 8, w - leftPaneWidth_ - 6, h - 11);
    }
    update_->setVisible(rulesShown_);
    rules_->setVisible(rulesShown_);
}

void InfoWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutInfoWindow();
}

void InfoWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window from closing; it is hidden instead, and `closed` is
    // called only when it has been set.
    event->ignore();
    hide();
    if (closed)
        closed();
}

} // namespace orvane
