#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// A reply too long for one datagram comes in pieces: the split mark, a 4-byte request id,
// one byte with the piece's number in its high nibble and the count in its low nibble,
// then the piece's bytes. Joined in order they make the whole reply, which starts with
// FF FF FF FF as any other. The mark is -2 as a 32-bit little-endian number, so servers
// send FE FF FF FF; the same number written high byte first, FF FF FF FE, is taken too.
bool isSplitPiece(std::span<const std::uint8_t> datagram);

// Joins the pieces by sender and request id. Bounded: at most 16 pieces and 64 KB a
// reply, a few seconds to complete, and a limit on the replies under way at once (the
// oldest go first); whatever does not fit is dropped. One per receiving worker.
class SplitReassembler {
public:
    static constexpr int MAX_PIECES = 16;
    static constexpr std::size_t MAX_BYTES = 64 * 1024;
    static constexpr std::uint32_t COMPLETE_WITHIN_MS = 3000;
    static constexpr std::size_t MAX_PENDING = 64;

    // Takes a piece received at `nowMs`; returns the whole reply once its last piece came.
    std::optional<std::vector<std::uint8_t>>
    take(const std::string& sender, std::span<const std::uint8_t> piece, std::uint32_t nowMs);
    std::size_t pending() const { return pending_.size(); }

private:
    struct Pending {
        std::string sender;
        std::uint32_t id = 0;
        std::uint32_t firstMs = 0;
        int count = 0;
        std::size_t bytes = 0;
        std::vector<std::optional<std::vector<std::uint8_t>>> pieces;
    };
    std::deque<Pending> pending_;
};

} // namespace orvane
