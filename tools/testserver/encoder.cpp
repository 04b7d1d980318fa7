#include "encoder.h"

#include <bzlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace testserver {

namespace {

constexpr std::uint8_t PREFIX[] = {0xFF, 0xFF, 0xFF, 0xFF};
// -2 as a little-endian 32-bit number, as servers send it.
constexpr std::uint8_t SPLIT_PREFIX[] = {0xFE, 0xFF, 0xFF, 0xFF};
constexpr std::string_view INFO_REQUEST("TSource Engine Query\0", 21);
// The extra data flag of the info reply that says a game port follows.
constexpr std::uint8_t EXTRA_DATA_PORT = 0x80;

void putInt32(Datagram& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t int32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

// The CRC32 of the zip format, bit by bit: the emulator's own, apart from the client's.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

Datagram bzip2(const Datagram& reply) {
    // bzip2's own bound on what it may make of the input.
    Datagram packed(reply.size() + reply.size() / 100 + 600);
    auto length = static_cast<unsigned int>(packed.size());
    Datagram input = reply; // the library takes a non-const pointer
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &length,
                                 reinterpret_cast<char*>(input.data()),
                                 static_cast<unsigned int>(input.size()), 9, 0, 0) != BZ_OK)
        return {};
    packed.resize(length);
    return packed;
}

bool hasPrefix(std::span<const std::uint8_t> datagram) {
    return datagram.size() >= 4 && std::equal(datagram.begin(), datagram.begin() + 4, PREFIX);
}

// The prefix and `body` exactly, or the prefix, `body` and a 4-byte challenge when
// `challengeOptional`; the challenge when one is there.
std::optional<std::uint32_t> steamRequest(std::span<const std::uint8_t> datagram,
                                          std::string_view body, bool challengeOptional) {
    const std::size_t bare = 4 + body.size();
    if (!hasPrefix(datagram) ||
        (datagram.size() != bare + 4 && !(challengeOptional && datagram.size() == bare)))
        return std::nullopt;
    if (!std::equal(body.begin(), body.end(), datagram.begin() + 4,
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; }))
        return std::nullopt;
    return datagram.size() == bare ? NO_CHALLENGE : int32At(datagram, bare);
}

// A legacy request is a command line, read as servers read it: the text up to its first
// zero byte, whose first blank-separated word is the command; what follows it is ignored.
// So "details \n\n " and qstat's "details\0" are the same request.
bool isCommand(std::span<const std::uint8_t> datagram, std::string_view command) {
    if (!hasPrefix(datagram))
        return false;
    const auto isBlank = [](std::uint8_t b) {
        return b == ' ' || b == '\t' || b == '\n' || b == '\r';
    };
    auto word = datagram.begin() + 4;
    const auto end = std::find(word, datagram.end(), std::uint8_t{0});
    word = std::find_if_not(word, end, isBlank);
    const auto wordEnd = std::find_if(word, end, isBlank);
    return std::equal(command.begin(), command.end(), word, wordEnd,
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// A reply under construction. It remembers where the zero of its last string is, so a
// fault can remove it afterwards.
class Writer {
public:
    explicit Writer(std::uint8_t type) {
        bytes_.assign(std::begin(PREFIX), std::end(PREFIX));
        bytes_.push_back(type);
    }

    void byte(std::uint8_t value) { bytes_.push_back(value); }

    void string(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        lastTerminator_ = bytes_.size();
        bytes_.push_back(0);
    }

    void int32(std::uint32_t value) { putInt32(bytes_, value); }

    void int16(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value));
        byte(static_cast<std::uint8_t>(value >> 8));
    }

    void float32(float value) { int32(std::bit_cast<std::uint32_t>(value)); }

    std::size_t size() const { return bytes_.size(); }

    Datagram finish(const Faults& faults) {
        if (faults.noTerminator && lastTerminator_) {
            // Everything after the last string goes, and the string itself runs on to the
            // end of the reply area, so a reader walking it meets no zero inside the area.
            bytes_.resize(*lastTerminator_);
            while (bytes_.size() < AREA_SIZE)
                bytes_.push_back('x');
        }
        if (faults.truncateHalf)
            bytes_.resize(5 + (bytes_.size() - 5) / 2);
        if (faults.truncateTo >= 0 && static_cast<std::size_t>(faults.truncateTo) < bytes_.size())
            bytes_.resize(static_cast<std::size_t>(faults.truncateTo));
        for (std::size_t offset = bytes_.size(); offset < faults.padTo; ++offset)
            bytes_.push_back(paddingByte(offset));
        return std::move(bytes_);
    }

private:
    Datagram bytes_;
    std::optional<std::size_t> lastTerminator_;
};

} // namespace

Query recognizeRequest(std::span<const std::uint8_t> datagram) {
    if (isCommand(datagram, "details"))
        return {Request::Details};
    if (isCommand(datagram, "players"))
        return {Request::Players};
    if (isCommand(datagram, "rules"))
        return {Request::Rules};
    if (const auto challenge = steamRequest(datagram, INFO_REQUEST, true))
        return {Request::Details, Dialect::Steam, *challenge};
    if (const auto challenge = steamRequest(datagram, "U", false))
        return {Request::Players, Dialect::Steam, *challenge};
    if (const auto challenge = steamRequest(datagram, "V", false))
        return {Request::Rules, Dialect::Steam, *challenge};
    return {};
}

const char* requestName(Request kind) {
    switch (kind) {
    case Request::Details:
        return "details";
    case Request::Players:
        return "players";
    case Request::Rules:
        return "rules";
    case Request::Other:
        break;
    }
    return "other";
}

std::uint8_t paddingByte(std::size_t offset) {
    return static_cast<std::uint8_t>('A' + offset % 26);
}

Datagram encodeDetails(const DetailsInfo& details, const Faults& faults) {
    Writer out('m');
    out.string(details.address);
    out.string(details.name);
    out.string(details.map);
    out.string(details.gameDir);
    out.string(details.description);
    out.byte(details.players);
    out.byte(details.maxPlayers);
    out.byte(details.protocol);
    out.byte(details.serverType);
    out.byte(details.os);
    out.byte(details.password);
    return out.finish(faults);
}

Datagram encodeInfo(const DetailsInfo& details, const Faults& faults) {
    Writer out('I');
    out.byte(details.protocol);
    out.string(details.name);
    out.string(details.map);
    out.string(details.gameDir);
    out.string(details.description);
    out.int16(details.appId);
    out.byte(details.players);
    out.byte(details.maxPlayers);
    out.byte(details.bots);
    out.byte(details.serverType);
    out.byte(details.os);
    out.byte(details.password); // visibility: 1 for a private server
    out.byte(details.vac);
    out.string(details.version);
    // The extra data: only the game port, as Half-Life servers on Steam send at least.
    out.byte(EXTRA_DATA_PORT);
    out.int16(details.gamePort);
    return out.finish(faults);
}

Datagram encodePlayers(std::span<const PlayerInfo> players, const Faults& faults) {
    Writer out('D');
    const std::size_t count = players.size() + (faults.lieCount ? 10 : 0);
    out.byte(static_cast<std::uint8_t>(count));
    std::uint8_t index = 0;
    for (const PlayerInfo& player : players) {
        out.byte(++index);
        out.string(player.name);
        out.int32(static_cast<std::uint32_t>(player.score));
        out.float32(player.seconds);
    }
    return out.finish(faults);
}

Datagram encodeRules(std::span<const RuleInfo> rules, const Faults& faults) {
    Writer out('E');
    out.int16(static_cast<std::uint16_t>(rules.size() + (faults.lieCount ? 10 : 0)));
    for (const RuleInfo& rule : rules) {
        out.string(rule.name);
        out.string(rule.value);
    }
    return out.finish(faults);
}

Datagram encodeBan(std::string_view message) {
    Writer out('l');
    out.string(message);
    return out.finish({});
}

Datagram encodeChallenge(std::uint32_t challenge) {
    Writer out('A');
    out.int32(challenge);
    return out.finish({});
}

std::vector<Datagram> splitReply(const Datagram& reply, std::size_t pieceSize,
                                 std::uint32_t requestId, SplitForm form) {
    if (pieceSize == 0 || reply.size() <= pieceSize)
        return {reply};
    Datagram body = reply;
    if (form == SplitForm::SourceCompressed) {
        requestId |= 0x80000000u;
        body.clear();
        putInt32(body, static_cast<std::uint32_t>(reply.size()));
        putInt32(body, crc32(reply));
        const Datagram packed = bzip2(reply);
        body.insert(body.end(), packed.begin(), packed.end());
    }
    const std::size_t most = form == SplitForm::HalfLife ? MAX_PIECES : MAX_SOURCE_PIECES;
    pieceSize = std::max(pieceSize, (body.size() + most - 1) / most);
    const std::size_t count = (body.size() + pieceSize - 1) / pieceSize;
    std::vector<Datagram> pieces;
    for (std::size_t number = 0; number < count; ++number) {
        Datagram piece(std::begin(SPLIT_PREFIX), std::end(SPLIT_PREFIX));
        putInt32(piece, requestId);
        if (form == SplitForm::HalfLife) {
            piece.push_back(static_cast<std::uint8_t>(number << 4 | count));
        } else {
            piece.push_back(static_cast<std::uint8_t>(count));
            piece.push_back(static_cast<std::uint8_t>(number));
            piece.push_back(static_cast<std::uint8_t>(pieceSize));
            piece.push_back(static_cast<std::uint8_t>(pieceSize >> 8));
        }
        const auto from = body.begin() + static_cast<std::ptrdiff_t>(number * pieceSize);
        const auto to = body.begin() + static_cast<std::ptrdiff_t>(
                                           std::min(body.size(), (number + 1) * pieceSize));
        piece.insert(piece.end(), from, to);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace testserver
