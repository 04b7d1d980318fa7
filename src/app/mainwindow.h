#pragma once

#include "menutables.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <span>

class QAction;
class QMenu;

namespace orvane {

class ListView;
class Program;

// The main window: the menu bar, the server list and, below it, the option panel. Every
// menu item, key and list notification becomes a command of the program.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Program& program);
    ~MainWindow() override;

    ListView& serverList() { return *list_; }
    QWidget& client() { return *client_; }

    // The menu item of a command, or nullptr.
    QAction* menuAction(int command) const;
    // Flips the item's check mark and returns 1 when it is now checked.
    int toggleMenuCheck(int command);
    void setMenuCheck(int command, bool checked);

    // The pop-up menu of the server list, with "Autoconnect" checked when a selected row
    // has an auto-connect condition.
    std::unique_ptr<QMenu> mainListMenu();
    void showMainListMenu();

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
    void connectList();
    void onListKey(int key, Qt::KeyboardModifiers modifiers);

    Program& program_;
    QWidget* client_;
    ListView* list_;
    std::map<int, QAction*> actions_;
};

// Builds a pop-up menu whose items run their commands on the program.
std::unique_ptr<QMenu> buildCommandMenu(Program& program, std::span<const MenuItem> items);

// The accelerator keys on one of the program's windows: they act on the main window
// whichever window has the focus.
void installAccelerators(QWidget& window, Program& program);

} // namespace orvane
