// The main list's arrangement at its largest: how long one event of sorting, re-sorting
// and filtering takes over a list of 30,000 rows (by default), and what a country lookup
// costs, first and again.
//
//   sort     a first sort by a column: every row's key is made, then the rows are sorted
//   resort   the rearrangement after every row's ping changed (what a refresh cycle's
//            replies lead to): the keys are already made, the rows are sorted again
//   filter   a filter text typed: every row is matched
//   reply    one row changed, as a reply changes it (a new ping), for every row in turn:
//            the UI thread's cost a reply, with the list passing its rows through and
//            with it sorted by ping and filtered (a text only the server names hold, and
//            "Hide Not Answering"), the rearrangement left to its timer
//   lookup   a server's country from the packaged database, the first time for an address
//            and again; "paint" is the flag and country a Server Name cell asks for
//
// Nothing is sent: the rows are filled in place. Options: ROWS (default 30000); --runs N
// prints the median of N runs of each; --select-all selects every row first, so the
// selection follows every rearrangement row by row.

#include "arrange/arrangedmodel.h"
#include "core/serverentry.h"
#include "geo/countryflags.h"
#include "geo/countrylookup.h"
#include "listview/listview.h"
#include "listview/serverlistmodel.h"
#include "servers/serverlist.h"
#include "store/columns.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace orvane;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <class Step> double millisecondsOf(Step step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

const char* const MAPS[] = {"de_dust2", "cs_office", "de_inferno", "de_nuke", "cs_italy"};

void fill(ServerList& servers, int count, std::mt19937& random) {
    std::vector<ServerRow> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_shared<ServerEntry>();
        entry->address =
            "127.2." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ":27015";
        entry->name = "Bench server " + std::to_string(random() % 100000);
        entry->map = MAPS[random() % 5];
        entry->gameDir = "cstrike";
        entry->status = i % 20 == 0 ? ServerStatus::Timeout : ServerStatus::Ping;
        entry->ping = int(random() % 300);
        entry->listedMaxPlayers = 32;
        entry->listedPlayers = int(random() % 33);
        rows.push_back({"server" + std::to_string(i), std::move(entry)});
    }
    servers.reset(std::move(rows));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int count = 30000;
    int runs = 5;
    bool selectAll = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--select-all")
            selectAll = true;
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::atoi(arg.c_str()) > 0)
            count = std::atoi(arg.c_str());
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--select-all] [ROWS]\n", argv[0]);
            return 2;
        }
    }
    std::mt19937 random(20261213);
    ServerList servers;
    ServerListModel model(servers);
    ArrangedServerModel arranged(model);
    ListView list(&arranged);
    fill(servers, count, random);
    if (selectAll)
        list.selectAllRows();

    std::vector<double> sortPing, sortName, resort, filterText;
    for (int run = 0; run < runs; ++run) {
        arranged.sortBy(-1, Qt::AscendingOrder);
        arranged.setFilter({});
        sortPing.push_back(
            millisecondsOf([&] { arranged.sortBy(COLUMN_PING, Qt::AscendingOrder); }));
        for (int row = 0; row < servers.count(); ++row) {
            servers.entry(row).ping = int(random() % 300);
            servers.entryChanged(row);
        }
        resort.push_back(millisecondsOf([&] { arranged.rearrange(); }));
        sortName.push_back(
            millisecondsOf([&] { arranged.sortBy(COLUMN_NAME, Qt::DescendingOrder); }));
        RowFilter filter;
        filter.text = QStringLiteral("server 1");
        filterText.push_back(millisecondsOf([&] { arranged.setFilter(filter); }));
    }
    const int filterShown = arranged.rowCount();
    // Every row changed in turn, as a cycle's replies change them.
    const auto replies = [&] {
        return millisecondsOf([&] {
                   for (int row = 0; row < servers.count(); ++row) {
                       servers.entry(row).ping = int(random() % 300);
                       servers.entryChanged(row);
                   }
               }) *
               1000 / double(servers.count());
    };
    std::vector<double> replyPlain, replyArranged;
    RowFilter replyFilter;
    replyFilter.text = QStringLiteral("bench");
    replyFilter.hideNotAnswering = true;
    for (int run = 0; run < runs; ++run) {
        arranged.sortBy(-1, Qt::AscendingOrder);
        arranged.setFilter({});
        replyPlain.push_back(replies());
        arranged.sortBy(COLUMN_PING, Qt::AscendingOrder);
        arranged.setFilter(replyFilter);
        replyArranged.push_back(replies());
        arranged.rearrange();
    }

    std::printf("%d rows, %s; medians of %d runs, ms\n", count,
                selectAll ? "every row selected" : "no row selected", runs);
    std::printf("sort by ping     %8.2f\n", median(sortPing));
    std::printf("resort by ping   %8.2f\n", median(resort));
    std::printf("sort by name     %8.2f\n", median(sortName));
    std::printf("filter text      %8.2f  (%d of %d rows shown)\n", median(filterText), filterShown,
                count);
    std::printf("reply, plain     %8.3f us a row\n", median(replyPlain));
    std::printf("reply, arranged  %8.3f us a row  (sorted by ping, %d of %d rows shown)\n",
                median(replyArranged), arranged.rowCount(), count);

    std::unique_ptr<CountryLookup> lookup =
        CountryLookup::open({}, CountryLookup::legacyDatabase());
    if (!lookup) {
        std::printf("lookup: no country database\n");
        return 0;
    }
    // Public addresses spread over the whole space, each looked up once, then again.
    std::vector<std::string> addresses;
    for (int i = 0; i < 10000; ++i)
        addresses.push_back(std::to_string(1 + random() % 222) + "." +
                            std::to_string(random() % 256) + "." + std::to_string(random() % 256) +
                            "." + std::to_string(1 + random() % 254) + ":27015");
    int found = 0;
    const double first = millisecondsOf([&] {
        for (const std::string& address : addresses)
            found += lookup->countryOf(address) ? 1 : 0;
    });
    const double again = millisecondsOf([&] {
        for (const std::string& address : addresses)
            found += lookup->countryOf(address) ? 1 : 0;
    });
    CountryFlags flags(std::move(lookup), CountryFlags::pictureFolder());
    flags.setHeight(16);
    for (const std::string& address : addresses)
        flags.flagOf(address);
    const double paint = millisecondsOf([&] {
        for (const std::string& address : addresses)
            found += flags.flagOf(address).isNull() ? 0 : 1;
    });
    std::printf("lookup, first    %8.3f us an address (%zu addresses)\n",
                first * 1000 / double(addresses.size()), addresses.size());
    std::printf("lookup, again    %8.3f us an address\n", again * 1000 / double(addresses.size()));
    std::printf("paint's flag     %8.3f us a cell\n", paint * 1000 / double(addresses.size()));
    return found > 0 ? 0 : 1;
}
