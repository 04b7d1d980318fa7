// The player finder's side of the program: its scan, its pop-ups, and connecting to or
// opening the info window on a found player's server.
#include "actions.h"
#include "mainlayout.h"
#include "mainwindow.h"
#include "menutables.h"
#include "program.h"

#include "connect/connector.h"
#include "finder/finderwindow.h"
#include "finder/playerscan.h"
#include "info/infowindow.h"
#include "listview/displaytext.h"
#include "listview/listmodel.h"
#include "listview/listview.h"
#include "refresh/refreshengine.h"
#include "servers/serverlist.h"

#include <QAction>

namespace orvane {

// Must run after the finder window, the server list, the refresh engine, the dispatcher and the
// row updater exist, because each is dereferenced here. The scan is created as a child of Program.
void Program::connectFinderWindow() {
    FinderWindow& window = *finderWindow_;
    ProgramActions& a = *actions_;
    playerScan_ = new PlayerScan(*servers_, *refreshEngine_, *dispatcher_, *rowUpdater_,
                                 *foundPlayerList().listModel(), this);
    // The scan reads its inputs through these callbacks each time it uses them. It therefore sees
    // the window's current masks and the current query dialect, not copies taken when this
    // function ran.
    playerScan_->finderVisible = [this] { return finderWindow_->isVisible(); };
    playerScan_->masks = [this] { return finderWindow_->masks(); };
    playerScan_->queryDialect = [this] { return settings.queryDialect; };
    playerScan_->selectedMasks = [this] { return finderWindow_->selectedMasks(); };
    playerScan_->setTitle = [this](const std::string& title) {
        finderWindow_->setWindowTitle(displayText(title));
    };
    // A change of masks and an explicit scan request both restart the scan, and so does the
    // pop-up's Refresh below.
    connect(&window, &FinderWindow::masksChanged, playerScan_, &PlayerScan::start);
    connect(&window, &FinderWindow::scanRequested, playerScan_, &PlayerScan::start);
    // The found list is emptied first, so after showFoundPlayers it holds only what the scan shows
    // for the new mask selection.
    connect(&window, &FinderWindow::maskSelectionChanged, this, [this] {
        foundPlayerList().listModel()->deleteAllRows();
        playerScan_->showFoundPlayers();
    });
    connect(&window, &FinderWindow::shown, playerScan_, &PlayerScan::finderShown);
    connect(&window, &FinderWindow::connectRequested, this, &Program::connectToFound);
    connect(&window, &FinderWindow::serverInfoRequested, this, &Program::showServerInfoOfFound);
    connect(&window, &FinderWindow::maskMenuRequested, this,
            [this] { showPopupMenu(finderMaskPopup(), "Mask"); });
    connect(&window, &FinderWindow::foundMenuRequested, this,
            [this] { showPopupMenu(finderFoundPopup(), "Find"); });
    connect(a.findAddMask, &QAction::triggered, &window, &FinderWindow::addMask);
    connect(a.findDeleteMasks, &QAction::triggered, &window, &FinderWindow::deleteSelectedMasks);
    connect(a.findEditMask, &QAction::triggered, &window, &FinderWindow::editSelectedMask);
    connect(a.findConnect, &QAction::triggered, this, &Program::connectToFound);
    connect(a.findServerInfo, &QAction::triggered, this, &Program::showServerInfoOfFound);
    // The pop-up's Refresh does what F5 does in the window.
    connect(a.findRefresh, &QAction::triggered, playerScan_, &PlayerScan::start);
}

// Compares the selected server's text exactly with each row's label and returns the first matching
// row. It returns -1 when nothing is selected or when no row carries that label any more.
int Program::serverRowOfFound() const {
    const std::string server = finderWindow_->selectedServer();
    if (server.empty())
        return -1;
    for (int row = 0; row < servers_->count(); ++row)
        if (servers_->label(row) == server)
            return row;
    return -1;
}

// Without the server's row, the connect goes to the main list's own selection.
void Program::connectToFound() {
    int row = serverRowOfFound();
    if (row < 0)
        row = mainList().firstSelectedRow();
    if (row >= 0)
        connector_->connectToRow(row);
}

// The player is read before the info window is chosen, shown and refreshed. Afterwards, the first
// row of the info window's player list whose first column equals that name is selected; if no row
// matches, none is selected.
void Program::showServerInfoOfFound() {
    const std::string player = finderWindow_->selectedPlayer();
    chooseInfoServer(serverRowOfFound());
    showAndRaise(*infoWindow_);
    selectInfoServer();
    state.infoWindowOpen = true;
    startRefresh();
    ListView& players = infoWindow_->playerList();
    players.setFocus();
    players.clearSelection();
    if (player.empty())
        return;
    for (int row = 0; row < players.model()->rowCount(); ++row)
        if (players.listModel()->itemText(row, 0) == player) {
            players.setRowSelected(row, true);
            return;
        }
}

void Program::showFindPlayers() {
    // The first time over the main window; afterwards where the user left it.
    if (!finderPlaced_) {
        centreOver(finderWindow_.get(), mainWindow_.get());
        finderPlaced_ = true;
    }
    showAndRaise(*finderWindow_);
    // Every show starts a scan, including when the window was already open.
    playerScan_->start();
}

} // namespace orvane
