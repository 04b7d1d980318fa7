#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace orvane {

// Every command of the program as a named action. The menus, the list's and the tray's
// pop-up menus and the keys are built from these; each action is connected to its slot
// once, by the program. The object name of each action is its member's name.
class ProgramActions : public QObject {
    Q_OBJECT
public:
    explicit ProgramActions(QObject* parent = nullptr);

    // Control
    QAction* addServer;
    QAction* deleteServer;
    QAction* editServer;
    QAction* refresh;
    QAction* gamePath;
    QAction* connectToServer;
    QAction* internetServers;
    QAction* exit;
    // View
    QAction* serverInfo;
    QAction* findPlayers;
    QAction* selectAll;
    QAction* moveUp;
    QAction* moveDown;
    // View: the filter bar and the kinds of rows it hides, each checked while hidden
    QAction* showFilter;
    QAction* hideEmpty;
    QAction* hideFull;
    QAction* hideNotAnswering;
    QAction* hidePassworded;
    QAction* countryFlags;
    // Options, each checked while its setting is on
    QAction* addToEnd;
    QAction* confirmConnect;
    QAction* serialRefresh;
    QAction* animatedIcons;
    QAction* showLocalServers;
    QAction* quitOnConnect;
    QAction* setPlayers;
    QAction* setRefreshTime;
    QAction* columns;
    QAction* keepHistory;
    QAction* clearHistory;
    // Options > Query Protocol: one choice of three, exactly one checked
    QAction* queryAutomatic;
    QAction* queryLegacyOnly;
    QAction* querySteamOnly;
    // Watching in the background, and Options > Notify: what it tells
    QAction* watchPlayers;
    QAction* notifyPlayers;
    QAction* notifyJoin;
    QAction* notifyServers;
    QAction* notifyAtStartup;
    // Help
    QAction* about;
    // The server list's pop-up menu
    QAction* connectFromList;
    QAction* autoConnect;
    // The tray icon's menu
    QAction* showMonitor;
    QAction* trayServerInfo;
    // The server info window's pop-up menus
    QAction* infoConnect;
    QAction* infoRefresh;
    QAction* copyToClipboard;
    // The player finder's pop-ups.
    QAction* findAddMask;
    QAction* findDeleteMasks;
    QAction* findEditMask;
    QAction* findConnect;
    QAction* findServerInfo;
    QAction* findRefresh;
    // The Internet servers window: its buttons, keys and pop-up menu.
    QAction* internetFetch;
    QAction* internetStop;
    QAction* internetAddToList;
    // Ctrl+D is taken, and does nothing.
    QAction* nothing;

    // The keys above work in `window` and every control of it.
    void installShortcuts(QWidget& window) const;
    // The action of that object name, or null.
    QAction* byName(const QString& name) const;
};

} // namespace orvane
