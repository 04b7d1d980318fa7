#include "mainwindow.h"
#include "commandids.h"
#include "menutables.h"
#include "program.h"

#include "listview/listview.h"
#include "listview/trayicon.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace orvane {

namespace {

// Options whose menu item carries a check mark.
constexpr int CHECKED_OPTIONS[] = {CMD_ADD_TO_END,     CMD_CONFIRM,    CMD_SERIAL_REFRESH,
                                   CMD_ANIMATED_ICONS, CMD_SHOW_LOCAL, CMD_QUIT_ON_CONNECT};

bool isCheckedOption(int command) {
    return std::find(std::begin(CHECKED_OPTIONS), std::end(CHECKED_OPTIONS), command) !=
           std::end(CHECKED_OPTIONS);
}

QAction* addCommandAction(QMenu& menu, Program& program, const MenuItem& item) {
    if (item.command == 0) {
        menu.addSeparator();
        return nullptr;
    }
    QAction* action = menu.addAction(QString::fromLatin1(item.text));
    action->setData(item.command);
    const int command = item.command;
    QObject::connect(action, &QAction::triggered, &program, [action, command, &program] {
        // The command itself decides the check mark: undo Qt's own flip first.
        if (action->isCheckable())
            action->setChecked(!action->isChecked());
        program.command(command, -1);
    });
    return action;
}

} // namespace

std::unique_ptr<QMenu> buildCommandMenu(Program& program, std::span<const MenuItem> items) {
    auto menu = std::make_unique<QMenu>();
    for (const MenuItem& item : items)
        addCommandAction(*menu, program, item);
    return menu;
}

void installAccelerators(QWidget& window, Program& program) {
    for (const Accelerator& accelerator : accelerators()) {
        auto* shortcut = new QShortcut(QKeySequence(accelerator.keys), &window);
        shortcut->setContext(Qt::WindowShortcut);
        const int command = accelerator.command;
        QObject::connect(shortcut, &QShortcut::activated, &program,
                         [command, &program] { program.command(command, -1); });
    }
}

MainWindow::MainWindow(Program& program)
    : program_(program), client_(new QWidget(this)), list_(new ListView(client_)) {
    setCentralWidget(client_);
    client_->installEventFilter(this);
    buildMenuBar();
    connectList();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenuBar() {
    for (const PopupMenu& popup : mainMenuBar()) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(popup.title));
        for (const MenuItem& item : popup.items) {
            QAction* action = addCommandAction(*menu, program_, item);
            if (!action)
                continue;
            action->setCheckable(isCheckedOption(item.command));
            actions_[item.command] = action;
        }
    }
}

void MainWindow::connectList() {
    connect(list_, &ListView::keyPressed, this, &MainWindow::onListKey);
    connect(list_, &ListView::rowDoubleClicked, this,
            [this] { program_.command(CMD_CONNECT, -1); });
    connect(list_, &ListView::rightClicked, this, &MainWindow::showMainListMenu);
}

// Keys in the server list send their commands; the list handles them as well.
void MainWindow::onListKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        program_.command(CMD_CONNECT, -1);
        break;
    case Qt::Key_Space:
        if (!ctrl) // Ctrl+Space is the accelerator for the players number dialog
            program_.command(CMD_AUTOCONNECT, 0);
        break;
    case Qt::Key_Up:
        if (ctrl)
            program_.command(CMD_MOVE_UP, 0);
        break;
    case Qt::Key_Down:
        if (ctrl)
            program_.command(CMD_MOVE_DOWN, 0);
        break;
    case Qt::Key_Insert:
        if (!ctrl)
            program_.command(CMD_ADD_SERVER, 0);
        break;
    case Qt::Key_Delete:
        if (!ctrl)
            program_.command(CMD_DELETE_SERVER, 0);
        break;
    case Qt::Key_F2:
        program_.command(CMD_EDIT, 0);
        break;
    case Qt::Key_F5:
        program_.command(CMD_REFRESH, 0);
        break;
    default:
        break;
    }
}

QAction* MainWindow::menuAction(int command) const {
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

int MainWindow::toggleMenuCheck(int command) {
    QAction* action = menuAction(command);
    if (!action)
        return 0;
    action->setChecked(!action->isChecked());
    return action->isChecked() ? 1 : 0;
}

void MainWindow::setMenuCheck(int command, bool checked) {
    if (QAction* action = menuAction(command))
        action->setChecked(checked);
}

std::unique_ptr<QMenu> MainWindow::mainListMenu() {
    auto menu = buildCommandMenu(program_, mainListPopup());
    bool autoConnectSet = false;
    const int rows = list_->listModel()->rowCount();
    for (int row = 0; row < rows && !autoConnectSet; ++row) {
        if (!list_->isRowSelected(row))
            continue;
        if (const auto entry = list_->listModel()->rowEntry(row))
            autoConnectSet = entry->autoMinPlayers != 0 || entry->autoWhenPossible != 0;
    }
    for (QAction* action : menu->actions())
        if (action->data().toInt() == CMD_AUTOCONNECT) {
            action->setCheckable(true);
            action->setChecked(autoConnectSet);
        }
    return menu;
}

void MainWindow::showMainListMenu() {
    const std::unique_ptr<QMenu> menu = mainListMenu();
    menu->exec(QCursor::pos());
}

// The close box ends the program, as the Exit command does.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    program_.command(CMD_CLOSE, 0);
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
