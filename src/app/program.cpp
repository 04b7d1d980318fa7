#include "program.h"
#include "commandids.h"
#include "entryediting.h"
#include "mainlayout.h"
#include "mainwindow.h"
#include "menutables.h"
#include "optionpanel.h"

#include "core/programinfo.h"
#include "finder/finderwindow.h"
#include "info/infowindow.h"
#include "listview/columns.h"
#include "listview/columnset.h"
#include "listview/displaytext.h"
#include "listview/listview.h"
#include "listview/trayicon.h"
#include "refresh/refreshengine.h"
#include "refresh/rowupdate.h"
#include "store/fileio.h"
#include "store/optionsfile.h"
#include "store/serverlistfile.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace orvane {

namespace {

constexpr const char* OPTIONS_FILE = "options.ini";
constexpr const char* SERVER_LIST_FILE = "serverlist.txt";

// The notice is formatted into 256 bytes; a longer host name is cut to what fits.
constexpr std::size_t RESOLVE_NOTICE_HOST_MAX = 181;

std::vector<std::string> columnTexts(ListView& list, std::size_t maxLength) {
    std::vector<std::string> texts;
    const int rows = list.listModel()->rowCount();
    for (int row = 0; row < rows; ++row)
        texts.push_back(list.listModel()->itemText(row, 0).substr(0, maxLength));
    return texts;
}

void endAtOnce(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace

Program::Program(std::filesystem::path folder, QObject* parent)
    : QObject(parent), endProcess(endAtOnce), folder_(std::move(folder)) {
    createWindows();
    connectMainWindow();
    registerCommands();
}

// The workers stop before the windows and lists they reach go. The engine serves events
// while it waits for them, with refreshEngine_ already empty: the tick, which would start
// resolvers through it, stops first.
Program::~Program() {
    if (secondTimer_)
        secondTimer_->stop();
    refreshEngine_.reset();
}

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
    mainWindow_ = std::make_unique<MainWindow>(*this);
    infoWindow_ = std::make_unique<InfoWindow>();
    finderWindow_ = std::make_unique<FinderWindow>();
    infoWindow_->closed = [this] { state.infoWindowOpen = 0; };
    for (QWidget* window :
         {static_cast<QWidget*>(mainWindow_.get()), static_cast<QWidget*>(infoWindow_.get()),
          static_cast<QWidget*>(finderWindow_.get())})
        installAccelerators(*window, *this);

    trayIcon_ = new TrayIcon(this);
    auto* trayMenu = buildCommandMenu(*this, trayPopup()).release();
    trayMenu->setParent(mainWindow_.get(), trayMenu->windowFlags());
    trayIcon_->setMenu(trayMenu);
    connect(trayIcon_, &TrayIcon::doubleClicked, this, [this] { showMonitor(); });
}

void Program::connectMainWindow() {
    rowUpdater_ = std::make_unique<RowUpdater>(mainList(), settings);
    rowUpdater_->setTrayTooltip = [this](const std::string& tip) {
        trayIcon_->setTip(displayText(tip));
    };
    rowUpdater_->sendCommand = [this](int id, int row) { command(id, row); };

    refreshEngine_ =
        std::make_unique<RefreshEngine>(mainList(), infoServerList(), *rowUpdater_, settings);
    refreshEngine_->setTitle = [this](const QString& title) { mainWindow_->setWindowTitle(title); };
    refreshEngine_->resolveFailed = [this](const std::string& host) { resolveFailed(host); };

    panel_ = new OptionPanel(&mainWindow_->client(), settings, this);
    panel_->columnSwitched = [this](int logical, bool shown) {
        setColumnShown(mainList(), settings.columnTable, logical, shown,
                       [this] { updateAllRows(); });
    };
    panel_->relayout = [this] { layoutMainWindow(); };
    mainWindow_->layoutRequested = [this] { layoutMainWindow(); };
    mainWindow_->moved = [this] { recordWindowPos(mainWindow_.get(), settings); };
    connect(&mainList(), &ListView::columnsRearranged, this,
            [this] { captureColumnWidths(mainList(), settings.columnTable); });

    editing_ = std::make_unique<EntryEditingContext>(EntryEditingContext{
        mainList(), infoServerList(), settings, state.labelEditActive, state.infoServerIndex,
        [this](int logical) { return listColumnOf(mainList(), logical); },
        [this](int row) { rowUpdater_->updateRow(row, -1); }});
    installLabelEditHooks(*editing_);
}

void Program::layoutMainWindow() {
    orvane::layoutMainWindow(mainWindow_.get(), &mainWindow_->client(), &mainList(), *panel_,
                             settings);
}

void Program::setCommand(int id, CommandHandler handler) {
    commands_[id] = std::move(handler);
}

void Program::command(int id, int row) {
    const auto it = commands_.find(id);
    if (it != commands_.end())
        it->second(row);
}

void Program::registerCommands() {
    setCommand(CMD_CLOSE, [this](int) { exitProgram(); });
    setCommand(CMD_EXIT, [this](int) { exitProgram(); });
    setCommand(CMD_NOTHING, [](int) {});
    setCommand(CMD_REFRESH, [this](int) {
        startRefresh();
        state.refreshCountdown = 1;
    });
    for (int id : {CMD_SERVER_INFO, CMD_SERVER_INFO_LIST, CMD_SERVER_INFO_KEY})
        setCommand(id, [this](int) { showServerInfo(); });
    for (int id : {CMD_FIND_PLAYERS, CMD_FIND_PLAYERS_KEY})
        setCommand(id, [this](int) { showFindPlayers(); });
    setCommand(CMD_SHOW_MONITOR, [this](int) { showMonitor(); });
    setCommand(CMD_EDIT, [this](int) { editSelectedRow(*editing_); });
    setCommand(CMD_ADD_SERVER, [this](int) { addServerRow(*editing_); });
    setCommand(CMD_DELETE_SERVER, [this](int) { deleteSelectedRows(*editing_); });
    setCommand(CMD_SELECT_ALL, [this](int) { selectAllRows(*editing_); });
    setCommand(CMD_MOVE_UP, [this](int) { moveUpCommand(*editing_); });
    setCommand(CMD_MOVE_DOWN, [this](int) { moveDownCommand(*editing_); });
    for (int id : {int(CMD_COLUMNS), int(CMD_SET_REFRESH_TIME), int(IDC_SWITCH_IP_PORT),
                   int(IDC_SWITCH_NAME), int(IDC_SWITCH_MAP), int(IDC_SWITCH_MOD),
                   int(IDC_SWITCH_PLAYERS), int(IDC_SWITCH_PING), int(IDC_SWITCH_AUTOCONNECT),
                   int(IDC_COLUMNS_BUTTON), int(IDC_REFRESH_BUTTON)})
        setCommand(id, [this, id](int) { panel_->handleCommand(id); });
    setCommand(CMD_ADD_TO_END,
               [this](int) { settings.ADDTOEND = mainWindow_->toggleMenuCheck(CMD_ADD_TO_END); });
    setCommand(CMD_CONFIRM, [this](int) { toggleOption(CMD_CONFIRM, settings.CONFIRM); });
    setCommand(CMD_SERIAL_REFRESH,
               [this](int) { toggleOption(CMD_SERIAL_REFRESH, settings.SERIALMODE); });
    setCommand(CMD_SHOW_LOCAL, [this](int) { toggleOption(CMD_SHOW_LOCAL, settings.SHOWLOCAL); });
    setCommand(CMD_ANIMATED_ICONS, [this](int) {
        toggleOption(CMD_ANIMATED_ICONS, settings.ANIMICONS);
        updateAllRows();
    });
    setCommand(CMD_QUIT_ON_CONNECT, [this](int) {
        toggleOption(CMD_QUIT_ON_CONNECT, settings.QUITONCON);
        // Turning it off writes the files at once; turning it on writes nothing.
        if (!settings.QUITONCON)
            saveFiles();
    });
}

// The menu's check mark decides and the setting follows it.
void Program::toggleOption(int command, int& setting) {
    const QAction* action = mainWindow_->menuAction(command);
    const bool wasChecked = action && action->isChecked();
    setting = wasChecked ? 0 : 1;
    mainWindow_->setMenuCheck(command, !wasChecked);
}

void Program::updateAllRows() {
    rowUpdater_->updateAllRows();
}

void Program::startRefresh() {
    if (state.labelEditActive)
        return;
    refreshEngine_->startRefreshCycle(-1);
    refreshEngine_->startDiscovery();
    if (refreshStarted)
        refreshStarted();
}

void Program::tick() {
    refreshEngine_->startResolvers();
    if (settings.REFRESHTIME != 0 && state.refreshCountdown >= settings.REFRESHTIME) {
        state.refreshCountdown = 1;
        startRefresh();
    } else {
        ++state.refreshCountdown;
    }
}

void Program::showServerInfo() {
    state.infoServerIndex = mainList().firstSelectedRow();
    infoWindow_->showNormal();
    infoWindow_->raise();
    infoWindow_->activateWindow();
    if (state.infoServerIndex != -1)
        infoServerList().setRowSelected(state.infoServerIndex, true);
    state.infoWindowOpen = 1;
    startRefresh();
}

void Program::showFindPlayers() {
    finderWindow_->showNormal();
    finderWindow_->raise();
    finderWindow_->activateWindow();
}

void Program::showMonitor() {
    mainWindow_->showNormal();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

void Program::resolveFailed(const std::string& host) {
    if (state.resolveErrorShown)
        return;
    state.resolveErrorShown = true;
    const std::string shown = host.substr(0, RESOLVE_NOTICE_HOST_MAX);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Invalid host name"),
                    QStringLiteral("Can't resolve - %1.\nEntry disabled. You better delete or "
                                   "modify this record.")
                        .arg(QString::fromUtf8(shown.data(), qsizetype(shown.size()))),
                    QMessageBox::Ok);
    box.exec();
}

void Program::loadOptions() {
    // The lists are emptied whether or not the file opens.
    mainList().listModel()->deleteAllRows();
    foundPlayerList().listModel()->deleteAllRows();
    maskList().listModel()->deleteAllRows();
    infoServerList().listModel()->deleteAllRows();
    const std::optional<std::string> bytes = readWholeFile(folder_ / OPTIONS_FILE);
    if (!bytes)
        return;
    const OptionsFileContent content = readOptionsFile(*bytes, settings);
    for (const std::string& mask : content.masks)
        maskList().listModel()->insertListRow(maskList().listModel()->rowCount(), mask);
    if (content.windowPlacement) {
        restoreWindowPos(mainWindow_.get(), *content.windowPlacement);
        layoutMainWindow();
    }
}

void Program::loadServerList() {
    mainList().listModel()->deleteAllRows();
    foundPlayerList().listModel()->deleteAllRows();
    infoServerList().listModel()->deleteAllRows();
    const std::optional<std::string> bytes = readWholeFile(folder_ / SERVER_LIST_FILE);
    if (!bytes)
        return;
    std::vector<std::string> masks;
    for (const ServerListRow& row : readServerListFile(*bytes, settings, masks)) {
        auto entry = std::make_shared<ServerEntry>();
        entry->address = row.address;
        mainList().listModel()->insertListRow(mainList().listModel()->rowCount(), row.label,
                                              std::move(entry));
        infoServerList().listModel()->insertListRow(infoServerList().listModel()->rowCount(),
                                                    row.label);
    }
    for (const std::string& mask : masks)
        maskList().listModel()->insertListRow(maskList().listModel()->rowCount(), mask);
}

void Program::prepareMainList(bool firstPass) {
    if (firstPass)
        createColumns(mainList(), {}); // no rows, no columns: the column model adds them
    const auto redrawAll = [this] { updateAllRows(); };
    setColumnShown(mainList(), settings.columnTable, COLUMN_ADDRESS, true, redrawAll);
    for (int logical = COLUMN_IP_PORT; logical < COLUMN_COUNT; ++logical)
        setColumnShown(mainList(), settings.columnTable, logical,
                       settings.columnTable[std::size_t(logical)].shown != 0, redrawAll);
    if (firstPass) {
        mainWindow_->setWindowIcon(crosshairIcon());
        QApplication::setWindowIcon(crosshairIcon());
    } else {
        mainWindow_->setMenuCheck(CMD_SHOW_LOCAL, settings.SHOWLOCAL != 0);
        mainWindow_->setMenuCheck(CMD_ADD_TO_END, settings.ADDTOEND != 0);
        mainWindow_->setMenuCheck(CMD_CONFIRM, settings.CONFIRM != 0);
        mainWindow_->setMenuCheck(CMD_ANIMATED_ICONS, settings.ANIMICONS != 0);
        mainWindow_->setMenuCheck(CMD_QUIT_ON_CONNECT, settings.QUITONCON != 0);
        mainWindow_->setMenuCheck(CMD_SERIAL_REFRESH, settings.SERIALMODE != 0);
        mainWindow_->showNormal();
    }
    startRefresh();
}

void Program::start() {
    mainWindow_->resize(692, 256);
    mainWindow_->setWindowTitle(QString::fromLatin1(PROGRAM_TITLE));
    loadOptions();
    prepareMainList(true);
    loadServerList();
    prepareMainList(false);
    trayIcon_->add(QString::fromLatin1(PROGRAM_SHORT_NAME));
    panel_->setSwitchesFromSettings();
    applyColumnWidths(mainList(), settings.columnTable);
    infoWindow_->layoutInfoWindow();
    layoutMainWindow();
    finderWindow_->layoutFinderWindow();
    secondTimer_ = new QTimer(this);
    connect(secondTimer_, &QTimer::timeout, this, &Program::tick);
    secondTimer_->start(1000);
    fixRefreshTime(settings);
    panel_->setupRefreshSlider();
}

void Program::saveFiles() {
    std::vector<ServerListRow> rows;
    const int count = mainList().listModel()->rowCount();
    for (int row = 0; row < count; ++row) {
        const auto entry = mainList().listModel()->rowEntry(row);
        rows.push_back({mainList().listModel()->itemText(row, 0).substr(0, LIST_TEXT_MAX),
                        entry ? entry->address : std::string()});
    }
    // Either file may fail on its own; the other is still written.
    writeWholeFile(folder_ / SERVER_LIST_FILE, formatServerListFile(rows));
    writeWholeFile(folder_ / OPTIONS_FILE,
                   formatOptionsFile(settings, columnTexts(maskList(), LIST_TEXT_MAX)));
}

void Program::exitProgram() {
    captureColumnWidths(mainList(), settings.columnTable);
    saveFiles();
    trayIcon_->remove();
    endProcess(1);
}

} // namespace orvane
