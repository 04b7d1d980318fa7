#pragma once

// The servers a bench asks on loopback: their addresses, the emulator that serves them and
// the list rows that hold them.

#include "testserverprocess.h"

#include "core/serverentry.h"
#include "servers/serverlist.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

// Server `index` (from 0) of the block 127.`block`.0.1 .., each on port 27015.
inline std::string loopbackHost(int block, int index) {
    const int host = index + 1;
    return "127." + std::to_string(block) + "." + std::to_string(host / 256) + "." +
           std::to_string(host % 256);
}

inline std::string loopbackAddress(int block, int index) {
    return loopbackHost(block, index) + ":27015";
}

// How many of a players scenario's servers are silent: the last 5%.
inline int silentServers(int servers) {
    return servers / 20;
}

// `servers` servers of the block, each named "Bench {n}" and with `players` (the scenario's
// player lines), but the silent ones.
inline QByteArray playersScenario(int block, int servers, const QByteArray& players) {
    const int silent = silentServers(servers);
    const auto bind = [block](int first, int last) {
        return QByteArray::fromStdString("bind = " + loopbackHost(block, first) + "-" +
                                         loopbackHost(block, last) + ":27015\n");
    };
    return "[server]\n" + bind(0, servers - silent - 1) +
           "name = Bench {n}\nmap = de_dust2\nmax = 64\n" + players + "[server]\n" +
           bind(servers - silent, servers - 1) + "silent = 1\n";
}

// Starts the emulator; if it does not start, says why on stderr.
inline bool startEmulator(test::TestServerProcess& emulator, const QByteArray& scenario,
                          int timeoutMs = 10000) {
    if (emulator.start(scenario, timeoutMs))
        return true;
    std::fprintf(stderr, "the emulator did not start: %s\n", qPrintable(emulator.errorString()));
    return false;
}

// Appends a row for each of the block's first `count` servers, labelled labelOf(index).
template <typename LabelOf>
void appendServers(ServerList& servers, int block, int count, LabelOf labelOf) {
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_shared<ServerEntry>();
        entry->address = loopbackAddress(block, i);
        servers.append(labelOf(i), std::move(entry));
    }
}

// The list sizes given on the command line, or `defaults` when there are none.
inline std::vector<int> listSizes(int argc, char** argv, std::vector<int> defaults) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    return sizes.empty() ? defaults : sizes;
}

} // namespace orvane
