#pragma once

// The main server list with every column shown, the server info window's one-column list,
// and a refresh engine over them whose discovery target and resolver a test sets. Nothing
// here reaches beyond loopback: discovery goes to an unbound loopback address unless a
// test names an emulator server, and every lookup fails unless a test installs another.

#include "app/program.h"
#include "core/querydialect.h"
#include "core/serverentry.h"
#include "listview/listview.h"
#include "listview/serverlistmodel.h"
#include "refresh/refreshcontroller.h"
#include "refresh/refreshengine.h"
#include "refresh/replydispatch.h"
#include "refresh/rowupdate.h"
#include "servers/serverlist.h"
#include "store/settings.h"
#include "testserverprocess.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

namespace orvane::test {

inline const QString PLAIN_TITLE = QStringLiteral("Orvane v.1.55");

// A status as the Ping column shows it, back into the record.
inline void setStatusText(ServerEntry& entry, const std::string& text) {
    static const std::pair<const char*, ServerStatus> WORDS[] = {
        {"timeout", ServerStatus::Timeout},
        {"not updated", ServerStatus::NotUpdated},
        {"resolving...", ServerStatus::Resolving},
        {"not resolved", ServerStatus::NotResolved},
        {"banned", ServerStatus::Banned}};
    entry.status = text.empty() ? ServerStatus::Unqueried : ServerStatus::Ping;
    for (const auto& [word, status] : WORDS)
        if (text == word)
            entry.status = status;
    if (entry.status == ServerStatus::Ping)
        entry.ping = std::stoi(text);
}

struct RefreshFixture {
    ServerList servers;
    ServerListModel model{servers};
    ListView mainList{&model};
    Settings settings;
    RowUpdater rows{servers};
    ReplyDispatcher dispatcher{servers, rows};
    QStringList titles;
    std::vector<std::string> failedHosts;
    // Destroyed first: their workers and steps use the rest.
    std::unique_ptr<RefreshEngine> engine;
    std::unique_ptr<RefreshController> controller;

    RefreshFixture() {
        // The cycles' timing and marking are shown on the legacy wire, request for
        // request as it always was; the tests of the other settings choose theirs.
        settings.queryDialect = QUERY_LEGACY_ONLY;
        engine = std::make_unique<RefreshEngine>();
        engine->resolveHost = [](const std::string&) { return std::optional<std::string>(); };
        controller =
            std::make_unique<RefreshController>(servers, *engine, rows, dispatcher, settings);
        controller->discoveryTarget = {"127.0.89.254", 27015};
        controller->visibleRows = [this] {
            return VisibleRows{mainList.topIndex(), mainList.countPerPage()};
        };
        QObject::connect(
            controller.get(), &RefreshController::trafficChanged,
            [this](bool active, int in, int out) { titles << refreshTitle(active, in, out); });
        QObject::connect(controller.get(), &RefreshController::lookupFailed,
                         [this](const std::string& host) { failedHosts.push_back(host); });
        mainList.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        mainList.resize(1400, 400);
        mainList.show();
    }

    // A row at the end of the list.
    std::shared_ptr<ServerEntry> addRow(const std::string& label, const std::string& address,
                                        const std::string& status = {}) {
        auto entry = std::make_shared<ServerEntry>();
        entry->address = address;
        setStatusText(*entry, status);
        servers.append(label, entry);
        return entry;
    }

    // Makes the view exactly `count` rows tall, with `top` the first row shown. (With a
    // part of a row more, a view scrolled to its end would show the last row whole and
    // part of the first row at the top.)
    bool showRows(int count, int top = 0) {
        const int rowHeight = mainList.verticalHeader()->defaultSectionSize();
        const int chrome = mainList.height() - mainList.viewport()->height();
        mainList.resize(1400, chrome + count * rowHeight);
        return QTest::qWaitFor([&] {
            mainList.scrollTo(model.index(top, 0), QAbstractItemView::PositionAtTop);
            return mainList.countPerPage() == count && mainList.topIndex() == top;
        });
    }

    std::string cell(int row, int logical) const { return model.cellText(row, logical); }
    std::string status(int row) const { return cell(row, COLUMN_PING); }

    // Waits for the running jobs to end and the title to be set back; empty when all went
    // well, else what did not.
    QString finish(int timeoutMs = 10000) {
        if (!QTest::qWaitFor([&] { return controller->idle(); }, timeoutMs))
            return QStringLiteral("the workers did not end");
        if (!QTest::qWaitFor([&] { return !titles.isEmpty() && titles.last() == PLAIN_TITLE; },
                             2000))
            return QStringLiteral("title after the cycle: '%1'")
                .arg(titles.value(titles.size() - 1));
        return {};
    }

    // A full refresh cycle run to its end; how long it took in milliseconds, or -1 when it
    // did not end with the plain title.
    qint64 refresh() {
        QElapsedTimer timer;
        timer.start();
        controller->startCycle(-1);
        const QString problem = finish();
        if (!problem.isEmpty()) {
            qWarning("%s", qPrintable(problem));
            return -1;
        }
        return timer.elapsed();
    }
};

// The ping a status shows, or none for a status word.
inline std::optional<int> pingOf(const std::string& status) {
    bool ok = false;
    const int ping = QString::fromStdString(status).toInt(&ok);
    return ok ? std::optional<int>(ping) : std::nullopt;
}

// The requests a server of the emulator received.
inline QList<LoggedDatagram> requestsTo(const TestServerProcess& emulator, const QString& server) {
    QList<LoggedDatagram> found;
    for (const LoggedDatagram& datagram : emulator.received())
        if (datagram.local == server)
            found << datagram;
    return found;
}

// The size of the reply a server sent last, or -1.
inline qsizetype lastReplySize(const TestServerProcess& emulator, const QString& server) {
    qsizetype size = -1;
    for (const LoggedDatagram& datagram : emulator.replies())
        if (datagram.local == server)
            size = datagram.size;
    return size;
}

} // namespace orvane::test
