#pragma once

#include <string>

namespace orvane {

// The label a server from the master's list gets when it joins the user's list: its name,
// cut as a typed label is, that the server list file reads back as the same label. The
// name is outside input: control characters (a line end would start a line of its own)
// become spaces, '=' (which ends a label in the file) becomes '-', and leading slashes
// and blanks (a comment line) go. A name left empty, "Local", or one written as an
// address (which the file would store as that address) gives the address instead.
std::string labelOfListedServer(const std::string& name, const std::string& address);

} // namespace orvane
