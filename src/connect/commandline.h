#pragma once

#include <string>
#include <vector>

namespace orvane {

// Splits a command line into its words the way a Windows command line splits: blanks
// and tabs separate words, double quotes group blanks into a word (and are dropped), a
// backslash is a plain character except directly before a double quote, where it makes
// the quote part of the word. "/opt/my games/hl.sh" -game cstrike gives three words.
std::vector<std::string> splitCommandLine(const std::string& line);

// The arguments that make the game connect: +connect and the address, each a word of its
// own; with a password, +password and the password first.
std::vector<std::string> connectArguments(const std::string& address, const std::string* password);

} // namespace orvane
