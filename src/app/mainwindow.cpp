#include "mainwindow.h"

#include "listview/listview.h"
#include "listview/trayicon.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>

namespace orvane {

namespace {

void addEntries(QMenu& menu, ProgramActions& actions, std::span<const MenuEntry> entries) {
    for (const MenuEntry& entry : entries) {
        if (entry.submenu)
            addEntries(*menu.addMenu(QString::fromLatin1(entry.submenu->title)), actions,
                       entry.submenu->entries);
        else if (entry.action)
            menu.addAction(actions.*entry.action);
        else
            menu.addSeparator();
    }
}

} // namespace

std::unique_ptr<QMenu> buildMenu(ProgramActions& actions, std::span<const MenuEntry> entries) {
    auto menu = std::make_unique<QMenu>();
    addEntries(*menu, actions, entries);
    return menu;
}

MainWindow::MainWindow(ProgramActions& actions, QAbstractItemModel& servers)
    : actions_(actions), client_(new QWidget(this)), list_(new ListView(&servers, client_)) {
    setCentralWidget(client_);
    client_->installEventFilter(this);
    buildMenuBar();
    connect(list_, &ListView::keyPressed, this, &MainWindow::onListKey);
    connect(list_, &ListView::rowDoubleClicked, actions.connectToServer, &QAction::trigger);
    connect(list_, &ListView::rightClicked, this, &MainWindow::showMainListMenu);
}

MainWindow::~MainWindow() = default;

// An item may say in its tooltip why it is disabled (Move Up while the list is sorted).
void MainWindow::buildMenuBar() {
    for (const MenuTable& table : mainMenuBar()) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(table.title));
        menu->setToolTipsVisible(true);
        addEntries(*menu, actions_, table.entries);
    }
}

// A key whose command cannot act now tells why beside the list's current row.
void MainWindow::triggerFromList(QAction* action) {
    if (action->isEnabled()) {
        action->trigger();
        return;
    }
    if (action->statusTip().isEmpty())
        return;
    const QRect row = list_->visualRect(list_->currentIndex());
    const QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
    QToolTip::showText(list_->viewport()->mapToGlobal(at), action->statusTip(), list_);
}

// Keys in the server list trigger their actions; the list handles them as well.
void MainWindow::onListKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        actions_.connectToServer->trigger();
        break;
    case Qt::Key_Space:
        if (!ctrl) // Ctrl+Space is the key of the players number dialog
            actions_.autoConnect->trigger();
        break;
    case Qt::Key_Up:
        if (ctrl)
            triggerFromList(actions_.moveUp);
        break;
    case Qt::Key_Down:
        if (ctrl)
            triggerFromList(actions_.moveDown);
        break;
    case Qt::Key_Slash:
        if (!ctrl)
            actions_.showFilter->trigger();
        break;
    case Qt::Key_Insert:
        if (!ctrl)
            actions_.addServer->trigger();
        break;
    case Qt::Key_Delete:
        if (!ctrl)
            actions_.deleteServer->trigger();
        break;
    case Qt::Key_F2:
        actions_.editServer->trigger();
        break;
    case Qt::Key_F5:
        actions_.refresh->trigger();
        break;
    default:
        break;
    }
}

std::unique_ptr<QMenu> MainWindow::mainListMenu() {
    actions_.autoConnect->setChecked(autoConnectMarked && autoConnectMarked());
    return buildMenu(actions_, mainListPopup());
}

void MainWindow::showMainListMenu() {
    const std::unique_ptr<QMenu> menu = mainListMenu();
    menu->exec(QCursor::pos());
}

// The close box ends the program, as Exit does.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    actions_.exit->trigger();
}

// Minimising leaves only the tray icon; without a tray that would strand the user, so
// the window then minimises as usual.
void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayIcon::available())
        hide();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (moved)
        moved();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize && layoutRequested)
        layoutRequested();
    return QMainWindow::eventFilter(watched, event);
}

} // namespace orvane
