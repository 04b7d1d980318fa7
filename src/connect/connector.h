#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace orvane {

class ServerList;
struct Settings;

// Starts the game connected to a server of the list: every auto-connect mark goes first,
// then the user confirms (or gives the password of a server that wants one), and the
// game's command line runs with the connect arguments appended, as an argument vector,
// never through a shell. UI thread only.
class Connector : public QObject {
    Q_OBJECT
public:
    Connector(ServerList& servers, const Settings& settings, QObject* parent = nullptr);

    // One connect attempt for a row; nothing for a row that does not exist.
    void connectToRow(int row);

    // The window that owns the questions and the failure box, so the window manager keeps
    // them over it and gives them no task-bar entry of their own.
    QWidget* dialogOwner = nullptr;

    // The questions and the start; tests replace them. `confirm` shows the text with OK
    // and Cancel; `askPassword` fills in the password and says whether OK was pressed;
    // `startGame` starts the program detached and says whether it could.
    std::function<bool(const QString& text)> confirm;
    std::function<bool(std::string& password)> askPassword;
    std::function<bool(const QString& program, const QStringList& arguments)> startGame;
    std::function<void()> showStartFailure;

signals:
    // The game's command line was started.
    void gameStarted();
    // The game was started and the program should end ("Quit on connect").
    void quitRequested();

private:
    void launchGame(std::vector<std::string> connectWords);

    ServerList& servers_;
    const Settings& settings_;
};

// The confirmation's text: "Start HL and connect to LABEL [ADDRESS]?", with at most 31
// characters of the label, and the address for a "Local" row's label.
QString confirmationText(const std::string& label, const std::string& address);

// Starts `program` (looked up through PATH when it names no folder) with `arguments`,
// detached and not waited for; false when it cannot be started.
bool startDetachedProgram(const QString& program, const QStringList& arguments);

} // namespace orvane
