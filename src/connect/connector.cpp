/*
 * Launches the game for a list row. Connector first clears every auto-connect mark. It then asks
 * for a password or a confirmation through replaceable hooks. launchGame splits the configured
 * game path into words, appends the connect words and starts the program. Password bytes are wiped
 * from every copy once the start has been tried.
 */
#include "connector.h"
#include "commandline.h"
#include "passworddialog.h"

#include "core/serverentry.h"
#include "listview/displaytext.h"
#include "servers/serverlist.h"
#include "store/settings.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>

namespace orvane {

namespace {

// The label is read into 32 bytes.
constexpr std::size_t LABEL_SHOWN_MAX = 31;

bool confirmWithBox(const QString& text, QWidget* owner) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Connection"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, owner);
    return box.exec() == QMessageBox::Ok;
}

void startFailureBox(QWidget* owner) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"),
                    QStringLiteral("Probably wrong HalfLife path."), QMessageBox::Ok, owner);
    box.exec();
}

// A plain assignment of zeros may be dropped by the compiler as a store nobody reads.
void wipe(std::string& secret) {
    // explicit_bzero overwrites the bytes in a way the compiler keeps; clear then empties the
    // string.
    if (!secret.empty())
        explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

QString argument(const std::string& bytes) {
    // Bytes are taken as UTF-8 with their explicit length, so embedded zero bytes are not a stop.
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

QString confirmationText(const std::string& label, const std::string& address) {
    // The label is cut to 31 bytes before the Local check, so the comparison is against the
    // shortened text.
    std::string shown = label.substr(0, LABEL_SHOWN_MAX);
    if (shown == LOCAL_LABEL)
        shown = address;
    return QStringLiteral("Start HL and connect to %1 [%2]?")
        .arg(displayText(shown), displayText(address));
}

bool startDetachedProgram(const QString& program, const QStringList& arguments) {
    QString path = program;
    // A program with no slash is looked up through PATH; an unfound one fails before any start.
    if (!program.contains(u'/')) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return false;
    }
    const QFileInfo file(path);
    // Only an existing, executable regular file is started.
    if (!file.isFile() || !file.isExecutable())
        return false;
    return QProcess::startDetached(path, arguments);
}

// The default hooks read dialogOwner when they run, so setting it after construction still places
// the dialogs over that window.
Connector::Connector(ServerList& servers, const Settings& settings, QObject* parent)
    : QObject(parent),
      confirm([this](const QString& text) { return confirmWithBox(text, dialogOwner); }),
      askPassword([this](std::string& password) { return askForPassword(password, dialogOwner); }),
      startGame(startDetachedProgram), showStartFailure([this] { startFailureBox(dialogOwner); }),
      servers_(servers), settings_(settings) {}

void Connector::connectToRow(int row) {
    // Every mark goes first, whatever the user answers below.
    for (int r = 0; r < servers_.count(); ++r) {
        ServerEntry& entry = servers_.entry(r);
        if (hasAutoConnect(entry)) {
            clearAutoConnect(entry);
            servers_.entryChanged(r);
        }
    }
    // The row is checked only after the marks are cleared, so even an invalid row clears them.
    if (!servers_.contains(row))
        return;
    const std::string address = servers_.entry(row).address;
    // A passworded server skips the confirmation: the password dialog is the only question, and a
    // missing hook counts as Cancel.
    if (servers_.entry(row).passworded) {
        std::string password;
        const bool given = askPassword && askPassword(password);
        if (given)
            launchGame(connectArguments(address, &password));
        wipe(password);
        return;
    }
    // With confirmConnect at 0 no question is asked; a missing confirm hook counts as Cancel.
    if (settings_.confirmConnect != 0 &&
        !(confirm && confirm(confirmationText(servers_.label(row), address))))
        return;
    launchGame(connectArguments(address, nullptr));
}

void Connector::launchGame(std::vector<std::string> connectWords) {
    // The first word is the program, the rest its own arguments; an empty game path leaves started
    // false and shows the failure box.
    std::vector<std::string> words = splitCommandLine(settings_.gamePath);
    bool started = false;
    if (!words.empty()) {
        QStringList arguments;
        for (std::size_t i = 1; i < words.size(); ++i)
            arguments << argument(words[i]);
        for (const std::string& word : connectWords)
            arguments << argument(word);
        started = startGame && startGame(argument(words.front()), arguments);
        // The QString copies of the arguments, which may hold the password, are overwritten once
        // the start has been tried.
        for (QString& text : arguments)
            text.fill(u'\0');
    }
    // The password is in the words: none of them outlives the start.
    for (std::string& word : words)
        wipe(word);
    for (std::string& word : connectWords)
        wipe(word);
    if (!started) {
        if (showStartFailure)
            showStartFailure();
        return;
    }
    emit gameStarted();
    // Quitting is requested only after a successful start.
    if (settings_.quitOnConnect != 0)
        emit quitRequested();
}

} // namespace orvane
