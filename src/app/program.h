#pragma once

#include "store/settings.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace orvane {

struct EntryEditingContext;
class FinderWindow;
class InfoWindow;
class ListView;
class MainWindow;
class OptionPanel;
class RefreshEngine;
class RowUpdater;
class TrayIcon;

// The process-wide values the windows share.
struct ProgramState {
    bool labelEditActive = false; // a row's label is being edited in place
    int infoServerIndex = 0;      // the main-list row the server info window shows, or -1
    int infoWindowOpen = 0;       // the server info window may draw and query
    int rulesShown = 0;           // the info window's rules pane is open
    int refreshCountdown = -1;    // seconds since the last timed or commanded refresh
    bool resolveErrorShown = false;
};

// The program: its three windows, its settings and state, and the one table through
// which every command reaches its handler, whether it comes from a menu, a key, a list,
// the tray or a worker.
class Program : public QObject {
    Q_OBJECT
public:
    // `folder` holds "options.ini" and "serverlist.txt".
    explicit Program(std::filesystem::path folder, QObject* parent = nullptr);
    ~Program() override;

    Settings settings;
    ProgramState state;

    MainWindow& mainWindow() { return *mainWindow_; }
    InfoWindow& infoWindow() { return *infoWindow_; }
    FinderWindow& finderWindow() { return *finderWindow_; }
    TrayIcon& trayIcon() { return *trayIcon_; }
    OptionPanel& optionPanel() { return *panel_; }
    RowUpdater& rowUpdater() { return *rowUpdater_; }
    // The query workers; tests point discovery and name lookups elsewhere before start().
    RefreshEngine& refreshEngine() { return *refreshEngine_; }
    ListView& mainList();
    ListView& infoServerList();
    ListView& maskList();
    ListView& foundPlayerList();

    // Runs a command with its row argument (-1: the first selected row). Unknown
    // commands are ignored.
    void command(int id, int row = -1);
    using CommandHandler = std::function<void(int row)>;
    void setCommand(int id, CommandHandler handler);
    bool hasCommand(int id) const { return commands_.count(id) != 0; }

    // Start-up: build the lists, read both files, show the main window, start the timers.
    void start();
    // One refresh start; nothing while a label is being edited.
    void startRefresh();
    // Called on every refresh start (tests count them).
    std::function<void()> refreshStarted;
    // The per-second tick of the main window.
    void tick();

    void saveFiles();
    // Captures the widths, writes both files, removes the tray icon, ends with status 1.
    void exitProgram();
    // How the process ends; tests replace it. By default output is flushed and the
    // process ends at once, without waiting for workers.
    std::function<void(int status)> endProcess;

    // A host name could not be resolved: shown once per run.
    void resolveFailed(const std::string& host);

    // Lays the main window out: the list and the option panel.
    void layoutMainWindow();

    // Redraws every row of the main list from its record.
    void updateAllRows();

private:
    void createWindows();
    void connectMainWindow();
    void registerCommands();
    void toggleOption(int command, int& setting);
    void loadOptions();
    void loadServerList();
    void prepareMainList(bool firstPass);
    void showServerInfo();
    void showFindPlayers();
    void showMonitor();

    std::filesystem::path folder_;
    std::map<int, CommandHandler> commands_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<InfoWindow> infoWindow_;
    std::unique_ptr<FinderWindow> finderWindow_;
    TrayIcon* trayIcon_ = nullptr;
    OptionPanel* panel_ = nullptr;
    std::unique_ptr<RowUpdater> rowUpdater_;
    std::unique_ptr<RefreshEngine> refreshEngine_;
    std::unique_ptr<EntryEditingContext> editing_;
    QTimer* secondTimer_ = nullptr;
};

} // namespace orvane
