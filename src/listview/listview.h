#pragma once

#include "listmodel.h"

#include <QPixmap>
#include <QTableView>

class QAbstractProxyModel;

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// A list in report form: full-row selection of several rows, grid lines, headers that can
// be dragged to another place on screen (clicking them sorts only where the owner says),
// and the label of column 0 editable in place.
//
// A list may show its model through a proxy that sorts or filters it. The rows it takes
// and gives (selection, editing) are then still the rows of the model under the proxy;
// only topIndex(), countPerPage() and sourceRowAt() speak of places on screen.
class ListView : public QTableView {
    Q_OBJECT
public:
    // A list with rows and columns of its own.
    explicit ListView(QWidget* parent = nullptr);
    // A list showing `model`, which the caller owns.
    explicit ListView(QAbstractItemModel* model, QWidget* parent = nullptr);
    ~ListView() override;

    // The list's own rows and columns; null for a list that shows another model.
    ListModel* listModel() const { return ownModel_; }

    // Columns of the list's own model, with their widths in pixels.
    int insertColumn(int position, const std::string& header, int width);
    int columnWidthAt(int position) const;
    void setColumnWidthAt(int position, int width);

    // The first row at the top of the viewport, and the number of rows that fit fully:
    // places on screen.
    int topIndex() const;
    int countPerPage() const;
    // The part of the viewport the user can see, in the viewport's coordinates: inside the
    // widgets and the window that hold it and on a screen. Empty while the window is
    // hidden, minimized or otherwise not shown by the window system. Where the window
    // system gives no window positions (Wayland), the screens do not cut it.
    QRect seenRect() const;
    // The model's row shown at a place on screen, or -1; and the place of a model's row,
    // or -1 while a filter hides it.
    int sourceRowAt(int place) const;
    int placeOfRow(int row) const;

    // The selected row shown first, or -1. Cheap however many rows are selected.
    int firstSelectedRow() const;
    // Every selected row, in the model's order.
    std::vector<int> selectedRowNumbers() const;
    bool isRowSelected(int row) const;
    void setRowSelected(int row, bool selected);
    void selectAllRows();

    // Opens the in-place edit of a row's label. Whether it may open is asked of
    // `beginLabelEdit`; when it closes, however it closes (Enter, Esc, a click
    // elsewhere), `labelEditEnded` gets the text of the field.
    void editLabel(int row);
    bool isEditing() const { return state() == EditingState; }
    // Whether the cells' pictures are drawn; a list of labels only leaves them out.
    void setShowsPictures(bool shows);
    // For tests: the strip of pictures whose repaint waits for the event loop, in the
    // viewport's coordinates; empty when none does.
    QRect picturesWaiting() const { return pictureStrip_; }
    // Sets column widths without reporting them as a rearrangement by the user.
    void setWidthsQuietly(const std::function<void()>& setWidths);
    std::function<bool(int row)> beginLabelEdit;
    std::function<void(int row, const QString& text)> labelEditEnded;

signals:
    // Every key pressed in the list; the list handles the key itself as well.
    void keyPressed(int key, Qt::KeyboardModifiers modifiers);
    void rowDoubleClicked();
    void rightClicked();
    // A column divider or a header was dragged.
    void columnsRearranged();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override;
    void paintEvent(QPaintEvent* event) override;
    void doItemsLayout() override;
    void changeEvent(QEvent* event) override;

private:
    friend class LabelEditDelegate;
    void setUp();
    // Only the pictures of `column` changed, in these rows of the source model (the
    // turning cube, ten times a second, over every row in view): they are repainted as one
    // strip, and the paint of that strip draws them directly, without the cells around
    // them.
    void repaintPictures(int column, const std::vector<int>& rows);
    // Where a cell's picture lies, from the cell's top left corner.
    QRect pictureInCell(const QModelIndex& index) const;
    void paintPictures(const QRect& strip);
    // Rows added after the last row in view leave what the list shows as it was.
    void noteRowsInserted(int first);
    // Any other change to the rows or columns.
    void layOutInFull();

    ListModel* ownModel_ = nullptr;
    QAbstractProxyModel* proxy_ = nullptr;
    // The first selected place, -1 for none, or unknown (-2) since the selection or the rows
    // changed: asked for every redrawn row, it is worked out once a change.
    mutable int firstSelected_ = -2;
    std::vector<QMetaObject::Connection> forgetOnChange_;
    bool quietWidths_ = false;
    bool showsPictures_ = true;
    // Every change since the rows were last laid out added rows below the last row in
    // view: the next layout only sets the scroll bars, and repaints nothing.
    bool onlyRowsBelowAdded_ = false;
    bool changedSinceLayout_ = false;
    // How far a cell's picture reaches from the cell's left edge, in pixels.
    mutable int pictureSpan_ = 0;
    // The strip of pictures waiting for its paint, and their column.
    QRect pictureStrip_;
    int pictureColumn_ = -1;
    // The size of the cells of the strip's latest step and where their picture lies.
    std::pair<QSize, QRect> stripPicture_;
    // The column's pictures as drawn for the strip's paint, by icon and mode, kept while
    // their size, scale, alignment and the palette (a selected picture's tint) stay.
    struct DrawnPictures {
        struct Form {
            QSize size;
            qreal ratio = 0;
            int alignment = 0;
            qint64 palette = 0;
            bool operator==(const Form&) const = default;
        };
        Form form;
        std::vector<std::pair<std::pair<qint64, int>, QPixmap>> pictures;
    };
    DrawnPictures drawnPictures_;
};

} // namespace orvane
