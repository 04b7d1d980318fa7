#include "listview.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace orvane {

// Hands the field's text to the list's owner whenever the edit closes; the list never
// stores the edited text by itself.
class LabelEditDelegate : public QStyledItemDelegate {
public:
    explicit LabelEditDelegate(ListView* view) : QStyledItemDelegate(view), view_(view) {}

    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        const auto* field = qobject_cast<QLineEdit*>(editor);
        const QString text = field ? field->text() : QString();
        const int row = index.row();
        QStyledItemDelegate::destroyEditor(editor, index);
        if (view_->labelEditEnded)
            view_->labelEditEnded(row, text);
    }

private:
    ListView* view_;
};

ListView::ListView(QWidget* parent) : QTableView(parent), model_(new ListModel(this)) {
    setModel(model_);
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
        if (!insertingColumn_)
            emit columnsRearranged();
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &ListView::columnsRearranged);
}

int ListView::insertColumn(int position, const std::string& header, int width) {
    insertingColumn_ = true;
    const int at = model_->insertListColumn(position, header);
    setColumnWidth(at, width);
    insertingColumn_ = false;
    return at;
}

int ListView::columnWidthAt(int position) const {
    if (position < 0 || position >= model_->columnCount())
        return 0;
    return columnWidth(position);
}

void ListView::setColumnWidthAt(int position, int width) {
    if (position >= 0 && position < model_->columnCount())
        setColumnWidth(position, width);
}

// The first row shown whole: scrolled to the end, the row at the top may be cut off, and
// counting countPerPage() rows from it would leave out the last row, which is in view.
int ListView::topIndex() const {
    const int row = rowAt(0);
    if (row < 0)
        return 0;
    if (rowViewportPosition(row) < 0 && row + 1 < model_->rowCount())
        return row + 1;
    return row;
}

int ListView::countPerPage() const {
    const int rowHeight = verticalHeader()->defaultSectionSize();
    return rowHeight > 0 ? viewport()->height() / rowHeight : 0;
}

int ListView::firstSelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

bool ListView::isRowSelected(int row) const {
    return selectionModel()->isRowSelected(row, {});
}

void ListView::setRowSelected(int row, bool selected) {
    if (row < 0 || row >= model_->rowCount())
        return;
    selectionModel()->select(model_->index(row, 0), (selected ? QItemSelectionModel::Select
                                                              : QItemSelectionModel::Deselect) |
                                                        QItemSelectionModel::Rows);
}

void ListView::selectAllRows() {
    selectAll();
}

void ListView::editLabel(int row) {
    if (row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex index = model_->index(row, 0);
    setCurrentIndex(index);
    edit(index, AllEditTriggers, nullptr);
}

bool ListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Editors open through AllEditTriggers only: from editLabel, and from the delayed
    // edit that a click on a selected label starts. Ask then, when it really opens.
    if (trigger == AllEditTriggers && index.column() == 0 && state() != EditingState &&
        beginLabelEdit && !beginLabelEdit(index.row()))
        return false;
    return QTableView::edit(index, trigger, event);
}

void ListView::keyPressEvent(QKeyEvent* event) {
    emit keyPressed(event->key(), event->modifiers());
    QTableView::keyPressEvent(event);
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
