#pragma once

// The whole program, started in a folder of its own, for the tests that drive it as a
// user would.

#include "app/actions.h"
#include "app/program.h"
#include "listview/listview.h"
#include "refresh/refreshcontroller.h"
#include "refresh/refreshengine.h"
#include "servers/serverlist.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane::test {

// A program started in a folder of its own with the given files; `prepare` may put more
// into the folder first. Its end is recorded instead of ending the test.
struct StartedProgram {
    explicit StartedProgram(const QByteArray& options = {}, const QByteArray& servers = {},
                            const std::function<void(const QString& folder)>& prepare = {}) {
        if (!options.isNull())
            write("options.ini", options);
        if (!servers.isNull())
            write("serverlist.txt", servers);
        if (prepare)
            prepare(folder.path());
        program = std::make_unique<Program>(folder.path().toStdString());
        program->endProcess = [this](int status) { endStatus = status; };
        program->refreshStarted = [this] { ++refreshes; };
        // Nothing leaves loopback: discovery asks an address nobody serves, and no name
        // is looked up.
        program->refreshController().discoveryTarget = {"127.0.90.250", 27015};
        program->refreshEngine().resolveHost = [](const std::string&) {
            return std::optional<std::string>();
        };
        program->start();
    }
    void write(const char* name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const char* name) const {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool exists(const char* name) const { return QFile::exists(folder.filePath(name)); }
    // Every row answered the details request of a refresh of its own, which follows once
    // the start-up's cycle is over; no details request is left to come after this.
    bool answerDetails() {
        if (!QTest::qWaitFor([&] { return program->refreshController().idle(); }, 10000))
            return false;
        program->actions().refresh->trigger();
        return QTest::qWaitFor([&] {
            for (int row = 0; row < servers().count(); ++row)
                if (!servers().entry(row).answered)
                    return false;
            return true;
        });
    }
    ServerList& servers() { return program->servers(); }
    // The labels the server info window's list shows, row by row.
    QStringList infoLabels() {
        QStringList labels;
        const QAbstractItemModel& model = *program->infoServerList().model();
        for (int row = 0; row < model.rowCount(); ++row)
            labels << model.index(row, 0).data().toString();
        return labels;
    }

    QTemporaryDir folder;
    std::unique_ptr<Program> program;
    int endStatus = -1;
    int refreshes = 0;
};

// Closes every message box that opens and counts them, with their texts.
struct MessageBoxWatcher {
    MessageBoxWatcher() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    texts << box->windowTitle() + '|' + box->text();
                    box->accept();
                }
            }
        });
        timer.start();
    }
    QTimer timer;
    QStringList texts;
};

} // namespace orvane::test
