// Renders the program's windows to PNG files, the way a user sees them, without a display:
// the real program runs in-process on Qt's offscreen platform in a folder of its own, with
// local discovery pointed at a loopback address so nothing leaves the machine.
//
//   orvane-screenshot FOLDER OUTPUT_PREFIX [SECONDS] [ACTION...]
//
// After SECONDS (default 5) of running, each named action is triggered ("columns" opens
// the column switches, "setRefreshTime" the refresh-time controls, "serverInfo" the
// server info window, "infoRefresh" its refresh, "findPlayers" the player finder), then
// the main window is written to OUTPUT_PREFIX-main.png and every other visible window to
// OUTPUT_PREFIX-<name>.png. More steps may stand among the actions: "select=2,5"
// selects those rows of the main list, for the actions that work on the selection,
// "found=3" selects that row of the player finder's found list, "rulesPane" opens or
// closes the info window's rules pane, "menu=Options/Query Protocol" opens that menu of
// the menu bar (and submenu) and writes it to OUTPUT_PREFIX-menu.png, and "wait=3500"
// lets the program run that many milliseconds before the next step. A modal dialog that
// an action opens (about, gamePath) is written to OUTPUT_PREFIX-dialog.png and closed.
// "address=3@A.B.C.D:P"
// gives row 3 of the list another address once its replies are in, for a picture of what
// only a public address shows (its country's flag): nothing is sent to it unless another
// cycle starts, so it goes with a manual refresh time (REFRESHTIME=0) and last.
#include "app/actions.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "finder/finderwindow.h"
#include "info/infowindow.h"
#include "listview/listview.h"
#include "refresh/refreshcontroller.h"
#include "servers/serverlist.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>

namespace {

// The menu bar's menu at `path` ("Options/Query Protocol"), shown beside the main window
// as a click would open it, and written to `file`.
bool saveMenu(orvane::MainWindow& window, const QString& path, const QString& file) {
    QMenu* menu = nullptr;
    QList<QAction*> items = window.menuBar()->actions();
    for (const QString& title : path.split(QLatin1Char('/'))) {
        menu = nullptr;
        for (QAction* item : items)
            if (item->menu() && item->text().remove(QLatin1Char('&')) == title)
                menu = item->menu();
        if (!menu)
            return false;
        items = menu->actions();
    }
    menu->popup(window.mapToGlobal(QPoint(window.width() / 2, 20)));
    QApplication::processEvents();
    const bool saved = menu->grab().save(file);
    menu->hide();
    return saved;
}

} // namespace

int main(int argc, char* argv[]) {
    // Offscreen unless a display is asked for (QT_QPA_PLATFORM=xcb under Xvfb, say).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: orvane-screenshot FOLDER OUTPUT_PREFIX [SECONDS] [ACTION...]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 5;

    orvane::Program program(folder);
    program.refreshController().discoveryTarget = {"127.0.0.1", 27015};
    program.endProcess = [](int) {};
    program.start();

    const auto save = [&] {
        const auto write = [&](QWidget& window, const char* name) {
            const QString file = prefix + '-' + name + ".png";
            if (window.isVisible() && !window.grab().save(file))
                std::cerr << "cannot write " << file.toStdString() << '\n';
        };
        write(program.mainWindow(), "main");
        write(program.infoWindow(), "info");
        write(program.finderWindow(), "finder");
        QApplication::exit(0);
    };
    // The steps one after another; "wait=MS" lets the program work that long first.
    std::function<void(int)> runSteps = [&](int i) {
        for (; i < argc; ++i) {
            const QString step = QString::fromLocal8Bit(argv[i]);
            if (step.startsWith(QLatin1String("wait="))) {
                QTimer::singleShot(step.mid(5).toInt(), [&runSteps, i] { runSteps(i + 1); });
                return;
            }
            if (step.startsWith(QLatin1String("select="))) {
                program.mainList().clearSelection();
                for (const QString& row : step.mid(7).split(QLatin1Char(',')))
                    program.mainList().setRowSelected(row.toInt(), true);
                continue;
            }
            if (step.startsWith(QLatin1String("address="))) {
                const QStringList parts = step.mid(8).split(QLatin1Char('@'));
                const int row = parts.value(0).toInt();
                if (parts.size() == 2 && program.servers().contains(row)) {
                    program.servers().setAddress(row, parts[1].toStdString());
                    program.servers().entryChanged(row);
                }
                continue;
            }
            if (step.startsWith(QLatin1String("found="))) {
                program.foundPlayerList().setRowSelected(step.mid(6).toInt(), true);
                continue;
            }
            if (step.startsWith(QLatin1String("menu="))) {
                if (!saveMenu(program.mainWindow(), step.mid(5), prefix + "-menu.png"))
                    std::cerr << "cannot write the menu " << argv[i] << '\n';
                continue;
            }
            if (step == "rulesPane") {
                program.infoWindow().toggleRulesPane();
                continue;
            }
            QAction* action = program.actions().byName(step);
            if (!action) {
                std::cerr << "no action named " << argv[i] << '\n';
                QApplication::exit(2);
                return;
            }
            // A modal dialog the action opens (About, a question) runs its own event loop
            // inside trigger(): it is written out and closed from there.
            QTimer::singleShot(500, [&prefix] {
                if (QWidget* dialog = QApplication::activeModalWidget()) {
                    const QString file = prefix + "-dialog.png";
                    if (!dialog->grab().save(file))
                        std::cerr << "cannot write " << file.toStdString() << '\n';
                    dialog->close();
                }
            });
            action->trigger();
        }
        QTimer::singleShot(300, save);
    };
    QTimer::singleShot(seconds * 1000, [&] { runSteps(4); });
    return QApplication::exec();
}
