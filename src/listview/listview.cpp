#include "listview.h"

#include "celltext.h"
#include "listbackground.h"
#include "serverlistmodel.h"

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QWindow>

#include <algorithm>
#include <climits>

namespace orvane {

// Hands the field's text to the list's owner whenever the edit closes; the list never
// stores the edited text by itself.
class LabelEditDelegate : public QStyledItemDelegate {
public:
    explicit LabelEditDelegate(ListView* view) : QStyledItemDelegate(view), view_(view) {}

    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    // While only pictures are repainted (the turning cube), the text beside them would be
    // laid out and drawn only to be clipped away: it is left out.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QWidget* widget = cell.widget ? cell.widget : view_;
        if (view_->pictureSpan_ > 0 && onlyPictureRepainted(painter, option.rect))
            cell.text.clear();
        else if (drawCellTextOnce(painter, cell, widget))
            return;
        widget->style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!view_->showsPictures_) {
            option->features &= ~QStyleOptionViewItem::HasDecoration;
            option->icon = QIcon();
        }
    }

public:
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        const auto* field = qobject_cast<QLineEdit*>(editor);
        const QString text = field ? field->text() : QString();
        const int row = view_->sourceRowAt(index.row());
        QStyledItemDelegate::destroyEditor(editor, index);
        if (view_->labelEditEnded)
            view_->labelEditEnded(row, text);
    }

private:
    bool onlyPictureRepainted(QPainter* painter, const QRect& cell) const {
        QPaintEngine* engine = painter->paintEngine();
        if (!engine || painter->deviceTransform().type() > QTransform::TxTranslate)
            return false;
        const QRect deviceCell = painter->deviceTransform().mapRect(cell);
        const QRect dirty = (engine->systemClip() & deviceCell).boundingRect();
        return !dirty.isEmpty() && dirty.right() < deviceCell.left() + view_->pictureSpan_;
    }

    ListView* view_;
};

ListView::ListView(QWidget* parent) : QTableView(parent), ownModel_(new ListModel(this)) {
    setModel(ownModel_);
    setUp();
}

ListView::ListView(QAbstractItemModel* model, QWidget* parent) : QTableView(parent) {
    setModel(model);
    setUp();
}

// The list's own model goes after the list, as its child, and tells of that while the
// list is already half gone.
ListView::~ListView() {
    for (const QMetaObject::Connection& connection : forgetOnChange_)
        disconnect(connection);
}

void ListView::setUp() {
    proxy_ = qobject_cast<QAbstractProxyModel*>(model());
    const auto forgetFirstSelected = [this] { firstSelected_ = -2; };
    // Any change to the rows' order, number or columns but an addition below the rows in
    // view is laid out, and repainted, in full.
    const auto rowsRearranged = [this] {
        firstSelected_ = -2;
        layOutInFull();
    };
    const auto columnsChanged = [this] { layOutInFull(); };
    forgetOnChange_ = {
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                forgetFirstSelected),
        connect(model(), &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int) {
                    firstSelected_ = -2;
                    noteRowsInserted(first);
                }),
        connect(model(), &QAbstractItemModel::rowsRemoved, this, rowsRearranged),
        connect(model(), &QAbstractItemModel::rowsMoved, this, rowsRearranged),
        connect(model(), &QAbstractItemModel::modelReset, this, rowsRearranged),
        connect(model(), &QAbstractItemModel::layoutChanged, this, rowsRearranged),
        connect(model(), &QAbstractItemModel::columnsInserted, this, columnsChanged),
        connect(model(), &QAbstractItemModel::columnsRemoved, this, columnsChanged),
        connect(model(), &QAbstractItemModel::columnsMoved, this, columnsChanged),
        connect(model(), &QAbstractItemModel::headerDataChanged, this, columnsChanged)};
    if (const auto* servers =
            qobject_cast<const ServerListModel*>(proxy_ ? proxy_->sourceModel() : model()))
        forgetOnChange_.push_back(
            connect(servers, &ServerListModel::picturesChanged, this, &ListView::repaintPictures));
    setItemDelegate(new LabelEditDelegate(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(SelectedClicked);
    setShowGrid(true);
    setWordWrap(false);
    setSortingEnabled(false);
    setHorizontalScrollMode(ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(0);
    // A new column taking its first width is no rearrangement by the user: reporting it
    // would capture the widths of a half-built set of columns.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!quietWidths_)
            emit columnsRearranged();
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &ListView::columnsRearranged);
    applyListBackground(*this);
}

int ListView::insertColumn(int position, const std::string& header, int width) {
    if (!ownModel_)
        return -1;
    int at = -1;
    setWidthsQuietly([&] {
        at = ownModel_->insertListColumn(position, header);
        setColumnWidth(at, width);
    });
    return at;
}

void ListView::setWidthsQuietly(const std::function<void()>& setWidths) {
    const bool outer = !quietWidths_;
    quietWidths_ = true;
    setWidths();
    if (outer)
        quietWidths_ = false;
}

int ListView::columnWidthAt(int position) const {
    if (position < 0 || position >= model()->columnCount())
        return 0;
    return columnWidth(position);
}

void ListView::setColumnWidthAt(int position, int width) {
    if (position >= 0 && position < model()->columnCount())
        setColumnWidth(position, width);
}

// The first row shown whole: scrolled to the end, the row at the top may be cut off, and
// counting countPerPage() rows from it would leave out the last row, which is in view.
int ListView::topIndex() const {
    const int row = rowAt(0);
    if (row < 0)
        return 0;
    if (rowViewportPosition(row) < 0 && row + 1 < model()->rowCount())
        return row + 1;
    return row;
}

int ListView::countPerPage() const {
    const int rowHeight = verticalHeader()->defaultSectionSize();
    return rowHeight > 0 ? viewport()->height() / rowHeight : 0;
}

// A window taller than the screen, or partly moved off it, shows only part of its rows;
// so does a list scrolled in part out of the widgets that hold it. Asked ten times a second
// while the cube turns: the walk up to the window and the window's own geometry cost a
// fraction of QWidget::visibleRegion and mapToGlobal.
QRect ListView::seenRect() const {
    const QWidget* port = viewport();
    const QWidget* top = port->window();
    const QWindow* window = top->windowHandle();
    if (!port->isVisible() || !window || !window->isExposed())
        return {};
    QRect seen = port->rect();
    QPoint inWindow;
    for (const QWidget* widget = port; widget != top; widget = widget->parentWidget()) {
        inWindow += widget->pos();
        seen &= widget->parentWidget()->rect().translated(-inWindow);
    }
    static const bool windowsPlaced =
        !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (seen.isEmpty() || !window->screen() || !windowsPlaced)
        return seen;
    const QPoint origin = top->geometry().topLeft() + inWindow;
    QRect onScreens;
    for (const QScreen* screen : window->screen()->virtualSiblings())
        onScreens |= screen->geometry().translated(-origin) & seen;
    return onScreens;
}

int ListView::sourceRowAt(int place) const {
    if (!proxy_)
        return place;
    const QModelIndex source = proxy_->mapToSource(proxy_->index(place, 0));
    return source.isValid() ? source.row() : -1;
}

int ListView::placeOfRow(int row) const {
    if (!proxy_)
        return row;
    const QModelIndex shown = proxy_->mapFromSource(proxy_->sourceModel()->index(row, 0));
    return shown.isValid() ? shown.row() : -1;
}

// From the selection's ranges, not its rows, and once a change: with every row of a long
// list selected, a walk over the selection for each redrawn row would make a refresh
// quadratic.
int ListView::firstSelectedRow() const {
    if (firstSelected_ == -2) {
        int first = -1;
        for (const QItemSelectionRange& range : selectionModel()->selection())
            if (range.isValid() && (first < 0 || range.top() < first))
                first = range.top();
        firstSelected_ = first;
    }
    return firstSelected_ < 0 ? -1 : sourceRowAt(firstSelected_);
}

std::vector<int> ListView::selectedRowNumbers() const {
    std::vector<bool> selected(std::size_t(model()->rowCount()), false);
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = std::max(range.top(), 0);
             row <= range.bottom() && row < int(selected.size()); ++row)
            selected[std::size_t(row)] = true;
    std::vector<int> rows;
    for (std::size_t place = 0; place < selected.size(); ++place)
        if (selected[place])
            rows.push_back(sourceRowAt(int(place)));
    if (proxy_)
        std::sort(rows.begin(), rows.end());
    return rows;
}

bool ListView::isRowSelected(int row) const {
    const int place = placeOfRow(row);
    return place >= 0 && selectionModel()->isRowSelected(place, {});
}

void ListView::setRowSelected(int row, bool selected) {
    const int place = placeOfRow(row);
    if (place < 0 || place >= model()->rowCount())
        return;
    selectionModel()->select(model()->index(place, 0), (selected ? QItemSelectionModel::Select
                                                                 : QItemSelectionModel::Deselect) |
                                                           QItemSelectionModel::Rows);
}

void ListView::selectAllRows() {
    selectAll();
}

// Called after the model and the row header have the new rows. A list not yet full shows
// them; a full one shows them when it is scrolled down, which paints them then.
void ListView::noteRowsInserted(int first) {
    const int lastInView = rowAt(viewport()->height() - 1);
    const bool below = lastInView >= 0 && first > lastInView;
    onlyRowsBelowAdded_ = below && (onlyRowsBelowAdded_ || !changedSinceLayout_);
    changedSinceLayout_ = true;
}

void ListView::layOutInFull() {
    onlyRowsBelowAdded_ = false;
    changedSinceLayout_ = true;
}

void ListView::doItemsLayout() {
    const bool onlyBelow = std::exchange(onlyRowsBelowAdded_, false);
    changedSinceLayout_ = false;
    if (!onlyBelow) {
        QTableView::doItemsLayout();
        return;
    }
    // What the base does, without repainting every row in view.
    updateGeometries();
}

// A new font or style lays the rows out afresh.
void ListView::changeEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::StyleChange ||
        type == QEvent::LayoutDirectionChange)
        layOutInFull();
    QTableView::changeEvent(event);
}

// A cell whose picture alone changed repaints only its picture's square, not its text.
// A row out of the viewport has nothing to repaint: a refresh of a long list changes
// thousands of them, and the table would place each one on its headers to find that out.
void ListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles) {
    if (topLeft.row() == bottomRight.row() && state() != EditingState &&
        !QAccessible::isActive()) {
        const int top = rowViewportPosition(topLeft.row());
        if (!isVisible() || top >= viewport()->height() ||
            top + rowHeight(topLeft.row()) <= 0)
            return;
    }
    if (topLeft != bottomRight || roles.size() != 1 || roles.front() != Qt::DecorationRole) {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (!isVisible() || isColumnHidden(topLeft.column()))
        return;
    viewport()->update(pictureInCell(topLeft).translated(visualRect(topLeft).topLeft()));
}

QRect ListView::pictureInCell(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.features |= QStyleOptionViewItem::HasDecoration;
    const QRect picture =
        style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this) & option.rect;
    pictureSpan_ = picture.right() + 1 - option.rect.left();
    return picture.translated(-option.rect.topLeft());
}

void ListView::repaintPictures(int column, const std::vector<int>& rows) {
    if (!isVisible() || isColumnHidden(column) || !showsPictures_ || !model() || rows.empty())
        return;
    // The places on screen of those rows: a sorted or filtered list shows them elsewhere.
    int first = INT_MAX;
    int last = -1;
    for (const int row : rows)
        if (const int place = placeOfRow(row); place >= 0) {
            first = std::min(first, place);
            last = std::max(last, place);
        }
    // The rows the user sees of those: a row off the screen keeps what it showed until
    // it comes back and its cube turns again.
    const QRect seen = seenRect();
    if (seen.isEmpty())
        return;
    const int top = rowAt(seen.top());
    const int bottomRow = rowAt(seen.bottom());
    if (top < 0)
        return;
    first = std::max(first, top);
    last = std::min(last, bottomRow < 0 ? model()->rowCount() - 1 : bottomRow);
    if (first > last)
        return;
    // Every cell of the column has its picture at the same place: the strip covers them all
    // and the cells' gaps between them, one rectangle.
    const QModelIndex firstCell = model()->index(first, column);
    const QRect picture = pictureInCell(firstCell);
    stripPicture_ = {visualRect(firstCell).size(), picture};
    const int left = columnViewportPosition(column) + picture.left();
    const QRect strip(left, rowViewportPosition(first), picture.width(),
                      rowViewportPosition(last) + rowHeight(last) - rowViewportPosition(first));
    if (strip.isEmpty())
        return;
    // A strip still waiting for its paint, of another column, is painted the usual way.
    if (!pictureStrip_.isEmpty() && pictureColumn_ != column)
        pictureStrip_ = QRect(0, 0, -1, -1);
    else
        pictureStrip_ = pictureStrip_.isEmpty() ? strip : pictureStrip_.united(strip);
    pictureColumn_ = column;
    viewport()->update(strip);
}

// A paint of nothing but the strip of pictures draws each picture on its cell's
// background, as the cell's own paint would, and the grid line below it; anything else is
// painted the usual way.
void ListView::paintEvent(QPaintEvent* event) {
    const QRect strip = std::exchange(pictureStrip_, QRect());
    if (!strip.isEmpty() && strip.contains(event->region().boundingRect()) && model()) {
        paintPictures(strip & event->region().boundingRect());
        return;
    }
    QTableView::paintEvent(event);
}

void ListView::paintPictures(const QRect& strip) {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor grid = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    painter.setPen(QPen(grid, 1, gridStyle()));
    const bool enabled = isEnabled();
    const QPalette::ColorGroup group = !enabled           ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Normal
                                                          : QPalette::Inactive;
    const QBrush highlight = palette().brush(group, QPalette::Highlight);
    const int gridSize = showGrid() ? 1 : 0;
    const int column = pictureColumn_;
    const int cellLeft = columnViewportPosition(column);
    const int firstRow = rowAt(strip.top());
    if (firstRow < 0)
        return;
    const int bottomRow = rowAt(strip.bottom());
    const int lastRow = bottomRow < 0 ? model()->rowCount() - 1 : bottomRow;
    // The strip's selected rows, from one pass over the selection's ranges: asking the
    // ranges for each row would cost rows times ranges with many rows picked one by one.
    std::vector<bool> selectedRows(std::size_t(lastRow - firstRow + 1), false);
    if (selectionModel())
        for (const QItemSelectionRange& range : selectionModel()->selection())
            if (range.left() <= column && column <= range.right())
                for (int row = std::max(range.top(), firstRow);
                     row <= std::min(range.bottom(), lastRow); ++row)
                    selectedRows[std::size_t(row - firstRow)] = true;
    // Where the picture lies in each cell, as the step that asked for this paint found it.
    const QModelIndex firstCell = model()->index(firstRow, column);
    const QRect picture = visualRect(firstCell).size() == stripPicture_.first
                              ? stripPicture_.second
                              : pictureInCell(firstCell);
    // A few pictures over many rows: each is drawn once, as the cell's paint would draw it,
    // into a picture of its own, which every row of every step then copies.
    const qreal ratio = devicePixelRatioF();
    const DrawnPictures::Form form{picture.size(), ratio, int(option.decorationAlignment),
                                   palette().cacheKey()};
    if (drawnPictures_.form != form || drawnPictures_.pictures.size() > 64)
        drawnPictures_ = {form, {}};
    const auto drawnPicture = [&](const QIcon& icon, QIcon::Mode mode) -> const QPixmap& {
        const std::pair key{icon.cacheKey(), int(mode)};
        for (const auto& [known, pixmap] : drawnPictures_.pictures)
            if (known == key)
                return pixmap;
        QPixmap pixmap(picture.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter into(&pixmap);
        icon.paint(&into, QRect(QPoint(0, 0), picture.size()), option.decorationAlignment, mode);
        into.end();
        drawnPictures_.pictures.emplace_back(key, std::move(pixmap));
        return drawnPictures_.pictures.back().second;
    };
    // The rows' grid lines, drawn in one call after the pictures.
    std::vector<QLine> lines;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int top = rowViewportPosition(row);
        const int height = rowHeight(row);
        const QModelIndex index = model()->index(row, column);
        const bool selected = selectedRows[std::size_t(row - firstRow)];
        if (selected)
            painter.fillRect(QRect(strip.left(), top, strip.width(), height - gridSize) & strip,
                             highlight);
        const QIcon icon = qvariant_cast<QIcon>(model()->data(index, Qt::DecorationRole));
        if (!icon.isNull())
            painter.drawPixmap(picture.topLeft() + QPoint(cellLeft, top),
                               drawnPicture(icon, !enabled   ? QIcon::Disabled
                                                  : selected ? QIcon::Selected
                                                             : QIcon::Normal));
        if (gridSize > 0 && top + height - 1 <= strip.bottom())
            lines.emplace_back(strip.left(), top + height - 1, strip.right(), top + height - 1);
    }
    painter.drawLines(lines.data(), int(lines.size()));
}

void ListView::setShowsPictures(bool shows) {
    showsPictures_ = shows;
    viewport()->update();
}

void ListView::editLabel(int row) {
    const int place = placeOfRow(row);
    if (place < 0 || place >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(place, 0);
    // QAbstractItemView::setCurrentIndex would select the row alone; renaming one of several
    // selected rows must leave them selected.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    edit(index, AllEditTriggers, nullptr);
}

bool ListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Editors open through AllEditTriggers only: from editLabel, and from the delayed
    // edit that a click on a selected label starts. Ask then, when it really opens.
    if (trigger == AllEditTriggers && index.column() == 0 && state() != EditingState &&
        beginLabelEdit && !beginLabelEdit(sourceRowAt(index.row())))
        return false;
    return QTableView::edit(index, trigger, event);
}

// Tab in the label field would move on to the next cell and select its row alone, dropping
// the other selected rows: here Tab only ends the edit, as Enter does.
void ListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem)
        hint = QAbstractItemDelegate::NoHint;
    QTableView::closeEditor(editor, hint);
}

void ListView::keyPressEvent(QKeyEvent* event) {
    emit keyPressed(event->key(), event->modifiers());
    QTableView::keyPressEvent(event);
}

// Up, Down, Home, End, PgUp and PgDn move between rows, as in a file manager's list;
// QTableView would move Home and End along the columns of the row. The moves keep the
// current column, so that the view does not scroll sideways.
QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    switch (action) {
    case MoveUp:
    case MoveDown:
    case MoveHome:
    case MoveEnd:
    case MovePageUp:
    case MovePageDown:
        break;
    case MoveNext:
        // Focus-in asks for it to place an unselected current row on row 0, from which the
        // first Down would select row 1. Without a current row the first move picks one, and
        // Tab leaves the list.
        if (!current.isValid())
            return {};
        [[fallthrough]];
    default:
        return QTableView::moveCursor(action, modifiers);
    }

    const int rows = model()->rowCount(rootIndex());
    if (rows == 0)
        return {};
    // A hidden current column (the label column opened for editing, say) has no place on
    // screen to select from: the column at the left of the view stands in.
    int column = current.isValid() ? current.column() : -1;
    if (column < 0 || isColumnHidden(column))
        column = columnAt(0);
    if (column < 0)
        return {};

    int row = 0;
    if (current.isValid()) {
        const int page = std::max(1, countPerPage());
        switch (action) {
        case MoveUp:
            row = current.row() - 1;
            break;
        case MoveDown:
            row = current.row() + 1;
            break;
        case MovePageUp:
            row = current.row() - page;
            break;
        case MovePageDown:
            row = current.row() + page;
            break;
        case MoveEnd:
            row = rows - 1;
            break;
        default:
            break;
        }
    } else if (action == MoveEnd) {
        row = rows - 1;
    }
    return model()->index(std::clamp(row, 0, rows - 1), column, rootIndex());
}

// Ctrl+Home and Ctrl+End select, as Home and End do; Qt's Ctrl moves the focus frame alone.
// Ctrl+Up and Ctrl+Down keep moving the frame alone: they are the owner's commands.
QItemSelectionModel::SelectionFlags ListView::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) &&
            (key->modifiers() & Qt::ControlModifier))
            return ((key->modifiers() & Qt::ShiftModifier) ? QItemSelectionModel::SelectCurrent
                                                           : QItemSelectionModel::ClearAndSelect) |
                   QItemSelectionModel::Rows;
    }
    return QTableView::selectionCommand(index, event);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    emit rowDoubleClicked();
}

void ListView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    emit rightClicked();
}

} // namespace orvane
