#include "replyreaders.h"
#include "replyarea.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orvane {

namespace {

struct WalkedString {
    std::string text;
    bool terminated = false; // false: cut at the end of the area
};

// A read position in a reply area, REPLY_SIZE bytes long unless told otherwise; what
// lies past the received bytes reads as zero.
class AreaReader {
public:
    explicit AreaReader(std::span<const std::uint8_t> reply, std::size_t offset,
                        std::size_t area = REPLY_SIZE)
        : bytes_(reply.first(std::min(reply.size(), area))), areaSize_(area), walkEnd_(area - 1),
          pos_(offset) {}

    std::size_t position() const { return pos_; }

    std::uint8_t byte() {
        const std::uint8_t value = at(pos_);
        ++pos_;
        return value;
    }

    // A zero-ended string. The walk looks for the zero byte before the area's last offset
    // and stops at that offset at the latest, without taking its byte: a string that gets
    // there is cut before it, and whatever follows starts past the area.
    WalkedString string() {
        const std::size_t start = pos_;
        // Past the received bytes everything reads as zero: the walk ends there at the
        // latest. Found with memchr, as a reply's strings are most of its bytes.
        const std::size_t limit = std::min(walkEnd_, bytes_.size());
        if (pos_ < limit) {
            const void* zero = std::memchr(bytes_.data() + pos_, 0, limit - pos_);
            pos_ = zero ? std::size_t(static_cast<const std::uint8_t*>(zero) - bytes_.data())
                        : limit;
        }
        WalkedString walked;
        walked.terminated = pos_ < walkEnd_;
        // Every walked byte is non-zero, so it lies inside the received bytes.
        if (pos_ > start)
            walked.text.assign(reinterpret_cast<const char*>(bytes_.data() + start), pos_ - start);
        ++pos_;
        return walked;
    }

    std::uint32_t littleEndian32() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= std::uint32_t{byte()} << shift;
        return value;
    }

    bool fits(std::size_t count) const { return pos_ + count <= areaSize_; }

private:
    std::uint8_t at(std::size_t index) const {
        return index < bytes_.size() ? bytes_[index] : std::uint8_t{0};
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t areaSize_;
    std::size_t walkEnd_;
    std::size_t pos_;
};

int signedByte(std::uint8_t value) {
    return static_cast<std::int8_t>(value);
}

} // namespace

std::uint8_t replyType(std::span<const std::uint8_t> reply) {
    return reply.size() > 4 ? reply[4] : std::uint8_t{0};
}

DetailsReply readDetailsReply(std::span<const std::uint8_t> reply) {
    AreaReader in(reply, 5);
    DetailsReply details;
    for (std::string* field : {&details.serverAddress, &details.name, &details.map,
                               &details.gameDir, &details.description})
        *field = in.string().text;
    // The one-byte fields follow the last string; past the area they read as zero, as do
    // the strings after one that was cut.
    details.players = signedByte(in.byte());
    details.maxPlayers = signedByte(in.byte());
    in.byte();
    details.serverType = static_cast<char>(in.byte());
    details.os = static_cast<char>(in.byte());
    details.passworded = signedByte(in.byte());
    return details;
}

DetailsReply readInfoReply(std::span<const std::uint8_t> reply) {
    AreaReader in(reply, 5);
    DetailsReply details;
    in.byte(); // protocol
    for (std::string* field : {&details.name, &details.map, &details.gameDir, &details.description})
        *field = in.string().text;
    in.byte(); // app id, 16 bits
    in.byte();
    details.players = in.byte();
    details.maxPlayers = in.byte();
    details.bots = in.byte();
    details.serverType = static_cast<char>(in.byte());
    details.os = static_cast<char>(in.byte());
    details.passworded = signedByte(in.byte());
    return details;
}

static_assert(REPLY_SIZE == 1024, "the readers' default area is the reply area");

std::optional<std::uint32_t> readChallenge(std::span<const std::uint8_t> reply) {
    if (reply.size() < 9)
        return std::nullopt;
    return std::uint32_t{reply[5]} | std::uint32_t{reply[6]} << 8 | std::uint32_t{reply[7]} << 16 |
           std::uint32_t{reply[8]} << 24;
}

std::size_t wholeReplyArea(std::span<const std::uint8_t> reply) {
    return std::max(reply.size(), REPLY_SIZE);
}

PlayersReply readPlayersReply(std::span<const std::uint8_t> reply, std::size_t area,
                              CountByte count) {
    AreaReader in(reply, 5, area);
    PlayersReply result;
    const std::uint8_t listed = in.byte();
    result.listed = count == CountByte::Signed ? signedByte(listed) : int{listed};
    for (int i = 0; i < result.listed; ++i) {
        if (!in.fits(1))
            break;
        in.byte(); // player index, not used
        // A name cut at the end of the area leaves no room for the score and time either.
        WalkedString name = in.string();
        if (!in.fits(8))
            break;
        PlayerRecord record;
        record.name = std::move(name.text);
        record.score = static_cast<std::int32_t>(in.littleEndian32());
        record.seconds = std::bit_cast<float>(in.littleEndian32());
        result.players.push_back(std::move(record));
    }
    return result;
}

RulesReply readRulesReply(std::span<const std::uint8_t> reply, std::size_t area) {
    AreaReader in(reply, 5, area);
    RulesReply result;
    // The count is 16 bits wide; servers with 128 rules or more need the high byte.
    result.listed = in.byte();
    result.listed |= in.byte() << 8;
    for (int i = 0; i < result.listed; ++i) {
        // A rule needs its whole name; a value cut at the end of the area is kept as far as
        // it goes, and the walk ends with it since the next name would start past the area.
        WalkedString name = in.string();
        if (!name.terminated)
            break;
        WalkedString value = in.string();
        result.rules.push_back({std::move(name.text), std::move(value.text)});
        if (!value.terminated)
            break;
    }
    return result;
}

} // namespace orvane
