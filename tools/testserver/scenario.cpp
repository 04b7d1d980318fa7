/*
 * Reads the scenario text into a Scenario, line by line, through [defaults] and [server] sections.
 * Each KEY = VALUE line goes to applyKey, which parses the value and stores it in the current
 * ServerSpec. The value helpers throw ParseError; parseScenario catches it in one place and turns
 * it into a "line N: message" error. Each [server] starts as a copy of the defaults as they stand
 * when the section opens. After parsing, endpoints are checked for uniqueness across all servers
 * and counted, so main can size its socket vector and check the open-file limit.
 */
#include "scenario.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <sstream>

namespace testserver {

namespace {

// A range form can ask for a lot of sockets by a typing slip; beyond this it is surely one.
constexpr std::uint64_t MAX_ENDPOINTS_PER_BIND = 100000;

// Thrown by every value helper and caught only in parseScenario, which adds the line number; the
// helpers therefore report only what was wrong with the value.
struct ParseError {
    std::string message;
};

// Whitespace is tested through unsigned char, so bytes above 127 in names are never passed to
// isspace as negative values.
std::string trim(std::string_view text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Keys, section lines and word-like values such as dialect or churnmode are matched after this, so
// "Steam" and "STEAM" are equal.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Returns -1 for anything that is not a hexadecimal digit, in either case; callers treat any
// negative value as an error.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A text value: surrounding blanks go unless the value is in double quotes; \xHH, \\, \"
// \n and \t stand for single bytes, so names can carry any 8-bit byte, zero included.
std::string textValue(std::string_view raw) {
    std::string value = trim(raw);
    // Quotes are stripped only when they stand at both ends after trimming, so '"  a "' keeps its
    // inner blanks, while a lone leading quote stays part of the value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        const char next = value[++i];
        switch (next) {
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        // Exactly two digits are read, so \x7f8 gives byte 127 followed by '8'. \x00 puts a zero
        // byte inside the std::string, which is how names carry a NUL.
        case 'x': {
            const int high = i + 1 < value.size() ? hexDigit(value[i + 1]) : -1;
            const int low = i + 2 < value.size() ? hexDigit(value[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw ParseError{"\\x needs two hexadecimal digits"};
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
            break;
        }
        default:
            out.push_back(next);
        }
    }
    return out;
}

// Bounds are inclusive, and the whole text must be consumed. from_chars accepts neither a leading
// '+' nor blanks, which is why callers trim first.
long long integerValue(const std::string& text, long long low, long long high, const char* what) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw ParseError{std::string(what) + " must be a whole number, not '" + text + "'"};
    if (value < low || value > high)
        throw ParseError{std::string(what) + " must be between " + std::to_string(low) + " and " +
                         std::to_string(high)};
    return value;
}

// strtod must consume the whole text, so "1.5s" fails while forms such as "1e3" pass.
double realValue(const std::string& text, const char* what) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size())
        throw ParseError{std::string(what) + " must be a number, not '" + text + "'"};
    return value;
}

// Accepts -128 to 255 so signed forms are allowed; the cast wraps them, and -1 is stored as 255.
std::uint8_t byteValue(const std::string& text, const char* what) {
    return static_cast<std::uint8_t>(integerValue(text, -128, 255, what));
}

// Case-insensitive: "Yes", "ON" and "1" all mean true; anything outside the eight words is an
// error.
bool boolValue(const std::string& text, const char* what) {
    const std::string word = lower(text);
    if (word == "1" || word == "yes" || word == "true" || word == "on")
        return true;
    if (word == "0" || word == "no" || word == "false" || word == "off")
        return false;
    throw ParseError{std::string(what) + " must be 1 or 0, not '" + text + "'"};
}

// The word is compared in lower case against requestName of each kind, so the accepted spellings
// are whatever those names are.
Request requestKind(const std::string& word) {
    const std::string kind = lower(word);
    for (Request request : {Request::Details, Request::Players, Request::Rules, Request::Other})
        if (kind == requestName(request))
            return request;
    throw ParseError{"unknown request kind '" + word + "' (details, players, rules, other)"};
}

// Splits on the given characters and on whitespace alike, dropping empty pieces: "a,,b c" gives a,
// b and c.
std::vector<std::string> words(const std::string& text, std::string_view separators) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (separators.find(c) != std::string_view::npos ||
            std::isspace(static_cast<unsigned char>(c))) {
            if (!current.empty())
                out.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        out.push_back(std::move(current));
    return out;
}

std::uint32_t loopbackAddress(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        throw ParseError{"'" + text + "' is not a dotted IPv4 address"};
    const std::uint32_t host = ntohl(address.s_addr);
    // Everything the emulator serves stays on this machine.
    if ((host >> 24) != 127)
        throw ParseError{"'" + text + "' is not a loopback address (127.x.y.z)"};
    return host;
}

// "A-B" or a single value, split at the first dash. "27015-27017" gives 27015 and 27017, and "5"
// gives 5 and 5. Because the split happens at the first dash, a negative number cannot be written
// here.
template <typename T>
std::pair<T, T> range(const std::string& text, T (*parse)(const std::string&)) {
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        const T value = parse(trim(text));
        return {value, value};
    }
    const T first = parse(trim(text.substr(0, dash)));
    const T last = parse(trim(text.substr(dash + 1)));
    if (last < first)
        throw ParseError{"range '" + text + "' ends before it starts"};
    return {first, last};
}

std::uint16_t portValue(const std::string& text) {
    return static_cast<std::uint16_t>(integerValue(text, 1, 65535, "a port"));
}

void addBind(ServerSpec& setup, const std::string& value) {
    // rfind takes the last colon, so the port part after it holds none. The count is computed in
    // 64 bits so that the limit check itself cannot overflow.
    const std::size_t colon = value.rfind(':');
    if (colon == std::string::npos)
        throw ParseError{"bind needs ADDRESS:PORT, got '" + value + "'"};
    const auto [firstAddress, lastAddress] = range(value.substr(0, colon), loopbackAddress);
    const auto [firstPort, lastPort] = range(value.substr(colon + 1), portValue);
    const std::uint64_t count =
        std::uint64_t{lastAddress - firstAddress + 1} * std::uint64_t{lastPort - firstPort + 1u};
    if (count > MAX_ENDPOINTS_PER_BIND)
        throw ParseError{"bind '" + value + "' asks for " + std::to_string(count) +
                         " sockets; at most " + std::to_string(MAX_ENDPOINTS_PER_BIND)};
    for (std::uint32_t address = firstAddress;; ++address) {
        for (std::uint32_t port = firstPort; port <= lastPort; ++port)
            setup.endpoints.push_back({address, static_cast<std::uint16_t>(port)});
        if (address == lastAddress)
            break;
    }
}

PlayerInfo playerValue(const std::string& value) {
    // NAME,SCORE,SECONDS: the numbers are the last two fields, so a name may hold commas.
    const std::size_t second = value.rfind(',');
    // The second-to-last comma is searched for only when the last comma is not at position 0,
    // since second - 1 would otherwise wrap around. "a,b,10,2.5" gives the name "a,b", score 10
    // and 2.5 seconds.
    const std::size_t first = second == std::string::npos || second == 0
                                  ? std::string::npos
                                  : value.rfind(',', second - 1);
    if (first == std::string::npos)
        throw ParseError{"player needs NAME,SCORE,SECONDS, got '" + value + "'"};
    PlayerInfo player;
    player.name = textValue(value.substr(0, first));
    player.score = static_cast<std::int32_t>(integerValue(
        trim(value.substr(first + 1, second - first - 1)), INT32_MIN, INT32_MAX, "a score"));
    player.seconds = static_cast<float>(realValue(trim(value.substr(second + 1)), "seconds"));
    return player;
}

// Splits at the first comma, so a rule's value may contain commas but its name cannot: "a,b,c"
// gives name a and value "b,c".
RuleInfo ruleValue(const std::string& value) {
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos)
        throw ParseError{"rule needs NAME,VALUE, got '" + value + "'"};
    return {textValue(value.substr(0, comma)), textValue(value.substr(comma + 1))};
}

// Whitespace anywhere is ignored, so "ff 00" and "ff00" both give two bytes; the odd-length check
// runs before any digit is read.
Datagram hexValue(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            digits.push_back(c);
    if (digits.size() % 2 != 0)
        throw ParseError{"hexadecimal bytes need an even number of digits"};
    Datagram bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hexDigit(digits[i]);
        const int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0)
            throw ParseError{"'" + digits.substr(i, 2) + "' is not a hexadecimal byte"};
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// The text goes through textValue first, so an escape such as \x64 counts as one character just as
// a plain letter does.
std::uint8_t characterValue(const std::string& raw, const char* what) {
    const std::string text = textValue(raw);
    if (text.size() != 1)
        throw ParseError{std::string(what) + " must be a single character, not '" + raw + "'"};
    return static_cast<std::uint8_t>(text[0]);
}

// Scalar keys overwrite any earlier value, including one copied from [defaults]. player,
// nextplayer and rulerepeat append, so a server's entries follow those of the defaults.
void applyKey(ServerSpec& setup, const std::string& key, const std::string& value,
              bool isDefaults) {
    if (key == "bind") {
        // Every server copies the defaults, so a bind there would give every server the same
        // endpoints, and the duplicate check at the end would refuse them.
        if (isDefaults)
            throw ParseError{"bind belongs in a [server] section"};
        addBind(setup, value);
    } else if (key == "address") {
        setup.address = textValue(value);
    } else if (key == "name") {
        setup.name = textValue(value);
    } else if (key == "map") {
        // A single map sets mapSeconds back to 0, undoing any mapcycle inherited from the
        // defaults.
        setup.maps = {textValue(value)};
        setup.mapSeconds = 0;
    } else if (key == "mapcycle") {
        // Blanks separate the words, so each map in a cycle is one blank-free word; the first word
        // is the period in seconds, and at least one map must follow it.
        const std::vector<std::string> parts = words(value, "");
        if (parts.size() < 2)
            throw ParseError{"mapcycle needs SECONDS MAP MAP..."};
        setup.mapSeconds = realValue(parts[0], "mapcycle seconds");
        if (setup.mapSeconds < 0.05)
            throw ParseError{"mapcycle seconds must be at least 0.05"};
        setup.maps.clear();
        for (std::size_t i = 1; i < parts.size(); ++i)
            setup.maps.push_back(textValue(parts[i]));
    } else if (key == "game" || key == "gamedir") {
        setup.gameDir = textValue(value);
    } else if (key == "description") {
        setup.description = textValue(value);
    } else if (key == "players") {
        // Sets the optional count that overrides the number of listed players.
        setup.detailsPlayers = byteValue(value, "players");
    } else if (key == "max") {
        setup.maxPlayers = byteValue(value, "max");
    } else if (key == "protocol") {
        setup.protocol = byteValue(value, "protocol");
    } else if (key == "type") {
        setup.serverType = characterValue(value, "type");
    } else if (key == "os") {
        setup.os = characterValue(value, "os");
    } else if (key == "password") {
        setup.password = byteValue(value, "password");
    } else if (key == "player") {
        setup.players.push_back(playerValue(value));
    } else if (key == "nextplayer") {
        setup.nextPlayers.push_back(playerValue(value));
    } else if (key == "rulerepeat") {
        // Listed again even when the name is there: servers may list a name twice.
        setup.rules.push_back(ruleValue(value));
    } else if (key == "rule") {
        // A name already listed (from [defaults], say) gets the new value in its place.
        RuleInfo rule = ruleValue(value);
        const auto same = std::find_if(setup.rules.begin(), setup.rules.end(),
                                       [&](const RuleInfo& r) { return r.name == rule.name; });
        if (same != setup.rules.end())
            same->value = std::move(rule.value);
        else
            setup.rules.push_back(std::move(rule));
    } else if (key == "rulefill") {
        setup.ruleFill = static_cast<int>(integerValue(value, 0, 10000, "rulefill"));
    } else if (key == "dialect") {
        const std::string dialect = lower(value);
        if (dialect == "legacy")
            setup.dialects = Dialects::Legacy;
        else if (dialect == "steam")
            setup.dialects = Dialects::Steam;
        else if (dialect == "both")
            setup.dialects = Dialects::Both;
        else
            throw ParseError{"unknown dialect '" + value + "' (legacy, steam, both)"};
    } else if (key == "steaminfo") {
        const std::string form = lower(value);
        // Accepts "I" or "m" in either case, because the comparison runs on the lowered text.
        if (form != "i" && form != "m")
            throw ParseError{"steaminfo must be I or m, not '" + value + "'"};
        setup.steamInfoAsDetails = form == "m";
    } else if (key == "appid") {
        setup.appId = static_cast<std::uint16_t>(integerValue(value, 0, 65535, "appid"));
    } else if (key == "bots") {
        setup.bots = byteValue(value, "bots");
    } else if (key == "vac") {
        setup.vac = boolValue(value, "vac") ? 1 : 0;
    } else if (key == "version") {
        setup.version = textValue(value);
    } else if (key == "splitform") {
        const std::string form = lower(value);
        if (form == "halflife")
            setup.splitForm = SplitForm::HalfLife;
        else if (form == "source")
            setup.splitForm = SplitForm::Source;
        else if (form == "bzip2")
            setup.splitForm = SplitForm::SourceCompressed;
        else
            throw ParseError{"unknown splitform '" + value + "' (halflife, source, bzip2)"};
    } else if (key == "challenge") {
        setup.challenge = boolValue(value, "challenge");
    } else if (key == "challengeloop") {
        setup.challengeLoop = boolValue(value, "challengeloop");
    } else if (key == "splitsize") {
        setup.splitSize = static_cast<std::size_t>(integerValue(value, 0, 65000, "splitsize"));
    } else if (key == "ratelimit") {
        setup.rateLimit = static_cast<int>(integerValue(value, 0, 100000, "ratelimit"));
    } else if (key == "delay") {
        setup.delayMs = static_cast<int>(integerValue(value, 0, 60000, "delay"));
    } else if (key == "silent") {
        const std::vector<std::string> kinds = words(value, ",|");
        // A lone 1 or 0 sets every request kind at once; otherwise the listed kinds become silent
        // and all the others are cleared, so "players,rules" leaves details and other answered.
        if (kinds.size() == 1 && (kinds[0] == "0" || kinds[0] == "1")) {
            setup.silent.fill(boolValue(kinds[0], "silent"));
        } else {
            setup.silent.fill(false);
            for (const std::string& kind : kinds)
                setup.silent[static_cast<int>(requestKind(kind))] = true;
        }
    } else if (key == "ban") {
        setup.ban = boolValue(value, "ban");
    } else if (key == "oversize") {
        // 65507 is the largest UDP payload over IPv4, the bound for both padding and truncation.
        setup.faults.padTo = static_cast<std::size_t>(integerValue(value, 0, 65507, "oversize"));
    } else if (key == "truncate") {
        setup.faults.truncateTo = static_cast<long>(integerValue(value, 0, 65507, "truncate"));
    } else if (key == "malformed") {
        // All three flags are cleared before the list is read, so each malformed line replaces the
        // previous one, and "none" leaves all three off.
        setup.faults.lieCount = setup.faults.noTerminator = setup.faults.truncateHalf = false;
        for (const std::string& fault : words(lower(value), ",|")) {
            if (fault == "truncate")
                setup.faults.truncateHalf = true;
            else if (fault == "noterm")
                setup.faults.noTerminator = true;
            else if (fault == "liecount")
                setup.faults.lieCount = true;
            else if (fault != "none")
                throw ParseError{"unknown fault '" + fault + "' (truncate, noterm, liecount)"};
        }
    } else if (key == "churn") {
        setup.churnSeconds = realValue(value, "churn");
        // Either 0 or 0.05 seconds and more is accepted; negative values and anything between 0
        // and 0.05 are refused.
        if (setup.churnSeconds != 0 && setup.churnSeconds < 0.05)
            throw ParseError{"churn must be 0 or at least 0.05 seconds"};
    } else if (key == "churnmode") {
        const std::string mode = lower(value);
        if (mode == "random")
            setup.churnMode = ChurnMode::Random;
        else if (mode == "bounce")
            setup.churnMode = ChurnMode::Bounce;
        else if (mode == "join")
            setup.churnMode = ChurnMode::Join;
        else if (mode == "leave")
            setup.churnMode = ChurnMode::Leave;
        else
            throw ParseError{"unknown churnmode '" + value + "' (random, bounce, join, leave)"};
    } else if (key == "advance") {
        setup.advance = boolValue(value, "advance");
    } else if (key == "raw") {
        // The kind ends at the first blank or tab; everything after it is hexadecimal, blanks
        // included, and replaces any earlier raw bytes for that kind.
        const std::size_t blank = value.find_first_of(" \t");
        if (blank == std::string::npos)
            throw ParseError{"raw needs KIND HEXBYTES"};
        setup.raw[static_cast<int>(requestKind(value.substr(0, blank)))] =
            hexValue(value.substr(blank + 1));
    } else {
        throw ParseError{"unknown key '" + key + "'"};
    }
}

} // namespace

std::string endpointText(const Endpoint& endpoint) {
    const std::uint32_t a = endpoint.address;
    return std::to_string(a >> 24) + '.' + std::to_string((a >> 16) & 0xFF) + '.' +
           std::to_string((a >> 8) & 0xFF) + '.' + std::to_string(a & 0xFF) + ':' +
           std::to_string(endpoint.port);
}

bool parseScenario(std::istream& in, Scenario& scenario, std::string& error) {
    // The Scenario is reset first, so a failed parse never leaves servers from an earlier call
    // behind.
    scenario = {};
    ServerSpec defaults;
    ServerSpec* current = nullptr;
    bool inDefaults = false;
    int lineNumber = 0;
    std::string line;
    // Runs when a new section opens and again at the end of input; the defaults section is exempt
    // because it may not bind.
    const auto finishSection = [&]() {
        if (current && !inDefaults && current->endpoints.empty())
            throw ParseError{"the [server] section of line " + std::to_string(current->line) +
                             " has no bind"};
    };
    try {
        while (std::getline(in, line)) {
            ++lineNumber;
            const std::string text = trim(line);
            // Only whole lines are comments; a '#' after a value stays part of that value.
            if (text.empty() || text[0] == '#' || text[0] == ';')
                continue;
            if (text.front() == '[') {
                finishSection();
                // The whole trimmed line is compared, so "[Server]" opens a section but "[server]
                // x" is an unknown section.
                const std::string section = lower(text);
                if (section == "[server]") {
                    // The defaults as they stand now; later [defaults] keys do not reach back.
                    scenario.servers.push_back(defaults);
                    // current is taken only after push_back, because adding to servers may move
                    // its elements and leave an earlier pointer dangling.
                    current = &scenario.servers.back();
                    current->line = lineNumber;
                    inDefaults = false;
                } else if (section == "[defaults]") {
                    current = &defaults;
                    inDefaults = true;
                } else {
                    throw ParseError{"unknown section " + text + " ([server] or [defaults])"};
                }
                continue;
            }
            // The split happens at the first '=', so values may themselves contain '='.
            const std::size_t equals = text.find('=');
            if (equals == std::string::npos)
                throw ParseError{"expected KEY = VALUE or a [server] line"};
            if (!current)
                throw ParseError{"a key before the first [server] or [defaults] line"};
            applyKey(*current, lower(trim(text.substr(0, equals))), trim(text.substr(equals + 1)),
                     inDefaults);
        }
        finishSection();
        if (scenario.servers.empty())
            throw ParseError{"no [server] section"};
    } catch (const ParseError& failure) {
        // lineNumber is 0 only for empty input, which then reports plainly "no [server] section";
        // otherwise the last line read is named.
        error = (lineNumber ? "line " + std::to_string(lineNumber) + ": " : std::string()) +
                failure.message;
        return false;
    }

    // The key packs the address above the port into 48 bits, so each address and port pair is
    // unique. The message names both section lines, and endpointCount sums every endpoint once the
    // check passes.
    std::map<std::uint64_t, int> seen;
    for (const ServerSpec& setup : scenario.servers) {
        for (const Endpoint& endpoint : setup.endpoints) {
            const std::uint64_t key = std::uint64_t{endpoint.address} << 16 | endpoint.port;
            const auto [it, added] = seen.emplace(key, setup.line);
            if (!added) {
                error = "line " + std::to_string(setup.line) + ": " + endpointText(endpoint) +
                        " is already served by the section of line " + std::to_string(it->second);
                return false;
            }
        }
        scenario.endpointCount += setup.endpoints.size();
    }
    return true;
}

} // namespace testserver
