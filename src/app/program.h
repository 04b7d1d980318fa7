#pragma once

#include "menutables.h"

#include "store/settings.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QAction;
class QTimer;

namespace orvane {

class ArrangedServerModel;
class Connector;
class CountryFlags;
class DesktopNotifier;
class FilterBar;
struct EntryEditingContext;
struct Notice;
class PlayerWatch;
class ProgressPacer;
struct PlayerFind;
struct ServerPlayers;
class FinderWindow;
class HistoryRecorder;
class InfoWindow;
class InternetSearch;
class InternetWindow;
class ListView;
class MainWindow;
class OptionPanel;
class ProgramActions;
class RefreshController;
class RefreshEngine;
class ReplyDispatcher;
class PlayerScan;
class RowAnimation;
class RowUpdater;
class ServerList;
class ServerListModel;
class TrayIcon;
struct VisibleRows;

// The process-wide values the windows share.
struct ProgramState {
    bool labelEditActive = false; // a row's label is being edited in place
    int infoServerIndex = 0;      // the main-list row the server info window shows, or -1
    bool infoWindowOpen = false;  // the server info window may draw and query
    bool rulesShown = false;      // the info window's rules pane is open
    int refreshCountdown = -1;    // seconds since the last timed or commanded refresh
    bool resolveErrorShown = false;
    bool historyFaultShown = false; // the history's first fault has been told
};

// The program: the store of servers and the models over it, the three windows, the
// refresh, the settings, and the actions every menu, key and button triggers.
class Program : public QObject {
    Q_OBJECT
public:
    // `folder` holds "options.ini" and "serverlist.txt".
    explicit Program(std::filesystem::path folder, QObject* parent = nullptr);
    ~Program() override;

    Settings settings;
    ProgramState state;

    ServerList& servers() { return *servers_; }
    ServerListModel& serverModel() { return *serverModel_; }
    // The main list's rows as it shows them: sorted, filtered.
    ArrangedServerModel& arrangedModel() { return *arranged_; }
    FilterBar& filterBar() { return *filterBar_; }
    ProgramActions& actions() { return *actions_; }
    MainWindow& mainWindow() { return *mainWindow_; }
    InfoWindow& infoWindow() { return *infoWindow_; }
    FinderWindow& finderWindow() { return *finderWindow_; }
    TrayIcon& trayIcon() { return *trayIcon_; }
    OptionPanel& optionPanel() { return *panel_; }
    RowUpdater& rowUpdater() { return *rowUpdater_; }
    RowAnimation& rowAnimation() { return *rowAnimation_; }
    PlayerScan& playerScan() { return *playerScan_; }
    // Each cycle's players and ping, kept in "history.sqlite"; tests drive its clock.
    HistoryRecorder& history() { return *history_; }
    // The network side of refreshing; tests put another host name lookup in before start().
    RefreshEngine& refreshEngine() { return *refreshEngine_; }
    // Whom refreshing asks; tests point discovery elsewhere before start().
    RefreshController& refreshController() { return *refreshController_; }
    // Starts the game on a server; tests replace its questions and its start.
    Connector& connector() { return *connector_; }
    // Watching in the background and the notifications it sends; tests give the notifier
    // a bus of their own and the watch a clock.
    PlayerWatch& playerWatch() { return *watch_; }
    DesktopNotifier& notifier() { return *notifier_; }
    ListView& mainList();
    ListView& infoServerList();
    ListView& maskList();
    ListView& foundPlayerList();
    // The Internet servers window, made when first asked for (after start(), which reads
    // the settings it shows), and the search that fills it.
    InternetWindow& internetWindow();
    InternetSearch& internetSearch() { return *internetSearch_; }

    // Start-up: read both files, show the main window, start the timers.
    void start();
    // One refresh start; nothing while a label is being edited.
    void startRefresh();
    // Called on every refresh start (tests count them).
    std::function<void()> refreshStarted;
    // The per-second tick of the main window.
    void tick();

    // A file the program could not read or write, and why.
    struct FileProblem {
        std::string file;
        std::string reason;
    };
    // Writes both files, but not one that was there and could not be read at start-up:
    // that one is left as it is. Returns the files that could not be written.
    std::vector<FileProblem> saveFiles();
    // Captures the widths, writes both files, removes the tray icon and ends with status
    // 1. When a file cannot be written, the user is asked to try again or to give up the
    // changes; giving up ends with status 2.
    void exitProgram();
    // The same when a signal ends the program: nobody can be asked, so a file that could
    // not be written is told on standard error, and the status is 2.
    void exitAfterSignal();
    // The desktop session is ending: both files are written as on Exit, and the program
    // runs on, since the logout may yet be cancelled. `mayAsk` is called only when a file
    // could not be written, and says whether the user may be asked to try again.
    void saveForSessionEnd(const std::function<bool()>& mayAsk);
    // How the process ends; tests replace it. By default output is flushed and the
    // process ends at once, without waiting for workers.
    std::function<void(int status)> endProcess;
    // Asks whether to try the save again (true) or to give up (false), showing `text`;
    // tests replace it.
    std::function<bool(const QString& text)> askToRetrySave;
    // Asks whether to delete the history of every server; tests replace it.
    std::function<bool()> askToClearHistory;

    // A host name could not be resolved: shown once per run.
    void resolveFailed(const std::string& host);

    // Lays the main window out: the list and the option panel.
    void layoutMainWindow();

    // Redraws every row of the main list.
    void updateAllRows();

    // A click on a header of the main list: sorts by its column, then reverses the
    // order, then returns to the list's own order.
    void sortByHeader(int logical);
    // The rows a refresh cycle asks: those in view, and those the filter hides.
    VisibleRows rowsToAsk();

    // The server info window's title and player table, and its rules table, drawn from
    // the stored replies of the server it shows (`state.infoServerIndex`). Nothing while
    // the window is closed; the rules only while their pane is open.
    void showInfoDetails();
    void showInfoRules();
    // The info window's refresh: its selected server's details, players and rules.
    void refreshInfoServer();

private:
    void createWindows();
    void createRefresh();
    void connectActions();
    void bindOption(QAction* action, int& setting, std::function<void()> changed = {});
    void loadOptions();
    void loadServerList();
    std::optional<std::string> readFile(const char* name, bool& unreadable);
    void reportUnreadableFiles();
    void endAfterSaving(bool askUser);
    // Captures the widths and writes both files; a failure is asked about while `mayAsk`
    // allows, told on standard error otherwise. Whether every file was written.
    bool saveAsking(const std::function<bool()>& mayAsk);
    void prepareMainList(bool firstPass);
    void connectArrangement();
    // The sort and the filter from the settings, onto the list, its header, the filter
    // bar and the commands that depend on them.
    void applyArrangement();
    void applyFilter();
    void updateMoveCommands();
    void updateMainTitle();
    void placeFilterBar();
    // The flags before the server names, as the setting says; the database is opened the
    // first time they are shown.
    void showCountryFlags();
    void showServerInfo();
    void showFindPlayers();
    void showMonitor();
    void moveSelected(bool up);
    void selectInfoServer();
    // Makes `row` the server the info window shows; the rules of another server than the
    // one shown go from the pane at once, so they never stand for the new one's.
    void chooseInfoServer(int row);
    static void showAndRaise(QWidget& window);
    void connectInfoWindow();
    void connectFinderWindow();
    void connectInternetSearch();
    void showInternetServers();
    void fetchInternetServers();
    // The selected servers of the Internet servers window join the main list at its end,
    // each address once.
    void addInternetServersToList();
    void showInternetProgress();
    void connectHistory();
    // Keep History as the options file has it.
    void applyHistorySetting();
    // The info window's history pane, for the server it shows, while the pane is open.
    void showInfoHistory();
    void clearHistory();
    void reportHistoryFault(const QString& text);
    // Watching in the background and the notifications (notifycommands.cpp).
    void connectNotify();
    void showNotifyOptions();
    void watchAfterCycle(bool wholeList);
    void watchAfterScan(std::vector<PlayerFind> finds, std::vector<ServerPlayers> servers);
    void autoConnectToRow(int row);
    void takeNotifyAction(const Notice& notice, const QString& action);
    // The found player's server: connect to it, or open the info window on it with the
    // player selected.
    void connectToFound();
    void showServerInfoOfFound();
    // The main list's row of the selected found player: the first whose label is his
    // server's, or -1.
    int serverRowOfFound() const;
    void queryInfoPlayers();
    void stepInfoServer(bool up);
    void updateInfoRules();
    void showPopupMenu(std::span<const MenuEntry> entries, const char* title);
    void showTrayTipOf(int row);
    void connectToSelected();
    void toggleAutoConnect();
    void setPlayersNumber();
    bool selectionHasAutoConnect();

    std::filesystem::path folder_;
    // Files that were there but could not be read: never written over.
    bool keepOptionsFile_ = false;
    bool keepServerListFile_ = false;
    std::vector<FileProblem> unreadable_;
    ServerList* servers_;
    ServerListModel* serverModel_;
    ArrangedServerModel* arranged_;
    ProgramActions* actions_;
    FilterBar* filterBar_ = nullptr;
    std::unique_ptr<CountryFlags> countryFlags_;
    bool countryDatabaseMissing_ = false;
    // The traffic of the running cycle, for the title.
    bool trafficActive_ = false;
    int trafficIn_ = 0;
    int trafficOut_ = 0;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<InfoWindow> infoWindow_;
    std::unique_ptr<FinderWindow> finderWindow_;
    bool finderPlaced_ = false; // moved over the main window when it first opened
    std::unique_ptr<InternetWindow> internetWindow_;
    InternetSearch* internetSearch_ = nullptr;
    ServerListModel* internetModel_ = nullptr;
    ProgressPacer* internetPacer_ = nullptr;
    TrayIcon* trayIcon_ = nullptr;
    OptionPanel* panel_ = nullptr;
    RowUpdater* rowUpdater_ = nullptr;
    RowAnimation* rowAnimation_ = nullptr;
    ReplyDispatcher* dispatcher_ = nullptr;
    std::unique_ptr<RefreshEngine> refreshEngine_;
    RefreshController* refreshController_ = nullptr;
    Connector* connector_ = nullptr;
    std::unique_ptr<EntryEditingContext> editing_;
    QTimer* secondTimer_ = nullptr;
    QTimer* scanTimer_ = nullptr;
    PlayerScan* playerScan_ = nullptr;
    HistoryRecorder* history_ = nullptr;
    DesktopNotifier* notifier_ = nullptr;
    std::unique_ptr<PlayerWatch> watch_;
    bool rulesRenderBusy_ = false;
};

// The main window's title: the plain title, or while a cycle runs its traffic.
QString refreshTitle(bool active, int in, int out);
// The same, with "N of M servers" while a filter hides rows.
QString mainTitle(bool active, int in, int out, int shown, int total);

} // namespace orvane
