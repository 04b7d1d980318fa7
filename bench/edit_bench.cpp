// Operations over a long server list that must stay fast however long it grows: deleting
// every row at once (Select All, Delete), discovery removing the "Local" rows it did not
// hear again, and a flood of discovery replies from many addresses. Prints milliseconds
// for each, for 20,000 and 100,000 rows (or the sizes given).
//
// Nothing is sent: discovery is off, and the flood is handed to the refresh controller as
// the engine would hand it.
//   QT_QPA_PLATFORM=offscreen ./orvane-edit-bench [ROWS...]

#include "app/entryediting.h"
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

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>
#include <vector>

using namespace orvane;

namespace {

std::string addressOf(int index) {
    return "10." + std::to_string(index / 65536 % 256) + "." + std::to_string(index / 256 % 256) +
           "." + std::to_string(index % 256) + ":27015";
}

std::vector<ServerRow> rowsOf(int count, const char* label) {
    std::vector<ServerRow> rows;
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_shared<ServerEntry>();
        entry->address = addressOf(i);
        entry->isLocal = std::string(label) == LOCAL_LABEL;
        rows.push_back({label[0] ? std::string(label) : entry->address, std::move(entry)});
    }
    return rows;
}

// A details reply as a server on the local network would send it.
ReceivedDatagram localReply(int index) {
    std::string bytes = "\xFF\xFF\xFF\xFFm";
    for (const std::string& text : {addressOf(index), std::string("LAN"), std::string("de_dust2"),
                                    std::string("cstrike"), std::string("Counter-Strike")})
        bytes += text + '\0';
    bytes += std::string("\x05\x10\x2F"
                         "dl\0",
                         6);
    ReceivedDatagram datagram;
    datagram.bytes.assign(bytes.begin(), bytes.end());
    const int other = 1000000 + index;
    datagram.from = {10u << 24 | std::uint32_t(other % 16777216), 27015};
    datagram.size = int(bytes.size());
    return datagram;
}

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {20000, 100000};

    Settings settings;
    settings.showLocalServers = 0; // nothing is sent
    bool editing = false;
    ServerList servers;
    ServerListModel model(servers);
    ListView list(&model);
    list.resize(700, 500);
    list.show();
    RowUpdater rows(servers);
    ReplyDispatcher dispatcher(servers, rows);
    RefreshEngine engine;
    RefreshController controller(servers, engine, rows, dispatcher, settings);
    EntryEditingContext context{servers, list, settings, editing};

    std::printf("%8s %14s %18s %22s %12s\n", "rows", "delete all ms", "stale Local ms",
                "flood of rows ms", "Local rows");
    for (int count : sizes) {
        servers.reset(rowsOf(count, ""));
        list.selectAllRows();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        deleteSelectedRows(context);
        const double deleteMs = msSince(timer);

        servers.reset(rowsOf(count, LOCAL_LABEL));
        QApplication::processEvents();
        timer.start();
        controller.startDiscovery();
        const double staleMs = msSince(timer);

        // As many replies from other addresses as there are rows, each handed over as the
        // engine hands a discovery reply to the UI thread.
        servers.reset(rowsOf(count, ""));
        controller.startDiscovery();
        QApplication::processEvents();
        timer.start();
        for (int i = 0; i < count; ++i)
            emit engine.localDatagramReceived(localReply(i));
        const double floodMs = msSince(timer);
        std::printf("%8d %14.1f %18.1f %22.1f %12d\n", count, deleteMs, staleMs, floodMs,
                    servers.count() - count);
        std::fflush(stdout);
    }
    return 0;
}
