// The main list's arrangement: sorting by a header, the filter bar and its check items,
// the commands that depend on them, the title's count, and which rows a refresh asks.
#include "actions.h"
#include "mainwindow.h"
#include "program.h"

#include "arrange/arrangedmodel.h"
#include "arrange/filterbar.h"
#include "arrange/rowstoask.h"
#include "core/programinfo.h"
#include "listview/displaytext.h"
#include "listview/listview.h"
#include "refresh/refreshcontroller.h"
#include "servers/serverlist.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>

namespace orvane {

namespace {

// The filter text is kept in the options file as one line of at most this many bytes.
constexpr std::size_t FILTER_TEXT_MAX = 255;

const QString SORTED_MOVE_TIP =
    QStringLiteral("The list is sorted: rows move in the list's own order. Click the sorted "
                   "column's header until its arrow goes.");
const QString FILTERED_MOVE_TIP =
    QStringLiteral("The filter hides rows: rows move while every row is shown.");

} // namespace

QString mainTitle(bool active, int in, int out, int shown, int total) {
    QString title = refreshTitle(active, in, out);
    if (shown < total)
        title += QStringLiteral(" - %1 of %2 servers").arg(shown).arg(total);
    return title;
}

void Program::connectArrangement() {
    ProgramActions& a = *actions_;
    filterBar_ = new FilterBar({a.hideEmpty, a.hideFull, a.hideNotAnswering, a.hidePassworded},
                               &mainWindow_->client());
    filterBar_->hide();
    // Busy rows stay put while a label is edited: the row under the field keeps its place.
    arranged_->mayRearrange = [this] { return !state.labelEditActive; };
    connect(arranged_, &ArrangedServerModel::shownRowsChanged, this, [this] {
        updateMainTitle();
        updateMoveCommands();
    });

    QHeaderView& header = *mainList().horizontalHeader();
    header.setSectionsClickable(true);
    header.setSortIndicatorShown(true);
    header.setSortIndicator(-1, Qt::AscendingOrder);
    connect(&header, &QHeaderView::sectionClicked, this, &Program::sortByHeader);

    connect(a.showFilter, &QAction::triggered, this, [this] {
        if (!mainWindow_->isActiveWindow())
            showAndRaise(*mainWindow_);
        filterBar_->open();
        layoutMainWindow();
    });
    connect(filterBar_, &FilterBar::textChanged, this, [this](const QString& text) {
        settings.filterText = typedText(text, FILTER_TEXT_MAX);
        applyFilter();
    });
    connect(filterBar_, &FilterBar::closed, this, [this] {
        layoutMainWindow();
        mainList().setFocus();
    });
    bindOption(a.hideEmpty, settings.hideEmpty, [this] { applyFilter(); });
    bindOption(a.hideFull, settings.hideFull, [this] { applyFilter(); });
    bindOption(a.hideNotAnswering, settings.hideNotAnswering, [this] { applyFilter(); });
    bindOption(a.hidePassworded, settings.hidePassworded, [this] { applyFilter(); });
}

void Program::sortByHeader(int logical) {
    ListSort sort{logical, 0};
    if (arranged_->sortColumn() == logical)
        sort =
            arranged_->sortOrder() == Qt::AscendingOrder ? ListSort{logical, 1} : ListSort{-1, -1};
    settings.listSort = sort;
    applyArrangement();
}

void Program::applyArrangement() {
    const auto [column, descending] = settings.listSort;
    const Qt::SortOrder order = descending == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    arranged_->sortBy(column, order);
    mainList().horizontalHeader()->setSortIndicator(arranged_->sortColumn(), order);
    filterBar_->setTextQuietly(displayText(settings.filterText));
    applyFilter();
    // A filter kept from the last run shows its bar, so the hidden rows are explained.
    if (arranged_->filter().active() && filterBar_->isHidden()) {
        filterBar_->show();
        layoutMainWindow();
    }
}

void Program::applyFilter() {
    RowFilter filter;
    filter.text = displayText(settings.filterText);
    filter.hideEmpty = settings.hideEmpty != 0;
    filter.hideFull = settings.hideFull != 0;
    filter.hideNotAnswering = settings.hideNotAnswering != 0;
    filter.hidePassworded = settings.hidePassworded != 0;
    arranged_->setFilter(filter);
    updateMoveCommands();
    updateMainTitle();
}

void Program::updateMoveCommands() {
    const bool sorted = arranged_->sorted();
    const bool hiding = arranged_->hiddenRows() > 0;
    const QString tip = sorted ? SORTED_MOVE_TIP : (hiding ? FILTERED_MOVE_TIP : QString());
    for (QAction* move : {actions_->moveUp, actions_->moveDown}) {
        move->setEnabled(!sorted && !hiding);
        move->setStatusTip(tip);
        move->setToolTip(tip);
    }
}

void Program::updateMainTitle() {
    mainWindow_->setWindowTitle(mainTitle(trafficActive_, trafficIn_, trafficOut_,
                                          arranged_->rowCount(), arranged_->totalRows()));
}

// The bar takes the top of the list's place.
void Program::placeFilterBar() {
    if (!filterBar_ || filterBar_->isHidden())
        return;
    QRect list = mainList().geometry();
    const int height = std::min(filterBar_->sizeHint().height(), list.height());
    filterBar_->setGeometry(list.x(), list.y(), list.width(), height);
    list.setTop(list.top() + height);
    mainList().setGeometry(list);
}

// The rows scrolled out of view are left as they are, as in an unsorted list; the rows
// the filter hides are asked, so that a hidden server shows again once it fits.
VisibleRows Program::rowsToAsk() {
    return orvane::rowsToAsk(mainList(), *arranged_);
}

} // namespace orvane
