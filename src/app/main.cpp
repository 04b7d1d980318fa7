#include "actions.h"
#include "folderinstance.h"
#include "program.h"
#include "terminationsignal.h"

#include "core/programinfo.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSessionManager>

#include <cstdio>
#include <filesystem>
#include <utility>

namespace {

void sayAlreadyRunning(const std::filesystem::path& folder) {
    const QString path = QDir::toNativeSeparators(QString::fromStdString(folder.string()));
    std::fprintf(stderr, "orvane: Orvane already runs in %s; nothing was started.\n",
                 qPrintable(path));
    QMessageBox::information(nullptr, QString::fromLatin1(orvane::PROGRAM_SHORT_NAME),
                             QStringLiteral("Orvane already runs in the folder\n%1\n\n"
                                            "Its window could not be reached, so nothing "
                                            "was started.")
                                 .arg(path));
}

// The lock file is in the way but cannot be opened, so nothing tells whether another
// Orvane runs here: say which file it is and how to clear it.
void sayLockUnusable(const orvane::FolderInstance& instance) {
    const QString path = QDir::toNativeSeparators(instance.lockFilePath());
    const QString problem = instance.lockProblem();
    std::fprintf(stderr, "orvane: the lock file %s cannot be used: %s; nothing was started.\n",
                 qPrintable(path), qPrintable(problem));
    QMessageBox::warning(nullptr, QString::fromLatin1(orvane::PROGRAM_SHORT_NAME),
                         QStringLiteral("Orvane cannot use its lock file\n%1\n(%2),\nso it "
                                        "cannot tell whether another Orvane runs in this "
                                        "folder. Nothing was started.\n\n"
                                        "If no Orvane runs here, remove that file or folder "
                                        "(with sudo when it belongs to another user, as after "
                                        "a run under sudo) and start Orvane again.")
                             .arg(path, problem));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The window's X11 class, which the desktop entry names, and its Wayland
    // application id: the desktop matches the window to the entry and its icon.
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
    // The windows are only hidden, never closed; the program ends through its exit
    // sequence alone.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::filesystem::path folder = std::filesystem::current_path();
    orvane::FolderInstance instance(folder);
    switch (instance.claim()) {
    case orvane::FolderInstance::Claim::Owner:
        break;
    case orvane::FolderInstance::Claim::HandedOver:
        std::fprintf(stderr, "orvane: Orvane already runs in %s; its window is shown.\n",
                     folder.c_str());
        return 1;
    case orvane::FolderInstance::Claim::Unreachable:
        sayAlreadyRunning(folder);
        return 1;
    case orvane::FolderInstance::Claim::LockUnusable:
        sayLockUnusable(instance);
        return 1;
    }

    orvane::Program program(folder);
    QObject::connect(&instance, &orvane::FolderInstance::showRequested,
                     program.actions().showMonitor, &QAction::trigger);
    // The next start in this folder is free once the files are written.
    program.endProcess = [&instance, end = std::move(program.endProcess)](int status) {
        instance.release();
        end(status);
    };
    orvane::exitOnTerminationSignal([&program] { program.exitAfterSignal(); });
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &program, [&program](QSessionManager& manager) {
            // Restored by a session manager, the program would start in
            // whatever folder that picks, with an empty list; the desktop
            // entry starts it in the right one.
            manager.setRestartHint(QSessionManager::RestartNever);
            program.saveForSessionEnd([&manager] { return manager.allowsErrorInteraction(); });
        });
#endif
    program.start();
    QApplication::exec();
    return 1;
}
