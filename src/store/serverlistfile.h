#pragma once

#include "settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One row of the server list as the file carries it.
struct ServerListRow {
    std::string label;   // the server text as typed: host or host:port
    std::string address; // numeric a.b.c.d:port, or empty while the host is unresolved

    friend bool operator==(const ServerListRow&, const ServerListRow&) = default;
};

// Reads "serverlist.txt". Option lines in it are applied over `settings` and FIND= lines
// appended to `masks`, as this file is read after the options file and may carry both;
// WNDPOS= only stores its numbers here and never places the window.
std::vector<ServerListRow> readServerListFile(std::string_view bytes, Settings& settings,
                                              std::vector<std::string>& masks);

// The bytes of "serverlist.txt" for these rows (CRLF line ends). "Local" rows, found by
// discovery, and rows with an empty label are not stored.
std::string formatServerListFile(const std::vector<ServerListRow>& rows);

} // namespace orvane
