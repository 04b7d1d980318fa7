#include "splitreplies.h"

#include <algorithm>

namespace orvane {

namespace {

constexpr std::size_t PIECE_HEADER = 9;

} // namespace

bool isSplitPiece(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < PIECE_HEADER || datagram[1] != 0xFF || datagram[2] != 0xFF)
        return false;
    return (datagram[0] == 0xFE && datagram[3] == 0xFF) ||
           (datagram[0] == 0xFF && datagram[3] == 0xFE);
}

std::optional<std::vector<std::uint8_t>> SplitReassembler::take(const std::string& sender,
                                                                std::span<const std::uint8_t> piece,
                                                                std::uint32_t nowMs) {
    // Replies that did not complete in time go first.
    std::erase_if(pending_,
                  [&](const Pending& p) { return nowMs - p.firstMs > COMPLETE_WITHIN_MS; });
    if (!isSplitPiece(piece))
        return std::nullopt;
    const std::uint32_t id = std::uint32_t{piece[4]} | std::uint32_t{piece[5]} << 8 |
                             std::uint32_t{piece[6]} << 16 | std::uint32_t{piece[7]} << 24;
    const int number = piece[8] >> 4;
    const int count = piece[8] & 0x0F;
    if (count == 0 || number >= count)
        return std::nullopt;
    const std::span<const std::uint8_t> bytes = piece.subspan(PIECE_HEADER);

    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Pending& p) { return p.id == id && p.sender == sender; });
    if (it == pending_.end()) {
        if (pending_.size() >= MAX_PENDING)
            pending_.pop_front();
        Pending made;
        made.sender = sender;
        made.id = id;
        made.firstMs = nowMs;
        made.count = count;
        made.pieces.resize(std::size_t(count));
        pending_.push_back(std::move(made));
        it = std::prev(pending_.end());
    }
    Pending& reply = *it;
    // A piece that contradicts the count, comes twice or overflows the bound drops the
    // whole reply.
    if (reply.count != count || reply.pieces[std::size_t(number)] ||
        reply.bytes + bytes.size() > MAX_BYTES) {
        pending_.erase(it);
        return std::nullopt;
    }
    reply.pieces[std::size_t(number)].emplace(bytes.begin(), bytes.end());
    reply.bytes += bytes.size();
    if (!std::all_of(reply.pieces.begin(), reply.pieces.end(),
                     [](const auto& p) { return p.has_value(); }))
        return std::nullopt;
    std::vector<std::uint8_t> whole;
    whole.reserve(reply.bytes);
    for (const auto& p : reply.pieces)
        whole.insert(whole.end(), p->begin(), p->end());
    pending_.erase(it);
    return whole;
}

} // namespace orvane
