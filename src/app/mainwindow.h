#pragma once

#include "menutables.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <span>

class QAbstractItemModel;
class QAction;
class QMenu;

namespace orvane {

class ListView;

// The main window: the menu bar, the server list and, below it, the option panel. Menu
// items, the list's keys and its pop-up menu trigger the program's actions.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(ProgramActions& actions, QAbstractItemModel& servers);
    ~MainWindow() override;

    ListView& serverList() { return *list_; }
    QWidget& client() { return *client_; }

    // The pop-up menu of the server list, with "Autoconnect" checked when a selected row
    // has an auto-connect condition (asked of `autoConnectMarked`).
    std::unique_ptr<QMenu> mainListMenu();
    void showMainListMenu();
    std::function<bool()> autoConnectMarked;

    // Called when the client area changes size, and when the window moves.
    std::function<void()> layoutRequested;
    std::function<void()> moved;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenuBar();
    void onListKey(int key, Qt::KeyboardModifiers modifiers);
    void triggerFromList(QAction* action);

    ProgramActions& actions_;
    QWidget* client_;
    ListView* list_;
};

// A pop-up menu of the given actions.
std::unique_ptr<QMenu> buildMenu(ProgramActions& actions, std::span<const MenuEntry> entries);

} // namespace orvane
