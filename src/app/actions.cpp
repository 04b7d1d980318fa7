/*
 * Builds every command as a plain or checkable QAction owned by ProgramActions, each named after
 * its member so it can be found again by name. make creates and names an action, and withKeys adds
 * a real key binding, which nine of the actions get. The others only show a key in their text.
 * installShortcuts hands the bound actions to a window so their keys fire there, and byName finds
 * any action from its name. The three query-protocol choices share one group, so only one of them
 * can be checked.
 */
#include "actions.h"

#include <QAction>
#include <QActionGroup>
#include <QWidget>

namespace orvane {

namespace {

// The text of a menu item; a tab puts the key it names after it, right-aligned.
QAction* make(QObject* parent, const char* name, const char* text, bool checkable = false) {
    // The action is a child of parent, so it is deleted with ProgramActions. Text after a tab,
    // such as the F2 of editServer, is only shown; no key is bound unless withKeys is applied as
    // well.
    auto* action = new QAction(QString::fromLatin1(text), parent);
    // byName and installShortcuts find actions by this object name. If two actions had the same
    // name, byName would return only one of them.
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    return action;
}

// Keys that act on the main window whichever of the three windows has the focus.
QAction* withKeys(QAction* action, QKeyCombination keys) {
    action->setShortcut(QKeySequence(keys));
    // With WindowShortcut, the key fires while the window holding the action is active, even when
    // one of its child controls has the focus. An action only gets such a window through
    // installShortcuts.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

} // namespace

// Each member is made with this as its parent, so all of them are direct children, which
// installShortcuts and byName rely on. The last member, nothing, has no text and only binds
// Ctrl+D.
ProgramActions::ProgramActions(QObject* parent)
    : QObject(parent), addServer(withKeys(make(this, "addServer", "Add server\tCtrl+Ins"),
                                          Qt::CTRL | Qt::Key_Insert)),
      deleteServer(withKeys(make(this, "deleteServer", "Delete server\tCtrl+Del"),
                            Qt::CTRL | Qt::Key_Delete)),
      editServer(make(this, "editServer", "Edit...\tF2")),
      refresh(make(this, "refresh", "Refresh\tF5")),
      gamePath(make(this, "gamePath", "Half-Life path")),
      connectToServer(make(this, "connectToServer", "Connect to ...\tEnter")),
      internetServers(withKeys(make(this, "internetServers", "Internet Servers...\tCtrl+I"),
                               Qt::CTRL | Qt::Key_I)),
      exit(make(this, "exit", "Exit")),
      serverInfo(withKeys(make(this, "serverInfo", "Server Info\tCtrl+S"), Qt::CTRL | Qt::Key_S)),
      findPlayers(
          withKeys(make(this, "findPlayers", "Find Players\tCtrl+F"), Qt::CTRL | Qt::Key_F)),
      selectAll(withKeys(make(this, "selectAll", "Select All\tCtrl+A"), Qt::CTRL | Qt::Key_A)),
      moveUp(make(this, "moveUp", "Move Entry Up\tCtrl+Up")),
      moveDown(make(this, "moveDown", "Move Entry Down\tCtrl+Down")),
      showFilter(withKeys(make(this, "showFilter", "Filter...\tCtrl+L"), Qt::CTRL | Qt::Key_L)),
      hideEmpty(make(this, "hideEmpty", "Hide Empty", true)),
      hideFull(make(this, "hideFull", "Hide Full", true)),
      hideNotAnswering(make(this, "hideNotAnswering", "Hide Not Answering", true)),
      hidePassworded(make(this, "hidePassworded", "Hide Passworded", true)),
      countryFlags(make(this, "countryFlags", "Country Flags", true)),
      addToEnd(make(this, "addToEnd", "Add New to end", true)),
      confirmConnect(make(this, "confirmConnect", "Confirm connection", true)),
      serialRefresh(make(this, "serialRefresh", "Serial Refresh (low speed)", true)),
      animatedIcons(make(this, "animatedIcons", "Animated Icons", true)),
      showLocalServers(make(this, "showLocalServers", "Show Local Servers", true)),
      quitOnConnect(make(this, "quitOnConnect", "Quit on connect", true)),
      setPlayers(withKeys(make(this, "setPlayers", "Set players number ...\tCtrl+Space"),
                          Qt::CTRL | Qt::Key_Space)),
      setRefreshTime(make(this, "setRefreshTime", "Set refresh time")),
      columns(make(this, "columns", "Columns...")),
      keepHistory(make(this, "keepHistory", "Keep History", true)),
      clearHistory(make(this, "clearHistory", "Clear History...")),
      queryAutomatic(make(this, "queryAutomatic", "Automatic", true)),
      queryLegacyOnly(make(this, "queryLegacyOnly", "Legacy only", true)),
      querySteamOnly(make(this, "querySteamOnly", "Steam only", true)),
      watchPlayers(make(this, "watchPlayers", "Watch for Players", true)),
      notifyPlayers(make(this, "notifyPlayers", "A watched player appears", true)),
      notifyJoin(make(this, "notifyJoin", "Auto-connect starts the game", true)),
      notifyServers(
          make(this, "notifyServers", "An auto-connect server stops or comes back", true)),
      notifyAtStartup(make(this, "notifyAtStartup", "At start-up", true)),
      about(make(this, "about", "About")),
      connectFromList(make(this, "connectFromList", "Connect\tEnter")),
      autoConnect(make(this, "autoConnect", "Autoconnect\tSpace", true)),
      showMonitor(make(this, "showMonitor", "Show Monitor")),
      trayServerInfo(make(this, "trayServerInfo", "Server Info")),
      infoConnect(make(this, "infoConnect", "Connect\tEnter")),
      infoRefresh(make(this, "infoRefresh", "Refresh\tF5")),
      copyToClipboard(make(this, "copyToClipboard", "Copy to Clipboard")),
      findAddMask(make(this, "findAddMask", "Add\tIns")),
      findDeleteMasks(make(this, "findDeleteMasks", "Delete\tDel")),
      findEditMask(make(this, "findEditMask", "Edit\tF2")),
      findConnect(make(this, "findConnect", "Connect\tEnter")),
      findServerInfo(make(this, "findServerInfo", "Server Info\tCtrl+S")),
      findRefresh(make(this, "findRefresh", "Refresh\tF5")),
      internetFetch(make(this, "internetFetch", "Fetch\tEnter")),
      internetStop(make(this, "internetStop", "Stop")),
      internetAddToList(make(this, "internetAddToList", "Add to My List\tIns")),
      nothing(withKeys(make(this, "nothing", ""), Qt::CTRL | Qt::Key_D)) {
    // Drawn as radio items; choosing the checked one again leaves it checked.
    auto* queryProtocol = new QActionGroup(this);
    // The group is a child too, but it is not a QAction, so the lookups below skip it. No choice
    // is checked here, so none of the three is checked until something checks one.
    for (QAction* choice : {queryAutomatic, queryLegacyOnly, querySteamOnly})
        queryProtocol->addAction(choice);
}

void ProgramActions::installShortcuts(QWidget& window) const {
    // Only direct children with a shortcut are added, such as addServer with Ctrl+Ins; editServer
    // is left out even though its text shows F2. Once added to the window, an action's key works
    // without the action being in any visible menu.
    for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        if (!action->shortcut().isEmpty())
            window.addAction(action);
}

QAction* ProgramActions::byName(const QString& name) const {
    // Looks only among direct children, by object name: byName("refresh") returns the refresh
    // member, and an unknown name returns null.
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

} // namespace orvane
