#pragma once

#include "folderlock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <filesystem>

namespace orvane {

// One running program per folder. Two would both write "serverlist.txt" and
// "options.ini" at their exit, and the last to end would silently drop what the other
// saved. The first start takes a lock file in the folder and listens on a local socket
// named after the folder; a later start there asks it to show its window and ends. Only
// the lock decides who runs: a start that finds it held never runs, even while the
// owner's socket is not there yet.
class FolderInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Owner,        // this process runs in the folder (or the folder takes no lock file)
        HandedOver,   // another one runs there and was asked to show its window
        Unreachable,  // another one holds the lock but does not answer
        LockUnusable, // something that cannot be opened is in the lock file's place
    };

    explicit FolderInstance(const std::filesystem::path& folder, QObject* parent = nullptr);
    ~FolderInstance() override;

    // Takes the folder's lock, or hands the start over to the process that holds it.
    Claim claim();
    // Gives the lock and the socket up; the process is about to end.
    void release();

    // The lock file, and what is wrong with it after Claim::LockUnusable.
    QString lockFilePath() const;
    QString lockProblem() const;

    // The lock file, hidden in the folder.
    static constexpr const char* LOCK_FILE = ".orvane.lock";
    // The local socket's name for `folder`: the same for every path that leads to it,
    // and private to the user.
    static QString socketName(const std::filesystem::path& folder);

signals:
    // A later start in the folder asks for the main window.
    void showRequested();

private:
    enum class Answer { Shown, NoAnswer, NotListening };
    Answer askOwnerToShow();
    void listen();
    void answer();

    QString socketName_;
    FolderLock lock_;
    QLocalServer server_;
};

} // namespace orvane
