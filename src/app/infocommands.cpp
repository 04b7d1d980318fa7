// The server info window's side of the program: opening it, stepping through the servers,
// its queries and its redraws from the stored replies.
#include "actions.h"
#include "menutables.h"
#include "program.h"

#include "connect/connector.h"
#include "info/inforender.h"
#include "info/infowindow.h"
#include "info/listtable.h"
#include "listview/displaytext.h"
#include "listview/listview.h"
#include "listview/rowhelpers.h"
#include "listview/serverlistmodel.h"
#include "refresh/refreshcontroller.h"
#include "refresh/replydispatch.h"
#include "servers/serverlist.h"

#include <QAction>
#include <QScopedValueRollback>

namespace orvane {

void Program::showServerInfo() {
    chooseInfoServer(mainList().firstSelectedRow());
    showAndRaise(*infoWindow_);
    selectInfoServer();
    state.infoWindowOpen = true;
    startRefresh();
}

void Program::chooseInfoServer(int row) {
    if (row != state.infoServerIndex)
        infoWindow_->rulesList().listModel()->deleteAllRows();
    state.infoServerIndex = row;
}

void Program::selectInfoServer() {
    if (state.infoServerIndex < 0 || state.infoServerIndex >= servers_->count()) {
        // None shown: no row of the info window's list stands selected for it.
        infoServerList().clearSelection();
        return;
    }
    infoServerList().selectionModel()->select(
        infoServerList().model()->index(state.infoServerIndex, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void Program::connectInfoWindow() {
    InfoWindow& window = *infoWindow_;
    ProgramActions& a = *actions_;
    connect(dispatcher_, &ReplyDispatcher::playersReplyStored, this, &Program::showInfoDetails);
    connect(dispatcher_, &ReplyDispatcher::rulesReplyStored, this, &Program::showInfoRules);
    connect(&window, &InfoWindow::serverClicked, this, [this] {
        chooseInfoServer(infoServerList().firstSelectedRow());
        showInfoDetails();
        refreshInfoServer();
    });
    connect(&window, &InfoWindow::serverMenuRequested, this, [this] {
        chooseInfoServer(infoServerList().firstSelectedRow());
        showInfoDetails();
        showPopupMenu(infoServerPopup(), "Players");
    });
    connect(&window, &InfoWindow::tableMenuRequested, this,
            [this] { showPopupMenu(infoTablePopup(), "Clipboard"); });
    connect(&window, &InfoWindow::connectRequested, a.infoConnect, &QAction::trigger);
    connect(&window, &InfoWindow::refreshRequested, this, &Program::refreshInfoServer);
    connect(&window, &InfoWindow::stepRequested, this, &Program::stepInfoServer);
    connect(&window, &InfoWindow::rulesPaneToggled, this,
            [this](bool shown) { state.rulesShown = shown; });
    connect(&window, &InfoWindow::updateClicked, this, &Program::updateInfoRules);
    connect(a.infoConnect, &QAction::triggered, this, [this] {
        if (const int row = infoServerList().firstSelectedRow(); row >= 0)
            connector_->connectToRow(row);
    });
    connect(a.infoRefresh, &QAction::triggered, this, &Program::refreshInfoServer);
    // Each table with a selection replaces the clipboard: with rows selected in both, the
    // rules are what stays.
    connect(a.copyToClipboard, &QAction::triggered, this, [this] {
        copySelectedRows(infoWindow_->playerList());
        copySelectedRows(infoWindow_->rulesList());
    });
}

void Program::showInfoDetails() {
    const int row = state.infoServerIndex;
    if (!state.infoWindowOpen || !servers_->contains(row))
        return;
    ListTable players(*infoWindow_->playerList().listModel());
    if (const std::optional<std::string> title = renderPlayers(
            servers_->label(row), servers_->entry(row), ReplyDispatcher::storedReplies(), players))
        infoWindow_->setWindowTitle(displayText(*title));
}

// A closed pane is left as it is, even while its server's rules come in. A redraw asked
// for while one runs (from a slot of the table's signals) is dropped: it would draw the
// same table under the running one.
void Program::showInfoRules() {
    const int row = state.infoServerIndex;
    if (!servers_->contains(row) || !state.rulesShown || rulesRenderBusy_)
        return;
    const QScopedValueRollback busy(rulesRenderBusy_, true);
    ListTable rules(*infoWindow_->rulesList().listModel());
    renderRules(servers_->label(row), servers_->entry(row), ReplyDispatcher::storedReplies(),
                rules);
}

void Program::queryInfoPlayers() {
    if (state.infoWindowOpen)
        refreshController_->queryPlayers(state.infoServerIndex);
}

void Program::refreshInfoServer() {
    if (const int row = infoServerList().firstSelectedRow(); row >= 0)
        refreshController_->startCycle(row);
    queryInfoPlayers();
    if (state.infoWindowOpen && state.rulesShown)
        refreshController_->queryRules(state.infoServerIndex);
}

// Up and Down only show what is stored for the next server; they ask nothing. At either
// end the same server is selected and drawn again.
void Program::stepInfoServer(bool up) {
    if (up && state.infoServerIndex > 0)
        chooseInfoServer(state.infoServerIndex - 1);
    else if (!up && state.infoServerIndex < servers_->count() - 1)
        chooseInfoServer(state.infoServerIndex + 1);
    selectInfoServer();
    showInfoDetails();
    showInfoRules();
}

// The rules stay empty until the window's next refresh: a refresh start asks for players
// only.
void Program::updateInfoRules() {
    infoWindow_->rulesList().listModel()->deleteAllRows();
    if (servers_->contains(state.infoServerIndex))
        servers_->entry(state.infoServerIndex).rulesReply.clear();
    startRefresh();
}

} // namespace orvane
