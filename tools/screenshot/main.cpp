// Renders the program's windows to PNG files, the way a user sees them, without a display:
// the real program runs in-process on Qt's offscreen platform in a folder of its own, with
// local discovery pointed at a loopback address so nothing leaves the machine.
//
//   orvane-screenshot FOLDER OUTPUT_PREFIX [SECONDS] [COMMAND...]
//
// After SECONDS (default 5) of running, each COMMAND number is sent to the program
// (32795 opens the column switches, 32827 the refresh-time controls, 32779 the server
// info window, 32817 the player finder), then the main window is written to
// OUTPUT_PREFIX-main.png and every other visible window to OUTPUT_PREFIX-<name>.png.
#include "app/mainwindow.h"
#include "app/program.h"
#include "finder/finderwindow.h"
#include "info/infowindow.h"
#include "refresh/refreshengine.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <iostream>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: orvane-screenshot FOLDER OUTPUT_PREFIX [SECONDS] [COMMAND...]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 5;

    orvane::Program program(folder);
    program.refreshEngine().discoveryTarget = {"127.0.0.1", 27015};
    program.endProcess = [](int) {};
    program.start();

    QTimer::singleShot(seconds * 1000, [&] {
        for (int i = 4; i < argc; ++i)
            program.command(std::atoi(argv[i]));
        QTimer::singleShot(300, [&] {
            const auto save = [&](QWidget& window, const char* name) {
                const QString file = prefix + '-' + name + ".png";
                if (window.isVisible() && !window.grab().save(file))
                    std::cerr << "cannot write " << file.toStdString() << '\n';
            };
            save(program.mainWindow(), "main");
            save(program.infoWindow(), "info");
            save(program.finderWindow(), "finder");
            QApplication::exit(0);
        });
    });
    return QApplication::exec();
}
