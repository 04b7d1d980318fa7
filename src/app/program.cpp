/*
 * Ties together the server store, the models over it, the main, info and finder windows, the tray
 * icon, the option panel, the refresh machinery and the connector. The constructor builds the
 * windows first, because the refresh side, the actions and the other connections use the main
 * list, the panel and the main window. start() reads the options file and then the server list,
 * prepares the main list in two passes around reading it, and starts the one-second tick and the
 * 15-second scan timer. On exit, saveFiles writes both files and saveAsking retries while the user
 * may be asked. A file that existed but could not be read is marked to be kept and is never
 * written.
 */
#include "program.h"
#include "actions.h"
#include "entryediting.h"
#include "mainlayout.h"
#include "mainwindow.h"
#include "menutables.h"
#include "optionpanel.h"

#include "arrange/arrangedmodel.h"
#include "connect/autoconnect.h"
#include "connect/connector.h"
#include "connect/playersdialog.h"
#include "core/programinfo.h"
#include "core/querydialect.h"
#include "dialogs/aboutbox.h"
#include "dialogs/gamepathdialog.h"
#include "finder/finderwindow.h"
#include "finder/playerscan.h"
#include "geo/countryflags.h"
#include "info/infowindow.h"
#include "internet/internetsearch.h"
#include "internet/internetwindow.h"
#include "listview/columns.h"
#include "listview/displaytext.h"
#include "listview/listview.h"
#include "listview/pictureset.h"
#include "listview/rowanimation.h"
#include "listview/serverlistmodel.h"
#include "listview/trayicon.h"
#include "notify/playerwatch.h"
#include "refresh/refreshcontroller.h"
#include "refresh/refreshengine.h"
#include "refresh/replydispatch.h"
#include "refresh/rowupdate.h"
#include "servers/serverlist.h"
#include "store/fileio.h"
#include "store/optionsfile.h"
#include "store/serverlistfile.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unistd.h>

namespace orvane {

namespace {

// Both names are joined to folder_ when reading and writing, and start() removes leftover
// temporaries named after them.
constexpr const char* OPTIONS_FILE = "options.ini";
constexpr const char* SERVER_LIST_FILE = "serverlist.txt";

// The notice is formatted into 256 bytes; a longer host name is cut to what fits.
constexpr std::size_t RESOLVE_NOTICE_HOST_MAX = 181;

// Collects the column-0 text of every row in the list's model, each cut by substr to at most
// maxLength chars; saveFiles uses it for the mask list.
std::vector<std::string> columnTexts(ListView& list, std::size_t maxLength) {
    std::vector<std::string> texts;
    const int rows = list.listModel()->rowCount();
    for (int row = 0; row < rows; ++row)
        texts.push_back(list.listModel()->itemText(row, 0).substr(0, maxLength));
    return texts;
}

// fflush(nullptr) flushes every C stdio stream; _exit then ends without atexit handlers, static
// destructors or Qt teardown, so no worker or window is waited on. This is endProcess's default.
void endAtOnce(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

// The end status when a file could not be written; 1 is every other end.
constexpr int UNSAVED_STATUS = 2;

// File names and failure reasons come from the file helpers as local 8-bit bytes, so they are
// decoded that way for the message boxes.
QString fromBytes(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}

// The Options > Query Protocol items and the choice each stands for.
std::array<std::pair<QAction*, int>, 3> queryProtocolItems(const ProgramActions& actions) {
    // Both loops over this array look an item up by its choice, so its order carries no meaning.
    return {{{actions.queryAutomatic, QUERY_AUTOMATIC},
             {actions.queryLegacyOnly, QUERY_LEGACY_ONLY},
             {actions.querySteamOnly, QUERY_STEAM_ONLY}}};
}

// Retry is the default button, so Enter retries; any result other than Retry counts as giving up.
bool askWithBox(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(PROGRAM_SHORT_NAME), text,
                    QMessageBox::Retry | QMessageBox::Discard);
    box.setDefaultButton(QMessageBox::Retry);
    return box.exec() == QMessageBox::Retry;
}

} // namespace

// The args fill %2 with out and %3 with in; for example active, in 1200, out 300 gives "<title>
// Refreshing... [out: 300, in: 1200 bytes]".
QString refreshTitle(bool active, int in, int out) {
    const QString title = QString::fromLatin1(PROGRAM_TITLE);
    if (!active)
        return title;
    return QStringLiteral("%1 Refreshing... [out: %2, in: %3 bytes]").arg(title).arg(out).arg(in);
}

// The store and both models are parented to this Program, so Qt deletes them with it; each model
// is built over the one before.
Program::Program(std::filesystem::path folder, QObject* parent)
    : QObject(parent), endProcess(endAtOnce), askToRetrySave(askWithBox),
      folder_(std::move(folder)), servers_(new ServerList(this)),
      serverModel_(new ServerListModel(*servers_, this)),
      arranged_(new ArrangedServerModel(*serverModel_, this)), actions_(new ProgramActions(this)) {
    // createWindows runs first: createRefresh sets the connector's dialog owner to the main
    // window, and connectActions connects to panel_.
    createWindows();
    createRefresh();
    connectActions();
    connectArrangement();
    connectInfoWindow();
    connectFinderWindow();
    connectInternetSearch();
    connectHistory();
    connectNotify();
}

// The workers stop before the store and the windows they report to go. The engine serves
// events while it waits for them: the tick, which would start lookups through it, stops
// first.
Program::~Program() {
    // secondTimer_ is still null when start() never ran.
    if (secondTimer_)
        secondTimer_->stop();
    // The engine goes first, while the store, the updater and the windows it reports to are still
    // alive.
    refreshEngine_.reset();
    // An edit still open ends as its list goes, after the editing context.
    mainList().beginLabelEdit = nullptr;
    mainList().labelEditEnded = nullptr;
}

// These four are valid only after createWindows has made the windows.
ListView& Program::mainList() {
    return mainWindow_->serverList();
}
ListView& Program::infoServerList() {
    return infoWindow_->serverList();
}
ListView& Program::maskList() {
    return finderWindow_->maskList();
}
ListView& Program::foundPlayerList() {
    return finderWindow_->foundPlayerList();
}

void Program::createWindows() {
    // The main window shows the arranged model, while the info window is given the plain server
    // model.
    mainWindow_ = std::make_unique<MainWindow>(*actions_, *arranged_);
    infoWindow_ = std::make_unique<InfoWindow>(*serverModel_);
    finderWindow_ = std::make_unique<FinderWindow>();
    // Clearing the flag is what stops the info window from drawing and querying after it closes.
    infoWindow_->closed = [this] { state.infoWindowOpen = false; };
    // The same shortcuts go on all three windows, so a key works whichever one has focus.
    for (QWidget* window :
         {static_cast<QWidget*>(mainWindow_.get()), static_cast<QWidget*>(infoWindow_.get()),
          static_cast<QWidget*>(finderWindow_.get())})
        actions_->installShortcuts(*window);

    rowAnimation_ = new RowAnimation(mainList(), *serverModel_, this);
    trayIcon_ = new TrayIcon(this);
    // release hands the menu from the unique_ptr to the main window; setParent keeps its window
    // flags so it stays a popup, and it is deleted with the main window.
    auto* trayMenu = buildMenu(*actions_, trayPopup()).release();
    trayMenu->setParent(mainWindow_.get(), trayMenu->windowFlags());
    trayIcon_->setMenu(trayMenu);
    connect(trayIcon_, &TrayIcon::doubleClicked, this, &Program::showMonitor);

    // The tray tells of the first selected server, as it changes and when another is
    // selected.
    connect(servers_, &ServerList::rowsChanged, this, [this](int first, int last) {
        // The tip is only rebuilt when the changed range includes the first selected row;
        // showTrayTipOf ignores a row that is not in the store.
        if (const int row = mainList().firstSelectedRow(); row >= first && row <= last)
            showTrayTipOf(row);
    });
    connect(mainList().selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { showTrayTipOf(mainList().firstSelectedRow()); });
    // Lets the main window ask whether any selected row is marked for auto connect.
    mainWindow_->autoConnectMarked = [this] { return selectionHasAutoConnect(); };

    // The panel sits in the main window's client area and is handed the same settings object.
    panel_ = new OptionPanel(&mainWindow_->client(), settings, this);
    // A switch writes the column's visibility into settings.columnTable as well as showing or
    // hiding it.
    panel_->columnSwitched = [this](int logical, bool shown) {
        setColumnShown(mainList(), settings.columnTable, logical, shown);
    };
    panel_->relayout = [this] { layoutMainWindow(); };
    mainWindow_->layoutRequested = [this] { layoutMainWindow(); };
    mainWindow_->moved = [this] { recordWindowPos(mainWindow_.get(), settings); };
    // Widths are recorded as soon as columns are rearranged, not only at exit.
    connect(&mainList(), &ListView::columnsRearranged, this,
            [this] { captureColumnWidths(mainList(), settings.columnTable); });

    // The context holds the store, the main list, the settings and state.labelEditActive; that
    // flag is the one startRefresh and toggleAutoConnect check before acting.
    editing_ = std::make_unique<EntryEditingContext>(
        EntryEditingContext{*servers_, mainList(), settings, state.labelEditActive});
    installLabelEditHooks(*editing_);
}

void Program::createRefresh() {
    // The updater comes first because the dispatcher and the controller are given it by reference.
    rowUpdater_ = new RowUpdater(*servers_, this);
    dispatcher_ = new ReplyDispatcher(*servers_, *rowUpdater_, this);
    // The engine is owned by a unique_ptr rather than a Qt parent, so the destructor can reset it
    // before anything else goes.
    refreshEngine_ = std::make_unique<RefreshEngine>();
    refreshController_ = new RefreshController(*servers_, *refreshEngine_, *rowUpdater_,
                                               *dispatcher_, settings, this);
    refreshController_->visibleRows = [this] { return rowsToAsk(); };
    // The traffic is cached here because updateMainTitle builds the title from these members.
    connect(refreshController_, &RefreshController::trafficChanged, this,
            [this](bool active, int in, int out) {
                trafficActive_ = active;
                trafficIn_ = in;
                trafficOut_ = out;
                updateMainTitle();
            });
    connect(refreshController_, &RefreshController::lookupFailed, this, &Program::resolveFailed);

    // Made after the windows, so the main window exists as owner of the connector's dialogs.
    connector_ = new Connector(*servers_, settings, this);
    connector_->dialogOwner = mainWindow_.get();
    // A quit from the connector takes the same path as Exit: it saves and asks on failure.
    connect(connector_, &Connector::quitRequested, this, &Program::exitProgram);
    connect(rowUpdater_, &RowUpdater::autoConnectDue, this, &Program::autoConnectToRow);
}

// The setting is captured by reference, so it must outlive the action; every call here passes a
// member of settings.
void Program::bindOption(QAction* action, int& setting, std::function<void()> changed) {
    // The check mark decides and the setting follows it, from the menu or from anywhere
    // the action is triggered.
    connect(action, &QAction::toggled, this, [&setting, changed = std::move(changed)](bool on) {
        // Stored as 0 or 1, the form the other code reads back with != 0.
        setting = on ? 1 : 0;
        if (changed)
            changed();
    });
}

void Program::connectActions() {
    ProgramActions& a = *actions_;
    connect(a.exit, &QAction::triggered, this, &Program::exitProgram);
    // The countdown is reset after the refresh starts, so the timed refresh counts from this one;
    // with refreshSeconds 10, the ticks raise it from 1 to 10 and the tenth tick refreshes.
    connect(a.refresh, &QAction::triggered, this, [this] {
        startRefresh();
        state.refreshCountdown = 1;
    });
    connect(a.serverInfo, &QAction::triggered, this, &Program::showServerInfo);
    connect(a.trayServerInfo, &QAction::triggered, this, &Program::showServerInfo);
    connect(a.findPlayers, &QAction::triggered, this, &Program::showFindPlayers);
    connect(a.showMonitor, &QAction::triggered, this, &Program::showMonitor);
    // These commands work through the editing context, which knows the store, the list and the
    // label-edit flag.
    connect(a.editServer, &QAction::triggered, this, [this] { editSelectedRow(*editing_); });
    connect(a.addServer, &QAction::triggered, this, [this] { addServerRow(*editing_); });
    connect(a.deleteServer, &QAction::triggered, this, [this] { deleteSelectedRows(*editing_); });
    connect(a.selectAll, &QAction::triggered, this, [this] { selectAllRows(*editing_); });
    connect(a.moveUp, &QAction::triggered, this, [this] { moveSelected(true); });
    connect(a.moveDown, &QAction::triggered, this, [this] { moveSelected(false); });
    connect(a.connectToServer, &QAction::triggered, this, &Program::connectToSelected);
    connect(a.connectFromList, &QAction::triggered, this, &Program::connectToSelected);
    connect(a.autoConnect, &QAction::triggered, this, &Program::toggleAutoConnect);
    connect(a.setPlayers, &QAction::triggered, this, &Program::setPlayersNumber);
    connect(a.columns, &QAction::triggered, panel_, &OptionPanel::toggleColumnsPanel);
    connect(a.setRefreshTime, &QAction::triggered, panel_, &OptionPanel::toggleRefreshPanel);
    connect(a.gamePath, &QAction::triggered, this, [this] {
        // Both dialogs are modal and owned by the main window for their exec.
        GamePathDialog dialog(settings.gamePath, mainWindow_.get());
        dialog.exec();
    });
    connect(a.about, &QAction::triggered, this, [this] {
        AboutBox box(desktopLinkOpener(), mainWindow_.get());
        box.exec();
    });
    // These four only store the check mark; nothing else is redrawn.
    bindOption(a.addToEnd, settings.addToEnd);
    bindOption(a.confirmConnect, settings.confirmConnect);
    bindOption(a.serialRefresh, settings.serialRefresh);
    bindOption(a.showLocalServers, settings.showLocalServers);
    // The flags are redrawn as soon as the setting changes.
    bindOption(a.countryFlags, settings.showFlags, [this] { showCountryFlags(); });
    bindOption(a.animatedIcons, settings.animatedIcons, [this] {
        serverModel_->setAnimatedIcons(settings.animatedIcons != 0);
        updateAllRows();
    });
    // Turning it off writes the files at once; turning it on writes nothing.
    bindOption(a.quitOnConnect, settings.quitOnConnect, [this] {
        if (!settings.quitOnConnect)
            saveFiles();
    });
    // The checked item is the choice, whichever way it came to be checked.
    for (const auto& [item, choice] : queryProtocolItems(a))
        connect(item, &QAction::toggled, this, [this, choice = choice](bool on) {
            // An item losing its check is ignored; the item gaining it sends its own
            // toggled(true).
            if (on)
                settings.queryDialect = choice;
        });
}

void Program::updateAllRows() {
    rowUpdater_->updateAllRows();
}

void Program::startRefresh() {
    // During a label edit neither the cycle nor the refreshStarted hook runs.
    if (state.labelEditActive)
        return;
    refreshController_->startCycle(-1);
    // Queries the players for the info window after the cycle starts, starts discovery, then
    // redraws the info window from the stored replies.
    queryInfoPlayers();
    refreshController_->startDiscovery();
    showInfoDetails();
    if (refreshStarted)
        refreshStarted();
}

void Program::tick() {
    // Resolvers are started on every tick, whether or not a refresh is due.
    refreshController_->startResolvers();
    // A refreshSeconds of 0 turns timed refresh off, and the countdown just keeps rising. From the
    // initial -1 with refreshSeconds 5, the ticks raise it to 5 and the next tick refreshes.
    if (settings.refreshSeconds != 0 && state.refreshCountdown >= settings.refreshSeconds) {
        state.refreshCountdown = 1;
        startRefresh();
    } else {
        ++state.refreshCountdown;
    }
}

// The server info window follows: it steps with the moved rows.
void Program::moveSelected(bool up) {
    // The index is stepped by one and kept within 0 to count - 1; selectInfoServer then applies
    // it.
    if (up) {
        moveSelectedUp(*editing_);
        if (state.infoServerIndex > 0)
            --state.infoServerIndex;
    } else {
        moveSelectedDown(*editing_);
        if (state.infoServerIndex < servers_->count() - 1)
            ++state.infoServerIndex;
    }
    selectInfoServer();
}

// Connect with no row selected does nothing.
void Program::connectToSelected() {
    // firstSelectedRow gives -1 when nothing is selected.
    if (const int row = mainList().firstSelectedRow(); row >= 0)
        connector_->connectToRow(row);
}

void Program::toggleAutoConnect() {
    if (state.labelEditActive)
        return;
    // Acts on every selected row at once, passing the default from the settings.
    orvane::toggleAutoConnect(*servers_, mainList().selectedRowNumbers(),
                              settings.autoConnectDefault);
    // The redraw shows the marks and fires a threshold that is already reached.
    updateAllRows();
}

void Program::setPlayersNumber() {
    PlayersDialog dialog(settings.autoConnectDefault, mainWindow_.get());
    dialog.exec();
}

void Program::showPopupMenu(std::span<const MenuEntry> entries, const char* title) {
    // The menu is built anew for each popup and deleted by the unique_ptr once exec returns.
    const std::unique_ptr<QMenu> menu = buildMenu(*actions_, entries);
    menu->setTitle(QString::fromLatin1(title));
    menu->exec(QCursor::pos());
}

void Program::showAndRaise(QWidget& window) {
    // showNormal also restores a minimized or hidden window before it is raised and activated.
    window.showNormal();
    window.raise();
    window.activateWindow();
}

void Program::showMonitor() {
    showAndRaise(*mainWindow_);
}

void Program::showTrayTipOf(int row) {
    // Rows outside the store, including -1 for no selection, leave the tip as it was.
    if (servers_->contains(row))
        trayIcon_->setTip(displayText(trayTooltip(servers_->label(row), servers_->entry(row))));
}

bool Program::selectionHasAutoConnect() {
    const std::vector<int> rows = mainList().selectedRowNumbers();
    // An empty selection gives false.
    return std::any_of(rows.begin(), rows.end(),
                       [this](int row) { return hasAutoConnect(servers_->entry(row)); });
}

void Program::resolveFailed(const std::string& host) {
    // Only the first failure of a run is shown; later ones return here without a word.
    if (state.resolveErrorShown)
        return;
    state.resolveErrorShown = true;
    // The host is cut so the notice stays within its 256 bytes.
    const std::string shown = host.substr(0, RESOLVE_NOTICE_HOST_MAX);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Invalid host name"),
                    QStringLiteral("Can't resolve - %1.\nEntry disabled. You better delete or "
                                   "modify this record.")
                        .arg(QString::fromUtf8(shown.data(), qsizetype(shown.size()))),
                    QMessageBox::Ok);
    box.exec();
}

// A file that is missing gives the defaults; one that is there but cannot be read is
// told to the user once the window shows, and left alone for good.
std::optional<std::string> Program::readFile(const char* name, bool& unreadable) {
    std::string reason;
    // No bytes with an empty reason means the file is missing: not unreadable, and the defaults
    // stay. The flag is set on every call, so it reflects this read only.
    std::optional<std::string> bytes = readWholeFile(folder_ / name, &reason);
    unreadable = !bytes && !reason.empty();
    if (unreadable)
        unreadable_.push_back({name, reason});
    return bytes;
}

void Program::reportUnreadableFiles() {
    // Nothing is shown when every file was read or was missing.
    if (unreadable_.empty())
        return;
    QString text;
    for (const FileProblem& problem : unreadable_)
        text += QStringLiteral("The file \"%1\" could not be read: %2.\n")
                    .arg(fromBytes(problem.file), fromBytes(problem.reason));
    text += QStringLiteral("Orvane leaves it as it is and will not write it when it ends.");
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(PROGRAM_SHORT_NAME), text,
                    QMessageBox::Ok);
    box.exec();
}

void Program::loadOptions() {
    // The lists are emptied whether or not the file opens.
    servers_->reset();
    foundPlayerList().listModel()->deleteAllRows();
    maskList().listModel()->deleteAllRows();
    // keepOptionsFile_ is set here and stops saveFiles from writing over a file that could not be
    // read.
    const std::optional<std::string> bytes = readFile(OPTIONS_FILE, keepOptionsFile_);
    if (!bytes)
        return;
    // The parsed values go straight into settings; the masks and the window placement come back
    // separately.
    const OptionsFileContent content = readOptionsFile(*bytes, settings);
    // Masks are appended in file order after any already in the list.
    for (const std::string& mask : content.masks)
        maskList().listModel()->insertListRow(maskList().listModel()->rowCount(), mask);
    // The layout is redone only when a placement was restored.
    if (content.windowPlacement) {
        restoreWindowPos(mainWindow_.get(), *content.windowPlacement);
        layoutMainWindow();
    }
}

void Program::loadServerList() {
    // The store is emptied again here, so only the server list file's rows end up in it.
    servers_->reset();
    foundPlayerList().listModel()->deleteAllRows();
    const std::optional<std::string> bytes = readFile(SERVER_LIST_FILE, keepServerListFile_);
    if (!bytes)
        return;
    std::vector<std::string> masks;
    std::vector<ServerRow> rows;
    for (const ServerListRow& row : readServerListFile(*bytes, settings, masks)) {
        // Each row gets a new entry holding only its address; the refresh fills in the rest.
        auto entry = std::make_shared<ServerEntry>();
        entry->address = row.address;
        rows.push_back({row.label, std::move(entry)});
    }
    // The whole list replaces the store in one reset.
    servers_->reset(std::move(rows));
    for (const std::string& mask : masks)
        maskList().listModel()->insertListRow(maskList().listModel()->rowCount(), mask);
}

void Program::prepareMainList(bool firstPass) {
    // The Address column is always shown, whatever its stored setting.
    for (int logical = COLUMN_ADDRESS; logical < COLUMN_COUNT; ++logical)
        setColumnShown(mainList(), settings.columnTable, logical,
                       logical == COLUMN_ADDRESS ||
                           settings.columnTable[std::size_t(logical)].shown != 0);
    serverModel_->setAnimatedIcons(settings.animatedIcons != 0);
    // The first pass, before the server list is read, only sets the icons; the second applies the
    // stored options to the menus and shows the window.
    if (firstPass) {
        mainWindow_->setWindowIcon(programIcon());
        QApplication::setWindowIcon(programIcon());
    } else {
        const std::pair<QAction*, int> options[] = {
            {actions_->showLocalServers, settings.showLocalServers},
            {actions_->addToEnd, settings.addToEnd},
            {actions_->confirmConnect, settings.confirmConnect},
            {actions_->animatedIcons, settings.animatedIcons},
            {actions_->quitOnConnect, settings.quitOnConnect},
            {actions_->serialRefresh, settings.serialRefresh},
            {actions_->hideEmpty, settings.hideEmpty},
            {actions_->hideFull, settings.hideFull},
            {actions_->hideNotAnswering, settings.hideNotAnswering},
            {actions_->hidePassworded, settings.hidePassworded},
            {actions_->countryFlags, settings.showFlags},
            {actions_->keepHistory, settings.keepHistory}};
        // Showing the settings is not changing them.
        for (const auto& [action, setting] : options) {
            // The blocker keeps toggled from reaching bindOption, which would write the setting
            // again and run its change hook; quitOnConnect's hook would save the files.
            const QSignalBlocker blocker(action);
            action->setChecked(setting != 0);
        }
        applyArrangement();
        showCountryFlags();
        // Unblocked, so the group clears the other items; the choice is set to itself.
        for (const auto& [item, choice] : queryProtocolItems(*actions_))
            if (choice == settings.queryDialect)
                item->setChecked(true);
        showNotifyOptions();
        mainWindow_->showNormal();
    }
}

void Program::start() {
    // What a save killed halfway left behind. The folder is this process's since main()
    // claimed it, and nothing is saved yet: whatever is there now is left over.
    const std::filesystem::file_time_type startedAt = std::filesystem::file_time_type::clock::now();
    removeStaleTemporaries(folder_, SERVER_LIST_FILE, startedAt);
    removeStaleTemporaries(folder_, OPTIONS_FILE, startedAt);
    // A default size, which a placement in the options file may replace.
    mainWindow_->resize(692, 256);
    mainWindow_->setWindowTitle(QString::fromLatin1(PROGRAM_TITLE));
    // The options are read first: the history setting and the first pass of the main list need
    // them.
    loadOptions();
    applyHistorySetting();
    prepareMainList(true);
    // The store is still empty at this first start.
    startRefresh();
    loadServerList();
    prepareMainList(false);
    trayIcon_->add(QString::fromLatin1(PROGRAM_SHORT_NAME));
    // The panel switches follow columnTable as the options file set it.
    panel_->setSwitchesFromSettings();
    applyColumnWidths(mainList(), settings.columnTable);
    infoWindow_->layoutInfoWindow();
    layoutMainWindow();
    finderWindow_->layoutFinderWindow();
    // Again once the list is read and has its size, so the first cycle asks the rows in
    // view.
    startRefresh();
    secondTimer_ = new QTimer(this);
    connect(secondTimer_, &QTimer::timeout, this, &Program::tick);
    // A 1000 ms interval makes the tick count seconds for refreshCountdown.
    secondTimer_->start(1000);
    rowAnimation_->start();
    // The finder keeps its players fresh while it is shown.
    scanTimer_ = new QTimer(this);
    // Each 15000 ms timeout starts a player scan.
    connect(scanTimer_, &QTimer::timeout, playerScan_, &PlayerScan::start);
    scanTimer_->start(15000);
    // The refresh time is fixed before the slider is set up from it.
    fixRefreshTime(settings);
    panel_->setupRefreshSlider();
    // Last, once every window is laid out; the box blocks until it is closed.
    reportUnreadableFiles();
}

void Program::layoutMainWindow() {
    // The qualified name calls the free layout function, not this member.
    orvane::layoutMainWindow(mainWindow_.get(), &mainWindow_->client(), &mainList(), *panel_,
                             settings);
    placeFilterBar();
}

std::vector<Program::FileProblem> Program::saveFiles() {
    std::vector<FileProblem> failed;
    // A kept file is skipped quietly and is not reported as failed.
    const auto write = [&](const char* name, bool keep, const std::string& bytes) {
        std::string reason;
        if (!keep && !writeWholeFile(folder_ / name, bytes, &reason))
            failed.push_back({name, reason});
    };
    // Either file may fail on its own; the other is still written.
    std::vector<ServerListRow> rows;
    // Labels are cut to LIST_TEXT_MAX before formatting, as the masks are below.
    for (int row = 0; row < servers_->count(); ++row)
        rows.push_back(
            {servers_->label(row).substr(0, LIST_TEXT_MAX), servers_->entry(row).address});
    write(SERVER_LIST_FILE, keepServerListFile_, formatServerListFile(rows));
    write(OPTIONS_FILE, keepOptionsFile_,
          formatOptionsFile(settings, columnTexts(maskList(), LIST_TEXT_MAX)));
    return failed;
}

void Program::exitProgram() {
    // Exit may ask the user; a signal cannot.
    endAfterSaving(true);
}

void Program::exitAfterSignal() {
    endAfterSaving(false);
}

void Program::endAfterSaving(bool askUser) {
    // Status 1 when every file was written, 2 otherwise; the tray icon is removed either way.
    const bool saved = saveAsking([askUser] { return askUser; });
    trayIcon_->remove();
    endProcess(saved ? 1 : UNSAVED_STATUS);
}

void Program::saveForSessionEnd(const std::function<bool()>& mayAsk) {
    // The result is dropped: the program keeps running whether or not the files were written.
    saveAsking(mayAsk);
}

bool Program::saveAsking(const std::function<bool()>& mayAsk) {
    // Widths are captured once, before the first attempt.
    captureColumnWidths(mainList(), settings.columnTable);
    std::vector<FileProblem> failed = saveFiles();
    // Each round lists only what failed last time. Without asking, each failure goes to stderr and
    // the loop stops; with Retry, both files are written again. For example, if the options file
    // fails and Retry is chosen, the server list is written a second time as well.
    while (!failed.empty()) {
        const bool askUser = mayAsk();
        QString text;
        for (const FileProblem& problem : failed) {
            text += QStringLiteral("The file \"%1\" could not be saved: %2.\n")
                        .arg(fromBytes(problem.file), fromBytes(problem.reason));
            if (!askUser)
                std::fprintf(stderr, "orvane: %s could not be saved: %s\n", problem.file.c_str(),
                             problem.reason.c_str());
        }
        text += QStringLiteral("Retry, or discard what changed in this session?");
        // A null askToRetrySave counts as giving up.
        if (!askUser || !askToRetrySave || !askToRetrySave(text))
            break;
        failed = saveFiles();
    }
    return failed.empty();
}

} // namespace orvane
