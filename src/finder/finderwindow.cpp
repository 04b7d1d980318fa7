/*
 * Builds the player finder window from three list views and two buttons, wires each list's keys,
 * double-clicks, right-clicks and selection changes either to its own mask edits or to signals,
 * and places the parts by hand on each resize. Mask editing goes through the list's label editing:
 * addMask appends an empty row and opens its field, and finishMaskEdit, called when that field
 * closes, writes the text or removes the row. Selection handlers run through react so that a
 * reaction's own list changes cannot start another. Closing only hides the window, so the same
 * instance is shown again later.
 */
#include "finderwindow.h"
#include "playerscan.h"

#include "listview/columnset.h"
#include "listview/displaytext.h"
#include "listview/listmodel.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace orvane {

namespace {

// A mask's text is read with at most this many characters.
constexpr std::size_t MASK_TEXT_MAX = 255;

// The main Return key and the keypad Enter both count as Enter.
bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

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
    // The rows of the selected row's server: the list's background, halfway to white.
    const QColor base = found_->palette().color(QPalette::Base);
    // Moves a channel halfway to 255 with integer division: 200 becomes 255 - 55/2 = 228, and 255
    // stays 255.
    const auto lighter = [](int v) { return 255 - (255 - v) / 2; };
    found_->listModel()->setMarkBackground(
        QColor(lighter(base.red()), lighter(base.green()), lighter(base.blue())));

    // Called with the edited row and the field's text whenever editing ends.
    masks_->labelEditEnded = [this](int row, const QString& text) { finishMaskEdit(row, text); };
    connect(masks_, &ListView::keyPressed, this, [this](int key) {
        if (key == Qt::Key_Delete)
            deleteSelectedMasks();
        else if (key == Qt::Key_F2)
            editSelectedMask();
        else if (key == Qt::Key_Insert)
            addMask();
        else if (key == Qt::Key_F5)
            emit scanRequested();
    });
    connect(found_, &ListView::keyPressed, this, [this](int key) {
        if (isEnter(key))
            emit connectRequested();
        else if (key == Qt::Key_Insert)
            addMask();
        else if (key == Qt::Key_F5)
            emit scanRequested();
    });
    connect(masks_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { react([this] { emit maskSelectionChanged(); }); });
    connect(found_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { react([this] { markSameServer(); }); });
    connect(masks_, &ListView::rowDoubleClicked, this, &FinderWindow::editSelectedMask);
    connect(found_, &ListView::rowDoubleClicked, this, &FinderWindow::serverInfoRequested);
    connect(masks_, &ListView::rightClicked, this, &FinderWindow::maskMenuRequested);
    connect(found_, &ListView::rightClicked, this, &FinderWindow::foundMenuRequested);
    connect(add_, &QPushButton::clicked, this, &FinderWindow::addMask);
    resize(560, 300);
}

// A reaction asked for while the flag is set is dropped, not run later.
template <class F> void FinderWindow::react(F reaction) {
    if (markingActive_)
        return;
    markingActive_ = true;
    reaction();
    markingActive_ = false;
}

void FinderWindow::layoutFinderWindow() {
    const int w = width();
    const int h = height();
    // The found list fills everything right of x = 152 inside 4-pixel margins; the mask list stops
    // 31 pixels above the bottom, leaving room for the two 19-pixel-high buttons at h - 23.
    found_->setGeometry(152, 4, w - 156, h - 8);
    masks_->setGeometry(4, 4, 144, h - 31);
    add_->setGeometry(3, h - 23, 70, 19);
    history_->setGeometry(78, h - 23, 70, 19);
}

std::vector<std::string> FinderWindow::masks() const {
    std::vector<std::string> texts;
    const ListModel& model = *masks_->listModel();
    for (int row = 0; row < model.rowCount(); ++row)
        texts.push_back(model.itemText(row, 0).substr(0, MASK_TEXT_MAX));
    return texts;
}

std::vector<std::string> FinderWindow::selectedMasks() const {
    std::vector<std::string> texts;
    for (int row : masks_->selectedRowNumbers())
        texts.push_back(masks_->listModel()->itemText(row, 0).substr(0, MASK_TEXT_MAX));
    return texts;
}

// The scan the add starts runs while the field is open: the empty row is no mask to it.
void FinderWindow::addMask() {
    ListModel& model = *masks_->listModel();
    // Inserting at rowCount appends, and the returned row number is the one whose field is opened.
    const int row = model.insertListRow(model.rowCount(), std::string());
    masks_->setFocus();
    masks_->editLabel(row);
    emit masksChanged();
}

void FinderWindow::deleteSelectedMasks() {
    std::vector<int> rows = masks_->selectedRowNumbers();
    // Going from the back keeps the earlier numbers valid: with rows 2 and 5 selected, deleting 5
    // first leaves row 2 in place, while deleting 2 first would move the other row to 4.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        masks_->listModel()->deleteListRow(*it);
    emit masksChanged();
}

void FinderWindow::editSelectedMask() {
    masks_->editLabel(masks_->firstSelectedRow());
}

// However the edit ended, Escape too, the field's text is the mask; an empty one removes
// its row.
void FinderWindow::finishMaskEdit(int row, const QString& text) {
    ListModel& model = *masks_->listModel();
    const std::string typed = typedText(text, MASK_TEXT_MAX);
    if (typed.empty()) {
        // A row that ends up empty is removed without emitting masksChanged.
        model.deleteListRow(row);
        return;
    }
    model.setItemText(row, 0, typed);
    // The found rows belong to the old mask texts, so they are cleared before the scan that
    // masksChanged asks for.
    found_->listModel()->deleteAllRows();
    emit masksChanged();
}

void FinderWindow::markSameServer() {
    ListModel& model = *found_->listModel();
    const int selected = found_->firstSelectedRow();
    // With no selection the server is empty, but the selected >= 0 test below still keeps rows
    // whose server cell is empty unmarked.
    const std::string server = selected >= 0 ? model.itemText(selected, FOUND_SERVER) : "";
    for (int row = 0; row < model.rowCount(); ++row)
        model.setRowMarked(row, selected >= 0 && model.itemText(row, FOUND_SERVER) == server);
}

std::string FinderWindow::selectedPlayer() const {
    const int row = found_->firstSelectedRow();
    return row >= 0 ? found_->listModel()->itemText(row, FOUND_PLAYER) : std::string();
}

std::string FinderWindow::selectedServer() const {
    const int row = found_->firstSelectedRow();
    return row >= 0 ? found_->listModel()->itemText(row, FOUND_SERVER) : std::string();
}

void FinderWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFinderWindow();
}

void FinderWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Emitted after the base handling on every showing, not only the first.
    emit shown();
}

void FinderWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window alive; hiding it means the next show emits shown again.
    event->ignore();
    hide();
}

} // namespace orvane
