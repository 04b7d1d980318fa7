// Watching in the background and the desktop notifications: the options, the player scan
// after each refresh cycle, the auto-connect servers' answers, the game auto-connect
// starts, and Connect and Show from a notification.
#include "actions.h"
#include "program.h"

#include "connect/connector.h"
#include "core/serverentry.h"
#include "finder/finderwindow.h"
#include "finder/playerscan.h"
#include "listview/listmodel.h"
#include "listview/listview.h"
#include "listview/trayicon.h"
#include "notify/desktopnotifier.h"
#include "notify/playerwatch.h"
#include "refresh/refreshcontroller.h"
#include "servers/serverlist.h"

#include <QAction>
#include <QSignalBlocker>

namespace orvane {

namespace {

std::string playersText(const ServerEntry& entry) {
    return std::to_string(entry.players) + "/" + std::to_string(entry.maxPlayers);
}

} // namespace

void Program::connectNotify() {
    ProgramActions& a = *actions_;
    notifier_ = new DesktopNotifier(this);
    notifier_->showBalloon = [this](const QString& title, const QString& text) {
        trayIcon_->showMessage(title, text);
    };
    watch_ = std::make_unique<PlayerWatch>(settings, *notifier_);
    bindOption(a.watchPlayers, settings.watchPlayers, [this] {
        // Turned on again, it starts from what the next scan finds.
        if (settings.watchPlayers == 0)
            watch_->reset();
        showNotifyOptions();
    });
    bindOption(a.notifyPlayers, settings.notifyPlayers);
    bindOption(a.notifyJoin, settings.notifyJoin);
    bindOption(a.notifyServers, settings.notifyServers);
    bindOption(a.notifyAtStartup, settings.notifyAtStartup);
    connect(refreshController_, &RefreshController::cycleFinished, this, &Program::watchAfterCycle);
    playerScan_->scanFinds = [this](std::vector<PlayerFind> finds,
                                    std::vector<ServerPlayers> servers) {
        watchAfterScan(std::move(finds), std::move(servers));
    };
    connect(connector_, &Connector::gameStarted, this, [this] { watch_->gameStarted(); });
    connect(notifier_, &DesktopNotifier::actionInvoked, this, &Program::takeNotifyAction);
}

void Program::showNotifyOptions() {
    const ProgramActions& a = *actions_;
    const std::pair<QAction*, int> options[] = {{a.watchPlayers, settings.watchPlayers},
                                                {a.notifyPlayers, settings.notifyPlayers},
                                                {a.notifyJoin, settings.notifyJoin},
                                                {a.notifyServers, settings.notifyServers},
                                                {a.notifyAtStartup, settings.notifyAtStartup}};
    for (const auto& [action, setting] : options) {
        const QSignalBlocker blocker(action);
        action->setChecked(setting != 0);
        // What to tell matters only while watching.
        if (action != a.watchPlayers)
            action->setEnabled(settings.watchPlayers != 0);
    }
}

// Each cycle over the rows in view tells whether the auto-connect servers answered, and
// asks the rows that answered for their players, once each.
void Program::watchAfterCycle(bool wholeList) {
    if (settings.watchPlayers == 0 || !wholeList)
        return;
    std::vector<ServerOutcome> outcomes;
    for (int row = 0; row < servers_->count(); ++row) {
        const ServerEntry& entry = servers_->entry(row);
        // A row out of view was not asked: neither an answer nor a silence.
        if (!hasAutoConnect(entry) || (!entry.answered && entry.status != ServerStatus::Timeout))
            continue;
        outcomes.push_back({servers_->label(row), entry.answered, entry.map, playersText(entry)});
    }
    watch_->takeCycle(outcomes);
    if (!finderWindow_->masks().empty())
        playerScan_->startOnRows([this](int row) { return servers_->entry(row).answered; });
}

// Every scan counts, the finder's own as well as the background's. Its finds are moved,
// not copied: the worker makes them into sightings.
void Program::watchAfterScan(std::vector<PlayerFind> finds, std::vector<ServerPlayers> servers) {
    if (settings.watchPlayers != 0)
        watch_->takeFinds(std::move(finds), std::move(servers));
}

// The reason is read before the connect, which clears every mark.
void Program::autoConnectToRow(int row) {
    if (settings.watchPlayers != 0 && servers_->contains(row)) {
        const ServerEntry& entry = servers_->entry(row);
        const bool reached = entry.autoMinPlayers != 0 && entry.players >= entry.autoMinPlayers;
        watch_->autoConnectBegins(servers_->label(row),
                                  reached ? JoinReason::PlayersReached : JoinReason::SlotFreed,
                                  playersText(entry));
    }
    connector_->connectToRow(row);
    watch_->autoConnectEnds();
}

// Connect goes to the first row of the player's server, as Enter in the finder does;
// Show opens the finder with him selected.
void Program::takeNotifyAction(const Notice& notice, const QString& action) {
    if (action == QLatin1String("connect")) {
        for (int row = 0; row < servers_->count(); ++row)
            if (servers_->label(row) == notice.server) {
                connector_->connectToRow(row);
                return;
            }
        return;
    }
    if (action != QLatin1String("show"))
        return;
    showFindPlayers();
    const auto select = [this, player = notice.player, server = notice.server] {
        ListView& found = foundPlayerList();
        found.clearSelection();
        for (int row = 0; row < found.model()->rowCount(); ++row)
            if (found.listModel()->itemText(row, FOUND_PLAYER) == player &&
                found.listModel()->itemText(row, FOUND_SERVER) == server) {
                found.setRowSelected(row, true);
                found.scrollTo(found.model()->index(row, 0));
                return;
            }
    };
    // A long list catches up with the scans of the hidden finder over several events: he
    // is looked for once it is done.
    if (playerScan_->showingFoundPlayers())
        connect(playerScan_, &PlayerScan::foundListShown, this, select, Qt::SingleShotConnection);
    else
        select();
}

} // namespace orvane
