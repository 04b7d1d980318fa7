// The Internet servers window's side of the program: opening it, fetching the master's
// list into it, and adding the chosen servers to the main list.
#include "actions.h"
#include "menutables.h"
#include "program.h"

#include "core/serverentry.h"
#include "internet/internetsearch.h"
#include "internet/internetwindow.h"
#include "internet/listedlabel.h"
#include "internet/progresspacer.h"
#include "listview/serverlistmodel.h"
#include "refresh/refreshengine.h"
#include "servers/serverlist.h"

#include <QAction>
#include <QTimer>

namespace orvane {

void Program::connectInternetSearch() {
    ProgramActions& a = *actions_;
    internetSearch_ = new InternetSearch(settings, this);
    internetModel_ = new ServerListModel(internetSearch_->servers(), this);
    internetPacer_ = new ProgressPacer(this);
    connect(internetPacer_, &ProgressPacer::due, this, &Program::showInternetProgress);
    connect(internetSearch_, &InternetSearch::progressChanged, this,
            [this] { internetPacer_->changed(internetSearch_->progress()); });
    connect(a.internetServers, &QAction::triggered, this, &Program::showInternetServers);
    connect(a.internetFetch, &QAction::triggered, this, &Program::fetchInternetServers);
    connect(a.internetStop, &QAction::triggered, internetSearch_, &InternetSearch::stop);
    connect(a.internetAddToList, &QAction::triggered, this, &Program::addInternetServersToList);
}

InternetWindow& Program::internetWindow() {
    if (internetWindow_)
        return *internetWindow_;
    internetWindow_ = std::make_unique<InternetWindow>(*internetModel_, settings);
    InternetWindow& window = *internetWindow_;
    ProgramActions& a = *actions_;
    actions_->installShortcuts(window);
    internetModel_->setAnimatedIcons(false);
    connect(&window, &InternetWindow::fetchRequested, a.internetFetch, &QAction::trigger);
    connect(&window, &InternetWindow::stopRequested, a.internetStop, &QAction::trigger);
    connect(&window, &InternetWindow::addRequested, a.internetAddToList, &QAction::trigger);
    connect(&window, &InternetWindow::listMenuRequested, this,
            [this] { showPopupMenu(internetListPopup(), "Internet"); });
    showInternetProgress();
    return window;
}

void Program::showInternetServers() {
    showAndRaise(internetWindow());
}

// A fetch under way goes on; Fetch starts the next once it has ended.
void Program::fetchInternetServers() {
    InternetWindow& window = internetWindow();
    if (internetSearch_->progress().fetching)
        return;
    MasterFetchSetup setup;
    setup.master = settings.masterServer;
    setup.region = window.region();
    setup.filterText = masterFilterText(window.filter());
    setup.cap = window.cap();
    // The master's name is looked up as the list's host names are.
    internetSearch_->resolveHost = refreshEngine_->resolveHost;
    internetSearch_->start(std::move(setup));
}

void Program::showInternetProgress() {
    if (!internetWindow_)
        return;
    const SearchProgress& progress = internetSearch_->progress();
    internetWindow_->showProgress(progress, searchStatusText(progress, internetSearch_->cap()));
}

void Program::addInternetServersToList() {
    if (!internetWindow_)
        return;
    const ServerList& found = internetSearch_->servers();
    for (const int row : internetWindow_->serverList().selectedRowNumbers()) {
        if (!found.contains(row))
            continue;
        const ServerEntry& entry = found.entry(row);
        if (entry.address.empty() || !servers_->rowsWithAddress(entry.address).empty())
            continue;
        // The record comes along, so the row shows what the window showed until the
        // next refresh asks the server again.
        auto record = std::make_shared<ServerEntry>(entry);
        servers_->append(labelOfListedServer(entry.name, entry.address), std::move(record));
    }
}

} // namespace orvane
