// The game path dialog's search over this machine's real fixed drives: the dialog searches
// as a user's click starts it, answering "No" to every find, while the longest event the
// UI thread handles is timed; then the bare walk over the same drives counts the files and
// folders it looks at. Reads folder listings only; writes nothing, sends nothing.
// Options: --seconds N stops the dialog's search after N seconds (default: let it end).

#include "dialogs/gamepathdialog.h"
#include "dialogs/gamesearch.h"
#include "dialogs/mountlist.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

using namespace orvane;

namespace {

// Times every event the UI thread handles, nested ones within their outer event.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 ns = timer.nsecsElapsed();
        --depth_;
        // The event that ends the search shows the "not found" box in a loop of its own.
        if (!watched || !watched())
            return handled;
        ++events;
        if (ns > longestNs) {
            longestNs = ns;
            longestType = int(event->type());
        }
        return handled;
    }
    // Only events that leave it true are timed.
    std::function<bool()> watched;
    qint64 longestNs = 0;
    int longestType = 0;
    long long events = 0;

private:
    int depth_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    int seconds = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);

    const SearchPlan plan = fixedDrivesPlan();
    std::printf("fixed drives:");
    for (const std::string& root : plan.roots)
        std::printf(" %s", root.c_str());
    std::printf("\n");

    std::string gamePath = "hl.sh";
    GamePathDialog dialog(gamePath);
    std::atomic<long long> folders{0};
    int finds = 0;
    dialog.folderListed = [&](const std::string&) { ++folders; };
    dialog.confirmFind = [&](const QString& path) {
        ++finds;
        std::printf("  found %s\n", qPrintable(path));
        return false;
    };
    dialog.show();
    // The "not found" box ends the search; close it as it opens.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                box->accept();
    });
    boxes.start(20);
    QElapsedTimer wall;
    app.watched = [&] { return dialog.searchRunning(); };
    wall.start();
    dialog.searchButton().click();
    while (dialog.searchRunning()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (seconds > 0 && wall.elapsed() > seconds * 1000) {
            dialog.searchButton().click();
            std::printf("stopped after %d s\n", seconds);
        }
    }
    std::printf("dialog search: %.2f s wall, %lld folders (%.0f folders/s), %d finds, "
                "%lld UI events, longest UI event %.2f ms (type %d)\n",
                double(wall.elapsed()) / 1000, folders.load(),
                double(folders) * 1000 / double(std::max<qint64>(1, wall.elapsed())), finds,
                app.events, double(app.longestNs) / 1e6, app.longestType);

    long long files = 0;
    long long walked = 0;
    std::atomic<bool> running{true};
    SearchHooks hooks;
    hooks.progress = [&](const std::string&) { ++files; };
    hooks.found = [](const std::string&) { return false; };
    hooks.folderListed = [&](const std::string&) { ++walked; };
    wall.restart();
    searchForGame(plan, running, hooks);
    const double s = double(wall.nsecsElapsed()) / 1e9;
    std::printf("bare walk: %.2f s, %lld files and %lld folders, %.0f files/s\n", s, files, walked,
                double(files) / s);
    return 0;
}
